#pragma once
// The project window: a child frame of the project whose client is a
// splitter with the bin list on the left and a clip view on the right.
// The frame builds its panes and its director once its document has been
// made or read; it is the director's host (the document's modified flag,
// its layout copy, the delete options, rename through the composition
// editor) and exchanges the clip pane when the view changes.
#include <memory>

#include <array>

#include "app/CMontaqChildWnd.h"
#include "app/toolkit/ToolkitControls.h"
#include "foundation/CTask.h"
#include "app/project/ClipPainting.h"
#include "app/project/ProjectViews.h"
#include "app/project/ProjectWindowLogic.h"
#include "ui/CSplitterWnd.h"

class CMontaqDoc;

// The project window's splitter: the end of a divider drag is told to the
// window, which makes the move an undo step.
class CProjectSplitterWnd : public CSplitterWnd {
 public:
  std::function<void()> trackingEnded;
  void OnTrackingEnded() override {
    if (trackingEnded) trackingEnded();
  }
};

// A move of the splitter's divider as an undo step: undo and redo both
// put the stored width in place and keep the one that was there.
class CMoveSplitterTask : public CTask {
 public:
  static constexpr short kUndoName = 2041;
  // `column`: reads and sets the bin list's width while the window lives.
  struct Column {
    std::function<int()> get;
    std::function<void(int)> set;
  };
  CMoveSplitterTask(std::weak_ptr<Column> column, int storedWidth)
      : CTask(kUndoName), column_(std::move(column)), stored_(storedWidth) {}
  bool Undo() override {
    Swap();
    return CTask::Undo();
  }
  bool Redo() override {
    Swap();
    return CTask::Redo();
  }
  int StoredWidth() const { return stored_; }

 private:
  void Swap() {
    if (auto column = column_.lock()) {
      const int current = column->get();
      column->set(stored_);
      stored_ = current;
    }
  }
  std::weak_ptr<Column> column_;
  int stored_;
};

constexpr UINT kProjectAcceleratorId = 519;

// The ribbon along the top: new bin, the two views (radio buttons) and the
// music link (hidden).
// The undo step of a text-list column's resize: the same swap of the
// stored width with the live one, over the field's width in the layout.
class CColumnResizerTask : public CMoveSplitterTask {
 public:
  using CMoveSplitterTask::CMoveSplitterTask;
};

class CProjectRibbonBar : public CDialogBar {
 public:
  static constexpr UINT kTemplateId = 21501;
  static constexpr UINT kBarId = 700;
  bool Init(CFrameWnd* frame, int16_t viewMode);
  void ShowViewMode(int16_t viewMode);
  CBitmapPushButton* Button(int n) const { return buttons_[size_t(n)].get(); }

 private:
  std::array<std::unique_ptr<CBitmapPushButton>, 4> buttons_;
};

class CProjectWindow : public CMontaqChildWnd, public ProjectWindowHost {
 public:
  CProjectWindow();
  ~CProjectWindow() override;

  UINT GetPlacementPrefId() const override { return kPrefProjectWindowPlacement; }
  UINT GetAcceleratorId() const override { return kProjectAcceleratorId; }
  // The arrow keys move the selection in the bin list and the clip views.
  bool ViewsTakeKey(const MSG& msg) const override;
  void OnGetMinMaxInfo(MINMAXINFO* info) override;
  // The framework's first title update comes once the document is made or
  // read: the panes and the director are built then.
  void OnUpdateFrameTitle(bool addToTitle) override;
  bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;
  bool DestroyWindow() override;
  // Made hidden: the frame shows once the project is made or read (its
  // set-up shows it), never empty behind the new-project dialog.
  bool LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* parent = nullptr) override;

  // Builds the panes for the document (new project: layout from the
  // preferences; opened one: from the project).
  bool Build(CMontaqDoc* document, bool fromPreferences);
  bool IsBuilt() const { return director_ != nullptr; }

  CProjectDirector* Director() const { return director_.get(); }
  CBinListView* BinList() const { return binList_; }
  CClipsPane* ClipPane() const { return clipPane_; }
  CProjectSplitterWnd& Splitter() { return splitter_; }
  CProjectRibbonBar& Ribbon() { return ribbon_; }
  // The bin list's width as the splitter keeps it (its ideal width).
  int BinListWidth() const { return binListWidth_; }
  void SetBinListWidth(int width);
  ThumbnailCache& Thumbnails() { return thumbnails_; }

  // ---- ProjectWindowHost ----
  void SetModified() override;
  NLProjectPreferences* ProjectPreferences() override;
  bool AskDeleteOptions(unsigned templateId, bool* removeFiles) override;
  void ShowError(unsigned stringId) override;
  void RenameItem(NLComponent* item, const std::string& name) override;
  void ViewModeChanged(int16_t mode) override;
  void Repaint() override;
  void RevealSelection() override;
  void ShowClipProperties(NLComponent* item) override;
  bool AskDetachOptions(bool* first, bool* second) override;
  std::string ChooseAttachFile() override;
  bool AttachMediaFile(NLComponent* master, const std::string& path) override;
  void OpenClips(const std::vector<NLComponent*>& items) override;
  void PrintToVideo(NLComponent* item) override;

 private:
  bool CreateClipPane(int16_t mode);

  CMontaqDoc* document_ = nullptr;
  CProjectSplitterWnd splitter_;
  CProjectRibbonBar ribbon_;
  std::shared_ptr<CMoveSplitterTask::Column> column_;
  std::array<std::shared_ptr<CMoveSplitterTask::Column>, kClipFieldCount> fieldColumns_;
  CBinListView* binList_ = nullptr;  // owned by its window
  CClipsPane* clipPane_ = nullptr;   // owned by its window
  int16_t paneMode_ = 0;
  ThumbnailCache thumbnails_;
  ProjectPaneContext context_;
  std::unique_ptr<CProjectDirector> director_;
  bool building_ = false;
  bool laidOut_ = false;
  int binListWidth_ = 0;
};

// Makes the project window the frame of every project's template (the
// shell's project-frame maker); answers the maker it installed.
std::function<CFrameWnd*()> InstallProjectWindow();

// Who opens clips in the source monitor in place of the document's own
// source-monitor hook (MonitorHooks.h), which opens them when none is set.
using ProjectClipOpener =
    std::function<void(CMontaqDoc* document, const std::vector<NLComponent*>& items)>;
void SetProjectClipOpener(ProjectClipOpener opener);
