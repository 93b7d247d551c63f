/*
 * Carries out the undoable edits of the project's bins: creating, deleting and renaming a bin,
 * deleting or duplicating a clip, and running several tasks as one. Bin tasks keep a name and kind
 * from which a deleted bin is built anew. Clip tasks move the object itself between its bin and
 * the task, which owns it while it is out. Edits go through the editor's header and are followed
 * by a notice to its dependents. Undo and Redo do their own work first, then return the base
 * task's answer.
 */
#include "editing/NLProjectUndoTasks.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "editing/EditingServices.h"
#include "editing/NLProjectEditor.h"
#include "foundation/Failure.h"
#include "model/ModelServices.h"
#include "model/NLClip.h"
#include "model/NLComponentBin.h"
#include "model/NLHeader.h"
#include "model/NLMediaObject.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"

namespace {

// Whether taking the item out of its bin would leave something pointing at
// nothing: the document's composition, or a media object that other bin
// items or a composition refer to.
bool IsInUse(NLProjectEditor& editor, NLComponent* item) {
  NLModelDocument* document = editor.GetDocument();
  NLNInputFilter* top = document ? document->GetTopComposition() : nullptr;
  if (top && item == top) return true;
  auto* media = dynamic_cast<NLMediaObject*>(item);
  if (!media) return false;
  NLHeader* header = editor.GetHeader();
  // A media object still referred to must stay, or those references would point at a removed
  // object.
  if (header->IsMediaObjectReferenced(media)) return true;
  // The header looks only at the compositions in bins.
  return top && header->IndexOfBinContaining(top) < 1 && PlaysMob(top, media->GetMobID());
}

// The name of a copy: the format with the original's name for its "%s";
// the name itself when the format has none.
std::string CopyName(const std::string& format, const std::string& name) {
  if (format.find("%s") == std::string::npos) return name;
  return FormatWithOneString(format, name);
}

}  // namespace

// ---- the list ----

NLProjectUndoList::NLProjectUndoList(NLProjectEditor* editor, short nameIndex,
                                     NoticeName<const BinNotice> beforeCode,
                                     NoticeName<const BinNotice> afterCode, long info)
    : CTask(nameIndex),
      editor_(editor),
      beforeCode_(beforeCode),
      afterCode_(afterCode),
      info_(info) {}

NLProjectUndoList::~NLProjectUndoList() = default;

// The list owns its tasks, and the order of adding is the order of running. A null task is
// dropped, so RunAll can dereference each entry.
void NLProjectUndoList::AddTask(std::unique_ptr<CTask> task) {
  if (task) tasks_.push_back(std::move(task));
}

// Do, Undo and Redo all walk the tasks first to last, so tasks put in one list must not count on
// being undone in reverse.
template <class Run>
void NLProjectUndoList::RunAll(Run run) {
  // A notice code with number 0 means that no notice is sent at that end of the run.
  if (beforeCode_.number != 0) editor_->NotifyBin(beforeCode_, info_);
  for (auto& task : tasks_) run(*task);
  if (afterCode_.number != 0) editor_->NotifyBin(afterCode_, info_);
}

void NLProjectUndoList::Do() {
  RunAll([](CTask& task) { task.Do(); });
}

bool NLProjectUndoList::Undo() {
  RunAll([](CTask& task) { task.Undo(); });
  return CTask::Undo();
}

bool NLProjectUndoList::Redo() {
  RunAll([](CTask& task) { task.Redo(); });
  return CTask::Redo();
}

// ---- bins ----

CDeleteBinTask::CDeleteBinTask(NLProjectEditor* editor, NLComponentBin* bin)
    : CTask(kUndoDeleteBin), editor_(editor), bin_(bin) {
  if (bin_) {
    bin_->GetName(name_, sizeof name_);
    kind_ = bin_->GetKind();
  }
}

CDeleteBinTask::CDeleteBinTask(NLProjectEditor* editor, const char* name, bool nameInNotice,
                               short nameIndex)
    : CTask(nameIndex), editor_(editor), nameInNotice_(nameInNotice) {
  CopyFixedText(name_, sizeof name_, name ? name : "");
}

// Answers false and changes nothing in the project when the bin is unknown, no longer listed, the
// last one, or not empty.
bool CDeleteBinTask::DeleteBin() {
  if (!bin_) return false;
  NLBinList& bins = editor_->GetHeader()->GetBinList();
  int32_t at = bins.IndexOf(bin_);
  if (at < 1) return false;
  // Read again just before removal, because the bin may have been renamed since the task was made
  // and RecreateBin builds from these values.
  bin_->GetName(name_, sizeof name_);
  kind_ = bin_->GetKind();
  // The project keeps at least one bin, and a bin's items go only with
  // their own undo.
  if (bins.Count() <= 1 || bin_->Count() > 0) return false;
  bins.RemoveAt(at);
  // A null pointer marks the bin as deleted; RecreateBin works only in that state.
  bin_ = nullptr;
  editor_->NotifyDependents(kNoticeBinDeleted, nullptr);
  return true;
}

void CDeleteBinTask::RecreateBin() {
  // Only a bin this task deleted (or has not made yet) is made again.
  if (bin_) return;
  // This is a new bin object, so pointers to the deleted one do not lead to it.
  bin_ = editor_->GetHeader()->GetBinList().AddBin(name_, kind_);
  ProjectTextNotice notice{nameInNotice_ ? name_ : nullptr};
  editor_->NotifyDependents(kNoticeBinCreated, &notice);
}

bool CDeleteBinTask::Undo() {
  RecreateBin();
  return CTask::Undo();
}

bool CDeleteBinTask::Redo() {
  DeleteBin();
  return CTask::Redo();
}

// When DeleteBin refuses, for example because the bin now holds items, bin_ stays set and a later
// Redo makes no second bin.
bool CCreateBinTask::Undo() {
  DeleteBin();
  return CTask::Undo();
}

bool CCreateBinTask::Redo() {
  RecreateBin();
  return CTask::Redo();
}

CRenameBinTask::CRenameBinTask(NLProjectEditor* editor, NLComponentBin* bin, const char* name)
    : CTask(kUndoRenameBin), editor_(editor), bin_(bin) {
  CopyFixedText(name_, sizeof name_, name ? name : "");
}

// Exchanges the bin's name with the stored one, so the same call serves both directions: with the
// bin named "A" and "B" stored, one call leaves "B" on the bin and "A" stored, and the next
// reverses it.
void CRenameBinTask::Swap() {
  // The bin may have been deleted since, so it is looked up in the list before anything is read
  // through the pointer.
  if (editor_->GetHeader()->GetBinList().IndexOf(bin_) < 1) return;
  char current[256] = {};
  bin_->GetName(current, sizeof current);
  bin_->SetName(name_);
  CopyFixedText(name_, sizeof name_, current);
  editor_->NotifyDependents(kNoticeBinRenamed, nullptr);
}

bool CRenameBinTask::Undo() {
  Swap();
  return CTask::Undo();
}

bool CRenameBinTask::Redo() {
  Swap();
  return CTask::Redo();
}

// ---- bin items ----

DupDeleteMOBTask::DupDeleteMOBTask(NLProjectEditor* editor, short nameIndex)
    : CTask(nameIndex), editor_(editor) {}

// The name index passed on here is more than a label: Do, Undo, TakeOut and PutBack test it to
// tell a deletion from a duplication.
std::unique_ptr<DupDeleteMOBTask> DupDeleteMOBTask::NewDelete(NLProjectEditor* editor,
                                                              NLComponent* item,
                                                              bool removeMediaFiles) {
  std::unique_ptr<DupDeleteMOBTask> task(new DupDeleteMOBTask(editor, kUndoDeleteClips));
  task->item_ = item;
  task->removeMediaFiles_ = removeMediaFiles;
  return task;
}

// Only records what to copy and where to put it; the copy is made by the first Do.
std::unique_ptr<DupDeleteMOBTask> DupDeleteMOBTask::NewDuplicate(NLProjectEditor* editor,
                                                                 NLMediaObject* original,
                                                                 int32_t bin,
                                                                 std::optional<NLBinCell> cell) {
  std::unique_ptr<DupDeleteMOBTask> task(new DupDeleteMOBTask(editor, kUndoDuplicateClips));
  task->original_ = original;
  task->bin_ = bin;
  task->cell_ = cell;
  return task;
}

DupDeleteMOBTask::~DupDeleteMOBTask() {
  // The item may refer to the file media object; it goes first.
  heldItem_.reset();
  heldFileMedia_.reset();
}

void DupDeleteMOBTask::MakeCopy() {
  NLMediaObject* file = original_->IsMaster() ? original_->GetMediaFileObject() : nullptr;
  std::unique_ptr<NLMediaObject> copy;
  if (file && file != original_) {
    // A master clip of its own over the same media file.
    copy = original_->Duplicate(file);
    copy->SetMaster(true);
  } else {
    // A master without a separate file object is copied with no reference, while any other
    // object's copy refers to what the original refers to.
    copy = original_->Duplicate(original_->IsMaster() ? nullptr : original_->GetRefMediaObject());
  }
  copy->NLComponent::SetPhysStart(original_->GetPhysStart());
  copy->NLComponent::SetPhysLength(original_->GetPhysLength());
  std::string format = editor_->Services().LoadString(kStrCopiedClipName);
  copy->SetName(CopyName(format, original_->GetName()).c_str());
  // item_ keeps naming the copy for the life of the task, while heldItem_ owns it only as long as
  // it is outside a bin.
  item_ = copy.get();
  heldItem_ = std::move(copy);
}

void DupDeleteMOBTask::TakeOut() {
  NLHeader* header = editor_->GetHeader();
  int32_t bin = header->IndexOfBinContaining(item_);
  if (bin < 1 || IsInUse(*editor_, item_)) return;
  // A duplicate's copy leaves its file media object to the original.
  bool withFile = itsNameIndex == kUndoDeleteClips;
  auto* media = dynamic_cast<NLMediaObject*>(item_);
  NLMediaObject* file =
      withFile && media && media->IsMaster() ? media->GetMediaFileObject() : nullptr;
  // An object that is its own file object is already taken out as the item and must not be removed
  // a second time.
  if (file == media) file = nullptr;
  // The clip has to leave its bin before the reference test below, or its own reference would keep
  // the file object in the project.
  heldItem_ = header->GetBinList().RemoveFromBin(bin, item_);
  bin_ = bin;
  changed_ = true;
  // The file media object goes too unless another clip still refers to it.
  if (file && header->GetFileList().IndexOf(file) > 0 && !header->IsMediaObjectReferenced(file)) {
    heldFileMedia_ = header->RemoveMediaObject(file);
    fileMedia_ = file;
  }
  editor_->NotifyItem(kNoticeBinItemRemoved, item_);
  if (removeMediaFiles_) {
    // Once set, this flag turns later Do, Undo and Redo calls of a deletion into no-ops, so the
    // clip is not brought back. The disk files are deleted only if the file object came out too;
    // one that another clip shares keeps its files.
    mediaFilesRemoved_ = true;
    if (heldFileMedia_) editor_->Services().DeleteMediaFiles(fileMedia_);
  }
}

void DupDeleteMOBTask::PutBack() {
  if (!heldItem_) return;
  NLHeader* header = editor_->GetHeader();
  NLBinList& bins = header->GetBinList();
  if (bins.Count() < 1) return;
  // Bins may have gone since: with bin_ 5 and three bins left, the item goes into bin 3. The count
  // test above keeps the clamp's range valid.
  int32_t bin = std::clamp(bin_, 1, bins.Count());
  if (itsNameIndex == kUndoDuplicateClips && !cell_) {
    NLBinCell cell;
    // The cell found is kept, so a Redo returns the copy to the same place instead of searching
    // again.
    cell_ = editor_->FindFreeBinCell(false, &cell, bin);
  }
  if (cell_) SetItemCell(*heldItem_, *cell_);
  bins.AddToBin(bin, std::move(heldItem_));
  if (heldFileMedia_)
    header->AddToFileList(
        std::unique_ptr<NLMediaObject>(static_cast<NLMediaObject*>(heldFileMedia_.release())));
  fileMedia_ = nullptr;
  changed_ = true;
  editor_->NotifyItem(kNoticeBinItemAdded, item_);
}

void DupDeleteMOBTask::Do() {
  // Cleared on each run and set only when TakeOut or PutBack really moves the item, so a refused
  // edit leaves it false.
  changed_ = false;
  if (itsNameIndex == kUndoDuplicateClips) {
    // After the first run item_ is set, so Redo puts the same object back rather than making
    // another copy.
    if (!item_) {
      // An original that names no bin's item gets no copy.
      if (bin_ < 1 || bin_ > editor_->GetHeader()->GetBinList().Count()) return;
      MakeCopy();
    }
    PutBack();
    return;
  }
  // A clip already held is out of its bin, so there is nothing left to take.
  if (mediaFilesRemoved_ || heldItem_) return;
  TakeOut();
}

bool DupDeleteMOBTask::Undo() {
  changed_ = false;
  if (itsNameIndex == kUndoDuplicateClips) {
    // If TakeOut refuses because the copy is in use, the copy stays in its bin and a following
    // Redo finds nothing held to put back.
    if (item_ && !heldItem_) TakeOut();
  } else if (!mediaFilesRemoved_) {
    PutBack();
  }
  return CTask::Undo();
}

bool DupDeleteMOBTask::Redo() {
  Do();
  return CTask::Redo();
}
