/*
 * Drives an NLCompositionEditor with small fake tasks and checks what reaches the application
 * above it. FakeApplication is set as the editor's supervisor, so the tests read posts as the
 * number of tasks sent up and held as the last one kept. TraceTask writes the order of Do, Undo
 * and Redo into one shared string, while a recorder listening to the editor logs the batch
 * brackets around them. Most tests open an undo group, post into it, close it and then compare
 * both logs. The last ones build their own editor to look at the undo slot, the current-editor
 * pointer and the notice payloads.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "EditingTestSupport.h"
#include "editing/EditingServices.h"
#include "editing/NLCompEditUndoList.h"
#include "editing/NLCompositionEditor.h"
#include "foundation/CTask.h"
#include "foundation/ReasonCodes.h"
#include "model/SequencerNotices.h"

namespace {

using edittest::FakeApplication;

// Records the editor's batch notices as "+code" / "-code".
class BatchNoticeRecorder : public CCollaborator {
 public:
  // Reasons other than begin and end give no payload here and leave the log untouched.
  void OnProviderChange(CCollaborator*, long reason, void* info) override {
    if (const BatchNotice* batch = NoticePayload<kNoticeBeginBatch, kNoticeEndBatch>(reason, info))
      log += (reason == kNoticeBeginBatch ? "+" : "-") + std::to_string(batch->code) + " ";
  }
  std::string log;
};

// A task that writes what it does into a shared trace; it can be told to fail.
class TraceTask : public CTask {
 public:
  TraceTask(std::string* trace, char name, bool fails = false)
      : trace_(trace), name_(name), fails_(fails) {}
  void Do() override {
    // Throws before writing, so a failed task leaves no "do" entry and the trace shows only tasks
    // that really ran.
    if (fails_) throw std::runtime_error("failed");
    *trace_ += std::string("do") + name_ + " ";
  }
  bool Undo() override {
    *trace_ += std::string("undo") + name_ + " ";
    return CTask::Undo();
  }
  bool Redo() override {
    *trace_ += std::string("redo") + name_ + " ";
    return CTask::Redo();
  }

 private:
  // Borrowed from the fixture. The string is declared last there and so destroyed first; a
  // destructor of this class must not write to it, since a task may still be held at that point.
  std::string* trace_;
  char name_;
  bool fails_;
};

class Editor : public testing::Test {
 protected:
  void SetUp() override {
    editor.SetSupervisor(&app);
    recorder.AddDependency(&editor);
  }
  // An immediate task: done, then posted.
  void Immediate(char name) {
    // The work is done before the post because a plain group does not run its tasks on closing;
    // each "do" in the trace comes from here.
    auto* task = new TraceTask(&trace, name);
    task->Do();
    editor.PostTask(task);
  }
  FakeApplication app;
  NLCompositionEditor editor{nullptr, nullptr, nullptr, nullptr};
  BatchNoticeRecorder recorder;
  std::string trace;
};

TEST_F(Editor, APlainGroupIsBracketedAndUndoneLastFirst) {
  // The index picks the kind of group as well as its name: in these tests 23 opens a plain group,
  // 27 and 34 performing ones.
  editor.BeginUndoGroup(23);
  Immediate('a');
  Immediate('b');
  EXPECT_TRUE(editor.IsBatchActive());
  editor.EndUndoGroup();
  EXPECT_EQ(app.posts, 1);
  ASSERT_NE(app.held, nullptr);
  EXPECT_EQ(app.held->GetNameIndex(), 23);
  app.held->Undo();
  app.held->Redo();
  // Undo walks b then a, redo walks a then b. Each of the two runs gets a bracket with a fresh
  // code, hence 2 and 3 after the 1 of the original edit.
  EXPECT_EQ(trace, "doa dob undob undoa redoa redob ");
  EXPECT_EQ(recorder.log, "+1 -1 +2 -2 +3 -3 ");
  EXPECT_FALSE(editor.IsBatchActive());
}

TEST_F(Editor, DroppedPlainGroupsCloseTheirBracket) {
  struct Case {
    const char* how;
    std::string log;
  };
  for (const Case& c :
       {Case{"empty", "+1 -1 "}, Case{"replaced", "+1 -1 "}, Case{"null post", "+1 -1 "}}) {
    SCOPED_TRACE(c.how);
    recorder.log.clear();
    // The cases share one editor and one application, so the count starts over by hand. Each pass
    // still expects code 1.
    app.posts = 0;
    editor.BeginUndoGroup(23);
    std::string how = c.how;
    if (how == "replaced") {
      Immediate('a');
      editor.BeginUndoGroup(27);  // a performing group: no bracket of its own
      editor.EndUndoGroup();      // empty: dropped
    } else if (how == "null post") {
      Immediate('a');
      // A null post closes the open group without EndUndoGroup, and the task already in it is lost
      // to undo.
      editor.PostTask(nullptr);
    } else {
      editor.EndUndoGroup();
    }
    EXPECT_EQ(recorder.log, c.log);
    EXPECT_FALSE(editor.IsBatchActive());
    EXPECT_FALSE(editor.IsGroupOpen());
    EXPECT_EQ(app.posts, how == "null post" ? 1 : 0);  // the null goes up
    EXPECT_EQ(app.held, nullptr);
  }
}

TEST_F(Editor, APerformingGroupRunsItsTasksWhenClosed) {
  editor.BeginUndoGroup(27);
  editor.PostTask(new TraceTask(&trace, 'a'));
  editor.PostTask(new TraceTask(&trace, 'b'));
  EXPECT_EQ(trace, "");  // posted, not run
  editor.EndUndoGroup();
  EXPECT_EQ(trace, "doa dob ");
  EXPECT_EQ(recorder.log, "+1 -1 ");
  ASSERT_NE(app.held, nullptr);
  EXPECT_EQ(app.held->GetNameIndex(), 27);
}

TEST_F(Editor, AFailingPerformingGroupUndoesWhatRanAndPostsNothing) {
  editor.BeginUndoGroup(27);
  editor.PostTask(new TraceTask(&trace, 'a'));
  editor.PostTask(new TraceTask(&trace, 'b'));
  editor.PostTask(new TraceTask(&trace, 'c', true));
  // The exception reaches the caller only after a and b were undone in reverse and the group and
  // its bracket were closed. The failing task itself is not undone.
  EXPECT_THROW(editor.EndUndoGroup(), std::runtime_error);
  EXPECT_EQ(trace, "doa dob undob undoa ");
  EXPECT_EQ(app.posts, 0);
  EXPECT_FALSE(editor.IsGroupOpen());
  EXPECT_FALSE(editor.IsBatchActive());
}

// Re-enters the editor from inside a group that is being run. "done" is written after the nested
// post returns, so it also shows that the task survived it.
class PostsNullOnDo : public CTask {
 public:
  PostsNullOnDo(NLCompositionEditor* editor, std::string* trace) : editor_(editor), trace_(trace) {}
  void Do() override {
    editor_->PostTask(nullptr);
    *trace_ += "done ";
  }

 private:
  NLCompositionEditor* editor_;
  std::string* trace_;
};

TEST_F(Editor, AnEmptyPostFromARunningGroupLeavesTheGroupWhole) {
  editor.BeginUndoGroup(34);
  editor.PostTask(new PostsNullOnDo(&editor, &trace));
  editor.PostTask(new TraceTask(&trace, 'b'));
  // Unlike a null posted into an open plain group, this one arrives while the tasks are running
  // and must not drop them.
  editor.EndUndoGroup();
  EXPECT_EQ(trace, "done dob ");
  ASSERT_NE(app.held, nullptr);  // the null went up first, the group after it
  EXPECT_EQ(app.held->GetNameIndex(), 34);
  EXPECT_EQ(app.posts, 2);
}

TEST_F(Editor, TasksOutsideAGroupAndListsGoStraightUp) {
  Immediate('a');
  EXPECT_EQ(app.posts, 1);
  editor.BeginUndoGroup(23);
  editor.PostTask(new NLCompEditUndoList(12));  // a one-off list bypasses the group
  EXPECT_EQ(app.posts, 2);
  // The held name is the list's own 12, and the list does not count as content of group 23, which
  // is why closing that group sends nothing.
  EXPECT_EQ(app.held->GetNameIndex(), 12);
  editor.EndUndoGroup();  // empty
  EXPECT_EQ(app.posts, 2);
}

// The application runs a held task's Undo; the task's changes of selection
// post empty tasks, which must not replace (and delete) the running task.
class RunningSlot : public NLUndoSlot {
 public:
  CTask* GetCurrentTask() override { return nullptr; }
  bool IsRunningTask() const override { return running; }
  bool running = false;
};

class PostsNullOnUndo : public CTask {
 public:
  explicit PostsNullOnUndo(NLCompositionEditor* editor) : editor_(editor) {}
  bool Undo() override {
    // Posted before the base call on purpose: if the held task were deleted here, CTask::Undo
    // would run on a dead object.
    editor_->PostTask(nullptr);
    return CTask::Undo();
  }

 private:
  NLCompositionEditor* editor_;
};

TEST(EditorUndoSlot, AnEmptyPostDuringARunningUndoKeepsTheTask) {
  FakeApplication app;
  RunningSlot slot;
  NLCompositionEditor editor(nullptr, nullptr, &slot, nullptr);
  editor.SetSupervisor(&app);
  editor.PostTask(new PostsNullOnUndo(&editor));
  ASSERT_NE(app.held, nullptr);
  // Set by hand because the test calls Undo on the held task directly. The count staying at 1
  // shows that the null was swallowed, not passed up.
  slot.running = true;
  app.held->Undo();
  slot.running = false;
  EXPECT_NE(app.held, nullptr);
  EXPECT_EQ(app.posts, 1);
  editor.PostTask(nullptr);  // outside a run the slot is emptied
  EXPECT_EQ(app.held, nullptr);
}

// Construction makes an editor current. Destroying the first must leave the pointer at the second;
// a destructor that cleared it unconditionally would fail the middle check.
TEST(EditorCurrent, OnlyTheCurrentEditorClearsThePointer) {
  auto first = std::make_unique<NLCompositionEditor>(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(NLCompositionEditor::GetCurrent(), first.get());
  auto second = std::make_unique<NLCompositionEditor>(nullptr, nullptr, nullptr, nullptr);
  first.reset();
  EXPECT_EQ(NLCompositionEditor::GetCurrent(), second.get());
  second.reset();
  EXPECT_EQ(NLCompositionEditor::GetCurrent(), nullptr);
}

// A dependent that hears every notice of the editor finds an edit location
// only in the notices that carry one: the batch notices carry a code, the
// trim offsets nothing, and another family's notice is not the editor's.
TEST(EditorNotices, OnlyLocationNoticesGiveALocation) {
  // The same valid pointer goes with nearly every reason, so the reason alone has to decide; the
  // one null row checks that a location notice without data gives none.
  const NLEditLocation location;
  const struct {
    long reason;
    const void* info;
    bool located;
  } cases[] = {
      {kNoticeRowEdited, &location, true},      {kNoticePlaced, &location, true},
      {kNoticeClipAudioChanged, &location, true}, {kNoticeRowEdited, nullptr, false},
      {kNoticeBeginBatch, &location, false},    {kNoticeEndBatch, &location, false},
      {kNoticeTrimOffsets, &location, false},   {kNoticeCurrentTime, &location, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EditLocationOf(c.reason, c.info) != nullptr, c.located) << c.reason;
}

}  // namespace
