// The sound monitor's axis, zoom, waveform and scrub steps.
#include <gtest/gtest.h>

#include "monitor/SoundMonitor.h"

namespace {
// Checks the sound monitor's time axis, waveform columns and scrubbing by worked numbers. The fake
// movie stores the time and rate it is given and never advances by itself, so a scrub task's
// effect depends only on the calls made and on the time the test sets.
class ScrubMovie final : public PaneController {
 public:
  int32_t Time() override { return time; }
  void GoToTime(int32_t t) override { time = t; }
  void SetSelection(int32_t, int32_t) override {}
  void GetSelection(int32_t* s, int32_t* d) override { *s = *d = 0; }
  void SetPlaySelectionOnly(bool) override {}
  void SetLooping(bool) override {}
  bool Play(double r) override {
    rate = r;
    if (r != 0) rates.push_back(r);
    return true;
  }
  double Rate() override { return rate; }
  void Idle() override {}
  int32_t time = 0;
  double rate = 0;
  std::vector<double> rates;
};
}  // namespace

TEST(SoundMonitor, TheAxisRoundsHalvesAwayFromZeroAndZoomStopsAtItsEnds) {
  CSoundMonitorConverter c(600);
  // 600 time units a second at a starting 150 pixels a second make 4 units a pixel.
  EXPECT_EQ(c.PixelToTime(1), 4);    // 4.0
  EXPECT_EQ(c.TimeToPixel(2), 1);    // 0.5 -> 1
  EXPECT_EQ(c.TimeToPixel(-2), -1);  // -0.5 -> -1
  int steps = 0;
  while (c.ZoomIn()) ++steps;
  // Each step doubles the scale: 150 x 2^5 = 4800.
  EXPECT_EQ(steps, 5);
  EXPECT_EQ(c.PixelsPerSecond(), 4800);
  while (c.ZoomOut()) {
  }
  EXPECT_EQ(c.PixelsPerSecond(), 75);
}

TEST(SoundMonitor, EachWaveformColumnSpansItsSmallestToLargestSample) {
  // Two channels, two columns of two samples each.
  const std::vector<uint8_t> samples = {128, 0, 255, 128, 64, 128, 192, 128};
  // Samples are interleaved and unsigned, with silence at 128. Channel 0 holds 128, 255 | 64, 192;
  // the result is indexed by channel, then column.
  auto columns = WaveformColumns(samples, 2, 2.0, 2, 64);
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(columns[0][0].low, 0);
  EXPECT_EQ(columns[0][0].high, 64);  // 127 * 64 / 128 rounded
  EXPECT_EQ(columns[1][0].low, -64);
  EXPECT_EQ(columns[0][1].low, -32);
  EXPECT_EQ(columns[0][1].high, 32);
  // With no columns asked for, channel 0 still has its entry, only empty.
  EXPECT_TRUE(WaveformColumns(samples, 0, 2.0, 2, 64)[0].empty());
}

TEST(SoundMonitor, ShuttleZonesAndAPositionScrubPastTheEnd) {
  struct {
    int dx;
    double rate;
    // The edges are not symmetrical: -10 is still but 10 already moves, and -30 is half speed
    // where 30 is full.
    int cursor;
  } zones[] = {{-31, -1.0, 21505}, {-30, -0.5, 21502}, {-15, -0.5, 21502}, {-10, 0, 21503},
               {9, 0, 21503},      {10, 0.5, 21504},   {29, 0.5, 21504},   {30, 1.0, 21506}};
  for (auto z : zones) {
    EXPECT_EQ(ShuttleZoneFor(z.dx).rate, z.rate) << z.dx;
    EXPECT_EQ(ShuttleZoneFor(z.dx).cursorId, z.cursor) << z.dx;
  }
  sys::SimClock clock(1);
  sys::SetClock(&clock);
  ScrubMovie movie;
  CSoundMonitorConverter axis(600);
  CAudioScrubTask scrub(movie, axis, CAudioScrubTask::kPosition, 6000, 20, 600, 0);
  scrub.Begin(10);
  scrub.Track(100);  // forward: starts two frames back and plays forward
  EXPECT_EQ(scrub.LastRate(), 1.0);
  EXPECT_EQ(scrub.KeptStart(), 0);
  // Pixel 10 is time 40; 2400 units are four seconds.
  EXPECT_EQ(scrub.KeptEnd(), 40 + 2400);
  scrub.Track(10000);  // past the end: clamped, no forward sound
  EXPECT_EQ(scrub.Time(), 6000);
  // Playing does not move the fake, so it is put at the end by hand.
  movie.time = 6000;
  scrub.Track(10001);
  EXPECT_EQ(scrub.LastRate(), 0.0);
  CAudioScrubTask shuttle(movie, axis, CAudioScrubTask::kShuttle, 6000, 20, 600, 100);
  shuttle.Begin(100);
  // 15 pixels left of the start falls in the half-speed reverse zone.
  shuttle.Track(85);
  EXPECT_EQ(shuttle.LastRate(), -0.5);
  EXPECT_EQ(shuttle.LastCursor(), 21502);
  // The clock is a local, so it must be unset before it goes out of scope.
  sys::ResetClock();
}
