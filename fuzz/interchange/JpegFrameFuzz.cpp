// Any bytes decoded as one frame of a JPEG media: the decoder must answer a
// code and never write past the frame it was given.
#include "interchange/OMAudioHeaders.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the frame size the media's descriptor would give.
  if (size < 1) return 0;
  int width = 8 + (data[0] & 0x3F), height = 8 + (data[0] >> 6) * 8;
  std::vector<uint8_t> frame(size_t(width) * size_t(height) * 3);
  size_t used = 0;
  omfx::JpegDecodeFrame(data + 1, size - 1, width, height, frame.data(), frame.size(), &used);
  return 0;
}
