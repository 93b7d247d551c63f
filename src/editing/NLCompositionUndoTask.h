#pragma once
// One edit of one track row, undone and redone by snapshot: the row's list
// of components before the edit and after it, plus the start and length of
// every component the edit changed. The task is the row's edit recorder
// while the edit runs, so it gets every component the edit takes out.
//
// Ownership: the row owns what is in it; the task owns every component of
// its snapshots that is not in the row at the moment. So a component is
// deleted exactly once, by whichever holds it when the task goes away.
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/CTask.h"
#include "model/ModelServices.h"

class NLSequence;
class NLComponent;

class NLCompositionUndoTask : public CTask, public NLEditRecorder {
 public:
  enum Kind : int16_t {
    kInsertGap = 23,
    kRemoveRange = 28,
    kRemoveRangeRipple = 29,
    kSplit = 33,
  };

  // kInsertGap: a gap of (end - start) at start. kRemoveRange(Ripple):
  // [start, end). kSplit: a cut at start (end unused).
  NLCompositionUndoTask(NLSequence* row, Kind kind, int32_t start, int32_t end);
  ~NLCompositionUndoTask() override;

  void Do() override;
  bool Undo() override;
  bool Redo() override;

  NLSequence* GetRow() const { return row_; }
  Kind GetKind() const { return kind_; }

  void NoteAffectedComponent(NLComponent* component) override;
  void NoteRemovedComponent(std::unique_ptr<NLComponent> component) override;

 private:
  struct Affected {
    NLComponent* component;
    int32_t startBefore, lengthBefore;
    int32_t startAfter, lengthAfter;
  };

  void Perform();
  // Makes the row hold exactly the list, in order, moving components
  // between the row and the task's pool.
  void SetRowList(const std::vector<NLComponent*>& list);
  std::vector<NLComponent*> CurrentList() const;

  NLSequence* row_;  // not owned
  Kind kind_;
  int32_t start_;
  int32_t end_;
  bool performed_ = false;
  bool afterTaken_ = false;
  std::vector<NLComponent*> beforeList_;
  std::vector<NLComponent*> afterList_;
  std::vector<Affected> affected_;
  std::vector<std::unique_ptr<NLComponent>> pool_;  // out of the row, ours
};
