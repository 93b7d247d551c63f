/*
 * Does rectangle arithmetic in 16-bit coordinates and keeps regions as plain lists of rectangles
 * in a handle. Sums are made in long and clamped, so a coordinate stops at the edge of the range
 * instead of wrapping. Region calls that build on old contents copy the list out with RectsOf,
 * change the copy and write it back with Store, which also recomputes the bounding box; this is
 * what lets a destination be one of the sources. Failures are reported through SetQDError.
 */
#include "graphics/Rects.h"

#include <algorithm>
#include <cstring>

#include "graphics/PixelAccess.h"

namespace {

int16_t Clamp16(long v) { return int16_t(std::clamp<long>(v, INT16_MIN, INT16_MAX)); }

// Floor division: points left of or above the source map to the same side.
long FloorDiv(long a, long b) {
  // C++ division rounds towards zero; this steps down when the signs differ and a remainder is
  // left, so -3 / 2 gives -2 and not -1.
  long q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Scales the offset from the source's low edge. From 10..20 to 0..5, 15 maps to 25 / 10 = 2 and 9
// maps to -5 / 10, rounded down to -1. srcSize must not be zero, which MapPt ensures by refusing
// an empty source.
int16_t MapCoord(int16_t c, int16_t srcLo, int16_t srcHi, int16_t dstLo, int16_t dstHi) {
  long srcSize = long(srcHi) - srcLo;
  long dstSize = long(dstHi) - dstLo;
  return Clamp16(FloorDiv((long(c) - srcLo) * dstSize, srcSize) + dstLo);
}

// Region handles hold the header and then their rectangles.
constexpr size_t kRegionHeader = sizeof(RegionRecord);
// rgnSize has 16 bits: with a 10-byte header and 8 bytes a rectangle, 8190 rectangles fit.
constexpr size_t kMaxRegionRects = (0xFFFF - kRegionHeader) / sizeof(Rect);

// Takes the smaller of what rgnSize claims and what the handle holds, so RectsOf never copies past
// the block.
size_t RectCount(RgnHandle rgn) {
  if (!rgn || !*rgn) return 0;
  Size have = GetHandleSize(reinterpret_cast<Handle>(rgn));
  size_t claimed =
      (*rgn)->rgnSize > kRegionHeader ? ((*rgn)->rgnSize - kRegionHeader) / sizeof(Rect) : 0;
  size_t held = have > Size(kRegionHeader) ? (size_t(have) - kRegionHeader) / sizeof(Rect) : 0;
  return std::min(claimed, held);
}

std::vector<Rect> RectsOf(RgnHandle rgn) {
  std::vector<Rect> out(RectCount(rgn));
  if (!out.empty())
    std::memcpy(out.data(), reinterpret_cast<const char*>(*rgn) + kRegionHeader,
                out.size() * sizeof(Rect));
  return out;
}

// Replaces the region's contents. A list that is too long or does not fit in memory sets an error
// and leaves the region empty where its header fits, not half written.
void Store(RgnHandle rgn, const std::vector<Rect>& rects) {
  if (!rgn) return;
  if (rects.size() > kMaxRegionRects) {
    gfx::SetQDError(rgnTooBigErr);
    // Recurses just once, since an empty list is within the limit.
    Store(rgn, {});
    return;
  }
  Handle h = reinterpret_cast<Handle>(rgn);
  size_t size = kRegionHeader + rects.size() * sizeof(Rect);
  // Resizing can move the block, so the handle is dereferenced for writing only afterwards.
  SetHandleSize(h, Size(size));
  if (MemError() != noErr || GetHandleSize(h) < Size(size)) {
    gfx::SetQDError(memFullErr);
    if (GetHandleSize(h) >= Size(kRegionHeader))
      **rgn = RegionRecord{uint16_t(kRegionHeader), Rect{}};
    return;
  }
  // The box starts from the first rectangle; starting from zeros would stretch it to the origin.
  Rect box{};
  bool any = false;
  for (const Rect& r : rects) {
    if (!any) {
      box = r;
      any = true;
    } else {
      box.top = std::min(box.top, r.top);
      box.left = std::min(box.left, r.left);
      box.bottom = std::max(box.bottom, r.bottom);
      box.right = std::max(box.right, r.right);
    }
  }
  **rgn = RegionRecord{uint16_t(size), box};
  if (!rects.empty()) std::memcpy(*h + kRegionHeader, rects.data(), rects.size() * sizeof(Rect));
}

}  // namespace

void SetPt(Point* pt, int16_t h, int16_t v) {
  // The arguments come horizontal first, the record is vertical first.
  if (pt) *pt = Point{v, h};
}

void SetRect(Rect* r, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  if (r) *r = Rect{top, left, bottom, right};
}

void OffsetRect(Rect* r, int16_t dh, int16_t dv) {
  // Each edge is clamped on its own, so a rectangle pushed against the limit shrinks: left 32700
  // and right 32760 moved by 100 both become 32767, which is empty.
  if (!r) return;
  *r = Rect{Clamp16(long(r->top) + dv), Clamp16(long(r->left) + dh), Clamp16(long(r->bottom) + dv),
            Clamp16(long(r->right) + dh)};
}

void InsetRect(Rect* r, int16_t dh, int16_t dv) {
  if (!r) return;
  *r = Rect{Clamp16(long(r->top) + dv), Clamp16(long(r->left) + dh), Clamp16(long(r->bottom) - dv),
            Clamp16(long(r->right) - dh)};
  // Edges that meet or cross give the all-zero rectangle: insetting 0..8 by 5 would leave 5..3.
  if (EmptyRect(r)) *r = Rect{};
}

Boolean SectRect(const Rect* a, const Rect* b, Rect* dst) {
  Rect out{};
  if (a && b) {
    out = Rect{std::max(a->top, b->top), std::max(a->left, b->left), std::min(a->bottom, b->bottom),
               std::min(a->right, b->right)};
  }
  // Rectangles that merely share an edge do not meet, as the overlap has no width or height.
  bool meets = a && b && !EmptyRect(&out);
  if (dst) *dst = meets ? out : Rect{};
  return meets;
}

void UnionRect(const Rect* a, const Rect* b, Rect* dst) {
  // Empty inputs are not left out: their edges count like any others.
  if (!a || !b || !dst) return;
  *dst = Rect{std::min(a->top, b->top), std::min(a->left, b->left), std::max(a->bottom, b->bottom),
              std::max(a->right, b->right)};
}

Boolean EqualRect(const Rect* a, const Rect* b) {
  return a && b && a->top == b->top && a->left == b->left && a->bottom == b->bottom &&
         a->right == b->right;
}

Boolean EmptyRect(const Rect* r) { return !r || r->bottom <= r->top || r->right <= r->left; }

Boolean PtInRect(Point pt, const Rect* r) {
  return r && pt.h >= r->left && pt.h < r->right && pt.v >= r->top && pt.v < r->bottom;
}

void MapPt(Point* pt, const Rect* srcRect, const Rect* dstRect) {
  if (!pt || !srcRect || !dstRect || EmptyRect(srcRect)) return;
  pt->h = MapCoord(pt->h, srcRect->left, srcRect->right, dstRect->left, dstRect->right);
  pt->v = MapCoord(pt->v, srcRect->top, srcRect->bottom, dstRect->top, dstRect->bottom);
}

void MapRect(Rect* r, const Rect* srcRect, const Rect* dstRect) {
  if (!r) return;
  // The corners are mapped separately, so rectangles that share an edge still share it after
  // rounding.
  Point tl{r->top, r->left}, br{r->bottom, r->right};
  MapPt(&tl, srcRect, dstRect);
  MapPt(&br, srcRect, dstRect);
  *r = Rect{tl.v, tl.h, br.v, br.h};
}

RgnHandle NewRgn() {
  Handle h = NewHandleClear(Size(kRegionHeader));
  if (!h) {
    gfx::SetQDError(memFullErr);
    return nullptr;
  }
  auto rgn = reinterpret_cast<RgnHandle>(h);
  **rgn = RegionRecord{uint16_t(kRegionHeader), Rect{}};
  return rgn;
}

void DisposeRgn(RgnHandle rgn) { DisposeHandle(reinterpret_cast<Handle>(rgn)); }

void SetEmptyRgn(RgnHandle rgn) { Store(rgn, {}); }

void RectRgn(RgnHandle rgn, const Rect* r) {
  if (!r || EmptyRect(r))
    Store(rgn, {});
  else
    Store(rgn, {*r});
}

void SetRectRgn(RgnHandle rgn, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  Rect r{top, left, bottom, right};
  RectRgn(rgn, &r);
}

// Joins the two lists without merging, so rectangles may overlap and the count is the sum of both.
// Past the limit, Store empties the destination.
void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
  std::vector<Rect> rects = RectsOf(a);
  std::vector<Rect> more = RectsOf(b);
  rects.insert(rects.end(), more.begin(), more.end());
  Store(dst, rects);
}

void OffsetRgn(RgnHandle rgn, int16_t dh, int16_t dv) {
  std::vector<Rect> rects = RectsOf(rgn);
  for (Rect& r : rects) OffsetRect(&r, dh, dv);
  // Rectangles squashed flat by clamping at the coordinate limits are dropped, so that EmptyRgn,
  // which just counts rectangles, stays right.
  std::erase_if(rects, [](const Rect& r) { return EmptyRect(&r); });
  Store(rgn, rects);
}

Boolean EmptyRgn(RgnHandle rgn) { return RectCount(rgn) == 0; }

Boolean PtInRgn(Point pt, RgnHandle rgn) {
  for (const Rect& r : RectsOf(rgn))
    if (PtInRect(pt, &r)) return true;
  return false;
}

namespace gfx {
// For copies: the rectangles of a mask region.
std::vector<Rect> RegionRects(RgnHandle rgn) { return RectsOf(rgn); }
}  // namespace gfx
