#include "editing/NLCompEditUndoList.h"

#include "base/Assert.h"

NLCompEditUndoList::~NLCompEditUndoList() {
  // Later tasks may hold components an earlier one also refers to; free
  // them newest first, the reverse of how they came.
  while (!tasks_.empty()) tasks_.pop_back();
}

void NLCompEditUndoList::AddTask(std::unique_ptr<CTask> task) {
  MQ_ASSERT(task != nullptr);
  tasks_.push_back(std::move(task));
}

void NLCompEditUndoList::Do() {
  BeginBatch(1);
  for (auto& task : tasks_) task->Do();
  EndBatch(1);
}

bool NLCompEditUndoList::Undo() {
  BeginBatch(2);
  for (auto it = tasks_.rbegin(); it != tasks_.rend(); ++it) (*it)->Undo();
  EndBatch(2);
  return CTask::Undo();
}

bool NLCompEditUndoList::Redo() {
  BeginBatch(3);
  for (auto& task : tasks_) task->Redo();
  EndBatch(3);
  return CTask::Redo();
}
