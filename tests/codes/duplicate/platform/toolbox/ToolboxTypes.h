#pragma once
#include <cstdint>
using OSErr = int16_t;
constexpr OSErr fnfErr = -43;  // file not found
