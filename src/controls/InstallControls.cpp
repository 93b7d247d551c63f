#include "controls/InstallControls.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <algorithm>
#include <set>
#include <QScreen>

#include "app/CCustomChildWnd.h"
#include "app/CMontaqDoc.h"
#include "controls/AudioControlsPage.h"
#include "controls/ControlsGuide.h"
#include "controls/ControlsNotices.h"
#include "controls/ControlsWindow.h"
#include "foundation/Preferences.h"
#include "controls/FilterPages.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLSelectionList.h"
#include "editing/NLSequencer.h"
#include "model/NLFilter.h"
#include "ui/CWinApp.h"

namespace controls {

namespace {
// The monitor window's placement preference: it tells that window apart.
constexpr UINT kMonitorPlacementPref = 20503;
}  // namespace

ControlsServices& TheControlsServices() {
  static ControlsServices services;
  return services;
}

std::unique_ptr<NLFilterPages> ControlsServices::NewFilterPages(NLFilter& effect) {
  std::unique_ptr<toolbox::ResourceModule> module = LoadEffectModule(effect);
  if (!module) return nullptr;
  return FilterPageList::Make(effect, *module);
}

void ControlsServices::ShowFilterPages(NLFilter& effect, int16_t page) {
  follower_.Follow(NLCompositionEditor::GetCurrent());
  auto* list = dynamic_cast<FilterPageList*>(effect.GetPages());
  if (!window_ || !list || window_->Shown() == list) return;
  window_->ShowPages(list, page);
}

void ControlsServices::ClearEffectPage(NLFilter& effect) {
  if (window_ && window_->Shown() && &window_->Shown()->Effect() == &effect)
    window_->ShowPages(nullptr, 0);
}

void ControlsServices::UpdateForSelection() {
  follower_.Follow(NLCompositionEditor::GetCurrent());
  ChooseAudioPage(follower_.Following());
  if (window_ && window_->Shown()) window_->Refresh();
}

void ControlsServices::ChooseAudioPage(NLCompositionEditor* editor) {
  if (!window_) return;
  NLSequencer* sequencer = editor ? editor->GetSequencer() : nullptr;
  window_->SetHint(ControlsHint(sequencer));
  const bool effect = sequencer && sequencer->GetClipSelection().GetSelectedFilter() != nullptr;
  if (editor && !effect && CurrentTrackIsAudio(editor)) {
    if (!audio_) audio_ = std::make_unique<CAudioControlsPageList>();
    audio_->Attach(editor);
    window_->ShowAudioPage(audio_.get());
    // The clip the page sets follows the selection.
    audio_->Page().Refresh();
    return;
  }
  if (window_->ShownAudio()) window_->ShowAudioPage(nullptr);
  if (audio_) audio_->Detach();
}

CControlsDirector::CControlsDirector() : window_(std::make_unique<ControlsWindow>()) {
  TheControlsServices().SetWindow(window_.get());
  gControlsDirector = this;
  // Back where it was, kept on the screen; shown when it was.
  if (auto placement = ParseControlsPlacement(GetPrefString(kPrefControlsPlacement))) {
    QRect area(0, 0, 1024, 768);
    if (QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
    const CRect at = EnsureRectVisible(
        CRect(placement->left, placement->top, placement->left + window_->width(),
              placement->top + window_->height()),
        CRect(area.left(), area.top(), area.right() + 1, area.bottom() + 1));
    window_->move(at.left, at.top);
    placed_ = true;
    if (placement->shown) {
      KeepAboveMainWindow(window_.get());
      window_->show();
    }
  }
}

CControlsDirector::~CControlsDirector() {
  LetGoOfDocument();
  const ControlsPlacement placement{window_->isVisible(), window_->x(), window_->y()};
  WritePrefString(kPrefControlsPlacement, FormatControlsPlacement(placement).c_str());
  if (TheControlsServices().Window() == window_.get()) TheControlsServices().SetWindow(nullptr);
  if (gControlsDirector == this) gControlsDirector = nullptr;
}

void CControlsDirector::ShowWindow(bool) {
  // From now on the window follows the project's time and edits, so that
  // the selected effect shows its pages once the time lies inside it.
  TheControlsServices().Follower().Follow(NLCompositionEditor::GetCurrent());
  TheControlsServices().ChooseAudioPage(TheControlsServices().Follower().Following());
  if (!placed_) PlaceInWorkArea();
  KeepAboveMainWindow(window_.get());
  // A window the user minimized comes back as it was: showing it alone
  // leaves it minimized, out of sight.
  if (window_->isMinimized())
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
  window_->show();
  window_->raise();
}

void CControlsDirector::PlaceInWorkArea() {
  CWnd* main = AfxGetMainWnd();
  QWidget* frame = main != nullptr ? main->GetSafeHwnd() : nullptr;
  if (frame == nullptr) return;
  auto* outer = qobject_cast<QMainWindow*>(frame);
  QWidget* area = outer != nullptr && outer->centralWidget() != nullptr ? outer->centralWidget() : frame;
  const QRect work(area->mapToGlobal(QPoint(0, 0)), area->size());
  // Anywhere on the screen, but over the main window's menu bar, tool bar
  // and status line never; over the project's windows as little as can
  // be, and over the monitor's picture least of all.
  QRect screen = work;
  if (QScreen* s = frame->screen()) screen = s->availableGeometry();
  std::vector<CoveredWindow> covered;
  const QRect whole(frame->mapToGlobal(QPoint(0, 0)), frame->size());
  covered.push_back({QRect(whole.left(), whole.top(), whole.width(), work.top() - whole.top()), 1000});
  covered.push_back({QRect(whole.left(), work.bottom() + 1, whole.width(), whole.bottom() - work.bottom()), 1000});
  covered.push_back({whole, 1});
  QList<QWidget*> windows = area->findChildren<QWidget*>();
  windows += QApplication::topLevelWidgets();
  std::set<QWidget*> seen;
  for (QWidget* child : windows) {
    if (!seen.insert(child).second) continue;
    auto* wnd = dynamic_cast<CCustomChildWnd*>(CWnd::FromHandle(child));
    if (wnd == nullptr || !child->isVisible()) continue;
    const bool monitor = wnd->GetPlacementPrefId() == kMonitorPlacementPref;
    covered.push_back({QRect(child->mapToGlobal(QPoint(0, 0)), child->size()), monitor ? 20 : 4});
  }
  // The size it opens at, with room for the frame the window system adds.
  window_->adjustSize();
  const QSize size = window_->size() + QSize(8, 32);
  window_->move(ChooseControlsPlace(size, screen, covered));
  placed_ = true;
}

void CControlsDirector::SetDocument(CMontaqDoc* document) {
  if (document == document_) return;
  LetGoOfDocument();
  if (document == nullptr) return;
  document_ = document;
  documentLink_ = static_cast<NLOMFDoc*>(document);
  AddDependency(documentLink_);
  TheControlsServices().Follower().Follow(document->GetCompositionEditor());
}

void CControlsDirector::OnProviderChange(CCollaborator* provider, long reason, void*) {
  if (provider == documentLink_ && provider != nullptr && reason == kNoticeDocumentClosing)
    LetGoOfDocument();
}

void CControlsDirector::UnlinkProvider(CCollaborator* provider) {
  if (provider != nullptr && provider == documentLink_) {
    document_ = nullptr;
    documentLink_ = nullptr;
  }
  CCollaborator::UnlinkProvider(provider);
}

void CControlsDirector::LetGoOfDocument() {
  if (documentLink_ == nullptr) return;
  CCollaborator* link = documentLink_;
  NLCompositionEditor* editor = document_->GetCompositionEditor();
  document_ = nullptr;
  documentLink_ = nullptr;
  RemoveDependency(link);
  // Without a project there is nothing to show: the project's effects (and
  // the pages they own) go with it.
  ControlsServices& services = TheControlsServices();
  if (services.Follower().Following() == editor) services.Follower().Follow(nullptr);
  if (services.Window() == window_.get() && window_->Shown()) window_->ShowPages(nullptr, 0);
  if (services.Window() == window_.get()) services.ChooseAudioPage(nullptr);
}

std::function<std::unique_ptr<CToolWindowDirector>(ToolWindow)> InstallControlsWindow() {
  SetControlsServices(&TheControlsServices());
  return [](ToolWindow which) -> std::unique_ptr<CToolWindowDirector> {
    if (which != ToolWindow::Controls) return nullptr;
    return std::make_unique<CControlsDirector>();
  };
}

}  // namespace controls
