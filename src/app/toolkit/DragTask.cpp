/*
 * Follows a held mouse button inside a view, scrolls that view sideways, and packages items
 * dragged between windows. A task takes the capture in Begin, reads the newest pointer position in
 * MoveTo and scrolls on idle notices, and all three end in the derived class's Track, which finds
 * the pointer in point_. A drag list sums up its items as they are added, so later drop checks
 * read flags instead of walking the items. The data source owns that list and offers its address
 * as the format's value, which is why drop targets borrow the list and must not keep it.
 */
#include "app/toolkit/DragTask.h"

#include <algorithm>

#include "app/base/InterfaceUtilities.h"
#include "model/NLNInputFilter.h"
#include "model/NLTrack.h"
#include "model/NLSuperTrack.h"
#include "system/Clock.h"
#include "ui/CWnd.h"
#include "ui/InputState.h"
#include "ui/ModalLoop.h"
#include "ui/UiConstants.h"

namespace {

// The cast lets callers pass null or a bureaucrat that is no DragDocument; both give a null result
// and nothing is stopped.
void StopPlaybackOf(CBureaucrat* document) {
  if (auto* doc = dynamic_cast<DragDocument*>(document)) doc->StopMonitorPlayback();
}

}  // namespace

// ---- auto-scroll ----

int32_t AutoScrollDelta(int32_t x, const AutoScrollView& view) {
  // With client.right 500 and x 650 the overshoot of 150 is cut to 100; if visibleDoc.right is 960
  // in a document 1000 wide, it is cut again to 40. The final max matters when the document is
  // narrower than the view: the remainder is then negative and would scroll backwards.
  if (x > view.client.right) {
    int32_t delta = std::min(x - view.client.right, kAutoScrollMaxStep);
    if (view.visibleDoc.right + delta > view.docWidth) delta = view.docWidth - view.visibleDoc.right;
    return std::max(delta, 0);
  }
  // The mirror case works in negative numbers: x 30 left of the client with visibleDoc.left at 20
  // gives -30, shortened to -20.
  if (x < view.client.left) {
    int32_t delta = std::max(x - view.client.left, -kAutoScrollMaxStep);
    if (view.visibleDoc.left + delta < 0) delta = -view.visibleDoc.left;
    return std::min(delta, 0);
  }
  return 0;
}

CDragTask::CDragTask(DragTaskView* view, CPoint start, CBureaucrat* idleSource)
    : view_(view), point_(start) {
  // Flushes the parent's pending painting before tracking begins.
  if (CWnd* wnd = view_ != nullptr ? view_->DragWindow() : nullptr) {
    if (CWnd* parent = wnd->GetParent()) parent->UpdateWindow();
  }
  StopPlaybackOf(idleSource);
  // The dependency routes the source's idle ticks to OnProviderChange, and the ticket keeps those
  // ticks coming while the mouse is still. Without a source, nothing here drives auto-scroll.
  if (idleSource != nullptr) {
    AddDependency(idleSource);
    idleTicket_ = std::make_unique<ui::IdleTicket>();
  }
}

CDragTask::~CDragTask() {
  CWnd* wnd = view_ != nullptr ? view_->DragWindow() : nullptr;
  // Another window may have taken the capture since Begin, so it is released only if this view's
  // window still holds it.
  if (wnd != nullptr && CWnd::GetCapture() == wnd) ReleaseCapture();
}

void CDragTask::OnProviderChange(CCollaborator* provider, long reason, void* info) {
  if (reason == kNoticeIdleTick) {
    if (autoScroll_) AutoScroll(sys::CurrentClock()->Milliseconds());
    return;
  }
  CBureaucrat::OnProviderChange(provider, reason, info);
}

long CDragTask::Begin() {
  // With the capture held, mouse moves outside the window still reach it, which scrolling beyond
  // the edge depends on.
  if (CWnd* wnd = view_ != nullptr ? view_->DragWindow() : nullptr) {
    wnd->SetCapture();
    wnd->SetFocus();
  }
  return Track(0);
}

long CDragTask::MoveTo(CPoint point) {
  MSG latest;
  CWnd* wnd = view_ != nullptr ? view_->DragWindow() : nullptr;
  // The queued position replaces the argument only if the message belongs to this view's window,
  // because its coordinates are relative to the window that receives it. The signed macros keep
  // positions left of or above the window negative.
  if (wnd != nullptr && ui::PeekLatestMouseMove(&latest) && latest.hwnd == wnd->GetSafeHwnd()) {
    point = CPoint(GET_X_LPARAM(latest.lParam), GET_Y_LPARAM(latest.lParam));
  }
  point_ = point;
  return Track(0);
}

bool CDragTask::AutoScroll(uint32_t nowMs) {
  if (view_ == nullptr) return false;
  // Unsigned difference: the millisecond clock wraps.
  if (ticked_ && nowMs - lastScrollTick_ < kAutoScrollIntervalMs) return false;
  const int32_t delta = AutoScrollDelta(point_.x, view_->GetAutoScrollView());
  // The time is noted even when no scroll is due, so a decision that finds the pointer over the
  // view also starts a new interval. ticked_ lets the first decision through whatever the clock
  // reads.
  lastScrollTick_ = nowMs;
  ticked_ = true;
  if (delta == 0) return false;
  // Track hears the distance before the view moves, as its contract says; the repaint then follows
  // at once instead of waiting for the message queue.
  Track(delta);
  view_->ScrollViewBy(CSize(delta, 0));
  if (CWnd* wnd = view_->DragWindow()) wnd->UpdateWindow();
  return true;
}

// ---- drag objects ----

bool CDragObject::HasMediaKind(short kind) const {
  if (kind == 1) return HasVideo();
  if (kind == 2) return HasAudio();
  return false;
}

bool CompositionDropTracks::TrackAcceptsDrop(int32_t track) const {
  return composition_ != nullptr && track >= 1 && composition_->GetSuperTrack(track) != nullptr;
}

short CompositionDropTracks::TrackMediaKind(int32_t track) const {
  NLSuperTrack* t = composition_ != nullptr ? composition_->GetSuperTrack(track) : nullptr;
  // A missing track answers 0, which HasMediaKind matches to neither video nor audio, so the drop
  // is refused.
  return t != nullptr ? short(t->GetType()) : 0;
}

int32_t CompositionDropTracks::TrackRowCount(int32_t track) const {
  return composition_ != nullptr ? composition_->GetTrackRowCount(track) : 0;
}

CDragObjectList::CDragObjectList(DragDocument* document, const DropTrackQuery* tracks)
    : document_(document), tracks_(tracks) {}

CDragObjectList::~CDragObjectList() = default;

// The length and flags are read once, here, so an item must be fully set up before it is added;
// later changes to it do not reach the totals.
void CDragObjectList::Add(CDragObject* item) {
  if (item == nullptr) return;
  items_.emplace_back(item);
  totalLength_ += item->GetLength();
  if (item->HasVideo()) hasVideo_ = true;
  if (item->HasAudio()) hasAudio_ = true;
  if (item->IsTrackItem()) hasTrackItems_ = true;
  if (item->IsFilterTrackItem()) hasFilterTrackItems_ = true;
  if (item->GetEffectComponent() != nullptr) hasComponentItems_ = true;
  // Starts true and falls at the first item that is no transition, so an empty list also reports
  // all transitions.
  allTransitions_ = allTransitions_ && item->IsTransition();
}

CDragObject* CDragObjectList::GetAt(long n) const {
  return n >= 1 && n <= GetCount() ? items_[size_t(n - 1)].get() : nullptr;
}

bool CDragObjectList::HasMediaKind(short kind) const {
  return (kind == 1 && hasVideo_) || (kind == 2 && hasAudio_);
}

int32_t CDragObjectList::GetDropSpan(long, long, int32_t start, int32_t* outStart,
                                     int32_t* outLength) const {
  if (outStart != nullptr) *outStart = start;
  if (outLength != nullptr) *outLength = totalLength_;
  return totalLength_;
}

bool CDragObjectList::CanDropOnTrackOf(int32_t track) const {
  if (track < 1 || tracks_ == nullptr || !tracks_->TrackAcceptsDrop(track)) return false;
  return CanDropOnTrack(tracks_->TrackMediaKind(track));
}

bool CDragObjectList::CanDropOnFilterTrackOf(int32_t track, int32_t row) const {
  if (track < 1 || tracks_ == nullptr || !tracks_->TrackAcceptsDrop(track)) return false;
  // Row 0 is the media row and is left to CanDropOnTrackOf; effect rows run from 1 to the track's
  // row count.
  if (row < 1 || row > tracks_->TrackRowCount(track)) return false;
  return CanDropOnFilterTrack(tracks_->TrackMediaKind(track));
}

void CDragObjectList::BuildDropTrackInfos(int32_t track, int32_t row, int32_t time,
                                          const DropRowGeometry& layout, long,
                                          DropTrackInfoList* list) const {
  AddDropTrackInfo(track, row, time, layout, totalLength_, list);
}

void CDragObjectList::AddDropTrackInfo(int32_t track, int32_t row, int32_t time,
                                       const DropRowGeometry& layout, int32_t length,
                                       DropTrackInfoList* list) {
  if (list == nullptr) return;
  SDropTrackInfo info;
  info.track = track;
  info.row = row;
  CRect rect;
  layout.GetTrackRowRect(&rect, track, row, time, length);
  info.left = rect.left;
  info.top = rect.top;
  info.right = rect.right;
  info.bottom = rect.bottom;
  list->push_back(info);
}

// ---- data source ----

CCustomOleDataSource::CCustomOleDataSource(CLIPFORMAT format, std::unique_ptr<CDragObjectList> list,
                                           std::unique_ptr<CConvertedDragList> converted)
    : dragList_(std::move(list)), format_(format) {
  CacheData(format_, RenderData(format_));
  if (format_ != 0 && format_ == gMediaObjectsFormat) {
    convertedList_ = std::move(converted);
    if (convertedList_ != nullptr) {
      // convertedList_ has to be assigned before this call, since RenderData reads it and would
      // otherwise cache 0.
      CacheData(gConvertedMediaObjectsFormat, RenderData(gConvertedMediaObjectsFormat));
    }
  }
}

CCustomOleDataSource::~CCustomOleDataSource() = default;

uintptr_t CCustomOleDataSource::RenderData(CLIPFORMAT format) const {
  if (format == 0) return 0;
  if (format == format_) return reinterpret_cast<uintptr_t>(dragList_.get());
  if (format == gConvertedMediaObjectsFormat && format_ == gMediaObjectsFormat) {
    return reinterpret_cast<uintptr_t>(convertedList_.get());
  }
  return 0;
}

uintptr_t CCustomOleDataSource::GetDragData(const COleDataObject* data, CLIPFORMAT format) {
  if (data == nullptr || format == 0 || !data->IsDataAvailable(format)) return 0;
  return data->GetGlobalData(format);
}

// The value carries no type, so the caller must name a format whose value is a CDragObjectList.
// The source keeps ownership of the result.
CDragObjectList* CCustomOleDataSource::GetDragList(const COleDataObject* data, CLIPFORMAT format) {
  return reinterpret_cast<CDragObjectList*>(GetDragData(data, format));
}

CConvertedDragList* CCustomOleDataSource::GetConvertedList(const COleDataObject* data) {
  return reinterpret_cast<CConvertedDragList*>(GetDragData(data, gConvertedMediaObjectsFormat));
}

// ---- drop source ----

void CCustomOleDropSource::ChooseButtons(bool leftDown, bool rightDown, UINT* dropButton,
                                         UINT* cancelButton) {
  *dropButton = 0;
  *cancelButton = 0;
  // Left wins when both buttons are down; with neither down both results stay 0.
  if (leftDown) {
    *dropButton = MK_LBUTTON;
    *cancelButton = MK_RBUTTON;
  } else if (rightDown) {
    *dropButton = MK_RBUTTON;
    *cancelButton = MK_LBUTTON;
  }
}

bool CCustomOleDropSource::OnBeginDrag(CWnd* wnd, const CRect& startRect) {
  dragStarted_ = false;
  // The buttons are read before the wait, while the one that began the press is still expected to
  // be down. The high bit of the key state means pressed.
  ChooseButtons((GetKeyState(VK_LBUTTON) & 0x8000) != 0, (GetKeyState(VK_RBUTTON) & 0x8000) != 0,
                &dropButton_, &cancelButton_);
  dragStarted_ = WaitForDragStart(wnd, startRect);
  if (dragStarted_ && document_ != nullptr) {
    document_->StopMonitorPlayback();
    document_->PostTask(nullptr);
  }
  return dragStarted_;
}
