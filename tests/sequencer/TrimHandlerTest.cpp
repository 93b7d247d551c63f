// Picking trim points with presses in trim mode.
#include <memory>

#include "SeqEditTestSupport.h"
#include "editing/NLTrackLayout.h"
#include "sequencer/CTrimHandler.h"

namespace {

using seqtest::SeqEditTest;
using seqtest::Tracks;

// Two rows with edits at 10 and 20 on the first and at 10 on the second, enough to tell a point
// added on another row from one replaced on the same row.
class TrimHandlerTest : public SeqEditTest {
 protected:
  void SetUp() override {
    SeqEditTest::SetUp();
    LoadTimeline("V: C10 C10 C10 | A: C10 C10");
    layout = std::make_unique<NLTrackLayout>(composition.get(), &tracks, converter.get());
    handler = std::make_unique<CTrimHandler>(sequencer.get(), layout.get());
  }
  // The point is taken from the layout, halfway down the row, and dx moves it off the exact time.
  NLPoint At(int32_t track, int32_t time, int dx = 0) const {
    NLRect r;
    layout->GetTrackRowRect(&r, track, 0, time, 0);
    return NLPoint{r.left + dx, (r.top + r.bottom) / 2};
  }
  // Writes the list in the sequencer's own order, such as "1@20 2@10" for track and time.
  std::string Points() const {
    std::string text;
    for (const NLTrimPoint& p : sequencer->GetTrimPointList())
      text += (text.empty() ? "" : " ") + std::to_string(p.track) + "@" + std::to_string(p.time);
    return text;
  }
  Tracks tracks;
  std::unique_ptr<NLTrackLayout> layout;
  std::unique_ptr<CTrimHandler> handler;
};

TEST_F(TrimHandlerTest, PlainPressesPickOnePointAndShiftOrCtrlToggle) {
  // The steps build on each other: only the keys are cleared in between, so each row's points
  // depend on all the rows above it.
  struct {
    int32_t track, time;
    UINT key;
    bool taken;
    const char* points;
  } steps[] = {
      {1, 10, 0, true, "1@10"},
      {1, 20, 0, true, "1@20"},  // a plain press: the only one
      {2, 10, VK_SHIFT, true, "1@20 2@10"},
      {1, 20, VK_CONTROL, true, "2@10"},  // the same point again: taken away
      {1, 10, VK_CONTROL, true, "1@10 2@10"},
      {1, 20, VK_SHIFT, true, "1@20 2@10"},  // another point replaces the row's
      {1, 15, 0, false, "1@20 2@10"},        // no edit there
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.points);
    keys.Clear();
    if (s.key) keys.SetDown(s.key, true);
    EXPECT_EQ(handler->OnMouseDown(At(s.track, s.time), s.track, 0, 2), s.taken);
    EXPECT_EQ(Points(), s.points);
  }
}

TEST_F(TrimHandlerTest, OutsideTrimModeNothingIsTaken) {
  EXPECT_FALSE(handler->OnMouseDown(At(1, 10), 1, 0, 1));
  EXPECT_FALSE(handler->WantsCursor(At(1, 10), 1));
  // The same edit is wanted once the last argument is 2, even with the pointer two pixels beside
  // it.
  EXPECT_TRUE(handler->WantsCursor(At(1, 10, 2), 2));
  EXPECT_EQ(Points(), "");
  NLRect mark;
  ASSERT_TRUE(handler->GetTrimMarkRect(1, 10, &mark));
  EXPECT_EQ(mark.right - mark.left, 12);
  EXPECT_EQ(mark.bottom - mark.top, 17);
  // The mark is 12 wide, so its left side plus 6 is its middle, which lies on the edit.
  EXPECT_EQ(mark.left + 6, converter->TimeToPixel(10));
}

}  // namespace
