#pragma once
// What pixel maps ask of the engine's DV codec for their planar buffers:
// whether it is open, its planar format, the size of a buffer and the
// conversions between 32-bit pixels and a planar buffer. Every failure is
// thrown (-3000 when the codec is not open).
#include <cstdint>

#include "graphics/PixMap.h"
#include "media/NLPixMap.h"

namespace planar {

void RequireOpen();
OSType Format();
// The byte size of a buffer for a width x height picture that frames of
// frameWidth x frameHeight are decoded into.
long BufferSize(int16_t frameWidth, int16_t frameHeight, int32_t width, int32_t height);
// 32-bit pixels (bounds' size, rows rowBytes apart) into the buffer, and back.
void FromRGB(const uint8_t* pixels, int32_t rowBytes, const Rect& bounds, uint8_t* block,
             long blockSize, const PlanarStrides& strides);
void ToRGB(const uint8_t* block, long blockSize, const PlanarStrides& strides, uint8_t* pixels,
           int32_t rowBytes, const Rect& bounds);

}  // namespace planar
