/*
 * Shows up to four clip frames at once during a slip or slide and passes them to the DV output.
 * Each CSlipMovieInfo owns a clip's media data and a pane built on its movie: SetClip loads them,
 * Show moves to a frame, and Shown draws it on demand. CSlipDisplay picks the pictures by index
 * and forwards each step of the drag.
 */
#include "monitor/SlipDisplay.h"

#include <algorithm>

#include "media/movie/NLQTMovie.h"
#include "model/ModelUtilities.h"
#include "model/NLClip.h"
#include "model/NLMediaObject.h"
#include "monitor/MonitorDVOutput.h"
#include "toolbox/ResourceFormat.h"

CSlipMovieInfo::CSlipMovieInfo() = default;
CSlipMovieInfo::~CSlipMovieInfo() { Release(); }

// The pane goes before the data, because it was built on the movie that the data holds.
void CSlipMovieInfo::Release() {
  pane_.reset();
  data_.reset();
  upf_ = 100;
  first_ = 0;
  last_ = 1;
  frame_ = -1;
  in_ = out_ = -1;
  sliderLow_ = sliderHigh_ = 0;
  kept_ = QImage();
  keptFrame_ = -1;
}

bool CSlipMovieInfo::SetClip(NLComponent* clip, int32_t frame, int32_t in, int32_t out, int width,
                             int height) {
  Release();
  if (!clip) return false;
  // The clip's master media, whole: the slip moves within it.
  NLMediaObject* media = dynamic_cast<NLMediaObject*>(clip);
  if (auto* source = dynamic_cast<NLSourceClip*>(clip)) media = source->GetMediaObject();
  NLMediaObject* master = media ? media->GetMaster() : nullptr;
  std::unique_ptr<NLDigitalData> data = ApplySubclipRange(master);
  auto* movie = dynamic_cast<NLQTMovie*>(data.get());
  if (!movie || !movie->GetMovie()) return false;
  const EditRate rate = clip->GetEditRate();
  int32_t upf = 0, newScale = 0;
  if (!UnitsPerFrameFor(GetMovieTimeScale(movie->GetMovie()), rate.numerator, rate.denominator, &upf, &newScale))
    return false;
  // A newScale of 0 leaves the movie's scale alone. The change comes before the pane is built,
  // since upf counts units of the new scale.
  if (newScale && GetMovieTimeScale(movie->GetMovie()) != newScale) SetMovieTimeScale(movie->GetMovie(), newScale);
  data_ = std::move(data);
  width_ = width;
  height_ = height;
  pane_ = std::make_unique<PaneMovie>(movie->GetMovie(), width, height, upf, nullptr, nullptr,
                                      movie::MovieController::Threading::Inline);
  upf_ = upf;
  // Frames run over the master and the slider over the clip. A master starting at 100 with length
  // 50 gives last_ 150, one past its final frame.
  first_ = master->GetPhysStart();
  last_ = first_ + master->GetPhysLength();
  sliderLow_ = clip->GetPhysStart();
  sliderHigh_ = sliderLow_ + clip->GetPhysLength();
  Show(frame, in, out);
  return true;
}

void CSlipMovieInfo::Show(int32_t frame, int32_t in, int32_t out) {
  if (!pane_) return;
  // The clamp lets last_ itself through, and Shown answers that frame with a null image.
  frame_ = std::clamp(frame, first_, last_);
  in_ = in;
  out_ = out;
}

QImage CSlipMovieInfo::Picture(int width, int height) const {
  QImage black(width, height, QImage::Format_RGB32);
  black.fill(Qt::black);
  const QImage& shown = Shown();
  if (shown.isNull()) return black;
  return shown.size() == QSize(width, height) ? shown : shown.scaled(width, height);
}

const QImage& CSlipMovieInfo::Shown() const {
  static const QImage none;
  if (!pane_ || frame_ < 0 || frame_ >= last_) return none;
  // Drawn once for each frame shown, not on every paint of the window.
  if (keptFrame_ != frame_ || kept_.isNull()) {
    // Pane time starts at the master's first frame: frame 110 with first_ 100 and upf_ 100 is
    // drawn at 1000 units.
    kept_ = pane_->PictureAt((frame_ - first_) * upf_);
    keptFrame_ = frame_;
  }
  return kept_;
}

void CSlipDisplay::Deactivate(int newMode) {
  // Leaving the display lets go of every movie it showed.
  if (newMode != 4)
    for (CSlipMovieInfo& picture : pictures_) picture.Release();
  CMonitorDisplay::Deactivate(newMode);
}

void CSlipDisplay::SetCaptions(const std::string& text, long stringId) {
  caption_ = text;
  secondLine_ = toolbox::FormatResource(static_cast<int32_t>(stringId));
  offset_ = 0;
}

void CSlipDisplay::ShowFrames(int a, int32_t frameA, int32_t inA, int32_t outA, int b, int32_t frameB,
                              int32_t inB, int32_t outB, int32_t offset) {
  // An index outside 0 to 3 skips that picture.
  if (a >= 0 && a < 4) pictures_[a].Show(frameA, inA, outA);
  if (b >= 0 && b < 4) pictures_[b].Show(frameB, inB, outB);
  offset_ = offset;
  // The DV output drops what it has queued and takes both pictures, b
  // last; a picture without a movie sends nothing.
  SendInStep(dvOutput_, {a >= 0 && a < 4 ? &pictures_[a].Shown() : nullptr,
                         b >= 0 && b < 4 ? &pictures_[b].Shown() : nullptr});
}
