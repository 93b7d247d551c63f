/*
 * Gathers typing into single undo steps. OnChanged notes the time of the latest change and asks
 * for the timer once; OnTimer, a lost focus or a direct call then leads to Commit, which sends the
 * text as one group. The caller starts and stops the real timer from the answers it gets.
 */
#include "controls/RichTextLogic.h"

namespace controls {

bool RichTextLogic::OnChanged(uint32_t now) {
  if (programChange_) return false;
  lastChange_ = now;
  if (timerRunning_) return false;
  timerRunning_ = true;
  return true;
}

bool RichTextLogic::OnTimer(uint32_t now) {
  // Unsigned difference: right across a wrap of the tick count.
  if (!lastChange_ || now - *lastChange_ < kRichTextQuiet) return false;
  return Commit();
}

bool RichTextLogic::Commit() {
  if (!lastChange_) return false;
  // Cleared before the target is called, so a Commit entered again from there finds nothing
  // waiting.
  lastChange_.reset();
  timerRunning_ = false;
  target_.PostNullTask();
  target_.BeginGroup(kUndoParameterEdit);
  if (source_) {
    const std::vector<uint8_t> value = source_();
    target_.SetAtCurrentTime(id_, value.data(), target_.PreviewQuality());
  } else {
    // No value: the plug-in reads the text from the control itself.
    target_.SetAtCurrentTime(id_, nullptr, target_.PreviewQuality());
  }
  target_.ShowCurrentValue(id_);
  target_.EndGroup();
  return true;
}

bool RichTextLogic::OnActivate(int w, bool visibleAndPointerInside) {
  const bool active = w != 0;
  if (active == active_) return false;
  active_ = active;
  if (!active) {
    Commit();
    return false;
  }
  pendingClick_ = w == 2 && visibleAndPointerInside;
  return pendingClick_;
}

bool RichTextLogic::TakePendingClick() {
  const bool pending = pendingClick_;
  pendingClick_ = false;
  return pending;
}

RichTextMenu RichTextMenuState(bool canUndo, bool canPaste, size_t textLength,
                               size_t selectionStart, size_t selectionEnd) {
  // A reversed or empty range counts as nothing selected; with all the text selected, select-all
  // is disabled.
  const size_t selected = selectionEnd > selectionStart ? selectionEnd - selectionStart : 0;
  return {canUndo, selected > 0, selected > 0, selected > 0, canPaste, textLength > selected};
}

}  // namespace controls
