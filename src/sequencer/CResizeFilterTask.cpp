/*
 * Turns a drag of an effect's right edge into a new length for that effect. The constructor fixes
 * the limits, Track turns the pointer into a limited end time and announces it, and Finish hands
 * the result to the composition editor. The model is left alone until Finish; before that only the
 * previewed end time and pixel change, which GetEditedSpan reports.
 */
#include "sequencer/CResizeFilterTask.h"

#include <algorithm>

#include "editing/NLCompositionEditor.h"
#include "editing/NLSequencer.h"
#include "editing/NLSequencerTimeConverter.h"
#include "model/NLComponent.h"
#include "sequencer/CEditGroupScope.h"
#include "ui/UiConstants.h"

namespace {
constexpr short kResizeEffectGroup = 50;
}

CResizeFilterTask::CResizeFilterTask(DragTaskView* view, CPoint start, NLComponent* effect,
                                     int32_t track, int32_t row, NLSequencer* sequencer,
                                     const NLSequencerTimeConverter* converter,
                                     int32_t sequenceLength, CBureaucrat* idleSource)
    : CTrackListDragTask(view, start, sequencer, converter, idleSource),
      effect_(effect),
      track_(track),
      row_(row) {
  effect_->GetExtentInSequence(&start_, &end_);
  int32_t rangeStart = -1, rangeEnd = -1;
  NLCompositionEditor::GetEffectTimeRange(effect_, &rangeStart, &rangeEnd);
  // Room left in the effect's own time is carried over to sequence time: an own end of 30 and a
  // range end of 45 leave 15, so an extent ending at 130 may grow to 145. A range end still at -1
  // makes the slack negative, and the sequence length becomes the limit.
  int32_t slack = rangeEnd - (effect_->GetStart() + effect_->GetLengthCount());
  latestEnd_ = slack < 0 ? sequenceLength : end_ + slack;
  leftPixel_ = converter_->TimeToPixel(start_);
}

CResizeFilterTask::~CResizeFilterTask() {
  if (CWnd* wnd = view_ != nullptr ? view_->DragWindow() : nullptr) wnd->Invalidate();
  Notify(kNoticeDragEnded, nullptr);
}

long CResizeFilterTask::Track(int scrollDelta) {
  int32_t x = ClampToVisible(DocumentX(scrollDelta), scrollDelta);
  int32_t t = converter_->PixelToTime(x);
  if (!IsKeyHeld(VK_MENU)) sequencer_->SnapToEditPoint(&t, *converter_);
  t = std::min(t, latestEnd_);
  // Applied after the upper limit so that it wins: a pointer at or before the start still gives a
  // length of one.
  if (t <= start_) t = start_ + 1;
  if (t == currentEnd_) return 0;
  currentEnd_ = t;
  currentRight_ = converter_->TimeToPixel(t);
  if (CWnd* wnd = view_ != nullptr ? view_->DragWindow() : nullptr) wnd->Invalidate();
  DragTimeNotice notice{t};
  Notify(kNoticeDragTime, &notice);
  return 0;
}

long CResizeFilterTask::Finish() {
  // Still -1 when no Track call has set an end, so there is no length to apply.
  if (currentEnd_ < 0) return 0;
  int32_t length = currentEnd_ - start_;
  if (length == effect_->GetLengthCount()) return 0;
  NLCompositionEditor* editor = sequencer_->GetEditor();
  if (editor == nullptr) return 0;
  // The editor takes the effect's own start and end (not a length, and not
  // its extent in the sequence, which differs inside a nested row).
  CEditGroupScope group(editor, kResizeEffectGroup);
  editor->SetComponentInOut(effect_, effect_->GetStart(), effect_->GetStart() + length, false);
  return 1;
}

bool CResizeFilterTask::GetEditedSpan(int32_t track, int32_t row, int32_t* left,
                                      int32_t* right) const {
  if (track != track_ || row != row_ || currentRight_ < 0) return false;
  *left = leftPixel_;
  *right = currentRight_;
  return true;
}
