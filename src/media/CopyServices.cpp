#include "media/CopyServices.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/Failure.h"
#include "graphics/Rects.h"
#include "media/FillServices.h"
#include "media/NLPixMap.h"

namespace {

bool IsPlanar(int32_t format) {
  return uint32_t(format) == kPlanarFormatN411 || uint32_t(format) == kPlanarFormatN420;
}

// One plane: rows of `bytes` bytes, `stride` apart.
struct Plane {
  uint8_t* base = nullptr;
  int32_t stride = 0;
  int32_t bytes = 0;
  int32_t rows = 0;
  uint8_t* Row(int32_t r) const { return base + ptrdiff_t(r) * stride; }
};

void AverageRows(const uint8_t* a, const uint8_t* b, uint8_t* out, int32_t bytes) {
  for (int32_t i = 0; i < bytes; ++i) out[i] = uint8_t((a[i] + b[i]) >> 1);
}

// Keeps one field of `from` in `to` and rebuilds the other field's rows from
// their neighbours. The plane may be the same in both (then the kept rows
// are copied onto themselves and the rebuilt ones read only kept rows).
void DeinterlacePlane(const Plane& from, const Plane& to, bool keepFirst) {
  const int32_t n = from.rows;
  if (n <= 0) return;
  const auto copy = [&](int32_t dst, int32_t src) {
    if (to.Row(dst) != from.Row(src)) std::memmove(to.Row(dst), from.Row(src), size_t(from.bytes));
  };
  const int32_t kept = keepFirst ? 0 : 1;
  for (int32_t r = kept; r < n; r += 2) copy(r, r);
  for (int32_t r = 1 - kept; r < n; r += 2) {
    if (r == 0) {
      copy(0, n > 1 ? 1 : 0);  // the first row has nothing above it
    } else if (r + 1 < n) {
      AverageRows(from.Row(r - 1), from.Row(r + 1), to.Row(r), from.bytes);
    } else if (keepFirst) {
      // The last row of the dropped field has nothing below it.
      if (to.Row(r) != to.Row(r - 1)) std::memmove(to.Row(r), to.Row(r - 1), size_t(from.bytes));
    } else {
      copy(r, r);
    }
  }
}

// The planes a descriptor shows; false for formats the copy does not take.
bool PlanesOf(const MQBufferDescriptor& d, std::vector<Plane>* out) {
  const int32_t w = d.right - d.left, h = d.bottom - d.top;
  out->clear();
  if (IsPlanar(d.format)) {
    const bool n411 = uint32_t(d.format) == kPlanarFormatN411;
    const int32_t cw = n411 ? w / 4 : w / 2;
    const int32_t ch = n411 ? h : h / 2;
    out->push_back({d.planeY, d.strideY, w, h});
    out->push_back({d.planeU, d.strideU, cw, ch});
    out->push_back({d.planeV, d.strideV, cw, ch});
    return d.planeY && d.planeU && d.planeV;
  }
  if (d.bitsPerPixel == 8 || d.bitsPerPixel == 32) {
    out->push_back({d.base, d.rowBytes, w * (d.bitsPerPixel / 8), h});
    return d.base != nullptr;
  }
  return false;
}

bool SameShape(const MQBufferDescriptor& a, const MQBufferDescriptor& b) {
  const bool planar = IsPlanar(a.format);
  if (planar != IsPlanar(b.format)) return false;
  if (planar ? a.format != b.format : a.bitsPerPixel != b.bitsPerPixel) return false;
  return a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top;
}

// Counted locks of the maps it was given, undone when it goes.
class Locks {
 public:
  Locks() = default;
  ~Locks() {
    for (NLPixMap* m : maps_) m->UnlockPixels();
  }
  Locks(const Locks&) = delete;
  Locks& operator=(const Locks&) = delete;
  void Add(NLPixMap* m) {
    m->LockPixels();
    maps_.push_back(m);
  }

 private:
  std::vector<NLPixMap*> maps_;
};

int32_t Deinterlace(NLPixMap* source, NLPixMap* destination, bool keepFirst) {
  source->SetFieldMode(kWholeFrame);
  destination->SetFieldMode(kWholeFrame);
  Locks locks;
  locks.Add(source);
  if (destination != source) locks.Add(destination);
  MQBufferDescriptor s, d;
  source->GetBufferDescriptor(s);
  destination->GetBufferDescriptor(d);
  std::vector<Plane> sp, dp;
  if (!PlanesOf(s, &sp) || !PlanesOf(d, &dp)) return paramErr;
  // The destination is written row for row as the source reads: it must
  // have the same shape, or rows would run past its pixels.
  if (!SameShape(s, d)) return paramErr;
  for (size_t i = 0; i < sp.size(); ++i) DeinterlacePlane(sp[i], dp[i], keepFirst);
  return noErr;
}

}  // namespace

int32_t HostDeinterlaceCopy(NLPixMap* source, NLPixMap* destination, int32_t fieldFlag) {
  if (!source || !destination) return memFullErr;
  const bool keepFirst = fieldFlag == 1;
  try {
    if (int32_t err = Deinterlace(source, destination, keepFirst)) return err;
    NLPixMap* sourceAlpha = source->GetAlphaMap(kAlphaOnlyValid);
    if (sourceAlpha) {
      NLPixMap* destinationAlpha = destination->GetAlphaMap(0);
      if (int32_t err = Deinterlace(sourceAlpha, destinationAlpha, keepFirst)) return err;
    } else if (NLPixMap* destinationAlpha = destination->GetAlphaMap(kAlphaOnlyValid)) {
      HostColorRecord opaque;
      opaque.format = kFormatCode8Bit;
      opaque.component[0] = 0xFF00;
      const Rect all = destinationAlpha->GetBounds();
      if (int32_t err = HostFillRect(destinationAlpha, &opaque, &all)) return err;
    }
  } catch (const CTCLException& e) {
    return e.error;
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  return noErr;
}

int32_t MatrixResamplePixMap(NLPixMap* destination, NLPixMap* source) {
  if (!destination || !source) return memFullErr;
  try {
    Locks locks;
    locks.Add(destination);
    if (source != destination) locks.Add(source);
    MQBufferDescriptor d, s;
    destination->GetBufferDescriptor(d);
    source->GetBufferDescriptor(s);
    if (IsPlanar(d.format)) return paramErr;  // planar destinations are not drawn here
    if (d.bitsPerPixel != 32 || !d.base || !s.base) return paramErr;
    const bool grey = s.bitsPerPixel == 8 && source->IsGrayscale();
    if (IsPlanar(s.format) || (s.bitsPerPixel != 32 && !grey)) return paramErr;

    Rect dBounds{int16_t(d.top), int16_t(d.left), int16_t(d.bottom), int16_t(d.right)};
    Rect sBounds{int16_t(s.top), int16_t(s.left), int16_t(s.bottom), int16_t(s.right)};
    if (EmptyRect(&dBounds) || EmptyRect(&sBounds)) return noErr;
    const int32_t dw = d.right - d.left, dh = d.bottom - d.top;
    // Source column of every destination column, source row of every row
    // (rows snap to even ones: the picture is taken from one field).
    std::vector<int32_t> cols(static_cast<size_t>(dw)), rows(static_cast<size_t>(dh));
    for (int32_t i = 0; i < dw; ++i) {
      Point p{int16_t(d.top), int16_t(d.left + i)};
      MapPt(&p, &dBounds, &sBounds);
      cols[size_t(i)] = std::clamp<int32_t>(p.h, s.left, s.right - 1) - s.left;
    }
    for (int32_t i = 0; i < dh; ++i) {
      Point p{int16_t(d.top + i), int16_t(d.left)};
      MapPt(&p, &dBounds, &sBounds);
      rows[size_t(i)] = std::clamp<int32_t>(p.v & ~1, s.top, s.bottom - 1) - s.top;
    }

    MQBufferDescriptor a{};
    if (grey) {
      NLPixMap* alpha = source->GetAlphaMap(kAlphaOnlyValid);
      if (alpha) {
        locks.Add(alpha);
        alpha->GetBufferDescriptor(a);
      }
    }
    for (int32_t y = 0; y < dh; ++y) {
      uint8_t* out = d.base + ptrdiff_t(y) * d.rowBytes;
      const uint8_t* in = s.base + ptrdiff_t(rows[size_t(y)]) * s.rowBytes;
      const uint8_t* alphaRow = a.base ? a.base + ptrdiff_t(rows[size_t(y)]) * a.rowBytes : nullptr;
      for (int32_t x = 0; x < dw; ++x) {
        const int32_t sx = cols[size_t(x)];
        uint8_t* q = out + ptrdiff_t(x) * 4;
        if (!grey) {
          std::memcpy(q, in + ptrdiff_t(sx) * 4, 4);
          continue;
        }
        int32_t value = 255 - in[sx];
        if (alphaRow) {
          const int32_t alpha = alphaRow[sx] + (alphaRow[sx] > 127 ? 1 : 0);
          value = (alpha * value) >> 8;
        }
        q[0] = q[1] = q[2] = uint8_t(value);
      }
    }
  } catch (const CTCLException& e) {
    return e.error;
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  return noErr;
}
