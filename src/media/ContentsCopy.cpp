/*
 * Copies one pixel map onto another of the same format and size, first the pixels and then the
 * alpha. Both steps lock the maps, take views of them and compare those before any row is moved.
 * Each plane then goes through one row copier, which lets the two maps have different strides.
 */
#include "media/ContentsCopy.h"

#include <cstring>

#include "media/MediaErrors.h"
#include "media/PixelServiceFrame.h"

namespace {

// A negative byte count would become a huge size_t, so it is stopped here.
void CopyRows(const uint8_t* from, int32_t fromStride, uint8_t* to, int32_t toStride,
              int32_t bytes, int32_t rows) {
  if (bytes <= 0) return;
  for (int32_t y = 0; y < rows; ++y)
    std::memmove(to + ptrdiff_t(y) * toStride, from + ptrdiff_t(y) * fromStride, size_t(bytes));
}

// Without a source alpha, an existing destination alpha is filled with 255, or it would keep its
// old contents.
void CopyAlpha(NLPixMap* source, NLPixMap* destination) {
  NLPixMap* from = source->GetAlphaMap(kAlphaOnlyValid);
  if (!from) {
    if (NLPixMap* to = destination->GetAlphaMap(kAlphaOnlyValid)) FillEightBitMap(to, 255);
    return;
  }
  NLPixMap* to = destination->GetAlphaMap(0);
  PixelLocks locks;
  locks.Add(from);
  locks.Add(to);
  const PixelView f = ViewOf(from), t = ViewOf(to);
  if (f.kind != PixelKind::k8Bit || t.kind != PixelKind::k8Bit || f.width != t.width ||
      f.height != t.height)
    FailWithError(kMediaBadParameter);
  CopyRows(f.d.base, f.d.rowBytes, t.d.base, t.d.rowBytes, f.width, f.height);
}

}  // namespace

namespace pixelservices {

void CopyWholePixMap(NLPixMap* source, NLPixMap* destination) {
  if (!source || !destination) FailWithError(kMediaOutOfMemory);
  if (source == destination) return;
  {
    // The lock object's lifetime ends with this block, before CopyAlpha makes its own.
    PixelLocks locks;
    locks.Add(source);
    locks.Add(destination);
    const PixelView s = ViewOf(source), d = ViewOf(destination);
    if (s.kind != d.kind || s.d.format != d.d.format || s.width != d.width ||
        s.height != d.height)
      FailWithError(kMediaBadParameter);
    switch (s.kind) {
      case PixelKind::kN411:
      case PixelKind::kN420: {
        const bool n411 = s.kind == PixelKind::kN411;
        // Chroma bytes per row: a width of 720 gives 180 for N411 and 360 for N420.
        const int32_t cw = n411 ? s.width / 4 : s.width / 2;
        CopyRows(s.d.planeY, s.d.strideY, d.d.planeY, d.d.strideY, s.width, s.height);
        CopyRows(s.d.planeU, s.d.strideU, d.d.planeU, d.d.strideU, cw, s.chromaRows);
        CopyRows(s.d.planeV, s.d.strideV, d.d.planeV, d.d.strideV, cw, s.chromaRows);
        break;
      }
      case PixelKind::k8Bit:
        CopyRows(s.d.base, s.d.rowBytes, d.d.base, d.d.rowBytes, s.width, s.height);
        break;
      case PixelKind::k32Bit:
        CopyRows(s.d.base, s.d.rowBytes, d.d.base, d.d.rowBytes, s.width * 4, s.height);
        break;
      default:
        FailWithError(kMediaBadParameter);
    }
  }
  CopyAlpha(source, destination);
}

}  // namespace pixelservices
