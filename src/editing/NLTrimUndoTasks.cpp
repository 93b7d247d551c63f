#include "editing/NLTrimUndoTasks.h"

#include <algorithm>

#include "model/NLSequence.h"
#include "model/NLTransition.h"

namespace {

NLComponent* ClipOf(const NLEditLocation& location) {
  return dynamic_cast<NLComponent*>(location.extraObject);
}

bool Holds(const NLSequence* row, const NLComponent* component) {
  return component && row->IndexOfComponent(component) > 0;
}

}  // namespace

// ---- slip ----

NLSlipUndoTask::NLSlipUndoTask(int32_t code, const NLEditLocation& location, int32_t delta)
    : NLCompositionUndoTask(Params{.location = location}), clip_(ClipOf(location)), delta_(delta) {
  code_ = code;
}

void NLSlipUndoTask::Perform() {
  if (!Holds(row_, clip_)) return;
  row_->AdjustInOut(clip_, delta_, delta_);
  int32_t start = 0, end = 0;
  clip_->GetEffectiveExtent(&start, &end);
  BroadcastRange(kNoticePlaced, start, end - start);
}

// ---- slide ----

NLSlideUndoTask::NLSlideUndoTask(int32_t code, const NLEditLocation& location,
                                 NLComponent* previous, NLComponent* next, int32_t delta)
    : NLCompositionUndoTask(Params{.location = location}),
      clip_(ClipOf(location)),
      previous_(previous),
      next_(next),
      delta_(delta) {
  code_ = code;
}

void NLSlideUndoTask::Perform() {
  // A clip at either end of the row has nothing to give or take the time:
  // sliding it would move the rest of the row or leave a hole.
  if (!Holds(row_, clip_) || !Holds(row_, previous_) || !Holds(row_, next_)) return;
  // Neither neighbour may end up shorter than nothing, and a clip not even
  // without length: only a gap may be used up. A neighbour a transition
  // takes frames from keeps a unit of its own besides them.
  auto tooShort = [&](NLComponent* neighbour, int32_t change) {
    const int32_t length = neighbour->GetLengthCount() + change;
    const bool taken = neighbour->GetEffectiveLengthCount() != neighbour->GetLengthCount();
    return length < 0 || (length == 0 && !row_->IsGap(neighbour)) ||
           (taken && neighbour->GetEffectiveLengthCount() + change < 1);
  };
  if (tooShort(previous_, delta_) || tooShort(next_, -delta_)) return;
  // A neighbour whose out (or in) point moves into its media leaves a
  // transition there the frames it shows past that point.
  auto overruns = [&](NLComponent* neighbour, int32_t grows, bool atOut) {
    if (grows <= 0) return false;
    auto* t = dynamic_cast<NLTransition*>(atOut ? row_->GetNextComponent(neighbour)
                                                : row_->GetPreviousComponent(neighbour));
    if (!t || (atOut ? t->GetOutgoingClip() : t->GetIncomingClip()) != neighbour) return false;
    int32_t before = 0, after = 0;
    t->GetMediaLimits(&before, &after);
    const int32_t media = atOut ? after : before;
    const int32_t shown = atOut ? t->GetLengthAfterCut() : t->GetCutPoint();
    return media < kUnlimitedMedia && grows > media - shown;
  };
  if (overruns(previous_, delta_, true) || overruns(next_, -delta_, false)) return;
  row_->AdjustInOut(previous_, 0, delta_);
  row_->AdjustInOut(next_, delta_, 0);
  // A gap the slide used up leaves the row; the task keeps it for Undo.
  for (NLComponent* neighbour : {previous_, next_})
    if (neighbour->GetLengthCount() == 0) NoteRemovedComponent(row_->RemoveComponent(neighbour));
  row_->UpdatePositions();
  int32_t start = 0, end = 0, unused = 0;
  if (delta_ >= 0) {
    previous_->GetEffectiveExtent(&start, &unused);
    clip_->GetEffectiveExtent(&unused, &end);
  } else {
    clip_->GetEffectiveExtent(&start, &unused);
    next_->GetEffectiveExtent(&unused, &end);
  }
  BroadcastRange(kNoticePlaced, start, end - start);
}

// ---- trim without ripple ----

NLTrimNoRippleUndoTask::NLTrimNoRippleUndoTask(const Params& params)
    : NLCompositionUndoTask(params),
      deltaOut_(params.location.deltas.out),
      deltaIn_(params.location.deltas.in),
      editTime_(params.location.time) {
  location_.time = editTime_;
}

void NLTrimNoRippleUndoTask::Perform() {
  row_->TrimAtEditNoRipple(editTime_, deltaOut_, deltaIn_);
  row_->UpdatePositions();
  // The outgoing side's change names the range when there is one.
  const int32_t d = deltaOut_ != 0 ? deltaOut_ : deltaIn_;
  if (d < 0)
    BroadcastRange(kNoticePlaced, editTime_ + d, -d);
  else if (d > 0)
    BroadcastRange(kNoticePlaced, editTime_, d);
}

// ---- ripple trim ----

NLTrimUndoTask::NLTrimUndoTask(const Params& params)
    : NLCompositionUndoTask(params),
      editTimeBefore_(params.location.time),
      editTimeAfter_(params.location.time) {
  deltaOut_ = params.location.deltas.out;
  deltaIn_ = params.location.deltas.in;
  location_.time = editTimeBefore_;
  ReadNeighbours(editTimeBefore_, &outgoingBefore_, &incomingBefore_);
  outgoingAfter_ = outgoingBefore_;
  incomingAfter_ = incomingBefore_;
}

void NLTrimUndoTask::ReadNeighbours(int32_t time, NLComponent** outgoing,
                                    NLComponent** incoming) const {
  *outgoing = *incoming = nullptr;
  row_->GetEditNeighbours(&time, outgoing, incoming);
}

void NLTrimUndoTask::Perform() {
  int32_t time = editTimeBefore_;
  int32_t h = deltaOut_, t = deltaIn_;
  row_->TrimAtEdit(&time, &h, &t);
  // What the row could apply is what the task reports.
  deltaOut_ = h;
  deltaIn_ = t;
  if (h < 0) {
    editTimeAfter_ = time + h;
    BroadcastRange(t < 0 ? kNoticePlaced : kNoticeRemovedRipple, time + h, -h);
  } else if (h > 0) {
    editTimeAfter_ = time + h;
    BroadcastRange(t > 0 ? kNoticePlaced : kNoticePlacedInsert, time, h);
  } else if (t < 0) {
    BroadcastRange(kNoticePlacedInsert, time, -t);
  } else if (t > 0) {
    BroadcastRange(kNoticeRemovedRipple, time, t);
  }
}

void NLTrimUndoTask::Do() {
  NLCompositionUndoTask::Do();
  ReadNeighbours(editTimeAfter_, &outgoingAfter_, &incomingAfter_);
}

bool NLTrimUndoTask::EditNeighboursChanged() const {
  return outgoingBefore_ != outgoingAfter_ || incomingBefore_ != incomingAfter_;
}

void NLTrimUndoTask::TakeOverStateBefore(NLTrimUndoTask& earlier) {
  std::vector<Affected> own = std::move(affected_);
  affected_.clear();
  AdoptBeforeState(earlier);
  for (const Affected& a : own) {
    bool known = std::any_of(affected_.begin(), affected_.end(),
                             [&a](const Affected& b) { return b.component == a.component; });
    if (!known) affected_.push_back(a);
  }
  // The row is as this trim left it: that is the state a redo brings back.
  for (Affected& a : affected_) a.NoteAfter();
  editTimeBefore_ = earlier.editTimeBefore_;
  outgoingBefore_ = earlier.outgoingBefore_;
  incomingBefore_ = earlier.incomingBefore_;
}

void NLTrimUndoTask::NoteLaterChanges(const NLTrimUndoTask& later) {
  for (const Affected& a : later.affected_) {
    bool known = std::any_of(affected_.begin(), affected_.end(),
                             [&a](const Affected& b) { return b.component == a.component; });
    if (!known) affected_.push_back(a);
  }
}
