/*
 * Turns Qt mouse, wheel and key events into messages and routes them to window objects.
 * DeliverInput sends mouse input to the capture window if there is one, offers the message to a
 * running modal loop, lets the windows from the target upwards pre-translate it, and then sends
 * it. FilterWidgetInput does similar work for plain Qt widgets, but without a capture it sends
 * nothing itself and only says whether Qt should still deliver the event. The capture and pointer
 * widgets are shared by all of this and read as null once destroyed.
 */
#include "ui/InputRouting.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>

#include "system/Clock.h"
#include "ui/CWnd.h"
#include "ui/InputState.h"
#include "ui/ModalLoop.h"
#include "ui/PeerLink.h"
#include "ui/WndPeer.h"

namespace ui::detail {
namespace {

QPointer<QWidget> g_capture;
QPointer<QWidget> g_pointer;

DWORD Now() { return DWORD(sys::CurrentClock()->Milliseconds()); }

}  // namespace

// The buttons are those held after the event: a left press with Ctrl gives MK_LBUTTON and
// MK_CONTROL, its release only MK_CONTROL.
UINT MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  UINT mk = 0;
  if (buttons & Qt::LeftButton) mk |= MK_LBUTTON;
  if (buttons & Qt::RightButton) mk |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) mk |= MK_MBUTTON;
  if (mods & Qt::ShiftModifier) mk |= MK_SHIFT;
  if (mods & Qt::ControlModifier) mk |= MK_CONTROL;
  return mk;
}

bool MouseMessage(QWidget* peer, const QMouseEvent* e, bool doubleClick, MSG* msg) {
  UINT down = 0, up = 0, dbl = 0;
  switch (e->button()) {
    case Qt::LeftButton:
      down = WM_LBUTTONDOWN;
      up = WM_LBUTTONUP;
      dbl = WM_LBUTTONDBLCLK;
      break;
    case Qt::RightButton:
      down = WM_RBUTTONDOWN;
      up = WM_RBUTTONUP;
      dbl = WM_RBUTTONDBLCLK;
      break;
    case Qt::MiddleButton:
      down = WM_MBUTTONDOWN;
      up = WM_MBUTTONUP;
      dbl = WM_MBUTTONDBLCLK;
      break;
    default:
      break;
  }
  switch (e->type()) {
    case QEvent::MouseMove:
      msg->message = WM_MOUSEMOVE;
      break;
    case QEvent::MouseButtonPress:
      msg->message = down;
      break;
    case QEvent::MouseButtonRelease:
      msg->message = up;
      break;
    // Classes that do not take double clicks see a second press.
    case QEvent::MouseButtonDblClick:
      msg->message = doubleClick ? dbl : down;
      break;
    default:
      return false;
  }
  // Still 0 for a press or release of a button other than the three above; a move has its own
  // message and passes.
  if (msg->message == 0) return false;
  const QPoint local = e->position().toPoint();
  const QPoint global = e->globalPosition().toPoint();
  msg->hwnd = peer;
  msg->wParam = MouseKeyFlags(e->buttons(), e->modifiers());
  // Each coordinate keeps its low 16 bits: x = -5, left of the window, is stored as 0xFFFB, so a
  // reader must take the halves as signed.
  msg->lParam = MAKELPARAM(WORD(local.x()), WORD(local.y()));
  msg->pt = CPoint(global.x(), global.y());
  msg->time = Now();
  return true;
}

bool WheelMessage(QWidget* peer, const QWheelEvent* e, MSG* msg) {
  // Qt's angle delta is eighths of a degree: 120 per notch, as the old
  // wheel message counted.
  const int delta = e->angleDelta().y();
  // A purely horizontal scroll has no vertical delta and makes no message.
  if (delta == 0) return false;
  const QPoint global = e->globalPosition().toPoint();
  msg->hwnd = peer;
  msg->message = WM_MOUSEWHEEL;
  // The delta sits in the high word as a signed value: one notch back, -120, is stored as 0xFF88.
  msg->wParam = MAKEWPARAM(WORD(MouseKeyFlags(e->buttons(), e->modifiers())), WORD(int16_t(delta)));
  // Screen coordinates, unlike the client coordinates of the other mouse messages.
  msg->lParam = MAKELPARAM(WORD(global.x()), WORD(global.y()));
  msg->pt = CPoint(global.x(), global.y());
  msg->time = Now();
  return true;
}

bool KeyMessage(QWidget* peer, const QKeyEvent* e, MSG* msg) {
  const bool ctrl = (e->modifiers() & Qt::ControlModifier) != 0;
  const UINT vk = VirtualKeyFromQt(e->key(), ctrl);
  if (vk == 0) return false;
  const bool press = e->type() == QEvent::KeyPress;
  // The Alt key itself does not count as held with Alt, so pressing it alone gives WM_KEYDOWN.
  const bool alt = (e->modifiers() & Qt::AltModifier) != 0 && vk != VK_MENU;
  msg->hwnd = peer;
  msg->message = press ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
  msg->wParam = vk;
  // Repeat count 1; bit 24: the keypad's Enter (an extended key); bit 29:
  // Alt held; bit 30: the key was down before (auto-repeat or release);
  // bit 31: a release.
  uint32_t lp = 1;
  if (vk == VK_RETURN && (e->modifiers() & Qt::KeypadModifier)) lp |= 1u << 24;
  if (alt) lp |= 1u << 29;
  if (!press || e->isAutoRepeat()) lp |= 1u << 30;
  if (!press) lp |= 1u << 31;
  // Releasing a letter with Alt held gives 0xE0000001: the count and bits 29, 30 and 31. The cast
  // through int32_t makes the value of every release negative, also where LPARAM is wider.
  msg->lParam = LPARAM(int32_t(lp));
  // Key events carry no position, so the current one of the pointer is used.
  const QPoint global = QCursor::pos();
  msg->pt = CPoint(global.x(), global.y());
  msg->time = Now();
  return true;
}

// True means the message was stopped on the way, by the modal loop or a pre-translation, or that
// its target vanished. False is answered also after the window has handled it.
bool DeliverInput(MSG& msg) {
  NoteInput(msg);
  // The wheel is left out: its position is in screen coordinates, and it goes to its own window
  // even during a capture.
  const bool mouse =
      msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST && msg.message != WM_MOUSEWHEEL;
  if (mouse && !g_capture.isNull() && msg.hwnd != g_capture.data()) {
    const QPoint local = g_capture->mapFromGlobal(QPoint(msg.pt.x, msg.pt.y));
    msg.hwnd = g_capture.data();
    msg.lParam = MAKELPARAM(WORD(local.x()), WORD(local.y()));
  }
  if (mouse) g_pointer = msg.hwnd;
  if (ModalLoop* loop = ModalLoop::Running()) {
    if (loop->Offer(msg)) return true;
  }
  // Pre-translation may destroy the target. The guard notices this before the loop steps on to a
  // parent or the message is sent.
  QPointer<QWidget> target(msg.hwnd);
  // Pre-translation from the target up to its top-level window.
  for (QWidget* w = msg.hwnd; w != nullptr; w = w->isWindow() ? nullptr : w->parentWidget()) {
    CWnd* wnd = CWnd::FromHandle(w);
    if (wnd == nullptr) continue;
    bool consumed = false;
    Guarded([&] { consumed = wnd->PreTranslateMessage(&msg); });
    if (consumed) return true;
    if (target.isNull()) return true;
  }
  CWnd* wnd = CWnd::FromHandle(target.data());
  if (wnd == nullptr) return false;
  DeliveryScope scope(target.data());
  Guarded([&] { wnd->SendMessage(msg.message, msg.wParam, msg.lParam); });
  return false;
}

QWidget* CapturePeer() { return g_capture.data(); }
QWidget* PointerPeer() { return g_pointer.data(); }
// Sets the capture silently; SetCapturePeer is the one that tells the window losing it.
void RestoreCapturePeer(QWidget* peer) { g_capture = peer; }

void SetCapturePeer(QWidget* peer, bool cancelMode) {
  QPointer<QWidget> old = g_capture;
  if (old.data() == peer) return;
  // Changed before the loser is told, so a handler that asks for the capture already sees the new
  // holder.
  g_capture = peer;
  if (!old.isNull()) {
    if (CWnd* lost = CWnd::FromHandle(old.data())) {
      Guarded([&] {
        lost->SendMessage(WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(peer));
        if (cancelMode) lost->SendMessage(WM_CANCELMODE);
      });
    }
  }
}

}  // namespace ui::detail

CWnd* CWnd::SetCapture() {
  CWnd* old = GetCapture();
  // A window without a widget leaves the capture as it is.
  if (GetSafeHwnd() != nullptr) ui::detail::SetCapturePeer(GetSafeHwnd(), false);
  return old;
}

CWnd* CWnd::GetCapture() { return FromHandle(ui::detail::CapturePeer()); }

bool ReleaseCapture() {
  ui::detail::SetCapturePeer(nullptr, false);
  return true;
}

namespace ui::detail {

bool FilterWidgetInput(QWidget* receiver, QEvent* event) {
  if (receiver == nullptr || dynamic_cast<WndPeer*>(receiver) != nullptr) return false;
  MSG msg;
  bool translated = false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      // A plain widget has no class setting to ask, so its double clicks are always reported as
      // such.
      translated = MouseMessage(receiver, static_cast<QMouseEvent*>(event), true, &msg);
      break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      translated = KeyMessage(receiver, static_cast<QKeyEvent*>(event), &msg);
      break;
    default:
      return false;
  }
  if (!translated) return false;
  const bool mouse = msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST;
  // Whatever DeliverInput answers, the event counts as taken, so the widget under the pointer does
  // not act on input meant for the capture window.
  if (mouse && !g_capture.isNull()) {
    DeliverInput(msg);  // redirected to the capture window
    return true;
  }
  NoteInput(msg);
  if (ModalLoop* loop = ModalLoop::Running()) {
    if (loop->Offer(msg)) return true;
  }
  // Mouse input that no loop took goes on to the widget through Qt, without pre-translation.
  if (mouse) return false;
  // Keys: the pre-translation chain (accelerators of frames, dialogs).
  for (QWidget* w = receiver; w != nullptr; w = w->isWindow() ? nullptr : w->parentWidget()) {
    CWnd* wnd = CWnd::FromHandle(w);
    if (wnd == nullptr) continue;
    bool consumed = false;
    Guarded([&] { consumed = wnd->PreTranslateMessage(&msg); });
    if (consumed) return true;
  }
  return false;
}

// Buttons and keys let go while another application is active are not reported here, so all are
// released now. The capture then ends with WM_CAPTURECHANGED followed by WM_CANCELMODE, by which
// time the input state is already cleared.
void OnDeactivated() {
  CurrentInputState().ReleaseAll();
  SetCapturePeer(nullptr, true);
}

}  // namespace ui::detail
