#include "editing/NLCompositionUndoTask.h"

#include <algorithm>

#include "base/Assert.h"
#include "model/NLSequence.h"

NLCompositionUndoTask::NLCompositionUndoTask(NLSequence* row, Kind kind, int32_t start, int32_t end)
    : row_(row), kind_(kind), start_(start), end_(end) {
  MQ_ASSERT(row_ != nullptr);
}

NLCompositionUndoTask::~NLCompositionUndoTask() = default;

std::vector<NLComponent*> NLCompositionUndoTask::CurrentList() const {
  std::vector<NLComponent*> list;
  for (int32_t i = 1; i <= row_->CountComponents(); ++i) list.push_back(row_->GetNthComponent(i));
  return list;
}

void NLCompositionUndoTask::NoteAffectedComponent(NLComponent* component) {
  if (!component) return;
  for (const Affected& a : affected_)
    if (a.component == component) return;  // the first state is the one to restore
  affected_.push_back({component, component->GetStart(), component->GetLengthCount(), 0, 0});
}

void NLCompositionUndoTask::NoteRemovedComponent(std::unique_ptr<NLComponent> component) {
  if (component) pool_.push_back(std::move(component));
}

void NLCompositionUndoTask::Perform() {
  switch (kind_) {
    case kInsertGap:
      if (end_ > start_) row_->InsertGapAtTime(start_, end_ - start_, nullptr);
      break;
    case kRemoveRange:
    case kRemoveRangeRipple:
      if (end_ > start_) row_->RemoveRange(start_, end_, kind_ == kRemoveRangeRipple, nullptr);
      break;
    case kSplit:
      row_->SplitAtTime(start_, nullptr);
      break;
  }
}

void NLCompositionUndoTask::Do() {
  MQ_ASSERT(!performed_);
  beforeList_ = CurrentList();
  // Components the edit changes in place are noted by the row; the ones it
  // only moves keep their start and length, so they need no record.
  row_->SetEditRecorder(this);
  try {
    Perform();
  } catch (...) {
    row_->SetEditRecorder(nullptr);
    throw;
  }
  row_->SetEditRecorder(nullptr);
  row_->UpdatePositions();
  performed_ = true;
}

void NLCompositionUndoTask::SetRowList(const std::vector<NLComponent*>& list) {
  for (int32_t i = row_->CountComponents(); i >= 1; --i) {
    std::unique_ptr<NLComponent> out = row_->RemoveComponent(row_->GetNthComponent(i));
    MQ_ASSERT(out != nullptr);
    pool_.push_back(std::move(out));
  }
  for (NLComponent* component : list) {
    auto it = std::find_if(pool_.begin(), pool_.end(),
                           [component](const auto& p) { return p.get() == component; });
    MQ_ASSERT(it != pool_.end());
    std::unique_ptr<NLComponent> owned = std::move(*it);
    pool_.erase(it);
    row_->AppendComponent(std::move(owned));
  }
}

bool NLCompositionUndoTask::Undo() {
  MQ_ASSERT(performed_);
  if (!afterTaken_) {
    afterList_ = CurrentList();
    for (Affected& a : affected_) {
      a.startAfter = a.component->GetStart();
      a.lengthAfter = a.component->GetLengthCount();
    }
    afterTaken_ = true;
  }
  SetRowList(beforeList_);
  for (const Affected& a : affected_) {
    a.component->SetStart(a.startBefore);
    a.component->SetLengthCount(a.lengthBefore);
  }
  row_->UpdatePositions();
  return CTask::Undo();
}

bool NLCompositionUndoTask::Redo() {
  MQ_ASSERT(afterTaken_);
  SetRowList(afterList_);
  for (const Affected& a : affected_) {
    a.component->SetStart(a.startAfter);
    a.component->SetLengthCount(a.lengthAfter);
  }
  row_->UpdatePositions();
  return CTask::Redo();
}
