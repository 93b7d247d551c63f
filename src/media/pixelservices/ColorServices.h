#pragma once
// Pixel services that convert colours and pixel formats or remap colour
// values: a colour record between RGB (format 5) and the Y/Cb/Cr of the
// engine's DV codec, a map brought into a wanted format, per-channel lookup
// tables, and the limiter that pulls 32-bit colours back inside broadcast
// luminance and saturation. Conversions need the engine's DV codec open
// (-3000 otherwise).
#include <cstdint>

#include "media/pixelservices/PixelServiceFrame.h"

class NLPixMap;

// destination->format names the wanted format (5 or the codec's planar one).
int32_t HostConvertColorRecord(const HostColorRecord* source, HostColorRecord* destination);
// Brings the map into wanted->format (5 when wanted is null).
int32_t HostSetPixMapFormat(NLPixMap* map, const MQBufferDescriptor* wanted);
// When a and b differ in format, the one not in `format` is converted to it.
int32_t HostMatchPixMapFormat(NLPixMap* a, NLPixMap* b, int32_t format);
// 32-bit: byte 0 through blue, 1 green, 2 red, 3 alpha (a null table leaves
// the destination's byte); 8-bit: through the bit-inverted red table. The
// destination (which may be the source) must have the source's pixel size
// and be at least as large (-50).
int32_t HostApplyChannelTables(NLPixMap* source, const uint8_t* red, const uint8_t* green,
                               const uint8_t* blue, const uint8_t* alpha, NLPixMap* destination);
// Limits in IRE units. Reads and writes blue, green and red (bytes 0..2);
// the alpha byte is left alone.
int32_t HostLimitToBroadcastLevels(NLPixMap* map, int16_t chromaLimit, int16_t lumaLimit);

namespace pixelservices {
// The record converted to `format` (throws -3000 / -50 as the service).
HostColorRecord ConvertColorRecord(const HostColorRecord& source, uint32_t format);
// The planar format of the engine's DV codec; throws -3000 when not open.
uint32_t CodecPlanarFormat();
}  // namespace pixelservices
