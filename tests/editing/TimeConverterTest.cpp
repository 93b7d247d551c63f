#include <gtest/gtest.h>

#include "editing/NLSequencerTimeConverter.h"

namespace {

TEST(SequencerTimeConverter, LevelsPickTheirRowAndDefaultIntervals) {
  struct Case {
    long fps;
    int32_t level;
    int32_t pixels, counts, interval1, interval2, interval3;
  };
  const Case cases[] = {
      {25, 5, 4, 2, 25, 25, 25},     // general table, default interval = fps
      {25, 1, 20, 1, 4, 4, 4},       //
      {30, 12, 4, 600, 15, 3, 30},   // 30 fps table
      {30, 1, 32, 1, 30, 5, 10},     //
      {15, 3, 16, 1, 15, 5, 15},     // 15 fps table
      {15, 12, 4, 300, 15, 3, 30},   //
      {10, 6, 4, 4, 20, 20, 20},     // below 15: default doubled
      {60, 8, 4, 16, 30, 30, 30},    // above 30: default halved
      {25, 0, 20, 1, 4, 4, 4},       // below the range: level 1
      {25, 40, 4, 256, 25, 25, 25},  // above the range: level 12
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fps << " fps level " << c.level);
    NLSequencerTimeConverter converter(c.fps);
    EXPECT_EQ(converter.GetZoomLevel(), NLSequencerTimeConverter::kInitialZoom);
    converter.SetZoomLevel(c.level);
    EXPECT_EQ(converter.GetPixelsPerStep(), c.pixels);
    EXPECT_EQ(converter.GetCountsPerStep(), c.counts);
    EXPECT_EQ(converter.GetInterval(1), c.interval1);
    EXPECT_EQ(converter.GetInterval(2), c.interval2);
    EXPECT_EQ(converter.GetInterval(3), c.interval3);
  }
}

TEST(SequencerTimeConverter, PixelsAndTimesMapBothWays) {
  for (long fps : {15L, 25L, 30L}) {
    for (int32_t level = 1; level <= 12; ++level) {
      SCOPED_TRACE(testing::Message() << fps << " fps level " << level);
      NLSequencerTimeConverter c(fps);
      c.SetZoomLevel(level);
      EXPECT_EQ(c.TimeToX(0), 6);
      EXPECT_EQ(c.XToTime(0), 0);  // left of time 0 is time 0
      EXPECT_EQ(c.XToTime(-100), 0);
      // A time on a step boundary comes back exactly; any x maps to a time
      // whose x is at or left of it.
      int32_t step = c.GetCountsPerStep();
      for (int32_t t : {0, step, 7 * step, 1000 * step}) EXPECT_EQ(c.XToTime(c.TimeToX(t)), t);
      for (int x = 6; x < 200; x += 7) EXPECT_LE(c.TimeToX(c.XToTime(x)), x);
      EXPECT_EQ(c.WidthToDuration(c.GetPixelsPerStep() * 3), step * 3);
    }
  }
}

TEST(SequencerTimeConverter, TwentyFiveFramesAtLevelFiveIsFourPixelsPerTwoFrames) {
  NLSequencerTimeConverter c(25);
  EXPECT_EQ(c.TimeToX(2), 10);
  EXPECT_EQ(c.TimeToX(3), 12);  // truncated to the pixel
  EXPECT_EQ(c.XToTime(11), 2);
  EXPECT_EQ(c.WidthToDuration(10), 5);
}

}  // namespace
