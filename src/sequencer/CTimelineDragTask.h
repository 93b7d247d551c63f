#pragma once
// A press and drag on the time ruler: it moves the current time, the mark
// in, the mark out or the whole marked range, snapping to edit points
// unless Alt is held. Deleted without Finish (Esc, lost capture), it puts
// back what it moved.
#include <cstdint>

#include "sequencer/CTrackListDragTask.h"

// What the ruler's drag asks of the windows around it.
class TimelineDragHost {
 public:
  virtual ~TimelineDragHost() = default;
  // The monitor follows the sequence.
  virtual void FocusSequencePane() {}
  // The document has changed (the marks are part of it).
  virtual void SetModifiedFlag() {}
};

class CTimelineDragTask : public CTrackListDragTask {
 public:
  enum Kind : int32_t {
    kCurrentTime = 1000,
    kMarkIn = 1001,
    kMarkOut = 1002,
    kMarkedRange = 1005,
  };

  CTimelineDragTask(DragTaskView* view, CPoint start, int32_t kind,
                    const NLSequencerTimeConverter* converter, int32_t grabOffset,
                    NLSequencer* sequencer, TimelineDragHost* host = nullptr,
                    CBureaucrat* idleSource = nullptr);
  ~CTimelineDragTask() override;

  long Track(int scrollDelta) override;
  long Finish() override;

  int32_t GetKind() const { return kind_; }

 private:
  void TrackCurrentTime(int32_t t);
  void TrackMarkIn(int32_t t);
  void TrackMarkOut(int32_t t);
  void TrackRange(int32_t t, int32_t lo, int32_t hi);
  bool Snap(int32_t* t);

  int32_t kind_;
  int32_t grabOffset_;
  int32_t initialTime_ = 0;
  int32_t initialIn_ = -1;
  int32_t initialOut_ = -1;
  bool finished_ = false;
};
