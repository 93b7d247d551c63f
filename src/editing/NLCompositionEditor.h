#pragma once
// The composition editor: every change a user makes to a composition goes
// through it, so that each command becomes one undo step. Commands open an
// undo group, post their tasks into it and close it; the editor decides which
// group class a command gets and when the windows hear of a batch.
//
// A group that is dropped (empty, replaced by a new one, or removed by a
// null post) leaves the changes its tasks already made in the composition,
// without undo. A plain group's batch bracket is closed in every case.
//
// The contract of every edit entry point below: an edit that is refused or
// fails (returns an error or throws) changes nothing, neither the timeline
// nor the undo slot; one that succeeds leaves the timeline sound by the
// rules of model/TimelineCheck.h, which debug builds check at the end of
// every batch and the editing tests after every step.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "editing/EditorNotices.h"
#include "foundation/CBureaucrat.h"
#include "model/ModelServices.h"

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
class NLTrackGroup;
class NLKeyFrameUndoList;
class NLSelectionList;
struct NLTrimPoint;

// The two deltas of a trim at one edit point: the outgoing clip's out point
// and the incoming clip's in point.
struct NLTrimDeltas {
  int32_t out = 0;
  int32_t in = 0;
};

// Where an edit happened, as the notices of the editor carry it.
struct NLEditLocation {
  NLOMFObject* object = nullptr;  // the row, component, composition or group edited
  int32_t track = 0;
  int32_t row = 0;
  int32_t time = 0;
  int32_t extra = -1;  // -1: not given
  // The clip slipped, slid or put in, the enclosing filter of a clip, or
  // the key-frame list of a key-frame edit.
  NLOMFObject* extraObject = nullptr;
  NLTrimDeltas deltas;  // trims only
};

class NLCompositionEditor : public CBureaucrat {
 public:
  NLCompositionEditor(NLModelDocument* document, NLNInputFilter* composition, NLUndoSlot* undoSlot,
                      NLMonitorTrimState* monitor);
  ~NLCompositionEditor() override;

  // The editor of the front document; null when none.
  static NLCompositionEditor* GetCurrent();

  static void FillLocationRecord(NLEditLocation* location, NLOMFObject* object, int32_t track,
                                 int32_t row, int32_t time, int32_t extra,
                                 NLOMFObject* extraObject);

  // The document's sequencer (current time and track, selections, trim
  // points); the document sets it after making both. The key-frame tasks
  // keep the sequencer's key-frame selection free of key frames that left
  // their lists.
  void SetSequencer(NLSequencer* sequencer);
  NLSequencer* GetSequencer() const { return sequencer_; }
  NLModelDocument* GetDocument() const { return document_; }
  NLUndoSlot* GetUndoSlot() const { return undoSlot_; }
  NLMonitorTrimState* GetMonitor() const { return monitor_; }
  NLCompEditUndoList* GetOpenGroup() const { return openGroup_.get(); }

  using CBureaucrat::NotifyDependents;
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
  // Edit commands of the source monitor.
  enum : int32_t { kFourPointEdit = 1400, kThreePointEdit = 1401 };

  // Places a dragged component (mode 1 insert, 2 overwrite) into the open
  // drop group, opening one when none is open (the caller still closes it).
  // A component with an owner is taken out of its old place; one without
  // an owner becomes the group's once placed (otherwise the caller keeps
  // it). A master clip puts a clip on every participating track that takes
  // one, wrapped in a play-rate filter and linked, and in insert mode empty
  // space of its length on the other participating rows.
  void DropComponent(NLComponent* object, int32_t track, int32_t row, int32_t time, int16_t mode,
                     bool byType, bool onlyTarget, bool ripple);
  // A new clip of the master clip for a composition track; null when the
  // master clip has nothing for that track.
  std::unique_ptr<NLComponent> MakeClipForTrack(NLComponent* masterClip, int32_t trackIndex,
                                                int32_t targetTrack, bool byType, bool onlyTarget);
  // A new play-rate filter at the composition's rate whose input is the
  // component (the filter owns it).
  std::unique_ptr<NLComponent> MakeAttributeFilter(NLComponent* component);
  // The three-point or four-point edit (kThreePointEdit, kFourPointEdit) of
  // the source monitor
  // at [destIn, destOut). 0, or paramErr when the destination range is empty or
  // reversed or a four-point source range is empty or reversed: nothing is
  // done then.
  long InsertOrOverwrite(int32_t command, int16_t mode, NLComponent* masterClip,
                         const int32_t* sourceIn, const int32_t* sourceOut, const int32_t* destIn,
                         const int32_t* destOut, bool byType, bool onlyTarget);
  void RemoveRangeAllTracks(int32_t start, int32_t end, bool ripple);
  void RemoveRangeOnTrack(int32_t track, int32_t row, int32_t start, int32_t end, bool ripple,
                          bool force, bool clearSelection);
  void RemoveRangeOnTrackDeferred(int32_t track, int32_t row, int32_t start, int32_t end,
                                  bool ripple, bool force);
  // Cuts every participating row at the time (one undo step).
  void SplitAllTracksAtTime(int32_t time);
  // The command's name for the same cut over every participating row.
  void CloseGaps(int32_t time) { SplitAllTracksAtTime(time); }
  void InsertGap(int32_t time, int32_t length);
  void InsertGapOnTrack(int32_t track, int32_t row, int32_t time, int32_t length);
  // Records empty space placed on a row in the open performing group.
  void PlaceGap(int32_t track, int32_t row, int32_t time, int32_t length, int16_t mode,
                bool ripple);
  // The drop handler's name: one more placement of [start, start + length)
  // on the row into the open group.
  void RecordDropRange(int32_t track, int32_t row, int32_t start, int32_t length, int16_t mode,
                       bool ripple) {
    PlaceGap(track, row, start, length, mode, ripple);
  }
  // The first auxiliary composition track of the type; 0 when none.
  int32_t FindAuxiliaryTrack(int16_t type) const;
  // An effect's time range; -1 and -1 for anything but a one-input or
  // QuickTime effect.
  static void GetEffectTimeRange(NLComponent* effect, int32_t* start, int32_t* end);
  // The row of (track, row): the media row for row 0, else that effect row.
  NLSequence* FindTrack(int32_t track, int32_t row) const;
  // The same look-up for the model's linked edits.
  NLTrackLookup& GetTrackLookup() { return rowLookup_; }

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
  // The trim display's name: the sequencer's trim points.
  bool ApplyTrim(int32_t* deltaOut, int32_t* deltaIn) {
    return ApplyTrimToSelection(deltaOut, deltaIn);
  }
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
  // Each runs its undo task at once and posts it unless said otherwise.
  void SetComponentName(NLComponent* component, const char* text);
  void SetComponentComments(NLComponent* component, const char* text);
  // A length under the transition's minimum is refused
  // (kErrTransitionTooShort), a cut point outside the length as well
  // (paramErr), and so is a length and cut point that would take from a
  // clip beside the transition more than it has, each keeping a frame, or
  // more than its media hold past it (kErrTransitionTooShort: the clips
  // are too short for it).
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
  void SetCompositionDropFrame(bool value);
  void SetPosterTime(NLComponent* component, int32_t time);
  void SetPosterFrame(NLComponent* component, int32_t time) { SetPosterTime(component, time); }
  // Tells the views to redraw every clip of the master clip on the media rows.
  void NotifyMasterClipUses(NLComponent* masterClip);
  void SetEffectSettingsDialog(class NLEffectSettingsDialog* dialog) {
    effectSettingsDialog_ = dialog;
  }
  NLEffectSettingsDialog* GetEffectSettingsDialog() const { return effectSettingsDialog_; }

  // ---- tracks, flags, effect rows ----
  // An effect row on top of the track; the row (1..count) out of it.
  void AddFilterTrack(int32_t track);
  void RemoveFilterTrack(int32_t track, int32_t row);
  // Type 1 video, 2 audio; the task chooses the place. Each is a new undo
  // step.
  void AddTrack(int16_t type);
  // The new track is an auxiliary one.
  void AddAuxiliaryTrack(int16_t type);
  // Deletes the track; the type names the step (video or audio) and is
  // taken from the track itself.
  void DeleteTrack(int16_t type, int32_t track);
  // The document's command: the current track, named by the type it
  // reports (the low 16 bits of the value).
  void DeleteTrack(long value);
  void DeleteTrackAt(int32_t track);
  // Sets the track's enabled, patched or monitored bit (kind, with the
  // notices kNoticeTrackEnabled, kNoticeTrackPatched, kNoticeTrackMonitored,
  // each bracketed by a batch with the notice as code unless a batch is
  // open). allOfType: the other tracks of the type get the opposite. Not
  // undoable; a change of the monitored track outside a batch closes the
  // current undo step.
  void SetTrackFlag(int32_t track, bool value, bool allOfType, int kind);
  // Patches the ordinal-th track of the type in the group (the
  // composition, or another track group); nothing when there is none.
  void SetTrackFlagByTypeOrdinal(NLTrackGroup* group, uint16_t type, int32_t ordinal, bool value);

  // ---- effect parameters and key frames ----
  // A parameter's value at an effect-local time (null: a key frame without
  // value where there is none, which on the "Master" list is a master key
  // frame). Within a key-frame group (22) it is recorded there, true only
  // when it is the list's first record there and made a key frame; otherwise
  // set at once, not undoable, true when a key frame was made or a value set.
  bool SetParameterValue(NLComponent* component, NLKeyFrameList* list, const void* value,
                         int32_t time);
  // Within a key-frame group only: the key frame at time moves to newTime
  // and takes the value.
  bool RecordKeyFrameMove(NLComponent* component, NLKeyFrameList* list, const void* value,
                          int32_t time, int32_t newTime);
  // The list's on flag; within a key-frame group the key frame at the time
  // is recorded first.
  void SetClipFlagValue(NLComponent* component, NLKeyFrameList* list, int32_t time, bool value);
  // The interpolation method of the key frames of the lists after "Master"
  // with that control id, or of one list.
  void SetControlKeyFrameLists(NLFilter* effect, int16_t controlID, int16_t method);
  void SetKeyFrameListValue(NLFilter* effect, NLKeyFrameList* list, int16_t method);
  // The key frames of every list at the time (not 0), as one undo step.
  void DeleteKeyFrames(NLFilter* effect, int32_t time);
  // Every key frame at fromTime moves to toTime, replacing one there; one
  // undo step.
  void MoveKeyFrames(NLFilter* effect, int32_t fromTime, int32_t toTime);
  void MoveKeyFramesAtTime(NLFilter* effect, int32_t fromTime, int32_t toTime) {
    MoveKeyFrames(effect, fromTime, toTime);
  }
  // A group whose work failed: its tasks are undone, then it is dropped.
  void AbandonUndoGroup();
  // The sequencer's key-frame selection, which key-frame tasks keep free of
  // key frames that left their lists; null for none.
  void SetKeyFrameSelection(NLSelectionList* selection) { keyFrameSelection_ = selection; }

 private:
  void DropOpenGroup();

  // ---- renders over edits ----
  // A render shows the programme as it was: while a group is open the
  // editor notes the range its edits change on the programme's tracks, and
  // before the group is kept the render tracks (the auxiliary ones) lose
  // their clips over that range, in the same group, so that undo brings
  // the render back. An insert or a ripple changes everything after it.
  void NoteProgrammeChange(long reason, const void* info);
  void ClearRendersOverChanges(NLCompEditUndoList* group);
  bool collectingChanges_ = false;
  std::vector<std::pair<int32_t, int32_t>> changedRanges_;  // [start, end)

  // ---- state of the timeline edits ----
  class RowLookup : public NLTrackLookup {
   public:
    explicit RowLookup(NLCompositionEditor* editor) : editor_(editor) {}
    NLComponent* FindTrack(int32_t trackIndex, int32_t filterTrackIndex) override;

   private:
    NLCompositionEditor* editor_;
  };
  bool TrackTakesPart(int32_t track) const;
  RowLookup rowLookup_{this};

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
  // attributes: the settings dialog of the movie-layer effects; not owned.
  class NLEffectSettingsDialog* effectSettingsDialog_ = nullptr;
  // Posts a key-frame list of its own: into an open plain group, so that a
  // command deleting several key frames stays one step; else up.
  void PostKeyFrameList(std::unique_ptr<NLKeyFrameUndoList> list);
  NLKeyFrameUndoList* OpenKeyFrameGroup() const;
  NLSelectionList* keyFrameSelection_ = nullptr;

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
