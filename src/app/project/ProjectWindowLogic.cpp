/*
 * Turns input and editor notices into bin edits, clip rows, a selection and a layout record. Edits
 * go out through the editor or the host, and the notices that come back drive the refresh: the
 * director handles the bin and layout ones itself and hands the rest to the clip view logic, which
 * rebuilds its rows. Selection and focus are held as item pointers rather than row numbers, so
 * they survive sorting but must be pruned after each rebuild. Build has to run first, since it
 * loads the layout, shows a bin and registers for the notices.
 */
#include "app/project/ProjectWindowLogic.h"

#include <algorithm>

#include "editing/NLBinGrid.h"
#include "editing/NLProjectEditor.h"
#include "foundation/TimeValue.h"
#include "model/NLComponentBin.h"
#include "model/NLHeader.h"
#include "model/NLMediaObject.h"
#include "model/NLProjectPreferences.h"

namespace {

// Counted in std::string chars. A longer bin or clip name is cut to this length, not refused.
constexpr size_t kMaxNameLength = 255;

}  // namespace

// ---- bin list ----

void BinListLogic::Refresh() {
  // Cleared before the header is looked up, so without a header the list is empty, Count() is 0
  // and renames and deletes are refused.
  names_.clear();
  NLHeader* header = editor_->GetHeader();
  if (!header) return;
  NLBinList& bins = header->GetBinList();
  // Bins count from 1 and names_ from 0, so bin k ends up in names_[k - 1].
  for (int32_t k = 1; k <= bins.Count(); ++k) names_.emplace_back(bins.Get(k)->Name());
}

// Checks the number against the names of the last Refresh, so the list must be current. The
// comparison follows the cut: a 300-character text whose first 255 characters equal the present
// name changes nothing and returns false.
bool BinListLogic::CommitRename(int bin, const std::string& text) {
  if (bin < 1 || bin > Count() || text.empty()) return false;
  std::string name = text.substr(0, kMaxNameLength);
  if (name == names_[size_t(bin - 1)]) return false;
  if (!editor_->RenameBin(bin, name.c_str())) return false;
  Refresh();
  return true;
}

// Whether the bin is empty is asked of the editor, but the number of bins comes from the cached
// names. With two bins an empty one may go; the one left may not.
bool BinListLogic::CanDeleteBin(int bin) const {
  NLComponentBin* target = editor_->GetBin(bin);
  return target && target->Count() == 0 && Count() > 1;
}

// Does not reread the names; the director does that when kNoticeBinDeleted arrives.
bool BinListLogic::DeleteBin(int bin) {
  if (!CanDeleteBin(bin)) return false;
  return editor_->DeleteBin(bin);
}

// ---- clip views ----

void ClipViewLogic::Reload() {
  const EditRate rate = editor_->GetProjectRate();
  long fps = 30;
  // A rate with a zero or negative part is never converted; fps then stays at 30.
  if (rate.numerator > 0 && rate.denominator > 0) GetFramesPerSecond(&rate, &fps);
  rows_ = DescribeBin(editor_->GetBin(bin_), short(fps));
  if (textList_) SortRows(&rows_, sort_.field, sort_.ascending);
  // Built from the rows in their final order, so it comes after the sort. Whatever reorders rows_
  // or changes the column count must build it again, as SortBy and SetGridColumns do.
  placement_.Build(rows_, gridColumns_);
  // The selection keeps only the items still shown.
  std::unordered_set<NLComponent*> shown;
  // selected_ and focus_ are raw pointers, and an item that left the bin may no longer exist. They
  // are only compared with the new rows here, never dereferenced.
  for (const ClipRow& row : rows_) shown.insert(row.item);
  for (auto it = selected_.begin(); it != selected_.end();)
    it = shown.count(*it) ? std::next(it) : selected_.erase(it);
  if (focus_ && !shown.count(focus_)) focus_ = nullptr;
}

// Clears the selection even when the same bin is shown again. Callers that want to keep it take
// Selection() first and call RestoreSelection afterwards.
void ClipViewLogic::ShowBin(int bin) {
  bin_ = bin;
  selected_.clear();
  focus_ = nullptr;
  Reload();
  host_->Repaint();
}

// Reloads instead of just sorting, because the grid needs the rows in the order DescribeBin gives,
// which an earlier sort has lost. Repainting is left to the caller.
void ClipViewLogic::SetTextList(bool textList) {
  textList_ = textList;
  Reload();
}

void ClipViewLogic::SortBy(int field) {
  sort_.Click(field);
  SortRows(&rows_, sort_.field, sort_.ascending);
  placement_.Build(rows_, gridColumns_);
  host_->Repaint();
}

void ClipViewLogic::SetGridColumns(int columns) {
  gridColumns_ = std::max(1, columns);
  placement_.Build(rows_, gridColumns_);
}

// The set has no order of its own, so the rows are walked; front() of the result is the topmost
// selected row.
std::vector<NLComponent*> ClipViewLogic::Selection() const {
  std::vector<NLComponent*> items;
  for (const ClipRow& row : rows_)
    if (selected_.count(row.item)) items.push_back(row.item);
  return items;
}

void ClipViewLogic::SelectOnly(NLComponent* item) {
  selected_.clear();
  if (item) selected_.insert(item);
  focus_ = item;
}

void ClipViewLogic::Toggle(NLComponent* item) {
  if (!item) return;
  // erase returns the number removed, so 0 means the item was not selected and is added. The focus
  // moves to it in both cases, and the next ExtendTo starts there.
  if (!selected_.erase(item)) selected_.insert(item);
  focus_ = item;
}

// Replaces the selection with the run and leaves focus_ alone. With the focus on row 5, extending
// to row 2 selects rows 2 to 5, and then extending to row 7 selects 5 to 7.
void ClipViewLogic::ExtendTo(NLComponent* item) {
  const int from = focus_ ? RowOf(focus_) : -1;
  const int to = item ? RowOf(item) : -1;
  if (to < 0) return;
  if (from < 0) {
    SelectOnly(item);
    return;
  }
  selected_.clear();
  for (int row = std::min(from, to); row <= std::max(from, to); ++row)
    selected_.insert(rows_[size_t(row)].item);
}

void ClipViewLogic::ClearSelection() {
  selected_.clear();
  focus_ = nullptr;
}

// Items without a row are skipped, so this must follow the rebuild of the rows. The first item
// that is found becomes the focus.
void ClipViewLogic::RestoreSelection(const std::vector<NLComponent*>& items) {
  ClearSelection();
  for (NLComponent* item : items)
    if (RowOf(item) >= 0) selected_.insert(item), focus_ = focus_ ? focus_ : item;
}

int ClipViewLogic::RowOf(const NLComponent* item) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].item == item) return int(i);
  return -1;
}

bool ClipViewLogic::CommandEnabled(unsigned id) const {
  switch (id) {
    case kCmdDuplicate:
    case ID_EDIT_CLEAR:
      return !selected_.empty();
    case kCmdRename:
    case ID_OPEN_SELECTION:
    case kCmdClipProperties:
    case ID_PRINT_TO_TAPE:
      return selected_.size() == 1;
    case kCmdAttachMedia:
      // The size test has to come first, since begin() of an empty set must not be dereferenced.
      return selected_.size() == 1 && IsMasterRow(*selected_.begin());
    case ID_EDIT_SELECT_ALL:
      return !rows_.empty();
    case kCmdDetachMedia:
      // One master among the selected items is enough; DoClipCommand passes on just the masters.
      for (NLComponent* item : selected_)
        if (IsMasterRow(item)) return true;
      return false;
    default:
      return false;
  }
}

void ClipViewLogic::OpenItem(NLComponent* item, bool alt) {
  if (!item || RowOf(item) < 0) return;
  if (!alt) {
    // Opens the given item alone, even when several are selected.
    host_->OpenClips({item});
  } else if (selected_.size() == 1) {
    host_->ShowClipProperties(*selected_.begin());
  }
}

bool ClipViewLogic::IsMasterRow(const NLComponent* item) const {
  const int row = RowOf(item);
  return row >= 0 && rows_[size_t(row)].master;
}

std::vector<NLComponent*> ClipViewLogic::SelectedMasters() const {
  std::vector<NLComponent*> masters;
  for (NLComponent* item : Selection())
    if (IsMasterRow(item)) masters.push_back(item);
  return masters;
}

void ClipViewLogic::DoClipCommand(unsigned id) {
  // This test also guards the items.front() calls below: the commands that use it are enabled only
  // with exactly one item selected.
  if (!CommandEnabled(id)) return;
  const std::vector<NLComponent*> items = Selection();
  switch (id) {
    case kCmdAttachMedia: {
      const std::string path = host_->ChooseAttachFile();
      // A cancelled choice or a failed link leaves the project unmarked.
      if (!path.empty() && host_->AttachMediaFile(items.front(), path)) host_->SetModified();
      break;
    }
    case kCmdDetachMedia: {
      bool first = false, second = false;
      if (host_->AskDetachOptions(&first, &second)) editor_->RemoveMediaFiles(SelectedMasters(), first);
      break;
    }
    case ID_OPEN_SELECTION:
      host_->OpenClips(items);
      break;
    case kCmdClipProperties:
      host_->ShowClipProperties(items.front());
      break;
    case ID_PRINT_TO_TAPE:
      host_->PrintToVideo(items.front());
      break;
    default:
      break;
  }
}

// The refusal is tested before the dialog, so options are not asked for when nothing can go. Rows
// and selection are not touched here; OnEditorNotice rebuilds them when the editor reports the
// removal.
ClipViewLogic::DeleteOutcome ClipViewLogic::DeleteSelection() {
  std::vector<NLComponent*> items = Selection();
  if (DeleteRefused(items, editor_->GetDocument())) {
    host_->ShowError(kErrNothingDeletable);
    return DeleteOutcome::Refused;
  }
  bool removeFiles = false;
  if (!host_->AskDeleteOptions(kDlgDeleteClips, &removeFiles)) return DeleteOutcome::Cancelled;
  editor_->DeleteItems(items, bin_, removeFiles);
  return DeleteOutcome::Deleted;
}

void ClipViewLogic::DuplicateSelection() {
  std::vector<NLComponent*> items = Selection();
  if (!items.empty()) editor_->DuplicateItems(items, bin_, nullptr);
}

// True means the host was asked to rename, as RenameItem reports no result. The text is cut before
// it is compared, as for bins.
bool ClipViewLogic::CommitRename(NLComponent* item, const std::string& text) {
  if (!item || text.empty() || RowOf(item) < 0) return false;
  std::string name = text.substr(0, kMaxNameLength);
  if (name == item->GetName()) return false;
  host_->RenameItem(item, name);
  return true;
}

// The cell matters for a copy and for a move within the bin. A move from another bin does not pass
// it on.
void ClipViewLogic::DropAtCell(const std::vector<NLComponent*>& items, int fromBin, bool copy,
                               int cellRow, int cellColumn) {
  NLBinCell cell{int16_t(cellRow), int16_t(cellColumn)};
  if (copy) {
    editor_->DuplicateItems(items, bin_, &cell);
  } else if (fromBin == bin_) {
    editor_->MoveItemsToCell(items, bin_, cell);
  } else {
    editor_->MoveItemsToBin(items, fromBin, bin_);
  }
}

// Item notices between an action's begin and end are skipped, so ten removals in one action cost
// one rebuild. Outside an action each of them rebuilds the rows.
void ClipViewLogic::OnEditorNotice(long reason, void* info) {
  switch (reason) {
    case kNoticeProjectActionBegin:
      inAction_ = true;
      return;
    case kNoticeProjectActionEnd:
      // The end of a project action on the shown bin brings the first
      // selected item into view.
      inAction_ = false;
      Reload();
      host_->Repaint();
      // Selection() is read after Reload, so items that went away no longer count. An end notice
      // without a payload is taken as meant for the shown bin.
      if (const BinNotice* ended = NoticePayload<kNoticeProjectActionEnd>(reason, info);
          !Selection().empty() && (!ended || ended->bin == bin_))
        host_->RevealSelection();
      return;
    case kNoticeBinItemAdded:
    case kNoticeBinItemRemoved:
    case kNoticeBinItemMoved:
    case kNoticeBinItemChanged:
    case kNoticeMasterMediaChanged:
      // Within an action the rows are made once, at its end.
      if (inAction_) return;
      break;
    default:
      return;
  }
  (void)info;
  Reload();
  host_->Repaint();
}

// ---- director ----

CProjectDirector::CProjectDirector(NLProjectEditor* editor, ProjectWindowHost* host,
                                   CBureaucrat* document)
    : CBureaucrat(document), editor_(editor), host_(host), document_(document), bins_(editor),
      clips_(editor, host) {}

// The links to the editor and the document go with the object.
CProjectDirector::~CProjectDirector() = default;

void CProjectDirector::Build(bool fromPreferences) {
  if (fromPreferences) {
    layout_ = ReadLayoutPreferences();
  } else if (NLProjectPreferences* prefs = host_->ProjectPreferences()) {
    // Without project preferences this branch is not entered and layout_ keeps its defaults.
    uint8_t block[kLayoutBlockSize] = {};
    prefs->GetProjectWindowBlock(block);
    layout_ = LayoutFromBlock(block);
  }
  clips_.SetTextList(layout_.viewMode == kViewTextList);
  editor_->SetBinColumnCount(layout_.gridColumns);
  clips_.SetGridColumns(layout_.gridColumns);
  RefreshBinList();
  int bin = layout_.currentBin;
  // The stored number may not fit this project: 4 with only two bins becomes 1. The check needs
  // the names, so RefreshBinList comes before it.
  if (bin < 1 || bin > bins_.Count()) bin = 1;
  SetCurrentBin(bin);
  // Registered last, so that notices from these providers find the layout and rows in place.
  AddDependency(editor_);
  if (document_) AddDependency(document_);
}

SProjectLayout CProjectDirector::GetLayout() {
  // Widths are collected only in text list mode; in the grid the record keeps those it has.
  if (layout_.viewMode == kViewTextList) host_->CollectColumnWidths(&layout_);
  layout_.currentBin = int16_t(editor_->GetCurrentBin());
  return layout_;
}

// Compares with the live state, because GetLayout first brings the record up to date. The incoming
// currentBin does not switch bins: the editor's current bin is shown, and the next GetLayout
// writes that number back.
void CProjectDirector::SetLayout(const SProjectLayout& layout) {
  SProjectLayout current = GetLayout();
  if (layout == current) return;
  const bool modeChanged = layout.viewMode != current.viewMode;
  layout_ = layout;
  editor_->SetBinColumnCount(layout_.gridColumns);
  clips_.SetGridColumns(layout_.gridColumns);
  if (modeChanged) {
    std::vector<NLComponent*> selection = clips_.Selection();
    clips_.SetTextList(layout_.viewMode == kViewTextList);
    host_->ViewModeChanged(layout_.viewMode);
    clips_.ShowBin(CurrentBin());
    clips_.RestoreSelection(selection);
  } else {
    host_->ViewModeChanged(layout_.viewMode);
    clips_.ShowBin(CurrentBin());
  }
  host_->SetModified();
}

void CProjectDirector::SetCurrentBin(int bin) {
  editor_->SetCurrentBin(bin);
  clips_.ShowBin(bin);
}

int16_t CProjectDirector::ColumnWidth(int field) const {
  return field >= 0 && field < kClipFieldCount ? layout_.columns[size_t(field)].width : 0;
}

void CProjectDirector::SetColumnWidth(int field, int16_t width) {
  if (field < 0 || field >= kClipFieldCount || layout_.columns[size_t(field)].width == width)
    return;
  layout_.columns[size_t(field)].width = width;
  host_->Repaint();
}

int CProjectDirector::CurrentBin() const { return editor_->GetCurrentBin(); }

void CProjectDirector::SwitchView(int16_t mode) {
  if (mode == layout_.viewMode) return;
  // Called for its effect on layout_: the column widths must be collected while viewMode still
  // says text list and the old pane exists.
  GetLayout();
  std::vector<NLComponent*> selection = clips_.Selection();
  layout_.viewMode = mode;
  clips_.SetTextList(mode == kViewTextList);
  host_->ViewModeChanged(mode);
  clips_.ShowBin(CurrentBin());
  clips_.RestoreSelection(selection);
  host_->Repaint();
}

bool CProjectDirector::CanEmptyCurrentBin() const {
  NLComponentBin* bin = editor_->GetBin(CurrentBin());
  if (!bin) return false;
  // A lone item of type 1 does not enable the command; with two or more items the types are not
  // looked at.
  return bin->Count() > 1 || (bin->Count() == 1 && bin->Get(1)->GetType() != 1);
}

bool CProjectDirector::CommandEnabled(unsigned id) const {
  switch (id) {
    case kCmdNewBin:
    case kCmdSwitchPane:
    case kCmdTextListView:
    case kCmdPictureGridView:
      return true;
    case kCmdEmptyBin:
      return CanEmptyCurrentBin();
    default:
      return clips_.CommandEnabled(id);
  }
}

bool CProjectDirector::RunCommand(unsigned id) {
  // Delete, duplicate and empty bin count as handled even while disabled; other disabled ids
  // return false.
  if (!CommandEnabled(id)) return id == ID_EDIT_CLEAR || id == kCmdDuplicate || id == kCmdEmptyBin;
  switch (id) {
    case kCmdNewBin:
      editor_->NewBin();
      return true;
    case kCmdTextListView:
      SwitchView(kViewTextList);
      return true;
    case kCmdPictureGridView:
      SwitchView(kViewPictureGrid);
      return true;
    case kCmdEmptyBin: {
      bool removeFiles = false;
      if (host_->AskDeleteOptions(kDlgEmptyBin, &removeFiles))
        editor_->EmptyBin(CurrentBin(), removeFiles);
      return true;
    }
    case ID_EDIT_CLEAR:
      clips_.DeleteSelection();
      return true;
    case kCmdDuplicate:
      clips_.DuplicateSelection();
      return true;
    case ID_EDIT_SELECT_ALL: {
      std::vector<NLComponent*> all;
      for (const ClipRow& row : clips_.Rows()) all.push_back(row.item);
      clips_.RestoreSelection(all);
      return true;
    }
    case kCmdAttachMedia:
    case kCmdDetachMedia:
    case ID_OPEN_SELECTION:
    case kCmdClipProperties:
    case ID_PRINT_TO_TAPE:
      clips_.DoClipCommand(id);
      return true;
    default:
      // kCmdSwitchPane and kCmdRename can be enabled and still get here, so the caller has to
      // carry them out.
      return false;
  }
}

void CProjectDirector::StoreIntoProject() {
  NLProjectPreferences* prefs = host_->ProjectPreferences();
  if (!prefs) return;
  uint8_t block[kLayoutBlockSize] = {};
  // Uses GetLayout rather than layout_, so the current widths and bin are stored.
  LayoutToBlock(GetLayout(), block);
  prefs->SetProjectWindowBlock(block);
}

void CProjectDirector::OnProviderChange(CCollaborator* provider, long reason, void* info) {
  switch (reason) {
    case kNoticeBinDeleted:
      RefreshBinList();
      SetCurrentBin(1);
      break;
    case kNoticeBinCreated: {
      RefreshBinList();
      const ProjectTextNotice* created = NoticePayload<kNoticeBinCreated>(reason, info);
      const char* name = created ? created->text : nullptr;
      int32_t position = 0;
      // The new bin is looked up by the name in the notice. If that is missing or not found, the
      // current bin stays.
      if (name && *name && editor_->GetHeader() &&
          editor_->GetHeader()->GetBinList().FindByName(name, &position))
        SetCurrentBin(position);
      host_->Repaint();
      break;
    }
    case kNoticeBinRenamed:
      RefreshBinList();
      host_->Repaint();
      break;
    case kNoticeBinChosen: {
      // The editor's own notice of SetCurrentBin; the view follows it.
      const BinNotice* chosen = NoticePayload<kNoticeBinChosen>(reason, info);
      int bin = chosen ? int(chosen->bin) : 0;
      // SetCurrentBin shows the bin itself; showing it again here would clear the selection for
      // nothing.
      if (bin != clips_.Bin()) clips_.ShowBin(bin);
      break;
    }
    case kNoticeStoreWindowState:
      StoreIntoProject();
      break;
    case kNoticeDocumentClosing:
      if (saveToPreferences_) WriteLayoutPreferences(GetLayout());
      break;
    default:
      clips_.OnEditorNotice(reason, info);
      break;
  }
  (void)provider;
}
