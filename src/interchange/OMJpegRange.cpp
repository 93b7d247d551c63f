/*
 * Converts pixels between full-range R, G, B and Y, Cb, Cr held between a descriptor's reference
 * levels. MakeJpegRange turns the levels into four 256-entry tables once, and the two conversions
 * then do the matrix arithmetic per pixel and look the levels up. The write tables run after the
 * matrix when coding, the read tables before it when decoding.
 */
#include "interchange/OMJpegRange.h"

#include "storage/toolkit/OMAccess.h"

#include <algorithm>

namespace omfx {
namespace {

// Adding 0.5 before the cast rounds to nearest, as the cast cuts off: 99.6 gives 100.
uint8_t Clamp(double v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); }
uint8_t Byte(long v) { return uint8_t(std::clamp(v, 0L, 255L)); }

}  // namespace

JpegLevels ReadJpegLevels(omfHdl_t file, omfObject_t mdes, omfProperty_t black, omfProperty_t white,
                          omfProperty_t range) {
  JpegLevels levels;
  omfUInt32 v = 0;
  if (black != 0 && omfsReadUInt32(file, mdes, black, &v) == OM_ERR_NONE) levels.black = v;
  if (white != 0 && omfsReadUInt32(file, mdes, white, &v) == OM_ERR_NONE) levels.white = v;
  if (range != 0 && omfsReadUInt32(file, mdes, range, &v) == OM_ERR_NONE) levels.range = v;
  return levels;
}

omfErr_t WriteJpegLevels(omfHdl_t file, omfObject_t mdes, omfProperty_t black, omfProperty_t white,
                         omfProperty_t range, const JpegLevels& levels) {
  omfErr_t status = omfsWriteUInt32(file, mdes, black, levels.black);
  if (status == OM_ERR_NONE) status = omfsWriteUInt32(file, mdes, white, levels.white);
  if (status == OM_ERR_NONE) status = omfsWriteUInt32(file, mdes, range, levels.range);
  return status;
}

JpegRange MakeJpegRange(const JpegLevels& levels) {
  JpegRange r;
  long black = long(std::min<omfUInt32>(levels.black, 255));
  long white = std::max(black, long(std::min<omfUInt32>(levels.white, 255)));
  long range = std::max(1L, long(std::min<omfUInt32>(levels.range, 255)));
  r.inForce = !(black == 0 && white == 255 && range >= 254);
  long start = 128 - range / 2;
  for (long i = 0; i < 256; i++) {
    // With black 16 and white 235, 0 gives 16 and 255 gives (220 * 255 >> 8) + 16 = 235.
    r.writeLuma[i] = Byte(((white - black + 1) * i >> 8) + black);
    r.writeChroma[i] = Byte((range * i >> 8) - (range >> 1) + 128);
    r.readLuma[i] = i <= black   ? 0
                    : i >= white ? 255
                                 : Byte((i - black) * 256 / (white - black + 1));
    r.readChroma[i] = i <= start ? 0 : i >= start + range ? 255 : Byte((i - start) * 256 / range);
  }
  return r;
}

void ToStoredRange(const JpegRange& r, uint8_t* p, size_t count) {
  for (size_t i = 0; i < count; i++, p += 3) {
    double red = p[0], green = p[1], blue = p[2];
    uint8_t y = Clamp(0.299 * red + 0.587 * green + 0.114 * blue);
    uint8_t cb = Clamp(-0.168736 * red - 0.331264 * green + 0.5 * blue + 128);
    uint8_t cr = Clamp(0.5 * red - 0.418688 * green - 0.081312 * blue + 128);
    p[0] = r.writeLuma[y];
    p[1] = r.writeChroma[cb];
    p[2] = r.writeChroma[cr];
  }
}

const uint8_t* InStoredRange(const JpegRange& r, const uint8_t* rgb, size_t count,
                             std::vector<uint8_t>* scratch) {
  // The result is still R, G, B here but Y, Cb, Cr below, so the caller must tell the coder which
  // one it got.
  if (!r.inForce) return rgb;
  scratch->assign(rgb, rgb + count * 3);
  ToStoredRange(r, scratch->data(), count);
  return scratch->data();
}

void FromStoredRange(const JpegRange& r, uint8_t* p, size_t count) {
  for (size_t i = 0; i < count; i++, p += 3) {
    // All three components are loaded before the first store, because the output overwrites the
    // same bytes.
    double y = r.readLuma[p[0]], cb = r.readChroma[p[1]] - 128.0, cr = r.readChroma[p[2]] - 128.0;
    p[0] = Clamp(y + 1.402 * cr);
    p[1] = Clamp(y - 0.344136 * cb - 0.714136 * cr);
    p[2] = Clamp(y + 1.772 * cb);
  }
}

}  // namespace omfx
