#pragma once
// The timeline's scale: twelve zoom levels, each a number of pixels for a
// number of time counts, plus the three ruler intervals of the level. The
// frame rates 30 and 15 have their own tables so that rulers fall on whole
// seconds; every other rate uses the general table.
#include <cstdint>

#include "editing/NLTimeConverter.h"

class NLNInputFilter;

class NLSequencerTimeConverter : public NLTimeConverter {
 public:
  static constexpr int32_t kMinZoom = 1;
  static constexpr int32_t kMaxZoom = 12;
  static constexpr int32_t kInitialZoom = 5;
  static constexpr int kLeftMargin = 6;  // x of time 0

  // The frame rate is the composition's whole frames a second (29.97 is 30).
  explicit NLSequencerTimeConverter(NLNInputFilter* composition);
  // framesPerSecond given directly; the composition, when given, converts
  // to and from the time of its movie.
  explicit NLSequencerTimeConverter(long framesPerSecond, NLNInputFilter* composition = nullptr);

  // False, and nothing changes, for a level outside kMinZoom..kMaxZoom or
  // the current one.
  bool SetZoomLevel(int32_t level);
  int32_t GetZoomLevel() const { return zoom_; }
  int32_t GetPixelsPerStep() const { return pixelsPerStep_; }
  int32_t GetCountsPerStep() const { return countsPerStep_; }
  long GetFramesPerSecond() const { return fps_; }
  // The frame rate, doubled below 15 and halved above 30.
  int32_t GetDefaultInterval() const { return defaultInterval_; }
  // Ruler intervals 1..3 of the current level, in frames.
  int32_t GetInterval(int which) const;

  // Never before time 0.
  int32_t XToTime(int x) const override;
  int TimeToX(int32_t time) const override;
  // Through the composition's movie; the plain time when there is none.
  int32_t XToMovieTime(int x) const override;
  int MovieTimeToX(int32_t movieTime) const override;
  // No margin: a width in pixels as a number of counts.
  int32_t WidthToDuration(int width) const override;

  // The same mappings under the names the windows use.
  int32_t PixelToTime(int x) const { return XToTime(x); }
  // Left of the margin this is negative: for drags that start before time 0.
  int32_t PixelToTimeSigned(int x) const;
  int TimeToPixel(int32_t time) const { return TimeToX(time); }

 private:
  void LoadZoomRow();

  long fps_;
  NLNInputFilter* composition_;
  int32_t defaultInterval_;
  int32_t zoom_ = kInitialZoom;
  int32_t pixelsPerStep_ = 0;
  int32_t countsPerStep_ = 0;
  int32_t intervals_[3] = {};
};
