/*
 * Converts between frame numbers and movie time and drives the controller by frames. The first
 * frame of the range lies at movie time 0, and -1 means no frame and passes through the
 * conversions unchanged. Frames are clamped to the range before they are sent to the controller.
 */
#include "monitor/CMovieInfo.h"

#include <algorithm>

void MovieControllerPane::GetSelection(int32_t* start, int32_t* duration) {
  MovieTime s = 0, d = 0;
  c_.GetSelection(&s, &d);
  *start = s;
  *duration = d;
}

bool UnitsPerFrameFor(int32_t timeScale, int32_t rateNumerator, int32_t rateDenominator,
                      int32_t* unitsPerFrame, int32_t* newTimeScale) {
  if (rateNumerator <= 0 || rateDenominator <= 0) return false;
  if (rateNumerator == 2997) {
    *newTimeScale = 2997;
    *unitsPerFrame = rateDenominator;
    return true;
  }
  // Whole frames per second: 30/1 in a scale of 600 gives 20 units a frame, and 1/2 gives 0, which
  // counts as 1 and so gives 600.
  const int64_t fps = rateNumerator / rateDenominator;
  *newTimeScale = 0;
  // A rate below one frame a second counts as one: never a division by 0.
  *unitsPerFrame = static_cast<int32_t>(std::max<int64_t>(1, timeScale / std::max<int64_t>(1, fps)));
  return true;
}

bool CMovieInfo::SetMovie(PaneController* movie, int32_t unitsPerFrame, int32_t first, int32_t last) {
  // A null movie passes whatever the units are, and resets the units and range to -1.
  if (movie && unitsPerFrame < 1) return false;
  movie_ = movie;
  unitsPerFrame_ = movie ? unitsPerFrame : -1;
  first_ = movie ? first : -1;
  last_ = movie ? last : -1;
  return true;
}

// With a first frame of 100 and 20 units a frame, frame 105 is at time 100.
int32_t CMovieInfo::MovieInfoFrameToTime(int32_t frame) const {
  if (frame == -1) return -1;
  return (frame - first_) * unitsPerFrame_;
}

int32_t CMovieInfo::MovieInfoTimeToFrame(int32_t time) const {
  if (time == -1) return -1;
  // Without a movie the units are -1, so this also guards the division.
  if (unitsPerFrame_ < 1) return -1;
  // Rounds to the nearest frame: with 20 units and a first frame of 100, time 109 gives 105 and
  // time 110 gives 106.
  return (time + unitsPerFrame_ / 2) / unitsPerFrame_ + first_;
}

int32_t CMovieInfo::MovieInfoClampFrame(int32_t frame) const {
  if (frame == -1) return -1;
  // std::clamp needs ordered bounds, and nothing stops a range from being set with its last frame
  // below its first.
  return std::clamp(frame, std::min(first_, last_), std::max(first_, last_));
}

int32_t CMovieInfo::GetCurrentFrame() const {
  if (!movie_) return -1;
  return MovieInfoTimeToFrame(movie_->Time());
}

void CMovieInfo::GoToFrame(int32_t frame) {
  if (!movie_) return;
  movie_->GoToTime(MovieInfoFrameToTime(MovieInfoClampFrame(frame)));
}

void CMovieInfo::SetPlaySelection(int32_t from, int32_t to) {
  if (!movie_) return;
  const int32_t start = MovieInfoFrameToTime(MovieInfoClampFrame(from));
  const int32_t end = MovieInfoFrameToTime(MovieInfoClampFrame(to));
  // The controller takes a start and a duration, not an end.
  movie_->SetSelection(start, end - start);
}
