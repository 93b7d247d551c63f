/*
 * Fills a rectangle of a pixel map with one colour, for planar, 32-bit and 8-bit maps. The
 * rectangle is first clipped and made relative to the map's bounds, and the row fillers rely on
 * that, as they check nothing themselves. The colour must already be in the map's own format.
 */
#include "media/FillServices.h"

#include <algorithm>
#include <cstring>

#include "media/NLPixMap.h"

namespace {

// The rectangle clipped to the descriptor's bounds and made relative to
// them; false when nothing is left.
bool ClipToMap(const MQBufferDescriptor& d, const Rect& r, int32_t* left, int32_t* top,
               int32_t* right, int32_t* bottom) {
  *left = std::max<int32_t>(r.left, d.left) - d.left;
  *top = std::max<int32_t>(r.top, d.top) - d.top;
  *right = std::min<int32_t>(r.right, d.right) - d.left;
  *bottom = std::min<int32_t>(r.bottom, d.bottom) - d.top;
  return *left < *right && *top < *bottom;
}

// Right and bottom are exclusive. The width must not be negative, as it is cast to size_t.
void FillBytes(uint8_t* base, int32_t stride, int32_t left, int32_t top, int32_t right,
               int32_t bottom, uint8_t value) {
  for (int32_t y = top; y < bottom; ++y)
    std::memset(base + ptrdiff_t(y) * stride + left, value, size_t(right - left));
}

void FillWords(uint8_t* base, int32_t stride, int32_t left, int32_t top, int32_t right,
               int32_t bottom, const uint8_t pixel[4]) {
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* row = base + ptrdiff_t(y) * stride;
    for (int32_t x = left; x < right; ++x) std::memcpy(row + ptrdiff_t(x) * 4, pixel, 4);
  }
}

// Keeps the top eight of sixteen bits without rounding: 0xFF00 gives 255 and 0x80FF gives 128.
uint8_t High(uint16_t component) { return uint8_t(component >> 8); }

int32_t FillPlanar(const MQBufferDescriptor& d, const HostColorRecord& c, int32_t l, int32_t t,
                   int32_t r, int32_t b) {
  if (c.format != uint32_t(d.format)) return paramErr;  // converting colours is not done here
  FillBytes(d.planeY, d.strideY, l, t, r, b, High(c.component[0]));
  int32_t cl, ct, cr, cb;
  if (uint32_t(d.format) == kPlanarFormatN411) {
    // Edges round to the nearest chroma sample: columns 3 to 9 become 1 to 2. Rectangles that
    // share an edge round it alike, so their chroma neither overlaps nor leaves a gap.
    cl = (l + 2) >> 2;
    cr = (r + 2) >> 2;
    ct = t;
    cb = b;
  } else {
    cl = (l + 1) >> 1;
    cr = (r + 1) >> 1;
    ct = (t + 1) >> 1;
    cb = (b + 1) >> 1;
  }
  const int32_t width = d.right - d.left, height = d.bottom - d.top;
  const bool n411 = uint32_t(d.format) == kPlanarFormatN411;
  const int32_t chromaWidth = n411 ? width / 4 : width / 2;
  const int32_t chromaHeight = n411 ? height : height / 2;
  // Rounding up can pass the plane's end: in an N411 map 6 wide, a right edge of 6 gives 2, but
  // the plane has one column.
  cr = std::min(cr, chromaWidth);
  cb = std::min(cb, chromaHeight);
  // A narrow rectangle may cover no chroma sample, such as columns 0 to 1; its luma is already
  // filled, and that counts as success.
  if (cl >= cr || ct >= cb) return noErr;
  FillBytes(d.planeU, d.strideU, cl, ct, cr, cb, High(c.component[1]));
  FillBytes(d.planeV, d.strideV, cl, ct, cr, cb, High(c.component[2]));
  return noErr;
}

}  // namespace

int32_t HostFillRect(NLPixMap* map, const HostColorRecord* color, const Rect* rect) {
  if (!map) return memFullErr;
  if (!color || !rect) return paramErr;
  // From here on every branch only sets the result, so that the unlock at the end is always
  // reached.
  map->LockPixels();
  MQBufferDescriptor d;
  map->GetBufferDescriptor(d);
  int32_t result = noErr;
  int32_t l, t, r, b;
  if (!d.base) {
    result = paramErr;
  } else if (!ClipToMap(d, *rect, &l, &t, &r, &b)) {
    // A rectangle wholly outside the map is no error; nothing is drawn.
    result = noErr;
  } else if (uint32_t(d.format) == kPlanarFormatN411 || uint32_t(d.format) == kPlanarFormatN420) {
    result = FillPlanar(d, *color, l, t, r, b);
  } else if (d.format == kFormatCode32Bit && d.bitsPerPixel == 32) {
    if (color->format != uint32_t(kFormatCode32Bit)) {
      result = paramErr;  // converting colours is not done here
    } else {
      // In memory the components lie in the order 2, 1, 0, and the fourth byte is always 0xFF.
      const uint8_t pixel[4] = {High(color->component[2]), High(color->component[1]),
                                High(color->component[0]), 0xFF};
      FillWords(d.base, d.rowBytes, l, t, r, b, pixel);
    }
  } else if (d.format == kFormatCode8Bit && d.bitsPerPixel == 8) {
    if (color->format != uint32_t(kFormatCode8Bit))
      result = paramErr;
    else
      FillBytes(d.base, d.rowBytes, l, t, r, b, High(color->component[0]));
  } else {
    result = paramErr;
  }
  map->UnlockPixels();
  return result;
}
