/*
 * Multiplies and divides in 64 bits, with rounding.
 */
#include "ui/UiTypes.h"

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const int64_t p = int64_t(a) * int64_t(b);
  const int64_t half = (c > 0 ? c : -int64_t(c)) / 2;
  // Round half away from zero, whatever the signs.
  const bool negative = (p < 0) != (c < 0);
  // MulDiv(-7, 1, 2): p = -7, half = 1, mag = (7 + 1) / 2 = 4, result -4.
  const int64_t mag = ((p < 0 ? -p : p) + half) / (c > 0 ? c : -int64_t(c));
  const int64_t r = negative ? -mag : mag;
  // A quotient that does not fit an int gives -1 too.
  if (r > INT32_MAX || r < INT32_MIN) return -1;
  return int(r);
}
