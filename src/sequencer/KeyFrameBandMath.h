#pragma once
// The arithmetic of a band effect's line: the value a handle's height
// stands for, and whether a press lies on the line.
#include <cstdint>

// The band value (0..200 %) of a handle at y in an effect row from top to
// bottom: y is kept inside the row's band, the value is rounded half away
// from zero, cut down to a multiple of 5, and 90..110 becomes 100. False
// for a row too low to carry a band (no room between its margins).
bool BandValueAtY(int32_t top, int32_t bottom, int32_t y, int32_t* value);

// The y a band value is drawn at in the row (the inverse of the above
// before its rounding); false for a row too low to carry a band.
bool BandYForValue(int32_t top, int32_t bottom, double value, int32_t* y);

// Whether y lies on the band line between two points (document pixels),
// within 2 pixels of the line's height at x, rounded half away from zero.
bool IsOnBandLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x, int32_t y);
