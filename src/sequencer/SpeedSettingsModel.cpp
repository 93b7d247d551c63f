/*
 * Converts between a clip's play rate and its duration.
 */
#include "sequencer/SpeedSettingsModel.h"

#include <cmath>

int32_t SpeedDuration(int32_t length, double percent) {
  double rate = std::fabs(percent) / 100.0;
  if (rate == 0.0) return 0;
  double d = std::round(length / rate);
  // Length 100 at 0.000001 percent gives 1e10, too large for int32_t.
  if (d > 2147483647.0) return 2147483647;
  return int32_t(d);
}

bool SpeedPercentForDuration(int32_t length, int32_t duration, int64_t* percent) {
  if (duration < 1) return false;
  *percent = std::llround(double(length) / (duration * 0.01));
  return true;
}
