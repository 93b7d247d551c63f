/*
 * Runs a custom-drawn window: Qt events become messages, and what the window draws is kept in a
 * back store. invalid_ gathers the stale area, RunPaint sends WM_PAINT to have it redrawn, and
 * paintEvent copies the store to the screen. Store() has to run before invalid_ is tested, because
 * resizing the image can add to it. Mouse, key and context menu input goes through DeliverInput,
 * while paint, size and focus messages go straight to the CWnd.
 */
#include "ui/WndPeer.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "ui/CGdiObject.h"
#include "ui/CWnd.h"
#include "ui/InputRouting.h"
#include "ui/PeerLink.h"
#include "ui/UiApplication.h"
#include "ui/WindowClasses.h"

namespace ui::detail {

WndPeer::WndPeer(QWidget* parent, const WindowClass* cls) : QWidget(parent), cls_(cls) {
  // The store is the window's only content: Qt must not clear or fill it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  // Without tracking, Qt reports mouse moves only while a button is held.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
}

WndPeer* WndPeer::Of(const CWnd* wnd) {
  return wnd != nullptr ? dynamic_cast<WndPeer*>(wnd->GetSafeHwnd()) : nullptr;
}

bool WndPeer::WantsDoubleClicks() const {
  return cls_ != nullptr && (cls_->classStyle & CS_DBLCLKS) != 0;
}

COLORREF WndPeer::Background(bool* none) const {
  const bool has = cls_ != nullptr && cls_->background != kNoBackground;
  if (none != nullptr) *none = !has;
  if (!has) return 0;
  // A negative value holds a literal colour as -colour - 1, which leaves 0 and up for COLOR_
  // indexes: -1 is black, -256 is 0x0000FF, pure red.
  return cls_->background >= 0 ? GetSysColor(cls_->background) : COLORREF(-cls_->background - 1);
}

QImage& WndPeer::Store() {
  const qreal dpr = devicePixelRatioF();
  // Counted in device pixels: 100 by 50 at a ratio of 1.5 needs 150 by 75. At least one pixel each
  // way, since an image of no size is null and cannot be painted on.
  const QSize want(std::max(1, int(width() * dpr)), std::max(1, int(height() * dpr)));
  if (store_.size() != want) {
    QImage grown(want, QImage::Format_RGB32);
    grown.setDevicePixelRatio(dpr);
    grown.fill(Qt::white);
    QRegion kept;
    if (!store_.isNull()) {
      QPainter p(&grown);
      p.drawImage(QPoint(0, 0), store_);
      // In logical units, like rect() and invalid_, so that the regions can be subtracted.
      kept = QRect(QPoint(0, 0), store_.deviceIndependentSize().toSize());
    }
    store_ = grown;
    // What the window never painted is invalid, however it came to this
    // size (a window resized while hidden may hear of its last size only
    // when it is painted).
    const QRegion fresh = QRegion(rect()) - kept;
    if (!fresh.isEmpty()) {
      invalid_ += fresh;
      erase_ = true;
    }
  }
  return store_;
}

void WndPeer::Invalidate(const QRegion& region, bool erase) {
  invalid_ += region.intersected(rect());
  erase_ = erase_ || erase;
  update(region.boundingRect());
}

QRegion WndPeer::BeginPaint() {
  inPaint_ = true;
  painting_ = invalid_.isEmpty() ? QRegion(rect()) : invalid_;
  invalid_ = QRegion();
  return painting_;
}

void WndPeer::EndPaint() {
  inPaint_ = false;
  erase_ = false;
}

void WndPeer::RunPaint() {
  CWnd* wnd = CWnd::FromHandle(this);
  if (wnd == nullptr) return;
  Store();
  if (invalid_.isEmpty()) return;
  DeliveryScope scope(this);
  Guarded([&] { wnd->SendMessage(WM_PAINT); });
  // A window that painted nothing (no CPaintDC) is valid all the same.
  invalid_ = QRegion();
  erase_ = false;
}

void WndPeer::PaintNow() {
  RunPaint();
  CopyToScreen();
}

void WndPeer::CopyToScreen() {
  if (!isVisible()) return;
  // A first exposure has just copied the whole store.
  if (EnsureExposed(window())) return;
  // repaint() runs paintEvent before it returns, so the flag covers just this copy.
  copyOnly_ = true;
  repaint();
  copyOnly_ = false;
}

void WndPeer::paintEvent(QPaintEvent* e) {
  // A copy of the store paints too where the store has just grown.
  const QRegion before = invalid_;
  Store();
  if (!copyOnly_ || invalid_ != before) RunPaint();
  QPainter p(this);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  // The target is in logical units but the source rectangle in image pixels: at a ratio of 2, a 20
  // by 10 area at (10, 5) reads 40 by 20 pixels from (20, 10).
  for (const QRect& r : e->region())
    p.drawImage(
        r, Store(),
        QRectF(r.topLeft() * store_.devicePixelRatio(), r.size() * store_.devicePixelRatio()));
}

void WndPeer::resizeEvent(QResizeEvent*) {
  Store();
  // Resized windows draw themselves anew.
  invalid_ = QRegion(rect());
  erase_ = true;
  if (CWnd* wnd = CWnd::FromHandle(this)) {
    DeliveryScope scope(this);
    // Leaves out the room reserved for scroll bars: a 300 by 200 widget with 16 reserved at the
    // right reports 284 by 200.
    const QSize client = ClientSize();
    Guarded([&] {
      wnd->SendMessage(WM_SIZE, 0, MAKELPARAM(WORD(client.width()), WORD(client.height())));
    });
  }
}

void WndPeer::mousePressEvent(QMouseEvent* e) {
  MSG msg;
  if (MouseMessage(this, e, false, &msg)) DeliverInput(msg);
}

void WndPeer::mouseReleaseEvent(QMouseEvent* e) {
  MSG msg;
  if (MouseMessage(this, e, false, &msg)) DeliverInput(msg);
}

void WndPeer::mouseDoubleClickEvent(QMouseEvent* e) {
  MSG msg;
  // Qt sends this event in place of the second press, so it has to be delivered whether or not the
  // class asked for double clicks.
  if (MouseMessage(this, e, WantsDoubleClicks(), &msg)) DeliverInput(msg);
}

void WndPeer::mouseMoveEvent(QMouseEvent* e) {
  MSG msg;
  if (MouseMessage(this, e, false, &msg)) DeliverInput(msg);
}

void WndPeer::wheelEvent(QWheelEvent* e) {
  MSG msg;
  if (WheelMessage(this, e, &msg)) DeliverInput(msg);
}

void WndPeer::keyPressEvent(QKeyEvent* e) {
  MSG msg;
  if (!KeyMessage(this, e, &msg)) return;
  // Input reported as handled ends here, and no WM_CHAR follows.
  if (DeliverInput(msg)) return;
  if (msg.message != WM_KEYDOWN || (e->modifiers() & Qt::AltModifier)) return;
  for (QChar c : e->text()) {
    // Of the control characters only backspace (8), tab (9), Enter (13) and Escape (27) pass; code
    // 3, for one, is dropped.
    if (c.unicode() == 0 || (c.unicode() < 0x20 && c.unicode() != 8 && c.unicode() != 13 &&
                             c.unicode() != 27 && c.unicode() != 9))
      continue;
    // Sends one WM_CHAR per UTF-16 unit, so a character beyond 0xFFFF arrives as two messages.
    MSG ch = msg;
    ch.message = WM_CHAR;
    ch.wParam = c.unicode();
    DeliverInput(ch);
  }
}

void WndPeer::keyReleaseEvent(QKeyEvent* e) {
  MSG msg;
  if (KeyMessage(this, e, &msg)) DeliverInput(msg);
}

void WndPeer::focusInEvent(QFocusEvent*) {
  if (CWnd* wnd = CWnd::FromHandle(this)) Guarded([&] { wnd->SendMessage(WM_SETFOCUS); });
}

void WndPeer::focusOutEvent(QFocusEvent*) {
  if (CWnd* wnd = CWnd::FromHandle(this)) Guarded([&] { wnd->SendMessage(WM_KILLFOCUS); });
}

void WndPeer::contextMenuEvent(QContextMenuEvent* e) {
  MSG msg;
  msg.hwnd = this;
  msg.message = WM_CONTEXTMENU;
  msg.wParam = reinterpret_cast<WPARAM>(this);
  // From the keyboard the point is (-1, -1), as it always was.
  if (e->reason() == QContextMenuEvent::Keyboard) {
    msg.lParam = MAKELPARAM(WORD(-1), WORD(-1));
  } else {
    // Screen coordinates, cut to 16 bits each; GET_X_LPARAM and GET_Y_LPARAM restore the sign, so
    // a point left of the main screen survives.
    msg.lParam = MAKELPARAM(WORD(e->globalPos().x()), WORD(e->globalPos().y()));
  }
  msg.pt = CPoint(e->globalPos().x(), e->globalPos().y());
  DeliverInput(msg);
}

}  // namespace ui::detail
