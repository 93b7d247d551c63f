#include "foundation/CTask.h"

#include <gtest/gtest.h>

namespace {

// A task that keeps a value and counts how often its own undo ran.
class SetValueTask : public CTask {
 public:
  SetValueTask(int* target, int value) : CTask(24100), itsTarget(target), itsNew(value) {}
  void Do() override {
    itsOld = *itsTarget;
    *itsTarget = itsNew;
  }
  bool Undo() override {
    ++undoCalls;
    *itsTarget = itsOld;
    return CTask::Undo();
  }
  bool Redo() override {
    *itsTarget = itsNew;
    return CTask::Redo();
  }
  int undoCalls = 0;

 private:
  int* itsTarget;
  int itsNew;
  int itsOld = 0;
};

TEST(Task, UndoAndRedoFlipTheFlagWithoutCrossingOver) {
  CTask plain(300);
  EXPECT_EQ(plain.GetNameIndex(), 300);
  EXPECT_FALSE(plain.IsUndone());
  EXPECT_TRUE(plain.Undo());
  EXPECT_FALSE(plain.Redo());
  EXPECT_FALSE(plain.IsUndone());

  // The base Redo must not reach the subclass's Undo, or redoing would
  // restore the old state again.
  int value = 1;
  SetValueTask task(&value, 5);
  task.Do();
  EXPECT_TRUE(task.Undo());
  EXPECT_EQ(value, 1);
  EXPECT_FALSE(task.Redo());
  EXPECT_EQ(value, 5);
  EXPECT_FALSE(task.IsUndone());
  EXPECT_EQ(task.undoCalls, 1);
}

}  // namespace
