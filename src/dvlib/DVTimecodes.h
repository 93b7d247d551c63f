#pragma once
// Four-byte timecodes (hours, minutes, seconds, frames) as frame counts
// under a timecode context, and back.
#include <cstdint>

#include "foundation/Timecode.h"

namespace dvlib {

inline int32_t FrameCount(const TimecodeContext* context, const uint8_t hmsf[4]) {
  TimecodeRecord fields, count;
  SetTimecodeFields(&fields, hmsf);
  count.format = kTimecodeFrameCount;
  ConvertTimecode(context, &fields, &count);
  return count.frameCount;
}

// How many frames a stands after b on the tape (negative: before it). The
// timecode runs on through midnight, so the two are taken the shorter way
// round the day.
inline int32_t FramesAfter(const TimecodeContext* context, const uint8_t a[4], const uint8_t b[4]) {
  const uint8_t midnight[4] = {24, 0, 0, 0};
  const int32_t day = FrameCount(context, midnight);
  int32_t d = (FrameCount(context, a) - FrameCount(context, b)) % day;
  if (d >= day / 2) d -= day;
  if (d < -day / 2) d += day;
  return d;
}

inline void TimecodeFromCount(const TimecodeContext* context, int32_t frames, uint8_t hmsf[4]) {
  TimecodeRecord count;
  count.format = kTimecodeFrameCount;
  count.frameCount = frames;
  GetTimecodeFields(context, &count, hmsf);
}

}  // namespace dvlib
