#pragma once
// The row tasks of slipping, sliding and trimming. Each is a row task whose
// edit is the row's own slip, slide or trim; undo and redo come from the row
// task's snapshots. Each reports the range it changed in the location's time
// and extra words and sends the matching notice.
//
// None of them deletes a component. What a trim takes out of its row (a
// clip consumed whole, a transition taken along with it) goes to the task's
// pool and is freed with the last task that can put it back; a component in
// a row is the row's.
#include <cstdint>

#include "editing/NLCompositionUndoTask.h"

class NLComponent;

// Moves the clip's source in and out by delta; the clip stays where it is.
// Location: (row, track, row, -, -, clip).
class NLSlipUndoTask : public NLCompositionUndoTask {
 public:
  NLSlipUndoTask(int32_t code, const NLEditLocation& location, int32_t delta);

  NLComponent* GetClip() const { return clip_; }
  int32_t GetDelta() const { return delta_; }

 protected:
  void Perform() override;

 private:
  NLComponent* clip_;
  int32_t delta_;
};

// Moves the clip by delta along the row: the previous component ends delta
// later and the next one starts delta later in its media. A missing
// neighbour, or one that would be left shorter than nothing (a clip: without
// length), leaves the row as it is; a gap used up leaves the row.
// Location: (row, track, row, -, -, clip).
class NLSlideUndoTask : public NLCompositionUndoTask {
 public:
  NLSlideUndoTask(int32_t code, const NLEditLocation& location, NLComponent* previous,
                  NLComponent* next, int32_t delta);

 protected:
  void Perform() override;

 private:
  NLComponent* clip_;
  NLComponent* previous_;
  NLComponent* next_;
  int32_t delta_;
};

// The trims at one edit point. The location's time is the edit time and its
// deltas the trim's (outgoing clip's out point, incoming clip's in point).
class NLTrimNoRippleUndoTask : public NLCompositionUndoTask {
 public:
  explicit NLTrimNoRippleUndoTask(const Params& params);

  int32_t GetDeltaOut() const { return deltaOut_; }
  int32_t GetDeltaIn() const { return deltaIn_; }
  int32_t GetEditTime() const { return editTime_; }

 protected:
  void Perform() override;

  int32_t deltaOut_;
  int32_t deltaIn_;
  int32_t editTime_;
};

// The ripple trim: everything after the edit moves with it. The edit point
// moves with the outgoing side's change. The row corrects the deltas to what
// it could apply (a clip consumed whole, a side without a clip).
class NLTrimUndoTask : public NLCompositionUndoTask {
 public:
  explicit NLTrimUndoTask(const Params& params);

  void Do() override;

  int32_t GetDeltaOut() const { return deltaOut_; }
  int32_t GetDeltaIn() const { return deltaIn_; }
  int32_t GetEditTimeBefore() const { return editTimeBefore_; }
  int32_t GetEditTimeAfter() const { return editTimeAfter_; }
  int32_t GetTrack() const { return location_.track; }
  int32_t GetRowIndex() const { return location_.row; }
  // Whether the components meeting at the edit differ from those before.
  bool EditNeighboursChanged() const;

  // ---- trim mode: several trims of one row become one undo step ----
  // Takes over the state before an earlier trim of the same row, so undoing
  // this task undoes both. Components this task changed that the earlier one
  // did not keep their own old values.
  void TakeOverStateBefore(NLTrimUndoTask& earlier);
  // Adds the old values of the components that a later trim of the row
  // changed and this one did not (they were as before this trim then).
  void NoteLaterChanges(const NLTrimUndoTask& later);

 protected:
  void Perform() override;

 private:
  void ReadNeighbours(int32_t time, NLComponent** outgoing, NLComponent** incoming) const;

  int32_t deltaOut_;
  int32_t deltaIn_;
  int32_t editTimeBefore_;
  int32_t editTimeAfter_;
  // Compared by address only: they may have left the row.
  NLComponent* outgoingBefore_ = nullptr;
  NLComponent* incomingBefore_ = nullptr;
  NLComponent* outgoingAfter_ = nullptr;
  NLComponent* incomingAfter_ = nullptr;
};
