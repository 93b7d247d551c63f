/*
 * Converts between a height in an effect row and a band value, 0 at the bottom of the band and 200
 * at its top, and tests a point against the line between two handles. Both conversions take off
 * the same margins, so drawing and dragging agree up to the value's rounding.
 */
#include "sequencer/KeyFrameBandMath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
// Pixels of an effect row above and below the band.
constexpr int32_t kBandTopMargin = 1;
constexpr int32_t kBandBottomMargin = 7;
constexpr int32_t kBandSpanMargin = kBandTopMargin + kBandBottomMargin;
}  // namespace

bool BandValueAtY(int32_t top, int32_t bottom, int32_t y, int32_t* value) {
  int32_t span = bottom - top - kBandSpanMargin;
  if (span <= 0) return false;
  y = std::clamp(y, top + kBandTopMargin, bottom - kBandBottomMargin);
  double v = double(bottom - y - kBandBottomMargin) / span * 200.0;
  auto rounded = int32_t(std::lround(v));
  // A row from 0 to 108 has a span of 100: y 40 gives 122, cut to 120, while y 48 gives 106, cut
  // to 105 and then pulled to 100.
  rounded -= rounded % 5;
  if (rounded >= 90 && rounded <= 110) rounded = 100;
  *value = rounded;
  return true;
}

bool BandYForValue(int32_t top, int32_t bottom, double value, int32_t* y) {
  int32_t span = bottom - top - kBandSpanMargin;
  if (span <= 0) return false;
  value = std::clamp(value, 0.0, 200.0);
  *y = bottom - kBandBottomMargin - int32_t(std::lround(value / 200.0 * span));
  return true;
}

bool IsOnBandLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x, int32_t y) {
  double lineY = y0;
  // A vertical line keeps y0, which avoids dividing by zero. x is not held between the ends, so
  // the line counts as running on past both handles.
  if (x1 != x0) lineY = y0 + double(y1 - y0) * (x - x0) / double(x1 - x0);
  return std::abs(y - int32_t(std::lround(lineY))) <= 2;
}
