/*
 * Answers for a codec that is not open: Format returns 0 and every other call throws before using
 * its arguments, so BufferSize needs no return value.
 */
#include "media/PlanarCodec.h"

#include "foundation/Failure.h"

namespace planar {

namespace {
constexpr long kCodecNotOpen = -3000;
}

void RequireOpen() { FailWithError(kCodecNotOpen); }

OSType Format() { return 0; }

long BufferSize(int16_t, int16_t, int32_t, int32_t) { FailWithError(kCodecNotOpen); }

void FromRGB(const uint8_t*, int32_t, const Rect&, uint8_t*, long, const PlanarStrides&) {
  FailWithError(kCodecNotOpen);
}

void ToRGB(const uint8_t*, long, const PlanarStrides&, uint8_t*, int32_t, const Rect&) {
  FailWithError(kCodecNotOpen);
}

}  // namespace planar
