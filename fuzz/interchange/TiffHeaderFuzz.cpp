// Any bytes read as the TIFF layout of a TIFF media: the reader must answer
// a code and, when it takes the bytes, give sizes a frame can be made of.
// The directory's JPEG tags are read too, and the bytes behind the header
// decoded as a plain and as a swapped-word JPEG frame: codes, never a read
// or write outside the buffers.
#include "interchange/OMTiffHeader.h"
#include "interchange/OMTiffJpeg.h"
#include "FuzzReadAt.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  omfx::ReadAt read = FuzzInput(data, size);
  omfx::TiffInfo info;
  if (omfx::ReadTiffHeader(read, omfInt64(size), &info) != OM_ERR_NONE) return 0;
  if (info.width <= 0 || info.height <= 0 || info.width > omfx::kMaxTiffSide ||
      info.height > omfx::kMaxTiffSide || info.dataOffset > omfInt64(size))
    std::abort();
  omfx::TiffJpeg j;
  if (omfx::ReadTiffJpegTags(read, omfInt64(size), info, &j) != OM_ERR_NONE) return 0;
  // Small pictures only, to keep each run short.
  int width = info.width > 64 ? 64 : info.width, height = info.height > 64 ? 64 : info.height;
  std::vector<uint8_t> out(size_t(width) * size_t(height) * 3);
  size_t at = size_t(info.dataOffset), used = 0;
  for (omfInt32 mode : {1, 2}) {
    j.mode = mode;
    omfx::TiffJpegDecode(data + at, size - at, width, height, j, info.width == 720, out.data(),
                         out.size(), &used);
  }
  return 0;
}
