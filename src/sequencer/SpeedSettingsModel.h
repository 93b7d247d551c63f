#pragma once
// The numbers of the speed dialog: the duration a play rate gives a clip
// and the rate a typed duration asks for.
#include <cstdint>

// The duration of a source of `length` played at `percent` (of normal
// speed; the sign is the direction), rounded; 0 for a rate of 0.
int32_t SpeedDuration(int32_t length, double percent);

// The percentage that plays a source of `length` in `duration`, rounded.
// False for a duration under one unit: nothing plays a source in no time.
bool SpeedPercentForDuration(int32_t length, int32_t duration, int64_t* percent);

// The combo box's range of percentages.
constexpr int32_t kMinSpeedPercent = 1;
constexpr int32_t kMaxSpeedPercent = 10000;
