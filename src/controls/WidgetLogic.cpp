/*
 * Turns widget events into calls on a ParameterTarget, so that each finished edit becomes one undo
 * group. Instant edits (typed numbers, checks, combo choices) go through CommitParameter, while a
 * slider feeds its moves to a ContinuousEdit that keeps one group open until the drag ends. The
 * number and slider classes convert between stored values and shown text or ticks before anything
 * reaches the target. The remaining functions are stateless helpers for item lists, class names,
 * base attributes and decibel text.
 */
#include "controls/WidgetLogic.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace controls {

// The notice follows the value, so an effect that reacts to it already finds the new value in
// place. A notice of 0 means none is sent.
void CommitParameter(ParameterTarget& target, int16_t controlID, const void* value,
                     int16_t notice) {
  target.PostNullTask();
  target.BeginGroup(kUndoParameterEdit);
  target.SetAtCurrentTime(controlID, value, kFullQuality);
  if (notice != 0) target.NotifyChange(notice, controlID, kFullQuality);
  target.ShowCurrentValue(controlID);
  target.EndGroup();
}

void ContinuousEdit::Move(ParameterTarget& target, const void* value) {
  if (!open_) {
    target.PostNullTask();
    target.BeginGroup(kUndoParameterEdit);
    open_ = true;
  }
  // Moves use the preview quality, unlike the full quality of a single commit.
  target.SetAtCurrentTime(id_, value, target.PreviewQuality());
}

// No value is passed here: the one set by the last Move stands, and only the notice carries full
// quality.
void ContinuousEdit::End(ParameterTarget& target, int16_t notice) {
  // An end without a move still runs the closing steps; the editor drops
  // the empty group.
  if (!open_) {
    target.PostNullTask();
    target.BeginGroup(kUndoParameterEdit);
  }
  open_ = false;
  if (notice != 0) target.NotifyChange(notice, id_, kFullQuality);
  target.ShowCurrentValue(id_);
  target.EndGroup();
}

// The group is abandoned before the display is refreshed, so the control shows the restored value
// and not the last dragged one. Without an open group nothing happens.
void ContinuousEdit::Cancel(ParameterTarget& target) {
  if (!open_) return;
  open_ = false;
  target.AbandonGroup();
  target.ShowCurrentValue(id_);
}

// 2.5 gives 3 and -2.5 gives -3. The clamp comes before the cast because converting an
// out-of-range double to int32_t is undefined.
int32_t RoundHalfAway(double value) {
  const double r = value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5);
  return int32_t(std::clamp(r, double(INT32_MIN), double(INT32_MAX)));
}

// Bounds may arrive in either order; sorting them keeps the low <= high that std::clamp requires.
void SliderLogic::SetRange(double minimum, double maximum) {
  minimum_ = std::min(minimum, maximum);
  maximum_ = std::max(minimum, maximum);
}

int32_t SliderLogic::MinimumTick() const { return RoundHalfAway(minimum_ * TicksPerUnit()); }
int32_t SliderLogic::MaximumTick() const { return RoundHalfAway(maximum_ * TicksPerUnit()); }

// With hundredths on, tick 299 gives 2 and tick -299 gives -2.
int32_t SliderLogic::IntegerAt(int32_t tick) const {
  return int32_t(std::trunc(double(tick) / TicksPerUnit()));
}

float SliderLogic::FloatAt(int32_t tick) const { return float(double(tick) / TicksPerUnit()); }

void SliderLogic::OnTrack(ParameterTarget& target, int code, int32_t tick) {
  // The tick that comes with the end code is ignored.
  if (code == kTrackEnd) {
    drag_.End(target, kChangeDragEnded);
    return;
  }
  tick = std::clamp(tick, MinimumTick(), MaximumTick());
  if (float_) {
    const float value = FloatAt(tick);
    drag_.Move(target, &value);
  } else {
    const int32_t value = IntegerAt(tick);
    drag_.Move(target, &value);
  }
}

// The bounds are rounded, not the value: a range of 0.4 to 2.5 acts as 0 to 3, so 2.8 passes
// unchanged.
double SliderLogic::CheckRange(double value) const {
  const double low = RoundHalfAway(minimum_), high = RoundHalfAway(maximum_);
  return std::clamp(value, low, high);
}

// The scale in force now is multiplied into the bounds, so SetScale has to be called first; a
// later change of scale does not adjust them.
void NumberEditLogic::SetRange(double minimum, double maximum) {
  // Held as shown values.
  minimum_ = std::min(minimum, maximum) * scale_;
  maximum_ = std::max(minimum, maximum) * scale_;
}

// Characters are judged singly, without their position, so "1-2" can be typed; Commit then reads
// only the leading 1.
bool NumberEditLogic::AcceptsChar(char32_t ch, bool ctrlDown) const {
  if (ctrlDown) return true;
  if (ch >= '0' && ch <= '9') return true;
  if (ch == '\b') return true;
  if (ch == '-') return minimum_ < 0;
  if (ch == '.') return float_ && decimals_ >= 1;
  return false;
}

std::string NumberEditLogic::TextForInteger(int32_t stored) const {
  return std::to_string(RoundHalfAway(double(stored) * scale_));
}

std::string NumberEditLogic::TextForFloat(float stored) const {
  // Without decimals the value is shown as the integer edit shows it,
  // rounded half away from zero (the formatter's own rounding would give
  // 2.5 as "2").
  if (decimals_ <= 0) return std::to_string(RoundHalfAway(double(stored) * scale_));
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals_, 0, 9), double(stored) * scale_);
  return text;
}

// The flag is cleared before parsing, so unreadable text is dropped once and not tried again at
// the next call. With scale 100 and a stored range of 0 to 1, the shown bounds are 0 to 100:
// typing 150 clamps to 100 and stores 1. Retyping the current number still commits a step.
bool NumberEditLogic::Commit(ParameterTarget& target) {
  if (!modified_) return false;
  modified_ = false;
  const char* begin = text_.c_str();
  char* end = nullptr;
  const double shown = float_ ? std::strtod(begin, &end) : double(std::strtol(begin, &end, 10));
  // Unreadable text (and a pasted "inf" or "nan", which no range holds):
  // the stored value comes back.
  if (end == begin || !std::isfinite(shown)) {
    target.ShowCurrentValue(id_);
    return false;
  }
  const double stored = std::clamp(shown, minimum_, maximum_) / (scale_ == 0 ? 1 : scale_);
  if (float_) {
    const float value = float(stored);
    CommitParameter(target, id_, &value);
  } else {
    const int32_t value = RoundHalfAway(stored);
    CommitParameter(target, id_, &value);
  }
  return true;
}

void CommitCheck(ParameterTarget& target, int16_t controlID, uint8_t state) {
  // States above 2 are stored as 2.
  const uint8_t value = std::min<uint8_t>(state, 2);
  CommitParameter(target, controlID, &value);
}

bool CommitChoice(ParameterTarget& target, int16_t controlID, std::string_view before,
                  std::string_view chosen) {
  if (before == chosen) return false;
  // The zeroed buffer keeps the text terminated; a choice longer than 255 bytes is cut to fit.
  char text[256] = {};
  std::memcpy(text, chosen.data(), std::min(chosen.size(), sizeof text - 1));
  CommitParameter(target, controlID, text);
  return true;
}

// Empty pieces are skipped, so "a##b#" gives "a" and "b", and item positions count only the
// non-empty ones.
std::vector<std::string> SplitChoices(std::string_view text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t hash = text.find('#', start);
    const size_t stop = hash == std::string_view::npos ? text.size() : hash;
    if (stop > start) items.emplace_back(text.substr(start, stop - start));
    if (hash == std::string_view::npos) break;
    start = hash + 1;
  }
  return items;
}

// One item gives 100, two give 200, three or more 250.
int32_t ComboDropHeight(size_t items) { return int32_t(std::min<size_t>(100 * items, 250)); }

// The order matters: FindWidgetClass returns the position, and positions 3 to 6 match the kind
// numbers of the swatches and the dial.
const std::vector<std::string>& WidgetClassNames() {
  static const std::vector<std::string> names = {
      "widgetcheckbox",        "WidgetSlider",           "WidgetFloatSlider",
      "widgetcolorpicker",     "widgetdualcolorpicker",  "widgetdualopacitypicker",
      "widgetfloatdial",       "WidgetComboBox",         "WidgetNumberEdit",
      "WidgetFloatNumberEdit", "WidgetBitmapButton",     "WidgetRichTextEdit"};
  return names;
}

std::optional<size_t> FindWidgetClass(std::string_view name) {
  const auto& names = WidgetClassNames();
  for (size_t i = 0; i < names.size(); ++i) {
    // Equal lengths rule out prefix matches and keep the index k inside both strings.
    if (names[i].size() != name.size()) continue;
    bool same = true;
    for (size_t k = 0; k < name.size() && same; ++k)
      same = std::tolower(static_cast<unsigned char>(names[i][k])) ==
             std::tolower(static_cast<unsigned char>(name[k]));
    if (same) return i;
  }
  return std::nullopt;
}

// Codes 5 and 13 only switch their flag on, whatever the value. A false result leaves the code to
// the caller.
bool ApplyBaseAttribute(WidgetBaseState& state, int16_t code, intptr_t value) {
  switch (code) {
    case 5: state.defaultSet = true; return true;
    case 7: state.enabled = value != 0; return true;
    case 8: state.visible = value != 0; return true;
    case 12: state.nextFocus = int16_t(value); return true;
    case 13: state.standardFont = true; return true;
    default: return false;
  }
}

// Zero and below are turned away because their logarithm is not finite. Level 128 gives "-6.0" and
// 512 gives "6.0".
std::optional<std::string> DecibelText(int32_t level) {
  if (level <= 0) return std::nullopt;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", 20.0 * std::log10(double(level) / 256.0));
  return std::string(text);
}

}  // namespace controls
