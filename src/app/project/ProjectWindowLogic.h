#pragma once
// What the project window does, without windows: the bin list, the shared
// part of the two clip views and the director that ties them to the
// project editor and keeps the layout record. The window classes above
// only draw these and turn input into their calls; tests drive them
// directly.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/base/DocumentNotices.h"
#include "app/base/ShellCommands.h"
#include "app/project/ClipPainting.h"
#include "app/project/ClipRows.h"
#include "app/project/ProjectLayout.h"
#include "foundation/CBureaucrat.h"
#include "ui/CDocument.h"

class NLComponent;
class NLProjectEditor;
class NLProjectPreferences;

// Command ids of the project window.
enum : unsigned {
  kCmdNewBin = 32828,
  kCmdSwitchPane = 32836,
  kCmdEmptyBin = 32787,
  kCmdTextListView = 32938,
  kCmdPictureGridView = 32939,
  kCmdDuplicate = 32779,
  kCmdRename = 32803,
  kCmdAttachMedia = 32780,
  kCmdDetachMedia = 32781,
  kCmdClipProperties = 32783,
};
// String and dialog ids.
enum : unsigned {
  kStrProjectWindowTitle = 20002,
  kErrProjectPaneFailed = 20043,
  kErrNothingDeletable = 20049,
  kDlgDeleteClips = 20000,
  kDlgEmptyBin = 20005,
};

// What the logic asks of the window and the document around it.
class ProjectWindowHost {
 public:
  virtual ~ProjectWindowHost() = default;
  virtual void SetModified() = 0;
  // The project's copy of the layout (null: none).
  virtual NLProjectPreferences* ProjectPreferences() = 0;
  // The delete-options dialog (template kDlgDeleteClips for clips, kDlgEmptyBin for an
  // emptied bin): false when cancelled; `removeFiles` its check box.
  virtual bool AskDeleteOptions(unsigned templateId, bool* removeFiles) = 0;
  virtual void ShowError(unsigned stringId) = 0;
  // A clip's new name, through the editor that makes it an undo step.
  virtual void RenameItem(NLComponent* item, const std::string& name) = 0;
  // The views must show the state again (repaint, new pane kind).
  virtual void ViewModeChanged(int16_t mode) {}
  virtual void Repaint() {}
  // Scrolls the first selected item into view.
  virtual void RevealSelection() {}
  // ---- the clip commands' dialogs and the windows they go to ----
  // The properties sheet of the item (its comments may change).
  virtual void ShowClipProperties(NLComponent* item) {}
  // The detach options: false when cancelled.
  virtual bool AskDetachOptions(bool* first, bool* second) { return false; }
  // The media file to attach to a master clip: empty when cancelled.
  virtual std::string ChooseAttachFile() { return {}; }
  // Links the master clip to the file; false (and the error shown) when
  // it could not.
  virtual bool AttachMediaFile(NLComponent* master, const std::string& path) { return false; }
  // The items in the source monitor.
  virtual void OpenClips(const std::vector<NLComponent*>& items) {}
  // The item's part of its master played out to the tape.
  virtual void PrintToVideo(NLComponent* item) {}
  // Widths of the text list's columns as they are on screen now, in the
  // layout's units (false: the list is not shown).
  virtual bool CollectColumnWidths(SProjectLayout* layout) { return false; }
};

// The bins, as the list on the left shows them.
class BinListLogic {
 public:
  explicit BinListLogic(NLProjectEditor* editor) : editor_(editor) {}
  void Refresh();
  const std::vector<std::string>& Names() const { return names_; }
  int Count() const { return int(names_.size()); }
  // The 1-based bin of a 0-based row.
  int BinOfRow(int row) const { return row + 1; }
  // A label edit ended: renamed through the editor when the text changed
  // and is not empty (at most 255 characters).
  bool CommitRename(int bin, const std::string& text);
  // The delete command is offered only for a bin without items, never the
  // only bin.
  bool CanDeleteBin(int bin) const;
  bool DeleteBin(int bin);

 private:
  NLProjectEditor* editor_;
  std::vector<std::string> names_;
};

// The part the text list and the picture grid share: the rows of the bin
// shown, the selection and the clip commands.
class ClipViewLogic {
 public:
  ClipViewLogic(NLProjectEditor* editor, ProjectWindowHost* host) : editor_(editor), host_(host) {}

  void ShowBin(int bin);
  int Bin() const { return bin_; }
  // Rows in the order shown (sorted for the text list; the grid places
  // them by their cells).
  const std::vector<ClipRow>& Rows() const { return rows_; }
  void SetTextList(bool textList);
  bool IsTextList() const { return textList_; }
  SortState& Sort() { return sort_; }
  void SortBy(int field);  // a header click
  const GridPlacement& Placement() const { return placement_; }
  void SetGridColumns(int columns);
  int GridColumns() const { return gridColumns_; }

  // ---- selection ----
  const std::unordered_set<NLComponent*>& SelectedSet() const { return selected_; }
  // In the order of the rows.
  std::vector<NLComponent*> Selection() const;
  void SelectOnly(NLComponent* item);
  void Toggle(NLComponent* item);
  // Shift and a click: every row from the focus row to the item's, the
  // focus staying where the run began; without a focus row, the item alone.
  void ExtendTo(NLComponent* item);
  void ClearSelection();
  void RestoreSelection(const std::vector<NLComponent*>& items);
  int RowOf(const NLComponent* item) const;
  int FocusRow() const { return focus_ ? RowOf(focus_) : -1; }

  // ---- commands ----
  bool CommandEnabled(unsigned id) const;
  // Refused with kErrNothingDeletable when nothing selected could go; otherwise
  // the delete options, and on OK the editor deletes them.
  enum class DeleteOutcome { Refused, Cancelled, Deleted };
  DeleteOutcome DeleteSelection();
  void DuplicateSelection();
  // Attach, detach, open, properties and print to video of the selection.
  void DoClipCommand(unsigned id);
  // A double click on an item: it opens in the source monitor; with Alt
  // and one item selected, its properties instead.
  void OpenItem(NLComponent* item, bool alt);
  bool IsMasterRow(const NLComponent* item) const;
  std::vector<NLComponent*> SelectedMasters() const;
  // Renamed only when the text differs from the name and is not empty.
  bool CommitRename(NLComponent* item, const std::string& text);
  // A drop of these items at a cell of the grid (a move inside the bin
  // places them there; a copy duplicates them from there).
  void DropAtCell(const std::vector<NLComponent*>& items, int fromBin, bool copy, int cellRow,
                  int cellColumn);

  // The editor's notices about the bin shown.
  void OnEditorNotice(long reason, void* info);

 private:
  void Reload();

  NLProjectEditor* editor_;
  ProjectWindowHost* host_;
  int bin_ = 0;
  bool textList_ = true;
  int gridColumns_ = 3;
  std::vector<ClipRow> rows_;
  std::unordered_set<NLComponent*> selected_;
  NLComponent* focus_ = nullptr;
  SortState sort_;
  GridPlacement placement_;
  bool inAction_ = false;
};

// The director: builds the state of a project window, routes its commands
// and keeps its layout record.
class CProjectDirector : public CBureaucrat {
 public:
  // `document`: the bureaucrat whose notices kNoticeStoreWindowState and kNoticeDocumentClosing
  // arrive (may be null in tests).
  CProjectDirector(NLProjectEditor* editor, ProjectWindowHost* host, CBureaucrat* document);
  ~CProjectDirector() override;

  // Loads the layout (from the preferences for a new project, else from
  // the project) and shows the current bin.
  void Build(bool fromPreferences);
  void SetSaveToPreferences(bool on) { saveToPreferences_ = on; }

  // The record with the live state (column widths, current bin) in it.
  SProjectLayout GetLayout();
  // The record as it stands, without collecting.
  const SProjectLayout& GetLayoutRecord() const { return layout_; }
  // Takes the record over; the project is marked modified only when the
  // record differs from the one in force.
  void SetLayout(const SProjectLayout& layout);
  void SetCurrentBin(int bin);
  int CurrentBin() const;
  // A text-list field's width in the record's units (0: the timecode's).
  int16_t ColumnWidth(int field) const;
  void SetColumnWidth(int field, int16_t width);

  // The view switch: nothing when the mode is shown already; otherwise the
  // selection goes over to the new view.
  void SwitchView(int16_t mode);
  int16_t ViewMode() const { return layout_.viewMode; }

  bool CommandEnabled(unsigned id) const;
  // True when the command was one of the window's.
  bool RunCommand(unsigned id);
  bool CanEmptyCurrentBin() const;

  void OnProviderChange(CCollaborator* provider, long reason, void* info) override;

  BinListLogic& Bins() { return bins_; }
  ClipViewLogic& Clips() { return clips_; }
  NLProjectEditor* Editor() const { return editor_; }

 private:
  void RefreshBinList() { bins_.Refresh(); }
  void StoreIntoProject();

  NLProjectEditor* editor_;
  ProjectWindowHost* host_;
  CBureaucrat* document_;
  SProjectLayout layout_ = SProjectLayout::Defaults();
  BinListLogic bins_;
  ClipViewLogic clips_;
  bool saveToPreferences_ = false;
};
