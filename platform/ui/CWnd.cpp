/*
 * Implements the window object over a Qt widget, its peer. A PeerLink ties the two: it holds the
 * class name, style, id, text, owner and child list, and points at the CWnd that answers for the
 * widget. CreateEx finds the registered window class, makes the peer, attaches the link and then
 * applies text, geometry and visibility. SendMessage looks up the bound object and enters its
 * WindowProc, which unpacks the parameters and calls the matching handler. Most methods do
 * nothing, or answer an empty value, while there is no link.
 */
#include "ui/CWnd.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWindow>

#include "ui/CDC.h"
#include "ui/CGdiObject.h"
#include "ui/CException.h"
#include "ui/DataExchange.h"
#include "ui/PeerLink.h"
#include "ui/WindowClasses.h"
#include "ui/WndPeer.h"

using ui::detail::PeerLink;

namespace {
// Raises its window each time the window system shows it (its window
// becomes exposed) and at the first move after that (the window manager
// placing it), for as long as the window lives.
class ShownRaiser final : public QObject {
 public:
  // Found among its window's children by this name (it has no meta-object
  // of its own to be found by).
  static constexpr const char* kName = "montaq-shown-raiser";

  // Being a child of the window it raises, this object is deleted along with it.
  explicit ShownRaiser(QWidget* top) : QObject(top), top_(top) { setObjectName(kName); }

  // The first exposure raises, the first move after it raises again, and later moves do nothing
  // until the window has been hidden and exposed anew. Answering false lets the window handle each
  // event as usual.
  bool eventFilter(QObject*, QEvent* event) override {
    QWindow* window = top_->windowHandle();
    if (window == nullptr) return false;
    if (event->type() == QEvent::Expose) {
      const bool exposed = window->isExposed();
      if (exposed && !exposed_) {
        placed_ = false;
        Raise();
      }
      exposed_ = exposed;
    } else if (event->type() == QEvent::Move && exposed_ && !placed_) {
      placed_ = true;
      Raise();
    }
    return false;
  }

 private:
  void Raise() {
    top_->raise();
    QGuiApplication::sync();
  }

  QWidget* top_;
  bool exposed_ = false, placed_ = false;
};

void RaiseWhenShown(QWidget* top) {
  QWindow* window = top->windowHandle();
  // One raiser per window is enough, so repeated calls do not stack event filters. Without a
  // native window there is nothing to watch yet.
  if (window == nullptr ||
      top->findChild<QObject*>(ShownRaiser::kName, Qt::FindDirectChildrenOnly) != nullptr)
    return;
  auto* raiser = new ShownRaiser(top);
  window->installEventFilter(raiser);
}

QWidget* PeerOf(const PeerLink* link) { return link != nullptr ? link->peer : nullptr; }

// Top-level windows are tested first because there the text is the title, whatever kind of widget
// it is. A child of a kind not listed shows nothing, but its text still stays in the link.
void ShowPeerText(PeerLink* link) {
  QWidget* w = link->peer;
  const QString text = QString::fromStdString(link->text);
  if (w->isWindow()) {
    w->setWindowTitle(text);
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    if (link->icon != nullptr) return;  // a label shows text or icon; the icon stays
    label->setText(QString::fromStdString(ui::detail::StaticText(*link)));
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    button->setText(text);  // Qt reads "&x" as a mnemonic, as the old buttons did
  } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
    group->setTitle(text);
  } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    edit->setText(text);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
    plain->setPlainText(text);
  } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
    rich->setPlainText(text);
  }
}

}  // namespace

CWnd::~CWnd() {
  PeerLink* link = link_;
  if (link == nullptr) return;
  // This is the case SubclassDlgItem sets up: the control's own object is kept in defaultObject
  // while another one answers.
  if (link->defaultObject != nullptr && link->defaultObject.get() != this) {
    // A caller's object attached to a template control: the control stays
    // and its own object answers again.
    ui::detail::Bind(link, link->defaultObject.get());
    return;
  }
  // The object owns its window: untie first (the derived part is gone, so
  // no handler of this object may run), then destroy.
  link->object = nullptr;
  link_ = nullptr;
  ui::detail::DestroyPeer(link->peer);
}

void CWnd::AttachPeer(QWidget* peer, std::string_view className, DWORD style, DWORD exStyle,
                      UINT id, CWnd* parent) {
  auto* link = new PeerLink(peer);
  link->className = std::string(className);
  link->style = style;
  link->exStyle = exStyle;
  link->id = id;
  ui::detail::Bind(link, this);
  // A top-level window remembers its owner, which GetParent answers. A child joins its parent's
  // list, whose creation order is the order GetWindow and GetDlgItem follow.
  if (parent != nullptr && parent->link_ != nullptr) {
    if (peer->isWindow()) {
      link->owner = parent->link_->peer;
    } else {
      parent->link_->children.emplace_back(peer);
    }
  }
}

bool CWnd::CreateEx(DWORD exStyle, std::string_view className, std::string_view text, DWORD style,
                    const CRect& rect, CWnd* parent, UINT id) {
  // An object has one window at a time. It must be destroyed before the object can be used for
  // another.
  if (link_ != nullptr) return false;
  const ui::detail::WindowClass* cls = ui::detail::FindWindowClass(className);
  if (cls == nullptr) return false;
  const bool child = (style & WS_CHILD) != 0;
  QWidget* parentPeer = parent != nullptr ? PeerOf(parent->link_) : nullptr;
  if (child && parentPeer == nullptr) return false;
  ui::detail::CreateParams params;
  params.style = style;
  params.exStyle = exStyle;
  params.text = text;
  params.id = id;
  // A window without WS_CHILD gets no Qt parent even when a parent is given; AttachPeer records
  // that parent as its owner.
  QWidget* peer = cls->makePeer(child ? parentPeer : nullptr, params, cls);
  if (peer == nullptr) return false;
  AttachPeer(peer, cls->name, style, exStyle, id, parent);
  // The text can be shown only once the link exists, since ShowPeerText reads both the peer and
  // the text from it.
  link_->text = std::string(text);
  ShowPeerText(link_);
  if (child) {
    // A combo box's rectangle includes its dropped list; the box itself is
    // one field high.
    const bool combo = qobject_cast<QComboBox*>(peer) != nullptr;
    peer->setGeometry(rect.left, rect.top, rect.Width(),
                      combo ? peer->sizeHint().height() : rect.Height());
  } else {
    peer->move(rect.left, rect.top);
    peer->resize(rect.Width(), rect.Height());
  }
  peer->setEnabled((style & WS_DISABLED) == 0);
  if (style & WS_VISIBLE) {
    peer->show();
  } else if (child) {
    peer->hide();  // a child is shown with its parent unless told otherwise
  }
  return true;
}

bool CWnd::DestroyWindow() {
  if (link_ == nullptr) return false;
  ui::detail::DestroyPeer(link_->peer);  // may delete this (PostNcDestroy)
  return true;
}

// Puts this object in charge of a control that already exists. The control keeps its widget, id
// and place in the parent's list; only the object that receives its messages changes.
bool CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (parent == nullptr || link_ != nullptr) return false;
  CWnd* item = parent->GetDlgItem(int(id));
  if (item == nullptr) return false;
  ui::detail::Bind(item->link_, this);
  return true;
}

HWND CWnd::GetSafeHwnd() const { return PeerOf(link_); }

CWnd* CWnd::FromHandle(HWND hwnd) {
  PeerLink* link = PeerLink::Of(hwnd);
  // The object is null while a window is being torn down by the destructor, so callers must check
  // even for a live widget.
  return link != nullptr ? link->object : nullptr;
}

UINT CWnd::GetDlgCtrlID() const { return link_ != nullptr ? link_->id : 0; }

const std::string& CWnd::GetClassName() const {
  static const std::string none;
  return link_ != nullptr ? link_->className : none;
}

DWORD CWnd::GetStyle() const {
  if (link_ == nullptr) return 0;
  // Visibility and enabling change after creation; the rest stays as made.
  DWORD style = link_->style & ~(WS_VISIBLE | WS_DISABLED);
  // Qt counts a child of a hidden parent as not visible, so its WS_VISIBLE is missing until the
  // parent is shown. A disabled parent likewise adds WS_DISABLED.
  if (link_->peer->isVisible()) style |= WS_VISIBLE;
  if (!link_->peer->isEnabled()) style |= WS_DISABLED;
  return style;
}

DWORD CWnd::GetExStyle() const { return link_ != nullptr ? link_->exStyle : 0; }

CWnd* CWnd::GetParent() const {
  if (link_ == nullptr) return nullptr;
  QWidget* p = link_->peer->isWindow() ? link_->owner.data() : link_->peer->parentWidget();
  return FromHandle(p);
}

CWnd* CWnd::GetWindow(UINT relation) const {
  if (link_ == nullptr) return nullptr;
  if (relation == GW_OWNER)
    return link_->peer->isWindow() ? FromHandle(link_->owner.data()) : nullptr;
  std::vector<CWnd*> list;
  // GW_CHILD looks in this window's own list; the sibling relations look in the list of the parent
  // widget.
  const PeerLink* holder = relation == GW_CHILD ? link_ : PeerLink::Of(link_->peer->parentWidget());
  if (holder == nullptr) return nullptr;
  for (const QPointer<QWidget>& c : holder->children) {
    if (CWnd* w = FromHandle(c.data())) list.push_back(w);
  }
  if (list.empty()) return nullptr;
  switch (relation) {
    case GW_CHILD:
    case GW_HWNDFIRST:
      return list.front();
    case GW_HWNDLAST:
      return list.back();
    case GW_HWNDNEXT:
    case GW_HWNDPREV: {
      // Among children A, B, C, the next after B is C and the one before is A. Asking for the next
      // after C gives null, which ends loops that walk a window's controls.
      for (size_t i = 0; i < list.size(); ++i) {
        if (list[i]->link_ != link_) continue;
        if (relation == GW_HWNDNEXT) return i + 1 < list.size() ? list[i + 1] : nullptr;
        return i > 0 ? list[i - 1] : nullptr;
      }
      return nullptr;
    }
    default:
      return nullptr;
  }
}

// Searches direct children only, and with duplicate ids the one created first wins. Ids are
// compared as int, so -1 finds a control made with 0xFFFFFFFF.
CWnd* CWnd::GetDlgItem(int id) const {
  if (link_ == nullptr) return nullptr;
  for (const QPointer<QWidget>& c : link_->children) {
    PeerLink* l = PeerLink::Of(c.data());
    if (l != nullptr && l->object != nullptr && int(l->id) == id) return l->object;
  }
  return nullptr;
}

void CWnd::SetWindowText(std::string_view text) {
  if (link_ == nullptr) return;
  link_->text = std::string(text);
  ShowPeerText(link_);
}

std::string CWnd::GetWindowText() const {
  if (link_ == nullptr) return {};
  // Edits change under the user's hands; everything else shows what was set.
  if (auto* edit = qobject_cast<QLineEdit*>(link_->peer)) return edit->text().toStdString();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(link_->peer))
    return plain->toPlainText().toStdString();
  if (auto* rich = qobject_cast<QTextEdit*>(link_->peer)) return rich->toPlainText().toStdString();
  return link_->text;
}

// An id without a control is ignored here and reads as an empty text in GetDlgItemText.
void CWnd::SetDlgItemText(int id, std::string_view text) {
  if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text);
}

std::string CWnd::GetDlgItemText(int id) const {
  CWnd* item = GetDlgItem(id);
  return item != nullptr ? item->GetWindowText() : std::string();
}

// Every command except SW_HIDE simply shows the window. The answer is whether it was visible
// before the call, not whether the call worked.
bool CWnd::ShowWindow(int command) {
  if (link_ == nullptr) return false;
  QWidget* w = link_->peer;
  const bool was = w->isVisible();
  if (command == SW_HIDE) {
    w->hide();
  } else {
    w->show();
  }
  return was;
}

void CWnd::BringWindowToTop() {
  if (link_ == nullptr) return;
  QWidget* peer = link_->peer;
  peer->raise();
  // A window just shown is put up by the window manager in its own time,
  // which may undo this raise: it is raised again when the window system
  // shows it, and once more when the window manager has placed it.
  if (QWindow* window = peer->window()->windowHandle(); window != nullptr && peer->isVisible())
    RaiseWhenShown(peer->window());
  // Told to the window system now: a caller's loop (a capture) may not
  // come back to the event loop for a while.
  QGuiApplication::sync();
}

bool CWnd::IsWindowVisible() const { return link_ != nullptr && link_->peer->isVisible(); }

// The answer tells whether the window was disabled before, so enabling a disabled window gives
// true.
bool CWnd::EnableWindow(bool enable) {
  if (link_ == nullptr) return false;
  const bool wasDisabled = !link_->peer->isEnabled();
  link_->peer->setEnabled(enable);
  return wasDisabled;
}

bool CWnd::IsWindowEnabled() const { return link_ != nullptr && link_->peer->isEnabled(); }

void CWnd::SetFocus() {
  if (link_ != nullptr) link_->peer->setFocus(Qt::OtherFocusReason);
}

// Custom windows paint through their own peer, hidden or not. Other widgets are painted by Qt, and
// only when visible.
void CWnd::UpdateWindow() {
  if (link_ == nullptr) return;
  QWidget* w = link_->peer;
  if (auto* custom = dynamic_cast<ui::detail::WndPeer*>(w)) {
    // Into the store even while hidden, so what is shown later is current.
    custom->PaintNow();
    return;
  }
  if (!w->isVisible()) return;
  // A first exposure has just painted the whole window.
  if (ui::detail::EnsureExposed(w->window())) return;
  w->repaint();
}

void CWnd::Invalidate(bool erase) { InvalidateRect(nullptr, erase); }

void CWnd::InvalidateRect(const CRect* rect, bool erase) {
  if (link_ == nullptr) return;
  QWidget* w = link_->peer;
  // A null rectangle means the whole widget. The erase flag matters only to custom windows, as Qt
  // controls draw their own background.
  const QRect r =
      rect != nullptr ? QRect(rect->left, rect->top, rect->Width(), rect->Height()) : w->rect();
  if (auto* custom = dynamic_cast<ui::detail::WndPeer*>(w)) {
    custom->Invalidate(QRegion(r), erase);
  } else {
    w->update(r);
  }
}

void CWnd::InvalidateRgn(const CRgn* region, bool erase) {
  if (link_ == nullptr || region == nullptr) return;
  if (auto* custom = dynamic_cast<ui::detail::WndPeer*>(link_->peer)) {
    custom->Invalidate(region->Region(), erase);
  } else {
    link_->peer->update(region->Region());
  }
}

void CWnd::ValidateRect(const CRect* rect) {
  auto* custom = link_ != nullptr ? dynamic_cast<ui::detail::WndPeer*>(link_->peer) : nullptr;
  // Only custom windows track an invalid area of their own; for any other widget this does
  // nothing.
  if (custom == nullptr) return;
  custom->Validate(rect != nullptr ? QRegion(rect->left, rect->top, rect->Width(), rect->Height())
                                   : QRegion(custom->rect()));
}

// Answers null for anything but a custom window. The context is made on the heap and must go back
// through ReleaseDC, which deletes it.
CDC* CWnd::GetDC() {
  if (ui::detail::WndPeer::Of(this) == nullptr) return nullptr;
  return new CClientDC(this);
}

int CWnd::ReleaseDC(CDC* dc) {
  if (dc == nullptr) return 0;
  delete dc;
  return 1;
}

bool CWnd::RedrawWindow(const CRect* rect, UINT flags) {
  if (link_ == nullptr) return false;
  QWidget* w = link_->peer;
  if (auto* custom = dynamic_cast<ui::detail::WndPeer*>(w)) {
    // Invalidating comes before painting, so that one call with both flags paints the area it has
    // just marked.
    if (flags & RDW_INVALIDATE) InvalidateRect(rect, (flags & RDW_ERASE) != 0);
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) custom->PaintNow();
    return true;
  }
  const QRect r =
      rect != nullptr ? QRect(rect->left, rect->top, rect->Width(), rect->Height()) : w->rect();
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
    // A Qt control asked to update now repaints the rectangle even without RDW_INVALIDATE, and is
    // skipped when EnsureExposed has already painted the window.
    if (w->isVisible() && !ui::detail::EnsureExposed(w->window())) w->repaint(r);
  } else if (flags & RDW_INVALIDATE) {
    w->update(r);
  }
  return true;
}

void CWnd::OnPaint() { CPaintDC dc(this); }

// Answers false when nothing was erased: the window is not a custom one, there is no context, or
// its class has no background.
bool CWnd::OnEraseBkgnd(CDC* dc) {
  auto* custom = ui::detail::WndPeer::Of(this);
  if (custom == nullptr || dc == nullptr) return false;
  bool none = false;
  const COLORREF color = custom->Background(&none);
  if (none) return false;
  CRect client;
  GetClientRect(&client);
  // The background color is saved and put back around the fill, so code that goes on drawing with
  // the same context finds it unchanged.
  const COLORREF bk = dc->GetBkColor();
  dc->FillSolidRect(client, color);
  dc->SetBkColor(bk);
  return true;
}

void CWnd::GetClientRect(CRect* rect) const {
  if (link_ == nullptr) {
    *rect = CRect();
    return;
  }
  // A custom window's own scroll bars are outside its client area.
  const auto* custom = dynamic_cast<const ui::detail::WndPeer*>(link_->peer);
  const QSize s = custom != nullptr ? custom->ClientSize() : link_->peer->size();
  *rect = CRect(0, 0, s.width(), s.height());
}

void CWnd::GetWindowRect(CRect* rect) const {
  if (link_ == nullptr) {
    *rect = CRect();
    return;
  }
  QWidget* w = link_->peer;
  if (w->isWindow()) {
    // The right and bottom edges lie just outside the window, so they come from left plus width:
    // left 10 and width 100 give 110, where QRect::right() would give 109. A top-level rectangle
    // includes the window manager's frame.
    const QRect f = w->frameGeometry();
    *rect = CRect(f.left(), f.top(), f.left() + f.width(), f.top() + f.height());
  } else {
    const QPoint p = w->mapToGlobal(QPoint(0, 0));
    *rect = CRect(p.x(), p.y(), p.x() + w->width(), p.y() + w->height());
  }
}

// Without a window the point is left as it was, so the rectangle version, which maps its two
// corners through this one, leaves its rectangle alone too.
void CWnd::ClientToScreen(CPoint* point) const {
  if (link_ == nullptr) return;
  const QPoint p = link_->peer->mapToGlobal(QPoint(point->x, point->y));
  *point = CPoint(p.x(), p.y());
}

void CWnd::ClientToScreen(CRect* rect) const {
  CPoint tl = rect->TopLeft(), br = rect->BottomRight();
  ClientToScreen(&tl);
  ClientToScreen(&br);
  *rect = CRect(tl.x, tl.y, br.x, br.y);
}

void CWnd::ScreenToClient(CPoint* point) const {
  if (link_ == nullptr) return;
  const QPoint p = link_->peer->mapFromGlobal(QPoint(point->x, point->y));
  *point = CPoint(p.x(), p.y());
}

void CWnd::ScreenToClient(CRect* rect) const {
  CPoint tl = rect->TopLeft(), br = rect->BottomRight();
  ScreenToClient(&tl);
  ScreenToClient(&br);
  *rect = CRect(tl.x, tl.y, br.x, br.y);
}

bool CWnd::SetWindowPos(const CWnd*, int x, int y, int cx, int cy, UINT flags) {
  if (link_ == nullptr) return false;
  QWidget* w = link_->peer;
  if ((flags & SWP_NOMOVE) == 0) w->move(x, y);
  if ((flags & SWP_NOSIZE) == 0) {
    // The size given is the whole window's; Qt sizes the client area.
    QSize frame(0, 0);
    if (w->isWindow()) frame = w->frameGeometry().size() - w->size();
    // With a frame 8 wide and 30 high, a request for 400 by 300 gives a client area of 392 by 270.
    // Sizes smaller than the frame stop at 0. A child has no frame, so it gets the size as given.
    const QSize client(std::max(0, cx - frame.width()), std::max(0, cy - frame.height()));
    // Equal minimum and maximum sizes are how Qt marks a fixed size, and a plain resize would be
    // held to the old one.
    if (w->minimumSize() == w->maximumSize()) {
      w->setFixedSize(client);  // dialogs from templates keep a fixed size
    } else {
      w->resize(client);
    }
  }
  // Showing comes after moving and sizing, so the window first appears in its final place.
  if (flags & SWP_SHOWWINDOW) w->show();
  if (flags & SWP_HIDEWINDOW) w->hide();
  return true;
}

void CWnd::MoveWindow(int x, int y, int width, int height, bool repaint) {
  SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER | (repaint ? 0 : SWP_NOREDRAW));
}

void CWnd::SetFont(CFont* font, bool redraw) {
  if (link_ == nullptr || font == nullptr) return;
  link_->peer->setFont(font->Font());
  if (redraw) link_->peer->update();
}

CFont* CWnd::GetFont() const {
  if (link_ == nullptr) return nullptr;
  // The font object belongs to the link and is refilled on each call, so callers must not delete
  // it. Changing it does not change the window; that takes SetFont.
  if (link_->font == nullptr) link_->font = std::make_unique<CFont>();
  link_->font->FromQFont(link_->peer->font());
  return link_->font.get();
}

// Measures with the window's font, or the application's when there is no window. The text is read
// as UTF-8. The height is the font's line height whatever the text, so an empty text measures 0
// wide but a full line high.
CSize CWnd::GetTextExtent(std::string_view text) const {
  const QFont font = link_ != nullptr ? link_->peer->font() : QApplication::font();
  const QFontMetrics fm(font);
  const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
  return CSize(fm.horizontalAdvance(s), fm.height());
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // The object now bound to the window gets the message, even when the call was made through
  // another object on the same link.
  CWnd* target = FromHandle(GetSafeHwnd());
  if (target == nullptr) return 0;
  return target->WindowProc(message, wParam, lParam);
}

bool CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  QWidget* peer = GetSafeHwnd();
  if (peer == nullptr) return false;
  // The window may be gone by the time the event loop gets here; the message is then dropped. True
  // therefore means queued, not handled, and whatever the parameters point at must live until
  // delivery.
  QPointer<QWidget> guard(peer);
  QMetaObject::invokeMethod(
      peer,
      [guard, message, wParam, lParam] {
        if (CWnd* w = FromHandle(guard.data())) {
          ui::detail::DeliveryScope scope(guard.data());
          ui::detail::Guarded([&] { w->SendMessage(message, wParam, lParam); });
        }
      },
      Qt::QueuedConnection);
  return true;
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, bool deep) {
  if (link_ == nullptr) return;
  // Walks a copy, because a handler may create or destroy children and so change the list.
  std::vector<QPointer<QWidget>> children = link_->children;
  for (const QPointer<QWidget>& c : children) {
    CWnd* w = FromHandle(c.data());
    if (w == nullptr) continue;
    w->SendMessage(message, wParam, lParam);
    // The handler may have destroyed the child or bound another object to it, so w is used again
    // only if it still answers for that widget.
    if (deep && !c.isNull() && FromHandle(c.data()) == w)
      w->SendMessageToDescendants(message, wParam, lParam, true);
  }
}

UINT GetWheelScrollLines() {
  const int lines = qApp != nullptr ? QApplication::wheelScrollLines() : 3;
  // Qt's setting is used only when positive; otherwise, or without an application, a notch scrolls
  // 3 lines.
  return lines > 0 ? UINT(lines) : 3;
}

// The central switch from a message to its virtual handler. Cases for handlers without a result
// answer 0; those whose handler reports success turn it into 1 or 0.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (link_ == nullptr) return 0;
  // The coordinates are taken as signed words, so a low word of 0xFFFE means -2. That happens when
  // the mouse is dragged out past the left or top edge.
  const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  const UINT flags = UINT(wParam);
  const UINT keyFlags = HIWORD(uintptr_t(lParam));
  const UINT repeat = LOWORD(uintptr_t(lParam));
  switch (message) {
    case WM_SETTEXT:
      SetWindowText(lParam != 0 ? reinterpret_cast<const char*>(lParam) : "");
      return 1;
    case WM_GETTEXTLENGTH:
      // The length counts bytes of the UTF-8 text, not characters: "é" counts as 2.
      return LRESULT(GetWindowText().size());
    case WM_COMMAND:
      return OnCommand(wParam, lParam) ? 1 : 0;
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_ERASEBKGND:
      return OnEraseBkgnd(reinterpret_cast<CDC*>(wParam)) ? 1 : 0;
    case WM_SIZE:
      // The new width and height arrive packed as unsigned 16-bit words, so neither can exceed
      // 65535 here.
      OnSize(UINT(wParam), LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam)));
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(flags, point);
      return 0;
    case WM_LBUTTONDOWN:
      OnLButtonDown(flags, point);
      return 0;
    case WM_LBUTTONUP:
      OnLButtonUp(flags, point);
      return 0;
    case WM_LBUTTONDBLCLK:
      OnLButtonDblClk(flags, point);
      return 0;
    case WM_RBUTTONDOWN:
      OnRButtonDown(flags, point);
      return 0;
    case WM_RBUTTONUP:
      OnRButtonUp(flags, point);
      return 0;
    case WM_RBUTTONDBLCLK:
      OnRButtonDblClk(flags, point);
      return 0;
    case WM_MBUTTONDOWN:
      OnMButtonDown(flags, point);
      return 0;
    case WM_MBUTTONUP:
      OnMButtonUp(flags, point);
      return 0;
    case WM_MOUSEWHEEL:
      return OnMouseWheel(LOWORD(wParam), GET_WHEEL_DELTA_WPARAM(wParam), point) ? 1 : 0;
    case WM_KEYDOWN:
      OnKeyDown(UINT(wParam), repeat, keyFlags);
      return 0;
    case WM_KEYUP:
      OnKeyUp(UINT(wParam), repeat, keyFlags);
      return 0;
    case WM_SYSKEYDOWN:
      OnSysKeyDown(UINT(wParam), repeat, keyFlags);
      return 0;
    case WM_SYSKEYUP:
      OnSysKeyUp(UINT(wParam), repeat, keyFlags);
      return 0;
    case WM_CHAR:
      OnChar(UINT(wParam), repeat, keyFlags);
      return 0;
    case WM_SETFOCUS:
      OnSetFocus(FromHandle(reinterpret_cast<HWND>(wParam)));
      return 0;
    case WM_KILLFOCUS:
      OnKillFocus(FromHandle(reinterpret_cast<HWND>(wParam)));
      return 0;
    case WM_TIMER:
      OnTimer(UINT_PTR(wParam));
      return 0;
    case WM_CONTEXTMENU:
      OnContextMenu(FromHandle(reinterpret_cast<HWND>(wParam)), point);
      return 0;
    case WM_CAPTURECHANGED:
      OnCaptureChanged(FromHandle(reinterpret_cast<HWND>(lParam)));
      return 0;
    case WM_CANCELMODE:
      OnCancelMode();
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_SETFONT:
      SetFont(reinterpret_cast<CFont*>(wParam), LOWORD(uintptr_t(lParam)) != 0);
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL: {
      // The position is the control's full one; the message's word holds
      // only 16 bits of it.
      CWnd* bar = FromHandle(reinterpret_cast<HWND>(lParam));
      const UINT code = LOWORD(wParam);
      UINT pos = HIWORD(wParam);
      if (message == WM_HSCROLL)
        OnHScroll(code, pos, bar);
      else
        OnVScroll(code, pos, bar);
      return 0;
    }
    case WM_NOTIFY: {
      LRESULT result = 0;
      // The handler's result counts only when it says it handled the notification; otherwise the
      // sender gets 0.
      return OnNotify(wParam, lParam, &result) ? result : 0;
    }
    default:
      // Messages without a case, such as the icon messages CStatic sends, go to the code for the
      // control behind the link.
      return ui::detail::DefControlProc(link_, message, wParam, lParam);
  }
}

// With true, values go from the controls to the members; with false, the other way. A
// CUserException means a check failed and becomes false, while any other exception passes on to
// the caller. Nothing is rolled back here, so members exchanged before the failing one keep their
// new values.
bool CWnd::UpdateData(bool saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (const CUserException&) {
    return false;
  }
  return true;
}

bool CWnd::OnCommand(WPARAM wParam, LPARAM) {
  // Menus and accelerators send code 0 or 1; both are the command itself.
  int code = HIWORD(wParam);
  // So a wParam of 0x00018003 routes command 0x8003 as CN_COMMAND, while other notification codes
  // go through unchanged.
  if (code == 1) code = CN_COMMAND;
  return OnCmdMsg(LOWORD(wParam), code, nullptr, nullptr);
}

std::string AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, int background, HICON) {
  // The name is built from the parameters, so equal ones give the same name: style 3, no cursor
  // and background 5 give "Mtq:3:0:5". The icon takes no part in it. The caller passes the name to
  // CreateEx.
  const std::string name = "Mtq:" + std::to_string(classStyle) + ":" +
                           std::to_string(reinterpret_cast<uintptr_t>(cursor)) + ":" +
                           std::to_string(background);
  ui::detail::WindowClass cls;
  cls.name = name;
  cls.makePeer = &ui::detail::MakeCustomPeer;
  cls.makeObject = [] { return std::make_unique<CWnd>(); };
  cls.classStyle = classStyle;
  cls.background = background;
  cls.cursor = cursor;
  ui::detail::AddWindowClass(std::move(cls));
  return name;
}

bool RegisterWindowClass(std::string_view name, std::string_view baseName,
                         std::unique_ptr<CWnd> (*factory)()) {
  // A name can be registered only once; a second attempt answers false and leaves the first class
  // in force.
  if (ui::detail::FindWindowClass(name) != nullptr || factory == nullptr) return false;
  const ui::detail::WindowClass* base = ui::detail::FindWindowClass(baseName);
  if (base == nullptr) return false;
  // The new class starts as a copy of its base and so keeps the base's peer, style, cursor and
  // background. Only the name and the kind of object made for it differ.
  ui::detail::WindowClass cls = *base;
  cls.name = std::string(name);
  cls.makeObject = factory;
  ui::detail::AddWindowClass(std::move(cls));
  return true;
}
