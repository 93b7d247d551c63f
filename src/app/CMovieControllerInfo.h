#pragma once
// What every window that plays a movie holds: the movie, its movie
// controller and the window the controller draws in. The controller itself
// is the movie layer's; the holder reaches it through MovieControllerPort,
// which the movie layer installs (until it does, no controller can be made
// and setting a movie fails with cantFindHandler).
#include <cstdint>

#include "ui/UiTypes.h"

class CWnd;

// No movie layer has installed its controllers (the model's number for a
// missing movie layer).

// Controller actions the holder sends.
enum : int {
  kMCActionPlay = 8,
  kMCActionGoToTime = 12,
  kMCActionSetLooping = 21,
  kMCActionSetPlaySelection = 34,
  kMCActionGetPlayRate = 42,
};
// Controller flags: not drawn (1), and kept hidden (8).
constexpr uint32_t kMCFlagNotDrawn = 1;
constexpr uint32_t kMCFlagHidden = 8;

using MovieRef = void*;
using ControllerRef = void*;

// The movie layer's movie controllers and the movie calls the holder needs.
// Every call answers 0 or an error.
class MovieControllerPort {
 public:
  virtual ~MovieControllerPort() = default;
  // A controller for the movie at the point, with the flags; null when it
  // cannot be made.
  virtual ControllerRef NewController(MovieRef movie, CWnd* window, CPoint topLeft,
                                      uint32_t flags) = 0;
  virtual void DisposeController(ControllerRef controller) = 0;
  virtual long SetMovie(ControllerRef controller, MovieRef movie, CWnd* window, CPoint topLeft) = 0;
  virtual long SetVisible(ControllerRef controller, bool visible) = 0;
  virtual long SetBounds(ControllerRef controller, const CRect& bounds) = 0;
  virtual long GetFlags(ControllerRef controller, uint32_t* flags) = 0;
  virtual long SetFlags(ControllerRef controller, uint32_t flags) = 0;
  // `param` as the action takes it (a rate in 16.16, a flag, an out-pointer).
  virtual long DoAction(ControllerRef controller, int action, intptr_t param) = 0;
  virtual long MovieChanged(ControllerRef controller, MovieRef movie) = 0;
  virtual long Idle(ControllerRef controller) = 0;
  // Offers a window message; true when the controller took it.
  virtual bool IsPlayerEvent(ControllerRef controller, const MSG& message) = 0;
  virtual int32_t Duration(MovieRef movie) = 0;
  virtual int32_t CurrentTime(MovieRef movie) = 0;
  virtual CRect MovieBox(MovieRef movie) = 0;
  virtual void SetActive(MovieRef movie, bool active) = 0;
  virtual long Preroll(MovieRef movie, int32_t time, int32_t rate) = 0;
  // Keeps [start, start + length) loaded (keep) or lets it go.
  virtual long KeepInMemory(MovieRef movie, int32_t start, int32_t length, bool keep) = 0;
};
void SetMovieControllerPort(MovieControllerPort* port);  // null: none
MovieControllerPort* CurrentMovieControllerPort();

class CMovieControllerInfo {
 public:
  CMovieControllerInfo() = default;
  virtual ~CMovieControllerInfo();
  CMovieControllerInfo(const CMovieControllerInfo&) = delete;
  CMovieControllerInfo& operator=(const CMovieControllerInfo&) = delete;

  void SetWindow(CWnd* window) { window_ = window; }
  // Shows the movie (not owned) in the window, making the controller on
  // first use. Every failure is thrown.
  void SetMovie(MovieRef movie, bool visible);
  void ClearMovie();
  // The controller's answer to a window message (false without a movie).
  bool HandleWindowMessage(const MSG& message);
  // Keeps the range, clamped to the movie, loaded; a range inside the one
  // kept already changes nothing.
  void KeepRangeInMemory(int32_t start, int32_t end);
  void ReleaseKeptRange();
  void Play(bool loop, bool selectionOnly);
  void Stop();
  bool IsPlaying();
  void MovieChanged();
  void Close();

  MovieRef GetMovie() const { return movie_; }
  ControllerRef GetController() const { return controller_; }
  const CRect& GetBounds() const { return bounds_; }
  int32_t KeptStart() const { return keptStart_; }
  int32_t KeptEnd() const { return keptEnd_; }

 private:
  MovieControllerPort& Port() const;

  ControllerRef controller_ = nullptr;
  MovieRef movie_ = nullptr;
  CWnd* window_ = nullptr;
  CRect bounds_;
  int32_t keptStart_ = 0;
  int32_t keptEnd_ = 0;
};
