// The fuzz input as the readers of media headers take their bytes: a read
// of `n` bytes at `at` succeeds only inside the input.
#pragma once

#include "interchange/OMAudioHeaders.h"

#include <cstdint>
#include <cstring>

inline omfx::ReadAt FuzzInput(const uint8_t* data, size_t size) {
  return [data, size](omfInt64 at, omfUInt32 n, void* out) {
    if (at < 0 || uint64_t(at) + n > size) return false;
    std::memcpy(out, data + at, n);
    return true;
  };
}
