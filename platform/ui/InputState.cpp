/*
 * Tracks which keys and buttons are held, and lets a long operation look at key presses not yet
 * handled. Messages reach Note through NoteInput and build the held list, which IsDown reads
 * before asking Qt. TakePendingKeys pumps Qt once, records the key events it caught and answers
 * the presses; RestoreKeys uses that record to post the rest again, so it only works on the latest
 * poll. Callers go through CurrentInputState, so an installed replacement serves GetKeyState too.
 */
#include "ui/InputState.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <algorithm>
#include <cstring>

#include "ui/InputHold.h"
#include "ui/InputRouting.h"
#include "ui/UiApplication.h"
#include "ui/UiConstants.h"

namespace ui {
namespace {
// Not owned: whoever installs a state keeps it alive until another, or null, is set.
InputState* g_input = nullptr;
}

InputState& CurrentInputState() {
  static QtInputState real;
  return g_input != nullptr ? *g_input : real;
}

void SetInputState(InputState* state) { g_input = state; }

namespace detail {
void NoteInput(const MSG& msg) { CurrentInputState().Note(msg); }
}  // namespace detail

// Letters, digits and F-keys are mapped by offset, since both sides number them consecutively:
// Qt::Key_C is two past Key_A and gives 'C'. A key with no virtual key gives 0.
UINT VirtualKeyFromQt(int key, bool ctrl) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return UINT('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return UINT('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + UINT(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Escape:
      return VK_ESCAPE;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_RETURN;
    case Qt::Key_Cancel:
      return VK_CANCEL;
    case Qt::Key_Pause:
      return ctrl ? VK_CANCEL : VK_PAUSE;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab; here it is plain Tab again, and the shift is told apart by
    // the modifier.
    case Qt::Key_Backtab:
      return VK_TAB;
    case Qt::Key_Backspace:
      return VK_BACK;
    case Qt::Key_Space:
      return VK_SPACE;
    case Qt::Key_Shift:
      return VK_SHIFT;
    case Qt::Key_Control:
      return VK_CONTROL;
    case Qt::Key_Alt:
      return VK_MENU;
    case Qt::Key_CapsLock:
      return VK_CAPITAL;
    case Qt::Key_NumLock:
      return VK_NUMLOCK;
    case Qt::Key_ScrollLock:
      return VK_SCROLL;
    case Qt::Key_PageUp:
      return VK_PRIOR;
    case Qt::Key_PageDown:
      return VK_NEXT;
    case Qt::Key_End:
      return VK_END;
    case Qt::Key_Home:
      return VK_HOME;
    case Qt::Key_Left:
      return VK_LEFT;
    case Qt::Key_Up:
      return VK_UP;
    case Qt::Key_Right:
      return VK_RIGHT;
    case Qt::Key_Down:
      return VK_DOWN;
    case Qt::Key_Insert:
      return VK_INSERT;
    case Qt::Key_Delete:
      return VK_DELETE;
    case Qt::Key_Help:
      return VK_HELP;
    case Qt::Key_Clear:
      return VK_CLEAR;
    case Qt::Key_Asterisk:
      return VK_MULTIPLY;
    case Qt::Key_Plus:
      return VK_OEM_PLUS;
    case Qt::Key_Minus:
      return VK_OEM_MINUS;
    case Qt::Key_Comma:
      return VK_OEM_COMMA;
    case Qt::Key_Period:
      return VK_OEM_PERIOD;
    // Qt gives the shifted character a key code of its own, so bracket and brace both lead to the
    // one key.
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
      return VK_OEM_4;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
      return VK_OEM_6;
    case Qt::Key_Slash:
      return VK_DIVIDE;
    default:
      return 0;
  }
}

// Key events taken by the last poll, kept so that the ones after the key
// the poll stopped at can be posted again.
struct QtInputState::Taken {
  std::vector<detail::HeldEvent> events;  // presses and releases, in order
  std::vector<size_t> pressAt;            // index in events of each press answered
};

QtInputState::QtInputState() : taken_(new Taken) {}
QtInputState::~QtInputState() { delete taken_; }

// On false, *vk and *down are left as the caller set them.
bool KeyOrButtonOfMessage(const MSG& msg, UINT* vk, bool* down) {
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      *vk = UINT(msg.wParam);
      *down = true;
      return true;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      *vk = UINT(msg.wParam);
      *down = false;
      return true;
    case WM_LBUTTONDOWN:
    // In the Windows message sequence a double click takes the place of the second button-down, so
    // it has to count as a press or the button would seem up until its release.
    case WM_LBUTTONDBLCLK:
      *vk = VK_LBUTTON;
      *down = true;
      return true;
    case WM_LBUTTONUP:
      *vk = VK_LBUTTON;
      *down = false;
      return true;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      *vk = VK_RBUTTON;
      *down = true;
      return true;
    case WM_RBUTTONUP:
      *vk = VK_RBUTTON;
      *down = false;
      return true;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      *vk = VK_MBUTTON;
      *down = true;
      return true;
    case WM_MBUTTONUP:
      *vk = VK_MBUTTON;
      *down = false;
      return true;
    default:
      return false;
  }
}

// A key is listed once however often its press repeats, so a single release clears it. A release
// with no noted press changes nothing.
void QtInputState::Note(const MSG& msg) {
  UINT vk = 0;
  bool down = false;
  if (!KeyOrButtonOfMessage(msg, &vk, &down)) return;
  auto it = std::find(held_.begin(), held_.end(), vk);
  if (down && it == held_.end()) held_.push_back(vk);
  if (!down && it != held_.end()) held_.erase(it);
}

// Releases that happen while another program is active never pass Note, so without this the keys
// would stay listed as held.
void QtInputState::ReleaseAll() { held_.clear(); }

// Key code 66, for example, is bit 2 of byte 8 (66 / 8 = 8, 66 % 8 = 2). Codes outside 0 to 255
// have no bit in the map and answer false.
bool KeyHeldInKeymap(const unsigned char (&keymap)[32], int keycode) {
  if (keycode < 0 || keycode >= 256) return false;
  return (keymap[keycode / 8] & (1u << (keycode % 8))) != 0;
}

namespace {

// Asks the X server which keys are held. The X library is opened when
// needed rather than linked, so the program builds and runs without it
// where there is no X11.
bool CapsLockHeldOnX11() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  // The connection belongs to Qt and is only borrowed here, so it must not be closed.
  void* display = x11 != nullptr ? static_cast<void*>(x11->display()) : nullptr;
  if (display == nullptr) return false;
  void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
  if (lib == nullptr) return false;
  using QueryKeymap = int (*)(void*, char*);
  using KeysymToKeycode = unsigned char (*)(void*, unsigned long);
  auto query = reinterpret_cast<QueryKeymap>(dlsym(lib, "XQueryKeymap"));
  auto toKeycode = reinterpret_cast<KeysymToKeycode>(dlsym(lib, "XKeysymToKeycode"));
  bool held = false;
  if (query != nullptr && toKeycode != nullptr) {
    constexpr unsigned long kCapsLockKeysym = 0xFFE5;
    const int keycode = toKeycode(display, kCapsLockKeysym);
    char raw[32] = {};
    unsigned char keymap[32] = {};
    // Key code 0 means that no key on this keyboard carries the keysym, so there is nothing to
    // look up.
    if (keycode != 0 && query(display, raw) != 0) {
      std::memcpy(keymap, raw, sizeof keymap);
      held = KeyHeldInKeymap(keymap, keycode);
    }
  }
  // Balances the dlopen; query and toKeycode must not be called after this.
  dlclose(lib);
  return held;
}

}  // namespace

// The press is made up but goes through Note like a real one, so the later key release removes it
// in the usual way.
void NoteKeysHeldAtStart() {
  if (!ApplicationStarted() || !CapsLockHeldOnX11()) return;
  MSG press;
  press.message = WM_KEYDOWN;
  press.wParam = VK_CAPITAL;
  CurrentInputState().Note(press);
}

// Either source is enough. The held list knows every key whose press passed the filter; Qt adds
// the modifiers and mouse buttons whose press did not. Before the application has started, only
// the list is consulted.
bool QtInputState::IsDown(UINT vk) const {
  if (std::find(held_.begin(), held_.end(), vk) != held_.end()) return true;
  if (!ApplicationStarted()) return false;
  // Asks the window system for the modifiers as they are now; mouseButtons below is only as recent
  // as the events Qt has processed.
  const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
  const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
  switch (vk) {
    case VK_SHIFT:
      return (mods & Qt::ShiftModifier) != 0;
    case VK_CONTROL:
      return (mods & Qt::ControlModifier) != 0;
    case VK_MENU:
      return (mods & Qt::AltModifier) != 0;
    case VK_LBUTTON:
      return (buttons & Qt::LeftButton) != 0;
    case VK_RBUTTON:
      return (buttons & Qt::RightButton) != 0;
    case VK_MBUTTON:
      return (buttons & Qt::MiddleButton) != 0;
    default:
      return false;
  }
}

bool QtInputState::IsToggled(UINT) const { return false; }

// Each poll drops the record of the one before, even when it then finds no keys.
std::vector<KeyStroke> QtInputState::TakePendingKeys() {
  taken_->events.clear();
  taken_->pressAt.clear();
  if (!ApplicationStarted()) return {};
  std::vector<KeyStroke> keys;
  {
    // The block sets how long input is held: it must cover processEvents and end before the keys
    // are examined.
    detail::InputHold hold;
    // One pass: the window system's input reaches the hold; due timers wait
    // (the long operation polling us must not be re-entered by them).
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
    // The events have to leave the hold before the closing brace destroys it.
    taken_->events = std::move(hold.keys);
  }  // other input is posted again here
  for (size_t i = 0; i < taken_->events.size(); ++i) {
    const auto* e = static_cast<const QKeyEvent*>(taken_->events[i].event.get());
    // Releases make no KeyStroke but stay in events, so that they can be posted again in their
    // place.
    if (e->type() != QEvent::KeyPress) continue;
    const bool ctrl = (e->modifiers() & Qt::ControlModifier) != 0;
    KeyStroke k;
    k.vk = VirtualKeyFromQt(e->key(), ctrl);
    k.ctrl = ctrl;
    k.shift = (e->modifiers() & Qt::ShiftModifier) != 0;
    k.alt = (e->modifiers() & Qt::AltModifier) != 0;
    keys.push_back(k);
    // Keeps pressAt in step with keys: keys[n] came from events[pressAt[n]].
    taken_->pressAt.push_back(i);
  }
  return keys;
}

// `first` counts presses, not events. With press A, release A and press B taken, pressAt is {0,
// 2}, so RestoreKeys(1) posts from event 2 and A's release is not repeated. A position past the
// last press does nothing, and as the record is emptied afterwards, so does a second call.
void QtInputState::RestoreKeys(size_t first) {
  if (first >= taken_->pressAt.size()) return;
  // From that press on, presses and releases go back in order.
  detail::PostAgain(taken_->events, taken_->pressAt[first]);
  taken_->events.clear();
  taken_->pressAt.clear();
}

}  // namespace ui

// 0x8000 is the sign bit of the short, so a held key gives a negative value and a test for < 0
// works as well as a mask.
short GetKeyState(int vk) {
  const ui::InputState& in = ui::CurrentInputState();
  uint16_t v = 0;
  if (in.IsDown(UINT(vk))) v |= 0x8000;
  if (in.IsToggled(UINT(vk))) v |= 0x0001;
  return short(v);
}

short GetAsyncKeyState(int vk) { return GetKeyState(vk); }
