// What the sequencer's dialogs commit: empty space, effect lengths and
// clip speeds, each refused out of range and one undo step when made.
#include <memory>
#include <vector>

#include "SeqEditTestSupport.h"
#include "support/FailureCode.h"
#include "model/ModelErrors.h"
#include "model/NLAttributeFilter.h"
#include "model/NLClip.h"
#include "model/NLMediaObject.h"
#include "model/NLTransition.h"
#include "sequencer/SequencerDialogCommits.h"
#include "sequencer/TransitionSettings.h"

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
  // The first cannot grow into the second, which begins where it ends;
  // the second shrinks to 25.
  EXPECT_TRUE(CommitFilterLength(editor.get(), effects, 25));
  EXPECT_EQ(effects[0]->GetLengthCount(), 20);
  EXPECT_EQ(effects[1]->GetLengthCount(), 25);
  EXPECT_FALSE(editor->IsGroupOpen());
  ASSERT_TRUE(app.Undo());
  EXPECT_EQ(effects[0]->GetLengthCount(), 20);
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

// A faster clip plays more of its media in each frame: a transition that
// shows frames past the clip's out point needs more of them than before.
// A speed whose transition would run past the media there is refused, as
// the transition's own settings refuse a length the media cannot give, and
// the clip stays as it was; a speed the media still hold is taken.
TEST_F(DialogCommitTest, ASpeedThatRunsATransitionPastItsMediaIsRefused) {
  LoadTimeline("V: ");
  // A: 20 frames from 10 of 40, so 10 after its out point; B: plenty.
  NLMediaObject a(edittest::kRate, "A", 0, 40, nullptr), b(edittest::kRate, "B", 0, 100, nullptr);
  NLSequence* row = Row(1);
  auto* clip = static_cast<NLAttributeFilter*>(row->AppendComponent(
      editor->MakeAttributeFilter(new NLSourceClip(edittest::kRate, "A", 20, 10, &a, 1))));
  auto made = std::make_unique<NLTransition>();
  made->SetEditRate(edittest::kRate);
  made->SetLengthCount(10);
  made->SetCutPoint(5);
  auto* transition = static_cast<NLTransition*>(row->AppendComponent(std::move(made)));
  row->AppendComponent(
      editor->MakeAttributeFilter(new NLSourceClip(edittest::kRate, "B", 20, 40, &b, 1)));
  row->UpdatePositions();
  ASSERT_TRUE(transition->Fits(10, 5));
  struct Case {
    int32_t percent;
    long error;
    float rate;
    int32_t length;
  };
  // At 200 % the 5 frames past the out point take the 10 the media hold.
  const Case cases[] = {{300, kErrTransitionTooShort, 1.0f, 20}, {200, 0, 2.0f, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    EXPECT_EQ(
        testsupport::ErrorOf([&] { CommitSpeed(editor.get(), {clip}, c.percent, false, false); }),
        c.error);
    EXPECT_FLOAT_EQ(clip->GetPlayRate(), c.rate);
    EXPECT_EQ(clip->GetLengthCount(), c.length);
    EXPECT_EQ(clip->GetFirstTrackComponent()->GetLengthCount(), 20);
    EXPECT_TRUE(transition->Fits(10, 5));
    EXPECT_TRUE(Consistent()) << TimelineFaults();
  }
}

}  // namespace

namespace {

class TransitionSettingsTest : public seqtest::SeqEditTest {
 protected:
  NLTransition* Transition(int32_t n) { return static_cast<NLTransition*>(Item(1, n)); }
};

TEST_F(TransitionSettingsTest, AlignmentFollowsTheCutPointAndTheLength) {
  LoadTimeline("V: C40 T10/5 C40");
  TransitionSettingsModel m(Transition(2));
  EXPECT_EQ(m.Items(), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_FALSE(m.CutPointReadOnly());
  EXPECT_EQ(m.SelectedItem(), 1);  // centre
  m.SetLength(20);                  // the centre moves with the length
  EXPECT_EQ(m.CutPoint(), 10);
  m.SetCutPoint(3);
  EXPECT_EQ(m.SelectedItem(), 3);  // custom
  m.SetLength(16);                 // custom keeps its cut point
  EXPECT_EQ(m.CutPoint(), 3);
  m.ChooseItem(2);                 // end
  EXPECT_EQ(m.CutPoint(), 16);
  long a = 0, b = 0;
  EXPECT_EQ(m.Validate(&a, &b), 0u);
  m.SetLength(2);
  EXPECT_EQ(m.Validate(&a, &b), kStrTransitionLengthRange);
  EXPECT_EQ(a, 3);
  app.held.reset();
  EXPECT_FALSE(m.Commit(editor.get()));
  EXPECT_FALSE(app.held);
  m.SetLength(16);
  m.SetCutPoint(6);
  ASSERT_TRUE(m.Commit(editor.get()));
  EXPECT_EQ(Transition(2)->GetLengthCount(), 16);
  EXPECT_EQ(Transition(2)->GetCutPoint(), 6);
  ASSERT_TRUE(app.Undo());
  EXPECT_EQ(Transition(2)->GetLengthCount(), 10);
  EXPECT_EQ(Transition(2)->GetCutPoint(), 5);
}

TEST_F(TransitionSettingsTest, WithoutAnOutgoingClipOnlyTheStartIsOffered) {
  LoadTimeline("V: T10/0 C40");
  ASSERT_EQ(Transition(1)->GetOutgoingClip(), nullptr);
  TransitionSettingsModel m(Transition(1));
  EXPECT_EQ(m.Items(), (std::vector<int32_t>{1}));
  EXPECT_TRUE(m.CutPointReadOnly());
  m.SetLength(6);
  EXPECT_EQ(m.CutPoint(), 0);
  m.SetCutPoint(2);  // out of the one place it can take
  long a = 0, b = 0;
  EXPECT_EQ(m.Validate(&a, &b), kStrTransitionCutExact);
  EXPECT_EQ(a, 0);
}

}  // namespace
