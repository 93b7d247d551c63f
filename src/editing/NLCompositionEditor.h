#pragma once
// The composition editor: every change a user makes to a composition goes
// through it, so that each command becomes one undo step. Commands open an
// undo group, post their tasks into it and close it; the editor decides which
// group class a command gets and when the windows hear of a batch.
//
// A group that is dropped (empty, replaced by a new one, or removed by a
// null post) leaves the changes its tasks already made in the composition,
// without undo. A plain group's batch bracket is closed in every case.
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/CBureaucrat.h"

class NLCompEditUndoList;
class NLNInputFilter;
class NLModelDocument;
class NLSequence;
class NLUndoSlot;
class NLMonitorTrimState;
class NLSequencer;
class NLComponent;
class NLFilter;
class NLKeyFrameList;
class NLLinkRemap;
class NLOMFObject;
struct NLTrimPoint;

// Where an edit happened, as the notices of the editor carry it. Every word
// that names an object is pointer-sized.
struct NLEditLocation {
  intptr_t object = 0;
  int32_t track = 0;
  int32_t row = 0;
  int32_t time = 0;
  int32_t extra = -1;  // -1: not given
  intptr_t extraObject = 0;
};

// Notices of the editor and of its undo lists and tasks to the editor's
// dependents; unless said otherwise the info is a pointer to an
// NLEditLocation.
enum : long {
  kNoticeRowEdited = 4001,        // after every row task's Do, Undo and Redo
  kNoticeCompositionFlag = 4004,  // with the composition
  kNoticeParameterSet = 4018,     // (component, time, key-frame list)
  kNoticeTrackFlag2 = 4024,       // with the composition and the track
  kNoticeTrackFlag1 = 4033,
  kNoticeTrackFlag8 = 4041,
  kNoticePosterTime = 4034,
  kNoticePlacedInsert = 4035,   // a placement in insert mode, or space inserted
  kNoticePlaced = 4036,         // a placement in any other mode
  kNoticeRemovedGap = 4037,     // a range removed, leaving a gap
  kNoticeRemovedRipple = 4038,  // a range removed with ripple
  kNoticeRowUndone = 4039,
  kNoticeRowRedone = 4040,
  kNoticeTrimOffsets = 4049,  // info: null
};

// Notices of the editor to its dependents.
enum : long {
  kNoticeBeginBatch = 4028,  // info: pointer to the short code (1 do, 2 undo, 3 redo)
  kNoticeEndBatch = 4029,
};

class NLCompositionEditor : public CBureaucrat {
 public:
  NLCompositionEditor(NLModelDocument* document, NLNInputFilter* composition, NLUndoSlot* undoSlot,
                      NLMonitorTrimState* monitor);
  ~NLCompositionEditor() override;

  // The editor of the front document; null when none.
  static NLCompositionEditor* GetCurrent();

  static void FillLocationRecord(NLEditLocation* location, intptr_t object, int32_t track,
                                 int32_t row, int32_t time, int32_t extra, intptr_t extraObject);

  // The document's sequencer (current time and track, selections, trim
  // points); the document sets it after making both.
  void SetSequencer(NLSequencer* sequencer) { sequencer_ = sequencer; }
  NLSequencer* GetSequencer() const { return sequencer_; }
  NLModelDocument* GetDocument() const { return document_; }
  NLUndoSlot* GetUndoSlot() const { return undoSlot_; }
  NLMonitorTrimState* GetMonitor() const { return monitor_; }
  NLCompEditUndoList* GetOpenGroup() const { return openGroup_.get(); }

  void NotifyDependents(long reason, void* info) override;
  void PostTask(CTask* task) override;

  void BeginUndoGroup(short nameIndex);
  void EndUndoGroup();
  void BeginBatch(short code);
  void EndBatch(short code);

  bool IsGroupOpen() const { return groupOpen_; }
  bool IsBatchActive() const { return batchActive_; }
  bool IsTrimModeActive() const { return trimModeActive_; }
  NLNInputFilter* GetComposition() const { return composition_; }
  bool GetLinkOnDrop() const { return linkOnDrop_; }
  void SetLinkOnDrop(bool on) { linkOnDrop_ = on; }

  // ---- timeline edits: drops, three- and four-point edits, ranges, gaps ----
  void RemoveRangeOnTrackDeferred(int32_t track, int32_t row, int32_t start, int32_t end,
                                  bool ripple, bool force);

  // ---- trims, slip and slide, trim mode ----
  void GetEditNeighbours(int32_t track, int32_t time, NLComponent** outgoing,
                         NLComponent** incoming);

  // ---- attributes, in and out points, audio, links, markers, play rate ----
  // Each runs its undo task at once and posts it unless said otherwise.
  void SetComponentName(NLComponent* component, const char* text);
  void SetComponentComments(NLComponent* component, const char* text);
  // A length under the transition's minimum is refused (3511), a cut point
  // outside the length as well (-50).
  void ChangeTransition(class NLTransition* transition, int32_t length, int32_t cutPoint);
  void AddMarker(NLComponent* component, int32_t time);
  void RemoveMarker(NLComponent* component, int32_t time);
  void SetPlayRate(class NLAttributeFilter* filter, float rate, bool flag);
  void SetAudioControls(int32_t ignored);
  void SetTrackVolume(NLOMFObject* object, int32_t track, int32_t newLevel, int32_t oldLevel);
  // enclosing: the component that holds the clip (its speed filter), or null.
  void SetClipVolume(NLComponent* clip, int32_t newLevel, int32_t oldLevel, NLComponent* enclosing);
  void SetClipPan(NLComponent* clip, int32_t newPan, int32_t oldPan);
  // The all-zero id unlinks.
  void SetLink(NLComponent* component, uint32_t idFirst, uint32_t idSecond);
  // Left to the open group (49) to run, which shows the settings dialog;
  // run at once when no such group is open.
  void SetQTFilterSettings(NLFilter* effect, bool keep);
  // Left to an open group that runs its tasks, otherwise run at once.
  void SetComponentInOut(NLComponent* component, int32_t newStart, int32_t newEnd, bool deselect);
  void ResizeComponent(NLComponent* component, int32_t newStart, int32_t newEnd);
  // Without undo; the first two end the current undo step.
  void SetCompositionFlag(bool value);
  void SetPosterTime(NLComponent* component, int32_t time);
  void SetPosterFrame(NLComponent* component, int32_t time) { SetPosterTime(component, time); }
  // Tells the views to redraw every clip of the master clip on the media rows.
  void NotifyMasterClipUses(NLComponent* masterClip);
  void SetEffectSettingsDialog(class NLEffectSettingsDialog* dialog) {
    effectSettingsDialog_ = dialog;
  }
  NLEffectSettingsDialog* GetEffectSettingsDialog() const { return effectSettingsDialog_; }

  // ---- tracks, flags, effect rows ----

  // ---- effect parameters and key frames ----
  void DeleteKeyFrames(NLFilter* effect, int32_t time);

 private:
  void DropOpenGroup();

  // ---- state of the timeline edits ----

  // ---- state of the trims ----

  // ---- state of the attribute, track and key-frame operations ----
  // attributes: the settings dialog of the movie-layer effects; not owned.
  class NLEffectSettingsDialog* effectSettingsDialog_ = nullptr;

  NLSequencer* sequencer_ = nullptr;

  NLModelDocument* document_;
  NLNInputFilter* composition_;
  NLUndoSlot* undoSlot_;
  NLMonitorTrimState* monitor_;
  std::unique_ptr<NLCompEditUndoList> openGroup_;
  bool groupOpen_ = false;
  bool batchActive_ = false;
  bool trimModeActive_ = false;
  std::unique_ptr<NLCompEditUndoList> pendingTrimList_;
  void* savedMonitorEditState_ = nullptr;
  bool linkOnDrop_ = true;
};
