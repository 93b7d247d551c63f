#pragma once
// An undo group: the tasks of one user command, undone and redone as one
// step. The group owns its tasks.
//
// Do and Redo run the children first to last; Undo runs them last to first.
// Two children that touch the same row only come back to the state before
// the command in reverse order: the later child's snapshot was taken after
// the earlier child's change.
#include <memory>
#include <vector>

#include "foundation/CTask.h"

class NLCompEditUndoList : public CTask {
 public:
  explicit NLCompEditUndoList(short nameIndex = 0) : CTask(nameIndex) {}
  ~NLCompEditUndoList() override;

  // Takes the task over; it is not run.
  void AddTask(std::unique_ptr<CTask> task);
  int CountTasks() const { return int(tasks_.size()); }
  CTask* GetTask(int index) const { return tasks_[size_t(index)].get(); }  // 0-based
  bool IsEmpty() const { return tasks_.empty(); }

  void Do() override;
  bool Undo() override;
  bool Redo() override;

  // Around the children's runs; code 1 do, 2 undo, 3 redo. The editor's
  // groups announce the batch to the windows here.
  virtual void BeginBatch(short code) {}
  virtual void EndBatch(short code) {}

 private:
  std::vector<std::unique_ptr<CTask>> tasks_;
};
