// The project window's layout record: read from the preferences by their
// rules, written and read back unchanged, and carried in the project.
#include <gtest/gtest.h>

#include "app/project/ProjectLayout.h"
#include "foundation/Preferences.h"
#include "ui/testing/UiTestApp.h"
#include "support/TestPaths.h"

namespace {

SProjectLayout Sample() {
  SProjectLayout layout = SProjectLayout::Defaults();
  layout.columns[2] = {0, 0};
  layout.columns[5] = {1, 40};
  layout.gridColumns = 7;
  layout.viewMode = kViewPictureGrid;
  layout.currentBin = 3;
  return layout;
}

TEST(ProjectLayout, PreferenceValuesFollowTheirRules) {
  const SProjectLayout defaults = SProjectLayout::Defaults();
  struct Case {
    const char* visible;
    const char* widths;
    long grid, mode;
    bool columnsDefault;
    int16_t expectGrid, expectMode;
  } cases[] = {
      {"1,0,1,1,1,1,1,1", "30,0,0,0,10,20,10,20", 4, 2, false, 4, 2},
      // Seven numbers in either string: every pair takes its default.
      {"1,0,1,1,1,1,1", "30,0,0,0,10,20,10,20", 4, 1, true, 4, 1},
      {"1,0,1,1,1,1,1,1", "30,0,0,0,10,20,10", 4, 1, true, 4, 1},
      {"1,0,1,1,1,1,1,1,1", "30,0,0,0,10,20,10,20", 4, 1, true, 4, 1},
      {"", "", 0, 1, true, 3, 1},
      {"1,x,1,1,1,1,1,1", "30,0,0,0,10,20,10,20", 4, 1, true, 4, 1},
      // No grid columns is three; a mode that is no view is the text list.
      {"1,1,1,1,1,1,1,1", "1,2,3,4,5,6,7,8", 0, 7, false, 3, 1},
      {"1,1,1,1,1,1,1,1", "1,2,3,4,5,6,7,8", -2, 0, false, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.visible) + " / " + c.widths);
    SProjectLayout got = LayoutFromPreferenceValues(c.visible, c.widths, c.grid, c.mode);
    EXPECT_EQ(got.columns == defaults.columns, c.columnsDefault);
    EXPECT_EQ(got.gridColumns, c.expectGrid);
    EXPECT_EQ(got.viewMode, c.expectMode);
    EXPECT_EQ(got.currentBin, 1);
  }
  SProjectLayout read =
      LayoutFromPreferenceValues("1,0,1,1,1,1,1,1", "30,0,0,0,10,20,10,20", 4, 2);
  EXPECT_EQ(read.columns[1].visible, 0);
  EXPECT_EQ(read.columns[0].width, 30);
}

TEST(ProjectLayout, WrittenPreferencesReadBackAsTheyWere) {
  ui::UiTestApp::Get(testsupport::AppDir());
  for (int16_t mode : {kViewTextList, kViewPictureGrid}) {
    SProjectLayout layout = Sample();
    layout.viewMode = mode;
    WriteLayoutPreferences(layout);
    SProjectLayout read = ReadLayoutPreferences();
    layout.currentBin = 1;  // the bin is the project's, not the program's
    EXPECT_EQ(read, layout) << "view mode " << mode;
  }
  EXPECT_EQ(FormatLayoutNumbers({1, 0, 1, 1, 1, 1, 1, 1}), "1,0,1,1,1,1,1,1");
}

TEST(ProjectLayout, TheProjectsBlockCarriesTheRecordAndMendsWhatCannotBe) {
  uint8_t block[kLayoutBlockSize] = {};
  LayoutToBlock(Sample(), block);
  EXPECT_EQ(LayoutFromBlock(block), Sample());
  // Little-endian 16-bit numbers in the record's order.
  EXPECT_EQ(block[32], 7);
  EXPECT_EQ(block[34], 2);
  EXPECT_EQ(block[36], 3);

  uint8_t zeros[kLayoutBlockSize] = {};
  SProjectLayout mended = LayoutFromBlock(zeros);
  EXPECT_EQ(mended.gridColumns, 3);
  EXPECT_EQ(mended.viewMode, kViewTextList);
  EXPECT_EQ(mended.currentBin, 1);
  zeros[34] = 0xFF, zeros[35] = 0x7F;
  EXPECT_EQ(LayoutFromBlock(zeros).viewMode, kViewTextList);
}

}  // namespace
