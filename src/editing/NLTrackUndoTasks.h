#pragma once
// The undo tasks of the composition's tracks and of their effect rows. A
// track or row taken out of the composition is held by the task (never by
// its location record, so that no notice names an object the task may
// delete) and deleted with the task when it is still out then.
#include <cstdint>
#include <memory>
#include <vector>

#include "editing/EditorNotices.h"
#include "editing/NLCompEditUndoTask.h"

class NLFilterTrack;
class NLTrack;

// Adds an effect row to a track (kCodeAddEffectRow) or takes one out of it
// (kCodeRemoveEffectRow). The location names the track and the row; the
// task keeps a removed row, so Undo can put the same row back.
class NLFXTrackUndoTask : public NLCompEditUndoTask {
 public:
  NLFXTrackUndoTask(int32_t code, const NLEditLocation& location);
  ~NLFXTrackUndoTask() override;

  void Do() override;
  bool Undo() override;
  bool Redo() override;

 private:
  void Insert();
  void TakeOut();

  std::unique_ptr<NLFilterTrack> heldRow_;
};

// Adds a video or audio track (kCodeAddVideoTrack, kCodeAddAudioTrack) or
// deletes the location's track (kCodeDeleteTrack and its video and audio
// forms). An added track goes where the location's track says, or where the
// task chooses when that is -1; a deleted track is kept for Undo.
class NLSuperTrackUndoTask : public NLCompEditUndoTask {
 public:
  // auxiliary: the new track is an auxiliary one.
  NLSuperTrackUndoTask(int32_t code, const NLEditLocation& location, bool auxiliary);
  ~NLSuperTrackUndoTask() override;

  void Do() override;
  bool Undo() override;
  bool Redo() override;

  bool IsAdd() const { return code_ == kCodeAddVideoTrack || code_ == kCodeAddAudioTrack; }
  // The track that became monitored in place of the deleted one; 0 when
  // none did.
  int32_t GetMonitoredTrack() const { return monitoredTrack_; }

 private:
  // Runs the step inside the editor's batch with that code, unless a batch
  // is open already.
  template <typename Step>
  void InBatch(short code, Step step);
  void AddNewTrack();
  void Insert();
  void TakeOut(bool moveMonitored);
  int32_t ChoosePosition() const;
  void DisposeHeldTrack();

  bool auxiliary_;
  std::unique_ptr<NLTrack> heldTrack_;
  int32_t monitoredTrack_ = 0;
  // Which tracks left after the delete were monitored before the move, so
  // that Undo gives every track back what it had.
  std::vector<bool> monitoredBefore_;
};
