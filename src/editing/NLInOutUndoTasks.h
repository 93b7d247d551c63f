#pragma once
// Undo tasks that change where a component starts and ends: the in and out
// change of a component (which on an effect row keeps the effects around it
// in place by growing, shrinking, adding or removing the gaps between them)
// and the plain resize.
#include <cstdint>
#include <memory>
#include <vector>

#include "editing/NLCompEditUndoTask.h"

class NLComponent;
class NLSequence;

// New start and end of the location's component. For an effect on an effect
// row the neighbouring gaps take up the change: an edge moved outwards
// takes room only from a gap beside it, and stops there (at the start of
// the row for the first effect; the last effect may grow at its end
// without limit); an edge moved inwards leaves a gap, except at the end of
// the row. Undo and Redo bring back the row's gaps exactly. A new end not
// after the new start is refused (paramErr). The old values are read by the
// first run.
class NLCompInOutUndoTask : public NLCompEditUndoTask {
 public:
  NLCompInOutUndoTask(int32_t code, const NLEditLocation& location, int32_t newStart,
                      int32_t newEnd);
  ~NLCompInOutUndoTask() override;
  void Do() override;
  bool Undo() override;
  bool Redo() override;

  // Whether a run first clears the selection unless this component is the
  // one clip selected (set at construction).
  void SetDeselect(bool on) { deselect_ = on; }
  int32_t GetNewStart() const { return newStart_; }
  int32_t GetNewEnd() const { return newEnd_; }

 private:
  NLComponent* Component() const;
  void Deselect();
  void Apply(int32_t start, int32_t end);
  std::unique_ptr<NLComponent> NewGap(NLSequence* row, int32_t length);
  void Announce();

  int32_t newStart_, newEnd_;
  int32_t oldStart_ = 0, oldEnd_ = 0;
  bool deselect_ = true;
  bool firstDo_ = true;
  // The last run took out the gap right before or after the effect: the
  // run reversing it puts that gap back rather than growing another one.
  bool gapRemovedBefore_ = false;
  bool gapRemovedAfter_ = false;
  std::vector<std::unique_ptr<NLComponent>> removedGaps_;
};

// New start and end of the location's component, nothing else moved; the
// row of an effect or an effect-row gap recomputes its positions.
class NLResizeComponentTask : public NLCompEditUndoTask {
 public:
  NLResizeComponentTask(int32_t code, const NLEditLocation& location, int32_t newStart,
                        int32_t newEnd);
  void Do() override;
  bool Undo() override;
  bool Redo() override;

 private:
  void Apply(int32_t start, int32_t end);

  int32_t newStart_, newEnd_;
  int32_t oldStart_ = 0, oldEnd_ = 0;
  bool firstDo_ = true;
};
