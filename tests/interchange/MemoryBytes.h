// Bytes in memory read the way the header readers read a stream.
#pragma once

#include "interchange/OMAudioHeaders.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace testbytes {

// Reads from `bytes`, which must outlive the reader.
inline omfx::ReadAt Memory(const std::vector<uint8_t>& bytes) {
  return [&bytes](omfInt64 at, omfUInt32 n, void* out) {
    if (at < 0 || size_t(at) + n > bytes.size()) return false;
    std::memcpy(out, bytes.data() + at, n);
    return true;
  };
}

}  // namespace testbytes
