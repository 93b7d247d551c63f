// Any bytes read as the TIFF layout of a TIFF media: the reader must answer
// a code and, when it takes the bytes, give sizes a frame can be made of.
#include "interchange/OMTiffHeader.h"
#include "FuzzReadAt.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  omfx::ReadAt read = FuzzInput(data, size);
  omfx::TiffInfo info;
  if (omfx::ReadTiffHeader(read, omfInt64(size), &info) == OM_ERR_NONE &&
      (info.width <= 0 || info.height <= 0 || info.width > omfx::kMaxTiffSide ||
       info.height > omfx::kMaxTiffSide || info.dataOffset > omfInt64(size)))
    std::abort();
  return 0;
}
