#include "sequencer/CDragKeyFrameTask.h"

#include <algorithm>

#include "editing/NLCompositionEditor.h"
#include "editing/NLSequencer.h"
#include "editing/NLSequencerTimeConverter.h"
#include "model/NLFilter.h"

CDragKeyFrameTask::CDragKeyFrameTask(DragTaskView* view, CPoint start, NLFilter* effect,
                                     NLKeyFrame* keyFrame, NLSequencer* sequencer,
                                     const NLSequencerTimeConverter* converter,
                                     CBureaucrat* idleSource)
    : CTrackListDragTask(view, start, sequencer, converter, idleSource),
      effect_(effect),
      keyTime_(keyFrame->GetTime()) {
  effect_->GetExtentInSequence(&effectStart_, &effectEnd_);
}

CDragKeyFrameTask::~CDragKeyFrameTask() {
  currentTime_ = -1;
  if (CWnd* wnd = view_ != nullptr ? view_->DragWindow() : nullptr) wnd->Invalidate();
  Notify(kNoticeDragEnded, nullptr);
}

long CDragKeyFrameTask::Begin() {
  // The pointer keeps its distance from the handle's centre line.
  grabX_ = DocumentX(0) - converter_->TimeToPixel(effectStart_ + keyTime_);
  return CDragTask::Begin();
}

long CDragKeyFrameTask::Track(int scrollDelta) {
  int32_t x = ClampToVisible(DocumentX(scrollDelta) - grabX_, scrollDelta);
  int32_t t = std::clamp(converter_->PixelToTime(x), effectStart_, effectEnd_);
  if (t == currentTime_) return 0;
  currentTime_ = t;
  if (CWnd* wnd = view_ != nullptr ? view_->DragWindow() : nullptr) wnd->Invalidate();
  Notify(kNoticeDragTime, &t);
  return 0;
}

long CDragKeyFrameTask::Finish() {
  int32_t t = currentTime_;
  currentTime_ = -1;
  if (t < 0 || t == effectStart_ + keyTime_) return 0;
  NLCompositionEditor* editor = sequencer_->GetEditor();
  if (editor == nullptr) return 0;
  editor->PostTask(nullptr);
  editor->MoveKeyFramesAtTime(effect_, keyTime_, t - effectStart_);
  return 1;
}
