/*
 * Turns sound into waveform columns, maps pixels to movie time, and plays short bursts of sound
 * while the pointer is dragged. CAudioScrubTask is driven in order: Begin places the movie, Track
 * answers each pointer position through Burst according to the mode, and Finish stops playback.
 * Its time comes from the pointer in position mode and from the movie in the other two.
 */
#include "monitor/SoundMonitor.h"

#include <algorithm>
#include <cmath>

#include "system/Clock.h"

// At 75 pixels a second and a time scale of 600, pixel 150 is time 1200.
int32_t CSoundMonitorConverter::PixelToTime(int32_t x) const {
  return static_cast<int32_t>(std::round(static_cast<double>(x) / pixelsPerSecond_ * timeScale_));
}

int32_t CSoundMonitorConverter::TimeToPixel(int32_t t) const {
  if (timeScale_ <= 0) return 0;
  return static_cast<int32_t>(std::round(static_cast<double>(t) / timeScale_ * pixelsPerSecond_));
}

bool CSoundMonitorConverter::ZoomIn() {
  if (pixelsPerSecond_ >= 4800) return false;
  pixelsPerSecond_ *= 2;
  return true;
}

bool CSoundMonitorConverter::ZoomOut() {
  if (pixelsPerSecond_ <= 75) return false;
  pixelsPerSecond_ /= 2;
  return true;
}

std::vector<std::vector<WaveColumn>> WaveformColumns(const std::vector<uint8_t>& samples, int channels,
                                                     double samplesPerColumn, int columns, int traceHeight) {
  std::vector<std::vector<WaveColumn>> out(static_cast<size_t>(std::max(channels, 1)));
  if (channels < 1 || samplesPerColumn <= 0 || columns <= 0) return out;
  const size_t frames = samples.size() / static_cast<size_t>(channels);
  for (int c = 0; c < channels; ++c) {
    out[c].reserve(static_cast<size_t>(columns));
    for (int col = 0; col < columns; ++col) {
      // Both edges use the same floor, so neighbouring columns share no sample and skip none: at
      // 2.5 samples a column they take 0 to 1, then 2 to 4.
      const size_t from = static_cast<size_t>(std::floor(col * samplesPerColumn));
      const size_t to = std::min(frames, static_cast<size_t>(std::floor((col + 1) * samplesPerColumn)));
      int lo = 0, hi = 0;
      bool any = false;
      for (size_t i = from; i < to; ++i) {
        const int v = static_cast<int>(samples[i * channels + c]) - 128;
        // The first sample sets both ends; starting from 0 would stretch a column that lies wholly
        // to one side. A column past the last sample stays 0 to 0.
        lo = any ? std::min(lo, v) : v;
        hi = any ? std::max(hi, v) : v;
        any = true;
      }
      auto scale = [&](int v) { return static_cast<int16_t>(std::lround(v * traceHeight / 128.0)); };
      out[c].push_back({scale(lo), scale(hi)});
    }
  }
  return out;
}

// The still zone is not symmetric: -10 to 9 stands still, -11 gives -0.5 and 10 gives 0.5.
ShuttleZone ShuttleZoneFor(int dx) {
  if (dx < -30) return {-1.0, 21505};
  if (dx <= -11) return {-0.5, 21502};
  if (dx <= 9) return {0.0, 21503};
  if (dx <= 29) return {0.5, 21504};
  return {1.0, 21506};
}

CAudioScrubTask::CAudioScrubTask(PaneController& movie, const CSoundMonitorConverter& converter, Mode mode,
                                 int32_t duration, int32_t frameUnits, int32_t second, int startX)
    : movie_(movie), converter_(converter), mode_(mode), duration_(std::max(0, duration)),
      frameUnits_(std::max(1, frameUnits)), second_(std::max(1, second)), startX_(startX), lastX_(startX) {}

void CAudioScrubTask::Begin(int x) {
  time_ = std::clamp(converter_.PixelToTime(x), 0, duration_);
  movie_.GoToTime(time_);
  lastX_ = x;
}

void CAudioScrubTask::Burst(double rate, int ticks, bool forced) {
  const int32_t now = movie_.Time();
  if (!forced && ((rate > 0 && now >= duration_) || (rate < 0 && now <= 0))) rate = 0;
  lastRate_ = rate;
  if (rate == 0) {
    movie_.Play(0);
    return;
  }
  movie_.Play(rate);
  sys::Clock* clock = sys::CurrentClock();
  // Unsigned subtraction from this start stays right when the tick count wraps.
  const uint32_t start = clock->Ticks();
  // Idle time while the burst lasts; the controller's worker has the sound
  // ready, so nothing here waits for decoding.
  while (clock->Ticks() - start < static_cast<uint32_t>(ticks)) {
    movie_.Idle();
    clock->Delay(5);
  }
  movie_.Idle();
}

void CAudioScrubTask::Track(int x) {
  if (finished_) return;
  switch (mode_) {
    case kPosition: {
      const int32_t previous = time_;
      time_ = std::clamp(converter_.PixelToTime(x), 0, duration_);
      const double rate = time_ > previous ? 1.0 : time_ < previous ? -1.0 : 0.0;
      if (rate != 0 && (time_ < keptStart_ || time_ >= keptEnd_)) {
        // The kept range is renewed when the time leaves it, and reaches further in the direction
        // of travel: forward from 1200 with second_ 600 it is 600 to 3600, if the duration allows.
        keptStart_ = std::max(0, previous - (rate > 0 ? second_ : 5 * second_));
        keptEnd_ = std::min(duration_, previous + (rate > 0 ? 4 * second_ : second_));
      }
      // A forward burst starts two frames before the pointer's time, a backward one right at it.
      movie_.GoToTime(rate > 0 ? std::max(0, time_ - 2 * frameUnits_) : time_);
      Burst(rate, rate > 0 ? 4 : 1, false);
      break;
    }
    case kShuttle: {
      const ShuttleZone zone = ShuttleZoneFor(x - startX_);
      cursor_ = zone.cursorId;
      Burst(zone.rate, 4, true);
      time_ = movie_.Time();
      break;
    }
    case kJog: {
      const double rate = x > lastX_ ? 0.5 : x < lastX_ ? -0.5 : 0.0;
      Burst(rate, 4, true);
      if (rate != 0) movie_.Play(0);  // no further movement queued: stop
      time_ = movie_.Time();
      lastX_ = x;
      break;
    }
  }
}

void CAudioScrubTask::Finish() {
  // Track does nothing from here on, so a late pointer move cannot start the sound again.
  finished_ = true;
  movie_.Play(0);
}
