// The zones of the track area a press starts a drag in, and the drag the
// handler starts once the pointer leaves the press's rectangle.
#include <memory>
#include <vector>

#include "SeqEditTestSupport.h"
#include "editing/NLTrackLayout.h"
#include "sequencer/CResizeComponentHandler.h"
#include "sequencer/CResizeFilterTask.h"
#include "sequencer/CSlipTask.h"
#include "sequencer/CTrimClipTask.h"

namespace {

using seqtest::SeqEditTest;
using seqtest::Tracks;
using Zone = CResizeComponentHandler::Zone;

class ResizeComponentHandlerTest : public SeqEditTest {
 protected:
  // Puts a gap of 10 before the effect, which makes the effect item 2 of its row and lets it cover
  // 10 to 20. The layout is given pointers to the tracks and the converter, and the handler one to
  // the layout, so they are built in that order.
  void SetUp() override {
    SeqEditTest::SetUp();
    LoadTimeline("V: C10 C10 C10");
    NLSequence* row = composition->EnsureEffectRow(1);
    row->AppendComponent(row->MakeGapObject(10));
    auto effect = std::make_unique<NLOneInputFilter>(nullptr);
    effect->SetEditRate(edittest::kRate);
    effect->SetLengthCount(10);  // from 10 to 20
    row->AppendComponent(std::move(effect));
    row->UpdatePositions();
    layout = std::make_unique<NLTrackLayout>(composition.get(), &tracks, converter.get());
    handler = std::make_unique<CResizeComponentHandler>(sequencer.get(), layout.get());
  }
  // A point at a time and pixel offset on track 1's media row or effect row.
  NLPoint On(int32_t row, int32_t time, int dx = 0) const {
    // A rectangle of zero length at the time gives the x of that time as its left side, and dx
    // then moves a few pixels to either side of the edit. The y is the middle of the row.
    NLRect r;
    layout->GetTrackRowRect(&r, 1, row, time, 0);
    return NLPoint{r.left + dx, (r.top + r.bottom) / 2};
  }
  // The order of these three matters: members are destroyed from the last to the first, so the
  // handler goes before the layout it points to, and the layout before the tracks.
  Tracks tracks;
  std::unique_ptr<NLTrackLayout> layout;
  std::unique_ptr<CResizeComponentHandler> handler;
};

TEST_F(ResizeComponentHandlerTest, ZonesFollowTheEdgeTheToolAndTheKeys) {
  // Two pixels decide which clip an edit belongs to: at 10, two to the right is the head of clip 2
  // and two to the left the tail of clip 1. At 30 nothing follows, so even the right side gives
  // the tail of clip 3. A slide needs a clip on both sides, which clip 1 lacks.
  struct {
    const char* name;
    NLSequencer::EditMode tool;
    UINT key;
    int32_t monitorMode;
    int32_t row, time, dx;
    Zone zone;
    int clip;  // 1-based on the media row; 0 the effect; -1 none
  } cases[] = {
      {"right of an edit: the head after it", NLSequencer::kSelect, 0, 1, 0, 10, 2, Zone::kHead, 2},
      {"left of an edit: the tail before it", NLSequencer::kSelect, 0, 1, 0, 10, -2, Zone::kTail,
       1},
      {"the last clip's end", NLSequencer::kSelect, 0, 1, 0, 30, 2, Zone::kTail, 3},
      {"Alt: no zones", NLSequencer::kSelect, VK_MENU, 1, 0, 10, 2, Zone::kNone, -1},
      {"trim mode: no zones", NLSequencer::kSelect, 0, 2, 0, 10, 2, Zone::kNone, -1},
      {"inside a clip with the selection tool", NLSequencer::kSelect, 0, 1, 0, 15, 0, Zone::kNone,
       -1},
      {"slip tool", NLSequencer::kSlip, 0, 1, 0, 15, 0, Zone::kSlip, 2},
      {"slip tool with Shift", NLSequencer::kSlip, VK_SHIFT, 1, 0, 15, 0, Zone::kNone, -1},
      {"slide tool between neighbours", NLSequencer::kSlide, 0, 1, 0, 15, 0, Zone::kSlide, 2},
      {"slide tool on the first clip", NLSequencer::kSlide, 0, 1, 0, 5, 0, Zone::kNone, -1},
      {"an effect's tail resizes it", NLSequencer::kSelect, 0, 1, 1, 20, -2, Zone::kTail, 0},
      {"an effect's head is no zone", NLSequencer::kSelect, 0, 1, 1, 10, 2, Zone::kNone, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Releases the key of the previous case; a Shift or Alt left down would switch zones off in
    // the next ones.
    keys.Clear();
    if (c.key != 0) keys.SetDown(c.key, true);
    sequencer->SetEditMode(c.tool);
    CResizeComponentHandler::Hit hit = handler->ZoneAt(On(c.row, c.time, c.dx), c.monitorMode);
    EXPECT_EQ(hit.zone, c.zone);
    // Maps the clip column to a component: above 0 an item of the media row, 0 the effect, which
    // is item 2 on row 1 after the gap, and -1 no component.
    NLComponent* want = c.clip > 0 ? Item(1, c.clip) : c.clip == 0 ? Item(1, 2, 1) : nullptr;
    EXPECT_EQ(hit.component, want);
    EXPECT_EQ(hit.resizesEffect, c.clip == 0);
  }
}

TEST_F(ResizeComponentHandlerTest, TheDragStartsOnlyOnceThePointerLeavesThePress) {
  CResizeComponentHandler::Context context{&view, converter.get()};
  NLPoint p = On(0, 10, -2);
  CPoint client(p.x, p.y);
  ASSERT_TRUE(handler->OnMouseDown(client, p, 1));
  // One pixel in each direction is still inside the press's rectangle, so no task comes back and
  // the handler keeps waiting.
  EXPECT_EQ(handler->OnMouseMove(CPoint(p.x + 1, p.y - 1), context), nullptr);
  EXPECT_TRUE(handler->IsWaiting());
  handler->Cancel();  // released where it was pressed
  // After the cancel even a move of nine pixels starts nothing, because no press is pending.
  EXPECT_EQ(handler->OnMouseMove(CPoint(p.x + 9, p.y), context), nullptr);

  struct {
    NLPoint at;
    NLSequencer::EditMode tool;
    bool (*is)(CTrackListDragTask*);
  } cases[] = {
      {On(0, 10, -2), NLSequencer::kSelect,
       [](CTrackListDragTask* t) { return dynamic_cast<CTrimClipTask*>(t) != nullptr; }},
      {On(1, 20, -2), NLSequencer::kSelect,
       [](CTrackListDragTask* t) { return dynamic_cast<CResizeFilterTask*>(t) != nullptr; }},
      {On(0, 15), NLSequencer::kSlip,
       [](CTrackListDragTask* t) {
         // The second cast is needed to tell the two tools apart, since the first alone would not
         // rule out a slide task that also passes as a slip task.
         return dynamic_cast<CSlipTask*>(t) != nullptr && dynamic_cast<CSlideTask*>(t) == nullptr;
       }},
      {On(0, 15), NLSequencer::kSlide,
       [](CTrackListDragTask* t) { return dynamic_cast<CSlideTask*>(t) != nullptr; }},
  };
  for (const auto& c : cases) {
    // The tool has to be set before the press, which picks the zone from it. The same handler
    // serves the four cases in turn, so each drag must leave it ready for the next press.
    sequencer->SetEditMode(c.tool);
    CPoint at(c.at.x, c.at.y);
    ASSERT_TRUE(handler->OnMouseDown(at, c.at, 1));
    std::unique_ptr<CTrackListDragTask> task =
        handler->OnMouseMove(CPoint(at.x + 2, at.y), context);
    ASSERT_NE(task, nullptr);
    EXPECT_TRUE(c.is(task.get()));
    // Handing out the task ends the wait; otherwise the next move could start a second drag from
    // the same press.
    EXPECT_FALSE(handler->IsWaiting());
  }
}

}  // namespace
