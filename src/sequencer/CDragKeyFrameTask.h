#pragma once
// Dragging one key frame of an effect along its row: the time stays inside
// the effect and inside the visible part of the track list; letting go
// moves the key frames at the old time of every list to the new one as one
// undo step, or nothing when it ends where it began.
//
// A band effect (one showing a parameter as a line across its row) drags
// its key frames in time and in value: CDragKeyFrameAndBandsTask records
// every step into one key-frame undo group, and a press on the line without
// a key frame first inserts one there.
#include <cstdint>

#include "sequencer/CTrackListDragTask.h"

class NLFilter;
class NLKeyFrame;
class NLKeyFrameList;
class NLTrackLayout;

class CDragKeyFrameTask : public CTrackListDragTask {
 public:
  // `keyFrame` may be null only for the band task (it inserts one).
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

 protected:
  NLFilter* effect_;
  int32_t keyTime_;  // the key frame's own time in the effect
  int32_t effectStart_ = 0;
  int32_t effectEnd_ = 0;
  int32_t grabX_ = 0;
  int32_t currentTime_ = -1;
};

class CDragKeyFrameAndBandsTask : public CDragKeyFrameTask {
 public:
  // `keyFrame` null: the press was on the band line between key frames.
  CDragKeyFrameAndBandsTask(DragTaskView* view, CPoint start, NLFilter* effect,
                            NLKeyFrame* keyFrame, const NLTrackLayout* layout,
                            NLSequencer* sequencer, const NLSequencerTimeConverter* converter,
                            CBureaucrat* idleSource = nullptr);
  ~CDragKeyFrameAndBandsTask() override;

  long Begin() override;
  long Track(int scrollDelta) override;
  // Closes the group; answers whether the time or the value changed.
  long Finish() override;

  // The band value (0..200 %) now; the earliest and latest time (sequence).
  float GetValue() const { return value_; }
  int32_t GetEarliest() const { return earliest_; }
  int32_t GetLatest() const { return latest_; }
  // Sequence time of the dragged key frame now.
  int32_t GetKeyTime() const { return effectStart_ + keyTime_; }

 private:
  bool RecordAt(int32_t localTime, float value);

  const NLTrackLayout* layout_;
  NLKeyFrame* keyFrame_;
  NLKeyFrameList* band_ = nullptr;
  int32_t index_ = 0;  // of the key frame in the band list
  int32_t top_ = 0, bottom_ = 0;  // the effect's row
  int32_t grabY_ = 0;
  int32_t handleY_ = 0;
  int32_t earliest_ = 0, latest_ = 0;
  int32_t initialTime_ = 0;
  float initialValue_ = 0;
  float value_ = 0;
  bool groupOpen_ = false;
  bool finished_ = false;
};
