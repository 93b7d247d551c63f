/*
 * Assembles little-endian fields byte by byte, so words at unaligned offsets such as 10 work;
 * callers keep offsets inside the block.
 */
#include "app/ProjectSettings.h"

namespace project_settings {

int32_t Word(const uint8_t* b, size_t at) {
  // Widened first: a byte of 0x80 or more shifted by 24 would overflow int.
  return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                 uint32_t(b[at + 3]) << 24);
}

void SetWord(uint8_t* b, size_t at, int32_t value) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(uint32_t(value) >> (8 * i));
}

int16_t Short(const uint8_t* b, size_t at) { return int16_t(b[at] | b[at + 1] << 8); }

void SetShort(uint8_t* b, size_t at, int16_t value) {
  b[at] = uint8_t(value);
  b[at + 1] = uint8_t(uint16_t(value) >> 8);
}

bool IsDVCodecType(uint32_t codec) {
  return codec == kCodecDVNTSC || codec == kCodecDVPAL || codec == kCodecDVNTSCWide ||
         codec == kCodecDVPALWide;
}

uint32_t DVCodecTypeFor(bool pal, bool wide) {
  // Adding 0x900 turns 'c' (0x63) into 'l' (0x6C): PAL wide gives 0x64766C70, 'dvlp'.
  return (pal ? kCodecDVPAL : kCodecDVNTSC) + (wide ? 0x900 : 0);
}

}  // namespace project_settings
