/*
 * Builds frame windows, the MDI workspace with its children, views and the status bar on top of Qt
 * widgets. Qt events arrive at small peer classes, which turn them into messages or calls on the
 * owning object; close events are refused there, and OnClose and DestroyWindow decide what really
 * ends. Commands travel from the MDI frame to the active child, its active view, that view's
 * document, back out through the frames, and last to the application. LoadFrame has to succeed
 * before menus, content, limits or a status bar have a window to act on. In scrolling views the
 * stored position leads and the scroll bars follow it.
 */
#include "ui/CFrameWnd.h"

#include <QCloseEvent>
#include <algorithm>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionTitleBar>

#include "ui/CDC.h"
#include "ui/CDocument.h"
#include "ui/CSplitterWnd.h"
#include "ui/CEdit.h"
#include "ui/Controls.h"
#include "ui/CWinApp.h"
#include "ui/Icons.h"
#include "ui/PeerLink.h"
#include "ui/UiResources.h"
#include "ui/WindowClasses.h"
#include "ui/WndPeer.h"
#include "toolbox/ResourceModule.h"

using ui::detail::Guarded;

namespace {

// A frame's Qt side: the close box asks the frame (OnClose decides), and Qt
// never closes the window by itself; its size limits come from the frame
// when it is shown.
class FramePeer : public QMainWindow {
 public:
  using QMainWindow::QMainWindow;

 protected:
  void showEvent(QShowEvent* e) override {
    if (auto* frame = dynamic_cast<CFrameWnd*>(CWnd::FromHandle(this)))
      Guarded([&] { frame->ApplyMinMaxInfo(); });
    QMainWindow::showEvent(e);
  }
  void closeEvent(QCloseEvent* e) override {
    // Refused before anything else runs, so the window stays whatever the handler decides; if the
    // frame agrees to close, it destroys the window itself.
    e->ignore();
    if (CWnd* w = CWnd::FromHandle(this)) {
      ui::detail::DeliveryScope scope(this);
      Guarded([&] { w->SendMessage(WM_CLOSE); });
    }
  }
};

// The sub-window of an MDI child: its close box goes to the child frame,
// presses on its frame are offered to the child frame by hit code first,
// and its size limits come from the child frame when it is shown and
// before the user sizes it.
class ChildSubWindow : public QMdiSubWindow {
 public:
  using QMdiSubWindow::QMdiSubWindow;

  // The child frame is attached to the inner widget, not to this sub-window, so the lookup goes
  // through widget().
  CFrameWnd* Frame() const { return dynamic_cast<CFrameWnd*>(CWnd::FromHandle(widget())); }

  // Where `p` (sub-window coordinates) lies on the frame.
  UINT HitTest(QPoint p) const {
    // Content is ruled out first, then points outside, so what is left below is either title bar
    // or border.
    const QWidget* inner = widget();
    if (inner != nullptr && inner->geometry().contains(p)) return HTCLIENT;
    if (!rect().contains(p)) return HTNOWHERE;
    const QStyleOptionTitleBar opt = TitleBarOption();
    // The title rectangle is already inset by the border, so a press on the strip above or beside
    // it falls through to the edge tests below.
    if (opt.rect.contains(p)) {
      switch (style()->hitTestComplexControl(QStyle::CC_TitleBar, &opt, p, this)) {
        case QStyle::SC_TitleBarSysMenu:
          return HTSYSMENU;
        case QStyle::SC_TitleBarMinButton:
          return HTMINBUTTON;
        // Maximize and restore share one place on the bar, so both report HTMAXBUTTON.
        case QStyle::SC_TitleBarMaxButton:
        case QStyle::SC_TitleBarNormalButton:
          return HTMAXBUTTON;
        case QStyle::SC_TitleBarCloseButton:
          return HTCLOSE;
        default:
          return HTCAPTION;
      }
    }
    // The border: which edges and corners it is near.
    const int grip = std::max(4, opt.rect.top());
    // The grip is at least 4 pixels. In a 400 x 300 sub-window with a grip of 4, x from 0 to 3 is
    // left and 396 to 399 is right; the point (398, 2) is both top and right and gives HTTOPRIGHT.
    const bool left = p.x() < grip, right = p.x() >= width() - grip;
    const bool top = p.y() < grip, bottom = p.y() >= height() - grip;
    if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    return left ? HTLEFT : HTRIGHT;
  }

  // The title bar as the style lays it out in this sub-window.
  QStyleOptionTitleBar TitleBarOption() const {
    QStyleOptionTitleBar opt;
    opt.initFrom(this);
    opt.titleBarFlags = windowFlags();
    opt.titleBarState = int(windowState());
    opt.subControls = QStyle::SC_All;
    opt.text = windowTitle();
    // A maximized child has no border, so its title bar starts at (0, 0). Otherwise, with an inset
    // of 4 and a width of 400, the bar starts at (4, 4) and is 392 wide.
    const int border = isMaximized() ? 0 : FrameInset();
    const int height = style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, this);
    opt.rect = QRect(border, border, width() - 2 * border, height);
    return opt;
  }

  // Reads the border width off the layout already done: the content's left offset is the frame's
  // thickness. Without content it is 0.
  int FrameInset() const {
    const QWidget* inner = widget();
    return inner != nullptr ? inner->geometry().left() : 0;
  }

 protected:
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    if (CWnd* w = CWnd::FromHandle(widget())) {
      // Marks this sub-window as being inside an event of its own. CMDIChildWnd::DestroyWindow,
      // which WM_CLOSE can lead to, asks for this mark and then puts off the delete; otherwise the
      // sub-window would be deleted while this function still runs on it.
      ui::detail::DeliveryScope scope(this);
      Guarded([&] { w->SendMessage(WM_CLOSE); });
    }
  }
  // Offers a left press on the frame to the child frame and lets Qt move, size or press buttons
  // only if the child asks for the default. The handler may destroy the child, so the frame is
  // looked up again through the widget before it is used a second time.
  void mousePressEvent(QMouseEvent* e) override {
    CFrameWnd* frame = Frame();
    if (frame != nullptr && e->button() == Qt::LeftButton) {
      const UINT hit = HitTest(e->position().toPoint());
      if (hit != HTCLIENT && hit != HTNOWHERE) {
        // The frame receives the point in screen coordinates, while the hit code was worked out in
        // the sub-window's own.
        const QPoint g = e->globalPosition().toPoint();
        bool wanted = true;
        {
          ui::detail::DeliveryScope scope(this);
          Guarded([&] { wanted = frame->NcLButtonDown(hit, CPoint(g.x(), g.y())); });
        }
        // Accepting without calling the base class swallows the press: Qt starts no move, no
        // sizing and no button action.
        if (!wanted) {
          e->accept();
          return;
        }
        // Sizing may start: the limits must be current.
        if (CWnd::FromHandle(widget()) == frame) frame->ApplyMinMaxInfo();
      }
    }
    QMdiSubWindow::mousePressEvent(e);
  }
  void showEvent(QShowEvent* e) override {
    if (CFrameWnd* frame = Frame()) Guarded([&] { frame->ApplyMinMaxInfo(); });
    QMdiSubWindow::showEvent(e);
  }
};

// The icon of resource `id` when the resources hold one (asking for an icon
// a frame does not have is no miss).
QIcon ResourceIcon(UINT id) {
  const toolbox::ResourceModule* res = toolbox::CurrentResourceSource();
  if (res == nullptr || !res->Data(toolbox::kIconType, int32_t(id))) return QIcon();
  QIcon icon;
  if (HICON h = LoadIcon(id)) {
    // One icon carries both a 16 and a 32 pixel picture, so Qt can pick the nearer one for a title
    // bar or a larger display.
    for (int size : {16, 32}) icon.addPixmap(ui::detail::IconPixmap(h, size));
  }
  return icon;
}

// "Editor\nMore" gives "Editor"; text without a line break, the empty string included, comes back
// whole.
std::string FirstLine(const std::string& s) {
  const size_t nl = s.find('\n');
  return nl == std::string::npos ? s : s.substr(0, nl);
}

}  // namespace

CFrameWnd::CFrameWnd() {
  // The framework's own commands of a frame.
  // Closing closes the frame's document; the main window without one (an
  // MDI frame with no child open) has nothing to close.
  MapCommand(ID_FILE_CLOSE, [this] {
    // Only one case does nothing: the main window with no active document. Any other frame closes
    // even without a document. In an MDI program the active child's own mapping is reached first,
    // because CMDIFrameWnd::OnCmdMsg asks the child before itself.
    if (GetActiveDocument() != nullptr || AfxGetApp() == nullptr || AfxGetApp()->m_pMainWnd != this)
      OnClose();
  });
  MapCommand(ID_FILE_SAVE, [this] {
    if (CDocument* d = GetActiveDocument()) d->DoFileSave();
  });
  MapCommand(ID_FILE_SAVE_AS, [this] {
    if (CDocument* d = GetActiveDocument()) d->DoSave(std::string(), true);
  });
}

// PostNcDestroy deletes the object while m_bAutoDelete is set. Clearing the flag before the window
// is destroyed keeps it from deleting an object whose destructor is already running.
CFrameWnd::~CFrameWnd() {
  if (GetSafeHwnd() != nullptr) {
    m_bAutoDelete = false;  // being deleted already
    DestroyWindow();
  }
}

QMainWindow* CFrameWnd::MainWindow() const { return qobject_cast<QMainWindow*>(GetSafeHwnd()); }

// Works once per object: a frame that already has a window is refused. The peer is attached first
// because the title, menu bar, icon and status bar all need the window.
bool CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent) {
  if (GetSafeHwnd() != nullptr) return false;
  resourceId_ = resourceId;
  auto* peer = new FramePeer();
  peer->setAttribute(Qt::WA_DeleteOnClose, false);
  AttachPeer(peer, "MontaqFrame", style, 0, 0, parent);
  if (std::optional<std::string> s = toolbox::LoadResourceString(int32_t(resourceId)))
    title_ = FirstLine(*s);
  // A missing string, or one whose first line is empty, leaves the program's title as the
  // fallback. OnUpdateFrameTitle later appends this text to document names.
  if (title_.empty()) title_ = AfxGetAppTitle();
  SetWindowText(title_);
  // Menus and accelerators are optional for a frame: asking must not count
  // as a miss when a frame has none.
  if (const toolbox::ResourceModule* res = toolbox::CurrentResourceSource()) {
    if (res->Data(toolbox::kMenuType, int32_t(resourceId))) {
      // The menu is kept in a member and not just shown, since an MDI frame goes back to it
      // whenever the active child has no menu of its own.
      menu_.LoadMenu(resourceId);
      ShowMenu(&menu_);
    }
    if (res->Data(toolbox::kAcceleratorType, int32_t(resourceId)))
      accel_ = LoadAccelerators(resourceId);
  }
  if (const QIcon icon = ResourceIcon(resourceId); !icon.isNull()) peer->setWindowIcon(icon);
  peer->statusBar()->showMessage(QString::fromStdString(LoadString(AFX_IDS_IDLEMESSAGE)));
  peer->resize(640, 480);
  return true;
}

// Rebuilds the whole menu bar from the given menu; null leaves the bar empty. It is called again
// on each report of a changed active child, so it has to cope with a bar already in use.
void CFrameWnd::ShowMenu(CMenu* menu) {
  QMainWindow* w = MainWindow();
  if (w == nullptr) return;
  QMenuBar* bar = w->menuBar();
  // The bar's menus go with the menu they showed (clearing the bar only
  // takes their entries off it); later, since one of them may be the menu
  // whose command is running now.
  for (QMenu* old : bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
    // The entry disappears from the bar at once, although the menu object itself lives on until
    // the event loop deletes it.
    bar->removeAction(old->menuAction());
    old->deleteLater();
  }
  bar->clear();
  if (menu == nullptr) return;
  // Each top-level pop-up becomes a menu of the bar.
  for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
    // Top-level entries that are not pop-ups are passed over; they get no place on the bar.
    if (CMenu* sub = menu->GetSubMenu(i)) {
      QMenu* m = bar->addMenu(QString::fromStdString(menu->GetMenuString(UINT(i), MF_BYPOSITION)));
      sub->FillQMenu(m, this);
    }
  }
}

// QMainWindow takes ownership of the widget and disposes of the one that was there before, so the
// old content must not be used afterwards.
void CFrameWnd::SetContent(QWidget* content) {
  if (QMainWindow* w = MainWindow()) w->setCentralWidget(content);
}

// Takes charge of the view: if its window cannot be made the view is deleted and null returned, so
// the caller must go on with the result and not with the pointer it passed in.
CView* CFrameWnd::CreateView(CView* view, CDocument* doc, UINT id) {
  if (view == nullptr) return nullptr;
  // The 100 x 100 rectangle is only a starting size; as central widget the view is soon laid out
  // to fill the frame.
  if (!view->CreateEx(WS_EX_CLIENTEDGE, kCustomWindowClass, "", WS_CHILD | WS_VISIBLE,
                      CRect(0, 0, 100, 100), this, id)) {
    delete view;
    return nullptr;
  }
  if (doc != nullptr) doc->AddView(view);
  SetContent(view->GetSafeHwnd());
  return view;
}

// Makes the first CView among the direct children the active one, without activation notices, then
// runs its first update. The title comes after that, because the active document is found through
// the active view. Showing comes last, so the frame appears already filled and titled.
void CFrameWnd::InitialUpdateFrame(CDocument* doc, bool makeVisible) {
  CView* view = nullptr;
  for (CWnd* w = GetWindow(GW_CHILD); w != nullptr && view == nullptr;
       w = w->GetWindow(GW_HWNDNEXT)) {
    view = dynamic_cast<CView*>(w);
  }
  if (view != nullptr) {
    SetActiveView(view, false);
    Guarded([&] { view->OnInitialUpdate(); });
  }
  OnUpdateFrameTitle(true);
  if (makeVisible) ShowWindow(SW_SHOW);
  (void)doc;
}

void CFrameWnd::SetActiveView(CView* view, bool notify) {
  CView* old = activeView_;
  if (old == view) return;
  // Stored before the notices go out, so a handler that asks for the active view or document
  // already gets the new one. The old view hears first, then the new one; with notify false only
  // the pointer and the focus change.
  activeView_ = view;
  if (notify && old != nullptr) old->OnActivateView(false, view, old);
  if (notify && view != nullptr) view->OnActivateView(true, view, old);
  if (view != nullptr) view->SetFocus();
}

CDocument* CFrameWnd::GetActiveDocument() {
  return activeView_ != nullptr ? activeView_->GetDocument() : nullptr;
}

// The search begins at the parent, so a frame never finds itself. Null means no frame stands above
// it, which OnCmdMsg uses to recognise a top-level frame.
CFrameWnd* CFrameWnd::GetParentFrame() const {
  for (CWnd* w = GetParent(); w != nullptr; w = w->GetParent()) {
    if (auto* f = dynamic_cast<CFrameWnd*>(w)) return f;
  }
  return nullptr;
}

void CFrameWnd::OnUpdateFrameTitle(bool) {
  CDocument* doc = GetActiveDocument();
  QWidget* w = GetSafeHwnd();
  if (w == nullptr) return;
  // "Name[*] - Program": Qt shows the mark where the desktop puts it.
  const std::string text = doc != nullptr ? doc->GetTitle() + "[*] - " + title_ : title_;
  w->setWindowTitle(QString::fromStdString(text));
  // Qt shows the mark only while this flag is set and expects the placeholder in the title then.
  // Without a document the title has none, and the flag goes to false.
  w->setWindowModified(doc != nullptr && doc->IsModified());
}

void CFrameWnd::SetMessageText(std::string_view text) {
  if (QMainWindow* w = MainWindow())
    w->statusBar()->showMessage(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

void CFrameWnd::SetMessageText(UINT id) {
  // Prompts are "status line\ntip": the status bar shows the first part.
  SetMessageText(FirstLine(LoadString(id)));
}

std::string CFrameWnd::GetMessageText() const {
  QMainWindow* w = MainWindow();
  return w != nullptr ? w->statusBar()->currentMessage().toStdString() : std::string();
}

void CFrameWnd::SaveBarState(const std::string& section) const {
  QMainWindow* w = MainWindow();
  CWinApp* app = AfxGetApp();
  if (w == nullptr || app == nullptr) return;
  // Qt's saved state is binary; base64 turns it into plain text that a profile string can hold.
  // LoadBarState decodes it in the same way.
  app->WriteProfileString(section, "BarState", w->saveState().toBase64().toStdString());
}

bool CFrameWnd::LoadBarState(const std::string& section) {
  QMainWindow* w = MainWindow();
  CWinApp* app = AfxGetApp();
  if (w == nullptr || app == nullptr) return false;
  const std::string saved = app->GetProfileString(section, "BarState");
  // Nothing saved yet, as on a first run: the layout stays as it is and the caller learns that
  // nothing was restored.
  if (saved.empty()) return false;
  // A state from another layout (or damaged) is refused by Qt: the bars stay.
  return w->restoreState(QByteArray::fromBase64(QByteArray::fromStdString(saved)));
}

// Remembers the bar by its widget, and only if it has one already, so this must follow the bar's
// creation. The guarded pointer turns null when the widget is destroyed, so the update loop holds
// no stale address.
void CFrameWnd::AddBar(CWnd* bar) {
  if (bar != nullptr && bar->GetSafeHwnd() != nullptr) bars_.emplace_back(bar->GetSafeHwnd());
}

void CFrameWnd::OnUpdateCmdUI() {
  // The active frame's route decides (an MDI frame: its active child).
  CFrameWnd* route = GetActiveFrame();
  for (const QPointer<QWidget>& b : bars_) {
    if (auto* bar = dynamic_cast<CDialogBar*>(CWnd::FromHandle(b.data())))
      bar->OnUpdateCmdUI(route != nullptr ? route : this);
  }
  if (statusBar_ != nullptr) statusBar_->OnUpdateCmdUI(route != nullptr ? route : this);
}

// The first handler wins: the active view and its document, then this frame's own map, then the
// application. A command mapped in both document and frame therefore runs in the document.
bool CFrameWnd::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) {
  if (activeView_ != nullptr && activeView_->OnCmdMsg(id, code, extra, info)) return true;
  if (CWnd::OnCmdMsg(id, code, extra, info)) return true;
  // Child frames leave the application to their MDI frame.
  if (GetParentFrame() != nullptr) return false;
  CWinApp* app = AfxGetApp();
  return app != nullptr && app->OnCmdMsg(id, code, extra, info);
}

bool CFrameWnd::PreTranslateMessage(MSG* msg) {
  return accel_ != nullptr && TranslateAccelerator(this, accel_, msg);
}

// There are three ways out: the main window hands over to the application's exit, the last frame
// of a document closes that document, and any other frame destroys just its own window.
void CFrameWnd::OnClose() {
  // The main window's close box ends the program: every modified document
  // is asked about, not only the active one.
  if (CWinApp* app = AfxGetApp(); app != nullptr && app->m_pMainWnd == this) {
    app->OnAppExit();
    return;
  }
  if (CDocument* doc = GetActiveDocument()) {
    if (!doc->CanCloseFrame(this)) return;
    // The last frame of a document closes the document (and its frames).
    size_t frames = 0;
    // A document with two views in two frames counts 2, so only this window goes and the document
    // stays open. With a count of 1 the document itself is closed.
    for (CView* v : doc->GetViews()) frames += v->GetParentFrame() != nullptr ? 1 : 0;
    if (frames <= 1) {
      doc->OnCloseDocument();
      return;
    }
  }
  DestroyWindow();
}

// The widget that stands for the whole frame, border included, when limits are set. An MDI child
// answers with its sub-window instead.
QWidget* CFrameWnd::OuterWidget() const { return GetSafeHwnd(); }

// The flag is cleared before each call, so it can be true afterwards only if something inside
// OnNcLButtonDown set it. True tells the sub-window to carry on with Qt's own handling of the
// press.
bool CFrameWnd::NcLButtonDown(UINT hitTest, CPoint point) {
  ncDefault_ = false;
  OnNcLButtonDown(hitTest, point);
  return ncDefault_;
}

// Asks the frame for its limits afresh each time and hands them to Qt. It runs when a frame is
// shown, before the user sizes a child and before SetWindowPos, so limits that change with the
// frame's state are picked up then.
void CFrameWnd::ApplyMinMaxInfo() {
  QWidget* outer = OuterWidget();
  if (outer == nullptr) return;
  // Unbounded unless the frame says otherwise.
  MINMAXINFO info;
  info.ptMinTrackSize = CPoint(0, 0);
  info.ptMaxTrackSize = CPoint(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  OnGetMinMaxInfo(&info);
  // Tracking sizes are whole-frame sizes; a top-level window's Qt size is
  // its client area.
  QSize frame(0, 0);
  // With decorations of 8 x 30, a minimum track size of 300 x 200 becomes a Qt minimum of 292 x
  // 170. For a sub-window the difference stays 0, because its Qt size already includes its border.
  if (outer->isWindow()) frame = outer->frameGeometry().size() - outer->size();
  // The clamp keeps a limit smaller than the decorations at 0 instead of letting it turn negative.
  auto clientOf = [&](CPoint p) {
    return QSize(std::clamp(p.x - frame.width(), 0, QWIDGETSIZE_MAX),
                 std::clamp(p.y - frame.height(), 0, QWIDGETSIZE_MAX));
  };
  outer->setMinimumSize(clientOf(info.ptMinTrackSize));
  // An unbounded direction is passed on as QWIDGETSIZE_MAX itself. Taking the decorations off it
  // would turn "no limit" into a real one slightly below. Width and height are decided separately.
  outer->setMaximumSize(
      info.ptMaxTrackSize.x >= QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX
                                               : clientOf(info.ptMaxTrackSize).width(),
      info.ptMaxTrackSize.y >= QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX
                                               : clientOf(info.ptMaxTrackSize).height());
}

// Grows a client rectangle to the window rectangle around it. With measured margins of 4 left, 24
// top, 4 right and 4 bottom, no menu and no edge style, a 200 x 100 client becomes 208 x 128, its
// left moving by -4 and its top by -24.
bool AdjustWindowRectEx(CRect* rect, DWORD style, bool menu, DWORD exStyle) {
  if (rect == nullptr) return false;
  // Measured on a sub-window of that kind, so the style's own title-bar
  // and border sizes decide (they differ between styles and themes).
  QMargins frame;
  const bool bordered =
      (style & (WS_THICKFRAME | WS_BORDER | WS_DLGFRAME)) != 0 || (exStyle & WS_EX_WINDOWEDGE) != 0;
  if (bordered) {
    // A sub-window lays out its frame when shown in a workspace.
    QMdiArea area;
    // Lets the workspace be shown and laid out without appearing on the screen. The area owns the
    // probe and its content, so all of it goes at the end of this block.
    area.setAttribute(Qt::WA_DontShowOnScreen);
    QMdiSubWindow* probe = area.addSubWindow(new QWidget());
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so both must be present;
    // WS_BORDER alone does not count as a title bar.
    if ((style & WS_CAPTION) != WS_CAPTION)
      probe->setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint);
    area.resize(600, 500);
    area.show();
    probe->resize(400, 300);
    probe->show();
    const QRect inner = probe->widget()->geometry();
    // QRect::right() is the last pixel inside, hence the extra 1: content from 4 with a width of
    // 392 ends at 395, and 400 - 395 - 1 gives a margin of 4.
    frame = QMargins(inner.left(), inner.top(), probe->width() - inner.right() - 1,
                     probe->height() - inner.bottom() - 1);
  }
  int menuBar = 0;
  if (menu) menuBar = QMenuBar().sizeHint().height();
  int edge = 0;
  // Edge styles count even for a window without a border, and they add up: both together widen
  // each side by 3.
  if (exStyle & WS_EX_CLIENTEDGE) edge += 2;
  if (exStyle & WS_EX_STATICEDGE) edge += 1;
  rect->left -= frame.left() + edge;
  rect->right += frame.right() + edge;
  rect->top -= frame.top() + menuBar + edge;
  rect->bottom += frame.bottom() + edge;
  return true;
}

void CFrameWnd::PostNcDestroy() {
  // The application must not keep pointing at a frame that is gone. This has to precede the
  // delete, after which no member may be touched.
  if (AfxGetApp() != nullptr && AfxGetApp()->m_pMainWnd == this) AfxGetApp()->m_pMainWnd = nullptr;
  if (m_bAutoDelete) delete this;
}

// The base class makes the main window first, since the workspace is installed as its content.
bool CMDIFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent) {
  if (!CFrameWnd::LoadFrame(resourceId, style, parent)) return false;
  area_ = new QMdiArea();
  // Children reaching past the workspace can be scrolled to.
  area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  SetContent(area_);
  // Using signals_ as the context ties the connection to that object's life, so Qt drops it once
  // signals_ is destroyed.
  QObject::connect(area_, &QMdiArea::subWindowActivated, signals_.get(),
                   [this](QMdiSubWindow*) { Guarded([&] { OnActiveChildChanged(); }); });
  return true;
}

// Done here and not left to the base destructor: by the time that runs, the object is a plain
// CFrameWnd, and the override that takes the children down first would no longer be reached.
CMDIFrameWnd::~CMDIFrameWnd() {
  // While this object is whole: the window's last signals may still reach it.
  if (GetSafeHwnd() != nullptr) {
    m_bAutoDelete = false;
    DestroyWindow();
  }
}

bool CMDIFrameWnd::DestroyWindow() {
  // Hiding the frame would hide and deactivate each child's sub-window, so
  // the children and their sub-windows go first, while the frame stands.
  if (area_ != nullptr) {
    // A copied list of guarded pointers, because destroying a child alters the workspace's own
    // list and may take other children along; an entry whose widget has gone is null by its turn.
    std::vector<QPointer<QWidget>> inners;
    for (QMdiSubWindow* sub : area_->subWindowList()) inners.emplace_back(sub->widget());
    for (const QPointer<QWidget>& inner : inners) {
      if (auto* child = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandle(inner.data())))
        child->DestroyWindow();
    }
  }
  return CFrameWnd::DestroyWindow();
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const {
  if (area_ == nullptr) return nullptr;
  QMdiSubWindow* sub = area_->activeSubWindow();
  // Qt can report no active sub-window although children exist. The last of the list, which is in
  // creation order by default, then stands in, so commands and menus still have a child to go to.
  if (sub == nullptr && !area_->subWindowList().isEmpty()) sub = area_->subWindowList().back();
  return sub != nullptr ? dynamic_cast<CMDIChildWnd*>(CWnd::FromHandle(sub->widget())) : nullptr;
}

void CMDIFrameWnd::MDIActivate(CWnd* child) {
  if (auto* c = dynamic_cast<CMDIChildWnd*>(child)) c->MDIActivate();
}

// Without a child the frame itself is the answer, so callers always get a frame to route through.
CFrameWnd* CMDIFrameWnd::GetActiveFrame() {
  CMDIChildWnd* child = MDIGetActive();
  return child != nullptr ? static_cast<CFrameWnd*>(child) : this;
}

CDocument* CMDIFrameWnd::GetActiveDocument() {
  CMDIChildWnd* child = MDIGetActive();
  return child != nullptr ? child->GetActiveDocument() : nullptr;
}

// The child covers its view and document; only what it leaves unhandled reaches this frame's own
// map and then the application.
bool CMDIFrameWnd::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) {
  if (CMDIChildWnd* child = MDIGetActive()) {
    if (child->OnCmdMsg(id, code, extra, info)) return true;
  }
  return CFrameWnd::OnCmdMsg(id, code, extra, info);
}

bool CMDIFrameWnd::PreTranslateMessage(MSG* msg) {
  // The active child's table first, then the frame's own.
  if (CMDIChildWnd* child = MDIGetActive()) {
    // A key listed in both tables is translated for the child, and the frame's table is not asked.
    if (child->GetAccelerators() != nullptr &&
        TranslateAccelerator(child, child->GetAccelerators(), msg))
      return true;
  }
  return CFrameWnd::PreTranslateMessage(msg);
}

void CMDIFrameWnd::OnUpdateFrameTitle(bool addToTitle) {
  CFrameWnd::OnUpdateFrameTitle(addToTitle);
}

// Reached both from Qt's activation signal and from a child's DestroyWindow, so it may run twice
// for one change. The comparison with the remembered child keeps the notices single, while menu
// and title are refreshed each time.
void CMDIFrameWnd::OnActiveChildChanged() {
  CMDIChildWnd* child = MDIGetActive();
  // Each change is told once: the child losing activation first, then the
  // one gaining it; a child that has gone is not told.
  auto* before = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandle(activeChild_.data()));
  if (before != child) {
    // Recorded before the handlers run, so a nested call made from one of them compares against
    // the new child and does not repeat the notices.
    activeChild_ = child != nullptr ? child->GetSafeHwnd() : nullptr;
    if (before != nullptr) before->OnMDIActivate(false, child, before);
    // The handler of the child losing activation may have closed the other one or changed the
    // activation again; looking it up anew confirms it is still the one to tell.
    if (child != nullptr && CWnd::FromHandle(activeChild_.data()) == child)
      child->OnMDIActivate(true, child, before);
  }
  ShowMenu(MenuForChild(child));
  OnUpdateFrameTitle(true);
}

CMenu* CMDIFrameWnd::MenuForChild(CMDIChildWnd* child) {
  return child != nullptr && child->GetMenu()->IsLoaded() ? child->GetMenu() : &menu_;
}

// Destroys the window at this level, while the child's own DestroyWindow, which also disposes of
// the sub-window, can still be reached.
CMDIChildWnd::~CMDIChildWnd() {
  if (GetSafeHwnd() != nullptr) {
    m_bAutoDelete = false;
    DestroyWindow();
  }
}

// A child is two widgets: an inner main window, which is its handle, inside a sub-window that
// draws the border and title. The parent must be an MDI frame already loaded; null means the
// program's main window.
bool CMDIChildWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent) {
  auto* frame = dynamic_cast<CMDIFrameWnd*>(parent != nullptr ? parent : AfxGetMainWnd());
  if (frame == nullptr || frame->Workspace() == nullptr || GetSafeHwnd() != nullptr) return false;
  mdiFrame_ = frame;
  resourceId_ = resourceId;
  auto* inner = new QMainWindow();
  auto* sub = new ChildSubWindow();
  sub->setWidget(inner);
  sub->setAttribute(Qt::WA_DeleteOnClose, false);
  // The child's own icon, else the program's (the main frame's): never the
  // toolkit's.
  QIcon icon = ResourceIcon(resourceId);
  if (icon.isNull()) icon = frame->MainWindow()->windowIcon();
  sub->setWindowIcon(icon);
  // New children cascade from the workspace's corner by a title bar's
  // height each, starting over where the next would reach past it.
  QMdiArea* area = frame->Workspace();
  const QSize size(400, 300);
  const int step = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
  const QSize room = area->viewport()->size();
  // Counted before the new child is added, so the first one gets 0 and sits in the corner.
  int n = int(area->subWindowList().size());
  const int fit = std::max(1, std::min(room.width() - size.width(), room.height() - size.height()) /
                                  std::max(1, step) + 1);
  // In an 800 x 600 workspace with a title bar of 24, the smaller spare room is 600 - 300 = 300,
  // so 300 / 24 + 1 = 13 places fit; the 14th child has n = 13 and starts again at 0. A workspace
  // too small for even one still gives one place.
  n %= fit;
  area->addSubWindow(sub);
  sub->resize(size);
  sub->move(n * step, n * step);
  // Set before the window is attached and shown, because size limits and title act on the
  // sub-window through this pointer.
  sub_ = sub;
  AttachPeer(inner, "MontaqFrame", style, 0, 0, frame);
  if (std::optional<std::string> s = toolbox::LoadResourceString(int32_t(resourceId)))
    title_ = FirstLine(*s);
  if (const toolbox::ResourceModule* res = toolbox::CurrentResourceSource()) {
    // The menu is only loaded here. It appears on the MDI frame's bar, not in the child, once the
    // child becomes the active one.
    if (res->Data(toolbox::kMenuType, int32_t(resourceId))) menu_.LoadMenu(resourceId);
    if (res->Data(toolbox::kAcceleratorType, int32_t(resourceId)))
      accel_ = LoadAccelerators(resourceId);
  }
  // Shown last: the show event finds the child through the inner widget, which must be attached by
  // now for the size limits to apply.
  sub->show();
  return true;
}

void CMDIChildWnd::OnMDIActivate(bool activate, CWnd* activateWnd, CWnd* deactivateWnd) {
  if (CView* view = GetActiveView()) view->OnActivateView(activate, view, view);
}

QWidget* CMDIChildWnd::OuterWidget() const { return sub_; }

void CMDIChildWnd::GetWindowRect(CRect* rect) const {
  if (sub_ == nullptr) {
    CWnd::GetWindowRect(rect);
    return;
  }
  const QPoint p = sub_->mapToGlobal(QPoint(0, 0));
  *rect = CRect(p.x(), p.y(), p.x() + sub_->width(), p.y() + sub_->height());
}

// Moves and sizes the sub-window, so x and y count from the workspace and the size includes the
// border. The window to be placed after is ignored, and the stacking order stays as it was.
bool CMDIChildWnd::SetWindowPos(const CWnd*, int x, int y, int cx, int cy, UINT flags) {
  if (sub_ == nullptr) return false;
  // The limits of the moment decide, as when the user sizes the frame.
  ApplyMinMaxInfo();
  if ((flags & SWP_NOMOVE) == 0) sub_->move(x, y);
  // Qt holds the new size within the minimum and maximum just set; a negative width or height
  // counts as 0.
  if ((flags & SWP_NOSIZE) == 0) sub_->resize(std::max(0, cx), std::max(0, cy));
  if (flags & SWP_SHOWWINDOW) sub_->show();
  if (flags & SWP_HIDEWINDOW) sub_->hide();
  return true;
}

void CMDIChildWnd::MDIActivate() {
  // Activation goes through Qt, whose signal then brings the notices, menu and title up to date in
  // OnActiveChildChanged.
  if (mdiFrame_ != nullptr && sub_ != nullptr)
    mdiFrame_->Workspace()->setActiveSubWindow(static_cast<QMdiSubWindow*>(sub_));
}

void CMDIChildWnd::OnUpdateFrameTitle(bool) {
  CDocument* doc = GetActiveDocument();
  if (sub_ == nullptr) return;
  const std::string text = doc != nullptr ? doc->GetTitle() + "[*]" : title_;
  sub_->setWindowTitle(QString::fromStdString(text));
  sub_->setWindowModified(doc != nullptr && doc->IsModified());
  // The main frame's title names the active document too, so it has to follow a change of name or
  // modified state here.
  if (mdiFrame_ != nullptr) mdiFrame_->OnUpdateFrameTitle(true);
}

bool CMDIChildWnd::DestroyWindow() {
  // Copies are taken because the object may delete itself below. After that call only these locals
  // are used.
  QWidget* sub = sub_;
  CMDIFrameWnd* frame = mdiFrame_;
  // Cleared first, so anything called during the teardown finds no sub-window to move, title or
  // measure. A second call then finds no window either and returns false.
  sub_ = nullptr;
  if (GetSafeHwnd() == nullptr) return false;
  // The sub-window goes with the child: first the child (its objects are
  // told), then the empty sub-window.
  const bool done = CWnd::DestroyWindow();  // may delete this
  if (sub != nullptr) {
    // If the close came from the sub-window's own event, it is hidden now and deleted once the
    // event loop is reached; otherwise it can go immediately.
    if (ui::detail::DeliveryScope::IsDelivering(sub)) {
      sub->hide();
      sub->deleteLater();
    } else {
      delete sub;
    }
  }
  // The child has gone, so the frame picks the next active one and replaces the menu and title
  // that may still belong to this one.
  if (frame != nullptr) Guarded([&] { frame->OnActiveChildChanged(); });
  return done;
}

// The document keeps a list of its views; leaving it here keeps OnClose and others from walking
// over a deleted view.
CView::~CView() {
  if (document_ != nullptr) document_->RemoveView(this);
}

void CView::OnPaint() {
  CPaintDC dc(this);
  // Must come before drawing: a scrolling view shifts the origin here, which lets OnDraw work in
  // document coordinates.
  OnPrepareDC(&dc);
  OnDraw(&dc);
}

CFrameWnd* CView::GetParentFrame() const {
  for (CWnd* w = GetParent(); w != nullptr; w = w->GetParent()) {
    if (auto* f = dynamic_cast<CFrameWnd*>(w)) return f;
  }
  return nullptr;
}

bool CView::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) {
  if (CWnd::OnCmdMsg(id, code, extra, info)) return true;
  // This step is how a document gets commands at all: the frame asks only its view, and the view
  // passes on what it does not handle.
  return document_ != nullptr && document_->OnCmdMsg(id, code, extra, info);
}

CListView::CListView() : list_(std::make_unique<CListCtrl>()) {}
CListView::~CListView() = default;

// The list's window is made on the first request after the view has its own, filling the client
// area. Asked earlier, this returns a control that has no window yet.
CListCtrl& CListView::GetListCtrl() {
  if (list_->GetSafeHwnd() == nullptr && GetSafeHwnd() != nullptr) {
    CRect r;
    GetClientRect(&r);
    list_->CreateEx(0, "syslistview32", "", WS_CHILD | WS_VISIBLE, r, this, AFX_IDW_PANE_FIRST);
  }
  return *list_;
}

void CListView::OnSize(UINT, int cx, int cy) {
  // Size messages that arrive before the control exists are dropped; it takes the current client
  // size when it is made.
  if (list_->GetSafeHwnd() != nullptr) list_->MoveWindow(0, 0, cx, cy);
}

void CListView::OnInitialUpdate() {
  // Called for its side effect: the control then exists before the first update, even if nobody
  // has asked for it.
  GetListCtrl();
  CView::OnInitialUpdate();
}

CEditView::CEditView() : edit_(std::make_unique<CEdit>()) {}
CEditView::~CEditView() = default;

// Made on demand like the list view's control, here as a multi-line field that scrolls vertically.
CEdit& CEditView::GetEditCtrl() {
  if (edit_->GetSafeHwnd() == nullptr && GetSafeHwnd() != nullptr) {
    CRect r;
    GetClientRect(&r);
    edit_->CreateEx(0, "edit", "",
                    WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, r, this,
                    AFX_IDW_PANE_FIRST);
  }
  return *edit_;
}

void CEditView::OnSize(UINT, int cx, int cy) {
  if (edit_->GetSafeHwnd() != nullptr) edit_->MoveWindow(0, 0, cx, cy);
}

void CEditView::OnInitialUpdate() {
  GetEditCtrl();
  CView::OnInitialUpdate();
}

CStatusBar::~CStatusBar() {
  // Only while the frame still stands: a frame may go first.
  if (frame_ != nullptr && !framePeer_.isNull()) frame_->SetStatusBar(nullptr);
}

// The frame must be loaded already. Its widget is remembered through a guarded pointer beside the
// plain frame pointer, so the destructor can tell whether the frame still stands.
bool CStatusBar::Create(CFrameWnd* frame) {
  if (frame == nullptr || frame->MainWindow() == nullptr) return false;
  frame_ = frame;
  framePeer_ = frame->GetSafeHwnd();
  frame->SetStatusBar(this);
  return true;
}

bool CStatusBar::SetIndicators(const UINT* ids, int count) {
  if (frame_ == nullptr || ids == nullptr || count < 0) return false;
  QStatusBar* bar = frame_->MainWindow()->statusBar();
  // Calling this again replaces the panes; deleting a label also takes it off Qt's bar.
  for (QLabel* l : panes_) delete l;
  panes_.clear();
  ids_.assign(ids, ids + count);
  // The first id is the message line itself (the bar's own message).
  for (int i = 1; i < count; ++i) {
    // The label for ids[i] is stored at panes_[i - 1]: three ids give two labels, and index 1 is
    // the first of them. The methods below rely on this shift.
    auto* pane = new QLabel(QString::fromStdString(LoadString(ids[i])));
    pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bar->addPermanentWidget(pane);
    panes_.push_back(pane);
  }
  return true;
}

bool CStatusBar::SetPaneText(int index, std::string_view text) {
  if (index == 0 && frame_ != nullptr) {
    frame_->SetMessageText(text);
    return true;
  }
  // With two labels, indexes 1 and 2 are valid; anything else is refused and changes nothing.
  if (index < 1 || index > int(panes_.size())) return false;
  panes_[size_t(index - 1)]->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
  return true;
}

std::string CStatusBar::GetPaneText(int index) const {
  if (index == 0) return frame_ != nullptr ? frame_->GetMessageText() : std::string();
  if (index < 1 || index > int(panes_.size())) return {};
  return panes_[size_t(index - 1)]->text().toStdString();
}

UINT CStatusBar::GetItemID(int index) const {
  return index >= 0 && index < int(ids_.size()) ? ids_[size_t(index)] : 0;
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* target) {
  for (size_t i = 1; i < ids_.size(); ++i) {
    CCmdUI ui;
    ui.m_nID = ids_[i];
    ui.DoUpdate(target, false);
    QLabel* pane = panes_[i - 1];
    // The text changes only when a handler has set one, so a pane otherwise keeps what it shows.
    // The enabled state is applied every time.
    if (ui.textSet) pane->setText(QString::fromStdString(ui.text));
    pane->setEnabled(ui.enabled);
  }
}

namespace {

// A frame is placed by its whole window (an MDI child by its sub-window in
// the workspace); other windows by themselves.
QWidget* PlacedWidget(CWnd* wnd) {
  if (wnd == nullptr || wnd->GetSafeHwnd() == nullptr) return nullptr;
  if (auto* frame = dynamic_cast<CFrameWnd*>(wnd))
    if (QWidget* outer = frame->PlacementWidget()) return outer;
  return wnd->GetSafeHwnd();
}

}  // namespace

bool GetWindowPlacement(CWnd* wnd, WINDOWPLACEMENT* placement) {
  QWidget* w = PlacedWidget(wnd);
  if (w == nullptr || placement == nullptr) return false;
  // Qt's window states are flags that can be set together, so a window both minimized and
  // maximized is reported as minimized.
  placement->showCmd = w->isMinimized()   ? SW_SHOWMINIMIZED
                       : w->isMaximized() ? SW_SHOWMAXIMIZED
                                          : SW_SHOWNORMAL;
  // The normal geometry is where the window returns to when restored, even while it is maximized.
  // If Qt has none, the present geometry is used.
  const QRect r = w->normalGeometry().isValid() ? w->normalGeometry() : w->geometry();
  // Built from left plus width, since QRect::right() is one less: left 100 and width 400 give 500
  // here, not 499.
  placement->rcNormalPosition =
      CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
  return true;
}

bool SetWindowPlacement(CWnd* wnd, const WINDOWPLACEMENT* placement) {
  QWidget* w = PlacedWidget(wnd);
  if (w == nullptr || placement == nullptr) return false;
  const CRect& r = placement->rcNormalPosition;
  // Set before the state, so a window that is then maximized or minimized has this rectangle to be
  // restored to.
  w->setGeometry(r.left, r.top, r.Width(), r.Height());
  switch (placement->showCmd) {
    case SW_SHOWMAXIMIZED:
      w->showMaximized();
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
      w->showMinimized();
      break;
    case SW_HIDE:
      w->hide();
      break;
    default:
      w->showNormal();
      break;
  }
  return true;
}

CRect GetWorkArea() {
  // Without an application object there are no screens to ask; the result is then an empty
  // rectangle.
  QScreen* screen = qApp != nullptr ? QGuiApplication::primaryScreen() : nullptr;
  if (screen == nullptr) return CRect();
  const QRect a = screen->availableGeometry();
  return CRect(a.left(), a.top(), a.left() + a.width(), a.top() + a.height());
}

// Negative extents count as 0, and a page or line of 0 or less means a default worked out from the
// client area. The first UpdateBars settles which bars take room, and with that the client size
// the position is clamped to; the second fits the bars to the clamped position.
void CScrollView::SetScrollSizes(int, CSize total, CSize page, CSize line) {
  total_ = CSize(std::max(0, total.cx), std::max(0, total.cy));
  page_ = page;
  line_ = line;
  UpdateBars();
  ScrollToPosition(pos_);
  UpdateBars();
}

QScrollBar* CScrollView::ScrollBar(int which) const {
  return which == SB_HORZ ? bars_[0] : which == SB_VERT ? bars_[1] : nullptr;
}

// The message carries only 16 bits: a position of 70000 arrives as 65535. While one of the view's
// own bars is acting, the full value is taken from the tracked position instead.
int CScrollView::ThumbOf(UINT pos, CWnd* bar, bool vertical) const {
  // The view's own bars: the whole position, kept while the thumb moves.
  return bar == nullptr && barActing_ ? GetScrollTrackPos(vertical) : int(pos);
}

void CScrollView::OnSize(UINT, int, int) {
  UpdateBars();
  // A larger window shortens the way: with a total of 1000, growing the client from 300 to 600
  // pulls a position of 700 back to 400.
  ScrollToPosition(pos_);
}

void CScrollView::UpdateBars() {
  auto* peer = ui::detail::WndPeer::Of(this);
  // Changing the reserved strip can bring a size event back here while the bars are half arranged;
  // the flag turns that nested call away.
  if (peer == nullptr || updatingBars_) return;
  updatingBars_ = true;
  const QSize before = peer->ClientSize();
  // A bar takes room from the other direction, which may then need its own.
  const int thickness =
      QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, peer);
  const QSize full = peer->size();
  // In a 300 x 200 window with bars of 16, content of 310 x 190 needs the horizontal bar, which
  // leaves 184 of height, so the vertical one is needed too. One round is enough: if the last line
  // adds the horizontal bar, the vertical one is already there.
  bool needH = total_.cx > full.width(), needV = total_.cy > full.height();
  needV = needV || (needH && total_.cy > full.height() - thickness);
  needH = needH || (needV && total_.cx > full.width() - thickness);
  peer->SetReserved(QSize(needV ? thickness : 0, needH ? thickness : 0));
  const QSize client = peer->ClientSize();
  for (int i = 0; i < 2; ++i) {
    const bool vertical = i == 1;
    const bool need = vertical ? needV : needH;
    QScrollBar*& bar = bars_[i];
    // A bar is made when first needed and afterwards only hidden, so its pointer stays null in a
    // direction that never overflowed.
    if (bar == nullptr && need) {
      bar = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, peer);
      // Keeps keyboard focus in the view when the user clicks on a bar.
      bar->setFocusPolicy(Qt::NoFocus);
      QObject::connect(bar, &QAbstractSlider::actionTriggered, signals_.get(),
                       [this, vertical](int action) {
                         Guarded([&] { OnBarAction(vertical, action); });
                       });
    }
    if (bar == nullptr) continue;
    bar->setVisible(need);
    if (!need) continue;
    const int extent = vertical ? client.height() : client.width();
    const QSignalBlocker quiet(bar);
    bar->setGeometry(vertical ? QRect(client.width(), 0, thickness, client.height())
                              : QRect(0, client.height(), client.width(), thickness));
    // The range ends where the last part of the content meets the edge: a total of 1000 in a
    // client of 284 gives 0 to 716.
    bar->setRange(0, std::max(0, (vertical ? total_.cy : total_.cx) - extent));
    bar->setPageStep(std::max(1, vertical ? Page().cy : Page().cx));
    bar->setSingleStep(std::max(1, vertical ? Line().cy : Line().cx));
    bar->setValue(vertical ? pos_.y : pos_.x);
  }
  // Released before WM_SIZE goes out, as the view's OnSize calls back in here. That round finds
  // the same client size and sends nothing, so it ends there.
  updatingBars_ = false;
  // The client area changed without the window changing: tell the view.
  if (peer->ClientSize() != before) {
    Invalidate();
    SendMessage(WM_SIZE, 0, MAKELPARAM(WORD(client.width()), WORD(client.height())));
  }
}

// Turns a user's action on a bar into the scroll message a window would get, then puts the slider
// where the view really went. A view that ignores the message thus keeps its thumb in place.
void CScrollView::OnBarAction(bool vertical, int action) {
  QScrollBar* bar = bars_[vertical ? 1 : 0];
  UINT code = SB_ENDSCROLL;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
      // The vertical names serve both directions, because the left and right codes have the same
      // values.
      code = SB_LINEDOWN;
      break;
    case QAbstractSlider::SliderSingleStepSub:
      code = SB_LINEUP;
      break;
    case QAbstractSlider::SliderPageStepAdd:
      code = SB_PAGEDOWN;
      break;
    case QAbstractSlider::SliderPageStepSub:
      code = SB_PAGEUP;
      break;
    case QAbstractSlider::SliderToMinimum:
      code = SB_TOP;
      break;
    case QAbstractSlider::SliderToMaximum:
      code = SB_BOTTOM;
      break;
    case QAbstractSlider::SliderMove:
      code = SB_THUMBTRACK;
      break;
    default:
      return;
  }
  // Qt has already moved the slider position when it reports the action but has not yet taken it
  // over as the value, so this is the place the user asked for.
  const int thumb = bar->sliderPosition();
  (vertical ? track_.y : track_.x) = thumb;
  barActing_ = true;
  // Resets the flag on every way out, an exception from a handler included; left set, later thumb
  // messages would read an old tracked position.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{barActing_};
  SendMessage(vertical ? WM_VSCROLL : WM_HSCROLL,
              MAKEWPARAM(WORD(code), WORD(std::clamp(thumb, 0, 0xFFFF))), 0);
  // The bar shows where the view went, not where Qt would have put it.
  bar->setSliderPosition(vertical ? pos_.y : pos_.x);
}

CSize CScrollView::Page() const {
  CRect r;
  GetClientRect(&r);
  return CSize(page_.cx > 0 ? page_.cx : std::max(1, r.Width()),
               page_.cy > 0 ? page_.cy : std::max(1, r.Height()));
}

// A tenth of the page unless a size was given, and at least 1: a page of 300 scrolls by 30.
CSize CScrollView::Line() const {
  const CSize page = Page();
  return CSize(line_.cx > 0 ? line_.cx : std::max(1, page.cx / 10),
               line_.cy > 0 ? line_.cy : std::max(1, page.cy / 10));
}

CPoint CScrollView::Clamp(CPoint p) const {
  CRect r;
  GetClientRect(&r);
  // A total of 1000 in a client of 300 allows 0 to 700; content smaller than the client allows
  // only 0.
  const int maxX = std::max(0, total_.cx - r.Width()), maxY = std::max(0, total_.cy - r.Height());
  return CPoint(std::clamp(p.x, 0, maxX), std::clamp(p.y, 0, maxY));
}

void CScrollView::ScrollToPosition(CPoint pos) {
  const CPoint p = Clamp(pos);
  // An unchanged position costs no repaint, and OnScroll and OnMouseWheel can tell from it whether
  // anything moved.
  if (p == pos_) return;
  pos_ = p;
  for (int i = 0; i < 2; ++i) {
    if (bars_[i] == nullptr) continue;
    const QSignalBlocker quiet(bars_[i]);
    bars_[i]->setValue(i == 1 ? pos_.y : pos_.x);
  }
  Invalidate();
}

// Works out the wanted position without checking its range, since ScrollToPosition clamps it. The
// result is true only if the view moved, so a line up at the very top gives false.
bool CScrollView::OnScroll(bool vertical, UINT code, int thumb) {
  const int page = vertical ? Page().cy : Page().cx;
  const int line = vertical ? Line().cy : Line().cx;
  int v = vertical ? pos_.y : pos_.x;
  switch (code) {
    case SB_LINEUP:
      v -= line;
      break;
    case SB_LINEDOWN:
      v += line;
      break;
    case SB_PAGEUP:
      v -= page;
      break;
    case SB_PAGEDOWN:
      v += page;
      break;
    case SB_TOP:
      v = 0;
      break;
    case SB_BOTTOM:
      // Deliberately past the end: with a total of 1000 and a client of 300 the clamp turns it
      // into 700.
      v = vertical ? total_.cy : total_.cx;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      v = thumb;
      break;
    default:
      return false;
  }
  const CPoint before = pos_;
  ScrollToPosition(vertical ? CPoint(pos_.x, v) : CPoint(v, pos_.y));
  return pos_ != before;
}

void CScrollView::OnPrepareDC(CDC* dc) {
  // The origin moves opposite to the scrolling: at position 700, content drawn at y = 700 lands on
  // the top row of the client area.
  if (dc != nullptr) dc->SetViewportOrg(-pos_.x, -pos_.y);
}

bool CScrollView::OnMouseWheel(UINT flags, short delta, CPoint) {
  const bool sideways = (flags & MK_SHIFT) != 0;
  // Whole notches only: a delta of 120 is one, while 60 divides to 0 and is reported as not
  // handled.
  const int notches = delta / WHEEL_DELTA;
  if (notches == 0) return false;
  const int lines = int(GetWheelScrollLines());
  const int step = sideways ? Line().cx : Line().cy;
  const int pageSize = sideways ? Page().cx : Page().cy;
  // Turning the wheel forward gives a positive delta and must lower the position, hence the minus.
  // With 3 lines of 20, one notch forward moves by -60; a notch covers at most one page.
  const int amount = std::min(lines * step, pageSize) * -notches;
  const CPoint before = pos_;
  ScrollToPosition(sideways ? CPoint(pos_.x + amount, pos_.y) : CPoint(pos_.x, pos_.y + amount));
  return pos_ != before;
}
