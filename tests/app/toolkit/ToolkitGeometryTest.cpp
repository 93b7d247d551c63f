// Rectangle helpers and the row geometry of lists with rows of differing
// heights.
#include <gtest/gtest.h>

#include "app/toolkit/ToolkitGeometry.h"

// Checks integer rectangle arithmetic against tables of worked numbers, then the layout of a
// list's rows. The tests of rectangles and sizes call free functions that depend on nothing but
// their arguments, so their cases can be reordered or extended freely. The row test differs: it
// fills one CRowHeightsArray with three inserts, each starting where the rows before it end, and
// then queries the finished array.
TEST(ToolkitGeometryTest, PointsAndSavedRectanglesAreBroughtIntoView) {
  const CRect r(10, 20, 110, 70);
  // Both axes are out, on opposite sides: x 5 rises to the left edge 10, y 100 falls to the last
  // row inside, 70 - 1 = 69.
  EXPECT_EQ(ClampPointToRect({5, 100}, r), CPoint(10, 69));
  EXPECT_EQ(ClampPointToRect({110, 20}, r), CPoint(109, 20)) << "right is outside";
  EXPECT_EQ(ClampPointToRect({50, 30}, r), CPoint(50, 30));

  // A moved rectangle keeps its size and goes to 0 on the offending axis, not to the nearest edge.
  // With 1024 - 1004 = 20 pixels showing it moves; with 1024 - 984 = 40 it stays, although its
  // right edge 1284 is off the screen.
  const CRect screen(0, 0, 1024, 768);
  struct Case {
    const char* name;
    CRect rect;
    CRect expected;
  } cases[] = {
      {"entirely right of the screen", {1200, 100, 1500, 300}, {0, 100, 300, 300}},
      {"only 20 pixels left on the right", {1004, 100, 1304, 300}, {0, 100, 300, 300}},
      {"40 pixels left on the right stay", {984, 100, 1284, 300}, {984, 100, 1284, 300}},
      {"left of the screen", {-400, 100, -10, 300}, {0, 100, 390, 300}},
      {"top within 30 of the bottom", {100, 750, 400, 900}, {100, 0, 400, 150}},
      {"top above the screen", {100, -5, 400, 200}, {100, 0, 400, 205}},
      {"fully visible", {100, 100, 400, 300}, {100, 100, 400, 300}},
  };
  for (const Case& c : cases) EXPECT_EQ(EnsureRectVisible(screen, c.rect), c.expected) << c.name;
}

TEST(ToolkitGeometryTest, SizesFitKeepingTheirShape) {
  struct Case {
    // The height follows from the width or the reverse: 320 * 480 / 720 = 213.33 gives 213, and
    // 240 * 480 / 720 gives 160.
    CSize box, size, expected;
  } cases[] = {
      {{320, 240}, {720, 480}, {320, 213}},  // wider than the box: full width
      {{320, 240}, {480, 720}, {160, 240}},  // taller: full height
      {{320, 240}, {0, 480}, {320, 0}},      // no width: nothing to keep
      {{320, 240}, {640, 0}, {320, 0}},
      {{100, 100}, {3, 2}, {100, 67}},       // 66.67 rounds up
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitSizeKeepingAspect(c.box, c.size), c.expected) << c.size.cx << "x" << c.size.cy;
  }
  // The odd remainder is halved downwards: (240 - 51) / 2 = 94.5 gives top 94.
  EXPECT_EQ(CentreSizeInSize({320, 240}, {100, 51}), CRect(110, 94, 210, 145));
  // A size larger than its box hangs over equally on both sides, hence the negative left.
  EXPECT_EQ(CentreSizeInSize({100, 100}, {120, 80}), CRect(-10, 10, 110, 90));
}

TEST(ToolkitGeometryTest, RectanglesMapBetweenSizesWithinTheTarget) {
  EXPECT_EQ(MapRectBetweenSizes({40, 20, 120, 80}, {200, 100}, {100, 50}), CRect(20, 10, 60, 40));
  EXPECT_EQ(MapRectBetweenSizes({1, 1, 199, 99}, {200, 100}, {100, 50}), CRect(0, 0, 100, 50))
      << "left and top truncate, right and bottom round";
  EXPECT_EQ(MapRectBetweenSizes({0, 0, 720, 480}, {720, 480}, {360, 240}), CRect(0, 0, 360, 240));
  // Unlimited, the right edge would be 800 * 360 / 720 = 400.
  EXPECT_EQ(MapRectBetweenSizes({0, 0, 800, 600}, {720, 480}, {360, 240}), CRect(0, 0, 360, 240))
      << "kept inside the target";
  EXPECT_EQ(MapRectBetweenSizes({5, 5, 10, 10}, {0, 100}, {100, 50}), CRect())
      << "an empty size divides by nothing";
  EXPECT_EQ(MapRectBetweenSizes({5, 5, 10, 10}, {100, 100}, {0, 50}), CRect());
}

TEST(RowHeightsTest, RowsAtOffsetsAndTheRangeOfASpan) {
  // Rows count from 1. The tops are 0, 20, 40, 60, 110 and 120, and the list ends at 130.
  CRowHeightsArray rows;
  rows.InsertValues(1, 20, 3);  // rows 1-3: 20
  rows.InsertValues(4, 50, 1);  // row 4: 50
  rows.InsertValues(5, 10, 2);  // rows 5-6: 10
  EXPECT_EQ(rows.GetRowTop(1), 0);
  EXPECT_EQ(rows.GetRowTop(0), 0);
  EXPECT_EQ(rows.GetRowTop(4), 60);
  EXPECT_EQ(rows.GetRowTop(6), 120);
  struct Case {
    long y, row;
  } cases[] = {{-1, -1}, {0, 1}, {19, 1}, {20, 2}, {59, 3}, {60, 4}, {109, 4}, {110, 5}, {129, 6}, {130, -1}};
  for (const Case& c : cases) EXPECT_EQ(rows.RowAtOffset(c.y), c.row) << c.y;
  long first = 0, last = 0;
  ASSERT_TRUE(rows.GetRowRange(CRect(0, 15, 10, 65), &first, &last));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 4);
  ASSERT_TRUE(rows.GetRowRange(CRect(0, 100, 10, 500), &first, &last));
  EXPECT_EQ(last, 6) << "past the end: the last row";
  // The span starts at 200, past the end at 130, so it touches no row.
  EXPECT_FALSE(rows.GetRowRange(CRect(0, 200, 10, 300), &first, &last));
  CRowHeightsArray none;
  EXPECT_FALSE(none.GetRowRange(CRect(0, 0, 10, 10), &first, &last));
}
