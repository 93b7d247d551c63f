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

class NLCompositionEditor;

class NLCompEditUndoList : public CTask {
 public:
  // The editor, when given, hears the batch brackets of the list's runs.
  explicit NLCompEditUndoList(short nameIndex = 0, NLCompositionEditor* editor = nullptr)
      : CTask(nameIndex), editor_(editor) {}
  ~NLCompEditUndoList() override;

  // Takes the task over; it is not run.
  void AddTask(std::unique_ptr<CTask> task);
  int CountTasks() const { return int(tasks_.size()); }
  CTask* GetTask(int index) const { return tasks_[size_t(index)].get(); }  // 0-based
  bool IsEmpty() const { return tasks_.empty(); }

  void Do() override;
  bool Undo() override;
  bool Redo() override;

  // Around the children's runs; code 1 do, 2 undo, 3 redo. The windows
  // hear of the batch through the editor.
  virtual void BeginBatch(short code);
  virtual void EndBatch(short code);
  // Whether closing the group performs its children (their Do has not run
  // when they are posted) rather than only collecting applied ones.
  virtual bool PerformsChildren() const { return false; }
  // Whether opening the group sends BeginBatch(1), and posting or dropping
  // it EndBatch(1): only plain groups, whose tasks ran before they came.
  virtual bool OpensBatchBracket() const { return !PerformsChildren(); }

 protected:
  NLCompositionEditor* editor_;  // not owned

 private:
  std::vector<std::unique_ptr<CTask>> tasks_;
};

// A group whose tasks are posted without being run: closing the group runs
// them all. When one fails, the ones already run are undone, last first,
// before the failure goes on, so a failed command leaves nothing behind.
class NLCompositionUndoList : public NLCompEditUndoList {
 public:
  NLCompositionUndoList(short nameIndex, NLCompositionEditor* editor, bool clearSelectionFirst,
                        bool reselectPlaced)
      : NLCompEditUndoList(nameIndex, editor),
        clearSelectionFirst_(clearSelectionFirst),
        reselectPlaced_(reselectPlaced) {}

  void Do() override;
  bool PerformsChildren() const override { return true; }
  bool ClearsSelectionFirst() const { return clearSelectionFirst_; }
  bool ReselectsPlaced() const { return reselectPlaced_; }

 private:
  bool clearSelectionFirst_;
  bool reselectPlaced_;
};
