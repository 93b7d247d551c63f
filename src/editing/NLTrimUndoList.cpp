/*
 * Saves and restores the monitor's two trim offsets around the base group's undo and redo, and
 * moves the sequencer's trim points just before a batch closes. The starting pair is read at
 * construction; the pair Redo shows is recorded by Undo, so Undo has to run first. Without an
 * editor, monitor or sequencer the matching step is skipped.
 */
#include "editing/NLTrimUndoList.h"

#include "editing/EditingServices.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLSequencer.h"
#include "editing/NLTrimUndoTasks.h"

NLTrimUndoList::NLTrimUndoList(short nameIndex, NLCompositionEditor* editor)
    : NLCompositionUndoList(nameIndex, editor, false, false) {
  if (editor_ && editor_->GetMonitor())
    editor_->GetMonitor()->GetTrimOffsets(&offsetsAtBegin_[0], &offsetsAtBegin_[1]);
}

bool NLTrimUndoList::Undo() {
  NLMonitorTrimState* monitor = editor_ ? editor_->GetMonitor() : nullptr;
  // Read before SetTrimOffsets below overwrites the pair, as Redo has no other source for it.
  if (monitor) monitor->GetTrimOffsets(&offsetsAtUndo_[0], &offsetsAtUndo_[1]);
  bool undone = NLCompositionUndoList::Undo();
  if (monitor) monitor->SetTrimOffsets(offsetsAtBegin_[0], offsetsAtBegin_[1]);
  if (editor_) editor_->NotifyDependents(kNoticeTrimOffsets, nullptr);
  return undone;
}

bool NLTrimUndoList::Redo() {
  bool undone = NLCompositionUndoList::Redo();
  NLMonitorTrimState* monitor = editor_ ? editor_->GetMonitor() : nullptr;
  if (monitor) monitor->SetTrimOffsets(offsetsAtUndo_[0], offsetsAtUndo_[1]);
  if (editor_) editor_->NotifyDependents(kNoticeTrimOffsets, nullptr);
  return undone;
}

void NLTrimUndoList::EndBatch(short code) {
  NLSequencer* sequencer = editor_ ? editor_->GetSequencer() : nullptr;
  if (sequencer) {
    for (int i = 0; i < CountTasks(); ++i) {
      auto* trim = dynamic_cast<NLTrimUndoTask*>(GetTask(i));
      if (!trim || trim->GetEditTimeAfter() == trim->GetEditTimeBefore()) continue;
      // A do that failed half way undid what it had run.
      if (code != 2 && trim->IsUndone()) continue;
      // Code 2 is an undo: an edit trimmed from 100 to 90 gets its trim point back at 100, and at
      // 90 for other codes.
      int32_t time = code == 2 ? trim->GetEditTimeBefore() : trim->GetEditTimeAfter();
      sequencer->SetTrimPointTime(trim->GetTrack(), trim->GetRowIndex(), time);
    }
  }
  NLCompositionUndoList::EndBatch(code);
}

bool NLTrimUndoList::AnyTrimChanged() const {
  // Tasks of other kinds, such as slips, are passed over.
  for (int i = 0; i < CountTasks(); ++i)
    if (auto* trim = dynamic_cast<NLTrimUndoTask*>(GetTask(i));
        trim && trim->EditNeighboursChanged())
      return true;
  return false;
}
