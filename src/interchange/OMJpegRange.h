// Reference levels of JPEG pictures. Frames may store luma between a black
// and a white level and chroma within a colour range about 128 (video range
// is black 16, white 235, range 225) instead of the full 0-255. Pictures in
// memory are always full-range R, G, B; coding turns them into Y, Cb, Cr in
// the stored range, decoding back.
#pragma once

#include "storage/toolkit/OMTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace omfx {

struct JpegLevels {
  omfUInt32 black = 0, white = 255, range = 254;
};

// The levels of a descriptor (missing ones at their defaults for 8-bit
// components: 0, 255, 254).
JpegLevels ReadJpegLevels(omfHdl_t file, omfObject_t mdes, omfProperty_t black, omfProperty_t white,
                          omfProperty_t range);
omfErr_t WriteJpegLevels(omfHdl_t file, omfObject_t mdes, omfProperty_t black, omfProperty_t white,
                         omfProperty_t range, const JpegLevels& levels);

// Tables between full range and the stored range. Levels taken from a file
// are clamped to 0-255 (white not below black, range at least 1), so no
// table divides by zero.
struct JpegRange {
  bool inForce = false;  // false for the full range: no tables
  uint8_t writeLuma[256], writeChroma[256], readLuma[256], readChroma[256];
};
JpegRange MakeJpegRange(const JpegLevels& levels);

// Full-range R, G, B to Y, Cb, Cr in the stored range, in place.
void ToStoredRange(const JpegRange& r, uint8_t* pixels, size_t count);
// The picture to code: `rgb` itself for the full range, else its stored
// form in *scratch.
const uint8_t* InStoredRange(const JpegRange& r, const uint8_t* rgb, size_t count,
                             std::vector<uint8_t>* scratch);
// Stored-range Y, Cb, Cr back to full-range R, G, B, in place.
void FromStoredRange(const JpegRange& r, uint8_t* pixels, size_t count);

}  // namespace omfx
