/*
 * Ties one movie at a time to a playback controller, reached through a port that the whole program
 * shares. SetMovie lets go of the previous movie, makes the controller on first use and reuses it
 * afterwards; playing and keeping a range in memory then act on that pair until Close. Port raises
 * a failure when none is installed, while clearing, closing and the queries pass over a missing
 * one quietly.
 */
#include "app/CMovieControllerInfo.h"

#include "foundation/Failure.h"
#include "movie/MovieErrors.h"

#include <algorithm>

namespace {

// Not owned: whoever installs the port must keep it alive while it is set here.
MovieControllerPort* gPort = nullptr;
constexpr int32_t kRateOne = 0x10000;

void Check(long error) {
  if (error != 0) Failure(error, 0);
}

}  // namespace

void SetMovieControllerPort(MovieControllerPort* port) { gPort = port; }
MovieControllerPort* CurrentMovieControllerPort() { return gPort; }

CMovieControllerInfo::~CMovieControllerInfo() {
  // A destructor must not let an exception out, or the program would terminate.
  try {
    Close();
  } catch (const CTCLException&) {
    // Going away: nothing is left to tell.
  }
}

MovieControllerPort& CMovieControllerInfo::Port() const {
  if (!gPort) Failure(cantFindHandler, 0);
  return *gPort;
}

void CMovieControllerInfo::SetMovie(MovieRef movie, bool visible) {
  ClearMovie();
  MovieControllerPort& port = Port();
  port.SetActive(movie, true);
  bounds_ = port.MovieBox(movie);
  const CPoint topLeft(bounds_.left, bounds_.top);
  if (!controller_) {
    const uint32_t flags = kMCFlagNotDrawn | (visible ? 0 : kMCFlagHidden);
    controller_ = port.NewController(movie, window_, topLeft, flags);
    if (!controller_) Failure(cantFindHandler, 0);
    Check(port.SetVisible(controller_, visible));
    uint32_t current = 0;
    Check(port.GetFlags(controller_, &current));
    Check(port.SetFlags(controller_, current | kMCFlagHidden));
    Check(port.DoAction(controller_, kMCActionSetLooping, 0));
  } else {
    Check(port.SetMovie(controller_, movie, window_, topLeft));
    Check(port.SetBounds(controller_, bounds_));
  }
  // Set only once the controller has accepted the movie. A failure before this leaves movie_ null,
  // as ClearMovie set it.
  movie_ = movie;
  Check(port.MovieChanged(controller_, movie_));
}

void CMovieControllerInfo::ClearMovie() {
  if (controller_ && movie_ && gPort) gPort->SetMovie(controller_, nullptr, window_, CPoint());
  // Must come before movie_ is cleared, because the release needs the movie.
  ReleaseKeptRange();
  movie_ = nullptr;
}

bool CMovieControllerInfo::HandleWindowMessage(const MSG& message) {
  if (!movie_ || !controller_ || !gPort) return false;
  return gPort->IsPlayerEvent(controller_, message);
}

void CMovieControllerInfo::KeepRangeInMemory(int32_t start, int32_t end) {
  if (!movie_) return;
  MovieControllerPort& port = Port();
  start = std::max(start, 0);
  end = std::min(end, port.Duration(movie_));
  const bool held = keptEnd_ > keptStart_;
  // With 100..500 held, a request for 200..400 changes nothing, while 300..700 releases the old
  // range and loads the new one whole.
  if (held && start >= keptStart_ && end <= keptEnd_) return;
  ReleaseKeptRange();
  if (end <= start) return;
  Check(port.KeepInMemory(movie_, start, end - start, true));
  // Recorded after the check, so a failed load leaves no range to release.
  keptStart_ = start;
  keptEnd_ = end;
}

void CMovieControllerInfo::ReleaseKeptRange() {
  if (keptEnd_ > keptStart_ && movie_ && gPort)
    gPort->KeepInMemory(movie_, keptStart_, keptEnd_ - keptStart_, false);
  keptStart_ = keptEnd_ = 0;
}

void CMovieControllerInfo::Play(bool loop, bool selectionOnly) {
  if (!movie_ || !controller_) return;
  MovieControllerPort& port = Port();
  port.DoAction(controller_, kMCActionSetLooping, loop ? 1 : 0);
  Check(port.DoAction(controller_, kMCActionSetPlaySelection, selectionOnly ? 1 : 0));
  const long prerolled = port.Preroll(movie_, port.CurrentTime(movie_), kRateOne);
  // Short of memory the movie still plays, only less smoothly at first.
  if (prerolled != 0 && prerolled != memFullErr) Check(prerolled);
  Check(port.DoAction(controller_, kMCActionPlay, kRateOne));
}

void CMovieControllerInfo::Stop() {
  if (!controller_) return;
  MovieControllerPort& port = Port();
  // Playing at rate 0 is what stops the movie.
  if (IsPlaying()) Check(port.DoAction(controller_, kMCActionPlay, 0));
  port.DoAction(controller_, kMCActionSetLooping, 0);
}

bool CMovieControllerInfo::IsPlaying() {
  if (!controller_ || !gPort) return false;
  int32_t rate = 0;
  // The port writes through the pointer. If it writes nothing, the rate stays 0 and the movie
  // counts as stopped.
  gPort->DoAction(controller_, kMCActionGetPlayRate, intptr_t(&rate));
  return rate != 0;
}

void CMovieControllerInfo::MovieChanged() {
  if (!controller_ || !movie_) return;
  MovieControllerPort& port = Port();
  Check(port.MovieChanged(controller_, movie_));
  Check(port.Idle(controller_));
}

void CMovieControllerInfo::Close() {
  // Detaches the movie while the controller still exists.
  ClearMovie();
  if (controller_ && gPort) gPort->DisposeController(controller_);
  controller_ = nullptr;
}
