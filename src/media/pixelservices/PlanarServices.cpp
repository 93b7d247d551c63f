/*
 * Asks the engine's open DV codec for its planar format, turns that into a frame size and has the
 * map allocate a matching buffer. Failures caught on the way become the returned code.
 */
#include "media/pixelservices/PlanarServices.h"

#include <new>

#include "foundation/Failure.h"
#include "media/NLPixMap.h"
#include "media/MediaErrors.h"
#include "media/codec/NLNoxDVCodec.h"

namespace {
constexpr int16_t kDVFrameWidth = 720;
constexpr int16_t kNTSCFrameHeight = 480;
constexpr int16_t kPALFrameHeight = 576;
}  // namespace

// The width is set only once the format is accepted, so a failure leaves it 0.
void GetPlanarFrameSize(int16_t sizeCode, int16_t* width, int16_t* height) {
  *width = 0;
  *height = 0;
  NLNoxDVCodec& codec = EngineDVCodec();
  if (!codec.IsOpen()) FailWithError(invalidComponentID);
  const OSType format = codec.GetPlanarFormat();
  if (format == kPlanarFormatN411)
    *height = kNTSCFrameHeight;
  else if (format == kPlanarFormatN420)
    *height = kPALFrameHeight;
  else
    FailWithError(paramErr);
  *width = kDVFrameWidth;
  // 480 becomes 240 and 576 becomes 288; the width stays 720.
  if (sizeCode != 0) *height = int16_t(*height / 2);
}

int32_t HostAllocPlanarBuffer(NLPixMap* map, int16_t sizeCode) {
  if (!map) return memFullErr;
  try {
    int16_t width = 0, height = 0;
    GetPlanarFrameSize(sizeCode, &width, &height);
    map->AllocPlanarBuffer(width, height);
  } catch (const CTCLException& e) {
    return e.error;
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  return noErr;
}
