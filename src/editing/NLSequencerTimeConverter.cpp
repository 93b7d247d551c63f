/*
 * Converts between x positions and time counts by one ratio, pixels per step over counts per step,
 * from the table row that the frame rate and zoom level choose. Construction loads the row of the
 * initial level and SetZoomLevel reloads it, so the mappings only read fields. Positions carry the
 * left margin, widths do not. The movie variants add a conversion between the composition's time
 * and its movie's.
 */
#include "editing/NLSequencerTimeConverter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Assert.h"
#include "model/ModelUtilities.h"
#include "model/NLNInputFilter.h"

namespace {

// Per level: pixels per step, counts per step, ruler interval 2, ruler
// interval 1, ruler interval 3. A negative interval means the default one.
struct ZoomRow {
  int32_t pixels, counts, interval2, interval1, interval3;
};

constexpr ZoomRow kGeneral[13] = {
    {40, 1, 1, 2, 1},     {20, 1, 4, 4, 4},    {10, 1, 8, 8, 8},    {5, 1, 16, 16, 16},
    {4, 1, -1, -1, -1},   {4, 2, -1, -1, -1},  {4, 4, -1, -1, -1},  {4, 8, -1, -1, -1},
    {4, 16, -1, -1, -1},  {4, 32, -1, -1, -1}, {4, 64, -1, -1, -1}, {4, 128, -1, -1, -1},
    {4, 256, -1, -1, -1},
};
constexpr ZoomRow k30[13] = {
    {64, 1, 5, 30, 10},  {32, 1, 5, 30, 10}, {16, 1, 5, 30, 15},  {8, 1, 5, 30, 30},
    {4, 1, 5, 30, 30},   {4, 2, 5, 15, 30},  {4, 4, 15, 15, 30},  {4, 10, 3, 15, 30},
    {4, 20, 6, 15, 30},  {4, 60, 5, 15, 30}, {4, 120, 5, 15, 30}, {4, 300, 6, 15, 30},
    {4, 600, 3, 15, 30},
};
// Levels 2 and 3 of this table are not in zoom order (10 then 16 pixels a
// frame); kept as the table is until the scale is reviewed.
constexpr ZoomRow k15[13] = {
    {40, 1, 1, 2, 2},    {20, 1, 4, 4, 4},   {10, 1, 8, 8, 8},   {16, 1, 5, 15, 15},
    {8, 1, 5, 15, 15},   {4, 1, 5, 15, 30},  {4, 2, 15, 15, 30}, {4, 5, 3, 15, 30},
    {4, 10, 6, 15, 30},  {4, 30, 5, 15, 30}, {4, 60, 5, 15, 30}, {4, 150, 6, 15, 30},
    {4, 300, 3, 15, 30},
};

// A scaled value as a whole number, truncated toward zero; values past the
// range of the result saturate instead of wrapping.
template <class T>
T Truncate(double value) {
  // Clamping comes before the cast because converting a double outside the range of T is undefined
  // in C++.
  value = std::trunc(value);
  if (value >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  if (value <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  return T(value);
}

// Replaces the -1 entries of the general table: 12 frames a second give 24, 24 stay 24 and 60 give
// 30.
int32_t DefaultInterval(long fps) {
  int32_t d = int32_t(fps);
  if (d < 15) return d * 2;
  if (d > 30) return d / 2;
  return d;
}

}  // namespace

NLSequencerTimeConverter::NLSequencerTimeConverter(NLNInputFilter* composition)
    : NLSequencerTimeConverter(composition->GetFramesPerSecond(), composition) {}

NLSequencerTimeConverter::NLSequencerTimeConverter(long framesPerSecond,
                                                   NLNInputFilter* composition)
    : fps_(framesPerSecond), composition_(composition), defaultInterval_(DefaultInterval(fps_)) {
  LoadZoomRow();
}

bool NLSequencerTimeConverter::SetZoomLevel(int32_t level) {
  if (level < kMinZoom || level > kMaxZoom || level == zoom_) return false;
  zoom_ = level;
  LoadZoomRow();
  return true;
}

void NLSequencerTimeConverter::LoadZoomRow() {
  // The level indexes the table directly, so levels 1..12 leave row 0 unread. At 30 frames a
  // second level 5 reads {4, 2, 5, 15, 30}: 4 pixels for 2 frames.
  const ZoomRow* table = fps_ == 30 ? k30 : fps_ == 15 ? k15 : kGeneral;
  const ZoomRow& row = table[zoom_];
  pixelsPerStep_ = row.pixels;
  countsPerStep_ = row.counts;
  auto pick = [this](int32_t v) { return v < 0 ? defaultInterval_ : v; };
  // The row holds interval 2 before interval 1, so that same level gives 15, 5 and 30 for
  // GetInterval 1, 2 and 3.
  intervals_[0] = pick(row.interval1);
  intervals_[1] = pick(row.interval2);
  intervals_[2] = pick(row.interval3);
  MQ_ASSERT(pixelsPerStep_ > 0 && countsPerStep_ > 0);
}

int32_t NLSequencerTimeConverter::GetInterval(int which) const {
  MQ_ASSERT(which >= 1 && which <= 3);
  return intervals_[which - 1];
}

int32_t NLSequencerTimeConverter::PixelToTimeSigned(int x) const {
  // At 4 pixels for 2 counts, x 46 gives 20 and x 0 gives -3; x 5 and x 7 both truncate to 0.
  return Truncate<int32_t>((double(x) - kLeftMargin) / pixelsPerStep_ * countsPerStep_);
}

int32_t NLSequencerTimeConverter::XToTime(int x) const { return std::max(0, PixelToTimeSigned(x)); }

int NLSequencerTimeConverter::TimeToX(int32_t time) const {
  // The scaled time is truncated before the margin is added: at 4 pixels for 10 counts, time -1
  // scales to -0.4 and lands on x 6, not 5. Time 9 lands on x 9, which XToTime turns into 7, so a
  // round trip can lose counts.
  return Truncate<int>(std::trunc(double(time) / countsPerStep_ * pixelsPerStep_) + kLeftMargin);
}

int32_t NLSequencerTimeConverter::WidthToDuration(int width) const {
  return Truncate<int32_t>(double(width) / pixelsPerStep_ * countsPerStep_);
}

int32_t NLSequencerTimeConverter::XToMovieTime(int x) const {
  int32_t time = XToTime(x);
  NLDigitalData* movie = composition_ ? composition_->GetCompositionMovie() : nullptr;
  return movie ? ComponentTimeToMovieTime(composition_, *movie, time) : time;
}

int NLSequencerTimeConverter::MovieTimeToX(int32_t movieTime) const {
  NLDigitalData* movie = composition_ ? composition_->GetCompositionMovie() : nullptr;
  return TimeToX(movie ? MovieTimeToComponentTime(*movie, composition_, movieTime) : movieTime);
}
