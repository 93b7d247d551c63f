#pragma once
// Pixel services that lay one frame over another: the 'over' composite of
// two frames, the blend through an 8-bit mask, the cross-mix of two frames
// by a level, the mix of a frame with a solid colour, and the scaling of a
// frame's alpha. Each works on 32-bit, 'N411' and 'N420' maps, with and
// without alpha maps. Levels are percents (0 .. 100) given by pointer.
//
// The result holder is 1 when the result is in the destination, 2 when the
// source was strictly larger both ways and holds the result instead (the
// same result: the source over the destination).
#include <cstdint>

#include "media/pixelservices/PixelServiceFrame.h"

class NLPixMap;

int32_t HostCompositeOver(NLPixMap* destination, NLPixMap* source, int16_t* resultHolder);
int32_t HostBlendThroughMask(NLPixMap* destination, NLPixMap* source, NLPixMap* mask,
                             int16_t* resultHolder);
// first moved towards second by the level into destination (which may be
// either of them).
int32_t HostMixPixMaps(NLPixMap* first, NLPixMap* second, const float* level,
                       NLPixMap* destination);
// source moved towards the colour by the level into destination; with
// alphaFlag and a source alpha map, the colour is laid over the source with
// alpha level.
int32_t HostMixWithColor(NLPixMap* source, NLPixMap* destination, const HostColorRecord* color,
                         uint8_t alphaFlag, const float* level);
int32_t HostScaleAlpha(NLPixMap* map, const float* level);

// The throwing forms, for services built on these.
namespace pixelservices {
int16_t CompositeOver(NLPixMap* destination, NLPixMap* source);
int16_t BlendThroughMask(NLPixMap* destination, NLPixMap* source, NLPixMap* mask);
void MixPixMaps(NLPixMap* first, NLPixMap* second, int32_t level, NLPixMap* destination);
void ScaleAlpha(NLPixMap* map, int32_t level);
// The source tinted towards the colour by a matte (8-bit, the source's
// size) into destination; with alphaFlag and a source alpha map, the
// colour is laid over the source with the matte as its alpha.
void TintThroughMatte(NLPixMap* source, NLPixMap* destination, NLPixMap* matte,
                      const HostColorRecord* color, bool alphaFlag);
}  // namespace pixelservices
