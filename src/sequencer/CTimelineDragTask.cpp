/*
 * Applies a ruler drag to the sequencer while the pointer moves. Track turns the pointer into a
 * time and passes it to the handler for the drag's kind, which snaps it, keeps it within its
 * limits and writes it at once. The constructor saves the time and both marks before the first
 * move, and the destructor writes them back unless Finish has run. Time tracking, for the current
 * time, or the drag-ended notice, for the other kinds, closes in the destructor on both paths.
 */
#include "sequencer/CTimelineDragTask.h"

#include <algorithm>

#include "editing/NLSelectionList.h"
#include "editing/NLSequencer.h"
#include "editing/NLSequencerTimeConverter.h"
#include "model/NLFilter.h"
#include "ui/UiConstants.h"

namespace {

constexpr long kDragTracking = 32;
constexpr short kTrackingTimeFlags = 35;

}  // namespace

CTimelineDragTask::CTimelineDragTask(DragTaskView* view, CPoint start, int32_t kind,
                                     const NLSequencerTimeConverter* converter, int32_t grabOffset,
                                     NLSequencer* sequencer, TimelineDragHost* host,
                                     CBureaucrat* idleSource)
    : CTrackListDragTask(view, start, sequencer, converter, idleSource),
      kind_(kind),
      grabOffset_(grabOffset) {
  initialTime_ = sequencer_->GetCurrentTime();
  sequencer_->GetMarks(&initialIn_, &initialOut_);
  if (host != nullptr) host->FocusSequencePane();
  if (kind_ == kCurrentTime)
    sequencer_->BeginTimeTracking(kDragTracking);
  else if (host != nullptr)
    host->SetModifiedFlag();
}

CTimelineDragTask::~CTimelineDragTask() {
  // The restore comes before EndTimeTracking, so it happens inside the same tracking bracket as
  // the moves it undoes.
  if (!finished_) {
    if (kind_ == kCurrentTime)
      sequencer_->SetCurrentTime(initialTime_, kTrackingTimeFlags);
    else
      sequencer_->SetMarks(initialIn_, initialOut_);
  }
  if (kind_ == kCurrentTime)
    sequencer_->EndTimeTracking(kDragTracking);
  else
    Notify(kNoticeDragEnded, nullptr);
}

long CTimelineDragTask::Finish() {
  // Nothing is written here: the last Track already left its values in the sequencer, and the flag
  // just stops the destructor from undoing them.
  finished_ = true;
  return 1;
}

bool CTimelineDragTask::Snap(int32_t* t) {
  if (IsKeyHeld(VK_MENU)) return false;
  return sequencer_->SnapToEditPoint(t, *converter_);
}

long CTimelineDragTask::Track(int scrollDelta) {
  CRect r = VisibleDocument(scrollDelta);
  int32_t t = converter_->PixelToTime(DocumentX(scrollDelta) - grabOffset_);
  int32_t lo = converter_->PixelToTime(r.left + NLSequencerTimeConverter::kLeftMargin);
  // In a view narrower than the two margins hi would fall below lo, which std::clamp doesn't
  // allow; the max prevents that.
  int32_t hi =
      std::max(lo, converter_->PixelToTime(r.right - NLSequencerTimeConverter::kLeftMargin));
  // The start of a marked range may lie outside the visible part, so TrackRange applies its own
  // wider limits.
  if (kind_ != kMarkedRange) t = std::clamp(t, lo, hi);
  switch (kind_) {
    case kCurrentTime:
      TrackCurrentTime(t);
      break;
    case kMarkIn:
      TrackMarkIn(t);
      break;
    case kMarkOut:
      TrackMarkOut(t);
      break;
    case kMarkedRange:
      TrackRange(t, lo, hi);
      break;
    default:  // the other ruler kinds are accepted and do nothing
      break;
  }
  return 0;
}

void CTimelineDragTask::TrackCurrentTime(int32_t t) {
  NLFilter* effect = nullptr;
  if (IsKeyHeld(VK_CAPITAL) && sequencer_->GetClipSelection().CountItems() == 1)
    effect = sequencer_->GetClipSelection().GetSelectedFilter();
  int32_t start = 0, end = 0;
  if (effect != nullptr) effect->GetExtentInSequence(&start, &end);
  // The end is exclusive: with an extent of 100 to 150, 149 snaps within the effect and 150 snaps
  // to edit points.
  if (effect != nullptr && t >= start && t < end)
    sequencer_->SnapWithinComponent(&t, effect);
  else
    Snap(&t);
  if (t != sequencer_->GetCurrentTime()) sequencer_->SetCurrentTime(t, kTrackingTimeFlags);
}

void CTimelineDragTask::TrackMarkIn(int32_t t) {
  Snap(&t);
  int32_t out = sequencer_->GetMarkOut();
  if (out != -1 && t >= out) {
    // A mark in must stay before the mark out; with the mark out at 0 there
    // is no such place, and -1 would mean "unset", so the mark in stays.
    if (out == 0) return;
    t = out - 1;
  }
  if (t == sequencer_->GetMarkIn()) return;
  sequencer_->SetMarkIn(t);
  DragTimeNotice notice{t};
  Notify(kNoticeDragTime, &notice);
}

void CTimelineDragTask::TrackMarkOut(int32_t t) {
  Snap(&t);
  int32_t in = sequencer_->GetMarkIn();
  // The mark out stays at least one unit after a set mark in: with the mark in at 100, a drag to
  // 90 gives 101.
  if (in != -1 && t <= in) t = in + 1;
  if (t == sequencer_->GetMarkOut()) return;
  sequencer_->SetMarkOut(t);
  DragTimeNotice notice{t};
  Notify(kNoticeDragTime, &notice);
}

void CTimelineDragTask::TrackRange(int32_t t, int32_t lo, int32_t hi) {
  int32_t in = sequencer_->GetMarkIn();
  int32_t out = sequencer_->GetMarkOut();
  if (in == -1 || out == -1) return;
  int32_t len = out - in;
  int32_t s = t;
  int32_t e = s + len;
  if (!IsKeyHeld(VK_MENU)) {
    // The start has priority, and the end is tried only when the start finds no edit point. The
    // other edge is then derived from len, so snapping never changes the range's length.
    if (!sequencer_->SnapToEditPoint(&s, *converter_)) {
      sequencer_->SnapToEditPoint(&e, *converter_);
      s = e - len;
    } else {
      e = s + len;
    }
  }
  int32_t docWidth = view_ != nullptr ? view_->GetAutoScrollView().docWidth : 0;
  int32_t loBound = converter_->PixelToTime(NLSequencerTimeConverter::kLeftMargin);
  int32_t hiBound = converter_->PixelToTime(docWidth - NLSequencerTimeConverter::kLeftMargin);
  // The range may slide just out of view but no further. With lo 100, hi 200 and len 20, the start
  // stops at 79 (range 79 to 99) and the end at 219 (range 199 to 219).
  if (hi - lo > len + 1) {
    loBound = std::max(loBound, lo - len - 1);
    hiBound = std::min(hiBound, hi + len - 1);
  }
  // Pushed right to the lower bound, a range longer than the room may then
  // end past the upper one: it is checked again and pulled back, keeping the
  // start at 0 or later.
  if (s < loBound) {
    s = loBound;
    e = s + len;
  }
  if (e > hiBound) {
    e = hiBound;
    s = std::max(0, e - len);
    e = s + len;
  }
  if (s == in && e == out) return;
  sequencer_->SetMarks(s, e);
  DragTimeNotice notice{s, e};
  Notify(kNoticeDragTime, &notice);
}
