#pragma once
// Services that give frames planar buffers of the engine's DV codec.
#include <cstdint>

class NLPixMap;

// The DV frame size of the codec's planar format: 720 x 480 ('N411') or
// 720 x 576 ('N420'); a non-zero size code halves the height (one field).
// Throws -3000 when the codec is not open, -50 for another format.
void GetPlanarFrameSize(int16_t sizeCode, int16_t* width, int16_t* height);

// Gives the map a planar buffer for frames of that size. Answers 0 or the
// failure's code; never throws.
int32_t HostAllocPlanarBuffer(NLPixMap* map, int16_t sizeCode);
