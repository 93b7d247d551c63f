#include "editing/NLSequencerTimeConverter.h"

#include <algorithm>
#include <cmath>

#include "base/Assert.h"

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

}  // namespace

NLSequencerTimeConverter::NLSequencerTimeConverter(long framesPerSecond, NLComponent* composition)
    : fps_(framesPerSecond), composition_(composition) {
  int32_t d = int32_t(fps_);
  if (d < 15)
    d *= 2;
  else if (d > 30)
    d /= 2;
  defaultInterval_ = d;
  SetZoomLevel(kInitialZoom);
}

void NLSequencerTimeConverter::SetZoomLevel(int32_t level) {
  zoom_ = std::clamp(level, kMinZoom, kMaxZoom);
  const ZoomRow* table = fps_ == 30 ? k30 : fps_ == 15 ? k15 : kGeneral;
  const ZoomRow& row = table[zoom_];
  pixelsPerStep_ = row.pixels;
  countsPerStep_ = row.counts;
  auto pick = [this](int32_t v) { return v < 0 ? defaultInterval_ : v; };
  intervals_[0] = pick(row.interval1);
  intervals_[1] = pick(row.interval2);
  intervals_[2] = pick(row.interval3);
  MQ_ASSERT(pixelsPerStep_ > 0 && countsPerStep_ > 0);
}

int32_t NLSequencerTimeConverter::GetInterval(int which) const {
  MQ_ASSERT(which >= 1 && which <= 3);
  return intervals_[which - 1];
}

int32_t NLSequencerTimeConverter::XToTime(int x) const {
  double t = std::trunc(double(x - kLeftMargin) / pixelsPerStep_ * countsPerStep_);
  return t < 0 ? 0 : int32_t(t);
}

int NLSequencerTimeConverter::TimeToX(int32_t time) const {
  return int(std::trunc(double(time) / countsPerStep_ * pixelsPerStep_)) + kLeftMargin;
}

int32_t NLSequencerTimeConverter::WidthToDuration(int width) const {
  return int32_t(std::trunc(double(width) / pixelsPerStep_ * countsPerStep_));
}

// The composition's movie runs in the composition's own time counts, so the
// movie mapping is the plain one until the media engine gives the timeline a
// different scale.
int32_t NLSequencerTimeConverter::XToMovieTime(int x) const { return XToTime(x); }

int NLSequencerTimeConverter::MovieTimeToX(int32_t movieTime) const { return TimeToX(movieTime); }
