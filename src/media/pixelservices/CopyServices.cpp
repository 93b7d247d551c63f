#include "media/pixelservices/CopyServices.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/Failure.h"
#include "graphics/ColorTables.h"
#include "graphics/GWorld.h"
#include "graphics/Rects.h"
#include "media/MediaErrors.h"
#include "media/NLPixMap.h"
#include "media/pixelservices/PlanarServices.h"

namespace {

// One plane of a view: rows of `bytes` bytes, `stride` apart.
struct Plane {
  uint8_t* base = nullptr;
  int32_t stride = 0;
  int32_t bytes = 0;
  int32_t rows = 0;
  int32_t pixelBytes = 1;
  uint8_t* Row(int32_t r) const { return base + ptrdiff_t(r) * stride; }
};

// The planes a view shows: Y, Cb, Cr of a planar map, or the one plane of
// an 8-bit or 32-bit map. -50 for anything else.
std::vector<Plane> PlanesOf(const PixelView& v) {
  std::vector<Plane> planes;
  if (v.IsPlanar()) {
    const bool n411 = v.kind == PixelKind::kN411;
    const int32_t cw = n411 ? v.width / 4 : v.width / 2;
    const int32_t ch = n411 ? v.height : v.height / 2;
    planes.push_back({v.d.planeY, v.d.strideY, v.width, v.height, 1});
    planes.push_back({v.d.planeU, v.d.strideU, cw, ch, 1});
    planes.push_back({v.d.planeV, v.d.strideV, cw, ch, 1});
  } else if (v.kind == PixelKind::k8Bit || v.kind == PixelKind::k32Bit) {
    const int32_t bytes = v.kind == PixelKind::k8Bit ? 1 : 4;
    planes.push_back({v.d.base, v.d.rowBytes, v.width * bytes, v.height, bytes});
  } else {
    FailWithError(paramErr);
  }
  return planes;
}

// One format (the planar format, or the chunky pixel size) and one size.
bool SameShape(const PixelView& a, const PixelView& b) {
  return a.kind == b.kind && a.width == b.width && a.height == b.height;
}

// ---------------------------------------------------------------- rectangles

using Area = PixelArea;

Rect ToRect(const Area& a, int32_t dh, int32_t dv) {
  return Rect{int16_t(a.top + dv), int16_t(a.left + dh), int16_t(a.bottom + dv),
              int16_t(a.right + dh)};
}

// Rows of one area of a plane into an area of the same size of another. One
// plane in both with overlapping areas is walked so that no row is read
// after it was written.
void CopyPlaneArea(const Plane& from, const Area& fa, const Plane& to, const Area& ta) {
  const size_t bytes = size_t(fa.Width()) * size_t(from.pixelBytes);
  const int32_t rows = fa.Height();
  const bool upwards = from.base == to.base && ta.top > fa.top;
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t r = upwards ? rows - 1 - i : i;
    std::memmove(to.Row(ta.top + r) + ptrdiff_t(ta.left) * to.pixelBytes,
                 from.Row(fa.top + r) + ptrdiff_t(fa.left) * from.pixelBytes, bytes);
  }
}

// Luma edges scaled onto a chroma plane.
Area ChromaArea(const Area& luma, bool n411, int32_t planeWidth, int32_t planeRows) {
  Area c;
  if (n411) {
    c.left = (luma.left + 2) >> 2;
    c.right = (luma.right + 2) >> 2;
    c.top = luma.top;
    c.bottom = luma.bottom;
  } else {
    c.left = (luma.left + 1) >> 1;
    c.right = (luma.right + 1) >> 1;
    c.top = (luma.top + 1) >> 1;
    c.bottom = (luma.bottom + 1) >> 1;
  }
  c.right = std::min(c.right, planeWidth);
  c.bottom = std::min(c.bottom, planeRows);
  return c;
}

// Makes two chroma spans [a0, a1) and [b0, b1) the same length when their
// luma spans were: the longer one loses the difference at its start, or,
// when its start is the plane's edge, the shorter one gains it at its end
// (as far as its plane allows).
void Reconcile(int32_t* a0, int32_t* a1, int32_t* b0, int32_t* b1, int32_t aLimit,
               int32_t bLimit) {
  const int32_t la = *a1 - *a0, lb = *b1 - *b0;
  if (la == lb) return;
  int32_t *l0, *l1, *s1;
  int32_t sLimit;
  if (la > lb) {
    l0 = a0, l1 = a1, s1 = b1, sLimit = bLimit;
  } else {
    l0 = b0, l1 = b1, s1 = a1, sLimit = aLimit;
  }
  const int32_t diff = (*l1 - *l0) - (la > lb ? lb : la);
  if (*l0 > 0) {
    *l0 += diff;
  } else if (*s1 + diff <= sLimit) {
    *s1 += diff;
  } else {
    *l1 -= diff;
  }
}

void CopyPlanarRect(const PixelView& s, const Area& sa, const PixelView& d, const Area& da) {
  if (s.kind != d.kind) FailWithError(paramErr);
  if (sa.Width() != da.Width() || sa.Height() != da.Height()) FailWithError(paramErr);
  const std::vector<Plane> sp = PlanesOf(s), dp = PlanesOf(d);
  CopyPlaneArea(sp[0], sa, dp[0], da);
  const bool n411 = s.kind == PixelKind::kN411;
  Area sc = ChromaArea(sa, n411, sp[1].bytes, sp[1].rows);
  Area dc = ChromaArea(da, n411, dp[1].bytes, dp[1].rows);
  Reconcile(&sc.left, &sc.right, &dc.left, &dc.right, sp[1].bytes, dp[1].bytes);
  Reconcile(&sc.top, &sc.bottom, &dc.top, &dc.bottom, sp[1].rows, dp[1].rows);
  if (sc.Empty() && dc.Empty()) return;
  if (sc.Width() != dc.Width() || sc.Height() != dc.Height()) FailWithError(paramErr);
  CopyPlaneArea(sp[1], sc, dp[1], dc);
  CopyPlaneArea(sp[2], sc, dp[2], dc);
}

// ---------------------------------------------------------------- bit copies

// A full-frame map holding what a field-mode view shows, for the bit copy,
// which knows only whole worlds.
std::unique_ptr<NLPixMap> FrameOfView(NLPixMap* map, const PixelView& v) {
  std::unique_ptr<NLPixMap> frame;
  try {
    CTabHandle table = map->GetColorTable();
    frame = std::make_unique<NLPixMap>(int16_t(v.width), int16_t(v.height), map->GetDepth(),
                                       table);
    if (table) DisposeCTable(table);
  } catch (const std::bad_alloc&) {
    FailWithError(memFullErr);
  }
  frame->SetFormatCode(map->GetFormatCode());
  frame->LockPixels();
  PixelView f = ViewOf(frame.get());
  const Area all{0, 0, v.width, v.height};
  CopyPlaneArea(PlanesOf(v)[0], all, PlanesOf(f)[0], all);
  frame->UnlockPixels();
  return frame;
}

void BitCopy(NLPixMap* source, const PixelView& s, const Area& sa, NLPixMap* destination,
             const PixelView& d, const Area& da) {
  std::unique_ptr<NLPixMap> sourceFrame, destinationFrame;
  NLPixMap* from = source;
  NLPixMap* to = destination;
  Rect sr = ToRect(sa, s.d.left, s.d.top), dr = ToRect(da, d.d.left, d.d.top);
  // A field, or the very map written (the bit copy does not read a map it
  // writes), is read from a copy.
  if (s.d.fieldMode != kWholeFrame || source == destination) {
    sourceFrame = FrameOfView(source, s);
    from = sourceFrame.get();
    sr = ToRect(sa, 0, 0);
  }
  if (d.d.fieldMode != kWholeFrame) {
    destinationFrame = FrameOfView(destination, d);
    to = destinationFrame.get();
    dr = ToRect(da, 0, 0);
  }
  if (!from->GetWorld() || !to->GetWorld()) FailWithError(paramErr);
  {
    PlainCopyPort port(to->GetWorld());
    CopyBits(GetPortBitMapForCopyBits(from->GetWorld()), GetPortBitMapForCopyBits(to->GetWorld()),
             &sr, &dr, srcCopy, nullptr);
    FailIfError(QDError());
  }
  if (destinationFrame) {
    destinationFrame->LockPixels();
    const PixelView f = ViewOf(destinationFrame.get());
    CopyPlaneArea(PlanesOf(f)[0], da, PlanesOf(d)[0], da);
    destinationFrame->UnlockPixels();
  }
}

// The pixels of one rectangle into another, without alpha.
void CopyRectPixels(NLPixMap* source, NLPixMap* destination, const Rect& sourceRect,
                    const Rect& destinationRect) {
  PixelLocks locks;
  locks.Add(source);
  locks.Add(destination);
  const PixelView s = ViewOf(source), d = ViewOf(destination);
  const Area sa = ClipRectToView(s, sourceRect), da = ClipRectToView(d, destinationRect);
  if (sa.Empty() || da.Empty()) return;
  if (s.IsPlanar() || d.IsPlanar()) {
    CopyPlanarRect(s, sa, d, da);
    return;
  }
  const auto chunky = [](const PixelView& v) {
    return v.kind == PixelKind::k8Bit || v.kind == PixelKind::k32Bit;
  };
  if (s.kind == d.kind && chunky(s) && sa.Width() == da.Width() && sa.Height() == da.Height()) {
    CopyPlaneArea(PlanesOf(s)[0], sa, PlanesOf(d)[0], da);
    return;
  }
  if (s.kind == PixelKind::kOther || d.kind == PixelKind::kOther) FailWithError(paramErr);
  BitCopy(source, s, sa, destination, d, da);
}

// After a copy into destinationRect: the source's alpha goes with it, or a
// destination that keeps alpha becomes opaque there.
void CopyRectAlpha(NLPixMap* source, NLPixMap* destination, const Rect& sourceRect,
                   const Rect& destinationRect) {
  if (NLPixMap* sourceAlpha = source->GetAlphaMap(kAlphaOnlyValid)) {
    NLPixMap* destinationAlpha = destination->GetAlphaMap(0);
    if (!destinationAlpha) FailWithError(memFullErr);
    CopyRectPixels(sourceAlpha, destinationAlpha, sourceRect, destinationRect);
  } else if (NLPixMap* destinationAlpha = destination->GetAlphaMap(kAlphaOnlyValid)) {
    pixelservices::FillEightBitRect(destinationAlpha, destinationRect, 255);
  }
}

Rect BoundsOfView(const PixelView& v) {
  return Rect{int16_t(v.d.top), int16_t(v.d.left), int16_t(v.d.bottom), int16_t(v.d.right)};
}

// ---------------------------------------------------------------- fields

void AverageRows(const uint8_t* a, const uint8_t* b, uint8_t* out, int32_t bytes) {
  for (int32_t i = 0; i < bytes; ++i) out[i] = uint8_t((a[i] + b[i]) >> 1);
}

// Keeps one field of `from` in `to` and rebuilds the other field's rows from
// their neighbours. The plane may be the same in both (then the kept rows
// are copied onto themselves and the rebuilt ones read only kept rows).
void DeinterlacePlane(const Plane& from, const Plane& to, bool keepFirst) {
  const int32_t n = from.rows;
  if (n <= 0) return;
  const auto copy = [&](int32_t dst, const uint8_t* src) {
    if (to.Row(dst) != src) std::memmove(to.Row(dst), src, size_t(from.bytes));
  };
  const int32_t kept = keepFirst ? 0 : 1;
  for (int32_t r = kept; r < n; r += 2) copy(r, from.Row(r));
  for (int32_t r = 1 - kept; r < n; r += 2) {
    if (r == 0) {
      copy(0, from.Row(n > 1 ? 1 : 0));  // the first row has nothing above it
    } else if (r + 1 < n) {
      AverageRows(from.Row(r - 1), from.Row(r + 1), to.Row(r), from.bytes);
    } else if (keepFirst) {
      copy(r, to.Row(r - 1));  // the last row of the dropped field has nothing below it
    } else {
      copy(r, from.Row(r));
    }
  }
}

// Both maps put into field mode 0 and locked, of one shape (the
// destination is written row for row as the source reads, so another shape
// would run past its pixels), then each pair of their planes to the work.
template <class Work>
void ForEachWholeFramePlane(NLPixMap* source, NLPixMap* destination, const Work& work) {
  source->SetFieldMode(kWholeFrame);
  destination->SetFieldMode(kWholeFrame);
  PixelLocks locks;
  locks.Add(source);
  locks.Add(destination);
  const PixelView s = ViewOf(source), d = ViewOf(destination);
  if (!SameShape(s, d)) FailWithError(paramErr);
  const std::vector<Plane> sp = PlanesOf(s), dp = PlanesOf(d);
  for (size_t i = 0; i < sp.size(); ++i) work(sp[i], dp[i]);
}

void DeinterlacePixels(NLPixMap* source, NLPixMap* destination, bool keepFirst) {
  ForEachWholeFramePlane(source, destination, [&](const Plane& from, const Plane& to) {
    DeinterlacePlane(from, to, keepFirst);
  });
}

// The rows of one field of a plane into the rows of a field of another (a
// plane's rows alternate between the fields, also the chroma rows of
// 'N420', each of which serves two luma rows).
void CopyFieldRows(const Plane& from, int32_t fromField, const Plane& to, int32_t toField) {
  const int32_t fromRows = fromField == 1 ? (from.rows + 1) / 2 : from.rows / 2;
  const int32_t toRows = toField == 1 ? (to.rows + 1) / 2 : to.rows / 2;
  const int32_t rows = std::min(fromRows, toRows);
  const size_t bytes = size_t(std::min(from.bytes, to.bytes));
  for (int32_t i = 0; i < rows; ++i)
    std::memmove(to.Row(2 * i + toField - 1), from.Row(2 * i + fromField - 1), bytes);
}

void CopyFieldPixels(NLPixMap* source, NLPixMap* destination, int32_t sourceField,
                     int32_t destinationField) {
  ForEachWholeFramePlane(source, destination, [&](const Plane& from, const Plane& to) {
    CopyFieldRows(from, sourceField, to, destinationField);
  });
}

void FillFieldRows(NLPixMap* map, int32_t field, uint8_t value) {
  map->SetFieldMode(kWholeFrame);
  PixelLocks locks;
  locks.Add(map);
  const PixelView v = ViewOf(map);
  if (v.kind != PixelKind::k8Bit) FailWithError(paramErr);
  for (int32_t r = field - 1; r < v.height; r += 2)
    std::memset(v.Row(r), value, size_t(v.width));
}

}  // namespace

// ---------------------------------------------------------------- throwing forms

namespace pixelservices {

void FillEightBitRect(NLPixMap* map, const Rect& rect, uint8_t value) {
  PixelLocks locks;
  locks.Add(map);
  const PixelView v = ViewOf(map);
  if (v.kind != PixelKind::k8Bit) FailWithError(paramErr);
  const Area a = ClipRectToView(v, rect);
  if (a.Empty()) return;
  for (int32_t y = a.top; y < a.bottom; ++y)
    std::memset(v.Row(y) + a.left, value, size_t(a.Width()));
}

void CopyPixMapContents(NLPixMap* source, NLPixMap* destination) {
  if (!source || !destination) FailWithError(memFullErr);
  if (source == destination) return;
  Rect all;
  {
    PixelLocks locks;
    locks.Add(source);
    locks.Add(destination);
    const PixelView s = ViewOf(source), d = ViewOf(destination);
    if (!SameShape(s, d) || s.d.format != d.d.format) FailWithError(paramErr);
    const std::vector<Plane> sp = PlanesOf(s), dp = PlanesOf(d);
    for (size_t i = 0; i < sp.size(); ++i) {
      const Area area{0, 0, sp[i].bytes / sp[i].pixelBytes, sp[i].rows};
      CopyPlaneArea(sp[i], area, dp[i], area);
    }
    all = BoundsOfView(d);
  }
  CopyRectAlpha(source, destination, all, all);
}

void CopyPixMapRect(NLPixMap* source, NLPixMap* destination, const Rect& sourceRect,
                    const Rect& destinationRect) {
  if (!source || !destination) FailWithError(memFullErr);
  CopyRectPixels(source, destination, sourceRect, destinationRect);
  CopyRectAlpha(source, destination, sourceRect, destinationRect);
}

void DeinterlaceCopy(NLPixMap* source, NLPixMap* destination, int32_t fieldFlag) {
  if (!source || !destination) FailWithError(memFullErr);
  const bool keepFirst = fieldFlag == 1;
  DeinterlacePixels(source, destination, keepFirst);
  if (NLPixMap* sourceAlpha = source->GetAlphaMap(kAlphaOnlyValid)) {
    NLPixMap* destinationAlpha = destination->GetAlphaMap(0);
    if (!destinationAlpha) FailWithError(memFullErr);
    DeinterlacePixels(sourceAlpha, destinationAlpha, keepFirst);
  } else if (NLPixMap* destinationAlpha = destination->GetAlphaMap(kAlphaOnlyValid)) {
    FillEightBitRect(destinationAlpha, destinationAlpha->GetBounds(), 255);
  }
}

void CopyField(NLPixMap* source, NLPixMap* destination, int32_t sourceField,
               int32_t destinationField) {
  if (!source || !destination) FailWithError(paramErr);
  const auto isField = [](int32_t f) { return f == 1 || f == 2; };
  if (!isField(sourceField) || !isField(destinationField)) FailWithError(paramErr);
  if (source == destination && sourceField == destinationField) return;
  CopyFieldPixels(source, destination, sourceField, destinationField);
  if (NLPixMap* sourceAlpha = source->GetAlphaMap(kAlphaOnlyValid)) {
    NLPixMap* destinationAlpha = destination->GetAlphaMap(0);
    if (!destinationAlpha) FailWithError(memFullErr);
    CopyFieldPixels(sourceAlpha, destinationAlpha, sourceField, destinationField);
  } else if (NLPixMap* destinationAlpha = destination->GetAlphaMap(kAlphaOnlyValid)) {
    FillFieldRows(destinationAlpha, destinationField, 255);
  }
}

void SwapFieldDominance(NLPixMap* a, NLPixMap* b) {
  if (!a || !b) FailWithError(memFullErr);
  a->SetFieldMode(kWholeFrame);
  if (a != b) {
    b->SetFieldMode(kWholeFrame);
    DeinterlaceCopy(a, b, 1);  // b: a's first field, the second rebuilt from it
    DeinterlaceCopy(a, a, 2);  // a: the first field rebuilt from the second
    CopyField(a, b, 1, 1);
    return;
  }
  // One map: a copy keeps what the first rebuild overwrites. It is made
  // like a (a grey map for a grey one, a planar buffer for a planar one),
  // so that the whole copy into it is of one format.
  const Rect bounds = a->GetBounds();
  std::unique_ptr<NLPixMap> copy;
  CTabHandle table = a->HasPlanarBuffer() ? nullptr : a->GetColorTable();
  try {
    copy = std::make_unique<NLPixMap>(int16_t(bounds.right - bounds.left),
                                      int16_t(bounds.bottom - bounds.top),
                                      a->HasPlanarBuffer() ? int16_t(32) : a->GetDepth(), table);
  } catch (const std::bad_alloc&) {
    if (table) DisposeCTable(table);
    FailWithError(memFullErr);
  } catch (...) {
    if (table) DisposeCTable(table);
    throw;
  }
  if (table) DisposeCTable(table);
  copy->SetFormatCode(a->HasPlanarBuffer() ? kFormatCode32Bit : a->GetFormatCode());
  if (a->HasPlanarBuffer()) {
    int16_t frameWidth = 0, frameHeight = 0;
    GetPlanarFrameSize(0, &frameWidth, &frameHeight);
    copy->AllocPlanarBuffer(frameWidth, frameHeight);
  }
  CopyPixMapContents(a, copy.get());
  DeinterlaceCopy(a, a, 1);
  DeinterlaceCopy(copy.get(), copy.get(), 2);
  CopyField(copy.get(), a, 1, 1);
}

Rect RectToFieldLines(NLPixMap* map, const Rect& in) {
  if (!map) FailWithError(memFullErr);
  Rect out = in;
  const int32_t mode = map->GetFieldMode();
  if (mode != kFirstField && mode != kSecondField) return out;
  const auto line = [mode](int16_t v) {
    int32_t x = v;
    const bool odd = (x & 1) != 0;
    if (mode == kFirstField && odd) ++x;    // up to even
    if (mode == kSecondField && !odd) ++x;  // up to odd
    return int16_t(x >> 1);
  };
  out.top = line(in.top);
  out.bottom = line(in.bottom);
  return out;
}

}  // namespace pixelservices

// ---------------------------------------------------------------- guarded entries

int32_t HostCopyPixMapContents(NLPixMap* source, NLPixMap* destination) {
  return RunPixelService([&] { pixelservices::CopyPixMapContents(source, destination); });
}

int32_t HostCopyPixMapRect(NLPixMap* source, NLPixMap* destination, const Rect* sourceRect,
                           const Rect* destinationRect) {
  return RunPixelService([&] {
    if (!sourceRect || !destinationRect) FailWithError(paramErr);
    pixelservices::CopyPixMapRect(source, destination, *sourceRect, *destinationRect);
  });
}

int32_t HostDeinterlaceCopy(NLPixMap* source, NLPixMap* destination, int32_t fieldFlag) {
  return RunPixelService([&] { pixelservices::DeinterlaceCopy(source, destination, fieldFlag); });
}

int32_t HostCopyField(NLPixMap* source, NLPixMap* destination, int32_t sourceField,
                      int32_t destinationField) {
  return RunPixelService(
      [&] { pixelservices::CopyField(source, destination, sourceField, destinationField); });
}

int32_t HostSwapFieldDominance(NLPixMap* a, NLPixMap* b) {
  return RunPixelService([&] { pixelservices::SwapFieldDominance(a, b); });
}

int32_t HostRectToFieldLines(NLPixMap* map, const Rect* in, Rect* out) {
  return RunPixelService([&] {
    if (!in || !out) FailWithError(paramErr);
    *out = pixelservices::RectToFieldLines(map, *in);
  });
}

// ---------------------------------------------------------------- matrix resampler

int32_t MatrixResamplePixMap(NLPixMap* destination, NLPixMap* source) {
  return RunPixelService([&] {
    PixelLocks locks;
    locks.Add(destination);
    locks.Add(source);
    const PixelView d = ViewOf(destination), s = ViewOf(source);
    // Only 32-bit destinations are drawn here; a planar one would need a
    // 32-bit source converted on the way, which no caller asks for.
    if (d.kind != PixelKind::k32Bit) FailWithError(paramErr);
    const bool grey = s.kind == PixelKind::k8Bit && source->IsGrayscale();
    if (s.kind != PixelKind::k32Bit && !grey) FailWithError(paramErr);
    const Rect dBounds = BoundsOfView(d), sBounds = BoundsOfView(s);
    if (EmptyRect(&dBounds) || EmptyRect(&sBounds)) return;
    // Source column of every destination column, source row of every row
    // (rows snap to even ones: the picture is taken from one field).
    std::vector<int32_t> cols(size_t(d.width)), rows(size_t(d.height));
    for (int32_t i = 0; i < d.width; ++i) {
      Point p{int16_t(d.d.top), int16_t(d.d.left + i)};
      MapPt(&p, &dBounds, &sBounds);
      cols[size_t(i)] = std::clamp<int32_t>(p.h, s.d.left, s.d.right - 1) - s.d.left;
    }
    for (int32_t i = 0; i < d.height; ++i) {
      Point p{int16_t(d.d.top + i), int16_t(d.d.left)};
      MapPt(&p, &dBounds, &sBounds);
      rows[size_t(i)] = std::clamp<int32_t>(p.v & ~1, s.d.top, s.d.bottom - 1) - s.d.top;
    }
    PixelView a;
    NLPixMap* alpha = grey ? source->GetAlphaMap(kAlphaOnlyValid) : nullptr;
    if (alpha) {
      locks.Add(alpha);
      a = ViewOf(alpha);
      if (a.kind != PixelKind::k8Bit || a.width < s.width || a.height < s.height) alpha = nullptr;
    }
    for (int32_t y = 0; y < d.height; ++y) {
      uint8_t* out = d.Row(y);
      const uint8_t* in = s.Row(rows[size_t(y)]);
      const uint8_t* alphaRow = alpha ? a.Row(rows[size_t(y)]) : nullptr;
      for (int32_t x = 0; x < d.width; ++x) {
        const int32_t sx = cols[size_t(x)];
        uint8_t* q = out + ptrdiff_t(x) * 4;
        if (!grey) {
          std::memcpy(q, in + ptrdiff_t(sx) * 4, 4);
          continue;
        }
        int32_t value = 255 - in[sx];
        if (alphaRow) value = (WidenOver(alphaRow[sx]) * value) >> 8;
        q[0] = q[1] = q[2] = uint8_t(value);
      }
    }
  });
}
