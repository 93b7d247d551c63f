#pragma once
// Framework-internal: how input reaches a window. Each input message passes
// the input filter in this order: the key and button state is updated; mouse
// input goes to the capture window when there is one (its point mapped);
// the running modal loop may take it; PreTranslateMessage is walked from the
// target up to its top-level window (a window that answers true consumes
// it); then the target's WindowProc handles it.
#include <QPoint>

#include "ui/UiTypes.h"

class QEvent;
class QWidget;
class QMouseEvent;
class QWheelEvent;
class QKeyEvent;

namespace ui::detail {

// True when the message was consumed before delivery.
bool DeliverInput(MSG& msg);

// Messages of Qt events for a window's peer; false when the event makes
// no message (a button we do not know).
bool MouseMessage(QWidget* peer, const QMouseEvent* e, bool doubleClick, MSG* msg);
bool WheelMessage(QWidget* peer, const QWheelEvent* e, MSG* msg);
// The key message, and the characters it types (WM_CHAR) after it.
bool KeyMessage(QWidget* peer, const QKeyEvent* e, MSG* msg);
// MK_ flags of the buttons and modifier keys now.
UINT MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);

}  // namespace ui::detail

namespace ui::detail {
// The window holding the capture (null: none). Setting another tells the
// one that had it (WM_CAPTURECHANGED); `cancelMode` when it was taken
// away (deactivation, a modal box, the window going), which also sends
// WM_CANCELMODE.
QWidget* CapturePeer();
void SetCapturePeer(QWidget* peer, bool cancelMode);
// Puts back the capture a modal loop found, telling nobody.
void RestoreCapturePeer(QWidget* peer);
// Keeps the key and button state current (InputState.cpp).
void NoteInput(const MSG& msg);
}  // namespace ui::detail

namespace ui::detail {
// Input Qt delivers to widgets that are not custom-drawn windows (controls,
// frames): mouse input goes to the capture window when there is one; the
// running modal loop and the pre-translation chain see it too. True when
// it was consumed (Qt must not deliver it).
bool FilterWidgetInput(QWidget* receiver, QEvent* event);
// The program lost activation: keys are released and the capture is lost.
void OnDeactivated();
}  // namespace ui::detail

namespace ui::detail {
// The window that last had mouse input (where SetCursor shows its cursor).
QWidget* PointerPeer();
}  // namespace ui::detail
