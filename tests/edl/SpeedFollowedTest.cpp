// A clip's speed, set through the composition editor as the speed command
// sets it (slow motion, reverse), is followed by the exported list: each
// event plays the clip's source frames over its record range, with the
// speed on its M2 line.
#include "CMXColumns.h"
#include "EdlTestSupport.h"

namespace edltest {
namespace {

class SpeedFollowed : public SequenceFixture {};

TEST_F(SpeedFollowed, SlowMotionAndReverseReachTheList) {
  NewSequence(EditRate{30, 1}, 1, 0, false);
  NLMediaObject* a = Tape("A");
  Clip(1, 1, a, 0, 5);
  SpeedClip(1, 1, a, 10, 10, 0.5f);   // frames 10..19 over 20 frames
  SpeedClip(1, 1, a, 30, 10, -1.0f);  // frames 39 down to 30 over 10
  Clip(1, 1, a, 50, 5);
  NLEDLOptions options;
  options.videoTrack = 1;
  std::vector<std::string> m2;
  const std::string dir = TempDir("speed");
  const auto events = ReadCMX(Export(options, kEdlCMXNumbers, false, dir + "/l.edl"), 30, &m2);
  ASSERT_EQ(events.size(), 4u);
  const long want[4][4] = {{0, 5, 0, 5}, {10, 20, 5, 25}, {30, 40, 25, 35}, {50, 55, 35, 40}};
  for (size_t i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(events[i].times[k], want[i][k]) << i << " " << k;
  ASSERT_EQ(m2.size(), 2u);
  EXPECT_EQ(m2[0], "001 015.0");
  EXPECT_EQ(m2[1], "001 -30.0");
}

}  // namespace
}  // namespace edltest
