/*
 * Gives the drag tasks their document coordinates by combining the pointer with the view's client
 * and visible rectangles, and passes their notices to the sequencer. The scrollDelta argument
 * yields positions as they will be once the coming scroll is done.
 */
#include "sequencer/CTrackListDragTask.h"

#include <algorithm>

#include "editing/NLSequencer.h"
#include "editing/NLSequencerTimeConverter.h"
#include "ui/InputState.h"

CTrackListDragTask::CTrackListDragTask(DragTaskView* view, CPoint start, NLSequencer* sequencer,
                                       const NLSequencerTimeConverter* converter,
                                       CBureaucrat* idleSource)
    : CDragTask(view, start, idleSource), sequencer_(sequencer), converter_(converter) {}

CRect CTrackListDragTask::VisibleDocument(int scrollDelta) const {
  CRect r = view_ != nullptr ? view_->GetAutoScrollView().visibleDoc : CRect();
  r.left += scrollDelta;
  r.right += scrollDelta;
  return r;
}

int32_t CTrackListDragTask::DocumentX(int scrollDelta) const {
  // Without a view the pointer is taken to be in document coordinates already.
  if (view_ == nullptr) return point_.x + scrollDelta;
  AutoScrollView v = view_->GetAutoScrollView();
  // With the pointer at 150, the client area starting at 50, the visible part at 1000 and a scroll
  // of 10, the result is 1110.
  return point_.x - v.client.left + v.visibleDoc.left + scrollDelta;
}

int32_t CTrackListDragTask::DocumentY() const {
  if (view_ == nullptr) return point_.y;
  AutoScrollView v = view_->GetAutoScrollView();
  return point_.y - v.client.top + v.visibleDoc.top;
}

int32_t CTrackListDragTask::ClampToVisible(int32_t x, int scrollDelta) const {
  CRect r = VisibleDocument(scrollDelta);
  int32_t lo = r.left + NLSequencerTimeConverter::kLeftMargin;
  // Keeps the bounds in order for std::clamp when the visible part is narrower than two margins.
  int32_t hi = std::max(lo, int32_t(r.right) - NLSequencerTimeConverter::kLeftMargin);
  return std::clamp(x, lo, hi);
}

void CTrackListDragTask::NotifySequencer(long reason, void* info) {
  if (sequencer_ != nullptr) sequencer_->NotifyDependents(reason, info);
}

bool IsKeyHeld(UINT vk) { return ui::CurrentInputState().IsDown(vk); }
