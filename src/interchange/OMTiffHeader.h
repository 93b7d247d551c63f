// The TIFF layout of the TIFF codec's media: "II" (or "MM"), 42, the offset
// of one image file directory, frames from byte 8, and the directory after
// them. The reader takes the bytes through a callback and checks every
// count, offset and size it reads.
#pragma once

#include "interchange/OMAudioHeaders.h"
#include "storage/toolkit/OMTypes.h"

#include <cstdint>
#include <vector>

namespace omfx {

struct TiffInfo {
  bool bigEndian = false;
  omfInt32 width = 0, height = 0;
  omfInt32 bitsPerPixel = 0;
  omfInt32 compression = 1;  // 1 none, 6 JPEG, 7 swapped-word JPEG, 65536 none
  omfInt32 photometric = 2;  // 2 RGB, 6 YCbCr
  omfInt64 dataOffset = 8;   // the first frame
  omfInt32 tiffLayout = 1;   // 1 full frame, 2 one field, 4 two fields
  omfRational_t rate = {0, 1};
  omfInt64 stripBytes = 0;
};

// 16- and 32-bit values of a TIFF in its byte order.
struct TiffOrder {
  bool big = false;
  omfUInt16 U16(const uint8_t* p) const {
    return big ? omfUInt16(p[0] << 8 | p[1]) : omfUInt16(p[1] << 8 | p[0]);
  }
  omfUInt32 U32(const uint8_t* p) const {
    return big ? omfUInt32(p[0]) << 24 | omfUInt32(p[1]) << 16 | omfUInt32(p[2]) << 8 | p[3]
               : omfUInt32(p[3]) << 24 | omfUInt32(p[2]) << 16 | omfUInt32(p[1]) << 8 | p[0];
  }
};

// Private tags of the layout.
enum : omfUInt16 {
  kTiffTagFrameIndex = 34432,
  kTiffTagFrameLayout = 34434,
  kTiffTagSampleRate = 34435,
  kTiffTagQTables16 = 34436
};
// The most pixels a side the reader takes.
enum : omfInt32 { kMaxTiffSide = 16384 };

// OM_ERR_NONE, or the code of what the bytes do not hold: OM_ERR_TIFF_VERSION
// for no TIFF at all, OM_ERR_TIFF_COUNT for a short or damaged directory,
// OM_ERR_THREE_COMPONENT_VIDEO_ONLY / OM_ERR_VIDEO_24_BIT_ONLY for other
// pixels, OM_ERR_UNKNOWN_PIXEL_FORMAT_IN_FILE for colours in separate planes,
// OM_ERR_UNKNOWN_FRAME_LAYOUT_IN_FILE for tiles or for strips that do not
// follow one another without gaps, OM_ERR_BAD_VIDEO_INFO for
// sizes out of range.
omfErr_t ReadTiffHeader(const ReadAt& read, omfInt64 length, TiffInfo* out);

// An entry added to the directory: its value inline; or its bytes
// (little-endian) after the directory; or, with blocks, each block after the
// directory and the entry's value the offset of a LONG array of their offsets.
struct TiffExtraEntry {
  omfUInt16 tag = 0, type = 0;
  omfUInt32 count = 0, value = 0;
  std::vector<uint8_t> bytes;
  std::vector<std::vector<uint8_t>> blocks;
};

// The directory for frames of the info's size, placed at `ifdOffset`, with
// the values that do not fit an entry after it. Little-endian. Entries of
// `extra` go in among the others in tag order.
std::vector<uint8_t> TiffDirectory(const TiffInfo& info, omfInt64 ifdOffset, omfInt64 frames,
                                   const std::vector<TiffExtraEntry>& extra = {});

}  // namespace omfx
