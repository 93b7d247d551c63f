#pragma once
// Pixel services that resample one 32-bit map into another: into a float
// rectangle, through per-pixel coordinate maps, and the filtered,
// field-aware stretch of a rectangle into a rectangle. They run in the
// shared frame (PixelServiceFrame.h): 0, -50 bad parameter, -108 out of
// memory or a missing map, never a throw. Weights are 10-bit fractions
// (1024 is a whole pixel); a bilinear byte is
// (p00 w00 + p01 w01 + p10 w10 + p11 w11 + 512) >> 10, p01 the right
// neighbour and p10 the one below.
#include <cstdint>

#include "graphics/PixMap.h"
#include "media/pixelservices/PixelServiceFrame.h"

class NLPixMap;

// A rectangle in fractional pixels.
struct HostFloatRect {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// The widest and tallest destination the float-rectangle resample serves
// (its column and row tables); larger ones are refused with -50.
constexpr int32_t kResampleTableEntries = 1280;

// Draws the whole source into the float rectangle of the destination
// (both 32-bit): every destination pixel from one column left of the
// rectangle to one column right of it, and likewise for rows, that falls on
// the source takes the bilinear mix of its four source neighbours (all four
// bytes), or the nearest pixel where the weights are 0 or a neighbour is
// missing. Pixels elsewhere are left. A rectangle without area or with a
// coordinate that is not a number: -50.
int32_t HostResample(NLPixMap* destination, NLPixMap* source, const HostFloatRect* rect);

// Fills destination pixels and alpha from source positions given per
// pixel: all rows (row -1) or one, all columns (column -1) or one; each
// visited pixel, row by row, takes the next float of each array (the arrays
// hold one entry per visited pixel). Positions outside the source leave the
// pixel; bilinear sampling unless the flag is 0, the position is on the
// last row or column, or a draft render is running. Both maps get alpha
// maps if they have none. `reserved` is not read.
int32_t HostWarpByCoordinateMaps(const float* yArray, const float* xArray, int32_t row,
                                 int32_t column, int32_t bilinear, intptr_t reserved,
                                 NLPixMap* source, NLPixMap* destination);

// A filtered stretch of sourceRect (clipped to the source) of one 32-bit map
// into destinationRect of another; only destination pixels inside its
// bounds are written, and of a destination in field mode 1 (2) only the
// even (odd) rows. Byte 3 of a mixed pixel becomes 0. With a source alpha
// map the destination must hold one too (-108 otherwise), which is
// stretched alike.
int32_t HostStretchRect(NLPixMap* source, NLPixMap* destination, const Rect* sourceRect,
                      const Rect* destinationRect);

// Whether the frame being made is a draft (a stepped render): warps then
// sample the nearest pixel. The renderer sets it around such renders.
void SetDraftRender(bool draft);
bool IsDraftRender();

namespace pixelservices {
void Resample(NLPixMap* destination, NLPixMap* source, const HostFloatRect& rect);
void Stretch(NLPixMap* source, NLPixMap* destination, const Rect& sourceRect,
             const Rect& destinationRect);
}  // namespace pixelservices
