// Dragging the end of an effect: the length it gets, its limits, and the
// one undo step it leaves.
#include <memory>

#include "SeqEditTestSupport.h"
#include "sequencer/CEditGroupScope.h"
#include "sequencer/CResizeFilterTask.h"

namespace {

using seqtest::SeqEditTest;

class ResizeFilterTaskTest : public SeqEditTest {
 protected:
  void SetUp() override {
    SeqEditTest::SetUp();
    LoadTimeline("V: C30 C70");
    // Two effects one after the other: the second starts at 10.
    NLSequence* row = composition->EnsureEffectRow(1);
    first = AppendEffect(row, 10);
    second = AppendEffect(row, 40);
    row->UpdatePositions();
    keys.SetDown(VK_MENU, true);  // no snapping unless a case asks for it
  }
  // Drags the second effect's end to the time and lets go.
  long ResizeTo(int32_t time) {
    CResizeFilterTask task(&view, At(30), second, 1, 1, sequencer.get(), converter.get(), 100);
    task.Begin();
    task.MoveTo(At(time));
    return task.Finish();
  }
  static NLFilter* AppendEffect(NLSequence* row, int32_t length) {
    auto effect = std::make_unique<NLOneInputFilter>(nullptr);
    effect->SetEditRate(edittest::kRate);
    effect->SetLengthCount(length);
    return static_cast<NLFilter*>(row->AppendComponent(std::move(effect)));
  }
  static std::pair<int32_t, int32_t> Extent(NLComponent* c) {
    int32_t start = 0, end = 0;
    c->GetExtentInSequence(&start, &end);
    return {start, end};
  }
  NLFilter* first = nullptr;
  NLFilter* second = nullptr;
};

TEST_F(ResizeFilterTaskTest, TheEffectKeepsItsStartAndEndsWhereTheDragEnds) {
  ASSERT_EQ(Extent(second), std::make_pair(10, 50));
  app.held.reset();
  EXPECT_EQ(ResizeTo(35), 1);
  EXPECT_EQ(Extent(second), std::make_pair(10, 35)) << "the end goes where the end was dragged";
  EXPECT_EQ(second->GetLengthCount(), 25);
  EXPECT_EQ(first->GetLengthCount(), 10);
  ASSERT_TRUE(app.held);
  EXPECT_TRUE(app.Undo());
  EXPECT_EQ(Extent(second), std::make_pair(10, 50));
  EXPECT_TRUE(app.Redo());
  EXPECT_EQ(Extent(second), std::make_pair(10, 35));
}

TEST_F(ResizeFilterTaskTest, LengthStaysAtLeastOneUnitAndAnUnchangedLengthLeavesNoUndoStep) {
  EXPECT_EQ(ResizeTo(0), 1);
  EXPECT_EQ(Extent(second), std::make_pair(10, 11));
  EXPECT_EQ(second->GetLengthCount(), 1);

  app.held.reset();
  int posts = app.posts;
  EXPECT_EQ(ResizeTo(11), 0) << "ends at the length it has";
  EXPECT_EQ(app.posts, posts);
  EXPECT_FALSE(app.held);
}

// Dragged later, the end lengthens the effect, as far as the sequence's
// end (100 in the view) and no further.
TEST_F(ResizeFilterTaskTest, AnEndDraggedLaterLengthensTheEffectUpToTheSequencesEnd) {
  for (auto [to, end] : {std::pair{70, 70}, std::pair{140, 100}}) {
    SCOPED_TRACE(to);
    EXPECT_EQ(ResizeTo(to), 1);
    EXPECT_EQ(Extent(second), std::make_pair(10, end));
    EXPECT_TRUE(app.Undo());
    EXPECT_EQ(Extent(second), std::make_pair(10, 50));
  }
}

TEST_F(ResizeFilterTaskTest, EditedSpanCoversTheDraggedEffectOnItsRowOnly) {
  CResizeFilterTask task(&view, At(30), second, 1, 1, sequencer.get(), converter.get(), 100);
  int32_t left = 0, right = 0;
  EXPECT_FALSE(task.GetEditedSpan(1, 1, &left, &right)) << "nothing before the first step";
  task.Begin();
  task.MoveTo(At(44));
  ASSERT_TRUE(task.GetEditedSpan(1, 1, &left, &right));
  EXPECT_EQ(left, converter->TimeToPixel(10));
  EXPECT_EQ(right, converter->TimeToPixel(44));
  EXPECT_FALSE(task.GetEditedSpan(1, 0, &left, &right));
}

TEST_F(ResizeFilterTaskTest, EndSnapsToAnEditPointUnlessAltIsHeld) {
  ResizeTo(32);
  EXPECT_EQ(Extent(second).second, 32);
  keys.SetDown(VK_MENU, false);
  ResizeTo(31);
  EXPECT_EQ(Extent(second).second, 30) << "the clips' edit at 30";
}

TEST_F(ResizeFilterTaskTest, AGroupLeftOpenByAnEarlierEditCannotSwallowTheResize) {
  // A drop that failed half-way left its group open.
  editor->BeginUndoGroup(34);
  ASSERT_TRUE(editor->IsGroupOpen());
  ResizeTo(35);
  EXPECT_FALSE(editor->IsGroupOpen());
  EXPECT_EQ(second->GetLengthCount(), 25);
  ASSERT_TRUE(app.Undo());
  EXPECT_EQ(second->GetLengthCount(), 40);
}

TEST_F(ResizeFilterTaskTest, EditGroupIsClosedWhenTheEditThrows) {
  try {
    CEditGroupScope group(editor.get(), 50);
    editor->SetComponentInOut(second, 0, 25, false);
    throw std::runtime_error("drop failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(editor->IsGroupOpen());
  EXPECT_EQ(second->GetLengthCount(), 25);
  // A later edit is its own undo step.
  editor->SetComponentName(first, "Later");
  ASSERT_TRUE(app.Undo());
  EXPECT_EQ(second->GetLengthCount(), 25);
}

}  // namespace
