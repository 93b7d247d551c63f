#pragma once
// The timeline's scale: twelve zoom levels, each a number of pixels for a
// number of time counts, plus the three ruler intervals of the level. The
// frame rates 30 and 15 have their own tables so that rulers fall on whole
// seconds; every other rate uses the general table.
#include <cstdint>

#include "editing/NLTimeConverter.h"

class NLComponent;

class NLSequencerTimeConverter : public NLTimeConverter {
 public:
  static constexpr int32_t kMinZoom = 1;
  static constexpr int32_t kMaxZoom = 12;
  static constexpr int32_t kInitialZoom = 5;
  static constexpr int kLeftMargin = 6;  // x of time 0

  // framesPerSecond: whole frames a second of the composition (29.97 is 30).
  // The composition, when given, converts to and from movie time.
  explicit NLSequencerTimeConverter(long framesPerSecond, NLComponent* composition = nullptr);

  // Clamps to kMinZoom..kMaxZoom.
  void SetZoomLevel(int32_t level);
  int32_t GetZoomLevel() const { return zoom_; }
  int32_t GetPixelsPerStep() const { return pixelsPerStep_; }
  int32_t GetCountsPerStep() const { return countsPerStep_; }
  int32_t GetDefaultInterval() const { return defaultInterval_; }
  // Ruler intervals 1..3 of the current level, in frames.
  int32_t GetInterval(int which) const;

  // Never before time 0.
  int32_t XToTime(int x) const override;
  int TimeToX(int32_t time) const override;
  int32_t XToMovieTime(int x) const override;
  int MovieTimeToX(int32_t movieTime) const override;
  int32_t WidthToDuration(int width) const override;

 private:
  long fps_;
  NLComponent* composition_;
  int32_t defaultInterval_;
  int32_t zoom_ = kInitialZoom;
  int32_t pixelsPerStep_ = 0;
  int32_t countsPerStep_ = 0;
  int32_t intervals_[3] = {};
};
