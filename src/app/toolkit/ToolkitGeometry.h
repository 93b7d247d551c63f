#pragma once
// Rectangle and size helpers the windows share, and the row geometry of
// lists whose rows differ in height.
#include <cstdint>

#include "foundation/CRunArray.h"
#include "ui/UiTypes.h"

class CDC;
class CBitmap;

// A point outside the rectangle moved inside it (right and bottom are
// outside, so they become right - 1 and bottom - 1).
CPoint ClampPointToRect(CPoint point, const CRect& rect);
// A saved window rectangle that would leave less than 30 pixels on
// screen: moved to x 0 (sideways) or y 0 (top above the bounds or within
// 30 pixels of their bottom).
CRect EnsureRectVisible(const CRect& bounds, CRect rect);
// The largest size of `size`'s shape inside `box`; a size with no width
// or height gives (box width, 0).
CSize FitSizeKeepingAspect(CSize box, CSize size);
// Scales a rectangle from one size to another: left and top truncated,
// right and bottom rounded and kept inside the target. An empty size on
// either side gives an empty rectangle.
CRect MapRectBetweenSizes(const CRect& rect, CSize from, CSize to);
// {0, 0, inner} centred in outer (integer halves).
CRect CentreSizeInSize(CSize outer, CSize inner);

// Fills with a colour, keeping the context's background colour.
void FillSolidRectKeepBk(CDC* dc, const CRect& rect, COLORREF color);
// Draws the bitmap from `sourceOffset` to its right and bottom edges at
// `point`; nothing when no pixel remains.
void DrawBitmapPart(CDC* dc, CBitmap* bitmap, CPoint point, CPoint sourceOffset);

// One height per row; rows from 1, offsets from 0.
class CRowHeightsArray : public CRunArray {
 public:
  CRowHeightsArray() : CRunArray(16) {}
  long GetRowHeight(long row) const { return GetValue(row); }
  // The sum of the rows above; 0 for rows below 2.
  long GetRowTop(long row) const;
  // -1 above the first row or past the last.
  long RowAtOffset(long y) const;
  // The rows a vertical span [top, bottom) touches; the last is the row
  // count when the span reaches past the end. False when none.
  bool GetRowRange(const CRect& rect, long* first, long* last) const;
};
