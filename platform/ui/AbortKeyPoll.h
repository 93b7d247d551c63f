#pragma once
// The abort poll of long operations: called between steps, it removes the
// key presses waiting to be handled and answers true as soon as one of
// them is Esc, Enter, Ctrl+C or Ctrl+Break; keys after that one stay
// queued. Other input is held back and handled later.
#include "ui/InputState.h"

class CWnd;

namespace ui {

class AbortKeyPoll {
 public:
  static bool Check();
  // Lets a window's input through while long operations poll (the buttons
  // of their progress, which only note what was asked).
  static void TakeInputDuring(::CWnd& window);
  static bool IsAbortKey(const KeyStroke& key);
};

}  // namespace ui
