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

inline void TimecodeFromCount(const TimecodeContext* context, int32_t frames, uint8_t hmsf[4]) {
  TimecodeRecord count;
  count.format = kTimecodeFrameCount;
  count.frameCount = frames;
  GetTimecodeFields(context, &count, hmsf);
}

}  // namespace dvlib
