#pragma once
// The source and program panes of the monitor, each with its movie, the
// controller that plays it and the picture it last drew.
#include <QImage>
#include <deque>
#include <memory>
#include <string>

#include "monitor/CMovieMonitor.h"
#include "monitor/MoviePlayback.h"

class NLCompositionMovie;
class NLNInputFilter;
class NLSequencer;

// The picture a controller drew last, kept for the pane's drawing.
class MonitorPicture final : public movie::PlaybackTarget {
 public:
  void DrawFrame(MovieTime time, const movie::PlaybackImage* image) override;
  const QImage& Image() const { return image_; }
  bool HasPicture() const { return !image_.isNull(); }
  void Clear() { image_ = QImage(); }
  static MonitorPicture From(const QImage& image) {
    MonitorPicture p;
    p.image_ = image;
    return p;
  }

 private:
  QImage image_;
};

// A movie played in a pane: its source, controller and picture.
class PaneMovie {
 public:
  PaneMovie(Movie movie, int width, int height, MovieTime unitsPerFrame, movie::PlaybackSoundOut* sound,
            sys::Clock* clock, movie::MovieController::Threading threading);
  movie::MovieController& Controller() { return controller_; }
  PaneController& Pane() { return pane_; }
  MonitorPicture& Picture() { return picture_; }
  // The picture at another time, leaving the controller where it is (null
  // image when there is none).
  QImage PictureAt(MovieTime time);

 private:
  MonitorPicture picture_;
  movie::MoviePlaybackSource source_;
  movie::MovieController controller_;
  MovieControllerPane pane_;
};

// How panes play: the sound output (null: none), the clock (null: the
// program's) and whether a worker renders ahead.
struct PanePlayback {
  movie::PlaybackSoundOut* sound = nullptr;
  sys::Clock* clock = nullptr;
  movie::MovieController::Threading threading = movie::MovieController::Threading::Worker;
};

// Pane 3: the composition as a movie; a frame is a sequencer time.
class CProgramMonitor final : public CMovieMonitor {
 public:
  explicit CProgramMonitor(PanePlayback playback = {});
  ~CProgramMonitor() override;
  // Builds the composition's movie at the pane's size; false when it has no
  // units per frame.
  bool BuildMovie(NLNInputFilter* composition, NLSequencer* sequencer, int width, int height,
                  int32_t timeScale, int32_t unitsPerFrame, int32_t soundRate);
  void Clear();
  // The sequencer's time and marks shown.
  void RefreshFromSequencer();
  void NotifyMarks(long reason) override;
  void NotifyCurrentFrame() override;
  NLCompositionMovie* CompositionMovie() const { return movie_.get(); }
  PaneMovie* Playing() const { return pane_.get(); }
  // The composition editor's range notices (4035-4038) of a media row
  // rebuild that stretch of the movie, so the pane shows the edit.
  void OnProviderChange(CCollaborator* provider, long reason, void* info) override;

 private:
  PanePlayback playback_;
  NLSequencer* sequencer_ = nullptr;
  int32_t unitsPerFrame_ = 0;
  std::unique_ptr<NLCompositionMovie> movie_;
  std::unique_ptr<PaneMovie> pane_;
};

// Pane 1: one clip's movie, with the history of clips shown.
class CSourceMonitor final : public CMovieMonitor {
 public:
  explicit CSourceMonitor(PanePlayback playback = {});
  ~CSourceMonitor() override;
  // Shows the movie (not owned) named `name` at the frame rate num/den over
  // [first, last]. A rate of 0 is refused: false, nothing changes.
  bool ShowClip(Movie movie, const std::string& name, int32_t rateNumerator, int32_t rateDenominator,
                int32_t first, int32_t last, int width, int height);
  void ClearClip();
  // Newest first, at most kHistoryLength names.
  const std::deque<std::string>& History() const { return history_; }
  static constexpr size_t kHistoryLength = 21;
  // The clip's volume from the volume pop-up: 0..256, or 0..768 with Shift.
  static int16_t ClampVolume(int value, bool shift);
  PaneMovie* Playing() const { return pane_.get(); }

 private:
  PanePlayback playback_;
  std::unique_ptr<PaneMovie> pane_;
  std::deque<std::string> history_;
};
