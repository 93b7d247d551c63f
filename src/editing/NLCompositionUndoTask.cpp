/*
 * Carries out one edit on one row and can take it back and bring it again. The Note methods gather
 * a removal range and a list of components to place; Do then snapshots the row, lets the row
 * report in-place changes to the task as its recorder, and performs the edit. The snapshots are
 * lists of bare pointers plus old and new extents, so a component taken out of the row has to stay
 * alive in the pool, which several tasks may share. Undo and Redo rebuild the row from these lists
 * instead of running the edit backwards or again.
 */
#include "editing/NLCompositionUndoTask.h"

#include <algorithm>

#include "base/Assert.h"
#include "editing/NLSelectionList.h"
#include "editing/NLSequencer.h"
#include "model/NLAttributeFilter.h"
#include "model/NLSequence.h"
#include "model/NLTransition.h"

namespace {

NLSequencer* CurrentSequencer() {
  NLCompositionEditor* editor = NLCompositionEditor::GetCurrent();
  return editor ? editor->GetSequencer() : nullptr;
}

NLEditLocation RowLocation(NLSequence* row) {
  NLEditLocation location;
  location.object = row;
  location.track = -1;
  location.row = -1;
  location.time = -1;
  return location;
}

}  // namespace

// ---- the pool ----

NLComponentPool::~NLComponentPool() {
  // The selection must not keep a pointer to a component that goes now.
  if (NLSequencer* sequencer = CurrentSequencer()) {
    // Runs while the items still exist. One selected item is enough to stop at, because the whole
    // selection is dropped.
    for (const auto& item : items_)
      if (sequencer->GetClipSelection().IsSelected(item.get())) {
        sequencer->DeselectAll(false);
        break;
      }
  }
  while (!items_.empty()) items_.pop_back();
}

void NLComponentPool::Add(std::unique_ptr<NLComponent> component) {
  if (component) items_.push_back(std::move(component));
}

// Null when the pool does not hold the component; TakeOwnership relies on that to go on and look
// in the component's row.
std::unique_ptr<NLComponent> NLComponentPool::Take(const NLComponent* component) {
  auto it = std::find_if(items_.begin(), items_.end(),
                         [component](const auto& p) { return p.get() == component; });
  if (it == items_.end()) return nullptr;
  std::unique_ptr<NLComponent> owned = std::move(*it);
  items_.erase(it);
  return owned;
}

bool NLComponentPool::Holds(const NLComponent* component) const {
  return std::any_of(items_.begin(), items_.end(),
                     [component](const auto& p) { return p.get() == component; });
}

void NLComponentPool::Absorb(NLComponentPool& other) {
  // Tasks that share a pool get here with the same pool on both sides; the loop would then append
  // to the vector it is walking, and the clear would destroy every item.
  if (&other == this) return;
  for (auto& item : other.items_) items_.push_back(std::move(item));
  other.items_.clear();
}

// ---- the task ----

NLCompositionUndoTask::NLCompositionUndoTask(const Params& p)
    : NLCompEditUndoTask(p.kind, p.location),
      row_(dynamic_cast<NLSequence*>(p.location.object)),
      mode_(p.mode),
      start_(p.start),
      end_(p.end),
      linkRemap_(p.linkRemap),
      ripple_(p.ripple),
      clearSelection_(p.clearSelection),
      pool_(std::make_shared<NLComponentPool>()) {
  MQ_ASSERT(row_ != nullptr);
  location_.time = p.start;
  // The extra value is a length, or -1 without an end: start 100 and end 250 give 150.
  location_.extra = p.end >= 0 ? p.end - p.start : -1;
  if (p.kind == kInsertOrOverwrite && p.location.extraObject) {
    insertComponent_ = dynamic_cast<NLComponent*>(p.location.extraObject);
    MQ_ASSERT(insertComponent_ != nullptr);
    // A component without an owner belongs to the task from here on. One that still sits in a row
    // stays there until TakeOwnership takes it out.
    if (!insertComponent_->GetOwner()) pool_->Add(std::unique_ptr<NLComponent>(insertComponent_));
  }
}

NLCompositionUndoTask::NLCompositionUndoTask(NLSequence* row, Kind kind, int32_t start, int32_t end)
    : NLCompositionUndoTask(Params{.kind = kind,
                                   .location = RowLocation(row),
                                   .mode = int16_t(kind == kInsertGap ? 1 : 0),
                                   .start = start,
                                   .end = end,
                                   .ripple = kind == kRemoveRangeRipple}) {}

NLCompositionUndoTask::~NLCompositionUndoTask() = default;

// Allowed only before the edit begins. What the task's own pool already holds, such as a component
// waiting to be inserted, moves along, so TakeOwnership still finds it.
void NLCompositionUndoTask::SharePool(std::shared_ptr<NLComponentPool> pool) {
  MQ_ASSERT(!begun_ && pool);
  pool->Absorb(*pool_);
  pool_ = std::move(pool);
}

std::vector<NLComponent*> NLCompositionUndoTask::CurrentList() const {
  std::vector<NLComponent*> list;
  for (int32_t i = 1; i <= row_->CountComponents(); ++i) list.push_back(row_->GetNthComponent(i));
  return list;
}

namespace {

// A component's start and end; a play-rate wrapper's as stored, since a
// stored 0 stands for "derived from the input" and its setters would set
// the input as well, rounded.
void ReadExtent(const NLComponent* component, bool wrapper, int32_t* start, int32_t* end) {
  *start = wrapper ? component->NLComponent::GetStart() : component->GetStart();
  *end =
      *start + (wrapper ? component->NLComponent::GetLength().count : component->GetLengthCount());
}

// The counterpart of ReadExtent: for a wrapper the qualified calls go past its own setters, so a
// stored 0 goes back as 0 and the input is left to the caller.
void WriteExtent(NLComponent* component, bool wrapper, int32_t start, int32_t end) {
  if (!wrapper) {
    component->SetStart(start);
    component->SetLengthCount(end - start);
    return;
  }
  component->NLComponent::SetStart(start);
  component->NLComponent::SetLength(TimeValue{end - start, component->GetEditRate()});
}

}  // namespace

// The input is set only for an attribute filter that has a first track component, and its pointer
// doubles as the wrapper flag. The after values start equal to the before values, so PutAfter
// changes nothing until NoteAfter has run.
NLCompositionUndoTask::Affected::Affected(NLComponent* changed) : component(changed) {
  if (auto* wrapper = dynamic_cast<NLAttributeFilter*>(component))
    input = wrapper->GetFirstTrackComponent();
  ReadExtent(component, input, &startBefore, &endBefore);
  startAfter = startBefore;
  endAfter = endBefore;
  if (input) {
    inputStartBefore = inputStartAfter = input->GetStart();
    inputLengthBefore = inputLengthAfter = input->GetLengthCount();
  }
}

void NLCompositionUndoTask::Affected::NoteAfter() {
  ReadExtent(component, input, &startAfter, &endAfter);
  if (input) {
    inputStartAfter = input->GetStart();
    inputLengthAfter = input->GetLengthCount();
  }
}

void NLCompositionUndoTask::Affected::PutBefore() const {
  WriteExtent(component, input, startBefore, endBefore);
  if (input) {
    input->SetStart(inputStartBefore);
    input->SetLengthCount(inputLengthBefore);
  }
}

void NLCompositionUndoTask::Affected::PutAfter() const {
  WriteExtent(component, input, startAfter, endAfter);
  if (input) {
    input->SetStart(inputStartAfter);
    input->SetLengthCount(inputLengthAfter);
  }
}

void NLCompositionUndoTask::NoteAffectedComponent(NLComponent* component) {
  if (!component) return;
  for (const Affected& a : affected_)
    if (a.component == component) return;  // the first state is the one to restore
  affected_.emplace_back(component);
}

void NLCompositionUndoTask::NoteRemovedComponent(std::unique_ptr<NLComponent> component) {
  pool_->Add(std::move(component));
}

// Successive removals widen a single range: 100 to 150 and then 200 to 260 give 100 to 260, and
// PerformRemoval takes out what lies between as well. A component that is in no sequence leaves
// the range alone but still turns the task into a removal.
void NLCompositionUndoTask::NoteRemoval(NLComponent* component) {
  if (!component) return;
  int32_t in = -1, out = -1;
  if (auto* owner = dynamic_cast<NLSequence*>(component->GetOwner()))
    owner->GetEditPoints(component, &in, &out);
  if (in >= 0 && (removeStart_ == -1 || in < removeStart_)) removeStart_ = in;
  if (out >= 0 && (removeEnd_ == -1 || out > removeEnd_)) removeEnd_ = out;
  if (code_ == kNone) code_ = kRemove;
  // A task that both removes and places becomes a move, whichever was noted first; NotePlacement
  // does the same from its side.
  if (code_ == kPlace) code_ = kMove;
}

// Builds a contiguous list in which gaps stand for the space between placements, with start_ and
// end_ around it. A clip of 40 at 100 gives 100 to 140; another of 30 at 160 first adds a gap of
// 20, and the range becomes 100 to 190.
void NLCompositionUndoTask::NotePlacement(NLComponent* component, int32_t time) {
  if (!component) return;
  // The pool is asked first because a component noted twice would otherwise get two owners and be
  // deleted twice.
  if (!component->GetOwner() && !pool_->Holds(component))
    pool_->Add(std::unique_ptr<NLComponent>(component));
  // The first placement sets the range: the task's start may be the time of
  // a removal that the row task was made for.
  if (placeList_.empty()) start_ = end_ = time;
  if (end_ == -1) end_ = start_;
  if (time > end_) {
    if (std::unique_ptr<NLComponent> gap = row_->MakeGapObject(time - end_)) {
      // The bare pointer is recorded before the move, which leaves the local pointer null.
      placeList_.push_back(gap.get());
      pool_->Add(std::move(gap));
    }
    end_ = time;
  }
  const bool transition = dynamic_cast<NLTransition*>(component) != nullptr;
  if (time < start_ && !placeList_.empty()) {
    // A placement before the ones recorded: it comes first, followed by
    // space up to the old start, so every component keeps its own time.
    const int32_t length = transition ? 0 : component->GetLengthCount();
    // With the list starting at 100, a clip of 30 placed at 60 leaves 10 to fill with a gap. A
    // clip of 50 gives -10, so no gap is made and the end moves 10 later.
    const int32_t space = start_ - (time + length);
    if (space > 0) {
      if (std::unique_ptr<NLComponent> gap = row_->MakeGapObject(space)) {
        placeList_.insert(placeList_.begin(), gap.get());
        pool_->Add(std::move(gap));
      }
    }
    placeList_.insert(placeList_.begin(), component);
    start_ = time;
    if (space < 0) end_ -= space;  // overlapping: the later ones move on
  } else {
    if (time < start_) start_ = time;
    placeList_.push_back(component);
    // A transition adds no time of its own to the range.
    if (!transition) end_ += component->GetLengthCount();
  }
  if (code_ == kNone) code_ = kPlace;
  if (code_ == kRemove) code_ = kMove;
}

// Turns a pointer from a snapshot or a placement list back into ownership: the pool is tried
// first, then the row the component is still in.
std::unique_ptr<NLComponent> NLCompositionUndoTask::TakeOwnership(NLComponent* component) {
  if (std::unique_ptr<NLComponent> owned = pool_->Take(component)) return owned;
  // Still in a row: a task of the same group that runs later restores that
  // row from its own snapshot.
  if (auto* owner = dynamic_cast<NLSequence*>(component->GetOwner())) {
    std::unique_ptr<NLComponent> owned = owner->RemoveComponent(component);
    owner->UpdatePositions();
    return owned;
  }
  MQ_ASSERT(false && "component of a snapshot held by no one");
  return nullptr;
}

// The notice itself carries no range, so it travels in location_, which keeps these values after
// the broadcast.
void NLCompositionUndoTask::BroadcastRange(long notice, int32_t start, int32_t length) {
  location_.time = start;
  location_.extra = length;
  Broadcast(notice);
}

void NLCompositionUndoTask::PerformRemoval() {
  if (removeStart_ < 0 || removeEnd_ <= removeStart_) return;
  row_->RemoveRange(removeStart_, removeEnd_, ripple_, linkRemap_);
  BroadcastRange(ripple_ ? kNoticeRemovedRipple : kNoticeRemovedGap, removeStart_,
                 removeEnd_ - removeStart_);
}

void NLCompositionUndoTask::PerformPlacement() {
  if (placeList_.empty()) return;
  std::vector<std::unique_ptr<NLComponent>> list;
  // In a move this runs after the removal, so a component may by now be in the pool or still in a
  // row; TakeOwnership handles both.
  for (NLComponent* component : placeList_) list.push_back(TakeOwnership(component));
  row_->PlaceComponents(mode_, std::move(list), start_, end_, linkRemap_);
  BroadcastRange(mode_ == 1 ? kNoticePlacedInsert : kNoticePlaced, start_, end_ - start_);
}

void NLCompositionUndoTask::Perform() {
  switch (code_) {
    case kInsertGap:
      if (end_ > start_) row_->InsertGapAtTime(start_, end_ - start_, linkRemap_);
      BroadcastRange(kNoticePlacedInsert, start_, end_ - start_);
      break;
    case kInsertOrOverwrite: {
      if (!insertComponent_) break;
      // Copies, so that what the row writes back reaches the notice while start_ and end_ keep the
      // requested range.
      int32_t start = start_, end = end_;
      row_->InsertOrOverwrite(mode_, TakeOwnership(insertComponent_), &start, &end, linkRemap_);
      BroadcastRange(mode_ == 1 ? kNoticePlacedInsert : kNoticePlaced, start, end - start);
      break;
    }
    case kRemoveRange:
    case kRemoveRangeRipple:
      if (end_ > start_) row_->RemoveRange(start_, end_, code_ == kRemoveRangeRipple, linkRemap_);
      BroadcastRange(code_ == kRemoveRangeRipple ? kNoticeRemovedRipple : kNoticeRemovedGap, start_,
                     end_ - start_);
      break;
    case kSplit:
      row_->SplitAtTime(start_, linkRemap_);
      break;
    case kPlace:
      PerformPlacement();
      break;
    case kRemove:
      // Already done when DoRemovalFirst ran ahead of Do; a second pass would cut the same range
      // out of the changed row.
      if (!removalDone_) PerformRemoval();
      break;
    case kMove:
      if (!removalDone_) PerformRemoval();
      PerformPlacement();
      break;
    default:
      break;  // kinds without an edit
  }
}

// Does nothing the second time, so after DoRemovalFirst the snapshot taken by Do is still the row
// from before the removal.
void NLCompositionUndoTask::Begin() {
  if (begun_) return;
  if (clearSelection_)
    if (NLSequencer* sequencer = CurrentSequencer()) sequencer->DeselectAll(true);
  beforeList_ = CurrentList();
  begun_ = true;
}

// Runs the removal half of a remove or move early and leaves the placement to Do. Other kinds of
// task are left untouched.
void NLCompositionUndoTask::DoRemovalFirst() {
  MQ_ASSERT(!performed_);
  if ((code_ != kRemove && code_ != kMove) || removalDone_) return;
  Begin();
  row_->SetEditRecorder(this);
  try {
    PerformRemoval();
  } catch (...) {
    row_->SetEditRecorder(nullptr);
    Rollback();
    throw;
  }
  row_->SetEditRecorder(nullptr);
  removalDone_ = true;
}

void NLCompositionUndoTask::Do() {
  MQ_ASSERT(!performed_);
  Begin();
  // Components the edit changes in place are noted by the row; the ones it
  // only moves keep their start and length, so they need no record.
  row_->SetEditRecorder(this);
  try {
    Perform();
  } catch (...) {
    // A failed edit leaves the row as it found it.
    row_->SetEditRecorder(nullptr);
    // Works only while performed_ is still false, which is why that flag is set after the edit has
    // succeeded.
    Rollback();
    throw;
  }
  row_->SetEditRecorder(nullptr);
  row_->UpdatePositions();
  performed_ = true;
  Broadcast(kNoticeRowEdited);
}

void NLCompositionUndoTask::SetRowList(const std::vector<NLComponent*>& list) {
  // Goes from the last component to the first so the indexes still to come stay valid. Everything
  // passes through the pool, and whatever the new list does not name stays there, alive for the
  // other snapshot.
  for (int32_t i = row_->CountComponents(); i >= 1; --i) {
    std::unique_ptr<NLComponent> out = row_->RemoveComponent(row_->GetNthComponent(i));
    MQ_ASSERT(out != nullptr);
    pool_->Add(std::move(out));
  }
  for (NLComponent* component : list) {
    std::unique_ptr<NLComponent> owned = TakeOwnership(component);
    if (owned) row_->AppendComponent(std::move(owned));
  }
  row_->UpdatePositions();
}

// Taken once, at the latest by the first Undo, so the row must still be as the edit left it at
// that point.
void NLCompositionUndoTask::CaptureAfterState() {
  if (!performed_ || afterTaken_) return;
  afterList_ = CurrentList();
  for (Affected& a : affected_) a.NoteAfter();
  afterTaken_ = true;
}

void NLCompositionUndoTask::RestoreBefore() {
  // Extents go back before the list, so that the UpdatePositions at the end of SetRowList works
  // with the old lengths.
  for (const Affected& a : affected_) a.PutBefore();
  SetRowList(beforeList_);
}

// Clears the snapshot and both progress flags, so a later Do starts afresh. The pool is kept.
void NLCompositionUndoTask::Rollback() {
  if (!begun_ || performed_) return;
  RestoreBefore();
  beforeList_.clear();
  affected_.clear();
  begun_ = false;
  removalDone_ = false;
}

bool NLCompositionUndoTask::Undo() {
  if (!performed_) return CTask::Undo();
  // Has to come before the restore, which overwrites the state it records.
  CaptureAfterState();
  RestoreBefore();
  Broadcast(kNoticeRowUndone);
  Broadcast(kNoticeRowEdited);
  return CTask::Undo();
}

// Puts back the very components the edit produced, so pointers to them in other snapshots still
// match.
bool NLCompositionUndoTask::Redo() {
  if (!afterTaken_) return CTask::Redo();
  for (const Affected& a : affected_) a.PutAfter();
  SetRowList(afterList_);
  Broadcast(kNoticeRowRedone);
  Broadcast(kNoticeRowEdited);
  return CTask::Redo();
}

// Makes Undo of this task go back to where the other one began. The pool is absorbed first, since
// the adopted list is only pointers. This task's own affected entries are replaced, so the other's
// must already cover every component changed since. Call it before the first Undo:
// CaptureAfterState then fills in the after values of the adopted entries. The other task is left
// without a before state.
void NLCompositionUndoTask::AdoptBeforeState(NLCompositionUndoTask& other) {
  if (&other == this) return;
  pool_->Absorb(*other.pool_);
  beforeList_ = std::move(other.beforeList_);
  other.beforeList_.clear();
  affected_ = std::move(other.affected_);
  other.affected_.clear();
  begun_ = true;
}
