// The monitors' sound reaches the program's sound sink in order and its
// buffers live until the sink is done with them.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "monitor/DesktopSound.h"

TEST(DesktopSound, BlocksReachTheSinkInOrderAndAreKeptUntilHandedBack) {
  RecordingAudioOut sink;
  sink.SetHolding(true);
  AudioOutSound sound(&sink);
  const int16_t a[4] = {1, 2, 3, 4}, b[2] = {5, 6};
  sound.Queue(a, 2, 48000);
  sound.Queue(b, 1, 48000);
  EXPECT_EQ(sound.BuffersHeld(), 2u);
  EXPECT_EQ(sink.Samples(), (std::vector<int16_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(sink.LastRate(), 48000);
  ASSERT_TRUE(sink.Release());
  EXPECT_EQ(sound.BuffersHeld(), 1u);
  sound.Flush();
  EXPECT_EQ(sound.BuffersHeld(), 0u);
  EXPECT_EQ(sink.Held(), 0u);
}

// A sink as the desktop's sound module behaves: a buffer read to its end is
// handed back later, from the event loop, and a flush hands back only the
// buffers not read yet.
class LateHandBackSink final : public AudioOut {
 public:
  void Queue(const int16_t* samples, size_t frames, int32_t, std::function<void()> done) override {
    queued_.push_back({samples, frames * 2, std::move(done)});
  }
  void PauseAndFlush() override {
    for (Buffer& b : std::exchange(queued_, {})) b.done();
  }
  // The sound server reads the oldest buffer to its end.
  std::vector<int16_t> ReadOne() {
    Buffer b = std::move(queued_.front());
    queued_.erase(queued_.begin());
    late_.push_back(std::move(b.done));
    return std::vector<int16_t>(b.samples, b.samples + b.count);
  }
  // The event loop runs the hand-backs of what was read.
  void HandBackLate() {
    for (auto& done : std::exchange(late_, {})) done();
  }

 private:
  struct Buffer {
    const int16_t* samples;
    size_t count;
    std::function<void()> done;
  };
  std::vector<Buffer> queued_;
  std::vector<std::function<void()>> late_;
};

TEST(DesktopSound, AHandBackThatComesAfterAStopFreesNoBlockOfTheNextPlay) {
  LateHandBackSink sink;
  const int16_t a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
  {
    AudioOutSound sound(&sink);
    sound.Queue(a, 2, 48000);
    EXPECT_EQ(sink.ReadOne(), (std::vector<int16_t>{1, 2, 3, 4}));
    sound.Flush();  // stop; the read block's hand-back is still on its way
    sound.Queue(b, 2, 48000);
    sink.HandBackLate();
    EXPECT_EQ(sound.BuffersHeld(), 1u) << "the new block is still the sink's";
    EXPECT_EQ(sink.ReadOne(), (std::vector<int16_t>{5, 6, 7, 8}));
    sink.HandBackLate();
    EXPECT_EQ(sound.BuffersHeld(), 0u);
    sound.Queue(a, 2, 48000);
    (void)sink.ReadOne();
  }
  // The sound is gone before the last hand-back comes.
  sink.HandBackLate();
}
