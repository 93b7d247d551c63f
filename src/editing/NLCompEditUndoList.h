#pragma once
// An undo group: the tasks of one user command, undone and redone as one
// step. The group owns its tasks.
//
// Do and Redo run the children first to last; Undo runs them last to first.
// Two children that touch the same row only come back to the state before
// the command in reverse order: the later child's snapshot was taken after
// the earlier child's change.
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/CTask.h"

class NLCompositionEditor;
class NLCompEditUndoTask;
class NLCompositionUndoTask;
class NLComponent;
class NLComponentPool;
class NLLinkRemap;
class NLSequencer;

class NLCompEditUndoList : public CTask {
 public:
  // The editor, when given, hears the batch brackets of the list's runs.
  // The list's link remap is made from the current document's registry.
  explicit NLCompEditUndoList(short nameIndex = 0, NLCompositionEditor* editor = nullptr);
  ~NLCompEditUndoList() override;

  // Takes the task over; it is not run.
  void AddTask(std::unique_ptr<CTask> task);
  int CountTasks() const { return int(tasks_.size()); }
  CTask* GetTask(int index) const { return tasks_[size_t(index)].get(); }  // 0-based
  bool IsEmpty() const { return tasks_.empty(); }
  // The first child of the editor's task family whose location names the
  // track and row; null when none.
  NLCompEditUndoTask* FindMergeableTask(int32_t track, int32_t row) const;

  // Old-to-new link ids of the copies and splits of this one action; null
  // without a document.
  NLLinkRemap* GetLinkRemap() const { return linkRemap_.get(); }
  // Where the row tasks of this list keep the components that are out of
  // every row, shared so that a component can move from one row to another.
  const std::shared_ptr<NLComponentPool>& GetPool() const { return pool_; }

  void Do() override;
  bool Undo() override;
  bool Redo() override;

  // Around the children's runs; the code says which run it is (1 do, 2
  // undo, 3 redo). The windows hear of the batch through the editor.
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
  std::unique_ptr<NLLinkRemap> linkRemap_;
  std::shared_ptr<NLComponentPool> pool_;
};

// A group whose tasks are posted without being run: closing the group runs
// them all. When one fails, the ones already run are undone, last first,
// before the failure goes on, so a failed command leaves nothing behind.
//
// The list keeps the sequencer in step: it clears the selection before it
// runs (when asked), selects again what it placed after each run (when
// asked), and an undo takes the current time back to where it was when the
// list was made, a redo to where it was at the undo.
//
// Removals and placements of one action on one row gather in one row task.
// All removals run before any placement, so a component that moves from one
// row to another has left the first before the second takes it.
class NLCompositionUndoList : public NLCompEditUndoList {
 public:
  NLCompositionUndoList(short nameIndex, NLCompositionEditor* editor, bool clearSelectionFirst,
                        bool reselectPlaced);

  void Do() override;
  bool Undo() override;
  bool Redo() override;
  bool PerformsChildren() const override { return true; }
  bool ClearsSelectionFirst() const { return clearSelectionFirst_; }
  bool ReselectsPlaced() const { return reselectPlaced_; }
  void SetReselectPlaced(bool on) { reselectPlaced_ = on; }
  int32_t GetTimeAtBegin() const { return timeAtBegin_; }
  void SetTimeAtBegin(int32_t time) { timeAtBegin_ = time; }

  // The row task of (track, row), whatever its kind; a new one (not run)
  // of the kind, mode, time and ripple when there is none. Null when the
  // composition has no such row.
  NLCompositionUndoTask* FindOrCreateRowTask(int32_t track, int32_t row, int32_t kind, int16_t mode,
                                             int32_t time, bool ripple);
  // Records that the component goes to (track, row) at the time: out of
  // its old row when it has one, onto the new one unless that row does not
  // take its class. A component without an owner is the list's once this
  // answers true; on false the caller keeps it.
  bool MoveComponent(NLComponent* component, int32_t track, int32_t row, int32_t time, int16_t mode,
                     bool ripple);
  // Records empty space of the length placed on the row at the time.
  void PlaceGap(int32_t track, int32_t row, int32_t time, int32_t length, int16_t mode,
                bool ripple);
  // Selects the components the list placed that are in their rows now.
  void RestoreSelection();

 private:
  NLSequencer* Sequencer() const;

  bool clearSelectionFirst_;
  bool reselectPlaced_;
  int32_t timeAtBegin_ = 0;
  int32_t timeAtUndo_ = 0;
};
