// A transition in the track area: the edges of its middle are zones of
// their own, and dragging one changes its length around the cut that stays
// where it is, within what its clips give, as one undoable edit.
#include <memory>
#include <stdexcept>

#include "SeqEditTestSupport.h"
#include "editing/NLTrackLayout.h"
#include "model/NLTransition.h"
#include "sequencer/CEditGroupScope.h"
#include "sequencer/CResizeComponentHandler.h"
#include "sequencer/CTrimClipTask.h"
#include "sequencer/TransitionEdit.h"

namespace {

using seqtest::SeqEditTest;
using seqtest::Tracks;
using Zone = CResizeComponentHandler::Zone;

class TransitionEditTest : public SeqEditTest {
 protected:
  void SetUp() override {
    SeqEditTest::SetUp();
    // Clips of 60 and 40 with a transition of 20 over 50..70, the cut at 60.
    LoadTimeline("V: C60 T20/10 C40");
    layout = std::make_unique<NLTrackLayout>(composition.get(), &tracks, converter.get());
    handler = std::make_unique<CResizeComponentHandler>(sequencer.get(), layout.get(),
                                                        converter.get());
    transition = static_cast<NLTransition*>(Item(1, 2));
  }
  // A point at a time and pixel offset on the media row: in the middle, or
  // on the outgoing clip's band along the top.
  NLPoint On(int32_t time, int dx = 0, bool band = false) const {
    NLRect r;
    layout->GetTrackRowRect(&r, 1, 0, time, 0);
    return NLPoint{r.left + dx, band ? r.top : (r.top + r.bottom) / 2};
  }
  Tracks tracks;
  std::unique_ptr<NLTrackLayout> layout;
  std::unique_ptr<CResizeComponentHandler> handler;
  NLTransition* transition = nullptr;
};

TEST_F(TransitionEditTest, ATransitionsEdgesAreZonesAndItsCutStaysTheClips) {
  struct {
    const char* name;
    NLPoint at;
    Zone zone;
    NLComponent* component;
    bool transition;
  } cases[] = {
      {"the left edge", On(50, 1), Zone::kHead, Item(1, 2), true},
      {"just left of the left edge", On(50, -2), Zone::kHead, Item(1, 2), true},
      {"the right edge", On(70, -1), Zone::kTail, Item(1, 2), true},
      {"the cut is no edge of the transition", On(60, -1), Zone::kNone, nullptr, false},
      {"inside the middle", On(55), Zone::kNone, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CResizeComponentHandler::Hit hit = handler->ZoneAt(c.at, 1);
    EXPECT_EQ(hit.zone, c.zone);
    EXPECT_EQ(hit.component, c.component);
    EXPECT_EQ(hit.resizesTransition, c.transition);
  }
  keys.SetDown(VK_MENU, true);  // Alt: no zones at all
  EXPECT_EQ(handler->ZoneAt(On(50, 1), 1).zone, Zone::kNone);
}

// A cut that lies on an edge (the transition all before or all after it)
// does not hide the edge: the press grabs it, and the drag lengthens it.
TEST_F(TransitionEditTest, AnEdgeTheCutLiesOnIsStillGrabbed) {
  struct {
    const char* timeline;
    int32_t edge;  // the edge's time, the cut's too
    bool left;
    int32_t to;  // where it is let go
    const char* after;
  } cases[] = {
      {"V: C60 T20/0 C40", 60, true, 53, "V: C60 T27/7 C40"},
      {"V: C60 T20/20 C40", 60, false, 66, "V: C60 T26/20 C40"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timeline);
    LoadTimeline(c.timeline);
    CResizeComponentHandler::Context context{&view, converter.get()};
    layout = std::make_unique<NLTrackLayout>(composition.get(), &tracks, converter.get());
    handler = std::make_unique<CResizeComponentHandler>(sequencer.get(), layout.get(),
                                                        converter.get());
    NLPoint p = On(c.edge, c.left ? 1 : -1);
    CResizeComponentHandler::Hit hit = handler->ZoneAt(p, 1);
    EXPECT_EQ(hit.zone, c.left ? Zone::kHead : Zone::kTail);
    EXPECT_TRUE(hit.resizesTransition);
    ASSERT_TRUE(handler->OnMouseDown(CPoint(p.x, p.y), p, 1));
    std::unique_ptr<CTrackListDragTask> task =
        handler->OnMouseMove(CPoint(p.x + (c.left ? -3 : 3), p.y), context);
    ASSERT_NE(dynamic_cast<CResizeTransitionTask*>(task.get()), nullptr);
    task->MoveTo(CPoint(converter->TimeToPixel(c.to) + (c.left ? 1 : -1), p.y));
    EXPECT_EQ(task->Finish(), 1);
    task.reset();
    EXPECT_EQ(Timeline(), c.after);
  }
}

TEST_F(TransitionEditTest, DraggingAnEdgeSetsTheLengthAroundTheCut) {
  // Room: the outgoing clip gives at most 59 frames before the cut, the
  // incoming one 39 after it.
  struct {
    const char* name;
    int32_t from, to;  // the edge's time pressed, and where it is let go
    int32_t length, cut;
  } cases[] = {
      {"left edge 7 earlier", 50, 43, 27, 17},
      {"left edge 6 later", 50, 56, 14, 4},
      {"left edge past the cut: the cut at its start", 50, 66, 10, 0},
      {"right edge 5 later", 70, 75, 25, 10},
      {"right edge 8 earlier", 70, 62, 12, 10},
      {"right edge past the incoming clip's room", 70, 120, 49, 10},
      {"left edge past the outgoing clip's start", 50, 0, 69, 59},
  };
  CResizeComponentHandler::Context context{&view, converter.get()};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool left = c.from == 50;
    NLPoint p = On(c.from, left ? 1 : -1);
    ASSERT_TRUE(handler->OnMouseDown(CPoint(p.x, p.y), p, 1));
    std::unique_ptr<CTrackListDragTask> task =
        handler->OnMouseMove(CPoint(p.x + (c.to > c.from ? 3 : -3), p.y), context);
    ASSERT_NE(dynamic_cast<CResizeTransitionTask*>(task.get()), nullptr);
    task->MoveTo(CPoint(converter->TimeToPixel(c.to) + (left ? 1 : -1), p.y));
    int32_t spanLeft = 0, spanRight = 0;
    ASSERT_TRUE(task->GetEditedSpan(1, 0, &spanLeft, &spanRight));
    EXPECT_EQ(spanRight - spanLeft, converter->TimeToPixel(c.length) - converter->TimeToPixel(0));
    EXPECT_EQ(task->Finish(), 1);
    task.reset();
    EXPECT_EQ(Timeline(), "V: C60 T" + std::to_string(c.length) + "/" + std::to_string(c.cut) + " C40");
    // The cut stays put: the clips keep their places.
    int32_t start = 0, end = 0;
    transition->GetExtentInSequence(&start, &end);
    EXPECT_EQ(start + transition->GetCutPoint(), 60);
    ASSERT_TRUE(app.Undo());
    EXPECT_EQ(Timeline(), "V: C60 T20/10 C40");
  }
}

TEST_F(TransitionEditTest, ADragBackToWhereItBeganLeavesNoUndoStep) {
  CResizeComponentHandler::Context context{&view, converter.get()};
  NLPoint p = On(70, -1);
  ASSERT_TRUE(handler->OnMouseDown(CPoint(p.x, p.y), p, 1));
  std::unique_ptr<CTrackListDragTask> task = handler->OnMouseMove(CPoint(p.x + 9, p.y), context);
  ASSERT_NE(task, nullptr);
  task->MoveTo(CPoint(p.x, p.y));
  EXPECT_EQ(task->Finish(), 0);
  task.reset();
  EXPECT_EQ(app.held, nullptr);
  EXPECT_EQ(Timeline(), "V: C60 T20/10 C40");
}

// An edit that fails only when its group closes (a transition moved away
// from its clips) is refused like any other: the failure reaches the caller,
// nothing changes and no group stays open. Closing while another failure is
// on its way adds none: the first is the one told.
TEST_F(TransitionEditTest, AnEditThatFailsAsItsGroupClosesIsRefusedNotFatal) {
  NLCompositionEditor* editor = sequencer->GetEditor();
  bool refused = false;
  try {
    CEditGroupScope group(editor, 34);
    editor->DropComponent(transition, 1, 0, 0, 0, false, false, false);
  } catch (...) {
    refused = true;
  }
  EXPECT_TRUE(refused);
  EXPECT_FALSE(editor->IsGroupOpen());
  EXPECT_EQ(Timeline(), "V: C60 T20/10 C40");
  try {
    CEditGroupScope group(editor, 34);
    editor->DropComponent(transition, 1, 0, 0, 0, false, false, false);
    throw std::runtime_error("the drop failed");
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the drop failed");
  }
  EXPECT_FALSE(editor->IsGroupOpen());
  EXPECT_EQ(Timeline(), "V: C60 T20/10 C40");
}

}  // namespace
