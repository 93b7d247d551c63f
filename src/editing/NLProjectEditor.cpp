/*
 * Carries out the changes to a project's bins and to the grid cells of the items in them. A
 * command that can be undone builds a task and hands it to PostTask, which either runs it at once
 * and passes it up the supervisor chain, or collects it in the list that BeginUndo opened until
 * EndUndo closes it. Moves, repacks and still lengths change the model directly and end with a
 * null post instead. Free cells come from an NLBinGrid filled from the bin's present items, so
 * each cell handed out has to be occupied, or the next search started past it. Bins and their
 * items are counted from 1.
 */
#include "editing/NLProjectEditor.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "editing/EditingServices.h"
#include "editing/NLProjectUndoTasks.h"
#include "model/ModelServices.h"
#include "model/NLComponentBin.h"
#include "model/NLHeader.h"
#include "model/NLMediaObject.h"

NLProjectEditor::NLProjectEditor(CBureaucrat* supervisor, NLModelDocument* document,
                                 NLProjectEditorServices* services)
    : CBureaucrat(supervisor), document_(document), services_(services) {
  // The fallback is owned by the editor while services_ stays a plain pointer, so the rest of the
  // code can use services_ without a null check.
  if (!services_) {
    defaultServices_ = std::make_unique<NLProjectEditorServices>();
    services_ = defaultServices_.get();
  }
}

// Defined here because the unique_ptr members need the complete types to delete them, and the
// header only declares those types.
NLProjectEditor::~NLProjectEditor() = default;

NLHeader* NLProjectEditor::GetHeader() const {
  return document_ ? document_->GetHeader() : nullptr;
}

NLComponentBin* NLProjectEditor::GetBin(int bin) const {
  NLHeader* header = GetHeader();
  return header ? header->GetBinList().Get(bin) : nullptr;
}

void NLProjectEditor::NotifyBin(NoticeName<const BinNotice> reason, long bin) {
  // The notice lives on the stack, so a dependent that wants the bin number later must copy it
  // during the call.
  BinNotice notice{bin};
  NotifyDependents(reason, &notice);
}

void NLProjectEditor::NotifyItem(NoticeName<const BinItemNotice> reason, NLComponent* item) {
  BinItemNotice notice{item};
  NotifyDependents(reason, &notice);
}

void NLProjectEditor::SetModified() { services_->SetModifiedFlag(); }

// ---- undo ----

void NLProjectEditor::DropOpenList() {
  list_.reset();
  listOpen_ = false;
}

void NLProjectEditor::PostTask(CTask* task) {
  if (!task) {
    DropOpenList();
    CBureaucrat::PostTask(nullptr);
  } else if (listOpen_ && list_) {
    list_->AddTask(std::unique_ptr<CTask>(task));
  } else {
    // Ownership is taken before Do, so a task that throws is deleted and neither goes up the chain
    // nor marks the document modified.
    std::unique_ptr<CTask> owned(task);
    owned->Do();
    CBureaucrat::PostTask(owned.release());
  }
  // Moves and repacks post null and still change the project.
  SetModified();
}

void NLProjectEditor::BeginUndo(short nameIndex, NoticeName<const BinNotice> beforeCode,
                                NoticeName<const BinNotice> afterCode, long info) {
  list_ = std::make_unique<NLProjectUndoList>(this, nameIndex, beforeCode, afterCode, info);
  listOpen_ = true;
}

void NLProjectEditor::EndUndo(bool run) {
  // Closed and moved to a local before anything runs: a task posted during Do then runs by itself
  // instead of joining the list being run, and if Do throws, no half-run list stays behind.
  listOpen_ = false;
  std::unique_ptr<NLProjectUndoList> list = std::move(list_);
  if (!list || list->IsEmpty()) return;
  if (run) list->Do();
  // Goes to the base class because this class's own PostTask would run the list's tasks a second
  // time.
  CBureaucrat::PostTask(list.release());
  SetModified();
}

// ---- bins ----

bool NLProjectEditor::RenameBin(int bin, const char* name) {
  NLComponentBin* target = GetBin(bin);
  if (!target || !name) return false;
  PostTask(new CRenameBinTask(this, target, name));
  return true;
}

bool NLProjectEditor::DeleteBin(int bin) {
  NLComponentBin* target = GetBin(bin);
  // A refused delete must not become an undo step: its Undo would make a
  // second bin of the name.
  if (!target || target->Count() > 0 || GetHeader()->GetBinList().Count() <= 1) return false;
  PostTask(new CDeleteBinTask(this, target));
  return true;
}

std::string NLProjectEditor::NewBinName() {
  NLHeader* header = GetHeader();
  // With three bins the new one gets number 4; without a header the number is 1.
  long number = (header ? header->GetBinList().Count() : 0) + 1;
  return NLBinList::NumberedName(services_->LoadString(kStrNewBinName), number);
}

void NLProjectEditor::NewBin() { CreateBin(NewBinName().c_str(), true); }

void NLProjectEditor::CreateBin(const char* name, bool nameInNotice) {
  if (!GetHeader()) return;
  PostTask(new CCreateBinTask(this, name, nameInNotice));
}

// ---- bin items ----

void NLProjectEditor::DeleteClips(const Items& items, int bin, bool removeMediaFiles) {
  if (!GetHeader()) return;
  NLWaitCursor wait(*services_);
  DropOpenList();
  // Everything is captured by reference, so the closure is valid only until DeleteClips returns.
  auto change = [&] {
    BeginUndo(kUndoDeleteClips, kNoticeProjectActionBegin, kNoticeProjectActionEnd, bin);
    NotifyBin(kNoticeProjectActionBegin, bin);
    bool deleted = false;
    try {
      // Clips that are not masters go first: a master that only they used
      // is free to go after them.
      for (bool masters : {false, true}) {
        // For masters A and B and a plain clip C, listed in that order, the deletes run C, B, A.
        for (auto item = items.rbegin(); item != items.rend(); ++item) {
          // Placed in a sequence (a media object's own IsAttached answers
          // whether the header lists it, which every clip of a bin is).
          if (!*item || (*item)->GetType() == 1 || (*item)->NLOMFObject::IsAttached()) continue;
          auto* media = dynamic_cast<NLMediaObject*>(*item);
          // An item that is no media object counts as not a master, so it goes in the first pass
          // and never asks for media files to be removed.
          if ((media && media->IsMaster()) != masters) continue;
          auto task = DupDeleteMOBTask::NewDelete(this, *item, masters && removeMediaFiles);
          // Run here and not by the list, because the master pass must already see the clips of
          // the first pass gone.
          task->Do();
          // A task that changed nothing is dropped, so if none did, the list stays empty and
          // EndUndo leaves the earlier undo step alone.
          if (!task->Changed()) continue;
          deleted = true;
          if (list_) list_->AddTask(std::move(task));
        }
      }
    } catch (...) {
      // The windows close the action they were told of; the list stays
      // pending until the next one drops it.
      NotifyBin(kNoticeProjectActionEnd, bin);
      throw;
    }
    // The tasks have run; the list goes up as it is.
    EndUndo(false);
    NotifyBin(kNoticeProjectActionEnd, bin);
    // Media files that are gone cannot come back: no undo step remains.
    if (removeMediaFiles && deleted) PostTask(nullptr);
  };
  if (removeMediaFiles)
    services_->ReloadMovieMedia(change);
  else
    change();
}

bool NLProjectEditor::WithdrawAddedClip(NLComponent* master) {
  NLHeader* header = GetHeader();
  // No header or no clip gives 0, which is no bin number, and so ends in the same refusal as a
  // clip found in no bin.
  const int bin = header && master ? header->IndexOfBinContaining(master) : 0;
  if (bin < 1) return false;
  NotifyBin(kNoticeProjectActionBegin, bin);
  bool taken = false;
  try {
    // The task holds what it took out and lets it go with itself: there is
    // nothing to undo.
    auto task = DupDeleteMOBTask::NewDelete(this, master, false);
    task->Do();
    taken = task->Changed();
  } catch (...) {
    NotifyBin(kNoticeProjectActionEnd, bin);
    throw;
  }
  NotifyBin(kNoticeProjectActionEnd, bin);
  if (taken) SetModified();
  return taken;
}

void NLProjectEditor::EmptyBin(int bin, bool removeMediaFiles) {
  NLComponentBin* target = GetBin(bin);
  if (!target) return;
  // The items are copied out first because the deletes shrink the bin while the list is being
  // walked.
  Items items;
  for (int32_t k = 1; k <= target->Count(); ++k) items.push_back(target->Get(k));
  DeleteClips(items, bin, removeMediaFiles);
}

void NLProjectEditor::DuplicateClips(const Items& items, int bin, const NLBinCell* start) {
  if (!GetBin(bin)) return;
  DropOpenList();
  std::optional<NLBinCell> cell;
  if (start) {
    // FindFreeBinCell writes its answer into the cell it is given, so it gets a copy and the
    // caller's start cell stays as it was.
    NLBinCell from = *start;
    cell = FindFreeBinCell(true, &from, bin);
  }
  BeginUndo(kUndoDuplicateClips, kNoticeProjectActionBegin, kNoticeProjectActionEnd, bin);
  for (NLComponent* item : items) {
    auto* media = dynamic_cast<NLMediaObject*>(item);
    if (!media) continue;
    PostTask(DupDeleteMOBTask::NewDuplicate(this, media, bin, cell).release());
    if (cell) {
      // The copies are placed only when the list runs; the next one's cell
      // is searched after the one just given.
      NLBinCell next{cell->row, int16_t(cell->column + 1)};
      // Each search fills a new grid from the bin, which does not hold the pending copies, so
      // starting from the old cell would find it again. After a copy for row 2, column 4, the
      // search starts at row 2, column 5.
      cell = FindFreeBinCell(true, &next, bin);
    }
  }
  EndUndo(true);
}

void NLProjectEditor::MoveItemsToBin(const Items& items, int fromBin, int toBin) {
  if (fromBin == toBin) return;
  NLComponentBin* from = GetBin(fromBin);
  NLComponentBin* to = GetBin(toBin);
  if (!from || !to) return;
  // One grid serves the whole move; occupying each cell as it is given keeps two moved items from
  // sharing one.
  NLBinGrid grid(columns_);
  grid.OccupyItems(*to);
  for (NLComponent* item : items) {
    std::unique_ptr<NLComponent> moved = GetHeader()->GetBinList().RemoveFromBin(fromBin, item);
    // Null means the item was not taken out of the source bin, so it is skipped.
    if (!moved) continue;
    NLBinCell cell = grid.FindFree({0, 0});
    grid.Occupy(cell);
    SetItemCell(*moved, cell);
    to->Add(std::move(moved));
    NotifyItem(kNoticeBinItemMoved, item);
  }
  PostTask(nullptr);
}

void NLProjectEditor::RepackBin(const Items& items, NLBinCell start, int bin) {
  NLComponentBin* target = GetBin(bin);
  if (!target) return;
  // Only items of this bin, each once.
  std::unordered_set<NLComponent*> inBin;
  for (int32_t k = 1; k <= target->Count(); ++k) inBin.insert(target->Get(k));
  Items placed;
  // erase answers 1 only the first time, so A, B, A gives A, B in the caller's order, and an item
  // of another bin is left out.
  for (NLComponent* item : items)
    if (inBin.erase(item)) placed.push_back(item);
  // Must come before the grid is filled: otherwise the items' own old cells would count as taken,
  // and a lone item at (0, 0) could not be placed at (0, 0) again.
  for (NLComponent* item : placed) SetItemCell(*item, {});
  NLBinGrid grid(columns_);
  grid.OccupyItems(*target);
  for (NLComponent* item : placed) {
    NLBinCell cell = grid.FindFree(start);
    grid.Occupy(cell);
    SetItemCell(*item, cell);
    NotifyItem(kNoticeBinItemMoved, item);
  }
  PostTask(nullptr);
  NotifyBin(kNoticeProjectActionEnd, bin);
}

void NLProjectEditor::RepackAll(int bin) {
  NLComponentBin* target = GetBin(bin);
  if (!target) return;
  Items items;
  for (int32_t k = 1; k <= target->Count(); ++k) items.push_back(target->Get(k));
  // Since every item is cleared first, the grid starts empty and the bin is packed without gaps in
  // its item order.
  RepackBin(items, {0, 0}, bin);
}

void NLProjectEditor::RebuildThumbnails(NLMediaObject* master) {
  NLHeader* header = GetHeader();
  if (!header || !master) return;
  NLBinList& bins = header->GetBinList();
  for (int32_t b = 1; b <= bins.Count(); ++b)
    for (int32_t k = 1; k <= bins.Get(b)->Count(); ++k)
      if (auto* media = dynamic_cast<NLMediaObject*>(bins.Get(b)->Get(k));
          media && media->GetMaster() == master)
        media->BuildThumbnail();
}

void NLProjectEditor::SetStillLength(NLComponent* item, int32_t frames) {
  if (!item || frames < 1) return;
  // The frames are counted in the item's own edit rate, which need not be the project's.
  item->SetLength(TimeValue{frames, item->GetEditRate()});
  NotifyItem(kNoticeBinItemChanged, item);
  PostTask(nullptr);
}

void NLProjectEditor::SetWorkFolder(const std::string& path) {
  services_->SetWorkFolder(path);
  ProjectTextNotice notice{path.c_str()};
  NotifyDependents(kNoticeWorkFolderChanged, &notice);
}

// ---- the grid ----

void NLProjectEditor::SetBinColumnCount(int16_t count) {
  int16_t before = columns_;
  columns_ = count;
  NLHeader* header = GetHeader();
  // Only a smaller count can leave items outside the grid. columns_ starts at 0, so the first
  // positive count moves nothing.
  if (count >= before || !header) return;
  NLBinList& bins = header->GetBinList();
  for (int32_t b = 1; b <= bins.Count(); ++b) {
    NLComponentBin& bin = *bins.Get(b);
    NLBinGrid grid(count);
    grid.OccupyItems(bin);
    for (int32_t k = 1; k <= bin.Count(); ++k) {
      NLComponent& item = *bin.Get(k);
      NLBinCell cell = GetItemCell(item);
      // Compares with the grid's column count because a count below 1 is taken as one column.
      // Going from 6 columns to 4, an item in column 3 stays and one in column 5 moves.
      if (cell.IsNone() || cell.column < grid.Columns()) continue;
      cell = grid.FindFree(cell);
      grid.Occupy(cell);
      SetItemCell(item, cell);
    }
  }
}

NLBinCell NLProjectEditor::FindFreeBinCell(bool fromGiven, NLBinCell* cell, int bin) {
  NLBinGrid grid(columns_);
  NLBinCell start = fromGiven && cell ? *cell : NLBinCell{0, 0};
  if (NLComponentBin* target = GetBin(bin)) grid.OccupyItems(*target);
  NLBinCell found = grid.FindFree(start);
  // The cell is only reported, not reserved: asking again before an item is placed there gives the
  // same answer.
  if (cell) *cell = found;
  return found;
}

void NLProjectEditor::SetCurrentBin(int bin) {
  // The number is stored without checking that such a bin exists, and the dependents are told even
  // when it is the bin already chosen.
  currentBin_ = bin;
  NotifyBin(kNoticeBinChosen, bin);
}
