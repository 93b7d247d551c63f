#pragma once
// Frames and views. A frame is a main window (menu bar, status bar, the
// view in the middle); the MDI frame holds child frames in its workspace,
// each with its own view. Commands route from a frame to its active view
// (and the view's document), then the frame itself, then the application.
// Frames translate their accelerators in PreTranslateMessage.
#include <QMdiArea>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "ui/CMenu.h"
#include "ui/Controls.h"
#include "ui/CWnd.h"

class CDocument;
class CView;
class QMainWindow;

constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD FWS_ADDTOTITLE = 0x00008000;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;

// Where a press on a frame landed (OnNcLButtonDown).
constexpr UINT HTNOWHERE = 0;
constexpr UINT HTCLIENT = 1;
constexpr UINT HTCAPTION = 2;
constexpr UINT HTSYSMENU = 3;
constexpr UINT HTMINBUTTON = 8;
constexpr UINT HTMAXBUTTON = 9;
constexpr UINT HTLEFT = 10;
constexpr UINT HTRIGHT = 11;
constexpr UINT HTTOP = 12;
constexpr UINT HTTOPLEFT = 13;
constexpr UINT HTTOPRIGHT = 14;
constexpr UINT HTBOTTOM = 15;
constexpr UINT HTBOTTOMLEFT = 16;
constexpr UINT HTBOTTOMRIGHT = 17;
constexpr UINT HTCLOSE = 20;

// The sizes a frame may take: the tracking sizes bound what the user (and
// the program) can size it to.
struct MINMAXINFO {
  CPoint ptReserved;
  CPoint ptMaxSize;
  CPoint ptMaxPosition;
  CPoint ptMinTrackSize;
  CPoint ptMaxTrackSize;
};

// Grows a client rectangle to the outer rectangle of a child frame with
// that style (caption, sizing frame, edges; a menu bar when `menu`), as
// the workspace draws such frames.
bool AdjustWindowRectEx(CRect* rect, DWORD style, bool menu, DWORD exStyle);

class CFrameWnd : public CWnd {
 public:
  CFrameWnd();
  ~CFrameWnd() override;

  // Makes the frame: its title from string `resourceId` (up to the first
  // '\n'), its menu and accelerators of the same id when there are such
  // resources. Child frames of an MDI frame pass that frame as parent.
  virtual bool LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         CWnd* parent = nullptr);

  CView* GetActiveView() const { return activeView_; }
  void SetActiveView(CView* view, bool notify = true);
  virtual CDocument* GetActiveDocument();
  // The frame whose view is active (an MDI frame: its active child).
  virtual CFrameWnd* GetActiveFrame() { return this; }
  CFrameWnd* GetParentFrame() const;

  // Makes a view of `make` as the frame's content, tied to `doc`.
  CView* CreateView(CView* view, CDocument* doc, UINT id = 0xE900);
  void InitialUpdateFrame(CDocument* doc, bool makeVisible);

  // "Document - Program" (the main frame), or the document's name (child
  // frames), with the modified mark the desktop shows.
  virtual void OnUpdateFrameTitle(bool addToTitle);

  // The status line: a text, or the idle prompt (string 57345).
  void SetMessageText(std::string_view text);
  void SetMessageText(UINT id);
  std::string GetMessageText() const;

  // The frame's menu (MDI: the bar shows the active child's menu).
  CMenu* GetMenu() { return &menu_; }
  HACCEL GetAccelerators() const { return accel_; }
  // Command update of the frame's bars and status indicators (the idle
  // pass calls it on the main frame).
  virtual void OnUpdateCmdUI();
  // Where the frame's bars are docked and whether they float, kept in the
  // application's profile under `section`.
  void SaveBarState(const std::string& section) const;
  bool LoadBarState(const std::string& section);
  // Bars and status bars made on this frame register here.
  void AddBar(CWnd* bar);
  void SetStatusBar(class CStatusBar* bar) { statusBar_ = bar; }

  bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;
  bool PreTranslateMessage(MSG* msg) override;
  // The size limits, asked when the frame is made, shown, about to be
  // sized by the user, and sized by the program. The default leaves them.
  virtual void OnGetMinMaxInfo(MINMAXINFO* info) {}
  // A press on the frame outside the client area, by hit code (HTCAPTION,
  // HTSYSMENU, HTCLOSE ...) at a screen point. The default handling (the
  // close box, moving, sizing) happens only when the override calls this.
  virtual void OnNcLButtonDown(UINT hitTest, CPoint point) { ncDefault_ = true; }
  // Asks OnGetMinMaxInfo and applies its tracking sizes.
  void ApplyMinMaxInfo();
  // Asks the document whether it may close, then destroys the frame.
  void OnClose() override;
  void PostNcDestroy() override;
  // Self-deleting: frames made by templates delete themselves.
  bool m_bAutoDelete = true;

  QMainWindow* MainWindow() const;
  // The widget whose geometry is the frame's placement: the whole frame,
  // caption included (an MDI child's sub-window in its workspace).
  QWidget* PlacementWidget() const { return OuterWidget(); }

 protected:
  void SetContent(QWidget* content);
  void ShowMenu(CMenu* menu);

  CMenu menu_;
  HACCEL accel_ = nullptr;
  std::vector<QPointer<QWidget>> bars_;
  class CStatusBar* statusBar_ = nullptr;
  CView* activeView_ = nullptr;
  UINT resourceId_ = 0;
  std::string title_;
  // The widget that is the whole frame (caption and border included).
  virtual QWidget* OuterWidget() const;

 public:
  // Runs OnNcLButtonDown; answers whether the default handling is wanted.
  bool NcLButtonDown(UINT hitTest, CPoint point);

 private:
  bool ncDefault_ = false;
};

class CMDIChildWnd;

class CMDIFrameWnd : public CFrameWnd {
 public:
  ~CMDIFrameWnd() override;
  bool LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* parent = nullptr) override;
  CMDIChildWnd* MDIGetActive() const;
  void MDIActivate(CWnd* child);
  CFrameWnd* GetActiveFrame() override;
  CDocument* GetActiveDocument() override;
  bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;
  bool PreTranslateMessage(MSG* msg) override;
  void OnUpdateFrameTitle(bool addToTitle) override;
  // The bar follows the active child: the menu chosen for it by
  // MenuForChild, the frame's own while no child is open.
  void OnActiveChildChanged();
  // The menu the bar shows while `child` is active: by default the child's
  // own when it has one, else the frame's. A frame whose tool windows have
  // no menu of their own may give them another (the open document's).
  virtual CMenu* MenuForChild(CMDIChildWnd* child);
  QMdiArea* Workspace() const { return area_; }
  // The child frames first (each with its sub-window), then the frame.
  bool DestroyWindow() override;

 private:
  QPointer<QMdiArea> area_;
  QPointer<QWidget> activeChild_;  // the inner window of the child told it is active
  // The context of the workspace's connections: they go with this object.
  std::unique_ptr<QObject> signals_ = std::make_unique<QObject>();
};

class CMDIChildWnd : public CFrameWnd {
 public:
  ~CMDIChildWnd() override;
  bool LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* parent = nullptr) override;
  CMDIFrameWnd* GetMDIFrame() const { return mdiFrame_; }
  void MDIActivate();
  void MDIDestroy() { DestroyWindow(); }
  void OnUpdateFrameTitle(bool addToTitle) override;
  bool DestroyWindow() override;
  // Activation moved: `activate` tells whether this frame is the one now
  // active. The default tells the active view (OnActivateView).
  virtual void OnMDIActivate(bool activate, CWnd* activateWnd, CWnd* deactivateWnd);
  // The outer frame (caption included), in the workspace's coordinates.
  void GetWindowRect(CRect* rect) const override;
  bool SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) override;

 protected:
  QWidget* OuterWidget() const override;

 private:
  CMDIFrameWnd* mdiFrame_ = nullptr;
  QWidget* sub_ = nullptr;
};

// A custom-drawn window showing a document.
class CView : public CWnd {
 public:
  ~CView() override;
  CDocument* GetDocument() const { return document_; }
  // Draws the document; OnPaint calls it with a prepared context.
  virtual void OnDraw(class CDC* dc) {}
  virtual void OnPrepareDC(class CDC* dc) {}
  virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
  // The document changed: the default repaints the whole view.
  virtual void OnUpdate(CView* sender, LPARAM hint, void* hintObject) { Invalidate(); }
  virtual void OnActivateView(bool activate, CView* activated, CView* deactivated) {}
  void OnPaint() override;
  CFrameWnd* GetParentFrame() const;
  bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;
  void PostNcDestroy() override { delete this; }

 private:
  friend class CFrameWnd;
  friend class CDocument;
  CDocument* document_ = nullptr;
};

class CListCtrl;
class CEdit;

// A view that is a report list: the list fills the view and tells the view
// what happens (WM_NOTIFY).
class CListView : public CView {
 public:
  CListView();
  ~CListView() override;
  CListCtrl& GetListCtrl();
  void OnSize(UINT type, int cx, int cy) override;
  void OnInitialUpdate() override;

 private:
  std::unique_ptr<CListCtrl> list_;
};

// A view that is a multi-line text.
class CEditView : public CView {
 public:
  CEditView();
  ~CEditView() override;
  CEdit& GetEditCtrl();
  void OnSize(UINT type, int cx, int cy) override;
  void OnInitialUpdate() override;

 private:
  std::unique_ptr<CEdit> edit_;
};

class QLabel;

// The status bar of a frame: the message pane first, then indicator panes
// by string id (their texts come from the command route on idle).
class CStatusBar {
 public:
  ~CStatusBar();
  bool Create(CFrameWnd* frame);
  bool SetIndicators(const UINT* ids, int count);
  int GetCount() const { return int(ids_.size()); }
  bool SetPaneText(int index, std::string_view text);
  std::string GetPaneText(int index) const;
  UINT GetItemID(int index) const;
  // Each indicator asks the frame's route for its text (pane 0 is the
  // message line and is left alone).
  void OnUpdateCmdUI(CFrameWnd* target);

 private:
  CFrameWnd* frame_ = nullptr;
  QPointer<QWidget> framePeer_;
  std::vector<UINT> ids_;
  std::vector<QLabel*> panes_;
};

// Where a top-level window stands when it is not minimised or maximised,
// and how it is shown.
struct WINDOWPLACEMENT {
  UINT showCmd = SW_SHOWNORMAL;
  CRect rcNormalPosition;
};
bool GetWindowPlacement(CWnd* wnd, WINDOWPLACEMENT* placement);
bool SetWindowPlacement(CWnd* wnd, const WINDOWPLACEMENT* placement);
// The desktop's work area (the screen less its panels).
CRect GetWorkArea();

// A view larger than its window: a total size, a scroll position and the
// page and line steps. Drawing is moved by the position (OnPrepareDC), the
// wheel scrolls by lines, and SB_ codes (from bars or keys) move it. The
// view shows its own scroll bars along the right and bottom edges, each
// only while the total is larger than the client area that way; they are
// outside the client area and report as WM_HSCROLL / WM_VSCROLL with no bar.
constexpr int MM_TEXT = 1;
class QScrollBar;
class CScrollView : public CView {
 public:
  static constexpr CSize kDefaultStep{0, 0};
  // Zero page or line sizes take a tenth (line) or the window (page).
  void SetScrollSizes(int mapMode, CSize total, CSize page = kDefaultStep,
                      CSize line = kDefaultStep);
  CSize GetTotalSize() const { return total_; }
  CPoint GetScrollPosition() const { return pos_; }
  // Clamped into the range; repaints when it moved.
  void ScrollToPosition(CPoint pos);
  // The position `code` moves to from where it is (thumb codes take
  // `thumb`); answers whether it moved.
  bool OnScroll(bool vertical, UINT code, int thumb);
  void OnPrepareDC(CDC* dc) override;
  void OnHScroll(UINT code, UINT pos, CWnd* bar) override {
    OnScroll(false, code, ThumbOf(pos, bar, false));
  }
  void OnVScroll(UINT code, UINT pos, CWnd* bar) override {
    OnScroll(true, code, ThumbOf(pos, bar, true));
  }
  void OnSize(UINT type, int cx, int cy) override;
  // A notch of the wheel scrolls the desktop's lines per notch (a page when
  // it says more than a page); Shift scrolls sideways.
  bool OnMouseWheel(UINT flags, short delta, CPoint point) override;
  // The view's own bar (SB_HORZ or SB_VERT), or null before there is one.
  QScrollBar* ScrollBar(int which) const;
  // The whole thumb position while the user drags the view's own bar (the
  // message's word holds only 16 bits of it).
  int GetScrollTrackPos(bool vertical) const { return vertical ? track_.y : track_.x; }

 private:
  CSize Page() const;
  CSize Line() const;
  CPoint Clamp(CPoint p) const;
  int ThumbOf(UINT pos, CWnd* bar, bool vertical) const;
  // Shows the bars the sizes call for and moves their thumbs to the position.
  void UpdateBars();
  void OnBarAction(bool vertical, int action);
  CSize total_, page_, line_;
  CPoint pos_;
  CPoint track_;
  QScrollBar* bars_[2] = {nullptr, nullptr};
  bool updatingBars_ = false;
  bool barActing_ = false;
  // The context of the bars' connections: they go with this object.
  std::unique_ptr<QObject> signals_ = std::make_unique<QObject>();
};
