#include "editing/NLCompositionEditor.h"

#include "base/Assert.h"
#include "editing/EditingServices.h"
#include "editing/NLCompEditUndoList.h"

namespace {
NLCompositionEditor* gCurrentEditor = nullptr;
}

NLCompositionEditor::NLCompositionEditor(NLModelDocument* document, NLNInputFilter* composition,
                                         NLUndoSlot* undoSlot, NLMonitorTrimState* monitor)
    : document_(document), composition_(composition), undoSlot_(undoSlot), monitor_(monitor) {
  gCurrentEditor = this;
}

NLCompositionEditor::~NLCompositionEditor() {
  // Another document's editor may have become current since.
  if (gCurrentEditor == this) gCurrentEditor = nullptr;
}

NLCompositionEditor* NLCompositionEditor::GetCurrent() { return gCurrentEditor; }

void NLCompositionEditor::NotifyDependents(long reason, void* info) {
  NoteChange(true);
  CBureaucrat::NotifyDependents(reason, info);
}

void NLCompositionEditor::DropOpenGroup() {
  std::unique_ptr<NLCompEditUndoList> group = std::move(openGroup_);
  groupOpen_ = false;
  // A plain group opened a batch bracket; the windows must see it closed
  // even though nothing of the group is kept.
  if (group && !group->PerformsChildren()) EndBatch(1);
}

void NLCompositionEditor::PostTask(CTask* task) {
  if (!task) {
    DropOpenGroup();
    // A selection change made by a task's own Undo or Redo would otherwise
    // empty the undo slot and delete the task that is running.
    if (undoSlot_ && undoSlot_->IsRunningTask()) return;
    CBureaucrat::PostTask(nullptr);
    return;
  }
  if (groupOpen_ && openGroup_ && !dynamic_cast<NLCompEditUndoList*>(task)) {
    openGroup_->AddTask(std::unique_ptr<CTask>(task));
    return;
  }
  CBureaucrat::PostTask(task);
}

void NLCompositionEditor::BeginUndoGroup(short nameIndex) {
  DropOpenGroup();
  switch (nameIndex) {
    case 12:
    case 27:
    case 34:
      openGroup_ = std::make_unique<NLCompositionUndoList>(nameIndex, this, true, true);
      break;
    // The key-frame (22) and trim (39) lists are performing lists too; they
    // take their own classes when key-frame and trim undo come.
    case 22:
    case 39:
    case 49:
    case 52:
    case 53:
      openGroup_ = std::make_unique<NLCompositionUndoList>(nameIndex, this, false, false);
      break;
    default:
      openGroup_ = std::make_unique<NLCompEditUndoList>(nameIndex, this);
      BeginBatch(1);
      break;
  }
  groupOpen_ = true;
}

void NLCompositionEditor::EndUndoGroup() {
  groupOpen_ = false;
  if (!openGroup_) return;
  if (openGroup_->IsEmpty()) {
    DropOpenGroup();
    return;
  }
  // The group leaves the editor before its tasks run: a task that posts an
  // empty task (a selection change) must not reach the running group.
  std::unique_ptr<NLCompEditUndoList> group = std::move(openGroup_);
  if (group->PerformsChildren()) group->Do();  // undoes what it ran when a child fails
  bool plain = !group->PerformsChildren();
  PostTask(group.release());
  if (plain) EndBatch(1);
}

void NLCompositionEditor::BeginBatch(short code) {
  batchActive_ = true;
  NotifyDependents(kNoticeBeginBatch, &code);
}

void NLCompositionEditor::EndBatch(short code) {
  batchActive_ = false;
  NotifyDependents(kNoticeEndBatch, &code);
}
