#pragma once
// Ticks (1/60 s) of the clock seam, and the waits the library makes on them.
#include <cstdint>

#include "system/Clock.h"

namespace dvlib {

inline uint32_t Ticks() { return sys::CurrentClock()->Ticks(); }
// Whether tick a comes before tick b (the counter may wrap).
inline bool TickBefore(uint32_t a, uint32_t b) { return int32_t(a - b) < 0; }
// Busy-waits on the tick counter, as the library always did between retries.
inline void SpinTicks(uint32_t n) {
  const uint32_t start = Ticks();
  while (Ticks() - start < n) {
  }
}
// The platform delay.
inline void DelayTicks(uint32_t n) { sys::CurrentClock()->Delay(n * 1000 / 60); }

}  // namespace dvlib
