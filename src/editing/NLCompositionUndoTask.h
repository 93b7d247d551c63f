#pragma once
// One edit of one track row, undone and redone by snapshot: the row's list
// of components before the edit and after it, plus the start and length of
// every component the edit changed. The task is the row's edit recorder
// while the edit runs, so it gets every component the edit takes out.
//
// The edit itself is Perform, by kind; the trim, slip and slide tasks derive
// from this class and replace only Perform.
//
// Ownership: the row owns what is in it; every component of a snapshot that
// is in no row is held by the task's pool. Tasks of one undo group share one
// pool, so a component moved from one row to another is owned by exactly
// one holder at any time and deleted exactly once, by whichever holds it
// when the last task of the group goes away.
#include <cstdint>
#include <memory>
#include <vector>

#include "editing/NLCompEditUndoTask.h"
#include "model/ModelServices.h"

class NLSequence;
class NLComponent;
class NLLinkRemap;

// Components that are out of every row but still named by an undo snapshot.
// Deleting the pool deletes them; one that is selected is deselected first.
class NLComponentPool {
 public:
  NLComponentPool() = default;
  NLComponentPool(const NLComponentPool&) = delete;
  NLComponentPool& operator=(const NLComponentPool&) = delete;
  ~NLComponentPool();

  void Add(std::unique_ptr<NLComponent> component);
  // Null when the pool does not hold it.
  std::unique_ptr<NLComponent> Take(const NLComponent* component);
  bool Holds(const NLComponent* component) const;
  // Moves everything of the other pool into this one.
  void Absorb(NLComponentPool& other);
  int32_t Count() const { return int32_t(items_.size()); }

 private:
  std::vector<std::unique_ptr<NLComponent>> items_;
};

class NLCompositionUndoTask : public NLCompEditUndoTask, public NLEditRecorder {
 public:
  enum Kind : int16_t {
    kNone = 0,
    kInsertGap = 23,
    kInsertOrOverwrite = 27,
    kRemoveRange = 28,
    kRemoveRangeRipple = 29,
    kSplit = 33,
    kPlace = 34,
    kRemove = 35,
    kMove = 36,
  };

  // What a task edits. The row is the location's object. start and end:
  // the edited range (end -1 while not known). For kInsertOrOverwrite the
  // location's extraObject is the clip to put in; the task owns it until it
  // is placed.
  struct Params {
    int32_t kind = kNone;  // a Kind, or the code of a task that derives
    NLEditLocation location;
    int16_t mode = 0;  // 1 insert, otherwise overwrite
    int32_t start = -1;
    int32_t end = -1;
    NLLinkRemap* linkRemap = nullptr;  // may be null
    bool ripple = false;
    bool clearSelection = false;
  };
  explicit NLCompositionUndoTask(const Params& params);
  // A task on a bare row (no track, no remap): kInsertGap with a gap of
  // (end - start) at start; kRemoveRange(Ripple) of [start, end); kSplit at
  // start.
  NLCompositionUndoTask(NLSequence* row, Kind kind, int32_t start, int32_t end);
  ~NLCompositionUndoTask() override;

  void Do() override;
  bool Undo() override;
  bool Redo() override;

  NLSequence* GetRow() const { return row_; }
  Kind GetKind() const { return Kind(code_); }
  int16_t GetMode() const { return mode_; }
  int32_t GetStart() const { return start_; }
  int32_t GetEnd() const { return end_; }
  bool IsPerformed() const { return performed_; }
  const std::vector<NLComponent*>& GetPlaceList() const { return placeList_; }
  NLComponentPool& GetPool() const { return *pool_; }

  // Makes the task hold its out-of-row components in the group's pool; only
  // before the task has run.
  void SharePool(std::shared_ptr<NLComponentPool> pool);

  // Called by the row while the task records its edit.
  void NoteAffectedComponent(NLComponent* component) override;
  void NoteRemovedComponent(std::unique_ptr<NLComponent> component) override;

  // Records that the component leaves this row: the removal range grows to
  // cover it. A task of no kind becomes kRemove, a placement kMove.
  void NoteRemoval(NLComponent* component);
  // Records that the component is placed on this row at the time. A
  // component without an owner is handed to the task. A task of no kind
  // becomes kPlace, a removal kMove.
  void NotePlacement(NLComponent* component, int32_t time);

  // Takes the after-state now when it has not been taken (the group does it
  // for all its tasks before it undoes any, because a later task may take a
  // component out of this task's row).
  void CaptureAfterState();
  // For a removal task (kRemove and kMove): the removal part of Do, run by the
  // group before any task places, so that a component placed on one row is
  // already out of the other. Do then does the rest.
  void DoRemovalFirst();
  // Puts the row back as it was when a task that has begun (its removal
  // part run) but not finished is given up; nothing otherwise.
  void Rollback();

  // Takes over the other task's before-state (snapshot and changed
  // components' old values); the other gives them up. The out-of-row
  // components of its pool come along.
  void AdoptBeforeState(NLCompositionUndoTask& other);

 protected:
  // A changed component's start and end before and after the edit. A
  // play-rate wrapper's own values are kept as stored and its input's
  // start and length beside them: the wrapper's setters would derive the
  // input's again, rounded.
  struct Affected {
    explicit Affected(NLComponent* changed);
    void NoteAfter();
    void PutBefore() const;
    void PutAfter() const;

    NLComponent* component;
    int32_t startBefore, endBefore;
    int32_t startAfter, endAfter;
    NLComponent* input = nullptr;  // the wrapper's input, or null
    int32_t inputStartBefore = 0, inputLengthBefore = 0;
    int32_t inputStartAfter = 0, inputLengthAfter = 0;
  };

  // The edit of the kind; the row's edit recorder is this task meanwhile.
  virtual void Perform();

  // The removal and the placement that kRemove, kPlace and kMove perform.
  void PerformRemoval();
  void PerformPlacement();
  // Sends the notice with the range in the location's time and extra.
  void BroadcastRange(long notice, int32_t start, int32_t length);

  NLSequence* row_;  // not owned
  int16_t mode_;
  int32_t start_;
  int32_t end_;
  int32_t removeStart_ = -1;
  int32_t removeEnd_ = -1;
  NLComponent* insertComponent_ = nullptr;  // kInsertOrOverwrite; pooled until placed
  NLLinkRemap* linkRemap_;                  // the group's, not owned
  bool ripple_;
  bool clearSelection_;
  std::vector<NLComponent*> placeList_;
  std::vector<Affected> affected_;

 private:
  void Begin();
  void RestoreBefore();
  // Makes the row hold exactly the list, in order, moving components
  // between the row, the pool and (during a group's undo) other rows.
  void SetRowList(const std::vector<NLComponent*>& list);
  std::vector<NLComponent*> CurrentList() const;
  std::unique_ptr<NLComponent> TakeOwnership(NLComponent* component);

  bool begun_ = false;
  bool removalDone_ = false;
  bool performed_ = false;
  bool afterTaken_ = false;
  std::vector<NLComponent*> beforeList_;
  std::vector<NLComponent*> afterList_;
  std::shared_ptr<NLComponentPool> pool_;
};
