// The scrolling arithmetic: which bars a document needs, positions and
// their limits, scroll codes and the mouse wheel.
#include <gtest/gtest.h>

#include "app/toolkit/ScrollModel.h"
#include "ui/Controls.h"
#include "ui/UiConstants.h"

namespace {

// Builds scroll models from plain sizes and checks the arithmetic between client area, document,
// bars and position, with no window involved. The helper sets the bar room and document size
// before the client size; without a room argument, bars take no space. Tests then change sizes,
// turn scroll codes into positions, or send wheel events, and read back the position. A code gives
// an absolute position that may lie outside the document, and ScrollBy applies a difference within
// the limits.
ScrollModel Model(CSize client, CSize doc, CSize room = CSize()) {
  ScrollModel m;
  m.SetBarRoom(room);
  m.SetDocSize(doc);
  m.SetTrueClientSize(client);
  return m;
}

}  // namespace

TEST(ScrollModelTest, BarsAreNeededWhereTheDocumentIsLargerAndTakeRoomFromEachOther) {
  struct Case {
    const char* name;
    CSize doc;
    CSize room;
    bool h, v;
    CSize client;
    CSize limit;
  } cases[] = {
      {"fits", {150, 80}, {16, 16}, false, false, {200, 100}, {0, 0}},
      {"wider only", {400, 80}, {16, 16}, true, false, {200, 84}, {200, 0}},
      {"wider, and the bar makes it taller", {400, 90}, {16, 16}, true, true, {184, 84}, {216, 6}},
      {"taller, and the bar makes it wider", {190, 300}, {16, 16}, true, true, {184, 84}, {6, 216}},
      {"taller only", {100, 300}, {16, 16}, false, true, {184, 100}, {0, 200}},
      {"bars that are controls take no room", {400, 90}, {0, 0}, true, false, {200, 100}, {200, 0}},
  };
  for (const Case& c : cases) {
    // In the third case 400 > 200 calls for a horizontal bar, which leaves a height of 100 - 16 =
    // 84. That is less than 90, so a vertical bar is needed too and the width drops to 184. The
    // limits are 400 - 184 = 216 and 90 - 84 = 6.
    ScrollModel m = Model({200, 100}, c.doc, c.room);
    EXPECT_EQ(m.GetBar(ScrollModel::kHorizontal).needed, c.h) << c.name;
    EXPECT_EQ(m.GetBar(ScrollModel::kVertical).needed, c.v) << c.name;
    EXPECT_EQ(m.GetClientSize(), c.client) << c.name;
    EXPECT_EQ(m.GetScrollLimit(), c.limit) << c.name;
    if (c.h) {
      // The range ends at the last pixel, not at the size. A Windows scroll bar stops at maximum -
      // page + 1, here 399 - 184 + 1 = 216, which equals the scroll limit.
      EXPECT_EQ(m.GetBar(ScrollModel::kHorizontal).rangeMax, c.doc.cx - 1) << c.name;
      EXPECT_EQ(m.GetBar(ScrollModel::kHorizontal).page, c.client.cx) << c.name;
    }
  }
  // A client of 10 pixels has no room for bars of 16, so they are disabled although the document
  // is far larger.
  ScrollModel tiny = Model({10, 10}, {400, 400}, {16, 16});
  EXPECT_TRUE(tiny.BarsDisabled());
  EXPECT_FALSE(tiny.IsUsable(ScrollModel::kVertical));
}

TEST(ScrollModelTest, ShrinkingTheDocumentPullsThePositionBackAndAutomaticSizesFollowTheClient) {
  ScrollModel m = Model({200, 100}, {1000, 1000});
  m.ScrollToPosition({700, 850});
  EXPECT_EQ(m.GetPosition(), CPoint(700, 850));
  m.SetDocSize({500, 50});
  // The new limits are 500 - 200 = 300 across and 0 down, as a height of 50 fits into 100.
  EXPECT_EQ(m.GetPosition(), CPoint(300, 0));
  // Unless set, a page is the client size less one pixel, and a line is a tenth of the page,
  // rounded down: 199 / 10 = 19.
  EXPECT_EQ(m.GetPageSize(), CSize(199, 99));
  EXPECT_EQ(m.GetLineSize(), CSize(19, 9));
  m.SetTrueClientSize({300, 100});
  // The wider client lowers the limit to 500 - 300 = 200, which pulls the position back again.
  EXPECT_EQ(m.GetPosition(), CPoint(200, 0));
  EXPECT_EQ(m.GetPageSize(), CSize(299, 99));
  const CSize page(50, 40);
  // A null line size is worked out from the given page: a tenth of 50 x 40 is 5 x 4.
  m.SetScrollSizes(&page, nullptr);
  EXPECT_EQ(m.GetLineSize(), CSize(5, 4));
}

TEST(ScrollModelTest, ScrollCodesMoveWithin32BitLimits) {
  ScrollModel m = Model({1000, 100}, {100000, 100});
  // Thumb tracking reads the bar's full position: above 32,767 stays exact.
  const int32_t want = m.PositionForCode(ScrollModel::kHorizontal, SB_THUMBTRACK, 99000);
  // PositionForCode gives a target, while ScrollBy wants a distance, so the current position is
  // subtracted.
  EXPECT_TRUE(m.ScrollBy({want - m.GetPosition().x, 0}, true));
  EXPECT_EQ(m.GetPosition().x, 99000);
  // Bottom goes to the limit, not to the largest number.
  EXPECT_EQ(m.PositionForCode(ScrollModel::kHorizontal, SB_BOTTOM, 0), 99000);
  EXPECT_EQ(m.PositionForCode(ScrollModel::kHorizontal, SB_TOP, 0), 0);
  EXPECT_EQ(m.PositionForCode(ScrollModel::kHorizontal, SB_LINEUP, 0), 99000 - 99);
  // The target is not limited yet: 99000 + 999 is beyond the limit of 99000, and it is ScrollBy
  // that holds it back.
  EXPECT_EQ(m.PositionForCode(ScrollModel::kHorizontal, SB_PAGEDOWN, 0), 99000 + 999);
  EXPECT_EQ(m.PositionForCode(ScrollModel::kHorizontal, SB_ENDSCROLL, 0), 99000);
  // Past both limits: nothing moves and the answer says so.
  EXPECT_FALSE(m.ScrollBy({5000, 5000}, true));
  EXPECT_EQ(m.GetPosition(), CPoint(99000, 0));
  // 99000 + INT32_MAX does not fit into 32 bits, so the distance must be limited before it is
  // added.
  EXPECT_FALSE(m.ScrollBy({INT32_MAX, 0}, true)) << "no overflow at the end of the range";
  // Without doScroll the answer is given but nothing moves.
  EXPECT_TRUE(m.ScrollBy({-10, 0}, false));
  EXPECT_EQ(m.GetPosition().x, 99000);
  // An axis without a usable bar takes no part.
  EXPECT_FALSE(m.ScrollBy({0, 10}, true));
}

TEST(ScrollModelTest, TheWheelScrollsTheSameDistanceUpAndDownCappedAtAPage) {
  struct Case {
    const char* name;
    int lines;
    CSize page;
    std::vector<int> deltas;  // wheel events, 120 per notch away from the user
    int32_t expected;         // total vertical movement
  } cases[] = {
      {"one notch down, 3 lines of 20", 3, {100, 200}, {-120}, 60},
      {"one notch up, 3 lines of 20", 3, {100, 200}, {120}, -60},
      {"down capped at a page of 50", 3, {100, 50}, {-120}, 50},
      {"up capped at a page of 50 too", 3, {100, 50}, {120}, -50},
      {"one line per notch up is one line", 1, {100, 200}, {120}, -20},
      {"fine wheel adds up: 40+40+40 at 3 lines", 3, {100, 200}, {40, 40, 40}, -60},
      {"fine wheel at 1 line waits for a whole line", 1, {100, 200}, {40, 40}, 0},
      {"fine wheel at 1 line: a whole notch is a line", 1, {100, 200}, {40, 40, 40}, -20},
      {"a turn back drops what was left", 1, {100, 200}, {60, -60, -60}, 20},
      {"page at a time, down", kWheelPageScroll, {100, 70}, {-120}, 70},
      {"page at a time, up", kWheelPageScroll, {100, 70}, {120}, -70},
  };
  for (const Case& c : cases) {
    ScrollModel m = Model({100, 200}, {100, 5000});
    const CSize line(10, 20);
    m.SetScrollSizes(&c.page, &line);
    // Starting at 1000 of 4800 leaves room both ways, so no expected distance is cut short by the
    // ends of the document.
    m.ScrollToPosition({0, 1000});
    // At 3 lines, a delta of 40 is a third of a notch and moves one line at once. At 1 line, 40 +
    // 40 = 80 is below 120 and waits, yet the event still counts as handled. In the turn-back case
    // the first 60 is dropped, and -60 - 60 makes one line down, 20.
    for (int d : c.deltas) EXPECT_TRUE(m.Wheel(0, d, c.lines)) << c.name;
    EXPECT_EQ(m.GetPosition().y - 1000, c.expected) << c.name;
  }
}

TEST(ScrollModelTest, TheWheelLeavesShiftAndControlToOthersAndFallsBackToTheHorizontalAxis) {
  ScrollModel m = Model({100, 100}, {1000, 1000});
  EXPECT_FALSE(m.Wheel(MK_SHIFT, -120, 3));
  EXPECT_FALSE(m.Wheel(MK_CONTROL, -120, 3));
  EXPECT_EQ(m.GetPosition(), CPoint(0, 0));
  m.SetWheelScrollsHorizontally(true);
  CSize moved;
  // The document could scroll both ways here, so it is the setting above that sends the wheel
  // across. The last argument receives the distance actually moved.
  EXPECT_TRUE(m.Wheel(0, -120, 3, &moved));
  EXPECT_EQ(moved, CSize(27, 0));  // 3 lines of a tenth of 99
  ScrollModel flat = Model({100, 100}, {100, 100});
  EXPECT_FALSE(flat.Wheel(0, -120, 3)) << "nothing to scroll: not handled";
}
