// Sound resources reach the engine from effects and from sound exports:
// whatever their bytes say, parsing one reads only those bytes, and the
// samples it reports (offset, count x size) lie inside them, which this
// target checks by reading every one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/movie/MovieUtilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A buffer of exactly the input's size, so a read past it is caught.
  std::vector<uint8_t> bytes(data, data + size);
  SoundDescription desc;
  long offset = 0, frames = 0, frameSize = 0;
  if (ParseSoundHeader(bytes.data(), bytes.size(), &desc, &offset, &frames, &frameSize) != noErr)
    return 0;
  if (offset < 0 || frames < 0 || frameSize < 0) std::abort();
  const size_t end = size_t(offset) + size_t(frames) * size_t(frameSize);
  if (end > bytes.size()) std::abort();
  volatile uint8_t sum = 0;
  for (size_t i = size_t(offset); i < end; ++i) sum = uint8_t(sum + bytes[i]);
  return 0;
}
