#pragma once
// The sound monitor's arithmetic: the time axis of its waveform, the
// waveform's columns, and the scrub steps of its three modes (position,
// jog, shuttle). The bursts of sound go to a PaneController, so a scrub
// never waits on the interface thread for the sound it starts: the
// controller plays ahead on its worker and the burst only says how long.
#include <cstdint>
#include <vector>

#include "monitor/CMovieInfo.h"

class CSoundMonitorConverter {
 public:
  explicit CSoundMonitorConverter(double timeScale) : timeScale_(timeScale) {}
  // Rounded half away from zero.
  int32_t PixelToTime(int32_t x) const;
  int32_t TimeToPixel(int32_t t) const;
  // Doubles below 4800, halves above 75: whether the scale changed.
  bool ZoomIn();
  bool ZoomOut();
  int32_t PixelsPerSecond() const { return pixelsPerSecond_; }

 private:
  double timeScale_;
  int32_t pixelsPerSecond_ = 150;
};

// The waveform's column: the smallest and largest 8-bit sample (offset
// binary, 128 = silence) of each pixel column, as offsets from the middle
// scaled to a trace of `traceHeight` pixels.
struct WaveColumn {
  int16_t low;
  int16_t high;
};
// `samples` interleaved with `channels` channels; one vector per channel.
std::vector<std::vector<WaveColumn>> WaveformColumns(const std::vector<uint8_t>& samples, int channels,
                                                     double samplesPerColumn, int columns, int traceHeight);

// The rate and cursor of a shuttle drag `dx` pixels from its start.
struct ShuttleZone {
  double rate;
  int cursorId;
};
ShuttleZone ShuttleZoneFor(int dx);

class CAudioScrubTask {
 public:
  enum Mode { kPosition = 0, kJog = 1, kShuttle = 2 };
  // `frameUnits` is one frame in movie time; `second` one second.
  CAudioScrubTask(PaneController& movie, const CSoundMonitorConverter& converter, Mode mode,
                  int32_t duration, int32_t frameUnits, int32_t second, int startX);
  void Begin(int x);
  // One scrub step for the mouse at x.
  void Track(int x);
  void Finish();
  int32_t Time() const { return time_; }
  double LastRate() const { return lastRate_; }
  int LastCursor() const { return cursor_; }
  // The range kept in memory, [start, end).
  int32_t KeptStart() const { return keptStart_; }
  int32_t KeptEnd() const { return keptEnd_; }

 private:
  // Plays at the rate for `ticks` sixtieths of a second on the program's
  // clock (the movie plays on its own; this only lets it).
  void Burst(double rate, int ticks, bool forced);

  PaneController& movie_;
  const CSoundMonitorConverter& converter_;
  Mode mode_;
  int32_t duration_;
  int32_t frameUnits_;
  int32_t second_;
  int startX_;
  int lastX_;
  int32_t time_ = 0;
  double lastRate_ = 0;
  int cursor_ = 0;
  int32_t keptStart_ = 0;
  int32_t keptEnd_ = 0;
  bool finished_ = false;
};
