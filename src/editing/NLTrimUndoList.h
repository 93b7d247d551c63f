#pragma once
// The undo group of one trim: its row tasks are performed when the group
// closes, like any composition list. It also keeps the monitor's two trim
// offsets, so an undo shows the offsets the trim started from and a redo the
// ones seen at the undo, and it moves the sequencer's trim points with the
// edits its trims moved.
#include <cstdint>

#include "editing/NLCompEditUndoList.h"

class NLTrimUndoList : public NLCompositionUndoList {
 public:
  NLTrimUndoList(short nameIndex, NLCompositionEditor* editor);

  bool Undo() override;
  bool Redo() override;
  // Moves the trim point of every row whose edit a trim moved (to the time
  // after the trim for a do or redo, before it for an undo), then closes the
  // batch.
  void EndBatch(short code) override;

  // ---- trim offsets ----
  // Whether a trim of the group changed which components meet at its edit.
  bool AnyTrimChanged() const;
  void GetOffsetsAtBegin(int32_t* outgoing, int32_t* incoming) const {
    *outgoing = offsetsAtBegin_[0], *incoming = offsetsAtBegin_[1];
  }
  void SetOffsetsAtBegin(int32_t outgoing, int32_t incoming) {
    offsetsAtBegin_[0] = outgoing, offsetsAtBegin_[1] = incoming;
  }

  // ---- trim mode ----
  // The trim mode the group was made in (0: none). Trim mode joins only the
  // groups of its own run into one undo step.
  uint64_t GetTrimModeRun() const { return trimModeRun_; }
  void SetTrimModeRun(uint64_t run) { trimModeRun_ = run; }

 private:
  int32_t offsetsAtBegin_[2] = {0, 0};
  int32_t offsetsAtUndo_[2] = {-1, -1};
  uint64_t trimModeRun_ = 0;
};
