#pragma once
// What the controls director does with the sequencer's time notices: the
// change code it passes the shown effect and the quality it renders at.
#include <cstdint>
#include <optional>
#include <string>

#include "model/SequencerNotices.h"

namespace controls {

struct TimeNoticeAction {
  int16_t changeCode = 0;
  int16_t quality = 256;
};

// Tracking is the director's flag, updated by the notice. A tracking end
// while not tracking still has a defined answer (code 17 or 13, full
// quality), so the effect is never told a code that was never set.
class TimeNoticeState {
 public:
  explicit TimeNoticeState(int16_t monitorQuality = 256) : monitorQuality_(monitorQuality) {}
  void SetMonitorQuality(int16_t quality) { monitorQuality_ = quality; }
  bool IsTracking() const { return tracking_; }
  // nullopt for other notices.
  std::optional<TimeNoticeAction> OnNotice(long reason, uint32_t flags);

 private:
  int16_t TrackingQuality() const { return monitorQuality_ <= 128 ? 1 : 128; }
  int16_t monitorQuality_;
  bool tracking_ = false;
};

}  // namespace controls

namespace controls {

// Where a key pressed in the controls window goes.
enum class KeyRoute {
  kToControl,     // the focused control takes it
  kCommitAll,     // Enter: every widget commits, the main frame comes forward
  kAccelerators,  // tried against the window's tables
  kToSheet        // the window handles it (a captured drag)
};
// focusedClass: the focused control's class name (any case); enter and
// decimal: which key; extended: the key's extended bit; captured: the
// mouse is captured.
KeyRoute RouteKey(const char* focusedClass, bool enter, bool decimalPoint, bool extended,
                  bool captured);

// An edit command (ID_EDIT_CLEAR ... ID_EDIT_REDO) in the controls window:
// the message for the focused text control, or nothing when the command
// goes to the main frame instead.
enum class EditMessage { kClear, kCopy, kCut, kPaste, kSelectAll, kUndo };
std::optional<EditMessage> RouteEditCommand(int command, const char* focusedClass, bool canUndo);

}  // namespace controls

namespace controls {

// Where the controls window was: shown, and its top-left corner, kept in
// preference kPrefControlsPlacement as "%u,%d,%d".
struct ControlsPlacement {
  bool shown = false;
  int32_t left = 0, top = 0;
  bool operator==(const ControlsPlacement&) const = default;
};
constexpr unsigned kPrefControlsPlacement = 22004;
std::string FormatControlsPlacement(const ControlsPlacement& placement);
// nullopt for a text that is not three numbers so separated.
std::optional<ControlsPlacement> ParseControlsPlacement(const std::string& text);

}  // namespace controls
