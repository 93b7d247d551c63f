#pragma once
// The composition editor: every change a user makes to a composition goes
// through it, so that each command becomes one undo step. Commands open an
// undo group, post their tasks into it and close it; the editor decides which
// group class a command gets and when the windows hear of a batch.
//
// A group that is dropped (empty, replaced by a new one, or removed by a
// null post) leaves the changes its tasks already made in the composition,
// without undo. A plain group's batch bracket is closed in every case.
// (Trim mode and the edit operations are declared further up the stack.)
#include <cstdint>
#include <memory>

#include "foundation/CBureaucrat.h"

class NLCompEditUndoList;
class NLNInputFilter;
class NLModelDocument;
class NLSequence;
class NLUndoSlot;
class NLMonitorTrimState;

// Where an edit happened, as the notices of the editor carry it. Every word
// that names an object is pointer-sized.
struct NLEditLocation {
  intptr_t object = 0;
  int32_t track = 0;
  int32_t row = 0;
  int32_t time = 0;
  int32_t extra = -1;  // -1: not given
  intptr_t extraObject = 0;
};

// Notices of the editor to its dependents.
enum : long {
  kNoticeBeginBatch = 4028,  // info: pointer to the short code (1 do, 2 undo, 3 redo)
  kNoticeEndBatch = 4029,
};

class NLCompositionEditor : public CBureaucrat {
 public:
  NLCompositionEditor(NLModelDocument* document, NLNInputFilter* composition, NLUndoSlot* undoSlot,
                      NLMonitorTrimState* monitor);
  ~NLCompositionEditor() override;

  // The editor of the front document; null when none.
  static NLCompositionEditor* GetCurrent();

  void NotifyDependents(long reason, void* info) override;
  void PostTask(CTask* task) override;

  void BeginUndoGroup(short nameIndex);
  void EndUndoGroup();
  void BeginBatch(short code);
  void EndBatch(short code);

  bool IsGroupOpen() const { return groupOpen_; }
  bool IsBatchActive() const { return batchActive_; }
  bool IsTrimModeActive() const { return trimModeActive_; }
  NLNInputFilter* GetComposition() const { return composition_; }

 private:
  void DropOpenGroup();

  NLModelDocument* document_;
  NLNInputFilter* composition_;
  NLUndoSlot* undoSlot_;
  NLMonitorTrimState* monitor_;
  std::unique_ptr<NLCompEditUndoList> openGroup_;
  bool groupOpen_ = false;
  bool batchActive_ = false;
  bool trimModeActive_ = false;
  std::unique_ptr<NLCompEditUndoList> pendingTrimList_;
  void* savedMonitorEditState_ = nullptr;
  bool linkOnDrop_ = true;
};
