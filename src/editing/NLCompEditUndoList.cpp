/*
 * Runs the tasks of one command as a group, inside a batch bracket when there is an editor. The
 * plain list just loops over its children. The performing list is filled first, through
 * MoveComponent and PlaceGap, which note removals and placements on one task per row, and it
 * leaves the rows alone until Do. Its Undo records the rows' after state and the current time
 * before changing anything, so a Redo has to follow an Undo.
 */
#include "editing/NLCompEditUndoList.h"

#include "base/Assert.h"
#include "editing/NLCompEditUndoTask.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLCompositionUndoTask.h"
#include "editing/NLSelectionList.h"
#include "editing/NLSequencer.h"
#include "model/ModelServices.h"
#include "model/NLLinkRegistry.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"
#include "model/NLTrack.h"

NLCompEditUndoList::NLCompEditUndoList(short nameIndex, NLCompositionEditor* editor)
    : CTask(nameIndex), editor_(editor), pool_(std::make_shared<NLComponentPool>()) {
  // The editor's own document wins; the current one stands in only when the editor or its document
  // is null.
  NLModelDocument* document =
      editor && editor->GetDocument() ? editor->GetDocument() : GetCurrentDocument();
  if (document) linkRemap_ = std::make_unique<NLLinkRemap>(document->GetLinkRegistry());
}

NLCompEditUndoList::~NLCompEditUndoList() {
  // Later tasks may hold components an earlier one also refers to; free
  // them newest first, the reverse of how they came.
  while (!tasks_.empty()) tasks_.pop_back();
}

NLCompEditUndoTask* NLCompEditUndoList::FindMergeableTask(int32_t track, int32_t row) const {
  for (const auto& task : tasks_)
    if (auto* edit = dynamic_cast<NLCompEditUndoTask*>(task.get()))
      if (edit->GetLocation().track == track && edit->GetLocation().row == row) return edit;
  return nullptr;
}

void NLCompEditUndoList::AddTask(std::unique_ptr<CTask> task) {
  MQ_ASSERT(task != nullptr);
  tasks_.push_back(std::move(task));
}

void NLCompEditUndoList::Do() {
  BeginBatch(1);
  for (auto& task : tasks_) task->Do();
  EndBatch(1);
}

bool NLCompEditUndoList::Undo() {
  BeginBatch(2);
  for (auto it = tasks_.rbegin(); it != tasks_.rend(); ++it) (*it)->Undo();
  EndBatch(2);
  return CTask::Undo();
}

bool NLCompEditUndoList::Redo() {
  BeginBatch(3);
  for (auto& task : tasks_) task->Redo();
  EndBatch(3);
  return CTask::Redo();
}

void NLCompEditUndoList::BeginBatch(short code) {
  if (editor_) editor_->BeginBatch(code);
}

void NLCompEditUndoList::EndBatch(short code) {
  if (editor_) editor_->EndBatch(code);
}

// ---- the performing list ----

NLCompositionUndoList::NLCompositionUndoList(short nameIndex, NLCompositionEditor* editor,
                                             bool clearSelectionFirst, bool reselectPlaced)
    : NLCompEditUndoList(nameIndex, editor),
      clearSelectionFirst_(clearSelectionFirst),
      reselectPlaced_(reselectPlaced) {
  if (NLSequencer* sequencer = Sequencer()) timeAtBegin_ = sequencer->GetCurrentTime();
  timeAtUndo_ = timeAtBegin_;
}

NLSequencer* NLCompositionUndoList::Sequencer() const {
  return editor_ ? editor_->GetSequencer() : nullptr;
}

void NLCompositionUndoList::Do() {
  if (clearSelectionFirst_)
    if (NLSequencer* sequencer = Sequencer()) sequencer->DeselectAll(true);
  BeginBatch(1);
  // Counts the tasks whose Do has finished. If the second of three throws, done is 1: the third
  // and second are rolled back, then the first is undone. A throw in the removal pass leaves it at
  // 0, so the row tasks are all rolled back and none is undone.
  int done = 0;
  try {
    for (int i = 0; i < CountTasks(); ++i)
      if (auto* task = dynamic_cast<NLCompositionUndoTask*>(GetTask(i))) task->DoRemovalFirst();
    for (; done < CountTasks(); ++done) GetTask(done)->Do();
  } catch (...) {
    // The failing task put its row back itself; the ones run before it are
    // undone, and the ones that only ran their removal are rolled back.
    for (int i = CountTasks() - 1; i >= 0; --i) {
      if (i < done)
        GetTask(i)->Undo();
      else if (auto* task = dynamic_cast<NLCompositionUndoTask*>(GetTask(i)))
        task->Rollback();
    }
    // The bracket has to close before the exception leaves, or the editor would get a begin
    // without its end.
    EndBatch(1);
    throw;
  }
  if (reselectPlaced_) RestoreSelection();
  EndBatch(1);
}

bool NLCompositionUndoList::Undo() {
  NLSequencer* sequencer = Sequencer();
  // Read before any row changes, since this is the time Redo returns to. A list made at 100 and
  // undone at 250 goes back to 100, and its Redo goes to 250.
  if (sequencer) timeAtUndo_ = sequencer->GetCurrentTime();
  BeginBatch(2);
  // Every row's state after the action is taken before any row is put
  // back: undoing one row may take a component out of another.
  for (int i = 0; i < CountTasks(); ++i)
    if (auto* task = dynamic_cast<NLCompositionUndoTask*>(GetTask(i))) task->CaptureAfterState();
  for (int i = CountTasks() - 1; i >= 0; --i) GetTask(i)->Undo();
  if (reselectPlaced_) RestoreSelection();
  if (sequencer && timeAtBegin_ != timeAtUndo_) sequencer->SetCurrentTime(timeAtBegin_, 1);
  EndBatch(2);
  return CTask::Undo();
}

bool NLCompositionUndoList::Redo() {
  NLSequencer* sequencer = Sequencer();
  BeginBatch(3);
  for (int i = 0; i < CountTasks(); ++i) GetTask(i)->Redo();
  if (reselectPlaced_) RestoreSelection();
  if (sequencer && timeAtUndo_ != timeAtBegin_) sequencer->SetCurrentTime(timeAtUndo_, 1);
  EndBatch(3);
  return CTask::Redo();
}

// An existing task is handed back as it is: the kind, mode, time and ripple passed here count only
// when a new task is made, so the first call for a row settles them.
NLCompositionUndoTask* NLCompositionUndoList::FindOrCreateRowTask(int32_t track, int32_t row,
                                                                  int32_t kind, int16_t mode,
                                                                  int32_t time, bool ripple) {
  for (int i = 0; i < CountTasks(); ++i)
    if (auto* task = dynamic_cast<NLCompositionUndoTask*>(GetTask(i)))
      if (task->GetLocation().track == track && task->GetLocation().row == row) return task;
  NLNInputFilter* composition = editor_ ? editor_->GetComposition() : nullptr;
  NLSequence* sequence = composition ? composition->GetTrackSequence(track, row) : nullptr;
  if (!sequence) return nullptr;
  NLEditLocation location;
  NLCompositionEditor::FillLocationRecord(&location, sequence, track, row, time, -1, nullptr);
  auto task = std::make_unique<NLCompositionUndoTask>(
      NLCompositionUndoTask::Params{.kind = kind,
                                    .location = location,
                                    .mode = mode,
                                    .start = time,
                                    .linkRemap = GetLinkRemap(),
                                    .ripple = ripple});
  task->SharePool(GetPool());
  NLCompositionUndoTask* raw = task.get();
  AddTask(std::move(task));
  return raw;
}

// Checks the target, notes the removal from the old row, then notes the placement on the new one.
// A row that does not take the component is refused before anything is noted. A track or row of -1
// skips that check, for a component that is only taken out.
bool NLCompositionUndoList::MoveComponent(NLComponent* component, int32_t track, int32_t row,
                                          int32_t time, int16_t mode, bool ripple) {
  if (!component) return false;
  NLNInputFilter* composition = editor_ ? editor_->GetComposition() : nullptr;
  if (track != -1 && row != -1) {
    NLSequence* sequence = composition ? composition->GetTrackSequence(track, row) : nullptr;
    if (!sequence || !sequence->AcceptsComponent(component)) return false;
  }
  int32_t oldTrack = -1, oldRow = -1;
  NLCompositionUndoTask* task = nullptr;
  if (component->GetOwner()) {
    oldTrack = component->GetTrackIndex();
    oldRow = component->GetEnclosingFilterTrackIndex();
    // Only a component on a row of the composition can leave its place;
    // one that belongs to anything else stays where it is.
    NLSequence* oldSequence = composition && oldTrack > 0 && oldRow >= 0
                                  ? composition->GetTrackSequence(oldTrack, oldRow)
                                  : nullptr;
    // Valid track and row numbers are not enough: the owner must be that very row, so a component
    // held by some other object is refused before a task is made for it.
    if (!oldSequence || oldSequence != component->GetOwner()) return false;
    task =
        FindOrCreateRowTask(oldTrack, oldRow, NLCompositionUndoTask::kRemove, mode, time, ripple);
    if (!task) return false;
    task->NoteRemoval(component);
  }
  // A move inside one row reuses the removal's task, so both notes sit together. A move from (2,
  // 0) to (3, 0) uses two tasks, one for the removal and one for the placement.
  if (track != oldTrack || row != oldRow || !task)
    task = FindOrCreateRowTask(track, row, NLCompositionUndoTask::kPlace, mode, time, ripple);
  // An owner means the removal was noted above, so the answer is true; without one nothing was
  // noted and the caller keeps the component.
  if (!task) return component->GetOwner() != nullptr;  // taken out only
  task->NotePlacement(component, time);
  return true;
}

void NLCompositionUndoList::PlaceGap(int32_t track, int32_t row, int32_t time, int32_t length,
                                     int16_t mode, bool ripple) {
  NLCompositionUndoTask* task =
      FindOrCreateRowTask(track, row, NLCompositionUndoTask::kPlace, mode, time, ripple);
  if (!task || length <= 0) return;
  std::unique_ptr<NLComponent> gap = task->GetRow()->MakeGapObject(length);
  if (gap) task->NotePlacement(gap.release(), time);  // the task owns it now
}

void NLCompositionUndoList::RestoreSelection() {
  NLSequencer* sequencer = Sequencer();
  if (!sequencer) return;
  sequencer->DeselectAll(true);
  // Sequencer() answers null without an editor, so editor_ is set here.
  NLNInputFilter* composition = editor_->GetComposition();
  bool trackSet = false;
  for (int i = 0; i < CountTasks(); ++i) {
    auto* task = dynamic_cast<NLCompositionUndoTask*>(GetTask(i));
    if (!task || task->GetPlaceList().empty()) continue;
    const int32_t track = task->GetLocation().track;
    const int32_t row = task->GetLocation().row;
    NLTrack* owner = composition ? composition->GetTrack(track) : nullptr;
    if (row > 0 && owner && owner->IsCollapsed()) continue;  // a collapsed track's effect row
    for (NLComponent* component : task->GetPlaceList()) {
      // Index 0 means the component is not in the row now, as when an Undo has taken it out again.
      if (task->GetRow()->IndexOfComponent(component) == 0) continue;
      // Only the first component selected sets the current track, so with placements on several
      // tracks the earliest task with a selectable one decides. When nothing is selected the
      // current track stays.
      if (!trackSet) {
        sequencer->SetCurrentTrack(track);
        trackSet = true;
      }
      sequencer->GetClipSelection().AddToTrack(track, row, component);
    }
  }
}
