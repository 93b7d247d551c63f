/*
 * Works out the guide geometry of a half-size video frame once, and afterwards mostly keeps a
 * movie in step with the composition editor. Notices arrive in OnProviderChange, which edits the
 * movie under the movie layer's lock and then hands them to the base class. The movie is the
 * composition's own if it has one, otherwise the program pane's. The saved before_ and after_
 * states belong to that one movie, so they are dropped whenever it is replaced. Trim mode uses
 * separate snapshots that its caller holds.
 */
#include "app/NLMonitor.h"

#include "editing/NLCompositionEditor.h"
#include "editing/NLTrackUndoTasks.h"
#include "editing/TrackEditNotices.h"
#include "media/movie/MovieCalls.h"
#include "media/movie/MovieUtilities.h"
#include "media/movie/NLCompositionMovie.h"
#include "media/movie/NLQTMovie.h"
#include "media/movie/QTWrappers.h"
#include "model/NLNInputFilter.h"
#include "model/NLTrack.h"
#include "foundation/Failure.h"
#include "movie/MovieController.h"

#include <mutex>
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

NLMonitor::Guides NLMonitor::GuidesOver(const CRect& picture) {
  const int16_t w = int16_t(picture.Width()), h = int16_t(picture.Height());
  // For a 320 by 240 picture at the origin dx is 16 and dy is 12. The title area is then inset by
  // 32 and 24, the action area by 16 and 12, and the cross runs from (144, 120) to (176, 120) and
  // from (160, 108) to (160, 132).
  const float dx = float(w) * 0.05f, dy = float(h) * 0.05f;
  auto inset = [&picture](int x, int y) {
    return CRect(picture.left + x, picture.top + y, picture.right - x, picture.bottom - y);
  };
  Guides g;
  // The sum is taken before truncation, so the title inset can exceed twice the action inset by a
  // pixel: a width of 330 gives 33 against 16.
  g.safeTitle = inset(int(dx + dx), int(dy + dy));
  g.safeAction = inset(int(dx), int(dy));
  const int cx = picture.left + w / 2, cy = picture.top + h / 2;
  g.cross[0] = CPoint(int(float(cx) - dx), cy);
  g.cross[1] = CPoint(int(float(cx) + dx), cy);
  g.cross[2] = CPoint(cx, int(float(cy) - dy));
  g.cross[3] = CPoint(cx, int(float(cy) + dy));
  return g;
}

NLMonitor::NLMonitor(CBureaucrat* document, bool pal)
    : CBureaucrat(document), rect_(GetMonitorRect(pal)) {
  const Guides g = GuidesOver(rect_);
  safeTitle_ = g.safeTitle;
  safeAction_ = g.safeAction;
  for (int i = 0; i < 4; ++i) cross_[i] = g.cross[i];
}

// The saved states are raw pointers owned here, so they have to be disposed of by hand.
NLMonitor::~NLMonitor() { DiscardEditStates(); }

void NLMonitor::DrawGuides(CDC* dc) {
  Guides g;
  g.safeTitle = safeTitle_;
  g.safeAction = safeAction_;
  for (int i = 0; i < 4; ++i) g.cross[i] = cross_[i];
  DrawGuides(dc, g);
}

void NLMonitor::DrawGuides(CDC* dc, const Guides& g) {
  if (dc == nullptr) return;
  CBrush black(kGuideBlack), grey(kGuideGrey);
  for (const CRect& r : {g.safeTitle, g.safeAction}) {
    dc->FrameRect(r, &black);
    dc->FrameRect(CRect(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1), &grey);
  }
  CPen shadow(PS_SOLID, 1, kGuideBlack), line(PS_SOLID, 1, kGuideGrey);
  CPen* old = dc->SelectObject(&shadow);
  // The shadow goes first, shifted by one pixel, so that the grey cross drawn at offset 0 lies on
  // top of it.
  for (int offset : {1, 0}) {
    if (offset == 0) dc->SelectObject(&line);
    dc->MoveTo(g.cross[0].x + offset, g.cross[0].y + offset);
    dc->LineTo(g.cross[1].x + offset, g.cross[1].y + offset);
    dc->MoveTo(g.cross[2].x + offset, g.cross[2].y + offset);
    dc->LineTo(g.cross[3].x + offset, g.cross[3].y + offset);
  }
  // Both pens are locals, so the earlier pen must be back in the context before they are
  // destroyed.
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
  if (composition_)
    if (auto* own = dynamic_cast<NLQTMovie*>(composition_->GetCompositionMovie())) return own;
  return programMovie_;
}

void NLMonitor::SetProgramMovie(NLCompositionMovie* movie) {
  if (movie == programMovie_) return;
  // With a movie of its own the composition never falls back to the program movie, so saved states
  // are not tied to the pointer changed here and can stay.
  if (OwnMovie() == nullptr) DiscardEditStates();
  programMovie_ = movie;
}

// An own movie of another NLQTMovie type gives null here; the program movie is not tried in its
// place.
NLCompositionMovie* NLMonitor::EditableMovie() const {
  auto* movie = dynamic_cast<NLCompositionMovie*>(CompositionMovie());
  return movie && movie->GetMovie() ? movie : nullptr;
}

NLQTMovie* NLMonitor::OwnMovie() const {
  return composition_ ? dynamic_cast<NLQTMovie*>(composition_->GetCompositionMovie()) : nullptr;
}

// Trim mode sets aside and puts back the state of the composition's own
// movie only: the program pane's movie follows the rows it is told of.
void* NLMonitor::TakeEditState() {
  NLQTMovie* movie = OwnMovie();
  if (movie == nullptr || movie->GetMovie() == nullptr) return nullptr;
  // The caller owns this snapshot and must pass it to DisposeEditState. RestoreEditState does not
  // use it up, so it can be applied repeatedly.
  MovieEditState state = NewMovieEditState(movie->GetMovie());
  return state;
}

void NLMonitor::RestoreEditState(void* state) {
  NLQTMovie* movie = OwnMovie();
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

void NLMonitor::ReloadMovieMedia(const std::function<void()>& change) {
  // The saved states describe the movie that is about to be replaced by a copy, and would not fit
  // the new one.
  DiscardEditStates();
  NLQTMovie* holder = CompositionMovie();
  Movie old = holder ? holder->GetMovie() : nullptr;
  if (old == nullptr) {
    change();
    return;
  }
  // Everything the copy must take over is read now, while the old movie still exists.
  const MovieTime time = GetMovieTime(old, nullptr);
  const int16_t volume = GetMovieVolume(old);
  const Boolean active = GetMovieActive(old);
  Rect box{};
  GetMovieBox(old, &box);
  CGrafPtr port = nullptr;
  GDHandle device = nullptr;
  GetMovieGWorld(old, &port, &device);
  NotifyDependents(kNoticeMonitorReleaseMovie, nullptr);
  auto giveBack = [&] {
    holder->ReplaceWithCopy();
    Movie fresh = holder->GetMovie();
    SetMovieTimeValue(fresh, time);
    SetMovieVolume(fresh, volume);
    SetMovieActive(fresh, active);
    SetMovieBox(fresh, &box);
    SetMovieGWorld(fresh, port, device);
    FailMoviesError();
    NotifyDependents(kNoticeMonitorTakeMovie, fresh);
  };
  try {
    change();
  } catch (...) {
    // The pane is not left without a programme because the change failed.
    try {
      giveBack();
    } catch (...) {
    }
    // Rethrows the failure of the change itself; a second failure while giving the movie back is
    // swallowed above so that it cannot hide the first.
    throw;
  }
  giveBack();
}

void NLMonitor::OnProviderChange(CCollaborator* provider, long reason, void* info) {
  NLCompositionMovie* movie = EditableMovie();
  if (movie == nullptr || info == nullptr) {
    CBureaucrat::OnProviderChange(provider, reason, info);
    return;
  }
  const NLEditLocation* at = EditLocationOf(reason, info);
  // A pane's player may be reading the movie on its worker.
  std::unique_lock<std::recursive_mutex> lock(movie::MovieLayerLock());
  switch (reason) {
    case kCodeDeleteTrack:
      // The track has left the composition already: its movie track goes.
      movie->DropTracksOfRemovedSuperTracks();
      FailMoviesError();
      break;
    case kNoticeBeginBatch: {
      const short code = NoticePayload<kNoticeBeginBatch>(reason, info)->code;
      Movie m = movie->GetMovie();
      // Code 1 saves the movie as it stands, code 2 saves it again and puts the first state back,
      // and code 3 applies the second. If the movie goes from S0 to S1 between codes 1 and 2, it
      // is at S0 after code 2 and at S1 after code 3.
      if (code == 1) {
        DisposeEditState(before_);
        // Cleared before the new snapshot is taken, so that leaving early cannot get the old state
        // disposed of twice.
        before_ = nullptr;
        before_ = NewMovieEditState(m);
      } else if (code == 2) {
        DisposeEditState(after_);
        after_ = nullptr;
        after_ = NewMovieEditState(m);
        if (before_) UseMovieEditState(m, static_cast<MovieEditState>(before_));
      } else if (code == 3 && before_ && after_) {
        UseMovieEditState(m, static_cast<MovieEditState>(after_));
      }
      FailMoviesError();
      break;
    }
    case kNoticePlacedInsert:
    case kNoticePlaced:
    case kNoticeRemovedGap:
    case kNoticeRemovedRipple:
      // Other rows, track numbers below 1 and empty ranges leave the movie alone.
      if (at->row == 0 && at->track > 0 && at->extra > 0) {
        movie->BuildTrackEdits(at->track, TrackEditOfNotice(reason), at->time, at->extra);
        FailMoviesError();
      }
      break;
    case kNoticeTrackMonitored:
      // composition_ can be null even though a movie was found, because that movie may be the
      // program pane's.
      if (composition_ && composition_->GetTrack(at->track)) {
        // The flag is read from the composition rather than the notice, so a repeated notice gives
        // the same result.
        if (composition_->GetTrackFlag(at->track, kTrackMonitored))
          movie->EnableSuperTrack(at->track);
        else
          movie->DisableSuperTrack(at->track);
        FailMoviesError();
      }
      break;
    default:
      break;
  }
  // Released first, so that this call does not hold the movie layer while the base class handles
  // the notice.
  lock.unlock();
  CBureaucrat::OnProviderChange(provider, reason, info);
}
