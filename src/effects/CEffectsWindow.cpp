#include "effects/CEffectsWindow.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>

#include "app/CAboutDlg.h"
#include "app/base/CGenericException.h"
#include "app/CMontaqDoc.h"
#include "app/base/InterfaceUtilities.h"
#include "app/NLFramewrightApp.h"
#include "app/toolkit/DragTask.h"
#include "effects/EffectDrag.h"
#include "effects/EffectsText.h"
#include "effects/SavedSettings.h"
#include "foundation/Failure.h"
#include "foundation/Preferences.h"
#include "system/ProgramFolder.h"
#include "toolbox/ResourceModule.h"
#include "ui/CWinApp.h"
#include "ui/CGdiObject.h"
#include "ui/Controls.h"

namespace effects {
namespace {

// The window's resources: its frame (menu, keys and icon), title and
// preferences; the folder of bins beside the program and the built-in
// bins' names; the extension of effect modules.
constexpr UINT kEffectsFrame = 23500;
constexpr long kStrEffectsTitle = 23501;
constexpr long kStrEffectsFolder = 23503;
constexpr long kStrEffectsFolderMissing = 23504;
constexpr UINT kStrLookingForEffects = 23505;     // on the splash while the effects load
constexpr unsigned kPrefEffectsBinWidth = 23507;  // the bins pane's width in characters
constexpr long kStrAudioEffectsBin = 23508;
constexpr long kStrVideoEffectsBin = 23509;
constexpr long kStrEffectModuleExtension = 23529;
constexpr long kStrStandardFiltersBin = 23530;
constexpr long kStrStandardTransitionsBin = 23531;
constexpr long kStrStandardTitlesBin = 23532;
// The effects folder is missing (its message: kStrEffectsFolderMissing).
constexpr long kErrNoEffectsFolder = 1053;

// The framework's average character width of the dialog font, in pixels:
// the panes' widths are kept in characters.
constexpr int kAverageCharWidth = 7;

// One column, no header: the list is a plain column of names.
void PrepareList(CListCtrl& list) {
  if (list.GetColumnWidth(0) <= 0) list.InsertColumn(0, "", 0, 120);
  if (auto* tree = qobject_cast<QTreeWidget*>(list.GetSafeHwnd())) tree->setHeaderHidden(true);
}

// The width of a row's text as the list draws it (its own font).
int TextWidth(CListCtrl& list, const std::string& text) {
  QWidget* peer = list.GetSafeHwnd();
  if (peer == nullptr) return int(text.size()) * kAverageCharWidth;
  return QFontMetrics(peer->font()).horizontalAdvance(QString::fromStdString(text));
}

// Room a list pane takes beside its column: its frames and a vertical
// scroll bar.
int PaneFrameWidth(CListCtrl& list) {
  int frame = 4;
  if (auto* tree = qobject_cast<QTreeWidget*>(list.GetSafeHwnd())) frame += 2 * tree->frameWidth();
  return frame + QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

// The column of effects: the widest name with its picture.
constexpr int kEffectColumnMargin = 32;
// The bins' column: the widest name with its picture.
constexpr int kBinColumnMargin = 36;

// The pictures of a list: 18-pixel cells of the bitmap, magenta clear. A
// bitmap the resource library lacks throws the framework's resource
// exception.
const CImageList& ListImages(UINT bitmapId) {
  static std::map<UINT, CImageList> lists;
  auto found = lists.find(bitmapId);
  if (found != lists.end()) return found->second;
  CBitmap bitmap;
  bitmap.LoadBitmap(bitmapId);
  CImageList images;
  images.Create(18, 18, ILC_MASK);
  images.Add(&bitmap, RGB(255, 0, 255));
  return lists.emplace(bitmapId, std::move(images)).first->second;
}

// Gives the list's row the picture (none for an index the list lacks).
void SetRowImage(CListCtrl& list, int row, UINT bitmapId, int image) {
  auto* tree = qobject_cast<QTreeWidget*>(list.GetSafeHwnd());
  QTreeWidgetItem* item = tree ? tree->topLevelItem(row) : nullptr;
  if (!item) return;
  const CImageList& images = ListImages(bitmapId);
  tree->setIconSize(QSize(18, 18));
  item->setIcon(0, image >= 0 && image < images.GetImageCount()
                       ? QIcon(QPixmap::fromImage(images.Image(image)))
                       : QIcon());
}

constexpr UINT kBinImages = 23500;
constexpr UINT kEffectImages = 23501;

}  // namespace

CatalogTexts LoadCatalogTexts() {
  CatalogTexts texts;
  texts.pluginExtension = Text(kStrEffectModuleExtension);
  texts.builtinBinNames = {Text(kStrStandardFiltersBin), Text(kStrStandardTransitionsBin),
                           Text(kStrStandardTitlesBin)};
  const auto& records = DefaultTypeRecords();
  for (size_t i = 0; i < records.size(); ++i) texts.recordExtensions[i] = Text(records[i].extensionId);
  return texts;
}

// ---- drops ----

bool CEffectsDropTarget::Accepts(const COleDataObject* data) const {
  // Only effects the timeline carries, and only while a bin is named.
  const CDragObjectList* list = CCustomOleDataSource::GetDragList(data, gSequencerObjectsFormat);
  return list != nullptr && list->HasComponentItems() && !binFolder_().empty();
}

DROPEFFECT CEffectsDropTarget::OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint) {
  return Accepts(data) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

DROPEFFECT CEffectsDropTarget::OnDragOver(CWnd*, COleDataObject* data, DWORD, CPoint) {
  return Accepts(data) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

bool CEffectsDropTarget::OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) {
  if (!Accepts(data)) return false;
  const CDragObjectList* list = CCustomOleDataSource::GetDragList(data, gSequencerObjectsFormat);
  const int saved = SaveDroppedEffects(director_->Catalog(), *list, binFolder_());
  if (saved > 0 && saved_) saved_();
  return saved > 0;
}

// ---- bins ----

void CEffectsBinListView::InitDropTarget() {
  drop_ = std::make_unique<CEffectsDropTarget>(
      director_,
      [this] {
        const std::string bin = GetSelectedBinName();
        return bin.empty() ? bin : director_->Catalog().Folder() + "/" + bin;
      },
      [this] { Fill(GetSelectedBinName()); });
  drop_->Register(this);
}

void CEffectsBinListView::Bind(CPluginsListView* effects, const std::string& binName) {
  effects_ = effects;
  Fill(binName);
}

void CEffectsBinListView::Fill(const std::string& binName) {
  CListCtrl& list = GetListCtrl();
  PrepareList(list);
  list.DeleteAllItems();
  selected_ = -1;
  if (gSequencerObjectsFormat == 0) RegisterSessionClipboardFormats();
  int widest = 0;
  const auto names =
      director_->Catalog().BinNames(Text(kStrVideoEffectsBin), Text(kStrAudioEffectsBin));
  for (size_t i = 0; i < names.size(); ++i) {
    const int row = list.InsertItem(int(i), names[i]);
    SetRowImage(list, row, kBinImages, 0);
    widest = std::max(widest, TextWidth(list, names[i]));
  }
  list.SetColumnWidth(0, widest + kBinColumnMargin);
  if (names.empty()) {
    if (effects_) effects_->Fill("");
    return;
  }
  if (!SelectBin(binName)) SelectBin(names.front());
}

bool CEffectsBinListView::SelectBin(const std::string& binName) {
  CListCtrl& list = GetListCtrl();
  for (int i = 0; i < list.GetItemCount(); ++i) {
    if (list.GetItemText(i, 0) != binName) continue;
    // One bin at a time: the one shown.
    for (int other = 0; other < list.GetItemCount(); ++other)
      if (other != i) list.SetItemState(other, 0, LVIS_SELECTED);
    list.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
    if (selected_ != i) {
      if (selected_ >= 0) SetRowImage(list, selected_, kBinImages, 0);
      selected_ = i;
      SetRowImage(list, i, kBinImages, 1);
      if (effects_) effects_->Fill(binName);
    }
    return true;
  }
  return false;
}

std::string CEffectsBinListView::GetSelectedBinName() {
  CListCtrl& list = GetListCtrl();
  int i = list.GetNextItem(-1, LVNI_SELECTED);
  return i < 0 ? std::string() : list.GetItemText(i, 0);
}

bool CEffectsBinListView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr->code != LVN_ITEMCHANGED) return CListView::OnNotify(wParam, lParam, result);
  // A click beside the items leaves no selection: the bin shown stays.
  const int now = GetListCtrl().GetNextItem(-1, LVNI_SELECTED);
  if (now >= 0 && now != selected_) {
    if (selected_ >= 0) SetRowImage(GetListCtrl(), selected_, kBinImages, 0);
    SetRowImage(GetListCtrl(), now, kBinImages, 1);
    selected_ = now;
    if (effects_) effects_->Fill(GetListCtrl().GetItemText(now, 0));
  }
  return true;
}

// ---- effects ----

void CPluginsListView::InitDropTarget() {
  drop_ = std::make_unique<CEffectsDropTarget>(
      director_, [this] { return binPath_; }, [this] { director_->RefillBins(); });
  drop_->Register(this);
}

void CPluginsListView::Fill(const std::string& binName) {
  CListCtrl& list = GetListCtrl();
  PrepareList(list);
  list.DeleteAllItems();
  items_.clear();
  binPath_.clear();
  if (binName.empty()) return;
  const EffectCatalog& catalog = director_->Catalog();
  binPath_ = catalog.Folder() + "/" + binName;
  items_ = catalog.EffectsOfBin(binName);
  int widest = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    int row = list.InsertItem(int(i), items_[i].text);
    list.SetItemData(row, uintptr_t(i));
    widest = std::max(widest, TextWidth(list, items_[i].text));
  }
  list.SetColumnWidth(0, widest + kEffectColumnMargin);
  // The list sorts as it goes: the pictures follow each row's item.
  for (int row = 0; row < list.GetItemCount(); ++row) {
    const size_t index = size_t(list.GetItemData(row));
    if (index < items_.size()) SetRowImage(list, row, kEffectImages, items_[index].image);
  }
}

void CPluginsListView::StartDrag(int row) {
  CListCtrl& list = GetListCtrl();
  if (row < 0 || row >= list.GetItemCount()) return;
  const size_t index = size_t(list.GetItemData(row));
  if (index >= items_.size()) return;
  // An effect goes to the open project's timeline. The project is the
  // application's current document: the press that starts the drag has made
  // this window (which shows no document) the active one, so the active
  // window cannot say which project is open.
  NLFramewrightApp* app = TheFramewrightApp();
  auto* document = app ? dynamic_cast<CMontaqDoc*>(app->GetCurrentDocument()) : nullptr;
  if (document == nullptr) return;
  try {
    auto source = MakeEffectDragSource(document, director_->Catalog(),
                                       binPath_, items_[index]);
    source->DoDragDrop(DROPEFFECT_COPY);
  } catch (const CException& e) {
    // An item that cannot be dragged.
    e.ReportError();
  } catch (const CTCLException& e) {
    // A settings file that cannot be read.
    ReportError(e.error, e.message, 0);
  }
}

void CPluginsListView::OnSize(UINT type, int cx, int cy) {
  CListView::OnSize(type, cx, cy);
  if (sized) sized();
}

bool CPluginsListView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr->code != LVN_BEGINDRAG && hdr->code != LVN_BEGINRDRAG)
    return CListView::OnNotify(wParam, lParam, result);
  StartDrag(reinterpret_cast<NMLISTVIEW*>(lParam)->iItem);
  return true;
}

// ---- window ----

bool CEffectsWindow::Create(CWnd* mainFrame, const std::string& binName) {
  if (!LoadFrame(kEffectsFrame, 0x40CF0000u, mainFrame)) return false;
  SetWindowText(Text(kStrEffectsTitle));
  if (!splitter_.CreateStatic(this, 1, 2)) return false;
  const long saved = GetPrefInt(kPrefEffectsBinWidth, -1);
  int width = std::max(50, int(saved > 0 ? saved : 24) * kAverageCharWidth);
  bins_ = new CEffectsBinListView(director_);
  effects_ = new CPluginsListView(director_);
  if (!splitter_.CreateView(0, 0, bins_, CSize(width, 100)) ||
      !splitter_.CreateView(0, 1, effects_, CSize(width, 100)))
    return false;
  if (saved <= 0) {
    // No width of the user's yet: every bin's name shows.
    CListCtrl& bins = bins_->GetListCtrl();
    for (const std::string& bin :
         director_->Catalog().BinNames(Text(kStrVideoEffectsBin), Text(kStrAudioEffectsBin)))
      width = std::max(width, TextWidth(bins, bin) + kBinColumnMargin + PaneFrameWidth(bins));
  }
  binsWidth_ = width;
  splitter_.SetColumnInfo(0, width, 50);
  splitter_.SetColumnInfo(1, width, 50);
  // The bins keep their width when the frame is sized; the effects take
  // the rest.
  if (auto* split = qobject_cast<QSplitter*>(splitter_.GetSafeHwnd())) {
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
  }
  effects_->sized = [this] { LayOutColumns(); };
  // Wide enough for both columns: every effect of every bin shows its
  // whole name at the first size.
  CListCtrl& list = effects_->GetListCtrl();
  int widest = 0;
  for (const std::string& bin :
       director_->Catalog().BinNames(Text(kStrVideoEffectsBin), Text(kStrAudioEffectsBin)))
    for (const EffectItem& item : director_->Catalog().EffectsOfBin(bin))
      widest = std::max(widest, TextWidth(list, item.text));
  const int effectsWidth = std::max(width, widest + kEffectColumnMargin + PaneFrameWidth(list));
  MoveWindow(3, 3, std::max(300, width + effectsWidth + 40), 270);
  splitter_.RecalcLayout();
  OnUpdateFrameTitle(false);
  bins_->InitDropTarget();
  effects_->InitDropTarget();
  bins_->Bind(effects_, binName);
  return true;
}

void CEffectsWindow::LayOutColumns() {
  CRect client;
  splitter_.GetClientRect(&client);
  if (laidOut_ || client.Width() < binsWidth_ + 60) return;
  laidOut_ = true;
  splitter_.RecalcLayout();
}

// The caption is the window's own, whatever view is active.
void CEffectsWindow::OnUpdateFrameTitle(bool) {
  QWidget* inner = GetSafeHwnd();
  if (auto* sub = inner ? qobject_cast<QMdiSubWindow*>(inner->parentWidget()) : nullptr)
    sub->setWindowTitle(QString::fromStdString(Text(kStrEffectsTitle)));
}

bool CEffectsWindow::DestroyWindow() {
  if (bins_ && director_) {
    int current = 0, minimum = 0;
    splitter_.GetColumnInfo(0, current, minimum);
    if (current / kAverageCharWidth != 0)
      WritePrefInt(kPrefEffectsBinWidth, current / kAverageCharWidth);
    director_->WindowClosing(bins_->GetSelectedBinName());
  }
  bins_ = nullptr;
  effects_ = nullptr;
  return CCustomChildWnd::DestroyWindow();
}

// ---- director ----

CEffectsDirector::CEffectsDirector() = default;
// The window goes with its director: it must never report to a director
// that is gone.
CEffectsDirector::~CEffectsDirector() {
  if (CEffectsWindow* window = window_) {
    window_ = nullptr;
    window->ForgetDirector();
    window->DestroyWindow();
  }
  catalog_.Release();
}

void CEffectsDirector::Initialize(CAboutDlg* splash, bool) {
  const std::string folder = sys::ProgramFolder() + "/" + Text(kStrEffectsFolder);
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec))
    Failure(kErrNoEffectsFolder, kStrEffectsFolderMissing);
  InitializeWithFolder(folder, splash, EffectCatalog::ProgramHostLists());
  if (GetPrefString(kPrefEffectsWindow).rfind("1", 0) == 0) ShowWindow(false);
}

void CEffectsDirector::InitializeWithFolder(const std::string& folder, CAboutDlg* splash,
                                            std::array<HostEffectList, 3> hostLists) {
  if (splash) splash->SetStatusTextId(kStrLookingForEffects);
  auto show = [splash](const std::string& s) {
    if (splash) splash->SetStatusText(s);
  };
  // A skipped file is named on the splash as well as in the log.
  catalog_.Scan(folder, LoadCatalogTexts(), std::move(hostLists), show, show);
  rememberedBin_ = Text(kStrVideoEffectsBin);
}

void CEffectsDirector::ShowWindow(bool) {
  if (window_) {
    window_->MDIActivate();
    return;
  }
  auto* window = new CEffectsWindow(this);
  if (!window->Create(AfxGetMainWnd(), rememberedBin_)) {
    const int err = errno;
    window->DestroyWindow();
    throw CGenericException(kStrEffectsWindowFailed, err);
  }
  window_ = window;
  window->InitFrame();
}

bool CEffectsDirector::SaveFilterSettings(NLFilter& effect) {
  if (window_) {
    const std::string bin = window_->Bins()->GetSelectedBinName();
    if (!bin.empty()) rememberedBin_ = bin;
  }
  if (!SaveCannedSettings(catalog_, effect, catalog_.Folder() + "/" + rememberedBin_)) return false;
  if (window_) window_->Bins()->Fill(rememberedBin_);
  return true;
}

bool CEffectsDirector::IsWindowActive() const {
  auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
  return window_ != nullptr && main != nullptr && main->MDIGetActive() == window_;
}

void CEffectsDirector::RefillBins() {
  if (window_) window_->Bins()->Fill(window_->Bins()->GetSelectedBinName());
}

void CEffectsDirector::WindowClosing(const std::string& selectedBin) {
  if (!selectedBin.empty()) rememberedBin_ = selectedBin;
  window_ = nullptr;
}

void InstallEffectsWindow() {
  ShellWindowMakers makers = GetShellWindowMakers();
  auto before = makers.director;
  makers.director = [before](ToolWindow which) -> std::unique_ptr<CToolWindowDirector> {
    if (which == ToolWindow::Effects) return std::make_unique<CEffectsDirector>();
    if (before) return before(which);
    return std::make_unique<CStubDirector>();
  };
  SetShellWindowMakers(std::move(makers));
}

}  // namespace effects
