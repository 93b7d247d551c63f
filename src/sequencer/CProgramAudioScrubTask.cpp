/*
 * Moves the sequencer's current time with the pointer and passes each change to an optional host
 * that plays the sound. Begin must come first, since Track and Finish do nothing until it has
 * opened time tracking. Finish stops the sound, but the tracking lasts until the task is
 * destroyed.
 */
#include "sequencer/CProgramAudioScrubTask.h"

#include <algorithm>

#include "editing/NLSequencer.h"
#include "editing/NLSequencerTimeConverter.h"

namespace {
constexpr long kScrubTracking = 32;
}

CProgramAudioScrubTask::CProgramAudioScrubTask(DragTaskView* view, CPoint start,
                                               NLSequencer* sequencer,
                                               const NLSequencerTimeConverter* converter,
                                               std::unique_ptr<ProgramScrubHost> host,
                                               CBureaucrat* idleSource)
    : CTrackListDragTask(view, start, sequencer, converter, idleSource), host_(std::move(host)) {}

CProgramAudioScrubTask::~CProgramAudioScrubTask() {
  // Covers a drag dropped before Finish; the finished flag keeps the host from being stopped
  // twice.
  if (!finished_ && tracking_ && host_) host_->Finish();
  if (tracking_) sequencer_->EndTimeTracking(kScrubTracking);
}

int32_t CProgramAudioScrubTask::TimeAt(int scrollDelta) const {
  int32_t x = ClampToVisible(DocumentX(scrollDelta), scrollDelta);
  return std::max(converter_->PixelToTime(x), 0);
}

long CProgramAudioScrubTask::Begin() {
  time_ = TimeAt(0);
  if (host_) host_->Begin(time_);
  sequencer_->BeginTimeTracking(kScrubTracking);
  tracking_ = true;
  sequencer_->SetCurrentTime(time_, 0);
  return CDragTask::Begin();
}

long CProgramAudioScrubTask::Track(int scrollDelta) {
  if (!tracking_ || finished_) return 0;
  int32_t t = TimeAt(scrollDelta);
  // Pointer moves within the same time unit do not reach the host or the sequencer.
  if (t == time_) return 0;
  time_ = t;
  if (host_) host_->Track(t);
  sequencer_->SetCurrentTime(t, 0);
  return 0;
}

long CProgramAudioScrubTask::Finish() {
  if (!tracking_ || finished_) return 0;
  finished_ = true;
  if (host_) host_->Finish();
  sequencer_->SetCurrentTime(time_, 0);
  return 1;
}
