// What the sequencer's dialogs commit: empty space, effect lengths and
// clip speeds, each refused out of range and one undo step when made.
#include <memory>
#include <vector>

#include "SeqEditTestSupport.h"
#include "model/NLAttributeFilter.h"
#include "sequencer/SequencerDialogCommits.h"

namespace {

using seqtest::SeqEditTest;

class DialogCommitTest : public SeqEditTest {
 protected:
  void SetUp() override {
    SeqEditTest::SetUp();
    CInsertFillerModel::Forget();
  }
};

TEST_F(DialogCommitTest, FillerProposesOneSecondThenTheLastLengthAndRefusesNone) {
  LoadTimeline("V: C10 C10");
  EXPECT_EQ(CInsertFillerModel::ProposedLength(30), 30);
  app.held.reset();
  EXPECT_FALSE(CInsertFillerModel::Commit(editor.get(), 10, 0));
  EXPECT_FALSE(app.held);
  EXPECT_EQ(CInsertFillerModel::ProposedLength(30), 30);
  EXPECT_TRUE(CInsertFillerModel::Commit(editor.get(), 10, 4));
  EXPECT_EQ(Timeline(), "V: C10 F4 C10");
  EXPECT_EQ(CInsertFillerModel::ProposedLength(30), 4);
  ASSERT_TRUE(app.Undo());
  EXPECT_EQ(Timeline(), "V: C10 C10");
}

TEST_F(DialogCommitTest, EffectLengthsAreCutToTheirRangeAsOneStep) {
  LoadTimeline("V: C100");
  NLSequence* row = composition->EnsureEffectRow(1);
  std::vector<NLComponent*> effects;
  for (int32_t length : {20, 30}) {
    auto e = std::make_unique<NLOneInputFilter>(nullptr);
    e->SetEditRate(edittest::kRate);
    e->SetLengthCount(length);
    effects.push_back(row->AppendComponent(std::move(e)));
  }
  row->UpdatePositions();
  app.held.reset();
  EXPECT_FALSE(CommitFilterLength(editor.get(), effects, 0));
  EXPECT_FALSE(app.held);
  // Neither effect's input grants room past its end, so 25 shortens only
  // the second.
  EXPECT_TRUE(CommitFilterLength(editor.get(), effects, 25));
  EXPECT_EQ(effects[0]->GetLengthCount(), 20);
  EXPECT_EQ(effects[1]->GetLengthCount(), 25);
  EXPECT_FALSE(editor->IsGroupOpen());
  ASSERT_TRUE(app.Undo());
  EXPECT_EQ(effects[1]->GetLengthCount(), 30);
}

TEST_F(DialogCommitTest, SpeedSetsTheRateOnEveryClipAndRefusesOutOfRange) {
  LoadTimeline("V: C10");
  NLSequence* row = Row(1);
  // A clip in its play-rate wrapper (the wrapper owns the copy).
  auto wrapper =
      editor->MakeAttributeFilter(static_cast<NLComponent*>(row->GetNthComponent(1)->Clone()));
  auto* clip = static_cast<NLAttributeFilter*>(row->AppendComponent(std::move(wrapper)));
  row->UpdatePositions();
  app.held.reset();
  for (int32_t bad : {0, 10001, -5})
    EXPECT_FALSE(CommitSpeed(editor.get(), {clip}, bad, false, false));
  EXPECT_FALSE(app.held);
  EXPECT_TRUE(CommitSpeed(editor.get(), {clip}, 100, true, false));
  EXPECT_FLOAT_EQ(clip->GetPlayRate(), -1.0f);
  EXPECT_TRUE(CommitSpeed(editor.get(), {clip}, 250, false, false));
  EXPECT_FLOAT_EQ(clip->GetPlayRate(), 2.5f);
  ASSERT_TRUE(app.Undo());
  EXPECT_FLOAT_EQ(clip->GetPlayRate(), -1.0f);
}

}  // namespace
