// The effect preview's render guard, play-through timing and guides.
#include <gtest/gtest.h>

#include <stdexcept>

#include "model/NLTrack.h"
#include "foundation/TimeValue.h"
#include "monitor/CMovieMonitor.h"
#include "monitor/EffectPreview.h"

TEST(EffectPreview, AFailedRenderGivesTheTrackItsFlagBack) {
  NLTrack track;
  ASSERT_TRUE(track.IsEnabled());
  bool seenDuringRender = true;
  RenderWithTrackSetAside(&track, [&] { seenDuringRender = track.IsEnabled(); });
  EXPECT_FALSE(seenDuringRender);
  EXPECT_TRUE(track.IsEnabled());
  EXPECT_THROW(RenderWithTrackSetAside(&track, [] { throw std::runtime_error("render failed"); }),
               std::runtime_error);
  EXPECT_TRUE(track.IsEnabled());  // not saved with the project cleared
  track.SetEnabled(false);
  RenderWithTrackSetAside(&track, [] {});
  EXPECT_FALSE(track.IsEnabled());
}

TEST(EffectPreview, PlayThroughShowsTheFrameOfEachTickAndRefusesNoRate) {
  struct {
    uint32_t ticks;
    double fps;
    int32_t frame;
  } cases[] = {{0, 30, 10}, {1, 30, 10}, {2, 30, 11}, {60, 30, 40}, {60, 25, 35}, {60, 0, 10}, {60, -1, 10}};
  for (auto k : cases) EXPECT_EQ(PlayThroughFrame(10, k.ticks, k.fps), k.frame) << k.ticks << " " << k.fps;
}

// The readouts and the effect preview's fields count in the composition's
// frames: a time and a length read the same in seconds at every rate.
TEST(MonitorReadouts, CountInTheRatesOwnFrames) {
  struct {
    EditRate rate;
    int32_t base;
    int32_t frames;
    const char* text;
  } cases[] = {
      {{600, 24}, 25, 371, "00:00:14:21"},      {{25, 1}, 25, 90000 + 26, "01:00:01:01"},
      {{2997, 100}, 30, 371, "00:00:12:11"},    {{30, 1}, 30, 108000 + 29, "01:00:00:29"},
      {{0, 0}, 0, 7, "00:00:07:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate.numerator) + "/" + std::to_string(c.rate.denominator));
    EXPECT_EQ(TimecodeBaseOf(c.rate.numerator, c.rate.denominator), c.base);
    EXPECT_EQ(TimecodeReadout(c.frames, c.base), c.text);
  }
  EXPECT_EQ(TimecodeReadout(-5, 25), "00:00:00:00");
}
