// Our timecode text against libavutil's at the three rates project timecode
// uses: both must name the same frame with the same label.
#include "storage/toolkit/OMInt64.h"

extern "C" {
#include <libavutil/timecode.h>
}

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Rate {
  const char* name;
  omfInt32 num, den;
  bool drop;
};

// Frame counts to compare: every frame of the first eleven minutes (each
// minute and ten-minute boundary), then a stride over two days.
std::vector<omfUInt32> FramesToCheck() {
  std::vector<omfUInt32> frames;
  for (omfUInt32 n = 0; n < 20000; n++) frames.push_back(n);
  for (omfUInt32 n = 20000; n < 2 * 2592000; n += 997) frames.push_back(n);
  return frames;
}

// Digits compared as they stand; the frames separator tells drop-frame.
std::string Normalised(std::string text) {
  for (size_t i : {2u, 5u}) text[i] = ':';
  return text;
}

class TimecodeTextInterop : public testing::TestWithParam<Rate> {};

TEST_P(TimecodeTextInterop, SameTextForEveryFrameAndSameFrameForEveryText) {
  const Rate& rate = GetParam();
  AVTimecode av = {};
  int flags = AV_TIMECODE_FLAG_24HOURSMAX | (rate.drop ? AV_TIMECODE_FLAG_DROPFRAME : 0);
  ASSERT_EQ(av_timecode_init(&av, AVRational{rate.num, rate.den}, flags, 0, nullptr), 0);
  const omfUInt16 fps = static_cast<omfUInt16>(av.fps);
  int mismatches = 0;
  for (omfUInt32 n : FramesToCheck()) {
    char theirs[AV_TIMECODE_STR_SIZE];
    av_timecode_make_string(&av, theirs, static_cast<int>(n));
    omfTimecode_t tc = {n, rate.drop ? kTcDrop : kTcNonDrop, fps};
    char ours[12];
    ASSERT_EQ(omfsTimecodeToString(tc, sizeof ours, ours), OM_ERR_NONE);
    if (Normalised(ours) != theirs) {
      if (++mismatches <= 5) ADD_FAILURE() << n << ": ours " << ours << ", theirs " << theirs;
      continue;
    }

    omfTimecode_t parsed = {};
    ASSERT_EQ(omfsStringToTimecode(theirs, rate.num, rate.den, &parsed), OM_ERR_NONE) << theirs;
    AVTimecode back = {};
    ASSERT_EQ(av_timecode_init_from_string(&back, AVRational{rate.num, rate.den}, theirs, nullptr),
              0);
    if (static_cast<int>(parsed.startFrame) != back.start && ++mismatches <= 5)
      ADD_FAILURE() << theirs << ": ours " << parsed.startFrame << ", theirs " << back.start;
    EXPECT_EQ(parsed.drop == kTcDrop, rate.drop);
    EXPECT_EQ(parsed.fps, fps);
  }
  EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, TimecodeTextInterop,
                         testing::Values(Rate{"NTSCDrop", 30000, 1001, true},
                                         Rate{"Thirty", 30, 1, false}, Rate{"PAL", 25, 1, false}),
                         [](const testing::TestParamInfo<Rate>& info) { return info.param.name; });

}  // namespace
