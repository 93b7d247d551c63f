// The grid's cells, selection rules, clicks and keys.
#include <gtest/gtest.h>

#include <string>

#include "app/toolkit/GridModel.h"
#include "ui/UiConstants.h"

namespace {

// A 4 x 3 grid of 10 x 10 cells; `occupied` lists row-major indexes.
GridModel Grid(std::initializer_list<int> occupied) {
  // The size is set before the cells are filled. An index i becomes column i % 4 and row i / 4, so
  // 6 is the cell (2, 1).
  GridModel g;
  g.SetCellSize(10, 10);
  g.SetGridSize(4, 3);
  for (int i : occupied) g.SetCell(CPoint(i % 4, i / 4));
  return g;
}

std::string Selection(const GridModel& g) {
  // Turns the selected cells back into row-major indexes, each followed by a space. Expected
  // strings therefore end in a space, as in "0 4 ", and an empty selection gives "".
  std::string s;
  for (CPoint c : g.SelectedCells()) s += std::to_string(c.y * 4 + c.x) + " ";
  return s;
}

}  // namespace

TEST(GridModelTest, GeometryAndHitTesting) {
  GridModel g;
  g.SetCellSize(100, 80);
  g.SetGridSize(3, 2);
  // Cells begin one pixel in: column 2 starts at 2 * 100 + 1 = 201. Its right edge, 301, is the
  // document's width, while the height of 162 goes one pixel beyond the last row's bottom edge of
  // 161.
  EXPECT_EQ(g.DocSize(), CSize(301, 162));
  EXPECT_EQ(g.CellRect({2, 1}), CRect(201, 81, 301, 161));
  CPoint cell;
  EXPECT_TRUE(g.HitTest({250, 100}, &cell));
  EXPECT_EQ(cell, CPoint(2, 1));
  EXPECT_FALSE(g.HitTest({300, 10}, &cell)) << "past the last column";
  // In C++ -1 / 80 is 0, so division alone would place a point above the grid in row 0. Negative
  // coordinates need their own check.
  EXPECT_FALSE(g.HitTest({10, -1}, &cell));
  // Rows come and go whole; the contents stay.
  g.SetCell({1, 1});
  int item = 0;
  g.SetCellItem({1, 1}, &item);
  g.SetRowCount(4);
  EXPECT_EQ(g.GetCellItem({1, 1}), &item);
  EXPECT_TRUE(g.FindItemCell(&item, &cell));
  EXPECT_EQ(cell, CPoint(1, 1));
  // Cutting the grid to one row removes row 1 together with its item, so the search no longer
  // finds the pointer.
  g.SetRowCount(1);
  EXPECT_FALSE(g.FindItemCell(&item, &cell));
}

TEST(GridModelTest, KeysMoveAmongOccupiedCells) {
  struct Case {
    const char* name;
    std::vector<int> occupied;
    int focus;  // -1 none
    UINT key;
    bool shift, control;
    int expectedFocus;
    std::string expectedSelection;
  } cases[] = {
      {"right to the next occupied", {1, 3, 6}, 1, VK_RIGHT, false, false, 3, "3 "},
      {"right from the last does nothing", {1, 3, 6}, 6, VK_RIGHT, false, false, 6, ""},
      {"right with no focus takes the first", {1, 3}, -1, VK_RIGHT, false, false, 1, "1 "},
      {"left with no focus does nothing", {1, 3}, -1, VK_LEFT, false, false, -1, ""},
      {"down in the same column", {1, 5, 9}, 1, VK_DOWN, false, false, 5, "5 "},
      {"down with no focus: first column from the top", {4, 8}, -1, VK_DOWN, false, false, 4, "4 "},
      {"up skips empty cells", {2, 10}, 10, VK_UP, false, false, 2, "2 "},
      {"home and end", {2, 5, 11}, 5, VK_END, false, false, 11, "11 "},
      {"home on an empty grid does nothing", {}, -1, VK_HOME, false, false, -1, ""},
      {"control moves only the focus", {1, 3}, 1, VK_RIGHT, false, true, 3, ""},
      {"shift extends from the focus", {0, 1, 2, 4, 5, 6}, 0, VK_DOWN, true, false, 4, "0 4 "},
  };
  for (const Case& c : cases) {
    GridModel g = Grid({});
    for (int i : c.occupied) g.SetCell(CPoint(i % 4, i / 4));
    // Setting the focus selects nothing. That is why the cases in which a key does not move the
    // focus expect an empty selection.
    if (c.focus >= 0) g.SetFocusCell(CPoint(c.focus % 4, c.focus / 4));
    int ensured = 0;
    GridModel::KeyHooks hooks;
    hooks.ensureVisible = [&](CPoint) { ++ensured; };
    // The answer says whether the key belongs to the grid, not whether anything moved: Right from
    // the last cell and Home on an empty grid are handled too.
    EXPECT_TRUE(g.KeyDown(c.key, c.shift, c.control, hooks)) << c.name;
    const CPoint f = g.Focus();
    EXPECT_EQ(GridModel::IsNone(f) ? -1 : f.y * 4 + f.x, c.expectedFocus) << c.name;
    EXPECT_EQ(Selection(g), c.expectedSelection) << c.name;
  }
  GridModel g = Grid({1});
  EXPECT_FALSE(g.KeyDown('A', false, false, {})) << "other keys are not the grid's";
}

TEST(GridModelTest, PageKeysTakeTheFirstOrLastVisibleOccupiedCell) {
  GridModel g = Grid({0, 1, 5, 6, 9});
  GridModel::KeyHooks hooks;
  int scrolled = 0;
  // Rows 1 and 2 are visible after the page scroll.
  hooks.scrollPage = [&](int direction) {
    scrolled += direction;
    // This is the visible part in document pixels. With 10-pixel rows starting at 1, y from 11 to
    // 31 covers rows 1 and 2, which hold the occupied cells 5, 6 and 9.
    return CRect(0, 11, 41, 31);
  };
  EXPECT_TRUE(g.KeyDown(VK_NEXT, false, false, hooks));
  // Page Down takes the last visible occupied cell, 9 at (1, 2), and Page Up the first, 5 at (1,
  // 1). Cells 0 and 1 are in row 0, out of view, and are passed over.
  EXPECT_EQ(g.Focus(), CPoint(1, 2));
  EXPECT_TRUE(g.KeyDown(VK_PRIOR, false, false, hooks));
  EXPECT_EQ(g.Focus(), CPoint(1, 1));
  // The two keys hand over opposite directions, which add up to 0.
  EXPECT_EQ(scrolled, 0);
}

TEST(GridModelTest, ClicksSelectToggleAndExtend) {
  struct Step {
    int cell;  // -1 outside the grid
    bool shift, control;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string selection;
    int drags;  // drags tried
  } cases[] = {
      {"a click selects alone", {{1, false, false}, {2, false, false}}, "2 ", 2},
      {"empty space deselects", {{1, false, false}, {3, false, false}}, "", 1},
      {"shift without focus or anchor is a plain click", {{2, true, false}}, "2 ", 1},
      {"shift extends a rectangle of occupied cells",
       {{0, false, false}, {6, true, false}}, "0 1 2 5 6 ", 2},
      {"control toggles", {{1, false, false}, {2, false, true}, {1, false, true}}, "2 ", 3},
      {"a click on a selected cell tries a drag first", {{1, false, false}, {1, false, false}}, "1 ", 2},
      {"outside the grid deselects", {{1, false, false}, {-1, false, false}}, "", 1},
  };
  for (const Case& c : cases) {
    // The shift case runs from 0 to 6, a rectangle of columns 0 to 2 and rows 0 to 1. Index 4 lies
    // inside it but is empty, so the selection is 0 1 2 5 6.
    GridModel g = Grid({0, 1, 2, 5, 6});
    int drags = 0;
    for (const Step& s : c.steps) {
      const CPoint cell = s.cell < 0 ? GridModel::kNoCell : CPoint(s.cell % 4, s.cell / 4);
      // False means that no drag began, so the press goes on to change the selection. The count
      // shows which presses tried a drag: those on occupied cells do, those on empty cells or
      // outside the grid do not.
      g.LeftButtonDown(cell, s.shift, s.control, [&] {
        ++drags;
        return false;
      });
    }
    EXPECT_EQ(Selection(g), c.selection) << c.name;
    EXPECT_EQ(drags, c.drags) << c.name;
  }
  // A drag that starts keeps a multiple selection as it is.
  GridModel g = Grid({0, 1, 2});
  g.LeftButtonDown({0, 0}, false, false, {});
  g.LeftButtonDown({2, 0}, true, false, {});
  // Cell 1 is already selected and the drag starts, so the press ends there. Selecting cell 1
  // alone at this point would reduce what is being dragged to one cell.
  g.LeftButtonDown({1, 0}, false, false, [] { return true; });
  EXPECT_EQ(Selection(g), "0 1 2 ");
  // The right button on an unselected cell acts as the left; on a selected
  // one it only tries to drag.
  g.RightButtonDown({1, 0}, false, false, [] { return false; });
  EXPECT_EQ(Selection(g), "0 1 2 ");
  // With nothing selected, the same right press as before now has to select the cell under it.
  g.DeselectAll(true);
  g.RightButtonDown({1, 0}, false, false, [] { return false; });
  EXPECT_EQ(Selection(g), "1 ");
}

TEST(GridModelTest, HighlightNeedsTheFocusExceptForTheDropCell) {
  GridModel g = Grid({0, 1});
  g.SelectCell({0, 0});
  g.SetDropCell({1, 0});
  // The second argument tells whether the grid has the focus. The selected cell needs it, while
  // the drop cell shows its highlight without it and without being selected.
  EXPECT_TRUE(g.ShowsHighlight({0, 0}, true));
  EXPECT_FALSE(g.ShowsHighlight({0, 0}, false));
  EXPECT_TRUE(g.ShowsHighlight({1, 0}, false));
  g.SetDropCell(GridModel::kNoCell);
  EXPECT_FALSE(g.ShowsHighlight({1, 0}, true));
  // Compared as a whole, so a drop or selection bit left behind would fail here.
  EXPECT_EQ(g.Flags({1, 0}), GridModel::kOccupied);
  // Clearing the focus cell leaves no focus.
  g.SelectOnly({1, 0});
  g.ClearCell({1, 0});
  EXPECT_TRUE(GridModel::IsNone(g.Focus()));
}
