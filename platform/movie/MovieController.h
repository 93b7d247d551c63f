#pragma once
// Playback of a movie (or anything that can render frames and mix sound at a
// time): a movie controller driven by one clock.
//
// The interface thread only asks and draws: Play, Stop, Step, GoToTime and
// Idle are cheap. While playing, a worker renders the frames and mixes the
// sound that will be due next into a short queue; Idle takes the frame the
// clock says is due and draws it into the target, and hands the sound that
// is due to the sound output, so that the sound keeps step with the
// pictures. A frame the worker has not finished when its time comes is not
// waited for: it is dropped and counted, and the worker skips ahead.
//
// Times are in the source's time scale. Rates are -1, -0.5, 0.5 and 1 (0
// stops); reverse and half-speed sound are made from the forward mix.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "movie/Movies.h"
#include "system/Clock.h"
#include "system/WorkerThread.h"

namespace movie {

class MovieSoundMix;

// One picture: 32-bit pixels, 0xAARRGGBB in native order, row after row.
struct PlaybackImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

// What is played. Every call is made by one thread at a time (the worker
// while playing, the caller otherwise), never two at once.
class PlaybackSource {
 public:
  virtual ~PlaybackSource() = default;
  virtual TimeScale Scale() = 0;
  virtual MovieTime Duration() = 0;
  // Units of one frame (at least 1).
  virtual MovieTime FrameDuration() = 0;
  // Renders the frame at the time; false when there is none (the target is
  // then painted black).
  virtual bool RenderFrame(MovieTime time, PlaybackImage& out) = 0;
  // Interleaved 16-bit stereo at `rate` Hz from the time on, forward; the
  // number of sample frames written (fewer at the end, 0 for a silent or
  // soundless source is fine: silence is played).
  virtual size_t MixSound(MovieTime time, int32_t rate, int16_t* out, size_t frames) {
    return 0;
  }
};

// Where the pictures go.
class PlaybackTarget {
 public:
  virtual ~PlaybackTarget() = default;
  // `image` null: no picture at this time.
  virtual void DrawFrame(MovieTime time, const PlaybackImage* image) = 0;
};

// Where the sound goes (interleaved 16-bit stereo).
class PlaybackSoundOut {
 public:
  virtual ~PlaybackSoundOut() = default;
  virtual void Queue(const int16_t* samples, size_t frames, int32_t rate) = 0;
  virtual void Flush() = 0;
};

// A movie as a source: its frames drawn at the given size into the
// picture's own pixels (through an off-screen world over them), its enabled
// sound tracks mixed. The movie layer belongs to
// one thread at a time: while the controller plays, its worker holds
// MovieLayerLock() around each call, and the interface thread takes the
// same lock before touching the movie.
class MoviePlaybackSource final : public PlaybackSource {
 public:
  MoviePlaybackSource(Movie movie, int width, int height, MovieTime frameDuration);
  ~MoviePlaybackSource() override;
  TimeScale Scale() override;
  MovieTime Duration() override;
  MovieTime FrameDuration() override { return frameDuration_; }
  bool RenderFrame(MovieTime time, PlaybackImage& out) override;
  size_t MixSound(MovieTime time, int32_t rate, int16_t* out, size_t frames) override;

 private:
  // Sizes the picture and points world_ at its pixels; false when no world
  // can be made over them.
  bool WorldOver(PlaybackImage& out);

  Movie movie_;
  int width_;
  int height_;
  MovieTime frameDuration_;
  GWorldPtr world_ = nullptr;               // over the pixels last drawn into
  const uint32_t* worldPixels_ = nullptr;  // which those are
  // Each frame's sound is mixed afresh, through one mix kept with its
  // buffers.
  std::unique_ptr<MovieSoundMix> mix_;
};
std::recursive_mutex& MovieLayerLock();

// Controller actions, by number, for callers that speak in actions.
enum : int {
  mcActionIdle = 1,
  mcActionPlay = 8,            // param: 16.16 rate
  mcActionGoToTime = 12,       // param: MovieTime
  mcActionSetLooping = 21,     // param: bool
  mcActionSetPlaySelection = 34,  // param: bool
  mcActionGetPlayRate = 42,    // param: Fixed* out
};

class MovieController {
 public:
  enum class Threading { Worker, Inline };
  // The clock defaults to the program's; the sound output may be null.
  // Inline renders on the caller's thread inside Idle (for exact tests of
  // timing; the worker does the same work ahead of time).
  MovieController(PlaybackSource& source, PlaybackTarget* target, PlaybackSoundOut* sound = nullptr,
                  sys::Clock* clock = nullptr, Threading threading = Threading::Worker);
  ~MovieController();
  MovieController(const MovieController&) = delete;
  MovieController& operator=(const MovieController&) = delete;

  // noErr, or paramErr for a rate other than 0, +-0.5 or +-1.
  OSErr Play(double rate);
  void Stop() { Play(0); }
  double Rate() const { return rate_; }
  bool IsPlaying() const { return rate_ != 0; }

  void SetLooping(bool loop) { looping_ = loop; }
  bool Looping() const { return looping_; }
  void SetPlaySelectionOnly(bool only) { selectionOnly_ = only; }
  bool PlaySelectionOnly() const { return selectionOnly_; }
  // duration <= 0: no selection (the whole source plays).
  void SetSelection(MovieTime start, MovieTime duration);
  void GetSelection(MovieTime* start, MovieTime* duration) const;

  // Moves (stopping first) and draws the frame there; clamped to the source.
  void GoToTime(MovieTime time);
  // Whether the controller may rest at the source's end, past its last
  // frame, where nothing is drawn: a time moved to there stays there, and
  // playing forward through the whole source ends there. Off: the end is
  // the last frame's time.
  void SetRestsAtEnd(bool rests) { restsAtEnd_ = rests; }
  bool RestsAtEnd() const { return restsAtEnd_; }
  // Moves by whole frames, stopping first.
  void Step(int frames);
  MovieTime Time() const { return time_; }

  // Called from the interface thread's idle time: advances the time by the
  // clock, draws the frame due (when it changed), hands the due sound to
  // the output, and stops (or loops) at the end. The filter hears every
  // call. Answers true when a frame was drawn.
  bool Idle();
  void SetIdleFilter(std::function<void(MovieController&)> filter) { filter_ = std::move(filter); }
  // Draws the frame at the current time again.
  void Draw();
  // The source changed (its length or pictures): what was rendered ahead is
  // thrown away and the current frame drawn again.
  void SourceChanged();

  // Frames whose time came before they were ready, or that were passed by.
  uint64_t DroppedFrames() const { return dropped_; }
  uint64_t DrawnFrames() const { return drawn_; }

  // Speaks in actions (mcAction...): answers noErr or paramErr.
  OSErr DoAction(int action, intptr_t param);

  // Tests: waits (real time) until the worker has rendered every frame it
  // is asked for so far; true when it did within the time.
  bool WaitForWorkerForTests(int milliseconds);

  static constexpr int32_t kSoundRate = 48000;

 private:
  struct Rendered {
    int64_t index;  // frame number (time / frame duration)
    bool hasImage;
    PlaybackImage image;
  };
  struct SoundBlock {
    int64_t index;  // the frame it belongs to
    std::vector<int16_t> samples;
  };

  void Bounds(MovieTime* first, MovieTime* last) const;  // [first, last) of play
  int64_t DueIndex(uint64_t nowMs) const;
  void Restart(MovieTime at);
  void StopWorker();
  sys::WorkerThread::Work TakeWork(bool stopping);  // under the worker's lock
  // Pictures drawn and done with, rendered into again (under the worker's
  // lock), so that playing allocates and clears no picture for each frame.
  PlaybackImage TakeSpareImage();
  void KeepSpareImage(PlaybackImage image);
  bool RenderOne(int64_t index, Rendered* frame, SoundBlock* sound);
  int64_t NextIndex(int64_t index) const;  // the frame after, in play order; -1 at the end
  int64_t WrapIndex(int64_t index) const;
  void DrawImmediate();

  PlaybackSource& source_;
  PlaybackTarget* target_;
  PlaybackSoundOut* sound_;
  sys::Clock* clock_;
  Threading threading_;
  std::function<void(MovieController&)> filter_;

  double rate_ = 0;
  bool looping_ = false;
  bool restsAtEnd_ = false;
  bool selectionOnly_ = false;
  MovieTime selStart_ = 0;
  MovieTime selDuration_ = 0;
  MovieTime time_ = 0;
  MovieTime frameDuration_ = 1;

  // Play anchor: frame index anchorIndex_ at clock anchorMs_.
  uint64_t anchorMs_ = 0;
  int64_t anchorIndex_ = 0;
  int64_t playedFrames_ = 0;  // frames passed since the anchor (for looping)
  int64_t lastShown_ = -1;    // ordinal (frames since anchor) last drawn

  // Between the interface thread and the worker (guarded by the worker's
  // lock).
  std::deque<std::pair<int64_t, Rendered>> frames_;    // by ordinal
  std::deque<std::pair<int64_t, SoundBlock>> sounds_;  // by ordinal
  int64_t workerNext_ = 0;   // the next ordinal the worker renders
  int64_t wantedUpTo_ = 0;   // it renders up to (not including) this ordinal
  uint64_t generation_ = 0;  // a restart bumps it; stale work is thrown away
  bool working_ = false;
  std::vector<PlaybackImage> spareImages_;
  sys::WorkerThread worker_;

  uint64_t dropped_ = 0;
  uint64_t drawn_ = 0;
  PlaybackImage still_;

  static constexpr int kAhead = 6;  // frames rendered ahead of the clock
};

}  // namespace movie
