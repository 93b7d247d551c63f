/*
 * Makes the decisions for time notices, keys, edit commands and the saved window place, and leaves
 * it to the callers to carry them out. Only TimeNoticeState remembers anything between calls:
 * begin and end notices set its tracking flag, and time notices read it. Keys and edit commands
 * are both routed by the focused control's class name. An empty optional means that the input is
 * not handled here.
 */
#include "controls/ControlsNotices.h"

#include <cctype>
#include <cstdio>

#include "ui/CDocument.h"

namespace controls {

std::optional<TimeNoticeAction> TimeNoticeState::OnNotice(long reason, uint32_t flags) {
  TimeNoticeAction action;
  switch (reason) {
    case kNoticeBeginTracking:
      tracking_ = true;
      // The monitor's quality is halved or worse while tracking: 256 gives 128, and 128 or less
      // gives 1.
      action.quality = TrackingQuality();
      action.changeCode = (flags & 16) ? 12 : 16;
      return action;
    case kNoticeEndTracking:
      tracking_ = false;
      action.quality = 256;
      action.changeCode = (flags & 16) ? 13 : 17;
      return action;
    case kNoticeCurrentTime:
      // Flag 4 asks for full quality even in the middle of tracking.
      action.quality = (!tracking_ || (flags & 4)) ? 256 : TrackingQuality();
      // Flag 16 is tested before 32, so flags of 48 give code 18, not 19.
      action.changeCode = (flags & 16) ? 18 : (flags & 32) ? 19 : 1;
      return action;
    default:
      return std::nullopt;
  }
}

}  // namespace controls

namespace controls {
namespace {

// `lower` must already be in lower case, as only `name` is folded. Both must end together, so
// "edit" does not match "richedit" or "edits".
bool IsClass(const char* name, const char* lower) {
  if (!name) return false;
  for (; *name && *lower; ++name, ++lower)
    if (std::tolower(static_cast<unsigned char>(*name)) != *lower) return false;
  return *name == 0 && *lower == 0;
}

bool IsTextControl(const char* name) { return IsClass(name, "edit") || IsClass(name, "richedit"); }

}  // namespace

KeyRoute RouteKey(const char* focusedClass, bool enter, bool decimalPoint, bool extended,
                  bool captured) {
  if (enter) {
    // Tested before the class, so Enter during a captured drag neither commits nor reaches a rich
    // edit.
    if (captured) return KeyRoute::kToSheet;
    if (IsClass(focusedClass, "richedit") && !extended) return KeyRoute::kToControl;
    return KeyRoute::kCommitAll;
  }
  if (decimalPoint && IsTextControl(focusedClass)) return KeyRoute::kToControl;
  return KeyRoute::kAccelerators;
}

std::optional<EditMessage> RouteEditCommand(int command, const char* focusedClass, bool canUndo) {
  if (!IsTextControl(focusedClass)) return std::nullopt;
  switch (command) {
    case ID_EDIT_CLEAR: return EditMessage::kClear;
    case ID_EDIT_COPY: return EditMessage::kCopy;
    case ID_EDIT_CUT: return EditMessage::kCut;
    case ID_EDIT_PASTE: return EditMessage::kPaste;
    case ID_EDIT_SELECT_ALL: return EditMessage::kSelectAll;
    case ID_EDIT_UNDO:
    case ID_EDIT_REDO:
      // Only a control that can undo takes undo or redo; otherwise the
      // main frame's undo list does.
      return canUndo ? std::optional(EditMessage::kUndo) : std::nullopt;
    default: return std::nullopt;
  }
}

}  // namespace controls

namespace controls {

std::string FormatControlsPlacement(const ControlsPlacement& p) {
  return std::to_string(p.shown ? 1u : 0u) + "," + std::to_string(p.left) + "," +
         std::to_string(p.top);
}

std::optional<ControlsPlacement> ParseControlsPlacement(const std::string& text) {
  unsigned shown = 0;
  int left = 0, top = 0, used = 0;
  // %n is not counted in the result but stores how far the scan came, which catches text after the
  // third number: "1,20,30x" stops at 7 of 8 characters and is refused.
  if (std::sscanf(text.c_str(), "%u,%d,%d%n", &shown, &left, &top, &used) != 3 ||
      size_t(used) != text.size())
    return std::nullopt;
  return ControlsPlacement{shown != 0, left, top};
}

}  // namespace controls
