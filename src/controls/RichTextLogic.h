#pragma once
// The rich-text parameter widget without its window: when typing becomes
// a commit (after 300 ms of quiet, on focus loss or when the page is left),
// which of the program's own changes never count, its activation and
// pending click, and its context menu's enabled items.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "controls/WidgetLogic.h"

namespace controls {

constexpr uint32_t kRichTextTimerPeriod = 50;  // ms
constexpr uint32_t kRichTextQuiet = 300;       // ms

class RichTextLogic {
 public:
  RichTextLogic(ParameterTarget& target, int16_t controlID) : target_(target), id_(controlID) {}

  // The program fills or formats the control: changes then are not typing.
  class ProgramChange {
   public:
    explicit ProgramChange(RichTextLogic& logic) : logic_(logic), was_(logic.programChange_) {
      logic_.programChange_ = true;
    }
    ~ProgramChange() { logic_.programChange_ = was_; }

   private:
    RichTextLogic& logic_;
    bool was_;
  };

  // The text changed at tick `now`; answers whether the commit timer must
  // be started (it is not running yet).
  bool OnChanged(uint32_t now);
  // The timer fired; answers whether it committed (the timer stops then).
  bool OnTimer(uint32_t now);
  bool OnFocusLost() { return Commit(); }
  // The selection changed; answers whether the plug-in is to be told.
  bool OnSelectionChanged() const { return !programChange_; }
  // Activation (0 leave, 1 activate, 2 activate checking the pointer).
  // Answers whether the caret goes to the start (a pending click).
  bool OnActivate(int w, bool visibleAndPointerInside);
  // A left button down: whether it must be sent once more after the
  // control handled it.
  bool TakePendingClick();
  bool IsWaiting() const { return lastChange_.has_value(); }
  bool IsTimerRunning() const { return timerRunning_; }
  bool IsActive() const { return active_; }
  // Commits a waiting change as one step; nothing when none waits.
  bool Commit();
  // Where a commit takes the parameter's new value from (the formatted
  // text, sized for the parameter). Without one the commit passes no value
  // and the plug-in reads the control itself.
  void SetValueSource(std::function<std::vector<uint8_t>()> source) { source_ = std::move(source); }

 private:
  ParameterTarget& target_;
  int16_t id_;
  // Ticks wrap; a change waiting at tick 0 is still a change.
  std::optional<uint32_t> lastChange_;
  bool timerRunning_ = false;
  bool programChange_ = false;
  bool active_ = false;
  bool pendingClick_ = false;
  std::function<std::vector<uint8_t>()> source_;
};

// The context menu's items and when each is enabled.
struct RichTextMenu {
  bool undo, cut, copy, clear, paste, selectAll;
};
RichTextMenu RichTextMenuState(bool canUndo, bool canPaste, size_t textLength,
                               size_t selectionStart, size_t selectionEnd);

}  // namespace controls
