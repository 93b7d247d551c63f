#pragma once
// Pixel services that write a constant, a ramp or a matte into a frame:
// fill a map or a rectangle with a colour, fill an alpha map with a ramp,
// invert a map, multiply a frame by a matte, copy one channel, tint a frame
// through a matte, and pick between two frames by a matte. Like every pixel
// service they answer a result code (PixelServiceFrame.h) and never throw.
//
// Colour components given as numbers (c1, c2, c3, alpha) use their low
// byte; a negative one leaves that component as it was. Rectangles are
// top, left, bottom, right; points vertical, then horizontal.
#include <cstdint>

#include "graphics/PixMap.h"
#include "media/pixelservices/PixelServiceFrame.h"

class NLPixMap;

// 32-bit maps: c1 red, c2 green, c3 blue; planar maps: Y, Cb, Cr; 8-bit
// maps: alpha. alpha also fills the map's alpha map (made when needed; an
// alpha of 255 only fills one that is there).
int32_t HostFillColor(NLPixMap* map, int16_t c1, int16_t c2, int16_t c3, int32_t alpha);
// Fills a rectangle (clipped to the map's bounds) with one colour, converted
// to the map's format when needed; 32-bit pixels become opaque there.
int32_t HostFillRect(NLPixMap* map, const HostColorRecord* color, const Rect* rect);
// Merges one of eight ramps (mode 0..7) from start to end into a rectangle of
// an 8-bit map, as the union of the two coverages.
int32_t HostFillAlphaRamp(NLPixMap* map, const Rect* rect, int32_t start, int32_t end,
                          int32_t mode);
// Every bit of a 32-bit or 8-bit map inverted.
int32_t HostInvertPixMap(NLPixMap* map);
// The map multiplied by the matte (or by its own alpha, which it then
// loses: it is premultiplied); invert reads the matte inverted.
int32_t HostMultiplyByMatte(NLPixMap* matte, NLPixMap* map, uint8_t invert);
// One channel of a 32-bit source (or an inverted 8-bit source) into the
// same channel of a 32-bit destination at least as large. Channels name
// the components: 0 alpha, 1 red, 2 green, 3 blue (4..6 as 1..3); in the
// B, G, R, A pixels they are bytes 3, 2, 1 and 0.
int32_t HostCopyChannel(NLPixMap* source, int32_t channel, NLPixMap* destination);
// The source tinted towards a colour by an 8-bit matte of its size.
int32_t HostTintThroughMatte(NLPixMap* source, NLPixMap* destination, NLPixMap* matte,
                      const HostColorRecord* color, uint8_t alphaFlag);
// 32-bit pixels from a and b by a matte byte m (the matte's, 255 taking b;
// without a matte a's alpha, 255 taking a); the alpha byte always comes from
// b. The region is a's and the destination's overlap, placed at the offset;
// it must lie inside the destination and b (-50).
int32_t HostCopyThroughMatte(NLPixMap* a, NLPixMap* b, NLPixMap* matte, NLPixMap* destination,
                             intptr_t unused1, intptr_t unused2, const Point* offset);

namespace pixelservices {
void FillColor(NLPixMap* map, int16_t c1, int16_t c2, int16_t c3, int32_t alpha);
void FillRect(NLPixMap* map, const HostColorRecord& color, const Rect& rect);
void InvertPixMap(NLPixMap* map);
}  // namespace pixelservices
