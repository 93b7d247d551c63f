/*
 * Changes a component's start and end, and reverses this by applying the saved old values through
 * the same Apply that made the change. The first Do records the old range; Undo and Redo then pass
 * absolute times, not differences. For an effect on a row, the in/out task also resizes, inserts
 * or removes the gaps beside it, and keeps the gaps it removed for the run that reverses it. The
 * resize task leaves neighbouring gaps at their length.
 */
#include "editing/NLInOutUndoTasks.h"

#include <algorithm>
#include <limits>

#include "editing/NLSelectionList.h"
#include "editing/NLSequencer.h"
#include "editing/NLValueUndoTasks.h"
#include "foundation/Failure.h"
#include "model/ModelErrors.h"
#include "model/NLFilter.h"
#include "model/NLQTFilter.h"
#include "model/NLSequence.h"

namespace {

// Effects on an effect row, whose neighbouring gaps follow their edges.
bool IsRowEffect(const NLComponent* component) {
  return dynamic_cast<const NLOneInputFilter*>(component) ||
         dynamic_cast<const NLQTFilter*>(component);
}

void RefuseEmpty(int32_t start, int32_t end) {
  // An end equal to the start counts as empty too. Do calls this before it changes anything.
  if (end <= start) Failure(paramErr, 0);
}

}  // namespace

// ---- in and out ----

NLCompInOutUndoTask::NLCompInOutUndoTask(int32_t code, const NLEditLocation& location,
                                         int32_t newStart, int32_t newEnd)
    : NLCompEditUndoTask(code, location, 0), newStart_(newStart), newEnd_(newEnd) {}

NLCompInOutUndoTask::~NLCompInOutUndoTask() = default;

NLComponent* NLCompInOutUndoTask::Component() const {
  // Null when the location's object is no component; Do, Undo and Redo then leave the row alone.
  return dynamic_cast<NLComponent*>(location_.object);
}

void NLCompInOutUndoTask::Deselect() {
  if (!deselect_) return;
  NLCompositionEditor* editor = NLCompositionEditor::GetCurrent();
  NLSequencer* sequencer = editor ? editor->GetSequencer() : nullptr;
  if (!sequencer) return;
  NLClipSelectionList& selection = sequencer->GetClipSelection();
  // The item count is tested first, so GetList(1) is not reached with an empty selection.
  bool onlyThis = selection.CountAllItems() == 1 && selection.CountLists() == 1 &&
                  selection.GetList(1)->GetItem(1) == Component();
  if (!onlyThis) sequencer->DeselectAll(true);
}

std::unique_ptr<NLComponent> NLCompInOutUndoTask::NewGap(NLSequence* row, int32_t length) {
  // A gap an earlier run took out goes back rather than a new one, so the
  // task keeps no more gaps than it has taken out at once.
  if (removedGaps_.empty()) return row->MakeGapObject(length);
  // The gap taken out last goes back first. It still has its old length, so the length is set
  // again.
  std::unique_ptr<NLComponent> gap = std::move(removedGaps_.back());
  removedGaps_.pop_back();
  gap->SetLengthCount(length);
  return gap;
}

// Works out how far each edge may move, sets the component, then lets the gaps absorb the
// difference so the other effects keep their places. Example: an effect at 100 to 200 behind a gap
// of 30, asked to start at 50, gets dStart = max(-50, -30) = -30, so it starts at 70 and the gap,
// now 0 long, is removed. Undo applies 100 again: dStart is 30 and a gap of 30 goes back in.
void NLCompInOutUndoTask::Apply(int32_t start, int32_t end) {
  NLComponent* component = Component();
  int32_t oldStart = component->GetStart();
  int32_t oldEnd = oldStart + component->GetLengthCount();
  auto* row = IsRowEffect(component) ? dynamic_cast<NLSequence*>(component->GetOwner()) : nullptr;
  // A component that is not an effect on a row has no gaps to adjust and takes the times
  // unchecked.
  if (!row) {
    component->SetStart(start);
    component->SetLengthCount(end - start);
    return;
  }
  NLComponent* before = row->GetPreviousComponent(component);
  NLComponent* after = row->GetNextComponent(component);
  // An edge moved outwards can only take the room of a gap beside it; the
  // first effect of the row starts at the row's start, the last one may
  // grow at its end freely.
  int32_t roomBefore = before && row->IsGap(before) ? before->GetLengthCount() : 0;
  int32_t roomAfter = !after              ? std::numeric_limits<int32_t>::max()
                      : row->IsGap(after) ? after->GetLengthCount()
                                          : 0;
  // An inward move is positive, so the limit does not touch it; with no gap in front the room is 0
  // and the start cannot move outwards.
  int32_t dStart = std::max(start - oldStart, -roomBefore);
  int32_t dEnd = end - oldEnd;
  if (dEnd > roomAfter) dEnd = roomAfter;
  start = oldStart + dStart;
  end = oldEnd + dEnd;

  component->SetStart(start);
  component->SetLengthCount(end - start);
  bool removedBefore = false, removedAfter = false;
  // The gap removed by the last run needs its own place again. Without this branch, another gap
  // now directly in front would be lengthened instead, and the row would end up with one gap fewer
  // than before.
  if (dStart > 0 && gapRemovedBefore_) {
    if (std::unique_ptr<NLComponent> gap = NewGap(row, dStart))
      row->InsertComponentBefore(std::move(gap), component);
  } else if (dStart != 0) {
    if (before && row->IsGap(before)) {
      // dStart is negative for an outward move: a gap of 30 becomes 20 with -10 and 45 with +15.
      // The limit above keeps the result from going below 0.
      int32_t length = before->GetLengthCount() + dStart;
      if (length == 0) {
        removedGaps_.push_back(row->RemoveComponent(before));
        removedBefore = true;
      } else {
        before->SetLengthCount(length);
      }
    } else if (dStart > 0) {
      // The effect touches its predecessor or is first in the row, so a new gap fills the room it
      // leaves in front.
      if (std::unique_ptr<NLComponent> gap = NewGap(row, dStart))
        row->InsertComponentBefore(std::move(gap), component);
    }
  }
  // Mirrors the front edge with the sign reversed. This branch does not ask for a follower, so a
  // gap removed from the very end of the row also comes back.
  if (dEnd < 0 && gapRemovedAfter_) {
    if (std::unique_ptr<NLComponent> gap = NewGap(row, -dEnd))
      row->InsertComponentAfter(std::move(gap), component);
  } else if (dEnd != 0) {
    if (after && row->IsGap(after)) {
      // A growing end takes from the gap: 50 becomes 30 when dEnd is 20, and 70 when it is -20.
      int32_t length = after->GetLengthCount() - dEnd;
      if (length == 0) {
        removedGaps_.push_back(row->RemoveComponent(after));
        removedAfter = true;
      } else {
        after->SetLengthCount(length);
      }
    } else if (dEnd < 0 && after) {
      // The last effect of a row leaves no gap behind it.
      if (std::unique_ptr<NLComponent> gap = NewGap(row, -dEnd))
        row->InsertComponentAfter(std::move(gap), component);
    }
  }
  // The flags describe this run only. They are overwritten even with false, so that a later run
  // does not put back a gap that is already in the row.
  gapRemovedBefore_ = removedBefore;
  gapRemovedAfter_ = removedAfter;
  row->UpdatePositions();
}

void NLCompInOutUndoTask::Announce() {
  Broadcast(kNoticeInOut);
  NotifyCurrentEditor(kNoticeComponentChanged, ObjectLocation(Component()));
  // -1 means the location names no track or row, so there is no row to report.
  if (location_.track != -1 && location_.row != -1) Broadcast(kNoticeRowEdited);
}

void NLCompInOutUndoTask::Do() {
  NLComponent* component = Component();
  if (!component) return;
  if (firstDo_) {
    // Refusing here leaves firstDo_ set and the component untouched.
    RefuseEmpty(newStart_, newEnd_);
    oldStart_ = component->GetStart();
    oldEnd_ = oldStart_ + component->GetLengthCount();
  }
  Deselect();
  Apply(newStart_, newEnd_);
  if (firstDo_) {
    // What the neighbours allowed is what Redo applies again.
    newStart_ = component->GetStart();
    newEnd_ = newStart_ + component->GetLengthCount();
    firstDo_ = false;
  }
  Announce();
}

bool NLCompInOutUndoTask::Undo() {
  if (Component()) {
    Deselect();
    Apply(oldStart_, oldEnd_);
    Announce();
  }
  return CTask::Undo();
}

bool NLCompInOutUndoTask::Redo() {
  if (Component()) {
    Deselect();
    Apply(newStart_, newEnd_);
    Announce();
  }
  return CTask::Redo();
}

// ---- resize ----

NLResizeComponentTask::NLResizeComponentTask(int32_t code, const NLEditLocation& location,
                                             int32_t newStart, int32_t newEnd)
    : NLCompEditUndoTask(code, location, 0), newStart_(newStart), newEnd_(newEnd) {}

void NLResizeComponentTask::Apply(int32_t start, int32_t end) {
  auto* component = dynamic_cast<NLComponent*>(location_.object);
  component->SetStart(start);
  component->SetLengthCount(end - start);
  // Gaps are included here, although IsRowEffect leaves them out, because a gap's new length also
  // shifts what follows it in the row.
  if (IsRowEffect(component) || dynamic_cast<NLFillerFilter*>(component))
    if (auto* row = dynamic_cast<NLSequence*>(component->GetOwner())) row->UpdatePositions();
  Broadcast(kNoticeInOut);
  NotifyCurrentEditor(kNoticeComponentChanged, ObjectLocation(component));
  NotifyCurrentEditor(kNoticeResized, ObjectLocation(component));
  if (location_.track != -1 && location_.row != -1) Broadcast(kNoticeRowEdited);
}

void NLResizeComponentTask::Do() {
  auto* component = dynamic_cast<NLComponent*>(location_.object);
  if (!component) return;
  if (firstDo_) {
    RefuseEmpty(newStart_, newEnd_);
    oldStart_ = component->GetStart();
    oldEnd_ = oldStart_ + component->GetLengthCount();
    // Unlike the in/out task, nothing is read back: no neighbour limits the range, so Redo applies
    // the requested values.
    firstDo_ = false;
  }
  Apply(newStart_, newEnd_);
}

bool NLResizeComponentTask::Undo() {
  if (location_.object) Apply(oldStart_, oldEnd_);
  return CTask::Undo();
}

bool NLResizeComponentTask::Redo() {
  if (location_.object) Apply(newStart_, newEnd_);
  return CTask::Redo();
}
