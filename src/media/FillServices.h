#pragma once
// Pixel services that write a constant into a frame. Like every pixel
// service they report failure as a result code (0, -50 bad parameter,
// -108 out of memory) and never throw.
#include <cstdint>

#include "graphics/PixMap.h"
#include "media/PixelServiceFrame.h"

class NLPixMap;

// Fills a rectangle (clipped to the map's bounds, in the map's coordinates)
// with one colour. 8-bit maps (format 3) take a format-3 record only; 32-bit
// maps (format 5) take a format-5 record and become opaque there.
int32_t HostFillRect(NLPixMap* map, const HostColorRecord* color, const Rect* rect);
