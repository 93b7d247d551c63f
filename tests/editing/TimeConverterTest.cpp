#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <utility>
#include <vector>

#include "editing/NLSequencerTimeConverter.h"
#include "model/NLDigitalData.h"
#include "model/NLNInputFilter.h"

namespace {

TEST(SequencerTimeConverter, LevelsPickTheirRowAndDefaultIntervals) {
  struct Case {
    long fps;
    int32_t level;
    int32_t pixels, counts, interval1, interval2, interval3;
  };
  const Case cases[] = {
      {25, 5, 4, 2, 25, 25, 25},    // general table, default interval = fps
      {25, 1, 20, 1, 4, 4, 4},      //
      {30, 12, 4, 600, 15, 3, 30},  // 30 fps table
      {30, 1, 32, 1, 30, 5, 10},    //
      {15, 3, 16, 1, 15, 5, 15},    // 15 fps table
      {15, 12, 4, 300, 15, 3, 30},  //
      {10, 6, 4, 4, 20, 20, 20},    // below 15: default doubled
      {12, 6, 4, 4, 24, 24, 24},    //
      {60, 8, 4, 16, 30, 30, 30},   // above 30: default halved
      {25, 0, 4, 2, 25, 25, 25},    // below the range: refused, level 5 stays
      {25, 13, 4, 2, 25, 25, 25},   // above the range: refused
      {25, 5, 4, 2, 25, 25, 25},    // the current level: refused
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fps << " fps level " << c.level);
    NLSequencerTimeConverter converter(c.fps);
    EXPECT_EQ(converter.GetZoomLevel(), NLSequencerTimeConverter::kInitialZoom);
    bool accepted =
        c.level >= 1 && c.level <= 12 && c.level != NLSequencerTimeConverter::kInitialZoom;
    EXPECT_EQ(converter.SetZoomLevel(c.level), accepted);
    EXPECT_EQ(converter.GetZoomLevel(),
              accepted ? c.level : NLSequencerTimeConverter::kInitialZoom);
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

// Every reachable row of the three tables, intervals as the ruler gets
// them (a negative stored interval is the default one: 25 at 25 fps). The
// 15 fps table is not in zoom order at levels 2 and 3 (10, then 16 pixels a
// frame); it is checked as it stands.
TEST(SequencerTimeConverter, EveryLevelOfTheThreeTables) {
  struct Row {
    int32_t pixels, counts, interval1, interval2, interval3;
  };
  const Row general[12] = {
      {20, 1, 4, 4, 4},    {10, 1, 8, 8, 8},    {5, 1, 16, 16, 16},   {4, 1, 25, 25, 25},
      {4, 2, 25, 25, 25},  {4, 4, 25, 25, 25},  {4, 8, 25, 25, 25},   {4, 16, 25, 25, 25},
      {4, 32, 25, 25, 25}, {4, 64, 25, 25, 25}, {4, 128, 25, 25, 25}, {4, 256, 25, 25, 25},
  };
  const Row thirty[12] = {
      {32, 1, 30, 5, 10}, {16, 1, 30, 5, 15},  {8, 1, 30, 5, 30},   {4, 1, 30, 5, 30},
      {4, 2, 15, 5, 30},  {4, 4, 15, 15, 30},  {4, 10, 15, 3, 30},  {4, 20, 15, 6, 30},
      {4, 60, 15, 5, 30}, {4, 120, 15, 5, 30}, {4, 300, 15, 6, 30}, {4, 600, 15, 3, 30},
  };
  const Row fifteen[12] = {
      {20, 1, 4, 4, 4},   {10, 1, 8, 8, 8},   {16, 1, 15, 5, 15},  {8, 1, 15, 5, 15},
      {4, 1, 15, 5, 30},  {4, 2, 15, 15, 30}, {4, 5, 15, 3, 30},   {4, 10, 15, 6, 30},
      {4, 30, 15, 5, 30}, {4, 60, 15, 5, 30}, {4, 150, 15, 6, 30}, {4, 300, 15, 3, 30},
  };
  const std::pair<long, const Row*> tables[] = {{25, general}, {30, thirty}, {15, fifteen}};
  for (const auto& [fps, rows] : tables) {
    NLSequencerTimeConverter c(fps);
    // Upwards from level 1, then back down: each step reloads the row.
    std::vector<int32_t> levels;
    for (int32_t level = 1; level <= 12; ++level) levels.push_back(level);
    for (int32_t level = 11; level >= 1; --level) levels.push_back(level);
    for (int32_t level : levels) {
      SCOPED_TRACE(testing::Message() << fps << " fps level " << level);
      // Read before the call: the order in which a call's arguments are
      // evaluated is the compiler's choice.
      const bool changes = level != c.GetZoomLevel();
      EXPECT_EQ(c.SetZoomLevel(level), changes);
      const Row& r = rows[level - 1];
      EXPECT_EQ(c.GetPixelsPerStep(), r.pixels);
      EXPECT_EQ(c.GetCountsPerStep(), r.counts);
      EXPECT_EQ(c.GetInterval(1), r.interval1);
      EXPECT_EQ(c.GetInterval(2), r.interval2);
      EXPECT_EQ(c.GetInterval(3), r.interval3);
    }
  }
}

TEST(SequencerTimeConverter, TheSignedFormGoesLeftOfTimeZero) {
  NLSequencerTimeConverter c(25);  // level 5: 4 pixels per 2 frames
  struct Case {
    int x;
    int32_t signedTime, time;
  };
  const Case cases[] = {{6, 0, 0}, {10, 2, 2}, {0, -3, 0}, {-2, -4, 0}, {5, 0, 0}, {3, -1, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.x);
    EXPECT_EQ(c.PixelToTimeSigned(k.x), k.signedTime);
    EXPECT_EQ(c.PixelToTime(k.x), k.time);
    EXPECT_EQ(c.XToTime(k.x), k.time);
  }
  EXPECT_EQ(c.TimeToPixel(2), 10);
  EXPECT_EQ(c.TimeToPixel(-2), 2);
}

TEST(SequencerTimeConverter, FarTimesAndPixelsSaturateInsteadOfWrapping) {
  NLSequencerTimeConverter wide(15);
  ASSERT_TRUE(wide.SetZoomLevel(3));  // 16 pixels a frame
  EXPECT_EQ(wide.TimeToX(INT32_MAX), INT_MAX);
  EXPECT_EQ(wide.TimeToX(INT32_MIN), INT_MIN);
  NLSequencerTimeConverter narrow(30);
  ASSERT_TRUE(narrow.SetZoomLevel(12));  // 600 frames per 4 pixels
  EXPECT_EQ(narrow.XToTime(INT_MAX), INT32_MAX);
  EXPECT_EQ(narrow.PixelToTimeSigned(INT_MIN), INT32_MIN);
  EXPECT_EQ(narrow.WidthToDuration(INT_MAX), INT32_MAX);
}

TEST(SequencerTimeConverter, TheCompositionGivesTheRateAndTheMovieTime) {
  // 29.97 counts as 30 and picks the 30 fps table.
  NLNInputFilter ntsc;
  ntsc.SetEditRate(EditRate{2997, 100});
  NLSequencerTimeConverter fromRate(&ntsc);
  EXPECT_EQ(fromRate.GetFramesPerSecond(), 30);
  ASSERT_TRUE(fromRate.SetZoomLevel(12));
  EXPECT_EQ(fromRate.GetCountsPerStep(), 600);

  // Without a movie the movie time is the composition's time.
  NLNInputFilter pal;
  pal.SetEditRate(EditRate{25, 1});
  NLSequencerTimeConverter c(&pal);
  EXPECT_EQ(c.XToMovieTime(10), 2);
  EXPECT_EQ(c.MovieTimeToX(2), 10);
  // With one, it is in the movie's time scale (600 a second): 24 a frame.
  pal.SetCompositionMovie(std::make_unique<NLDigitalData>());
  EXPECT_EQ(c.XToMovieTime(10), 48);
  EXPECT_EQ(c.XToMovieTime(0), 0);
  EXPECT_EQ(c.MovieTimeToX(48), 10);
  EXPECT_EQ(c.MovieTimeToX(600), c.TimeToX(25));
}

}  // namespace
