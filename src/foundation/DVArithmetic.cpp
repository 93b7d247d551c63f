#include "foundation/DVArithmetic.h"

#include <limits>

uint8_t gTVStandardPAL = 0;

void ResetTVStandard() { gTVStandardPAL = 0; }

int32_t DVFrameBytes() { return gTVStandardPAL ? kDVFrameBytesPAL : kDVFrameBytesNTSC; }

double DVFramesPerSecond() {
  return gTVStandardPAL ? kDVFramesPerSecondPAL : kDVFramesPerSecondNTSC;
}

namespace {

double BytesPerFrame(short video, short audio) {
  return audio * kDVAudioBytesPerSecond / DVFramesPerSecond() +
         static_cast<double>(DVFrameBytes()) * video;
}

}  // namespace

int32_t FramesPerTwoGigabytes(short video, short audio) {
  const double perFrame = BytesPerFrame(video, audio);
  const double frames = 2147483648.0 / perFrame;
  // perFrame of 0 (or a negative count) would divide by zero or answer a
  // negative limit; both mean "nothing limits the file".
  if (!(perFrame > 0) || frames >= std::numeric_limits<int32_t>::max())
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(frames);
}

double BytesForFrames(long frames, short video, short audio) {
  return audio * kDVAudioBytesPerSecond / DVFramesPerSecond() * frames +
         static_cast<double>(DVFrameBytes()) * video * frames;
}
