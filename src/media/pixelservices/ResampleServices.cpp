#include "media/pixelservices/ResampleServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/Failure.h"
#include "media/MediaErrors.h"
#include "media/NLPixMap.h"

namespace {

constexpr int32_t kShift = 10;
constexpr int32_t kOne = 1 << kShift;
constexpr int32_t kHalf = kOne / 2;

bool draftRender = false;

// The four bilinear weights of fractions fx (to the right) and fy (down).
struct Weights {
  int32_t w00, w01, w10, w11;
};
inline Weights WeightsOf(int32_t fx, int32_t fy) {
  return {((kOne - fx) * (kOne - fy)) >> kShift, (fx * (kOne - fy)) >> kShift,
          ((kOne - fx) * fy) >> kShift, (fx * fy) >> kShift};
}
inline uint8_t Mix(const Weights& w, int32_t p00, int32_t p01, int32_t p10, int32_t p11) {
  return uint8_t((p00 * w.w00 + p01 * w.w01 + p10 * w.w10 + p11 * w.w11 + kHalf) >> kShift);
}

// The four bytes of a pixel mixed with its right neighbour and the two
// pixels below (p01 = p00 + 4, p11 = p10 + 4), exactly as Mix would make
// each.
// Without vector instructions: bytes 0 and 2, then 1 and 3, each pair in
// the two 32-bit halves of a 64-bit word. A byte times a
// weight of at most 1024, four of them and the rounding half, stays below
// 2^18, so the halves never carry into each other and every byte comes out
// as Mix would make it.
#if !defined(__SSE2__)
inline uint64_t EvenBytes(uint32_t p) { return (p & 0xFFu) | (uint64_t(p & 0xFF0000u) << 16); }
inline uint64_t OddBytes(uint32_t p) {
  return ((p >> 8) & 0xFFu) | (uint64_t(p & 0xFF000000u) << 8);
}
inline uint32_t Load(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
#endif
inline void MixPixel(const Weights& w, const uint8_t* p00, const uint8_t* p10, uint8_t* out) {
#if defined(__SSE2__)
  // Each byte of p00 beside the same byte of its right neighbour (and of
  // p10 beside its own), widened to 16 bits; one multiply-add per row gives
  // p00 x w00 + p01 x w01 for all four bytes in 32 bits.
  const __m128i zero = _mm_setzero_si128();
  const __m128i row0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p00));
  const __m128i row1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p10));
  const __m128i top = _mm_unpacklo_epi8(_mm_unpacklo_epi8(row0, _mm_srli_si128(row0, 4)), zero);
  const __m128i bottom = _mm_unpacklo_epi8(_mm_unpacklo_epi8(row1, _mm_srli_si128(row1, 4)), zero);
  const __m128i wTop = _mm_set1_epi32(int(uint32_t(w.w00) | (uint32_t(w.w01) << 16)));
  const __m128i wBottom = _mm_set1_epi32(int(uint32_t(w.w10) | (uint32_t(w.w11) << 16)));
  __m128i sum = _mm_add_epi32(_mm_madd_epi16(top, wTop), _mm_madd_epi16(bottom, wBottom));
  sum = _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(kHalf)), kShift);
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(sum, zero), zero);
  const uint32_t v = uint32_t(_mm_cvtsi128_si32(bytes));
#else
  constexpr uint64_t kHalves = uint64_t(kHalf) | (uint64_t(kHalf) << 32);
  const uint32_t a = Load(p00), b = Load(p00 + 4), c = Load(p10), d = Load(p10 + 4);
  const uint64_t even = (EvenBytes(a) * uint64_t(w.w00) + EvenBytes(b) * uint64_t(w.w01) +
                         EvenBytes(c) * uint64_t(w.w10) + EvenBytes(d) * uint64_t(w.w11) + kHalves) >>
                        kShift;
  const uint64_t odd = (OddBytes(a) * uint64_t(w.w00) + OddBytes(b) * uint64_t(w.w01) +
                        OddBytes(c) * uint64_t(w.w10) + OddBytes(d) * uint64_t(w.w11) + kHalves) >>
                       kShift;
  const uint32_t v = uint32_t(even & 0xFFu) | uint32_t((odd & 0xFFu) << 8) |
                     uint32_t(((even >> 32) & 0xFFu) << 16) | uint32_t(((odd >> 32) & 0xFFu) << 24);
#endif
  std::memcpy(out, &v, 4);
}

// A float truncated towards zero, kept inside a range any pixel index fits
// (so that huge values and non-numbers cannot overflow the conversion).
int32_t Truncate(double v) {
  if (!(v > -1e6)) return -1000000;
  if (v > 1e6) return 1000000;
  return int32_t(v);
}

bool Is32Bit(const PixelView& v) {
  return v.kind == PixelKind::k32Bit && v.d.format == kFormatCode32Bit;
}

// The pixels of a view copied aside, for a map that is read and written by
// one call: the view then reads the copy.
class Snapshot {
 public:
  void Take(PixelView* v, int32_t bytesPerPixel) {
    const size_t row = size_t(v->width) * size_t(bytesPerPixel);
    bytes_.resize(row * size_t(v->height));
    for (int32_t y = 0; y < v->height; ++y) std::memcpy(bytes_.data() + row * y, v->Row(y), row);
    v->d.base = bytes_.data();
    v->d.rowBytes = int32_t(row);
  }

 private:
  std::vector<uint8_t> bytes_;
};

// Field modes set to 0 for the call and put back on every path.
class WholeFrames {
 public:
  WholeFrames(NLPixMap* a, NLPixMap* b) : a_(a), b_(b), modeA_(a->GetFieldMode()),
                                          modeB_(b->GetFieldMode()) {
    a_->SetFieldMode(kWholeFrame);
    b_->SetFieldMode(kWholeFrame);
  }
  ~WholeFrames() {
    b_->SetFieldMode(modeB_);
    a_->SetFieldMode(modeA_);
  }
  WholeFrames(const WholeFrames&) = delete;
  WholeFrames& operator=(const WholeFrames&) = delete;
  int32_t ModeOfSecond() const { return modeB_; }

 private:
  NLPixMap* a_;
  NLPixMap* b_;
  int32_t modeA_, modeB_;
};

void Warp(const float* ys, const float* xs, int32_t row, int32_t column, bool bilinear,
          NLPixMap* source, NLPixMap* destination) {
  if (!source || !destination) FailWithError(memFullErr);
  if (!ys || !xs) FailWithError(paramErr);
  NLPixMap* sourceAlpha = source->GetAlphaMap(0);
  NLPixMap* destinationAlpha = destination->GetAlphaMap(0);
  if (!sourceAlpha || !destinationAlpha) FailWithError(memFullErr);
  PixelLocks locks;
  locks.Add(source);
  locks.Add(destination);
  locks.Add(sourceAlpha);
  locks.Add(destinationAlpha);
  PixelView s = ViewOf(source), d = ViewOf(destination);
  PixelView sa = ViewOf(sourceAlpha), da = ViewOf(destinationAlpha);
  if (!Is32Bit(s) || !Is32Bit(d)) FailWithError(paramErr);
  if (sa.kind != PixelKind::k8Bit || da.kind != PixelKind::k8Bit || sa.width < s.width ||
      sa.height < s.height || da.width < d.width || da.height < d.height)
    FailWithError(paramErr);
  if (row < -1 || row >= d.height || column < -1 || column >= d.width) FailWithError(paramErr);
  Snapshot pixels, alpha;
  if (source == destination) {
    pixels.Take(&s, 4);
    alpha.Take(&sa, 1);
  }
  const int32_t rowFrom = row < 0 ? 0 : row, rowTo = row < 0 ? d.height : row + 1;
  const int32_t colFrom = column < 0 ? 0 : column, colTo = column < 0 ? d.width : column + 1;
  const bool nearestOnly = !bilinear || IsDraftRender();
  const float width = float(s.width), height = float(s.height);
  const float lastX = width - 1, lastY = height - 1;
  // Locals, not the views' fields: stores through byte pointers would
  // otherwise make every field be read again for every pixel.
  const uint8_t* const pixels0 = s.d.base;
  const uint8_t* const alpha0 = sa.d.base;
  const ptrdiff_t pixelStride = s.d.rowBytes, alphaStride = sa.d.rowBytes;
  const float* yAt = ys;
  const float* xAt = xs;
  for (int32_t y = rowFrom; y < rowTo; ++y) {
    uint8_t* const out = d.Row(y);
    uint8_t* const outAlpha = da.Row(y);
    for (int32_t x = colFrom; x < colTo; ++x) {
      const float fxv = *xAt++, fyv = *yAt++;
      if (!(fxv >= 0 && fyv >= 0 && fxv < width && fyv < height)) continue;
      // x x 1024 is exact in floats and below 2^25: its whole part holds the
      // column and the fraction's 10 bits at once (likewise for rows).
      const int32_t xf = int32_t(fxv * float(kOne)), yf = int32_t(fyv * float(kOne));
      const int32_t ix = xf >> kShift, iy = yf >> kShift;
      const uint8_t* p00 = pixels0 + iy * pixelStride + ptrdiff_t(ix) * 4;
      const uint8_t* a00 = alpha0 + iy * alphaStride + ix;
      uint8_t* q = out + ptrdiff_t(x) * 4;
      if (nearestOnly || !(fxv < lastX && fyv < lastY)) {
        std::memcpy(q, p00, 4);
        outAlpha[x] = *a00;
        continue;
      }
      const Weights w = WeightsOf(xf & (kOne - 1), yf & (kOne - 1));
      const uint8_t* p10 = p00 + pixelStride;
      const uint8_t* a10 = a00 + alphaStride;
      MixPixel(w, p00, p10, q);
      outAlpha[x] = Mix(w, a00[0], a00[1], a10[0], a10[1]);
    }
  }
}

}  // namespace

void SetDraftRender(bool draft) { draftRender = draft; }
bool IsDraftRender() { return draftRender; }

namespace pixelservices {

void Resample(NLPixMap* destination, NLPixMap* source, const HostFloatRect& rect) {
  if (!source || !destination) FailWithError(memFullErr);
  PixelLocks locks;
  locks.Add(destination);
  locks.Add(source);
  const PixelView d = ViewOf(destination);
  PixelView s = ViewOf(source);
  if (!Is32Bit(s) || !Is32Bit(d)) FailWithError(paramErr);
  // The column and row tables are made for frames up to this size; a
  // larger destination is refused rather than served partly.
  if (d.width > kResampleTableEntries || d.height > kResampleTableEntries) FailWithError(paramErr);
  const float rw = rect.right - rect.left, rh = rect.bottom - rect.top;
  if (!std::isfinite(rect.left) || !std::isfinite(rect.top) || !std::isfinite(rw) ||
      !std::isfinite(rh) || !(rw > 0) || !(rh > 0))
    FailWithError(paramErr);
  if (s.width <= 0 || s.height <= 0) return;
  const float sx = float(s.width) / rw, sy = float(s.height) / rh;
  const int32_t x0 = std::max(0, Truncate(double(rect.left) - 1));
  const int32_t x1 = std::min(d.width, Truncate(double(rect.left) + rw + 1));
  const int32_t y0 = std::max(0, Truncate(double(rect.top) - 1));
  const int32_t y1 = std::min(d.height, Truncate(double(rect.top) + rh + 1));
  if (x0 >= x1 || y0 >= y1) return;
  Snapshot copy;
  if (source == destination) copy.Take(&s, 4);

  // Per column: its source column (-1: none) and horizontal fraction.
  struct Column {
    int32_t ix, wx;
  };
  std::vector<Column> columns(size_t(x1 - x0));
  for (int32_t x = x0; x < x1; ++x) {
    const float fx = (float(x) - rect.left) * sx;
    Column& c = columns[size_t(x - x0)];
    if (!(fx >= 0) || fx >= float(s.width)) {
      c = {-1, 0};
      continue;
    }
    c.ix = int32_t(fx);
    c.wx = int32_t((fx - float(c.ix)) * float(kOne));
  }
  // Locals, not the views' fields: stores through byte pointers would
  // otherwise make every field be read again for every pixel.
  const int32_t sourceHeight = s.height, lastPair = s.width - 2;
  const Column* const firstColumn = columns.data();
  for (int32_t y = y0; y < y1; ++y) {
    const float fy = (float(y) - rect.top) * sy;
    if (!(fy >= 0) || fy >= float(sourceHeight)) continue;
    const int32_t iy = int32_t(fy);
    const int32_t wy = int32_t((fy - float(iy)) * float(kOne));
    const bool hasBelow = iy <= sourceHeight - 2;
    const uint8_t* const in = s.Row(iy);
    const uint8_t* const below = hasBelow ? s.Row(iy + 1) : in;
    uint8_t* const out = d.Row(y);
    for (int32_t x = x0; x < x1; ++x) {
      const Column& c = firstColumn[x - x0];
      if (c.ix < 0) continue;
      const uint8_t* p00 = in + ptrdiff_t(c.ix) * 4;
      uint8_t* q = out + ptrdiff_t(x) * 4;
      if ((c.wx == 0 && wy == 0) || !hasBelow || c.ix > lastPair) {
        std::memcpy(q, p00, 4);
        continue;
      }
      // Every byte is written, whatever the first one comes to: a blue of
      // 0 is as much a colour as any other.
      const Weights w = WeightsOf(c.wx, wy);
      const uint8_t* p10 = below + ptrdiff_t(c.ix) * 4;
      MixPixel(w, p00, p10, q);
    }
  }
}

void Stretch(NLPixMap* source, NLPixMap* destination, const Rect& sourceRect,
             const Rect& destinationRect) {
  if (!source || !destination) FailWithError(memFullErr);
  WholeFrames frames(source, destination);
  const int32_t writtenField = frames.ModeOfSecond();
  PixelLocks locks;
  locks.Add(source);
  locks.Add(destination);
  PixelView s = ViewOf(source);
  const PixelView d = ViewOf(destination);
  if (!Is32Bit(s) || !Is32Bit(d)) FailWithError(paramErr);
  NLPixMap* sourceAlpha = source->GetAlphaMap(kAlphaOnlyValid);
  NLPixMap* destinationAlpha = nullptr;
  PixelView sa, da;
  if (sourceAlpha) {
    destinationAlpha = destination->GetAlphaMap(kAlphaOnlyValid);
    if (!destinationAlpha) FailWithError(memFullErr);
    locks.Add(sourceAlpha);
    locks.Add(destinationAlpha);
    sa = ViewOf(sourceAlpha);
    da = ViewOf(destinationAlpha);
    if (destinationAlpha->GetFormatCode() != kFormatCode8Bit || da.kind != PixelKind::k8Bit ||
        sa.kind != PixelKind::k8Bit || sa.width < s.width || sa.height < s.height ||
        da.width < d.width || da.height < d.height)
      FailWithError(paramErr);
  }

  // The source rectangle clipped to the source, relative to its pixels.
  const int32_t sl = std::max<int32_t>(sourceRect.left, s.d.left) - s.d.left;
  const int32_t st = std::max<int32_t>(sourceRect.top, s.d.top) - s.d.top;
  const int32_t sr = std::min<int32_t>(sourceRect.right, s.d.right) - s.d.left;
  const int32_t sb = std::min<int32_t>(sourceRect.bottom, s.d.bottom) - s.d.top;
  const int32_t dw = int32_t(destinationRect.right) - destinationRect.left;
  const int32_t dh = int32_t(destinationRect.bottom) - destinationRect.top;
  if (sl >= sr || st >= sb || dw <= 0 || dh <= 0) return;
  Snapshot pixels, alpha;
  if (source == destination) {
    pixels.Take(&s, 4);
    if (sourceAlpha) alpha.Take(&sa, 1);
  }

  // Per destination column (row): the source column (row) and its fraction.
  struct Step {
    int32_t at, fraction;
  };
  const auto steps = [](int32_t from, int32_t length, int32_t count) {
    std::vector<Step> out(static_cast<size_t>(count));
    const float scale = float(length) / float(count);
    for (int32_t i = 0; i < count; ++i) {
      const float f = float(i) * scale;
      const int32_t whole = std::min(int32_t(f), length - 1);
      out[size_t(i)] = {from + whole, int32_t(double(f - float(whole)) * 1024.0)};
    }
    return out;
  };
  const std::vector<Step> cols = steps(sl, sr - sl, dw), rows = steps(st, sb - st, dh);
  // Only the part of the destination rectangle inside the map is walked.
  const int32_t dLeft = d.d.left, dTop = d.d.top;
  const int32_t rowFrom = std::max(0, dTop - destinationRect.top);
  const int32_t rowTo = std::min(dh, dTop + d.height - destinationRect.top);
  const int32_t colFrom = std::max(0, dLeft - destinationRect.left);
  const int32_t colTo = std::min(dw, dLeft + d.width - destinationRect.left);
  for (int32_t i = rowFrom; i < rowTo; ++i) {
    const int32_t y = destinationRect.top + i - dTop;
    if ((writtenField == kFirstField && (y & 1) != 0) ||
        (writtenField == kSecondField && (y & 1) == 0))
      continue;
    const Step& r = rows[size_t(i)];
    const int32_t r1 = std::min(r.at + 1, sb - 1);
    const uint8_t* in = s.Row(r.at);
    const uint8_t* below = s.Row(r1);
    uint8_t* out = d.Row(y);
    for (int32_t j = colFrom; j < colTo; ++j) {
      const int32_t x = destinationRect.left + j - dLeft;
      const Step& c = cols[size_t(j)];
      const int32_t c1 = std::min(c.at + 1, sr - 1);
      uint8_t* q = out + ptrdiff_t(x) * 4;
      if (c.fraction == 0 && r.fraction == 0) {
        std::memcpy(q, in + ptrdiff_t(c.at) * 4, 4);
        if (sourceAlpha) da.Row(y)[x] = sa.Row(r.at)[c.at];
        continue;
      }
      const Weights w = WeightsOf(c.fraction, r.fraction);
      const uint8_t* p00 = in + ptrdiff_t(c.at) * 4;
      const uint8_t* p01 = in + ptrdiff_t(c1) * 4;
      const uint8_t* p10 = below + ptrdiff_t(c.at) * 4;
      const uint8_t* p11 = below + ptrdiff_t(c1) * 4;
      for (int b = 0; b < 3; ++b) q[b] = Mix(w, p00[b], p01[b], p10[b], p11[b]);
      q[3] = 0;
      if (sourceAlpha) {
        const uint8_t* a0 = sa.Row(r.at);
        const uint8_t* a1 = sa.Row(r1);
        da.Row(y)[x] = Mix(w, a0[c.at], a0[c1], a1[c.at], a1[c1]);
      }
    }
  }
}

}  // namespace pixelservices

int32_t HostResample(NLPixMap* destination, NLPixMap* source, const HostFloatRect* rect) {
  return RunPixelService([&] {
    if (!rect) FailWithError(paramErr);
    pixelservices::Resample(destination, source, *rect);
  });
}

int32_t HostWarpByCoordinateMaps(const float* yArray, const float* xArray, int32_t row,
                                 int32_t column, int32_t bilinear, intptr_t /*reserved*/,
                                 NLPixMap* source, NLPixMap* destination) {
  return RunPixelService(
      [&] { Warp(yArray, xArray, row, column, bilinear != 0, source, destination); });
}

int32_t HostStretchRect(NLPixMap* source, NLPixMap* destination, const Rect* sourceRect,
                      const Rect* destinationRect) {
  return RunPixelService([&] {
    if (!sourceRect || !destinationRect) FailWithError(paramErr);
    pixelservices::Stretch(source, destination, *sourceRect, *destinationRect);
  });
}
