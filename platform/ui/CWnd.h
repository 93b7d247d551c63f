#pragma once
// A window: a C++ object with a Qt peer. The object and its window live
// apart: objects are often held by value and their window made later, an
// object can attach to a control a dialog template made, and a window can
// go (its parent was destroyed) while its object lives on. A window's peer
// is its HWND; GetSafeHwnd answers null once the window is gone.
#include <memory>
#include <string>
#include <string_view>

#include "ui/CCmdTarget.h"
#include "ui/UiConstants.h"
#include "ui/UiTypes.h"

class CWnd;
class CDC;
namespace ui::detail {
class PeerLink;
void Bind(PeerLink*, CWnd*);
}  // namespace ui::detail

// RedrawWindow flags.
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;

// A tool a window's hit test found: its id (a child window's handle with
// TTF_IDISHWND), the rectangle it covers (client coordinates) and, when
// known, its tip; without a tip the window is asked (TTN_NEEDTEXT).
constexpr UINT TTF_IDISHWND = 0x0001;
struct TOOLINFO {
  UINT uFlags = 0;
  HWND hwnd = nullptr;
  UINT_PTR uId = 0;
  CRect rect;
  std::string text;
};

// What a window's OnCtlColor is asked for (the kind of control).
constexpr UINT CTLCOLOR_EDIT = 1;
constexpr UINT CTLCOLOR_LISTBOX = 2;
constexpr UINT CTLCOLOR_BTN = 3;
constexpr UINT CTLCOLOR_DLG = 4;
constexpr UINT CTLCOLOR_SCROLLBAR = 5;
constexpr UINT CTLCOLOR_STATIC = 6;

class CBrush;

class CWnd : public CCmdTarget {
 public:
  CWnd() = default;
  ~CWnd() override;

  // Makes the window of registered class `className` ("static", "button",
  // "edit", "msctls_progress32"; case does not matter). The rectangle is in
  // pixels, in the parent's client coordinates for child windows. Fails for
  // an unknown class, a child style without a parent, or when this object
  // already has a window.
  bool CreateEx(DWORD exStyle, std::string_view className, std::string_view text, DWORD style,
                const CRect& rect, CWnd* parent, UINT id);
  bool Create(std::string_view className, std::string_view text, DWORD style, const CRect& rect,
              CWnd* parent, UINT id) {
    return CreateEx(0, className, text, style, rect, parent, id);
  }

  // Destroys the window (its children with it): each object is told through
  // OnDestroy, then PostNcDestroy. False when there is no window.
  virtual bool DestroyWindow();
  virtual void OnDestroy() {}
  // Self-deleting kinds delete this here; nothing may touch the object after.
  virtual void PostNcDestroy() {}

  // Makes this object answer for control `id` of `parent` (made by a dialog
  // template); the object it replaces stays behind unused.
  bool SubclassDlgItem(UINT id, CWnd* parent);

  HWND GetSafeHwnd() const;
  bool IsWindow() const { return GetSafeHwnd() != nullptr; }
  // The object answering for a window, or null.
  static CWnd* FromHandle(HWND hwnd);

  UINT GetDlgCtrlID() const;
  const std::string& GetClassName() const;
  DWORD GetStyle() const;
  DWORD GetExStyle() const;
  // The parent window; for a top-level window, its owner.
  CWnd* GetParent() const;
  // GW_CHILD: the first child; GW_HWNDFIRST/LAST/NEXT/PREV: siblings in
  // creation (template) order; GW_OWNER: the owner of a top-level window.
  CWnd* GetWindow(UINT relation) const;
  // The first child window with that id, in creation order.
  CWnd* GetDlgItem(int id) const;

  void SetWindowText(std::string_view text);
  std::string GetWindowText() const;
  int GetWindowTextLength() const { return int(GetWindowText().size()); }
  void SetDlgItemText(int id, std::string_view text);
  std::string GetDlgItemText(int id) const;

  // SW_HIDE hides; every other command shows. Answers whether the window
  // was visible before.
  bool ShowWindow(int command);
  // Puts the window above the others (of its owner too) without activating
  // it, at once.
  void BringWindowToTop();
  bool IsWindowVisible() const;
  // Answers whether the window was disabled before.
  bool EnableWindow(bool enable = true);
  bool IsWindowEnabled() const;
  void SetFocus();

  // Paints what is invalid now, without the message loop: long operations
  // call this to keep their windows current.
  void UpdateWindow();
  void Invalidate(bool erase = true);
  // A null rectangle: the whole client area.
  void InvalidateRect(const CRect* rect, bool erase = true);
  void InvalidateRgn(const class CRgn* region, bool erase = true);
  void ValidateRect(const CRect* rect);
  // Custom-drawn windows: a context on the back store; what is drawn shows
  // when it is released. Null for other windows.
  CDC* GetDC();
  int ReleaseDC(CDC* dc);
  // With RDW_UPDATENOW (or RDW_ERASENOW) paints at once, else schedules.
  // A null rectangle means the whole client area.
  bool RedrawWindow(const CRect* rect = nullptr,
                    UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);

  void GetClientRect(CRect* rect) const;
  // In screen coordinates.
  virtual void GetWindowRect(CRect* rect) const;
  void ClientToScreen(CPoint* point) const;
  void ClientToScreen(CRect* rect) const;
  void ScreenToClient(CPoint* point) const;
  void ScreenToClient(CRect* rect) const;
  // Position and size in the parent's client coordinates (screen for
  // top-level windows). Z-order is not kept by the framework; `insertAfter`
  // is accepted and ignored.
  virtual bool SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
  void MoveWindow(int x, int y, int width, int height, bool repaint = true);
  void MoveWindow(const CRect& rect, bool repaint = true) {
    MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), repaint);
  }

  // The window's font, given to its descendants too (those that have no
  // font of their own). Null leaves it. GetFont answers a font object the
  // window keeps, valid until the next call.
  virtual void SetFont(class CFont* font, bool redraw = true);
  class CFont* GetFont() const;

  // The extent of a line of text in the window's font, as a DC on the
  // window would measure it.
  CSize GetTextExtent(std::string_view text) const;

  // Messages a caller sends as data (icons, progress positions, clicks).
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // Delivered after the current handler, from the message loop; dropped
  // when the window has gone by then. False without a window.
  bool PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // To every descendant window (children first, in creation order, then
  // their children), as private notices such as widget activation go.
  void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0,
                                bool deep = true);
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // A control's notice or a command: low word of wParam the id, high word
  // the notice code; lParam the control's window (0 for commands). Answers
  // whether it was handled.
  // The default routes it through OnCmdMsg (the window's handlers and the
  // chain its class walks).
  virtual bool OnCommand(WPARAM wParam, LPARAM lParam);
  // Runs DoDataExchange: true reads and checks the controls into the
  // members, false fills the controls. False when a check failed.
  bool UpdateData(bool saveAndValidate = true);
  virtual void DoDataExchange(class CDataExchange* dx) {}

  // Input on its way to a window, offered to the window it is for and then
  // to each parent up to the top-level window: true consumes it.
  virtual bool PreTranslateMessage(MSG* msg) { return false; }

  // Handlers of the messages the framework delivers (WindowProc calls them).
  // Painting: OnPaint draws through a CPaintDC; the default erases and
  // validates. OnEraseBkgnd fills with the class background (none: nothing)
  // and answers whether it erased.
  virtual void OnPaint();
  virtual bool OnEraseBkgnd(CDC* dc);
  virtual void OnSize(UINT type, int cx, int cy) {}
  virtual void OnMouseMove(UINT flags, CPoint point) {}
  virtual void OnLButtonDown(UINT flags, CPoint point) {}
  virtual void OnLButtonUp(UINT flags, CPoint point) {}
  virtual void OnLButtonDblClk(UINT flags, CPoint point) {}
  virtual void OnRButtonDown(UINT flags, CPoint point) {}
  virtual void OnRButtonUp(UINT flags, CPoint point) {}
  virtual void OnRButtonDblClk(UINT flags, CPoint point) {}
  virtual void OnMButtonDown(UINT flags, CPoint point) {}
  virtual void OnMButtonUp(UINT flags, CPoint point) {}
  // `delta`: 120 per notch, positive away from the user; the point is in
  // screen coordinates. Answers whether it scrolled.
  virtual bool OnMouseWheel(UINT flags, short delta, CPoint point) { return false; }
  virtual void OnKeyDown(UINT vk, UINT repeat, UINT flags) {}
  virtual void OnKeyUp(UINT vk, UINT repeat, UINT flags) {}
  virtual void OnSysKeyDown(UINT vk, UINT repeat, UINT flags) {}
  virtual void OnSysKeyUp(UINT vk, UINT repeat, UINT flags) {}
  virtual void OnChar(UINT ch, UINT repeat, UINT flags) {}
  virtual void OnSetFocus(CWnd* oldWnd) {}
  virtual void OnKillFocus(CWnd* newWnd) {}
  virtual void OnTimer(UINT_PTR id) {}
  // `point` in screen coordinates; (-1, -1) when asked from the keyboard.
  virtual void OnContextMenu(CWnd* wnd, CPoint point) {}
  // This window lost the mouse capture (to `wnd`, or to nobody).
  virtual void OnCaptureChanged(CWnd* wnd) {}
  virtual void OnCancelMode() {}
  // The close box; the default destroys the window.
  virtual void OnClose() { DestroyWindow(); }
  // A slider's or scroll bar's report: the TB_ / SB_ code, the position
  // and the control (a child slider or scroll bar).
  virtual void OnHScroll(UINT code, UINT pos, CWnd* bar) {}
  virtual void OnVScroll(UINT code, UINT pos, CWnd* bar) {}
  // A control's WM_NOTIFY (the NMHDR record in lParam); true when handled.
  virtual bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) { return false; }

  // Tool tips: while enabled, resting the pointer over the window (or one of
  // its controls) asks OnToolHitTest for the tool there. The default finds
  // the child control under the point (id = its window, TTF_IDISHWND) and
  // answers its control id, or -1 for no tool. The tip is the tool's text,
  // else the window's answer to TTN_NEEDTEXT, else the second line of the
  // tool's prompt string.
  bool EnableToolTips(bool enable = true);
  virtual INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const;

  // The colours of child control `wnd` (CTLCOLOR_ kind): set the text and
  // background colours on `dc` and answer the brush to fill with, or null
  // for the defaults. Asked before the control paints; a control's own
  // CtlColor is asked first.
  virtual CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) { return nullptr; }
  virtual CBrush* CtlColor(CDC* dc, UINT ctlColor) { return nullptr; }

  // The mouse capture: one window at a time gets all mouse input, wherever
  // the pointer is. Losing it (another window takes it, a modal box, the
  // window goes, the program loses activation) tells the window through
  // OnCaptureChanged and WM_CANCELMODE.
  CWnd* SetCapture();
  static CWnd* GetCapture();

  // A window timer: OnTimer(id) every `ms` (or `callback`), until killed
  // or the window goes. Answers `id` (0 without a window).
  UINT_PTR SetTimer(UINT_PTR id, UINT ms, void (*callback)(HWND, UINT, UINT_PTR, DWORD) = nullptr);
  bool KillTimer(UINT_PTR id);

 protected:
  ui::detail::PeerLink* Link() const { return link_; }
  // Makes `peer` this object's window (used by kinds that make their own
  // peer, such as dialogs). The peer must be new to the framework.
  void AttachPeer(QWidget* peer, std::string_view className, DWORD style, DWORD exStyle, UINT id,
                  CWnd* parent);

 private:
  friend class ui::detail::PeerLink;
  friend void ui::detail::Bind(ui::detail::PeerLink*, CWnd*);
  ui::detail::PeerLink* link_ = nullptr;
};

// Lines to scroll per wheel notch, from the desktop's setting; never 0,
// so a setting that answers 0 does not stop wheel scrolling.
UINT GetWheelScrollLines();

// Ends the mouse capture (the window that had it is told).
bool ReleaseCapture();

// Registers a class of custom-drawn windows and answers its name: class
// styles (CS_DBLCLKS ...), a cursor (null: the arrow) and a background
// (a COLOR_ index; ui::detail::kNoBackground for none). The same
// arguments answer the same name.
std::string AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr,
                                int background = 5 /* COLOR_WINDOW */, HICON icon = nullptr);
// Registers `name` as a class like `baseName` whose windows are answered
// by objects from `factory` (the object is made with its window, as when a
// dialog template names the class). Registering a known name again does
// nothing and answers false.
bool RegisterWindowClass(std::string_view name, std::string_view baseName,
                         std::unique_ptr<CWnd> (*factory)());
