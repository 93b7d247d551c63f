#pragma once
// Explicit byte order for bytes that go to or come from files. Readers take
// the offset from the caller, who has checked that the bytes are there.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace toolbox {

inline uint16_t ReadU16BE(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t ReadU32BE(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline int16_t ReadI16BE(const uint8_t* p) { return int16_t(ReadU16BE(p)); }
inline int32_t ReadI32BE(const uint8_t* p) { return int32_t(ReadU32BE(p)); }

inline void WriteU16BE(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline void WriteU32BE(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// Appending writers for records built front to back.
inline void PutU16BE(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}
inline void PutU32BE(std::vector<uint8_t>& out, uint32_t v) {
  PutU16BE(out, uint16_t(v >> 16));
  PutU16BE(out, uint16_t(v));
}

}  // namespace toolbox
