#pragma once
// The frame bookkeeping every monitor pane shares: the playable range in
// frames, the units of movie time per frame, the marks, and the
// conversions between frames and movie time. A pane's movie is played by a
// controller (the pane's picture view owns it); this reaches it through
// PaneController so the panes' rules run against any controller.
#include <cstdint>

#include "monitor/MoviePlayback.h"

// What a pane asks of its movie's controller.
class PaneController {
 public:
  virtual ~PaneController() = default;
  virtual int32_t Time() = 0;
  virtual void GoToTime(int32_t time) = 0;
  virtual void SetSelection(int32_t start, int32_t duration) = 0;
  virtual void GetSelection(int32_t* start, int32_t* duration) = 0;
  virtual void SetPlaySelectionOnly(bool only) = 0;
  virtual void SetLooping(bool loop) = 0;
  // +-1 or +-0.5; 0 stops. False when the rate is refused.
  virtual bool Play(double rate) = 0;
  virtual double Rate() = 0;
  // Processing time: advances and draws what is due.
  virtual void Idle() = 0;
};

// The movie layer's controller as a pane's.
class MovieControllerPane final : public PaneController {
 public:
  explicit MovieControllerPane(movie::MovieController& controller) : c_(controller) {}
  int32_t Time() override { return c_.Time(); }
  void GoToTime(int32_t time) override { c_.GoToTime(time); }
  void SetSelection(int32_t start, int32_t duration) override { c_.SetSelection(start, duration); }
  void GetSelection(int32_t* start, int32_t* duration) override;
  void SetPlaySelectionOnly(bool only) override { c_.SetPlaySelectionOnly(only); }
  void SetLooping(bool loop) override { c_.SetLooping(loop); }
  bool Play(double rate) override { return c_.Play(rate) == noErr; }
  double Rate() override { return c_.Rate(); }
  void Idle() override { c_.Idle(); }

 private:
  movie::MovieController& c_;
};

// Units of movie time per frame for a frame rate given as a fraction, with
// the time scale the movie must be given (0 when it keeps its own). A rate
// of 2997/100 is played in a scale of 2997 at 100 units a frame; any other
// rate at scale / (frames per second), at least 1. A rate that is not
// positive (numerator or denominator 0) is refused: false, nothing set.
bool UnitsPerFrameFor(int32_t timeScale, int32_t rateNumerator, int32_t rateDenominator,
                      int32_t* unitsPerFrame, int32_t* newTimeScale);

class CMovieInfo {
 public:
  CMovieInfo() = default;
  virtual ~CMovieInfo() = default;

  // The controller (not owned; null: no movie) and the range. A units per
  // frame below 1 is refused (the movie is not set): false.
  virtual bool SetMovie(PaneController* movie, int32_t unitsPerFrame, int32_t first, int32_t last);
  virtual void GoToFrame(int32_t frame);
  // A new range for the movie shown (its length changed); nothing without one.
  void SetRange(int32_t first, int32_t last) {
    if (!movie_) return;
    first_ = first;
    last_ = last;
  }
  virtual void SetMarks(int32_t in, int32_t out) {
    markIn_ = in;
    markOut_ = out;
  }

  int32_t MovieInfoFrameToTime(int32_t frame) const;
  int32_t MovieInfoTimeToFrame(int32_t time) const;
  int32_t MovieInfoClampFrame(int32_t frame) const;
  int32_t GetCurrentFrame() const;
  void GetMarks(int32_t* in, int32_t* out) const {
    *in = markIn_;
    *out = markOut_;
  }
  void SetPlaySelection(int32_t from, int32_t to);

  PaneController* Movie() const { return movie_; }
  int32_t First() const { return first_; }
  int32_t Last() const { return last_; }
  int32_t UnitsPerFrame() const { return unitsPerFrame_; }
  int32_t MarkIn() const { return markIn_; }
  int32_t MarkOut() const { return markOut_; }

 protected:
  PaneController* movie_ = nullptr;
  int32_t first_ = -1;
  int32_t last_ = -1;
  int32_t unitsPerFrame_ = -1;
  int32_t markIn_ = -1;
  int32_t markOut_ = -1;
};
