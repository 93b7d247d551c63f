/*
 * Runs the main window: its stored placement, status bar, cascade, dropped files and the routing
 * of commands and keys. LoadFrame sets things up in order: it reads the placement, creates the
 * window, then attaches the status bar, the command handlers, the desktop listeners and the file
 * drop. DestroyWindow takes the listeners off first and stores the placement while the window
 * still exists. In between, a command is offered to the active child, then to the open project
 * document if that child has none, and last to the frame. The layout sums are kept in functions
 * that work on rectangles and sizes alone.
 */
#include "app/CMainFrame.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "app/CCustomChildWnd.h"
#include "app/CMontaqApp.h"
#include "app/CMontaqDoc.h"
#include "app/DVDriver.h"
#include "app/base/InterfaceUtilities.h"
#include "app/NLFramewrightApp.h"
#include "app/base/StandardFonts.h"
#include "foundation/AppStrings.h"
#include "foundation/Preferences.h"
#include "editing/NLProjectEditor.h"
#include "ui/InputState.h"
#include "ui/MessageBox.h"
#include "ui/UiConstants.h"

// The desktop's setting, colour and display changes, as Qt tells them to
// the frame's window and the application.
class CMainFrame::SystemChanges final : public QObject {
 public:
  explicit SystemChanges(CMainFrame* frame) : frame_(frame) {}
  // Only listens: answering false lets each event go on to the window as usual.
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ApplicationPaletteChange:
        frame_->OnSysColorChange();
        break;
      case QEvent::ApplicationFontChange:
      case QEvent::StyleChange:
        frame_->OnSettingChange();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  CMainFrame* frame_;
};

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() = default;

bool CMainFrame::ParsePlacement(const std::string& text, UINT* showCmd, CRect* rect) {
  unsigned show = 0;
  int l = 0, t = 0, r = 0, b = 0;
  // Both outputs are written only when all five numbers were read; text after the fifth is
  // ignored.
  if (std::sscanf(text.c_str(), "%u,%d,%d,%d,%d", &show, &l, &t, &r, &b) != 5) return false;
  *showCmd = show;
  *rect = CRect(l, t, r, b);
  return true;
}

std::string CMainFrame::FormatPlacement(UINT showCmd, const CRect& rect) {
  // The longest text is ten digits, four signed numbers of 11 characters and four commas, 58
  // characters in all, so 80 hold it with its closing zero.
  char text[80];
  std::snprintf(text, sizeof text, "%u,%d,%d,%d,%d", showCmd, rect.left, rect.top, rect.right,
                rect.bottom);
  return text;
}

std::vector<CRect> CMainFrame::CascadeRects(const std::vector<CSize>& sizes, int width, int height,
                                            int step) {
  std::vector<CRect> out;
  int n = 0;
  for (const CSize& size : sizes) {
    const int w = std::max(1, std::min<int>(size.cx, width));
    const int h = std::max(1, std::min<int>(size.cy, height));
    // A window that would stick out at the right or bottom starts again at the corner. In a
    // workspace of 800 x 600 with a step of 20, windows of 400 x 560 go to 0, 20 and 40 (40 + 560
    // just fits); the fourth would need 620 and returns to 0. At 0 the size fits, having been cut
    // to the workspace above.
    if (n > 0 && (n * step + w > width || n * step + h > height)) n = 0;
    out.emplace_back(n * step, n * step, n * step + w, n * step + h);
    ++n;
  }
  return out;
}

CRect CMainFrame::FitAboveBar(const CRect& child, int barTop, int minHeight) {
  const int overlap = child.bottom - barTop;
  if (overlap <= 0) return child;
  // The child gives up height first, down to minHeight, and moves up by the rest. A child from 100
  // to 400 with the bar at 350 and a minimum of 280 overlaps by 50: it shrinks by 20, moves by 30
  // and ends at 70 to 350. One already below the minimum only moves.
  const int shrink = std::max(0, std::min(overlap, child.Height() - minHeight));
  const int move = overlap - shrink;
  return CRect(child.left, child.top - move, child.right, barTop);
}

bool CMainFrame::LoadFrame(UINT resourceId, DWORD style, CWnd* parent) {
  const CRect area = GetWorkArea();
  CRect rect = area;
  UINT show = 0;
  CRect stored;
  if (const std::string text = GetPrefString(kPrefMainPlacement);
      !text.empty() && ParsePlacement(text, &show, &stored)) {
    // With no work area to measure against, the stored rectangle is used as it is.
    rect = area.IsRectEmpty() ? stored : EnsureRectVisible(stored, area);
    showCmd_ = int(show);
    placementRestored_ = true;
  }
  if (!CMDIFrameWnd::LoadFrame(resourceId, style, parent)) return false;
  if (!rect.IsRectEmpty()) {
    WINDOWPLACEMENT p;
    // The frame is placed but kept hidden; the stored show command is only remembered in showCmd_.
    p.showCmd = SW_HIDE;
    p.rcNormalPosition = rect;
    SetWindowPlacement(this, &p);
  }
  statusBar_ = std::make_unique<CStatusBar>();
  static const UINT kIndicators[] = {0, ID_INDICATOR_CAPS_LOCK, ID_INDICATOR_NUM_LOCK,
                                     ID_INDICATOR_SCROLL_LOCK};
  if (!statusBar_->Create(this) || !statusBar_->SetIndicators(kIndicators, 4)) return false;
  statusBarVisible_ = GetPrefInt(kPrefStatusBarVisible, 1) != 0;
  if (!statusBarVisible_) MainWindow()->statusBar()->hide();
  MapCommand(ID_VIEW_STATUS_BAR_TOGGLE, [this] { OnToggleStatusBar(); });
  // Cascade: the visible windows of the workspace stacked from its corner.
  MapCommand(ID_WINDOW_CASCADE, [this] {
    QMdiArea* area = Workspace();
    if (area == nullptr) return;
    std::vector<QMdiSubWindow*> shown;
    std::vector<CSize> sizes;
    // Stacking order lists the topmost window last. The raise() calls below go through the windows
    // in the same order, so the one on top before the cascade is on top after it, and furthest
    // along the steps.
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::StackingOrder)) {
      if (!sub->isVisible() || sub->isMinimized()) continue;
      // Has to come before the size is read, which would otherwise be that of the maximized
      // window.
      if (sub->isMaximized()) sub->showNormal();
      shown.push_back(sub);
      sizes.emplace_back(sub->width(), sub->height());
    }
    const QSize room = area->viewport()->size();
    const int step = std::max(20, area->style()->pixelMetric(QStyle::PM_TitleBarHeight));
    const std::vector<CRect> places = CascadeRects(sizes, room.width(), room.height(), step);
    for (size_t i = 0; i < shown.size(); ++i) {
      shown[i]->setGeometry(places[i].left, places[i].top, places[i].Width(), places[i].Height());
      shown[i]->raise();
    }
  });
  MapUpdate(ID_WINDOW_CASCADE, [this](CCmdUI* ui) {
    bool any = false;
    if (QMdiArea* area = Workspace())
      for (QMdiSubWindow* sub : area->subWindowList()) any = any || sub->isVisible();
    ui->Enable(any);
  });
  MapUpdate(ID_VIEW_STATUS_BAR_TOGGLE, [this](CCmdUI* ui) { ui->SetCheck(statusBarVisible_); });
  MapUpdate(ID_STATUS_TEXT, [this](CCmdUI* ui) {
    ui->Enable(true);
    ui->SetText(statusText_);
  });
  // The indicator panes show their key's name while the key is locked on.
  auto indicator = [](int vk, UINT id) {
    return [vk, id](CCmdUI* ui) {
      // The low bit of GetKeyState is the lock's toggle state, not whether the key is held down.
      const bool on = (GetKeyState(vk) & 1) != 0;
      ui->Enable(on);
      ui->SetText(on ? LoadAppString(long(id)) : std::string());
    };
  };
  MapUpdate(ID_INDICATOR_CAPS_LOCK, indicator(VK_CAPITAL, ID_INDICATOR_CAPS_LOCK));
  MapUpdate(ID_INDICATOR_NUM_LOCK, indicator(VK_NUMLOCK, ID_INDICATOR_NUM_LOCK));
  MapUpdate(ID_INDICATOR_SCROLL_LOCK, indicator(VK_SCROLL, ID_INDICATOR_SCROLL_LOCK));
  // The panes show the keys as they are from the start, not only after the
  // first idle pass.
  statusBar_->OnUpdateCmdUI(this);
  // System changes, and the program's activation, as the desktop tells them.
  systemChanges_ = std::make_unique<SystemChanges>(this);
  MainWindow()->installEventFilter(systemChanges_.get());
  // The context object of both connections below: deleting it disconnects them, which is how
  // DestroyWindow ends them.
  signals_ = std::make_unique<QObject>();
  QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, signals_.get(),
                   [this](QScreen*) { OnDisplayChange(); });
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, signals_.get(),
                   [this](Qt::ApplicationState state) {
                     // Two separate tests, because Qt has further states (hidden, suspended) that
                     // call neither.
                     if (state == Qt::ApplicationActive) OnActivateApp(true);
                     if (state == Qt::ApplicationInactive) OnActivateApp(false);
                   });
  // Files dragged from other programs; the project window's views take
  // those dropped on them themselves.
  AcceptFileDrops(this, [this](const std::vector<std::string>& paths, CPoint) {
    OnDropFiles(paths);
  });
  return true;
}

bool CMainFrame::IsProjectFileName(const std::string& path) {
  auto lower = [](std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is taken
  // as the name.
  const std::string name = lower(path.substr(path.find_last_of('/') + 1));
  // "Project Files (*.mtq;...)|*.mtq;*.kpq;*.wpq|All Files..."
  std::string filter = LoadAppString(long(kStrOpenFilter));
  const size_t bar = filter.find('|');
  // Takes the text between the first two bars. If there is no second bar, the count becomes so
  // large that substr runs to the end; without any bar *.mtq alone counts.
  std::string patterns = bar == std::string::npos
                             ? std::string("*.mtq")
                             : filter.substr(bar + 1, filter.find('|', bar + 1) - bar - 1);
  patterns = lower(patterns);
  size_t at = 0;
  // After the last pattern, at becomes the size plus 1, which ends the loop.
  while (at <= patterns.size()) {
    size_t end = patterns.find(';', at);
    if (end == std::string::npos) end = patterns.size();
    std::string pattern = patterns.substr(at, end - at);
    if (pattern.rfind("*.", 0) == 0) {
      const std::string ext = pattern.substr(1);
      // Compares the end of the name with the extension: "Trip.MTQ" is "trip.mtq" by now, and its
      // last 4 characters equal ".mtq". The name has to be longer than the extension, so a file
      // called just ".mtq" does not count.
      if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
        return true;
    }
    at = end + 1;
  }
  return false;
}

void CMainFrame::OnDropFiles(const std::vector<std::string>& paths) {
  CMontaqApp* app = TheMontaqApp();
  if (app == nullptr || paths.empty()) return;
  std::string project;
  std::vector<std::string> media;
  // The first project file is the one to open, and further ones are dropped from the list;
  // whatever is not a project counts as media.
  for (const std::string& path : paths) {
    if (!IsProjectFileName(path))
      media.push_back(path);
    else if (project.empty())
      project = path;
  }
  try {
    if (!project.empty()) {
      // Opened before the media are looked at, so that files dropped together with a project are
      // imported into that project.
      CDocument* opened = app->OpenDocumentFile(project);
      // The user kept the open project, or the file did not open: the
      // media dropped with it go nowhere.
      if (opened == nullptr || opened != app->OpenProjectDocument()) return;
    }
    if (media.empty()) return;
    auto* doc = dynamic_cast<CMontaqDoc*>(app->OpenProjectDocument());
    NLProjectEditor* editor = doc != nullptr ? doc->GetProjectEditor() : nullptr;
    if (editor == nullptr) {
      AfxMessageBox(kStrDropNeedsProject, MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    // A current bin below 1 is raised to 1, so the import is never given bin 0.
    editor->ImportDroppedFiles(media, std::max(1, editor->GetCurrentBin()), nullptr, false);
  } catch (...) {
    // A drop comes from the desktop's event, outside the command pump.
    app->OnPumpException(std::current_exception());
  }
}

bool CMainFrame::DestroyWindow() {
  // Disconnects the desktop's signals first, so that none of them calls into a frame that is going
  // away.
  signals_.reset();
  if (systemChanges_ && MainWindow() != nullptr)
    MainWindow()->removeEventFilter(systemChanges_.get());
  WINDOWPLACEMENT p;
  // The order of the tests matters: GetWindowPlacement fills p, and PlacementWorthStoring reads it
  // only if that succeeded.
  if (storePlacement_ && GetSafeHwnd() != nullptr && GetWindowPlacement(this, &p) &&
      PlacementWorthStoring(p.rcNormalPosition)) {
    WritePrefString(kPrefMainPlacement, FormatPlacement(p.showCmd, p.rcNormalPosition).c_str());
  }
  // The frame deletes itself on its way out: nothing of it is touched after.
  return CMDIFrameWnd::DestroyWindow();
}

void CMainFrame::OnToggleStatusBar() {
  statusBarVisible_ = !statusBarVisible_;
  WritePrefInt(kPrefStatusBarVisible, statusBarVisible_ ? 1 : 0);
  QStatusBar* bar = MainWindow()->statusBar();
  bar->setVisible(statusBarVisible_);
  if (!statusBarVisible_ || Workspace() == nullptr) return;
  // Child windows that the bar now covers are fitted above it.
  const int barTop = Workspace()->mapFromGlobal(bar->mapToGlobal(QPoint(0, 0))).y();
  for (QMdiSubWindow* sub : Workspace()->subWindowList()) {
    if (!sub->isVisible() || sub->isMinimized() || sub->isMaximized()) continue;
    // QRect's right() and bottom() are one less than left plus width and top plus height. The
    // edges are therefore computed from the sizes, or each toggle would cost a fitted child a
    // pixel.
    const QRect g = sub->geometry();
    const CRect fitted =
        FitAboveBar(CRect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height()), barTop,
                    sub->minimumSizeHint().height());
    sub->setGeometry(fitted.left, fitted.top, fitted.Width(), fitted.Height());
  }
}

// Without a Framewright application, losing activation gives back the DV driver and gaining it
// does nothing. With one, output is started or stopped through the hooks, but only while a
// document is current; either hook may be unset.
void CMainFrame::OnActivateApp(bool active) {
  if (TheFramewrightApp() == nullptr) {
    if (!active) GiveBackDVDriver();
    return;
  }
  if (TheFramewrightApp()->GetCurrentDocument() == nullptr) return;
  const DVOutputHooks& hooks = GetDVOutputHooks();
  if (active && hooks.start) hooks.start(true);
  if (!active && hooks.stop) hooks.stop(false);
}

void CMainFrame::OnSettingChange() { InitWheelScrollLines(); }

void CMainFrame::OnSysColorChange() {
  InitStandardColors();
  RemapCachedBitmaps();
}

void CMainFrame::OnDisplayChange() { InitStandardColors(); }

// Tries the child's own menu, then the project menu while a project document is open, then the
// frame's menu. The project menu is loaded on first need and kept in projectMenu_, which the
// returned pointer refers to, so it is valid only as long as the frame. If loading fails, the
// frame's menu is the answer and the next call tries again.
CMenu* CMainFrame::MenuForChild(CMDIChildWnd* child) {
  if (child != nullptr && child->GetMenu()->IsLoaded()) return child->GetMenu();
  CMontaqApp* app = TheMontaqApp();
  if (app == nullptr || app->OpenProjectDocument() == nullptr) return GetMenu();
  if (!projectMenu_.IsLoaded()) projectMenu_.LoadMenu(kProjectMenuResource);
  return projectMenu_.IsLoaded() ? &projectMenu_ : GetMenu();
}

// The first taker ends the route. The project document is asked directly only when no child is
// active or the active one has no document, so project commands still work from a tool window. The
// last step calls CFrameWnd's handler rather than CMDIFrameWnd's; the active child has been asked
// at the top already.
bool CMainFrame::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) {
  CMDIChildWnd* child = MDIGetActive();
  if (child != nullptr && child->OnCmdMsg(id, code, extra, info)) return true;
  if (child == nullptr || child->GetActiveDocument() == nullptr) {
    CMontaqApp* app = TheMontaqApp();
    if (CDocument* doc = app != nullptr ? app->OpenProjectDocument() : nullptr;
        doc != nullptr && doc->OnCmdMsg(id, code, extra, info))
      return true;
  }
  return CFrameWnd::OnCmdMsg(id, code, extra, info);
}

bool CMainFrame::PreTranslateMessage(MSG* msg) {
  const UINT m = msg->message;
  const bool key = m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP;
  auto* child = dynamic_cast<CCustomChildWnd*>(MDIGetActive());
  // Tells the active child about Ctrl, Shift and Alt without consuming the message, which
  // continues through the steps below. A child that is not a CCustomChildWnd gave null above and
  // gets neither this nor the forwarded keys.
  if (key && child != nullptr &&
      (msg->wParam == VK_CONTROL || msg->wParam == VK_SHIFT || msg->wParam == VK_MENU))
    child->OnViewNotify(long(msg->wParam), m == WM_KEYDOWN ? 1 : 0);
  // A key that reaches the frame's own windows rather than a project window
  // (the menu bar keeps the keys after a menu opened by its Alt key is
  // closed with Escape; the frame has them after a menu command) is the
  // active window's, as from inside it: its shortcuts (Ctrl+Z,
  // Ctrl+Shift+Z) work there too. Keys from inside it have been offered to
  // it already.
  if (key && child != nullptr && msg->hwnd != nullptr) {
    QWidget* inside = child->GetSafeHwnd();
    if (inside != nullptr && msg->hwnd != inside && !inside->isAncestorOf(msg->hwnd) &&
        child->PreTranslateMessage(msg))
      return true;
  }
  return CMDIFrameWnd::PreTranslateMessage(msg);
}
