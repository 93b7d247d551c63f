#include "app/NLMonitor.h"

#include "media/movie/MovieCalls.h"
#include "media/movie/NLQTMovie.h"
#include "media/movie/QTWrappers.h"
#include "model/NLNInputFilter.h"
#include "ui/CDC.h"
#include "ui/CGdiObject.h"

namespace {
constexpr COLORREF kGuideBlack = RGB(0, 0, 0);
constexpr COLORREF kGuideGrey = RGB(0x7F, 0x7F, 0x7F);
}  // namespace

CRect NLMonitor::GetMonitorRect(bool pal) {
  int16_t w = 0, h = 0;
  media::GetSquarePixelFrameSize(pal, false, &w, &h);
  return CRect(0, 0, w / 2, h / 2);
}

NLMonitor::NLMonitor(CBureaucrat* document, bool pal)
    : CBureaucrat(document), rect_(GetMonitorRect(pal)) {
  const int16_t w = int16_t(rect_.Width()), h = int16_t(rect_.Height());
  const float dx = float(w) * 0.05f, dy = float(h) * 0.05f;
  auto inset = [this](int x, int y) {
    return CRect(rect_.left + x, rect_.top + y, rect_.right - x, rect_.bottom - y);
  };
  safeTitle_ = inset(int(dx + dx), int(dy + dy));
  safeAction_ = inset(int(dx), int(dy));
  const int cx = w / 2, cy = h / 2;
  cross_[0] = CPoint(int(float(cx) - dx), cy);
  cross_[1] = CPoint(int(float(cx) + dx), cy);
  cross_[2] = CPoint(cx, int(float(cy) - dy));
  cross_[3] = CPoint(cx, int(float(cy) + dy));
}

NLMonitor::~NLMonitor() { DiscardEditStates(); }

void NLMonitor::DrawGuides(CDC* dc) {
  if (dc == nullptr) return;
  CBrush black(kGuideBlack), grey(kGuideGrey);
  for (const CRect& r : {safeTitle_, safeAction_}) {
    dc->FrameRect(r, &black);
    dc->FrameRect(CRect(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1), &grey);
  }
  CPen shadow(PS_SOLID, 1, kGuideBlack), line(PS_SOLID, 1, kGuideGrey);
  CPen* old = dc->SelectObject(&shadow);
  for (int offset : {1, 0}) {
    if (offset == 0) dc->SelectObject(&line);
    dc->MoveTo(cross_[0].x + offset, cross_[0].y + offset);
    dc->LineTo(cross_[1].x + offset, cross_[1].y + offset);
    dc->MoveTo(cross_[2].x + offset, cross_[2].y + offset);
    dc->LineTo(cross_[3].x + offset, cross_[3].y + offset);
  }
  if (old) dc->SelectObject(old);
}

void NLMonitor::GetTrimOffsets(int32_t* outgoing, int32_t* incoming) {
  if (outgoing) *outgoing = trimOut_;
  if (incoming) *incoming = trimIn_;
}

void NLMonitor::SetTrimOffsets(int32_t outgoing, int32_t incoming) {
  trimOut_ = outgoing;
  trimIn_ = incoming;
}

NLQTMovie* NLMonitor::CompositionMovie() const {
  return composition_ ? dynamic_cast<NLQTMovie*>(composition_->GetCompositionMovie()) : nullptr;
}

void* NLMonitor::TakeEditState() {
  NLQTMovie* movie = CompositionMovie();
  if (movie == nullptr || movie->GetMovie() == nullptr) return nullptr;
  MovieEditState state = NewMovieEditState(movie->GetMovie());
  return state;
}

void NLMonitor::RestoreEditState(void* state) {
  NLQTMovie* movie = CompositionMovie();
  if (state == nullptr || movie == nullptr || movie->GetMovie() == nullptr) return;
  UseMovieEditState(movie->GetMovie(), static_cast<MovieEditState>(state));
}

void NLMonitor::DisposeEditState(void* state) {
  if (state) DisposeMovieEditState(static_cast<MovieEditState>(state));
}

void NLMonitor::DiscardEditStates() {
  DisposeEditState(before_);
  DisposeEditState(after_);
  before_ = after_ = nullptr;
}
