// Dragging a key frame along an effect's row.
#include <memory>
#include <string>

#include "SeqEditTestSupport.h"
#include "model/NLParameter.h"
#include "sequencer/CDragKeyFrameTask.h"

namespace {

using seqtest::SeqEditTest;

class DragKeyFrameTaskTest : public SeqEditTest {
 protected:
  void SetUp() override {
    SeqEditTest::SetUp();
    LoadTimeline("V: C100");
    NLSequence* row = composition->EnsureEffectRow(1);
    row->AppendComponent(row->MakeGapObject(20));
    auto owned = std::make_unique<NLOneInputFilter>(nullptr);
    owned->SetEditRate(edittest::kRate);
    owned->SetLengthCount(40);  // from 20 to 60 in the sequence
    effect = static_cast<NLFilter*>(row->AppendComponent(std::move(owned)));
    row->UpdatePositions();
    effect->EnsureMasterList();
    // Defining the parameter leaves a key at time 0 with level 40, and setting 70 at time 10 adds
    // the second key, the one the tests drag.
    int32_t level = 40;
    effect->DefineParameter("Level", kParamLong, 0x0101, &level, nullptr);
    level = 70;
    ASSERT_TRUE(editor->SetParameterValue(effect, effect->FindListByName("Level"), &level, 10));
    // Forgets the edit just made, so a later check that nothing is held speaks of the drag alone.
    app.held.reset();
  }
  // Key times count from the start of the effect, not of the sequence.
  std::string Times() const {
    NLKeyFrameList* list = effect->FindListByName("Level");
    std::string text;
    for (int32_t i = 1; i <= list->Count(); ++i)
      text += (i > 1 ? " " : "") + std::to_string(list->Get(i)->GetTime());
    return text;
  }
  NLKeyFrame* KeyAt10() const { return effect->FindListByName("Level")->Get(2); }
  // Grabs the key at sequence time 30, which is the effect's start at 20 plus the key's 10. The
  // result is 1 when the drag made an edit and 0 when it did not.
  long DragTo(int32_t time) {
    CDragKeyFrameTask task(&view, At(30), effect, KeyAt10(), sequencer.get(), converter.get());
    task.Begin();
    task.MoveTo(At(time));
    return task.Finish();
  }
  NLFilter* effect = nullptr;
};

TEST_F(DragKeyFrameTaskTest, MovesTheKeyFrameInsideTheEffectAsOneUndoStep) {
  ASSERT_EQ(Times(), "0 10");
  // 45 in the sequence is 45 - 20 = 25 in the effect. 90 would be 70, but the effect is only 40
  // long.
  struct {
    int32_t to;
    const char* after;
  } cases[] = {{45, "0 25"}, {90, "0 40"}};  // past the effect's end: held at it
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    EXPECT_EQ(DragTo(c.to), 1);
    EXPECT_EQ(Times(), c.after);
    ASSERT_TRUE(app.Undo());
    EXPECT_EQ(Times(), "0 10");
    ASSERT_TRUE(app.Redo());
    EXPECT_EQ(Times(), c.after);
    // Puts the key back at 10, where the next case expects to grab it.
    ASSERT_TRUE(app.Undo());
  }
}

TEST_F(DragKeyFrameTaskTest, EndingWhereItBeganOrCancellingEditsNothing) {
  recorder.AddDependency(sequencer.get());
  EXPECT_EQ(DragTo(30), 0);
  EXPECT_FALSE(app.held);
  {
    // Leaving this block destroys the task without Finish, which is how a drag is cancelled. The
    // key must stay put and listeners must still hear that the drag ended.
    CDragKeyFrameTask task(&view, At(30), effect, KeyAt10(), sequencer.get(), converter.get());
    task.Begin();
    task.MoveTo(At(50));
    EXPECT_EQ(task.GetCurrentTime(), 50);
  }
  EXPECT_EQ(Times(), "0 10");
  EXPECT_FALSE(app.held);
  EXPECT_EQ(recorder.notices.back(), kNoticeDragEnded);
}

}  // namespace
