// The timecode view redraws only the cells that changed, all of them after
// a mode change, and names Sunday but not "no information".
#include <gtest/gtest.h>

#include "capture/CTimeCodeViewLogic.h"

TEST(TimeCodeView, OnlyChangedDigitsAreRedrawn) {
  CTimeCodeViewLogic v;
  EXPECT_EQ(v.Text(), "??:??:??;??");
  const uint8_t a[4] = {1, 0, 10, 29}, b[4] = {1, 0, 11, 0};
  v.SetTimecode(a, true);
  EXPECT_EQ(v.Text(), "01:00:10;29");
  EXPECT_EQ(v.TakeChangedCells().size(), 11u);
  v.SetTimecode(b, true);
  EXPECT_EQ(v.TakeChangedCells(), (std::vector<int>{7, 9, 10}));
  EXPECT_TRUE(v.TakeChangedCells().empty());
  v.SetTimecode(b, false);  // the frame separator follows the counting
  EXPECT_EQ(v.TakeChangedCells(), (std::vector<int>{8}));
  v.SetTimecode(nullptr, true);
  EXPECT_EQ(v.Text(), "??:??:??;??");
  v.SetMode(CTimeCodeViewLogic::kTime);
  v.SetTime(13, 5, 9);
  EXPECT_EQ(v.Text(), "01:05:09");
  EXPECT_EQ(v.Meridiem(), 1);
  EXPECT_EQ(v.TakeChangedCells().size(), 8u);
}

TEST(TimeCodeView, WeekDaysAreCountedFromSunday) {
  CTimeCodeViewLogic v;
  v.SetMode(CTimeCodeViewLogic::kDate);
  struct Case {
    int weekDay, cell;
  } cases[] = {{0, 0}, {3, 3}, {6, 6}, {7, -1}};
  for (const Case& c : cases) {
    v.SetDate(3, 6, 15, c.weekDay);
    EXPECT_EQ(v.DayCell(), c.cell) << c.weekDay;
  }
  EXPECT_EQ(v.Text(), "06/15/03");
  v.SetDate(100, 6, 15, 0);  // no date recorded
  EXPECT_EQ(v.Text(), "?\?/?\?/??");
  EXPECT_EQ(v.DayCell(), -1);
  v.SetMode(CTimeCodeViewLogic::kTimecode);
  EXPECT_EQ(v.DayCell(), -1);
}
