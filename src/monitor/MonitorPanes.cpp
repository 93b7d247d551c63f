#include "monitor/MonitorPanes.h"

#include <algorithm>

#include "editing/NLCompositionEditor.h"
#include "editing/NLSequencer.h"
#include "media/NLCompositionMovie.h"

void MonitorPicture::DrawFrame(MovieTime, const movie::PlaybackImage* image) {
  if (!image || image->width <= 0 || image->height <= 0) {
    if (!image_.isNull()) image_.fill(Qt::black);
    return;
  }
  QImage frame(reinterpret_cast<const uchar*>(image->pixels.data()), image->width, image->height,
               image->width * 4, QImage::Format_RGB32);
  image_ = frame.copy();
}

PaneMovie::PaneMovie(Movie movie, int width, int height, MovieTime unitsPerFrame,
                     movie::PlaybackSoundOut* sound, sys::Clock* clock,
                     movie::MovieController::Threading threading)
    : source_(movie, width, height, unitsPerFrame),
      controller_(source_, &picture_, sound, clock, threading),
      pane_(controller_) {}

QImage PaneMovie::PictureAt(MovieTime time) {
  movie::PlaybackImage image;
  bool has = false;
  {
    std::lock_guard<std::recursive_mutex> lock(movie::MovieLayerLock());
    has = source_.RenderFrame(time, image);
  }
  MonitorPicture still;
  still.DrawFrame(time, has ? &image : nullptr);
  return still.Image();
}

// ---------------------------------------------------------------- program

CProgramMonitor::CProgramMonitor(PanePlayback playback) : CMovieMonitor(3), playback_(playback) {}
CProgramMonitor::~CProgramMonitor() { Clear(); }

bool CProgramMonitor::BuildMovie(NLNInputFilter* composition, NLSequencer* sequencer, int width,
                                 int height, int32_t timeScale, int32_t unitsPerFrame,
                                 int32_t soundRate) {
  if (unitsPerFrame < 1 || timeScale < 1) return false;
  Clear();
  sequencer_ = sequencer;
  movie_ = std::make_unique<NLCompositionMovie>(composition, width, height, timeScale, soundRate);
  Movie m = movie_->GetMovie();
  pane_ = std::make_unique<PaneMovie>(m, width, height, unitsPerFrame, playback_.sound,
                                      playback_.clock, playback_.threading);
  const int32_t duration = GetMovieDuration(m);
  const int32_t last = std::max<int32_t>(0, (duration + unitsPerFrame - 1) / unitsPerFrame - 1);
  if (!SetMovie(&pane_->Pane(), unitsPerFrame, 0, last)) return false;
  unitsPerFrame_ = unitsPerFrame;
  RefreshFromSequencer();
  return true;
}

void CProgramMonitor::OnProviderChange(CCollaborator* provider, long reason, void* info) {
  if (reason >= kNoticePlacedInsert && reason <= kNoticeRemovedRipple && info && movie_) {
    const auto* at = static_cast<const NLEditLocation*>(info);
    if (at->row == 0 && at->extra > 0) {
      movie_->BuildTrackEdits(at->track, reason, at->time, at->extra);
      // The programme may have grown or shrunk.
      const int32_t duration = GetMovieDuration(movie_->GetMovie());
      const int32_t last = std::max<int32_t>(0, (duration + unitsPerFrame_ - 1) / unitsPerFrame_ - 1);
      info_.SetRange(0, last);
    }
    return;
  }
  CMovieMonitor::OnProviderChange(provider, reason, info);
}

void CProgramMonitor::Clear() {
  if (IsPlaying()) Stop(false);
  SetMovie(nullptr, -1, -1, -1);
  pane_.reset();
  movie_.reset();
}

void CProgramMonitor::RefreshFromSequencer() {
  if (!Info().Movie()) return;
  if (sequencer_) {
    info_.SetMarks(sequencer_->GetMarkIn(), sequencer_->GetMarkOut());
    GoToFrame(sequencer_->GetCurrentTime(), false, false);
  } else {
    GoToFrame(Info().GetCurrentFrame(), false, false);
  }
}

void CProgramMonitor::NotifyMarks(long reason) {
  if (sequencer_) sequencer_->SetMarks(Info().MarkIn(), Info().MarkOut());
  CMovieMonitor::NotifyMarks(reason);
}

void CProgramMonitor::NotifyCurrentFrame() {
  if (sequencer_) sequencer_->SetCurrentTime(Info().GetCurrentFrame(), 1);
  CMovieMonitor::NotifyCurrentFrame();
}

// ---------------------------------------------------------------- source

CSourceMonitor::CSourceMonitor(PanePlayback playback) : CMovieMonitor(1), playback_(playback) {}
CSourceMonitor::~CSourceMonitor() { ClearClip(); }

bool CSourceMonitor::ShowClip(Movie movie, const std::string& name, int32_t rateNumerator,
                              int32_t rateDenominator, int32_t first, int32_t last, int width,
                              int height) {
  int32_t upf = 0, newScale = 0;
  if (!movie || !UnitsPerFrameFor(GetMovieTimeScale(movie), rateNumerator, rateDenominator, &upf, &newScale))
    return false;
  if (newScale) SetMovieTimeScale(movie, newScale);
  ClearClip();
  pane_ = std::make_unique<PaneMovie>(movie, width, height, upf, playback_.sound, playback_.clock,
                                      playback_.threading);
  SetMovie(&pane_->Pane(), upf, first, last);
  SetMarks(first, last, kNoticePaneMarks, false, false);
  GoToFrame(first, false, false);
  history_.erase(std::remove(history_.begin(), history_.end(), name), history_.end());
  history_.push_front(name);
  if (history_.size() > kHistoryLength) history_.pop_back();  // the oldest goes
  int32_t frame = first;
  NotifyDependents(77520107, &frame);
  return true;
}

void CSourceMonitor::ClearClip() {
  if (!pane_) return;
  if (IsPlaying()) Stop(false);
  SetMovie(nullptr, -1, -1, -1);
  pane_.reset();
  NotifyDependents(77520108, nullptr);
}

int16_t CSourceMonitor::ClampVolume(int value, bool shift) {
  return static_cast<int16_t>(std::clamp(value, 0, shift ? 768 : 256));
}
