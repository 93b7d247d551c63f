// Slip and slide drags in the track area: the offsets they follow, their
// limits, the monitor's display, and the one undo step they leave.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "SeqEditTestSupport.h"
#include "sequencer/CSlipTask.h"

namespace {

using seqtest::SeqEditTest;

// Stands in for the monitor and records the calls made to it. The mode starts at 1, so a final
// mode of 1 shows that a task gave the monitor back.
class FakeSlipDisplay : public SlipDisplayHost {
 public:
  int32_t GetMonitorMode() const override { return mode; }
  void SetMonitorMode(int32_t m) override { mode = m, modes.push_back(m); }
  // Copying the current mode here records the order of calls: loadedInMode equals the slip mode
  // only if the task switched the monitor before it loaded the pictures.
  void LoadSlipPictures(const SlipPictures& p, const std::string& text, long id) override {
    loaded = p, caption = text, stringId = id, loadedInMode = mode;
  }
  // Picture, frame, in and out of a, then of b, and the offset.
  void ShowSlipFrames(int a, const SSlipPicture& pa, int b, const SSlipPicture& pb, int32_t offset) override {
    shown.push_back({a, pa.frame, pa.in, pa.out, b, pb.frame, pb.in, pb.out, offset});
  }
  int32_t mode = 1;
  std::vector<int32_t> modes;
  SlipPictures loaded;
  std::string caption;
  long stringId = 0;
  int32_t loadedInMode = 0;
  std::vector<std::array<int32_t, 9>> shown;
};

class SlipTaskTest : public SeqEditTest {
 protected:
  void SetUp() override {
    SeqEditTest::SetUp();
    LoadTimeline("V: C10 C10 C10 | A: C10 C10 C10");
    // Every clip shows frames 10..20 of a media object of 30 frames.
    media = edittest::MakeMasterClip(30, {1});
    media->SetPhysStart(0);
    media->SetPhysLength(30);
    for (int32_t t = 1; t <= 2; ++t)
      for (int32_t n = 1; n <= 3; ++n) {
        auto* c = static_cast<NLSourceClip*>(Item(t, n));
        // Ten frames of media lie before the clip and ten after it (0..10 and 20..30), so a slip
        // can go at most ten frames either way.
        c->SetStart(10);
        c->SetPhysStart(0);
        c->SetPhysLength(30);
        c->SetMediaObject(media.get());
      }
    // Registering both middle clips under one link ID makes them partners, which is why a drag on
    // track 1 is expected to change track 2 as well.
    LinkID id = document.registry.MakeNewLinkID();
    document.registry.Register(id, Item(1, 2));
    document.registry.Register(id, Item(2, 2));
  }
  // Writes each component as length@start, so "C10@13" is ten frames beginning at media frame 13.
  // A slip changes only the start, which the length-only text of Timeline() can't show.
  std::string Sources(int32_t track) const {
    std::string text;
    for (int32_t n = 1; n <= Row(track)->CountComponents(); ++n) {
      NLComponent* c = Item(track, n);
      if (!text.empty()) text += ' ';
      text += "C" + std::to_string(c->GetLengthCount()) + "@" + std::to_string(c->GetStart());
    }
    return text;
  }
  // Presses on the middle clip of track 1, moves by `frames` and lets go.
  template <class Task>
  long Drag(int32_t frames, std::unique_ptr<Task>* keep = nullptr) {
    // Time 15 is the middle of the pressed clip, which covers 10..20.
    auto task = std::make_unique<Task>(&view, At(15), Item(1, 2), sequencer.get(), converter.get(),
                                       &display);
    task->Begin();
    task->MoveTo(At(15 + frames));
    long done = task->Finish();
    // Hands the finished task to a test that wants to query it afterwards; otherwise it is
    // destroyed on return.
    if (keep != nullptr) *keep = std::move(task);
    return done;
  }
  void TearDown() override {
    SeqEditTest::TearDown();
    // Released after the base teardown, because the clips were given a raw pointer to it.
    media.reset();
  }
  FakeSlipDisplay display;
  std::unique_ptr<NLMediaObject> media;
};

TEST_F(SlipTaskTest, PixelDistancesTruncateTowardZeroBothWays) {
  int32_t step = converter->TimeToPixel(1) - converter->TimeToPixel(0);
  // With one pixel per frame, step - 1 would be 0 and the truncation cases would test nothing.
  ASSERT_GT(step, 1);
  struct {
    int32_t d, want;
  } cases[] = {{0, 0}, {step - 1, 0}, {step, 1}, {-(step - 1), 0}, {-step, -1}, {-3 * step, -3}};
  // The case -(step - 1) is the telling one: rounding down would give -1, truncation gives 0.
  for (const auto& c : cases) EXPECT_EQ(PixelDistanceToTime(*converter, c.d), c.want) << c.d;
}

TEST_F(SlipTaskTest, SlipMovesTheMediaOfTheClipAndItsPartnerAsOneUndoStep) {
  app.held.reset();
  EXPECT_EQ(Drag<CSlipTask>(3), 1);
  EXPECT_EQ(Sources(1), "C10@10 C10@13 C10@10");
  EXPECT_EQ(Sources(2), "C10@10 C10@13 C10@10");
  // A slip leaves positions and lengths alone, so the timeline text must not change.
  EXPECT_EQ(Timeline(), "V: C10 C10 C10 | A: C10 C10 C10");
  EXPECT_EQ(display.modes, (std::vector<int32_t>{CSlipTask::kSlipDisplayMode, 1}));
  // Reading back() of an empty vector is undefined, so the test has to stop here if nothing was
  // shown.
  ASSERT_FALSE(display.shown.empty());
  // The clip's first and last frames, three frames on in its media.
  EXPECT_EQ(display.shown.back(), (std::array<int32_t, 9>{1, 13, 13, 20 + 3, 2, 22, 13, 23, 3}));
  EXPECT_EQ(display.loadedInMode, CSlipTask::kSlipDisplayMode);
  EXPECT_EQ(display.stringId, 21026);
  // A single Undo must restore both tracks, which proves that the clip and its partner share one
  // step.
  ASSERT_TRUE(app.Undo());
  EXPECT_EQ(Sources(1), "C10@10 C10@10 C10@10");
  EXPECT_EQ(Sources(2), "C10@10 C10@10 C10@10");
  ASSERT_TRUE(app.Redo());
  EXPECT_EQ(Sources(2), "C10@10 C10@13 C10@10");
}

TEST_F(SlipTaskTest, CtrlAtThePressSlipsTheClipAloneAndTheOffsetStopsAtTheMedia) {
  // The key has to be down before Drag constructs the task, since the test is about its state at
  // the press.
  keys.SetDown(VK_CONTROL, true);
  std::unique_ptr<CSlipTask> task;
  EXPECT_EQ(Drag<CSlipTask>(-40, &task), 1);
  EXPECT_EQ(task->GetOffset(), -10) << "10 frames of media before the clip";
  // The clip began at media frame 10, so the limited offset gives 10 - 10 = 0, the first frame.
  // The partner keeps its 10.
  EXPECT_EQ(Sources(1), "C10@10 C10@0 C10@10");
  EXPECT_EQ(Sources(2), "C10@10 C10@10 C10@10");
}

TEST_F(SlipTaskTest, SlideMovesTheClipBetweenItsNeighboursAndTellsWhereItStarts) {
  recorder.AddDependency(sequencer.get());
  // Built by hand rather than with Drag, because the span and pictures must be checked between
  // MoveTo and Finish.
  std::unique_ptr<CSlideTask> task = std::make_unique<CSlideTask>(
      &view, At(15), Item(1, 2), sequencer.get(), converter.get(), &display);
  task->Begin();
  task->MoveTo(At(19));
  int32_t left = 0, right = 0;
  ASSERT_TRUE(task->GetEditedSpan(2, 0, &left, &right)) << "the linked clip is drawn moved too";
  // The pointer went from 15 to 19, an offset of 4, so the clip at 10..20 is drawn at 14..24.
  EXPECT_EQ(left, converter->TimeToPixel(14));
  EXPECT_EQ(right, converter->TimeToPixel(24));
  EXPECT_FALSE(task->GetEditedSpan(1, 1, &left, &right));
  // The four pictures: the clip before at its last frame, the clip's ends,
  // the clip after at its first frame.
  const NLComponent* clips[] = {Item(1, 1), Item(1, 2), Item(1, 2), Item(1, 3)};
  // The out point is exclusive: a clip showing 10..20 has 19 as its last frame.
  const int32_t frames[] = {19, 10, 19, 10};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(display.loaded[i].clip, clips[i]) << i;
    EXPECT_EQ(display.loaded[i].frame, frames[i]) << i;
    EXPECT_EQ(display.loaded[i].in, 10) << i;
    EXPECT_EQ(display.loaded[i].out, 20) << i;
    EXPECT_EQ(display.loaded[i].secondIndicator, i % 2 == 0) << i;
  }
  EXPECT_EQ(display.stringId, 21027);
  // Four frames later: the clip before ends four frames later, the clip
  // after starts four frames later.
  EXPECT_EQ(display.shown.back(), (std::array<int32_t, 9>{3, 14, 14, 20, 0, 23, 10, 24, 4}));
  EXPECT_EQ(task->Finish(), 1);
  EXPECT_FALSE(task->GetEditedSpan(2, 0, &left, &right)) << "nothing after the display ended";
  // The clip before grows by the offset (10 + 4) and the clip after shrinks by it (10 - 4), so
  // each track still totals 30 frames.
  EXPECT_EQ(Timeline(), "V: C14 C10 C6 | A: C14 C10 C6");
  EXPECT_NE(std::find(recorder.notices.begin(), recorder.notices.end(), kNoticeDragEnded),
            recorder.notices.end());
  ASSERT_TRUE(app.Undo());
  EXPECT_EQ(Timeline(), "V: C10 C10 C10 | A: C10 C10 C10");
}

TEST_F(SlipTaskTest, ADragBackToItsStartOrACancelCommitsNothingAndGivesTheMonitorBack) {
  // Emptied first, so that finding it empty afterwards speaks for the drag alone.
  app.held.reset();
  EXPECT_EQ(Drag<CSlideTask>(0), 0);
  EXPECT_FALSE(app.held);
  EXPECT_EQ(display.mode, 1);
  {
    // Cancelling has no call of its own: leaving the block destroys the task without Finish, and
    // that must restore the monitor mode.
    CSlideTask task(&view, At(15), Item(1, 2), sequencer.get(), converter.get(), &display);
    task.Begin();
    task.MoveTo(At(18));
    EXPECT_EQ(display.mode, CSlipTask::kSlipDisplayMode);
  }  // Esc
  EXPECT_EQ(display.mode, 1);
  EXPECT_EQ(Timeline(), "V: C10 C10 C10 | A: C10 C10 C10");
  EXPECT_FALSE(app.held);
}

}  // namespace
