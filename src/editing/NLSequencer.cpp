#include "editing/NLSequencer.h"

#include <algorithm>

#include "editing/NLSelectionList.h"
#include "model/NLNInputFilter.h"

NLSequencer::NLSequencer(CBureaucrat* document, NLNInputFilter* composition,
                         NLCompositionEditor* editor, NLKeyboardState* keyboard)
    : CBureaucrat(document),
      composition_(composition),
      editor_(editor),
      keyboard_(keyboard),
      clipSelection_(std::make_unique<NLClipSelectionList>(this)) {}

NLSequencer::~NLSequencer() = default;

void NLSequencer::SetCurrentTrack(int32_t track) {
  if (track == currentTrack_ || track < 1 || !composition_ || track > composition_->CountTracks())
    return;
  SetCurrentFilterTrack(0);
  int32_t previous = currentTrack_;
  currentTrack_ = track;
  DeselectAll(true);
  NotifyDependents(kNoticeCurrentTrack, &previous);
}

void NLSequencer::DeselectAll(bool notify) {
  NotifyDependents(kNoticeClearingSelection, &notify);
  if (clipSelection_->CountAllItems() == 0) return;
  if (!hold_) clipSelection_->RemoveAll();
  NotifyDependents(kNoticeSelectionDone, nullptr);
}

void NLSequencer::SetCurrentFilterTrack(int32_t row) {
  if (row == currentRow_) return;
  int32_t previous = currentRow_;
  currentRow_ = row;
  NotifyDependents(kNoticeCurrentRow, &previous);
}

void NLSequencer::SetCurrentTime(int32_t time, short flags) {
  if (flags & kTimeFromPlayback) {
    if (time == currentTime_) return;
    currentTime_ = time;
    NotifyDependents(kNoticePlaybackTime, nullptr);
    return;
  }
  currentTime_ = time;
  NotifyDependents(kNoticeCurrentTime, &flags);
}

void NLSequencer::BeginTimeTracking(long argument) {
  busy_ = true;
  NotifyDependents(kNoticeBeginTracking, &argument);
}

void NLSequencer::EndTimeTracking(long argument) {
  busy_ = false;
  NotifyDependents(kNoticeEndTracking, &argument);
}

void NLSequencer::BeginPlayback() {
  busy_ = true;
  NotifyDependents(kNoticeBeginPlayback, nullptr);
}

void NLSequencer::EndPlayback() {
  busy_ = false;
  NotifyDependents(kNoticeEndPlayback, nullptr);
}

void NLSequencer::SetShowVideoFrames(bool show) {
  if (show == showVideoFrames_) return;
  showVideoFrames_ = show;
  NotifyDependents(kNoticeShowVideoFrames, nullptr);
}

void NLSequencer::SetEditMode(EditMode mode) {
  editMode_ = mode;
  NotifyDependents(kNoticeEditMode, &mode);
}

void NLSequencer::SetMarks(int32_t in, int32_t out) {
  bool changed = in != markIn_ || out != markOut_;
  markIn_ = in;
  markOut_ = out;
  if (markOut_ <= markIn_) {
    markOut_ = -1;
    changed = true;  // a mark out that was refused is always announced
  }
  if (changed) NotifyDependents(kNoticeMarks, nullptr);
}

void NLSequencer::SetMarkIn(int32_t time) {
  markIn_ = time;
  if (markOut_ != -1 && markOut_ <= markIn_) markOut_ = -1;
  NotifyDependents(kNoticeMarks, nullptr);
}

void NLSequencer::SetMarkOut(int32_t time) {
  markOut_ = time;
  if (markIn_ != -1 && markIn_ >= markOut_) markIn_ = -1;
  NotifyDependents(kNoticeMarks, nullptr);
}

bool NLSequencer::GetTrimPoint(int32_t index, NLTrimPoint* point) const {
  if (index < 1 || index > CountTrimPoints()) return false;
  *point = trimPoints_[size_t(index - 1)];
  return true;
}

// The notices carry a copy: the list may move or shrink while a dependent
// still looks at the record.
void NLSequencer::AddTrimPoint(int32_t track, int32_t row, int32_t time) {
  NLTrimPoint point{track, row, time};
  auto same = std::find_if(trimPoints_.begin(), trimPoints_.end(),
                           [&](const NLTrimPoint& p) { return p.track == track && p.row == row; });
  if (same != trimPoints_.end()) {
    NLTrimPoint removed = *same;
    trimPoints_.erase(same);
    NotifyDependents(kNoticeTrimPointRemoved, &removed);
  }
  auto at = std::find_if(trimPoints_.begin(), trimPoints_.end(), [&](const NLTrimPoint& p) {
    return p.track > track || (p.track == track && p.row > row);
  });
  trimPoints_.insert(at, point);
  NotifyDependents(kNoticeTrimPointAdded, &point);
}

void NLSequencer::RemoveTrimPoint(int32_t track, int32_t row) {
  auto it = std::find_if(trimPoints_.begin(), trimPoints_.end(),
                         [&](const NLTrimPoint& p) { return p.track == track && p.row == row; });
  if (it == trimPoints_.end()) return;
  NLTrimPoint removed = *it;
  trimPoints_.erase(it);
  NotifyDependents(kNoticeTrimPointRemoved, &removed);
}

void NLSequencer::ClearTrimPoints() {
  while (!trimPoints_.empty()) {
    NLTrimPoint removed = trimPoints_.back();
    trimPoints_.pop_back();
    NotifyDependents(kNoticeTrimPointRemoved, &removed);
  }
}

void NLSequencer::SetSingleTrimPoint(int32_t track, int32_t row, int32_t time) {
  ClearTrimPoints();
  AddTrimPoint(track, row, time);
}

bool NLSequencer::FindTrimPoint(int32_t track, int32_t row, int32_t* time) const {
  for (const NLTrimPoint& p : trimPoints_)
    if (p.track == track && p.row == row) {
      if (time) *time = p.time;
      return true;
    }
  return false;
}

void NLSequencer::SetTrimPointTime(int32_t track, int32_t row, int32_t time) {
  for (NLTrimPoint& p : trimPoints_)
    if (p.track == track && p.row == row && p.time != time) {
      p.time = time;
      NLTrimPoint moved = p;
      NotifyDependents(kNoticeTrimPointMoved, &moved);
      return;
    }
}
