// The monitors' sound reaches the program's sound sink in order and its
// buffers live until the sink is done with them.
#include <gtest/gtest.h>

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
