#pragma once
// The keyboard as the program sees it: which keys are held, and the key
// presses that have arrived but not been handled yet. The real one reads
// Qt; tests install a fake (ui/testing) and feed it keys.
#include <cstddef>
#include <vector>

#include "ui/UiTypes.h"

namespace ui {

struct KeyStroke {
  UINT vk = 0;  // virtual key
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

class InputState {
 public:
  virtual ~InputState() = default;
  virtual bool IsDown(UINT vk) const = 0;
  virtual bool IsToggled(UINT vk) const = 0;
  // Removes every key press waiting to be handled and answers them in
  // order. Other input that arrives meanwhile is held back and handled
  // later, in order.
  virtual std::vector<KeyStroke> TakePendingKeys() = 0;
  // Puts the keys from position `first` of the last TakePendingKeys back
  // in front of the queue (a poll that stopped at an earlier key).
  virtual void RestoreKeys(size_t first) = 0;
  // Input on its way to a window (keys and buttons pressed and released),
  // as the input filter sees it.
  virtual void Note(const MSG& msg) {}
  // The program lost activation: nothing is held any more.
  virtual void ReleaseAll() {}
};

// Which key or button a message presses (true) or releases (false); no
// value for other messages.
bool KeyOrButtonOfMessage(const MSG& msg, UINT* vk, bool* down);

// The state in force; SetInputState(nullptr) restores the real one.
InputState& CurrentInputState();
void SetInputState(InputState* state);

// Reads Qt: modifier keys and mouse buttons as Qt knows them, pending key
// presses by letting the window system's input in once, with timers held.
class QtInputState final : public InputState {
 public:
  QtInputState();
  ~QtInputState() override;
  bool IsDown(UINT vk) const override;
  bool IsToggled(UINT vk) const override;
  std::vector<KeyStroke> TakePendingKeys() override;
  void RestoreKeys(size_t first) override;
  void Note(const MSG& msg) override;
  void ReleaseAll() override;

 private:
  struct Taken;
  Taken* taken_ = nullptr;
  // Keys held as the filter saw them (Caps Lock among them: held, not its
  // lock state).
  std::vector<UINT> held_;
};

// Keys held when the program starts, before any press reached it: on X11
// the window system's keymap is asked (Caps Lock only, the one key the
// start-up looks at) and what is held is noted in the current state; other
// platforms (and offscreen runs) know of none.
void NoteKeysHeldAtStart();
// Whether `keycode` is held in a 32-byte keymap of the window system (one
// bit per key code, lowest bit first).
bool KeyHeldInKeymap(const unsigned char (&keymap)[32], int keycode);

// The virtual key of a Qt key code (0 when it has none). Ctrl+Pause is
// VK_CANCEL, as Ctrl+Break was.
UINT VirtualKeyFromQt(int qtKey, bool ctrl);

}  // namespace ui

// 0x8000 set while the key is held; bit 0 set while it is toggled on.
short GetKeyState(int vk);
short GetAsyncKeyState(int vk);
