#pragma once
// Dragging the end of a one-input effect changes its length: never below
// one unit, never past what its input allows, snapping unless Alt is held.
// A drag that ends at the length it began with leaves no undo step.
#include <cstdint>

#include "sequencer/CTrackListDragTask.h"

class NLComponent;

class CResizeFilterTask : public CTrackListDragTask {
 public:
  // `sequenceLength`: the track list's sequence length, the latest end when
  // the effect's range gives none. (track, row) is the effect's row.
  CResizeFilterTask(DragTaskView* view, CPoint start, NLComponent* effect, int32_t track,
                    int32_t row, NLSequencer* sequencer, const NLSequencerTimeConverter* converter,
                    int32_t sequenceLength, CBureaucrat* idleSource = nullptr);
  ~CResizeFilterTask() override;

  long Track(int scrollDelta) override;
  long Finish() override;
  bool GetEditedSpan(int32_t track, int32_t row, int32_t* left, int32_t* right) const override;

  int32_t GetLatestEnd() const { return latestEnd_; }
  int32_t GetCurrentEnd() const { return currentEnd_; }

 private:
  NLComponent* effect_;
  int32_t track_;
  int32_t row_;
  int32_t start_ = 0;  // the effect's extent in the sequence
  int32_t end_ = 0;
  int32_t latestEnd_ = 0;
  int32_t leftPixel_ = 0;
  int32_t currentEnd_ = -1;
  int32_t currentRight_ = -1;
};
