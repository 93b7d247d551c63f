#include "editing/NLCompEditUndoList.h"

#include "base/Assert.h"
#include "editing/NLCompositionEditor.h"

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

void NLCompEditUndoList::BeginBatch(short code) {
  if (editor_) editor_->BeginBatch(code);
}

void NLCompEditUndoList::EndBatch(short code) {
  if (editor_) editor_->EndBatch(code);
}

void NLCompositionUndoList::Do() {
  BeginBatch(1);
  int done = 0;
  try {
    for (; done < CountTasks(); ++done) GetTask(done)->Do();
  } catch (...) {
    while (done > 0) GetTask(--done)->Undo();
    EndBatch(1);
    throw;
  }
  EndBatch(1);
}
