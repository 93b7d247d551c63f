/*
 * Turns queued closures into Qt mouse, wheel and key events. The builder methods only append to
 * steps_; FeedNext takes one step off and runs it, called either by Run or by a modal loop that a
 * step has started. Mouse steps pass through Entry to find the native window, while keys go to the
 * top-level window that has the focus. Held buttons and modifiers live in two globals, so one
 * step's press shows in the events of later steps. ReportScriptFailure throws, so code after a
 * failed check does not run.
 */
#include "ui/testing/InputScript.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <optional>

#include "toolbox/ResourceTable.h"
#include "ui/CWnd.h"
#include "ui/UiApplication.h"
#include "ui/testing/ScriptedModalAnswers.h"

namespace ui {
namespace {

// These belong to no single script: Clear leaves them alone, and a press without its release stays
// held for the next script as well.
Qt::MouseButtons g_buttons;
Qt::KeyboardModifiers g_mods;

Qt::MouseButton QtButton(InputScript::Button b) {
  switch (b) {
    case InputScript::Right:
      return Qt::RightButton;
    case InputScript::Middle:
      return Qt::MiddleButton;
    default:
      return Qt::LeftButton;
  }
}

// The top-level window and the point in it: scripted input enters where
// the window system's input would.
QWindow* Entry(CWnd* wnd, CPoint p, QPointF* local, QPointF* global) {
  QWidget* peer = wnd != nullptr ? wnd->GetSafeHwnd() : nullptr;
  if (peer == nullptr) ReportScriptFailure("scripted input for a window that does not exist");
  QWidget* top = peer->window();
  top->winId();  // the window must have its native side to take input
  // For a child at (30, 20) in its top-level window, the point (5, 5) becomes (35, 25).
  const QPoint inTop = peer->mapTo(top, QPoint(p.x, p.y));
  *local = QPointF(inTop);
  *global = QPointF(top->mapToGlobal(inTop));
  return top->windowHandle();
}

void SendMouse(CWnd* wnd, CPoint p, QEvent::Type type, Qt::MouseButton button) {
  QPointF local, global;
  QWindow* win = Entry(wnd, p, &local, &global);
  // The state changes before the event is built, because Qt's buttons() includes the button on a
  // press and leaves it out on a release.
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) g_buttons |= button;
  if (type == QEvent::MouseButtonRelease) g_buttons &= ~Qt::MouseButtons(button);
  QMouseEvent e(type, local, local, global, button, g_buttons, g_mods);
  QGuiApplication::sendEvent(win, &e);
}

// The text stays empty for keys that type no character.
struct QtKey {
  int key = 0;
  Qt::KeyboardModifiers mods;
  QString text;
};

// Maps a virtual-key code to Qt's key, text and keypad flag, or gives nullopt for a code outside
// the table, which KeyEvent reports as a failure.
std::optional<QtKey> ToQt(const toolbox::AcceleratorKey& k) {
  QtKey q;
  const uint32_t vk = k.vk;
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
    q.key = int(vk);
    // Letters turn lower case unless shift is set, so code 65 gives "a"; digits pass through
    // unchanged.
    q.text = QString(QChar(char(vk >= 'A' && vk <= 'Z' && !k.shift ? vk - 'A' + 'a' : vk)));
  } else if (vk >= 0x70 && vk <= 0x87) {
    // Relies on Qt numbering its function keys in a row: 0x74 is Key_F1 + 4, which is F5.
    q.key = Qt::Key_F1 + int(vk - 0x70);
  } else if (vk >= 0x60 && vk <= 0x69) {
    q.key = Qt::Key_0 + int(vk - 0x60);
    q.text = QString(QChar(char('0' + vk - 0x60)));
    // Keypad digits share Qt's key values with the main row, so only this flag tells them apart.
    q.mods |= Qt::KeypadModifier;
  } else {
    switch (vk) {
      case 0x08:
        q.key = Qt::Key_Backspace;
        break;
      case 0x09:
        q.key = Qt::Key_Tab;
        break;
      case 0x0D:
        // Both Enter keys arrive as 0x0D, and only k.keypad separates them. The matching modifier
        // is added after the switch.
        q.key = k.keypad ? Qt::Key_Enter : Qt::Key_Return;
        q.text = "\r";
        break;
      case 0x13:
        q.key = Qt::Key_Pause;
        break;
      case 0x1B:
        q.key = Qt::Key_Escape;
        break;
      case 0x20:
        q.key = Qt::Key_Space;
        q.text = " ";
        break;
      case 0x21:
        q.key = Qt::Key_PageUp;
        break;
      case 0x22:
        q.key = Qt::Key_PageDown;
        break;
      case 0x23:
        q.key = Qt::Key_End;
        break;
      case 0x24:
        q.key = Qt::Key_Home;
        break;
      case 0x25:
        q.key = Qt::Key_Left;
        break;
      case 0x26:
        q.key = Qt::Key_Up;
        break;
      case 0x27:
        q.key = Qt::Key_Right;
        break;
      case 0x28:
        q.key = Qt::Key_Down;
        break;
      case 0x2D:
        q.key = Qt::Key_Insert;
        break;
      case 0x2E:
        q.key = Qt::Key_Delete;
        break;
      case 0x6A:
        q.key = Qt::Key_Asterisk;
        q.mods |= Qt::KeypadModifier;
        break;
      case 0x6B:
        q.key = Qt::Key_Plus;
        q.mods |= Qt::KeypadModifier;
        break;
      case 0x6D:
        q.key = Qt::Key_Minus;
        q.mods |= Qt::KeypadModifier;
        break;
      case 0x6F:
        q.key = Qt::Key_Slash;
        q.mods |= Qt::KeypadModifier;
        break;
      case 0xBB:
        q.key = Qt::Key_Plus;
        q.text = "+";
        break;
      case 0xBC:
        q.key = Qt::Key_Comma;
        q.text = ",";
        break;
      case 0xBD:
        q.key = Qt::Key_Minus;
        q.text = "-";
        break;
      case 0xBE:
        q.key = Qt::Key_Period;
        q.text = ".";
        break;
      case 0xDB:
        q.key = Qt::Key_BracketLeft;
        q.text = "[";
        break;
      case 0xDD:
        q.key = Qt::Key_BracketRight;
        q.text = "]";
        break;
      default:
        return std::nullopt;
    }
  }
  if (k.keypad && vk == 0x0D) q.mods |= Qt::KeypadModifier;
  return q;
}

void SendKey(QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text) {
  QWidget* focus = QApplication::focusWidget();
  // With no focus widget the active window takes the key.
  QWidget* top = focus != nullptr ? focus->window() : QApplication::activeWindow();
  if (top == nullptr) ReportScriptFailure("scripted key with no window to take it");
  top->winId();
  QKeyEvent e(type, key, mods, text);
  QGuiApplication::sendEvent(top->windowHandle(), &e);
}

void SendModifier(int key, Qt::KeyboardModifier mod, bool down) {
  // The modifier is added before its press is sent and removed after its release, so both events
  // carry it.
  if (down) g_mods |= mod;
  SendKey(down ? QEvent::KeyPress : QEvent::KeyRelease, key, g_mods, QString());
  if (!down) g_mods &= ~Qt::KeyboardModifiers(mod);
}

toolbox::AcceleratorKey ParseKey(const std::string& key) {
  const std::optional<toolbox::AcceleratorKey> k = toolbox::ParseAcceleratorKey(key);
  // Runs when the step is executed, so a misspelt key name fails during Run and not while the
  // script is being written.
  if (!k) ReportScriptFailure("unknown key \"" + key + "\" in a script");
  return *k;
}

void Modifiers(const toolbox::AcceleratorKey& k, bool down) {
  if (k.ctrl) SendModifier(Qt::Key_Control, Qt::ControlModifier, down);
  if (k.shift) SendModifier(Qt::Key_Shift, Qt::ShiftModifier, down);
  if (k.alt) SendModifier(Qt::Key_Alt, Qt::AltModifier, down);
}

void KeyEvent(const toolbox::AcceleratorKey& k, QEvent::Type type) {
  const std::optional<QtKey> q = ToQt(k);
  if (!q) ReportScriptFailure("a key the script cannot send");
  // The keypad flag applies to this one event and is not kept in g_mods. A release carries no
  // text.
  SendKey(type, q->key, g_mods | q->mods, type == QEvent::KeyPress ? q->text : QString());
}

}  // namespace

InputScript& InputScript::Press(CWnd* wnd, CPoint p, Button b) {
  // The step keeps the plain window pointer, so the window must still be alive when the step runs,
  // not just when it is queued.
  steps_.push_back([=] { SendMouse(wnd, p, QEvent::MouseButtonPress, QtButton(b)); });
  return *this;
}

InputScript& InputScript::Release(CWnd* wnd, CPoint p, Button b) {
  steps_.push_back([=] { SendMouse(wnd, p, QEvent::MouseButtonRelease, QtButton(b)); });
  return *this;
}

InputScript& InputScript::Move(CWnd* wnd, CPoint p) {
  steps_.push_back([=] { SendMouse(wnd, p, QEvent::MouseMove, Qt::NoButton); });
  return *this;
}

InputScript& InputScript::DoubleClick(CWnd* wnd, CPoint p, Button b) {
  // The sequence is press, release, double-click, release: the double-click event stands in for
  // the second press.
  Click(wnd, p, b);
  steps_.push_back([=] { SendMouse(wnd, p, QEvent::MouseButtonDblClick, QtButton(b)); });
  return Release(wnd, p, b);
}

InputScript& InputScript::Wheel(CWnd* wnd, CPoint p, int delta) {
  steps_.push_back([=] {
    QPointF local, global;
    QWindow* win = Entry(wnd, p, &local, &global);
    // The delta goes in as the vertical angle, and the pixel delta is left empty.
    QWheelEvent e(local, global, QPoint(), QPoint(0, delta), g_buttons, g_mods, Qt::NoScrollPhase,
                  false);
    QGuiApplication::sendEvent(win, &e);
  });
  return *this;
}

InputScript& InputScript::Key(const std::string& key) {
  steps_.push_back([key] {
    const toolbox::AcceleratorKey k = ParseKey(key);
    // "Ctrl+Z" sends Ctrl down, Z down, Z up, Ctrl up.
    Modifiers(k, true);
    KeyEvent(k, QEvent::KeyPress);
    KeyEvent(k, QEvent::KeyRelease);
    Modifiers(k, false);
  });
  return *this;
}

InputScript& InputScript::KeyDown(const std::string& key) {
  steps_.push_back([key] {
    const toolbox::AcceleratorKey k = ParseKey(key);
    // The modifiers stay in g_mods until a KeyUp names them, so mouse steps in between carry them
    // too.
    Modifiers(k, true);
    KeyEvent(k, QEvent::KeyPress);
  });
  return *this;
}

InputScript& InputScript::KeyUp(const std::string& key) {
  steps_.push_back([key] {
    const toolbox::AcceleratorKey k = ParseKey(key);
    KeyEvent(k, QEvent::KeyRelease);
    Modifiers(k, false);
  });
  return *this;
}

InputScript& InputScript::ContextMenuKey(CWnd* wnd) {
  steps_.push_back([wnd] {
    QWidget* peer = wnd != nullptr ? wnd->GetSafeHwnd() : nullptr;
    if (peer == nullptr) ReportScriptFailure("context-menu key for a window that does not exist");
    QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(0, 0), peer->mapToGlobal(QPoint(0, 0)));
    // Sent straight to the window's own widget, unlike the mouse and key steps, which enter at the
    // top level.
    QApplication::sendEvent(peer, &e);
  });
  return *this;
}

InputScript& InputScript::Do(std::function<void()> step) {
  steps_.push_back(std::move(step));
  return *this;
}

bool InputScript::FeedNext() {
  if (steps_.empty()) ReportScriptFailure("a modal loop waits for input the script does not give");
  std::function<void()> step = std::move(steps_.front());
  // The step leaves the queue before it runs. It may open a modal loop that calls FeedNext again,
  // and that call must find the next step, not this one.
  steps_.pop_front();
  step();
  return true;
}

void InputScript::Run() {
  while (!steps_.empty()) {
    FeedNext();
    // Work posted by one step finishes before the next is sent. A nested loop may use up steps
    // meanwhile, so the condition is checked afresh each time.
    PumpEvents();
  }
  PumpEvents();
}

}  // namespace ui
