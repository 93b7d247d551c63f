// The selection rectangle's handles and drags.
#include <gtest/gtest.h>

#include "ToolkitTestSupport.h"
#include "app/toolkit/PixMapSelection.h"

TEST(PixMapSelectionTest, HandlesSitOnCornersAndEdgesAndWinOverTheMoveArea) {
  const CRect r(10, 20, 50, 60);
  EXPECT_EQ(SelectionHandleRect(r, 12), CRect(47, 57, 52, 62));  // bottom-right: right-1, bottom-1
  EXPECT_EQ(SelectionHandleRect(r, 2), CRect(28, 18, 33, 23));   // top centre
  EXPECT_EQ(SelectionHandleRect(r, 1), CRect(8, 38, 13, 43));    // left centre
  struct Case {
    CPoint p;
    int handle;
    SelectionCursor cursor;
  } cases[] = {
      {{49, 59}, 0, kCursorNWSE},  // the corner itself
      {{52, 62}, 0, kCursorNWSE},  // 2 pixels outside the corner: the handle still
      {{8, 18}, 4, kCursorNWSE},   // 2 outside the top-left corner
      {{30, 59}, 1, kCursorNS},
      {{10, 59}, 2, kCursorNESW},
      {{49, 20}, 6, kCursorNESW},
      {{49, 40}, 7, kCursorWE},
      {{30, 40}, -1, kCursorMove},
      {{50, 45}, -1, kCursorMove},  // the move area is the selection grown by 1
      {{5, 5}, -1, kCursorArrow},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HitSelectionHandle(r, c.p), c.handle) << c.p.x << "," << c.p.y;
    EXPECT_EQ(SelectionCursorAt(r, c.p), c.cursor) << c.p.x << "," << c.p.y;
  }
}

TEST(PixMapSelectionTest, EscapeDuringAResizeGivesTheStartRectangleBack) {
  NoticeLog owner;
  PixMapSelectionLogic w;
  // A 200 x 100 picture shown at 100 x 50.
  w.Setup(CSize(100, 50), CRect(40, 20, 120, 80), CSize(200, 100), &owner);
  EXPECT_EQ(w.SelectionInWindow(), CRect(22, 12, 62, 42)) << "scaled, inside the frame";
  EXPECT_EQ(w.PreferredSize(), CSize(104, 54));
  int captures = 0, releases = 0;
  w.onCapture = [&] { ++captures; };
  w.onRelease = [&] { ++releases; };
  // Press on the bottom-right handle, drag, then Escape.
  ASSERT_TRUE(w.ButtonDown(CPoint(61, 41), 0));
  EXPECT_EQ(owner.Reasons(), (std::vector<long>{kNoticeSelectionDragStart}));
  EXPECT_EQ(owner.notices[0].a, 12);
  w.MouseMove(CPoint(71, 46), 0);
  EXPECT_EQ(w.Selection(), CRect(40, 20, 140, 90));
  w.Cancel();
  EXPECT_EQ(w.Selection(), CRect(40, 20, 120, 80)) << "the start rectangle comes back";
  EXPECT_FALSE(w.Dragging());
  EXPECT_EQ(captures, 1);
  EXPECT_EQ(releases, 1);
  // A move that ends with the button keeps its result.
  owner.Clear();
  ASSERT_TRUE(w.ButtonDown(CPoint(42, 27), 0));
  EXPECT_EQ(owner.notices[0].a, 15);
  w.MouseMove(CPoint(47, 27), 0);
  w.ButtonUp();
  EXPECT_EQ(w.Selection(), CRect(50, 20, 130, 80));
  EXPECT_FALSE(w.ButtonDown(CPoint(95, 5), 0)) << "outside: no drag";
  owner.Clear();
  w.SetSelection(CRect(0, 0, 10, 10), true);
  EXPECT_EQ(owner.Reasons(), (std::vector<long>{kNoticeSelectionSet}));
}
