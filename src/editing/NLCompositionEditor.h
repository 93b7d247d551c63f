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
  // Deltas come in pairs: the outgoing clip's out point first, the incoming
  // clip's in point second. A trim of a media row moves the edit point with
  // the outgoing side's change.

  // The components meeting at the time on the track's media row (null where
  // there is none).
  void GetEditNeighbours(int32_t track, int32_t time, NLComponent** outgoing,
                         NLComponent** incoming);
  // How far a trim at the edit on the track's media row may go: the
  // outgoing end earlier and later, the incoming start earlier and later;
  // -1 where there is no limit.
  void GetTrimLimitsAt(int32_t track, int32_t* editTime, int32_t* limitOutEarlier,
                       int32_t* limitOutLater, int32_t* limitInEarlier, int32_t* limitInLater);
  // The smallest of each limit over the trim points' rows; -1 where none
  // limits.
  void GetTrimLimits(const std::vector<NLTrimPoint>& trimPoints, int32_t* limitOutEarlier,
                     int32_t* limitOutLater, int32_t* limitInEarlier, int32_t* limitInLater);
  // Trims every trim point's row by the deltas as one undo step, after
  // clamping them to the limits (equal deltas, a roll, stay equal: the
  // smaller one wins). The deltas are updated to what was asked of the
  // rows. Nothing happens and false comes back when both end up 0;
  // otherwise the answer is whether this trim changed which components meet
  // at an edit.
  bool ApplyTrim(const std::vector<NLTrimPoint>& trimPoints, int32_t* deltaOut, int32_t* deltaIn);
  bool ApplyTrimToSelection(int32_t* deltaOut, int32_t* deltaIn);
  // The trim of one edit of the track's media row, with ripple or without.
  // Inside a group that performs its tasks it is left to the group;
  // otherwise it runs at once and is posted.
  void RippleTrim(int32_t track, int32_t editTime, int32_t* deltaOut, int32_t* deltaIn);
  void TrimNoRipple(int32_t track, int32_t editTime, int32_t* deltaOut, int32_t* deltaIn);
  // Slips or slides the clip (and, with includeLinked, its placed linked
  // partners) by delta, as one undo step. Slipping skips components
  // without media; sliding skips a clip without a neighbour on both sides.
  void Slip(NLComponent* clip, int32_t delta, bool includeLinked);
  void Slide(NLComponent* clip, int32_t delta, bool includeLinked);
  // Trim mode: every trim between the two calls becomes one undo step.
  void BeginTrimMode();
  void EndTrimMode();
  void BeginTrimSession() { BeginTrimMode(); }
  void EndTrimSession() { EndTrimMode(); }

  // ---- attributes, in and out points, audio, links, markers, play rate ----

  // ---- tracks, flags, effect rows ----

  // ---- effect parameters and key frames ----
  void DeleteKeyFrames(NLFilter* effect, int32_t time);

 private:
  void DropOpenGroup();

  // ---- state of the timeline edits ----

  // ---- state of the trims ----
  struct TrimRun;
  void RippleTrimOnRow(int32_t track, int32_t row, int32_t editTime, int32_t* deltaOut,
                       int32_t* deltaIn);
  void GetTrimLimitsOnRow(int32_t track, int32_t row, int32_t* editTime, int32_t* limits);
  // Leaves a trim, slip or slide task to the open group that performs its
  // tasks, or runs and posts it.
  void PostRowTask(CTask* task);
  // Called when a group closes while trim mode runs: holds the first trim
  // group back (true) or marks a later one as the run's latest.
  bool TakeTrimModeGroup(std::unique_ptr<NLCompEditUndoList>& group);
  void RestoreMonitorEditState();
  // The run of the trim mode in progress (null outside trim mode).
  std::shared_ptr<TrimRun> trimRun_;

  // ---- state of the attribute, track and key-frame operations ----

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
