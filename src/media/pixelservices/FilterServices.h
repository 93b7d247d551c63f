#pragma once
// Pixel services that filter the first byte of every pixel of an 8-bit or
// 32-bit map: a box filter (two running-sum passes, the area's edge rows
// and columns repeated beyond it) and a feathered-edge matte shaped by a
// Gaussian kernel. They run in the shared frame (PixelServiceFrame.h): 0,
// -50 bad parameter, -108 out of memory or a missing map, never a throw.
#include <cstdint>

#include "graphics/PixMap.h"
#include "media/pixelservices/PixelServiceFrame.h"

class NLPixMap;

// Filter modes. Plain averages the window. Count-matching and
// count-differing filter a matte in which one value stands out: a pixel
// equal to the value counts as 255 (count-matching) or as 0
// (count-differing), any other pixel as itself, so that in a matte of
// 0 and 1 the result is the share of the window's pixels that hold the
// value. A value of 255 or 0 cannot be singled out (they are the matte's
// own extremes) and gives the plain average. Feathered builds the Gaussian
// matte (HostMatteFilter only).
constexpr int32_t kFilterPlain = 0;
constexpr int32_t kFilterCountMatching = 1;
constexpr int32_t kFilterCountDiffering = 2;
constexpr int32_t kFilterFeathered = 3;

// The largest half-width a filter takes; larger ones are refused.
constexpr int32_t kMaxFilterRadius = 32767;

// Feathered mode: the map becomes a matte in its first byte per pixel that
// falls off from inside (8-bit maps 0, 32-bit maps 255) to outside (255,
// 0) over the kernel's width at every border; a size of 0 fills it with
// the inside value. The rectangle is not used. Other modes: the box filter
// with half-width truncate(size + 0.49) over the rectangle (null: the whole
// map; one narrower or shorter than the window is widened to hold it), its
// vertical half-height halved for field pictures (halfVertical non-zero).
int32_t HostMatteFilter(NLPixMap* map, const float* size, int32_t value, int32_t mode,
                      int32_t halfVertical, const Rect* rect);

// The box filter with half-width truncate(size) over one row: each byte
// becomes the sum of the 2 x size + 1 bytes around it in its row, up to 255.
int32_t HostBoxFilterSum(NLPixMap* map, const float* size, int32_t value, int32_t mode,
                         int32_t halfVertical, const Rect* rect);

namespace pixelservices {
// The box filter: half-width radius, half-height radius (radius >> 1 when
// halfVertical), or one row and no division with noDivision.
void BoxFilter(NLPixMap* map, int32_t radius, int32_t value, int32_t mode, bool halfVertical,
               const Rect* rect, bool noDivision);
void FeatheredMatte(NLPixMap* map, float size);
// truncate(size + bias) as a filter radius; -50 for a missing, negative,
// non-numeric or too large size.
int32_t FilterRadius(const float* size, float bias);
}  // namespace pixelservices
