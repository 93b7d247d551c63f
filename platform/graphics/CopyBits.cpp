// CopyBits: rectangle copies between maps of any depth, with nearest-pixel
// scaling, a mask region and the port's colours.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "graphics/GWorld.h"
#include "graphics/PixelAccess.h"

namespace {

using gfx::Fmt;
using gfx::MapView;
using gfx::Px;

constexpr int kOutside = INT_MIN;

// For each destination coordinate in [lo, hi), the source coordinate whose
// pixel it shows (the one under the destination pixel's centre), or
// kOutside where that falls outside the source map.
std::vector<int> Samples(int lo, int hi, int dstLo, long dstSize, int srcLo, long srcSize,
                         int srcMin, int srcMax) {
  std::vector<int> out;
  out.reserve(size_t(std::max(0, hi - lo)));
  for (int d = lo; d < hi; ++d) {
    long s = srcLo + ((2L * (d - dstLo) + 1) * srcSize) / (2 * dstSize);
    out.push_back(s >= srcMin && s < srcMax ? int(s) : kOutside);
  }
  return out;
}

bool IsIndexed(Fmt f) { return f == Fmt::k1 || f == Fmt::k8; }

}  // namespace

void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect,
              const Rect* dstRect, int16_t mode, RgnHandle maskRgn) {
  gfx::SetQDError(noErr);
  MapView s, d;
  if (!srcRect || !dstRect || !gfx::DescribeBitMap(srcBits, &s) ||
      !gfx::DescribeBitMap(dstBits, &d)) {
    gfx::SetQDError(paramErr);
    return;
  }
  int base = mode & ~ditherCopy;
  if (base != srcCopy && base != notSrcCopy && base != transparent) {
    gfx::SetQDError(paramErr);
    return;
  }
  if (EmptyRect(srcRect) || EmptyRect(dstRect) || EmptyRect(&s.bounds) || EmptyRect(&d.bounds))
    return;

  Rect area;
  if (!SectRect(dstRect, &d.bounds, &area)) return;
  std::vector<int> xs =
      Samples(area.left, area.right, dstRect->left, long(dstRect->right) - dstRect->left,
              srcRect->left, long(srcRect->right) - srcRect->left, s.bounds.left, s.bounds.right);
  std::vector<int> ys =
      Samples(area.top, area.bottom, dstRect->top, long(dstRect->bottom) - dstRect->top,
              srcRect->top, long(srcRect->bottom) - srcRect->top, s.bounds.top, s.bounds.bottom);

  bool masked = maskRgn != nullptr;
  std::vector<Rect> maskRects;
  if (masked) {
    maskRects = gfx::RegionRects(maskRgn);
    if (maskRects.empty()) return;  // an empty mask lets nothing through
  }

  // Copying within one map: read from a snapshot of the source rows so
  // that overlapping or scaled copies never read pixels they already wrote.
  std::vector<uint8_t> snapshot;
  if (s.base == d.base) {
    int lo = INT_MAX, hi = INT_MIN;
    for (int y : ys)
      if (y != kOutside) {
        lo = std::min(lo, y);
        hi = std::max(hi, y);
      }
    if (lo > hi) return;
    size_t lastRow = size_t((long(s.bounds.right) - s.bounds.left) * s.Bits() + 7) / 8;
    snapshot.assign(s.Row(lo), s.Row(hi) + lastRow);
    s.base = snapshot.data();
    s.bounds.top = int16_t(lo);
    s.bounds.bottom = int16_t(hi + 1);
  }

  gfx::Palette spal, dpal;
  if (IsIndexed(s.fmt)) spal.Load(s.table, s.Bits());
  if (IsIndexed(d.fmt)) dpal.Load(d.table, d.Bits());

  RGBColor fore, back;
  gfx::CurrentPortColours(&fore, &back);
  Px fg = gfx::ToPx(fore), bg = gfx::ToPx(back);
  bool colourize = base == srcCopy && !(fg.r == 0 && fg.g == 0 && fg.b == 0 && bg.r == 255 &&
                                        bg.g == 255 && bg.b == 255);
  // Pixels can move as they are when nothing about their colour changes.
  bool raw = base == srcCopy && !colourize && s.fmt == d.fmt &&
             (!IsIndexed(s.fmt) || spal.SameColours(dpal));
  bool contiguous = !masked && !xs.empty() && xs.front() != kOutside && xs.back() != kOutside &&
                    xs.back() - xs.front() == int(xs.size()) - 1;
  size_t bpp = size_t(s.Bits() / 8);

  std::vector<uint8_t> inMask(xs.size(), 1);
  for (size_t row = 0; row < ys.size(); ++row) {
    int sy = ys[row];
    if (sy == kOutside) continue;
    int dy = area.top + int(row);
    if (masked) {
      std::fill(inMask.begin(), inMask.end(), 0);
      for (const Rect& r : maskRects) {
        if (dy < r.top || dy >= r.bottom) continue;
        int from = std::max<int>(r.left, area.left), to = std::min<int>(r.right, area.right);
        for (int x = from; x < to; ++x) inMask[size_t(x - area.left)] = 1;
      }
    }
    if (raw && s.fmt != Fmt::k1) {
      const uint8_t* srow = s.Row(sy);
      uint8_t* drow = d.Row(dy);
      if (contiguous) {
        std::memcpy(drow + size_t(area.left - d.bounds.left) * bpp,
                    srow + size_t(xs.front() - s.bounds.left) * bpp, xs.size() * bpp);
        continue;
      }
      for (size_t i = 0; i < xs.size(); ++i) {
        if (xs[i] == kOutside || !inMask[i]) continue;
        std::memcpy(drow + size_t(area.left + int(i) - d.bounds.left) * bpp,
                    srow + size_t(xs[i] - s.bounds.left) * bpp, bpp);
      }
      continue;
    }
    for (size_t i = 0; i < xs.size(); ++i) {
      if (xs[i] == kOutside || !inMask[i]) continue;
      Px c = gfx::ReadPixel(s, spal, xs[i], sy);
      if (base == notSrcCopy) {
        c.r = uint8_t(~c.r);
        c.g = uint8_t(~c.g);
        c.b = uint8_t(~c.b);
      } else if (base == transparent) {
        if (gfx::SameColour(c, bg)) continue;
      } else if (colourize) {
        // Black takes the foreground colour, white the background colour,
        // bit by bit in between.
        c.r = uint8_t((~c.r & fg.r) | (c.r & bg.r));
        c.g = uint8_t((~c.g & fg.g) | (c.g & bg.g));
        c.b = uint8_t((~c.b & fg.b) | (c.b & bg.b));
      }
      gfx::WritePixel(d, dpal, area.left + int(i), dy, c);
    }
  }
}
