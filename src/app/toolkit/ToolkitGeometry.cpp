/*
 * Works out where windows, pictures and list rows go, and wraps two drawing calls. The rectangle
 * helpers keep no state and hand back new values. The row methods build on each other: a span is
 * turned into rows through the offset lookup, which searches the running sums of the heights kept
 * by the base array.
 */
#include "app/toolkit/ToolkitGeometry.h"

#include <algorithm>
#include <cmath>

#include "app/base/InterfaceUtilities.h"
#include "ui/CDC.h"
#include "ui/CGdiObject.h"

namespace {

int RoundHalfAway(double v) { return int(v < 0 ? v - 0.5 : v + 0.5); }

}  // namespace

CPoint ClampPointToRect(CPoint p, const CRect& r) {
  if (p.x < r.left) p.x = r.left;
  if (p.x >= r.right) p.x = r.right - 1;
  if (p.y < r.top) p.y = r.top;
  if (p.y >= r.bottom) p.y = r.bottom - 1;
  return p;
}

CRect EnsureRectVisible(const CRect& bounds, CRect rect) {
  constexpr int kKeep = 30;
  if (rect.left >= bounds.right - kKeep || rect.right < bounds.left + kKeep) {
    // Offsetting by the negated edge moves the whole rectangle, so its size is kept.
    rect.OffsetRect(-rect.left, 0);
  }
  if (rect.top < bounds.top || rect.top > bounds.bottom - kKeep) rect.OffsetRect(0, -rect.top);
  return rect;
}

CSize FitSizeKeepingAspect(CSize box, CSize size) {
  if (size.cx == 0 || size.cy == 0) return CSize(box.cx, 0);
  const double h = double(box.cx) / size.cx;
  const double v = double(box.cy) / size.cy;
  // The smaller scale decides. A 200 x 50 size in a 100 x 100 box has h 0.5 and v 2, so the width
  // fills the box and the result is 100 x 25.
  if (h > v) return CSize(RoundHalfAway(size.cx * v), box.cy);
  return CSize(box.cx, RoundHalfAway(size.cy * h));
}

CRect MapRectBetweenSizes(const CRect& rect, CSize from, CSize to) {
  if (from.cx <= 0 || from.cy <= 0 || to.cx <= 0 || to.cy <= 0) return CRect();
  const double fx = double(from.cx) / to.cx;
  const double fy = double(from.cy) / to.cy;
  CRect r;
  // Halving the size makes fx 2: a left of 5 becomes 2, but a right of 5 becomes 3, so a partly
  // covered pixel stays in.
  r.left = int(rect.left / fx);
  r.top = int(rect.top / fy);
  r.right = std::min(RoundHalfAway(rect.right / fx), int(to.cx));
  r.bottom = std::min(RoundHalfAway(rect.bottom / fy), int(to.cy));
  return r;
}

CRect CentreSizeInSize(CSize outer, CSize inner) {
  CRect r(0, 0, inner.cx, inner.cy);
  r.OffsetRect((outer.cx - inner.cx) / 2, (outer.cy - inner.cy) / 2);
  return r;
}

void FillSolidRectKeepBk(CDC* dc, const CRect& rect, COLORREF color) {
  if (dc == nullptr) return;
  // FillSolidRect leaves its colour behind as the background colour, which later text drawing
  // would pick up.
  const COLORREF old = dc->GetBkColor();
  dc->FillSolidRect(rect, color);
  dc->SetBkColor(old);
}

void DrawBitmapPart(CDC* dc, CBitmap* bitmap, CPoint point, CPoint sourceOffset) {
  if (dc == nullptr || bitmap == nullptr) return;
  const CSize size = bitmap->GetBitmapDimension();
  const CSize part(size.cx - sourceOffset.x, size.cy - sourceOffset.y);
  if (part.cx <= 0 || part.cy <= 0) return;
  BlitBitmapPart(dc, bitmap, point, sourceOffset, part);
}

long CRowHeightsArray::GetRowTop(long row) const {
  return row < 2 ? 0 : SumValues(1, row - 1);
}

long CRowHeightsArray::RowAtOffset(long y) const {
  if (y < 0) return -1;
  // The + 1 turns an offset from 0 into a count of pixels: with rows 10 high, offset 9 asks for a
  // sum of 10 and is still in row 1.
  return FindPositionForSum(y + 1);
}

bool CRowHeightsArray::GetRowRange(const CRect& rect, long* first, long* last) const {
  const long count = GetCount();
  if (count == 0 || rect.bottom <= rect.top) return false;
  // A top above the list starts at offset 0, since a negative offset would find no row.
  long a = RowAtOffset(std::max(rect.top, 0));
  if (a < 0) return false;
  long b = RowAtOffset(rect.bottom - 1);
  if (b < 0) b = count;
  *first = a;
  *last = b;
  return true;
}
