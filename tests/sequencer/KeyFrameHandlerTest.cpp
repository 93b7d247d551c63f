// Presses on effect rows: key frames are selected and dragged, a band
// effect's key frames move in time and value, and a press on its line
// inserts one; each drag is one undo step.
#include <cstring>
#include <memory>
#include <string>

#include "SeqEditTestSupport.h"
#include "model/NLParameter.h"
#include "sequencer/CDragKeyFrameTask.h"
#include "sequencer/CKeyFrameHandler.h"
#include "sequencer/TrackListModel.h"

namespace {

using seqtest::SeqEditTest;

// An effect that shows its second list as a band line (or not).
class BandEffect : public NLOneInputFilter {
 public:
  BandEffect() : NLOneInputFilter(nullptr, std::string("Band")) {}
  // Answers yes to this one selector only while the flag is set, so a test can turn the same
  // effect into an ordinary one without building another.
  bool ImplementsSelector(int32_t selector) override {
    return band && selector == NLTrackLayout::kKeyFramesByValue;
  }
  bool band = true;
};

// Holds raw pointers to an effect and a key frame list that the composition owns. Key frame times
// count from the effect's start: the one at 20 stands at 40 in the sequence, because the effect
// begins at 20.
class KeyFrameHandlerTest : public SeqEditTest {
 protected:
  void SetUp() override {
    SeqEditTest::SetUp();
    LoadTimeline("V: C100");
    NLSequence* row = composition->EnsureEffectRow(1);
    // The gap keeps effect time and sequence time apart; with the effect at 0 a mix-up of the two
    // would go unnoticed.
    row->AppendComponent(row->MakeGapObject(20));
    auto owned = std::make_unique<BandEffect>();
    owned->SetEditRate(edittest::kRate);
    owned->SetLengthCount(40);  // from 20 to 60 in the sequence
    effect = static_cast<BandEffect*>(row->AppendComponent(std::move(owned)));
    row->UpdatePositions();
    // The master list has to exist first, so that the level list appended below becomes the second
    // one, which the band line is drawn from.
    effect->EnsureMasterList();
    float hundred = 100;
    auto level = std::make_unique<NLKeyFrameList>("Level", kParamFloat, 1, &hundred, 4);
    NLComplexParamList* lists = effect->GetParameters();
    level->SetOwner(lists);
    // Ownership goes to the parameter lists, and the returned pointer is kept to inspect the key
    // frames later.
    band = lists->Append(std::move(level));
    for (auto [time, value] : {std::pair{0, 100.f}, std::pair{20, 50.f}})
      band->InsertKeyFrame(std::make_unique<NLKeyFrame>(
          time, std::make_unique<NLParameter>(kParamFloat, &value, 4), 0.f, 0.f, 0.f, 0.f, 0.f,
          kMethodEase));
    model = std::make_unique<seq::TrackListModel>(composition.get(), sequencer.get(), converter.get());
    model->LoadTracks();
    // The rectangle is taken once, after the tracks are loaded. Handle() and the drags measure
    // from it, so a test that moved the effect would have to ask for it again.
    ASSERT_TRUE(model->Layout().GetComponentRect(&rowRect, effect));
    app.held.reset();
  }
  // Gives time=value pairs, "0=100 20=50" after set-up. Values are cut to whole numbers, so a
  // fraction does not show in a comparison.
  std::string Band() const {
    std::string text;
    for (int32_t i = 1; i <= band->Count(); ++i) {
      float v = 0;
      std::memcpy(&v, band->Get(i)->GetValue()->GetData(), sizeof v);
      text += (i > 1 ? " " : "") + std::to_string(band->Get(i)->GetTime()) + "=" + std::to_string(int(v));
    }
    return text;
  }
  // The centre of a key frame's handle, as a client point.
  CPoint Handle(int32_t k) const {
    // The layout wants a sequence time, hence the 20 added to the key frame's own. Passing the key
    // frame itself lets its value decide the height of the handle.
    NLRect h;
    model->Layout().GetKeyFrameRect(&h, rowRect, 20 + band->Get(k)->GetTime(), band->Get(k));
    return CPoint(h.left + 4, h.top + 2);
  }
  // Builds a new handler for each press, so a returned task has to work after its handler is gone.
  // The handled flag is reported apart from the task because a press can be taken without starting
  // a drag.
  std::unique_ptr<CTrackListDragTask> Press(CPoint p, bool* handled = nullptr) {
    CKeyFrameHandler handler(sequencer.get(), &model->Layout());
    std::unique_ptr<CTrackListDragTask> task;
    bool taken = handler.OnMouseDown(NLPoint{p.x, p.y}, 1, 1, model->Layout().HitTestComponent({p.x, p.y}),
                                     true, CKeyFrameHandler::Context{&view, converter.get(), nullptr}, &task);
    if (handled) *handled = taken;
    return task;
  }

  BandEffect* effect = nullptr;
  NLKeyFrameList* band = nullptr;
  std::unique_ptr<seq::TrackListModel> model;
  NLRect rowRect;
};

TEST_F(KeyFrameHandlerTest, DragsABandKeyFrameInTimeAndValueAsOneUndoStep) {
  ASSERT_EQ(Band(), "0=100 20=50");
  CPoint from = Handle(2);
  auto task = Press(from);
  ASSERT_NE(dynamic_cast<CDragKeyFrameAndBandsTask*>(task.get()), nullptr);
  EXPECT_TRUE(sequencer->IsSelected(band->Get(2)));
  // Far up and right: the top value, held at the effect's end.
  task->MoveTo(CPoint(from.x + 400, rowRect.top - 50));
  // The pointer went 400 pixels right, much more than the 20 frames left in the effect, so the
  // time stops at 40, the effect's length, and the value at 200.
  EXPECT_EQ(task->Finish(), 1);
  task.reset();
  EXPECT_EQ(Band(), "0=100 40=200");
  EXPECT_FALSE(editor->IsGroupOpen());
  ASSERT_TRUE(app.Undo());
  EXPECT_EQ(Band(), "0=100 20=50");
}

TEST_F(KeyFrameHandlerTest, CtrlAndTheFirstKeyFrameKeepTheirTime) {
  struct {
    int32_t k;
    bool ctrl;
    const char* after;
  } cases[] = {{1, false, "0=200 20=50"}, {2, true, "0=100 20=200"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.k);
    // The key is set before the press and stays down through the move, so the drag sees it
    // throughout. Both cases pull right and up to the top; only the value may change, to 200.
    keys.SetDown(VK_CONTROL, c.ctrl);
    CPoint from = Handle(c.k);
    auto task = Press(from);
    ASSERT_NE(task, nullptr);
    task->MoveTo(CPoint(from.x + 40, rowRect.top - 50));
    task->Finish();
    task.reset();
    EXPECT_EQ(Band(), c.after);
    // Brings back "0=100 20=50", which the next case starts from.
    ASSERT_TRUE(app.Undo());
    keys.SetDown(VK_CONTROL, false);
  }
}

TEST_F(KeyFrameHandlerTest, APressOnTheLineInsertsAKeyFrameAndACancelKeepsIt) {
  // Half way between the two key frames, on the line.
  CPoint a = Handle(1), b = Handle(2);
  // The line is straight between the handles at times 0 and 20, so the middle pixel stands for
  // time 10, where the new key frame is expected. Six pixels lower is already too far away to
  // count as on the line.
  CPoint middle((a.x + b.x) / 2, (a.y + b.y) / 2);
  EXPECT_TRUE(IsOnBandPolyline(BandPolyline(model->Layout(), effect), NLPoint{middle.x, middle.y}));
  EXPECT_FALSE(IsOnBandPolyline(BandPolyline(model->Layout(), effect), NLPoint{middle.x, middle.y + 6}));
  bool handled = false;
  auto task = Press(middle, &handled);
  EXPECT_TRUE(handled);
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(band->Count(), 3);
  EXPECT_EQ(band->Get(2)->GetTime(), 10);
  task.reset();  // cancelled: the group is closed with the insertion
  EXPECT_FALSE(editor->IsGroupOpen());
  EXPECT_EQ(band->Count(), 3);
  // The cancelled drag left the insertion as a step of its own, and one Undo takes it out again.
  ASSERT_TRUE(app.Undo());
  EXPECT_EQ(Band(), "0=100 20=50");
  // Off the line nothing is taken and nothing inserted.
  task = Press(CPoint(middle.x, middle.y + 6), &handled);
  EXPECT_FALSE(handled);
  EXPECT_EQ(task, nullptr);
  EXPECT_EQ(band->Count(), 2);
}

TEST_F(KeyFrameHandlerTest, AnOrdinaryEffectsKeyFrameAtZeroIsSelectedButNotDragged) {
  // Without the selector the handles belong to the master list and are placed by time alone, so
  // the lambda below asks for their rectangles with no key frame.
  effect->band = false;
  NLKeyFrameList* master = effect->GetParameters()->GetMasterList();
  master->AddKeyFrameAt(10);
  auto at = [&](int32_t time) {
    NLRect h;
    model->Layout().GetKeyFrameRect(&h, rowRect, 20 + time, nullptr);
    return CPoint(h.left + 4, h.top + 2);
  };
  bool handled = false;
  // Selecting is all such a press does: it is reported as handled, so the caller looks no further,
  // yet no task comes back.
  auto task = Press(at(0), &handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(task, nullptr);
  EXPECT_TRUE(sequencer->IsSelected(master->Get(1)));
  task = Press(at(10), &handled);
  EXPECT_NE(dynamic_cast<CDragKeyFrameTask*>(task.get()), nullptr);
  EXPECT_TRUE(sequencer->IsSelected(master->FindKeyFrameAt(10)));
}

}  // namespace
