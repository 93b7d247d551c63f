/*
 * Builds and runs the project window: a splitter with the bin list on the left and, on the right,
 * a clip pane that is either a text list or a picture grid. The window is filled lazily, when a
 * frame title update first finds a document with a project editor. The panes share one context
 * holding fonts, thumbnails and the director, and the director calls back into the window for
 * dialogs, repaints and view changes. Menu commands pass through OnCmdMsg to the director, and
 * divider or column moves are posted to the document as undo steps. DestroyWindow takes it all
 * down, director first.
 */
#include "app/project/CProjectWindow.h"

#include "app/project/CImportImageDialog.h"
#include "app/project/CPreferencesDialog.h"

#include <QSplitter>
#include <QWidget>
#include <algorithm>

#include "app/base/CGenericException.h"
#include "app/DVDriver.h"
#include "app/project/CPropertyDialog.h"
#include "app/project/ClipMovieFacts.h"
#include "app/CMontaqDoc.h"
#include "app/base/InterfaceUtilities.h"
#include "app/ShellDirectors.h"
#include "app/base/StandardFonts.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLProjectEditor.h"
#include "foundation/AppStrings.h"
#include "foundation/Preferences.h"
#include "foundation/Utilities.h"
#include "media/movie/NLQTMovie.h"
#include "model/ModelUtilities.h"
#include "model/NLMediaObject.h"
#include "ui/ModalAnswers.h"
#include "model/NLNInputFilter.h"
#include "ui/CCmdTarget.h"
#include "ui/CDialog.h"
#include "ui/DataExchange.h"
#include "ui/MessageBox.h"
#include "ui/UiConstants.h"

namespace {

constexpr int kStandardFont = 0;
// Counted in average character widths, not pixels, so the stored preference follows the font.
constexpr int kDefaultBinListChars = 18;
constexpr int kDeleteMediaCheckBox = 20002;

// The delete options: OK or Cancel, and whether the media files go too.
class CDeleteOptionsDialog : public CDialog {
 public:
  CDeleteOptionsDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}
  void DoDataExchange(CDataExchange* dx) override { DDX_Check(dx, kDeleteMediaCheckBox, removeFiles); }
  int removeFiles = 0;
};

// Ids not listed here go straight to the base class in OnCmdMsg, so a new director command has no
// effect in this window until it is added.
bool IsProjectWindowCommand(UINT id) {
  switch (id) {
    case kCmdNewBin:
    case kCmdEmptyBin:
    case kCmdTextListView:
    case kCmdPictureGridView:
    case kCmdDuplicate:
    case kCmdRename:
    case ID_EDIT_CLEAR:
    case kCmdSwitchPane:
    case kCmdAttachMedia:
    case kCmdDetachMedia:
    case ID_OPEN_SELECTION:
    case kCmdClipProperties:
    case ID_PRINT_TO_TAPE:
    case ID_EDIT_SELECT_ALL:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The button order matters: ShowViewMode addresses the text list button as index 1 and the picture
// grid button as index 2.
bool CProjectRibbonBar::Init(CFrameWnd* frame, int16_t viewMode) {
  if (!Create(frame, kTemplateId, CBRS_TOP, kBarId)) return false;
  static const SButtonInfo kButtons[4] = {
      {0, int32_t(kCmdNewBin), 20002, 20003, 20002, int32_t(WS_GROUP | WS_VISIBLE)},
      {2, int32_t(kCmdTextListView), 20004, 20005, 20004, int32_t(WS_GROUP | WS_VISIBLE)},
      {2, int32_t(kCmdPictureGridView), 20006, 20007, 20006, int32_t(WS_VISIBLE)},
      {0, int32_t(ID_MUSIC_LINK), 20008, 20009, 20008, int32_t(WS_GROUP | WS_VISIBLE)},
  };
  static const CPoint kPlaces[4] = {{10, 6}, {39, 6}, {62, 6}, {91, 6}};
  for (size_t i = 0; i < buttons_.size(); ++i)
    buttons_[i] = CreateButtonFromInfo(kButtons[i], CRect(kPlaces[i], CSize(24, 22)), this, nullptr,
                                       "");
  // The fourth button is created to keep the array full but stays hidden.
  buttons_[3]->ShowWindow(SW_HIDE);
  ShowViewMode(viewMode);
  return true;
}

// Does nothing until Init has made the buttons. Any mode other than the text list marks the grid
// button, the same fallback CreateClipPane uses.
void CProjectRibbonBar::ShowViewMode(int16_t viewMode) {
  if (!buttons_[1]) return;
  buttons_[viewMode == kViewTextList ? 1 : 2]->SetState(1, true);
}

CProjectWindow::CProjectWindow() { context_.thumbnails = &thumbnails_; }

// Claims the arrow keys for the views, on key up as well as key down so that the two stay paired.
bool CProjectWindow::ViewsTakeKey(const MSG& msg) const {
  if (msg.message != WM_KEYDOWN && msg.message != WM_KEYUP) return false;
  const UINT vk = UINT(msg.wParam);
  return vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN;
}

CProjectWindow::~CProjectWindow() = default;

void CProjectWindow::OnGetMinMaxInfo(MINMAXINFO* info) {
  info->ptMinTrackSize = CPoint(100, 150);
}

// Also the point where the window gets its content. A document without a path, one not yet saved,
// is built from the preferences. The building_ test keeps a title update raised during Build from
// starting a second one.
void CProjectWindow::OnUpdateFrameTitle(bool) {
  if (!director_ && !building_) {
    if (auto* document = dynamic_cast<CMontaqDoc*>(GetActiveDocument()))
      if (document->GetProjectEditor()) Build(document, document->GetPathName().empty());
  }
  const std::string title = LoadAppString(long(kStrProjectWindowTitle));
  SetWindowText(title);
  // The title shows on the window's frame inside the workspace.
  if (QWidget* outer = OuterWidget()) outer->setWindowTitle(QString::fromStdString(title));
  // The main window's title names the project whose window is in front.
  if (CMDIFrameWnd* frame = GetMDIFrame()) frame->OnUpdateFrameTitle(true);
}

// Returns false without touching anything if a director already exists or the document has no
// project editor. The order is fixed: the context's measures, the director, the splitter, the bin
// list, then the ribbon and clip pane, which both need the director's view mode.
bool CProjectWindow::Build(CMontaqDoc* document, bool fromPreferences) {
  if (director_ || !document || !document->GetProjectEditor()) return false;
  building_ = true;
  document_ = document;
  StandardFont& font = GetStandardFont(kStandardFont);
  // The lower bounds keep rows and columns usable if the font reports tiny metrics; the one on
  // charWidth also keeps the division in DestroyWindow from dividing by zero.
  const int lineHeight = std::max(font.metrics.tmHeight, 12);
  context_.style = ClipPaintStyle::FromResources(&font.font, lineHeight);
  context_.style.face = gStandardColors.face ? gStandardColors.face : context_.style.face;
  context_.charWidth = std::max(font.metrics.tmAveCharWidth, 4);
  context_.timecodeWidth = GetFontTextExtent(&font.font, "00:00:00:0000").cx + 8;
  if (NLNInputFilter* top = document->GetTopComposition())
    context_.compositionRate = top->GetEditRate();
  director_ = std::make_unique<CProjectDirector>(document->GetProjectEditor(), this, document);
  context_.director = director_.get();

  if (!splitter_.CreateStatic(this, 1, 2)) {
    director_.reset();
    building_ = false;
    return false;
  }
  // With the default of 18 characters and an average width of 6 pixels the bin list starts 108
  // pixels wide.
  const int binWidth = int(GetPrefInt(kPrefBinListWidth, kDefaultBinListChars)) * context_.charWidth;
  binListWidth_ = binWidth;
  // The splitter has no size of its own until the frame is laid out; the
  // first time a pane is sized within a frame wide enough, the columns
  // take their ideal widths (from then on the bin list keeps its width).
  context_.paneSized = [this] {
    // For a 108 pixel bin list, a client area narrower than 168 pixels is still too small and the
    // layout waits. laidOut_ is set before RecalcLayout, so panes sized by that very call return
    // at this test.
    CRect client;
    splitter_.GetClientRect(&client);
    if (laidOut_ || client.Width() < binListWidth_ + 60) return;
    laidOut_ = true;
    splitter_.RecalcLayout();
  };
  splitter_.SetColumnInfo(0, binWidth, 20);
  // The bin list keeps its width when the frame is sized; the clips take
  // the rest.
  if (auto* split = qobject_cast<QSplitter*>(splitter_.GetSafeHwnd())) {
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
  }
  splitter_.SetColumnInfo(1, 30 * context_.charWidth, 20);
  // The undo steps reach the widths through these get and set functions, which capture the window;
  // that is why DestroyWindow releases them.
  column_ = std::make_shared<CMoveSplitterTask::Column>();
  column_->get = [this] { return binListWidth_; };
  column_->set = [this](int width) { SetBinListWidth(width); };
  for (int field = 0; field < kClipFieldCount; ++field) {
    auto& column = fieldColumns_[size_t(field)];
    column = std::make_shared<CMoveSplitterTask::Column>();
    column->get = [this, field] { return int(director_->ColumnWidth(field)); };
    column->set = [this, field](int width) {
      director_->SetColumnWidth(field, int16_t(width));
      if (clipPane_) clipPane_->Refresh();
    };
  }
  // The column already has its new width when this runs, so the task is given the old one.
  context_.columnResized = [this](int field, int16_t widthBefore) {
    if (document_ && field >= 0 && field < kClipFieldCount)
      document_->PostTask(new CColumnResizerTask(fieldColumns_[size_t(field)], widthBefore));
  };
  splitter_.trackingEnded = [this] {
    int current = 0, minimum = 0;
    splitter_.GetColumnInfo(0, current, minimum);
    // A drag that ends where it began leaves no undo step.
    if (current == binListWidth_ || !document_) return;
    // The task must take the old width before binListWidth_ is overwritten: after a drag from 108
    // to 150 it holds 108, while the member and the splitter's ideal width become 150.
    auto* task = new CMoveSplitterTask(column_, binListWidth_);
    binListWidth_ = current;
    splitter_.SetColumnInfo(0, current, 20);
    // The move is made already; the task is the undo step of it.
    document_->PostTask(task);
    if (binList_) SetActiveView(binList_, true);
  };
  binList_ = new CBinListView(&context_);
  if (!splitter_.CreateView(0, 0, binList_, CSize(binWidth, 50), document)) {
    binList_ = nullptr;
    director_.reset();
    building_ = false;
    return false;
  }
  binList_->Init();
  // Must come before the ribbon and the clip pane, since both are created for the view mode the
  // director reports afterwards.
  director_->Build(fromPreferences);
  if (!ribbon_.Init(this, director_->ViewMode())) {
    building_ = false;
    throw CGenericException(kErrProjectPaneFailed, 0);
  }
  if (!CreateClipPane(director_->ViewMode())) {
    building_ = false;
    return false;
  }
  // Turned on only once the panes stand, so that setting up the window is not itself saved as a
  // preference.
  director_->SetSaveToPreferences(true);
  splitter_.RecalcLayout();
  SetActiveView(binList_, false);
  building_ = false;
  return true;
}

// Swaps the right-hand pane for one of the given mode; asking for the mode already shown changes
// nothing.
bool CProjectWindow::CreateClipPane(int16_t mode) {
  if (clipPane_ && paneMode_ == mode) return true;
  // The bin list becomes the active view first, so the frame is not left pointing at the view
  // about to be deleted.
  SetActiveView(binList_, false);
  if (clipPane_) {
    const bool autoDelete = document_->m_bAutoDelete;
    // As in MFC, a document with this flag set may delete itself when its views go; it is switched
    // off during the swap and then restored to its former value.
    document_->m_bAutoDelete = false;
    // Cleared before the view is deleted, so a Repaint or RevealSelection arriving meanwhile finds
    // no pane.
    clipPane_ = nullptr;
    splitter_.DeleteView(0, 1);
    document_->m_bAutoDelete = autoDelete;
  }
  // Recording the mode before creation is harmless if creation fails: clipPane_ is then null, so
  // the next call with the same mode tries again.
  paneMode_ = mode;
  if (mode == kViewTextList) {
    auto* view = new CTextListView(&context_);
    if (!splitter_.CreateView(0, 1, view, CSize(10, 10), document_)) return false;
    view->Init();
    clipPane_ = view;
  } else {
    auto* view = new CPictureGridView(&context_);
    if (!splitter_.CreateView(0, 1, view, CSize(10, 10), document_)) return false;
    view->Init();
    clipPane_ = view;
  }
  splitter_.RecalcLayout();
  return true;
}

// Also the way undo moves the divider. The member is updated along with the splitter, so the next
// trackingEnded compares against the restored width.
void CProjectWindow::SetBinListWidth(int width) {
  binListWidth_ = width;
  splitter_.SetColumnInfo(0, width, 20);
  splitter_.RecalcLayout();
}

bool CProjectWindow::DestroyWindow() {
  // The bin list's width in characters is kept for the next window.
  if (director_ && context_.charWidth > 0) {
    // Whole characters only: 110 pixels at 6 per character is stored as 18. A bin list narrower
    // than one character gives 0, which is not stored, so the earlier preference stays.
    const long chars = binListWidth_ / context_.charWidth;
    if (chars != 0) WritePrefInt(kPrefBinListWidth, chars);
  }
  // The director goes first: the panes it paints into are going.
  if (director_) director_->OnProviderChange(nullptr, kNoticeDocumentClosing, nullptr);
  context_.director = nullptr;
  director_.reset();
  column_.reset();  // an undo step of a divider move outlives the window
  for (auto& column : fieldColumns_) column.reset();
  binList_ = nullptr;
  clipPane_ = nullptr;
  return CMontaqChildWnd::DestroyWindow();
}

// The frame's outer widget is hidden right after creation, so loading the frame does not by itself
// put it on screen.
bool CProjectWindow::LoadFrame(UINT resourceId, DWORD style, CWnd* parent) {
  if (!CMontaqChildWnd::LoadFrame(resourceId, style, parent)) return false;
  if (QWidget* outer = PlacementWidget()) outer->hide();
  return true;
}

// Serves three kinds of call for the listed commands: a query for the handler, a menu state update
// and the command itself. Other codes and ids fall through to the base class.
bool CProjectWindow::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) {
  // Print to tape is the selected clip's when one is selected, else the
  // monitor's (its active pane's marked range), as from every other window.
  const bool toMonitor = id == ID_PRINT_TO_TAPE && director_ && !director_->CommandEnabled(id);
  if (director_ && IsProjectWindowCommand(id) && !toMonitor) {
    // A non-null info only asks who would handle the command, so the target is filled in and
    // nothing runs.
    if (info) {
      info->target = this;
      return true;
    }
    if (code == CN_UPDATE_COMMAND_UI) {
      auto* ui = static_cast<CCmdUI*>(extra);
      bool enabled = director_->CommandEnabled(id);
      // These two do not depend on the director's answer: switching panes is possible at any time,
      // and renaming also works on a bin when no clip is selected.
      if (id == kCmdSwitchPane) enabled = true;
      // The bin list renames its current bin.
      if (id == kCmdRename && binList_ != nullptr && GetActiveView() == binList_) enabled = true;
      ui->Enable(enabled);
      if (id == kCmdTextListView) ui->SetRadio(director_->ViewMode() == kViewTextList);
      if (id == kCmdPictureGridView) ui->SetRadio(director_->ViewMode() == kViewPictureGrid);
      return true;
    }
    if (code == CN_COMMAND) {
      if (id == kCmdRename) {
        // A clip is renamed only when the bin list is not active and exactly one clip is selected.
        // With none or three selected, the current bin is renamed instead.
        if (GetActiveView() == binList_ || !clipPane_ || director_->Clips().Selection().size() != 1)
          binList_->BeginRename();
        else
          clipPane_->BeginRename();
        return true;
      }
      if (id == kCmdSwitchPane) {
        // Toggles between the panes, and falls back to the bin list when there is no clip pane.
        CWnd* target = GetActiveView() == binList_ && clipPane_ ? clipPane_->Window() : binList_;
        SetActiveView(dynamic_cast<CView*>(target), true);
        target->SetFocus();
        return true;
      }
      director_->RunCommand(id);
      // Focus moves to the bin list, where the new bin appears.
      if (id == kCmdNewBin && binList_) {
        SetActiveView(binList_, true);
        binList_->SetFocus();
      }
      Repaint();
      return true;
    }
  }
  return CMontaqChildWnd::OnCmdMsg(id, code, extra, info);
}

// ---- host ----

void CProjectWindow::SetModified() {
  if (document_) document_->SetModifiedFlag(true);
}

NLProjectPreferences* CProjectWindow::ProjectPreferences() {
  return document_ ? document_->GetProjectPreferences() : nullptr;
}

// On Cancel removeFiles is left as the caller set it; only OK writes to it.
bool CProjectWindow::AskDeleteOptions(unsigned templateId, bool* removeFiles) {
  CDeleteOptionsDialog dialog(templateId, this);
  if (dialog.DoModal() != IDOK) return false;
  *removeFiles = dialog.removeFiles != 0;
  return true;
}

void CProjectWindow::ShowError(unsigned stringId) {
  AfxMessageBox(LoadAppString(long(stringId)), MB_OK | MB_ICONEXCLAMATION);
}

// Goes through the composition editor rather than setting the name on the item directly; without a
// document or editor the name stays unchanged.
void CProjectWindow::RenameItem(NLComponent* item, const std::string& name) {
  if (document_ && document_->GetCompositionEditor())
    document_->GetCompositionEditor()->SetComponentName(item, name.c_str());
}

// Ignored while building, because Build creates the pane and sets the ribbon itself once the
// director is ready.
void CProjectWindow::ViewModeChanged(int16_t mode) {
  if (building_ || !binList_) return;
  CreateClipPane(mode);
  ribbon_.ShowViewMode(mode);
}

void CProjectWindow::Repaint() {
  if (binList_) binList_->Invalidate();
  if (clipPane_) clipPane_->Refresh();
}

void CProjectWindow::RevealSelection() {
  if (clipPane_) clipPane_->RevealSelection();
}

// The leading :: is needed, since this member hides the free function of the same name.
void CProjectWindow::ShowClipProperties(NLComponent* item) {
  ::ShowClipProperties(document_, item, this);
}

bool CProjectWindow::AskDetachOptions(bool* first, bool* second) {
  return ::AskDetachOptions(first, second, this);
}

std::string CProjectWindow::ChooseAttachFile() {
  return ChooseAttachMediaFile(this);
}

// Only a media object can be relinked; for any other component, or without a project editor, the
// answer is false and nothing is changed.
bool CProjectWindow::AttachMediaFile(NLComponent* master, const std::string& path) {
  auto* media = dynamic_cast<NLMediaObject*>(master);
  if (!media || !document_ || !document_->GetProjectEditor()) return false;
  FSSpec spec{};
  MakeFileSpecFromPath(path, &spec);
  return document_->GetProjectEditor()->RelinkMasterClip(media, spec);
}

namespace {
// Held in a function-local static, so it is constructed on first use and can be set from any other
// static initialiser.
ProjectClipOpener& ClipOpener() {
  static ProjectClipOpener opener;
  return opener;
}
}  // namespace

// Setting an empty opener brings back the default, where the document shows the source clips.
void SetProjectClipOpener(ProjectClipOpener opener) { ClipOpener() = std::move(opener); }

void CProjectWindow::OpenClips(const std::vector<NLComponent*>& items) {
  if (ClipOpener())
    ClipOpener()(document_, items);
  else if (document_)
    document_->ShowSourceClips(items);
}

// Items that are not media objects, or whose data is not a QuickTime movie, are passed over
// silently.
void CProjectWindow::PrintToVideo(NLComponent* item) {
  auto* media = dynamic_cast<NLMediaObject*>(item);
  if (!media) return;
  // Only the clip's own part of its master goes out.
  std::unique_ptr<NLDigitalData> movie = ApplySubclipRange(media);
  auto* qt = dynamic_cast<NLQTMovie*>(movie.get());
  if (!qt) return;
  CPrintToVideo printer;
  // The callback holds only a borrowed pointer; movie keeps ownership until this function returns,
  // so Run has to be finished with the callback by then.
  printer.Run([qt] { return PlayMovieOutToDV(qt->GetMovie()); });
}

std::function<CFrameWnd*()> InstallProjectWindow() {
  std::function<CFrameWnd*()> maker = [] { return new CProjectWindow(); };
  // Starts from the makers already installed and replaces three of them, so entries set elsewhere
  // survive.
  ShellWindowMakers makers = GetShellWindowMakers();
  makers.projectFrame = maker;
  makers.showPreferences = [](CMontaqDoc& document) {
    CWnd* parent = nullptr;
    // The preferences sheet is parented to the document's project window; if no view sits in one,
    // the parent stays null.
    for (CView* view : document.GetViews())
      if (auto* frame = dynamic_cast<CProjectWindow*>(view->GetParentFrame())) parent = frame;
    ShowPreferences(&document, parent);
  };
  makers.importStillImage = [](CMontaqDoc& document, const std::string& imagePath) {
    return ImportStillImage(document, imagePath);
  };
  SetShellWindowMakers(std::move(makers));
  return maker;
}
