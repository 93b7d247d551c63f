/*
 * Takes the pending key presses from the current input state, searches them for the first abort
 * key, and marks windows that may take input meanwhile.
 */
#include "ui/AbortKeyPoll.h"

#include <QWidget>

#include "ui/CWnd.h"
#include "ui/InputHold.h"
#include "ui/UiConstants.h"

namespace ui {

bool AbortKeyPoll::IsAbortKey(const KeyStroke& key) {
  return key.vk == VK_ESCAPE || key.vk == VK_RETURN || key.vk == VK_CANCEL ||
         (key.ctrl && key.vk == 'C');
}

bool AbortKeyPoll::Check() {
  InputState& input = CurrentInputState();
  const std::vector<KeyStroke> keys = input.TakePendingKeys();
  for (size_t i = 0; i < keys.size(); ++i) {
    if (IsAbortKey(keys[i])) {
      // Passing i + 1 keeps the keys after the abort key, not those before it.
      input.RestoreKeys(i + 1);
      return true;
    }
  }
  return false;
}

void AbortKeyPoll::TakeInputDuring(::CWnd& window) {
  if (QWidget* peer = window.GetSafeHwnd(); peer != nullptr)
    peer->window()->setProperty(detail::kTakesInputWhileHeld, true);
}

}  // namespace ui
