// Playback on virtual time: which frame is drawn at which tick, at every
// rate, with selection-only play, looping and the end of the source; late
// frames are dropped and counted; sound keeps step with the frames.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "movie/MovieController.h"

using movie::MovieController;
using movie::PlaybackImage;

namespace {

// 25 frames a second: 40 ms a frame, time scale 25, 100 frames. Each frame's
// picture is its number; its sound is its number in every sample.
class NumberedFrames final : public movie::PlaybackSource {
 public:
  TimeScale Scale() override { return 25; }
  MovieTime Duration() override { return 100; }
  MovieTime FrameDuration() override { return 1; }
  bool RenderFrame(MovieTime time, PlaybackImage& out) override {
    if (slowUntil > 0) {
      // Stands for a decoder that cannot keep up.
      while (release.load() < time) std::this_thread::yield();
    }
    out.width = out.height = 1;
    out.pixels.assign(1, static_cast<uint32_t>(time));
    ++renders;
    return true;
  }
  size_t MixSound(MovieTime time, int32_t rate, int16_t* out, size_t frames) override {
    for (size_t i = 0; i < frames * 2; ++i) out[i] = static_cast<int16_t>(time * 10 + (i / 2 == 0 ? 1 : 0));
    return frames;
  }
  std::atomic<int> renders{0};
  int slowUntil = 0;
  std::atomic<MovieTime> release{1000};
};

struct Drawn final : movie::PlaybackTarget {
  void DrawFrame(MovieTime time, const PlaybackImage* image) override {
    times.push_back(time);
    if (image) {
      EXPECT_EQ(image->pixels[0], static_cast<uint32_t>(time));
    }
  }
  std::vector<MovieTime> times;
};

struct Heard final : movie::PlaybackSoundOut {
  void Queue(const int16_t* samples, size_t frames, int32_t rate) override {
    blocks.emplace_back(samples, samples + frames * 2);
    this->rate = rate;
  }
  void Flush() override { ++flushes; }
  std::vector<std::vector<int16_t>> blocks;
  int32_t rate = 0;
  int flushes = 0;
};

struct Rig {
  explicit Rig(MovieController::Threading threading = MovieController::Threading::Inline)
      : controller(source, &drawn, &heard, &clock, threading) {}
  // Advances the clock and idles once; the time shown after.
  MovieTime At(uint64_t ms) {
    clock.Advance(ms - clock.Now());
    controller.Idle();
    return controller.Time();
  }
  NumberedFrames source;
  Drawn drawn;
  Heard heard;
  sys::SimClock clock{0};
  MovieController controller;
};

}  // namespace

TEST(MovieController, EachRateShowsTheFrameItsClockTimeCallsFor) {
  struct Case {
    double rate;
    MovieTime start;
    std::vector<std::pair<uint64_t, MovieTime>> ticks;  // ms -> time shown
  };
  const Case cases[] = {
      {1.0, 10, {{0, 10}, {39, 10}, {40, 11}, {400, 20}}},
      {0.5, 10, {{0, 10}, {79, 10}, {80, 11}, {400, 15}}},
      {-1.0, 10, {{0, 10}, {40, 9}, {400, 0}}},
      {-0.5, 10, {{0, 10}, {80, 9}, {200, 8}}},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.controller.GoToTime(c.start);
    ASSERT_EQ(rig.controller.Play(c.rate), noErr);
    for (auto [ms, expected] : c.ticks) EXPECT_EQ(rig.At(ms), expected) << c.rate << " at " << ms;
  }
}

TEST(MovieController, RatesOtherThanTheFourAreRefused) {
  Rig rig;
  for (double rate : {2.0, 0.25, -3.0, 1.5}) EXPECT_EQ(rig.controller.Play(rate), paramErr);
  EXPECT_FALSE(rig.controller.IsPlaying());
  Fixed rate = 1;
  EXPECT_EQ(rig.controller.DoAction(movie::mcActionPlay, 0x8000), noErr);
  EXPECT_EQ(rig.controller.DoAction(movie::mcActionGetPlayRate, reinterpret_cast<intptr_t>(&rate)), noErr);
  EXPECT_EQ(rate, 0x8000);
}

TEST(MovieController, PlayingStopsAtTheEndOfTheSelectionOrLoopsWithinIt) {
  Rig once;
  once.controller.SetSelection(20, 5);
  once.controller.SetPlaySelectionOnly(true);
  once.controller.GoToTime(3);
  once.controller.Play(1);
  EXPECT_EQ(once.At(0), 20);  // play from the selection's start
  EXPECT_EQ(once.At(160), 24);
  EXPECT_EQ(once.At(200), 24);  // the end: stopped on the last frame
  EXPECT_FALSE(once.controller.IsPlaying());

  Rig loop;
  loop.controller.SetSelection(20, 5);
  loop.controller.SetPlaySelectionOnly(true);
  loop.controller.SetLooping(true);
  loop.controller.GoToTime(20);
  loop.controller.Play(1);
  EXPECT_EQ(loop.At(200), 20);
  EXPECT_EQ(loop.At(280), 22);
  EXPECT_TRUE(loop.controller.IsPlaying());

  Rig whole;
  whole.controller.GoToTime(98);
  whole.controller.Play(1);
  EXPECT_EQ(whole.At(1000), 99);
  EXPECT_FALSE(whole.controller.IsPlaying());
}

TEST(MovieController, StepAndGoToTimeStopAndStayInsideTheSource) {
  Rig rig;
  rig.controller.Play(1);
  rig.controller.Step(3);
  EXPECT_FALSE(rig.controller.IsPlaying());
  EXPECT_EQ(rig.controller.Time(), 3);
  rig.controller.Step(-10);
  EXPECT_EQ(rig.controller.Time(), 0);
  rig.controller.Step(500);
  EXPECT_EQ(rig.controller.Time(), 99);
  rig.controller.GoToTime(-4);
  EXPECT_EQ(rig.controller.Time(), 0);
  EXPECT_EQ(rig.drawn.times.back(), 0);
}

// A controller that rests at the end (a programme's player) goes past the
// last frame to the end and plays the whole source to there; a play from
// the end starts over. One that does not keeps to the last frame. Either
// stops a selection on the selection's last frame.
TEST(MovieController, OneThatRestsAtTheEndGoesAndPlaysToItOthersStopOnTheLastFrame) {
  for (bool rests : {true, false}) {
    SCOPED_TRACE(rests ? "rests at the end" : "stops on the last frame");
    const MovieTime end = rests ? 100 : 99;
    Rig rig;
    rig.controller.SetRestsAtEnd(rests);
    rig.controller.GoToTime(500);
    EXPECT_EQ(rig.controller.Time(), end);
    EXPECT_EQ(rig.drawn.times.back(), end);
    rig.controller.GoToTime(97);
    rig.controller.Play(1);
    EXPECT_EQ(rig.At(1000), end);
    EXPECT_FALSE(rig.controller.IsPlaying());
    EXPECT_EQ(rig.drawn.times.back(), end);
    if (rests) {
      rig.controller.Play(1);
      EXPECT_EQ(rig.At(1000), 0) << "a play from the end starts from the first frame";
    }
    // A selection ending before the end stops on its own last frame.
    rig.controller.Stop();
    rig.controller.SetSelection(20, 5);
    rig.controller.SetPlaySelectionOnly(true);
    rig.controller.Play(1);
    EXPECT_EQ(rig.At(2000), 24);
  }
}

TEST(MovieController, SoundOfEachFrameIsQueuedWithItForwardsAndBackwards) {
  Rig rig;
  rig.controller.GoToTime(10);
  rig.controller.Play(-1);
  rig.At(0);
  rig.At(40);
  ASSERT_EQ(rig.heard.blocks.size(), 2u);
  EXPECT_EQ(rig.heard.rate, MovieController::kSoundRate);
  // 1920 sample frames a frame at 25 frames a second; the marked first
  // sample of frame 10 comes last when played backwards.
  ASSERT_EQ(rig.heard.blocks[0].size(), 1920u * 2);
  EXPECT_EQ(rig.heard.blocks[0].back(), 101);
  EXPECT_EQ(rig.heard.blocks[1].front(), 90);

  Rig slow;
  slow.controller.GoToTime(10);
  slow.controller.Play(0.5);
  slow.At(0);
  ASSERT_EQ(slow.heard.blocks.size(), 1u);
  EXPECT_EQ(slow.heard.blocks[0].size(), 1920u * 4);  // each sample twice
  slow.controller.Stop();
  EXPECT_EQ(slow.heard.flushes, 1);
}

TEST(MovieController, TheWorkerRendersAheadAndALateFrameIsDroppedNotWaitedFor) {
  Rig rig(MovieController::Threading::Worker);
  rig.controller.GoToTime(0);
  rig.controller.Play(1);
  ASSERT_TRUE(rig.controller.WaitForWorkerForTests(5000));
  EXPECT_EQ(rig.At(0), 0);
  EXPECT_EQ(rig.drawn.times.back(), 0);
  EXPECT_EQ(rig.At(40), 1);
  EXPECT_EQ(rig.drawn.times.back(), 1);
  EXPECT_EQ(rig.controller.DroppedFrames(), 0u);

  // The clock runs ahead of the renderer by ten frames: those are dropped,
  // and the idle call comes back without drawing.
  rig.source.slowUntil = 1;
  rig.source.release = 0;
  const size_t drawnBefore = rig.drawn.times.size();
  rig.At(40 + 40 * 12);
  EXPECT_EQ(rig.controller.Time(), 13);
  EXPECT_GE(rig.controller.DroppedFrames(), 11u);
  rig.source.release = 1000;
  ASSERT_TRUE(rig.controller.WaitForWorkerForTests(5000));
  rig.At(40 + 40 * 14);
  EXPECT_EQ(rig.drawn.times.back(), 15);
  EXPECT_GT(rig.drawn.times.size(), drawnBefore);
}
