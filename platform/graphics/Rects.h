#pragma once
// Point and rectangle arithmetic, and regions made of rectangles (as mask
// regions for copies). A rectangle is empty when bottom <= top or
// right <= left; it holds the pixels [left, right) x [top, bottom).
#include "graphics/PixMap.h"

void SetPt(Point* pt, int16_t h, int16_t v);
void SetRect(Rect* r, int16_t left, int16_t top, int16_t right, int16_t bottom);
void OffsetRect(Rect* r, int16_t dh, int16_t dv);
void InsetRect(Rect* r, int16_t dh, int16_t dv);  // negative values grow it
// The intersection into dst (may be one of the sources); false and an
// all-zero dst when they do not meet.
Boolean SectRect(const Rect* src1, const Rect* src2, Rect* dstRect);
void UnionRect(const Rect* src1, const Rect* src2, Rect* dstRect);
Boolean EqualRect(const Rect* rect1, const Rect* rect2);
Boolean EmptyRect(const Rect* r);
Boolean PtInRect(Point pt, const Rect* r);
// Maps a point (or rectangle) from srcRect's coordinates to dstRect's,
// scaled by the ratio of the sizes (rounded down). An empty srcRect leaves
// it as it is.
void MapPt(Point* pt, const Rect* srcRect, const Rect* dstRect);
void MapRect(Rect* r, const Rect* srcRect, const Rect* dstRect);

RgnHandle NewRgn();  // empty; null when memory runs out
void DisposeRgn(RgnHandle rgn);
void SetEmptyRgn(RgnHandle rgn);
void RectRgn(RgnHandle rgn, const Rect* r);
void SetRectRgn(RgnHandle rgn, int16_t left, int16_t top, int16_t right, int16_t bottom);
void UnionRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn);  // dst may be a source
void OffsetRgn(RgnHandle rgn, int16_t dh, int16_t dv);
Boolean EmptyRgn(RgnHandle rgn);
Boolean PtInRgn(Point pt, RgnHandle rgn);
