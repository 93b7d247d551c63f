#pragma once
// The abort poll of long operations: called between steps, it removes the
// key presses waiting to be handled and answers true as soon as one of
// them is Esc, Enter, Ctrl+C or Ctrl+Break; keys after that one stay
// queued. Other input is held back and handled later.
#include "ui/InputState.h"

namespace ui {

class AbortKeyPoll {
 public:
  static bool Check();
  static bool IsAbortKey(const KeyStroke& key);
};

}  // namespace ui
