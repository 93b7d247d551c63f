// The clip views' texts and rules: tracks and media-kind texts, ordering,
// columns and widths, the grid's rows and the drop decisions.
#include <gtest/gtest.h>

#include "app/project/ClipRows.h"
#include "ui/testing/UiTestApp.h"
#include "support/TestPaths.h"

namespace {

// Checks the functions behind the clip views that turn clip data into texts, row order, column
// widths and drop effects. Most tests run a table of inputs against expected results and print the
// inputs when a case fails. The sorting test builds its rows with Rows and flattens them again
// with Names, so a whole order is compared as one string. This first test also sets up the UI test
// application before it asks for any text.
TEST(ClipRows, TracksTextFromTrackCountsAndLayoutCode) {
  ui::UiTestApp::Get(testsupport::AppDir());
  struct Case {
    // With code 0 the text follows the counts, but three sound tracks give no sound part at all.
    // Other codes override the count: two sound tracks show as "A2" with code 3 and not at all
    // with code 10, and code 9 writes "A1-A2 (mono)" even for one track.
    int video, audio, code;
    const char* text;
  } cases[] = {
      {0, 0, 0, "     "},         {1, 0, 0, "  V "},
      {3, 0, 0, "V1-V3"},         {1, 1, 0, "  V  A1"},
      {1, 2, 0, "  V  A1-A2"},    {0, 2, 0, "      A1-A2"},
      {1, 3, 0, "  V "},          {1, 2, 3, "  V  A2"},
      {1, 2, 10, "  V "},         {2, 1, 9, "V1-V2 A1-A2 (mono)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TracksText(c.video, c.audio, c.code), c.text)
        << c.video << " " << c.audio << " " << c.code;
  EXPECT_EQ(MediaKindStringId(1), 20010u);
  EXPECT_EQ(MediaKindStringId(2), 20011u);
  EXPECT_EQ(MediaKindStringId(4), 20012u);
  // The kinds are 1, 2 and 4; a value in between has no string and gives 0.
  EXPECT_EQ(MediaKindStringId(3), 0u);
}

std::vector<ClipRow> Rows(std::initializer_list<const char*> names) {
  std::vector<ClipRow> rows;
  for (const char* name : names) {
    ClipRow row;
    row.text[kFieldName] = name;
    row.text[kFieldTape] = std::string("tape ") + name;
    rows.push_back(row);
  }
  return rows;
}

std::string Names(const std::vector<ClipRow>& rows) {
  std::string text;
  for (const ClipRow& row : rows) text += (text.empty() ? "" : " ") + row.text[kFieldName];
  return text;
}

TEST(ClipRows, SortingIgnoresCaseAndAHeaderClickTogglesOnlyItsOwnField) {
  std::vector<ClipRow> rows = Rows({"beta", "Alpha", "gamma", "alpha2", "Beta"});
  SortState sort;
  SortRows(&rows, sort.field, sort.ascending);
  EXPECT_EQ(Names(rows), "Alpha alpha2 beta Beta gamma");
  sort.Click(kFieldName);
  EXPECT_FALSE(sort.ascending);
  SortRows(&rows, sort.field, sort.ascending);
  // Names that differ only in case count as equal and keep their earlier order, so "beta" stays
  // before "Beta" in both directions; descending is not the ascending list reversed.
  EXPECT_EQ(Names(rows), "gamma beta Beta alpha2 Alpha");
  // A click on another field selects it and goes back to ascending, although the name order was
  // descending.
  sort.Click(kFieldTape);
  EXPECT_EQ(sort.field, kFieldTape);
  EXPECT_TRUE(sort.ascending);
  // A field number that does not exist compares as equal instead of failing.
  EXPECT_EQ(CompareRows(rows[0], rows[0], 99, true), 0);
}

TEST(ClipRows, ColumnsAndWidthsFollowTheLayout) {
  SProjectLayout layout = SProjectLayout::Defaults();
  // Hiding the second column closes the gap: the entry at index 1 is now field 2.
  layout.columns[1].visible = 0;
  std::vector<ShownColumn> columns = ColumnsOfLayout(layout, 7, 90);
  ASSERT_EQ(columns.size(), 7u);
  EXPECT_EQ(columns[0].field, 0);
  EXPECT_EQ(columns[0].width, 32 * 7);
  EXPECT_EQ(columns[1].field, 2);
  EXPECT_EQ(columns[1].width, 90);  // 0: as wide as a timecode
  EXPECT_EQ(WidthInCharacters(90, 7, 90), 0);
  // Widths are rounded to the nearest character: 73 / 7 is 10.4 and gives 10, 74 / 7 is 10.6 and
  // gives 11.
  EXPECT_EQ(WidthInCharacters(73, 7, 90), 10);
  EXPECT_EQ(WidthInCharacters(74, 7, 90), 11);
}

TEST(ClipRows, PictureGridRowsFormula) {
  struct Case {
    // The results come in steps of five with room to spare and never fall below 25 here: 60 items
    // in 3 columns fill 20 rows and give 25, while 61 need 21 and give 30. A highest of 40
    // outweighs the 3 rows its items need and gives 45. Zero columns gives the minimum.
    int columns, items, highest, rows;
  } cases[] = {
      {3, 70, 23, 30}, {3, 0, 0, 25}, {3, 60, 19, 25}, {3, 61, 19, 30},
      {5, 5000, 999, 1005}, {1, 3, 40, 45}, {0, 3, 0, 25},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PictureGridRows(c.columns, c.items, c.highest), c.rows)
        << c.columns << " " << c.items << " " << c.highest;
}

TEST(ClipRows, DropDecisions) {
  // Bin list: format x Ctrl x row x current bin.
  struct BinCase {
    DropFormat format;
    bool control;
    // Rows count from 0 and bins from 1, so row 2 means bin 3. Row -1 lies on no bin: files then
    // go to the current bin, while media objects are refused.
    int row, current, effect, target;
  } binCases[] = {
      {DropFormat::MediaObjects, false, 2, 1, kDropMove, 3},
      {DropFormat::MediaObjects, true, 2, 1, kDropCopy, 3},
      {DropFormat::MediaObjects, false, 0, 1, kDropNone, 0},  // onto its own bin
      {DropFormat::MediaObjects, true, 0, 1, kDropCopy, 1},
      {DropFormat::MediaObjects, false, -1, 2, kDropNone, 0},
      {DropFormat::Files, false, -1, 2, kDropCopy, 2},
      {DropFormat::Files, false, 4, 2, kDropCopy, 5},
      {DropFormat::None, true, 1, 1, kDropNone, 0},
  };
  for (const BinCase& c : binCases) {
    BinDrop drop = DecideBinListDrop(c.format, c.control, c.row, c.current);
    EXPECT_EQ(drop.effect, c.effect) << int(c.format) << c.control << c.row << c.current;
    EXPECT_EQ(drop.targetBin, c.target) << int(c.format) << c.control << c.row << c.current;
  }
  // Clip views.
  EXPECT_EQ(DecideClipViewDrop(DropFormat::MediaObjects, false, true, 10, true), kDropNone);
  // Differs from the call above only in the last flag, which turns a refusal into a move.
  EXPECT_EQ(DecideClipViewDrop(DropFormat::MediaObjects, false, true, 10, false), kDropMove);
  // With the third argument false the clips are copied even without Ctrl; the same call with true
  // gives nothing, as checked below.
  EXPECT_EQ(DecideClipViewDrop(DropFormat::MediaObjects, false, false, 40, true), kDropCopy);
  EXPECT_EQ(DecideClipViewDrop(DropFormat::MediaObjects, true, true, 40, true), kDropCopy);
  // The text list's own clips without Ctrl: nothing, never a move.
  EXPECT_EQ(DecideClipViewDrop(DropFormat::MediaObjects, false, true, 40, true), kDropNone);
  EXPECT_EQ(DecideClipViewDrop(DropFormat::Files, false, true, 40, true), kDropCopy);
}

}  // namespace
