/*
 * Two drag tasks for key frames that write to the composition at different moments. The plain one
 * only tracks a candidate time while the pointer moves and makes a single editor call in Finish.
 * The band one records each changed step through RecordAt at once, inside an undo group that Begin
 * opens and Finish or the destructor closes. Begin has to run before Track, because it measures
 * the grab offsets and, for a band, the limits. Key frame times are relative to the effect, while
 * currentTime_ and the limits are in sequence time, so effectStart_ is added or subtracted
 * wherever the two meet.
 */
#include "sequencer/CDragKeyFrameTask.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editing/NLCompositionEditor.h"
#include "editing/NLSequencer.h"
#include "editing/NLSequencerTimeConverter.h"
#include "editing/NLSelectionList.h"
#include "editing/NLTrackLayout.h"
#include "model/ModelServices.h"
#include "model/NLFilter.h"
#include "model/NLParameter.h"
#include "sequencer/KeyFrameBandMath.h"
#include "ui/UiConstants.h"

namespace {

// A band key frame's value as a percentage (0 when it has none).
float BandValueOf(const NLKeyFrame* keyFrame) {
  const NLParameter* p = keyFrame != nullptr ? keyFrame->GetValue() : nullptr;
  // Four bytes are copied below, so shorter data counts as no value. Any type other than float is
  // read as a 32-bit integer.
  if (p == nullptr || !p->HasData() || p->GetDataSize() < 4) return 0;
  if (p->GetType() == kParamFloat) {
    float f = 0;
    std::memcpy(&f, p->GetData(), sizeof f);
    return f;
  }
  int32_t n = 0;
  std::memcpy(&n, p->GetData(), sizeof n);
  return float(n);
}

}  // namespace

CDragKeyFrameTask::CDragKeyFrameTask(DragTaskView* view, CPoint start, NLFilter* effect,
                                     NLKeyFrame* keyFrame, NLSequencer* sequencer,
                                     const NLSequencerTimeConverter* converter,
                                     CBureaucrat* idleSource)
    : CTrackListDragTask(view, start, sequencer, converter, idleSource),
      effect_(effect),
      keyTime_(keyFrame != nullptr ? keyFrame->GetTime() : 0) {
  // The extent is read once here and bounds the whole drag, so the effect must not be null.
  effect_->GetExtentInSequence(&effectStart_, &effectEnd_);
}

CDragKeyFrameTask::~CDragKeyFrameTask() {
  // Reset before the repaint is requested, so a view that asks GetCurrentTime() then finds no drag
  // in progress.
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
  // Pointer moves within the same frame cause no repaint and no notice.
  if (t == currentTime_) return 0;
  currentTime_ = t;
  if (CWnd* wnd = view_ != nullptr ? view_->DragWindow() : nullptr) wnd->Invalidate();
  DragTimeNotice notice{t};
  Notify(kNoticeDragTime, &notice);
  return 0;
}

long CDragKeyFrameTask::Finish() {
  // Copied before the reset, since the member must read -1 once the drag is over. A copy of -1
  // means no step was ever tracked, and nothing is moved.
  int32_t t = currentTime_;
  currentTime_ = -1;
  if (t < 0 || t == effectStart_ + keyTime_) return 0;
  NLCompositionEditor* editor = sequencer_->GetEditor();
  if (editor == nullptr) return 0;
  editor->PostTask(nullptr);
  // Both times are relative to the effect: with the effect at 100 and the key frame at 20, a drop
  // at sequence time 150 moves 20 to 50.
  editor->MoveKeyFramesAtTime(effect_, keyTime_, t - effectStart_);
  return 1;
}

// ---------------------------------------------------------------- bands

CDragKeyFrameAndBandsTask::CDragKeyFrameAndBandsTask(DragTaskView* view, CPoint start,
                                                     NLFilter* effect, NLKeyFrame* keyFrame,
                                                     const NLTrackLayout* layout,
                                                     NLSequencer* sequencer,
                                                     const NLSequencerTimeConverter* converter,
                                                     CBureaucrat* idleSource)
    : CDragKeyFrameTask(view, start, effect, keyFrame, sequencer, converter, idleSource),
      layout_(layout),
      keyFrame_(keyFrame) {}

CDragKeyFrameAndBandsTask::~CDragKeyFrameAndBandsTask() {
  // A cancelled drag keeps what it recorded: the group is closed either way.
  NLCompositionEditor* editor = sequencer_->GetEditor();
  // Finish clears groupOpen_, so this closes the group only for a drag that ended without it. The
  // base destructor runs afterwards and sends its own end notice.
  if (groupOpen_ && !finished_ && editor != nullptr && editor->IsGroupOpen()) editor->EndUndoGroup();
  groupOpen_ = false;
  Notify(kNoticeBandDragEnded, nullptr);
}

// Writes one step: the key frame at keyTime_ goes to localTime with the given value. The value is
// passed by address, so it must first take the band's own type; for an integer band 37.6 is stored
// as 38.
bool CDragKeyFrameAndBandsTask::RecordAt(int32_t localTime, float value) {
  NLCompositionEditor* editor = sequencer_->GetEditor();
  if (editor == nullptr || band_ == nullptr) return false;
  if (band_->GetType() == kParamFloat) {
    editor->RecordKeyFrameMove(effect_, band_, &value, keyTime_, localTime);
  } else {
    auto n = int32_t(std::lround(value));
    editor->RecordKeyFrameMove(effect_, band_, &n, keyTime_, localTime);
  }
  // Updated only after the editor has used the old time. The key frame is then looked up again by
  // its new time, so the next step starts from what the list holds now.
  keyTime_ = localTime;
  keyFrame_ = band_->FindKeyFrameAt(localTime);
  return keyFrame_ != nullptr;
}

long CDragKeyFrameAndBandsTask::Begin() {
  NLComplexParamList* lists = effect_->GetParameters();
  band_ = lists != nullptr ? lists->Get(2) : nullptr;
  NLRect row;
  if (band_ == nullptr || !layout_->GetComponentRect(&row, effect_)) {
    // A null band_ marks the drag as inert: Track returns at once and Finish reports no change.
    band_ = nullptr;
    return CDragTask::Begin();
  }
  top_ = row.top, bottom_ = row.bottom;
  NLCompositionEditor* editor = sequencer_->GetEditor();
  if (editor != nullptr) {
    editor->PostTask(nullptr);
    // Opened before a key frame may be inserted below, so the insertion and the moves that follow
    // share one undo step.
    editor->BeginUndoGroup(22);
    groupOpen_ = true;
  }
  if (keyFrame_ == nullptr) {
    // A press on the line: a key frame with the line's value there.
    int32_t t = std::clamp(converter_->PixelToTime(DocumentX(0)), effectStart_, effectEnd_);
    keyTime_ = t - effectStart_;
    std::unique_ptr<NLParameter> value = Tweener().Interpolate(*band_, keyTime_);
    // Used when the line yields no readable value at this time.
    float v = 100;
    if (value != nullptr && value->HasData() && value->GetDataSize() >= 4) {
      if (value->GetType() == kParamFloat) {
        std::memcpy(&v, value->GetData(), sizeof v);
      } else {
        int32_t n = 0;
        std::memcpy(&n, value->GetData(), sizeof n);
        v = float(n);
      }
    }
    // Old and new time are equal here, so this call adds a key frame in place instead of moving
    // one. It also sets keyFrame_, which stays null on failure.
    RecordAt(keyTime_, v);
    if (keyFrame_ != nullptr) {
      NLKeySelectionList& keys = sequencer_->GetKeySelection();
      keys.SelectOnly(keyFrame_);
      keys.SetEffect(effect_);
    }
  }
  if (keyFrame_ == nullptr) {
    band_ = nullptr;
    return CDragTask::Begin();
  }
  keyTime_ = keyFrame_->GetTime();
  index_ = band_->IndexOf(keyFrame_);
  // The starting time and value are taken after any insertion, so Finish compares against the
  // inserted key frame.
  initialTime_ = currentTime_ = effectStart_ + keyTime_;
  initialValue_ = value_ = BandValueOf(keyFrame_);
  // Positions in the band list count from 1. The key frame stays one frame clear of its
  // neighbours, because RecordAt finds it by time alone: with the effect at 100 and neighbours at
  // 10 and 40, it may move from 111 to 139.
  earliest_ = index_ <= 1 ? effectStart_ : effectStart_ + band_->Get(index_ - 1)->GetTime() + 1;
  latest_ = effectEnd_;
  if (initialTime_ < effectEnd_ && index_ < band_->Count())
    latest_ = std::min(effectStart_ + band_->Get(index_ + 1)->GetTime() - 1, effectEnd_);
  NLRect handle;
  layout_->GetKeyFrameRect(&handle, row, initialTime_, keyFrame_);
  // Track converts the pointer less grabX_ straight to a time, so the offset is measured from the
  // handle's time position, 4 pixels right of its left edge. Vertically the top edge serves.
  grabX_ = DocumentX(0) - handle.left - 4;
  grabY_ = DocumentY() - handle.top;
  handleY_ = handle.top;
  return CDragTask::Begin();
}

long CDragKeyFrameAndBandsTask::Track(int scrollDelta) {
  if (band_ == nullptr) return 0;
  int32_t x = ClampToVisible(DocumentX(scrollDelta) - grabX_, scrollDelta);
  // This is the handle's top edge, held inside the row: a row from 40 to 80 allows 41 to 73.
  int32_t y = std::clamp(DocumentY() - grabY_, top_ + 1, bottom_ - 7);
  int32_t t = currentTime_;
  // Ctrl keeps the time; the first key frame never moves in time.
  if (!IsKeyHeld(VK_CONTROL) && index_ != 1)
    t = std::clamp(converter_->PixelToTime(x), earliest_, latest_);
  if (t == currentTime_ && y == handleY_) return 0;
  int32_t percent = 0;
  // When the height gives no value, the step is dropped before anything is recorded or announced.
  if (!BandValueAtY(top_, bottom_, y, &percent)) return 0;
  // Taken from the height on every recorded step, so it becomes a whole percent even when only the
  // time moved.
  value_ = float(percent);
  BandValueNotice shown{value_};
  Notify(kNoticeBandValue, &shown);
  RecordAt(t - effectStart_, value_);
  currentTime_ = t;
  handleY_ = y;
  if (CWnd* wnd = view_ != nullptr ? view_->DragWindow() : nullptr) wnd->Invalidate();
  DragTimeNotice notice{t};
  Notify(kNoticeDragTime, &notice);
  return 0;
}

long CDragKeyFrameAndBandsTask::Finish() {
  NLCompositionEditor* editor = sequencer_->GetEditor();
  if (groupOpen_ && editor != nullptr && editor->IsGroupOpen()) editor->EndUndoGroup();
  groupOpen_ = false;
  finished_ = true;
  // The steps are already recorded, so nothing is moved here and the base Finish is not called.
  // GetKeyTime() relies on keyTime_, which RecordAt keeps current; a drag that returns to its
  // starting time and value answers 0.
  bool changed = band_ != nullptr && (value_ != initialValue_ || GetKeyTime() != initialTime_);
  currentTime_ = -1;
  return changed ? 1 : 0;
}
