#pragma once
// The soft drop shadow under a picture. It runs in the shared frame
// (PixelServiceFrame.h): 0, -50 bad parameter, -108 out of memory or a
// missing map, never a throw.
#include <cstdint>

#include "media/pixelservices/PixelServiceFrame.h"

class NLPixMap;

// Lays a shadow of the colour under the picture of a 32-bit map (format 5):
// the 8-bit shape (format 3), moved by (dx, dy) and, with a softness above
// 0, blurred by that much, at opacity percent (100 and above: opaque;
// below 1/2.56 %: nothing). The picture's alpha map decides what shows
// through: opaque pixels stay, transparent ones take the shadow, partly
// transparent ones are laid over it; the alpha map becomes the combined
// coverage. A map without alpha is opaque and stays as it is. The colour
// is a format-5 record (red, green, blue), a format-3 grey, or Y/Cb/Cr in
// the planar format of the engine's DV codec (-3000 when it is not open).
int32_t HostShadow(NLPixMap* map, NLPixMap* shape, int32_t dx, int32_t dy,
                      const HostColorRecord* color, const float* softness, const float* opacity);
