#pragma once
// Dragging one key frame of an effect along its row: the time stays inside
// the effect and inside the visible part of the track list; letting go
// moves the key frames at the old time of every list to the new one as one
// undo step, or nothing when it ends where it began.
#include <cstdint>

#include "sequencer/CTrackListDragTask.h"

class NLFilter;
class NLKeyFrame;

class CDragKeyFrameTask : public CTrackListDragTask {
 public:
  CDragKeyFrameTask(DragTaskView* view, CPoint start, NLFilter* effect, NLKeyFrame* keyFrame,
                    NLSequencer* sequencer, const NLSequencerTimeConverter* converter,
                    CBureaucrat* idleSource = nullptr);
  ~CDragKeyFrameTask() override;

  long Begin() override;
  long Track(int scrollDelta) override;
  long Finish() override;

  // The key frame's time in the sequence while dragging; -1 before the
  // first step and after the end.
  int32_t GetCurrentTime() const { return currentTime_; }

 private:
  NLFilter* effect_;
  int32_t keyTime_;  // the key frame's own time in the effect
  int32_t effectStart_ = 0;
  int32_t effectEnd_ = 0;
  int32_t grabX_ = 0;
  int32_t currentTime_ = -1;
};
