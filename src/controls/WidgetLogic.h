#pragma once
// The parameter widgets of the controls pages, without any window: what a
// widget does with a slider move, a typed number, a check or a cancelled
// pick, against a seam (`ParameterTarget`) that the real pages fill with
// the effect and the current composition editor and tests fill with a
// recorder. The window side only turns events into these calls.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/EffectChanges.h"

namespace controls {

// The undo name of every parameter edit made through a widget.
constexpr int16_t kUndoParameterEdit = 22;
// A widget tells its effect kChangeDragEnded or kChangePickEnded when a
// continuous edit ends, and sets values at kFullQuality (EffectChanges.h).
// The trackbar's end-of-drag code.
constexpr int kTrackEnd = 8;

// What widgets act on.
class ParameterTarget {
 public:
  virtual ~ParameterTarget() = default;
  // The editor's null task: drops any group an earlier widget left open.
  virtual void PostNullTask() = 0;
  virtual void BeginGroup(int16_t nameIndex) = 0;
  virtual void EndGroup() = 0;
  // Undoes what the open group did and drops it: nothing becomes a step.
  virtual void AbandonGroup() = 0;
  virtual void SetAtCurrentTime(int16_t controlID, const void* value, int16_t quality) = 0;
  virtual void NotifyChange(int16_t code, int16_t controlID, int16_t quality) = 0;
  // Shows the value the parameter has now at the current time.
  virtual void ShowCurrentValue(int16_t controlID) = 0;
  // The effect monitor's preview quality (kFullQuality or kHalfQuality).
  virtual int16_t PreviewQuality() = 0;
};

// One finished change as one undoable step: null task, group, value,
// optional notice, refreshed display, end of group.
void CommitParameter(ParameterTarget& target, int16_t controlID, const void* value,
                     int16_t notice = 0);

// A continuous edit (a slider drag, a pick): the group opens on the first
// move and every move goes into it; End closes it as one step; Cancel puts
// the starting value back and abandons the group, so no stale group stays
// open to swallow the next edit.
class ContinuousEdit {
 public:
  explicit ContinuousEdit(int16_t controlID) : id_(controlID) {}
  bool IsOpen() const { return open_; }
  void Move(ParameterTarget& target, const void* value);
  void End(ParameterTarget& target, int16_t notice);
  void Cancel(ParameterTarget& target);

 private:
  int16_t id_;
  bool open_ = false;
};

// Half away from zero, as the widgets round shown values and bounds.
int32_t RoundHalfAway(double value);

// Integer or float slider. The trackbar works in ticks: a unit is one tick,
// or 100 with hundredths on.
class SliderLogic {
 public:
  SliderLogic(int16_t controlID, bool isFloat) : float_(isFloat), drag_(controlID) {}
  // Attribute 1: the range (two int32 or two floats at the address).
  void SetRange(double minimum, double maximum);
  void SetHundredths(bool on) { hundredths_ = on; }
  double Minimum() const { return minimum_; }
  double Maximum() const { return maximum_; }
  int32_t TicksPerUnit() const { return hundredths_ ? 100 : 1; }
  int32_t MinimumTick() const;
  int32_t MaximumTick() const;
  // A trackbar report (code, position in ticks): every code but the end
  // moves within the drag's group; the end commits with notice 14.
  void OnTrack(ParameterTarget& target, int code, int32_t tick);
  // The value of a position: integers truncated toward zero.
  int32_t IntegerAt(int32_t tick) const;
  float FloatAt(int32_t tick) const;
  // A stored value clamped into the range whose bounds round half away.
  double CheckRange(double value) const;

 private:
  bool float_;
  bool hundredths_ = false;
  double minimum_ = 0, maximum_ = 100;
  ContinuousEdit drag_;
};

// The number edits: a display scale, bounds held as shown values, a
// modified flag, and the character filter.
class NumberEditLogic {
 public:
  NumberEditLogic(int16_t controlID, bool isFloat) : id_(controlID), float_(isFloat) {}
  void SetScale(double scale) { scale_ = scale; }
  void SetRange(double minimum, double maximum);
  void SetDecimals(int decimals) { decimals_ = decimals; }
  // Whether a typed character goes in (anything while Ctrl is down).
  bool AcceptsChar(char32_t ch, bool ctrlDown) const;
  // The text of a stored value. The integer edit is given an integer value
  // and formats it; a float edit's value is formatted with its decimals.
  std::string TextForInteger(int32_t stored) const;
  std::string TextForFloat(float stored) const;
  void Typed(std::string text) { text_ = std::move(text); modified_ = true; }
  bool IsModified() const { return modified_; }
  // Commits typed text (focus loss, page left): parsed as the edit's own
  // kind, clamped to the range, unscaled; nothing when unmodified or
  // unreadable. Answers whether a step was committed.
  bool Commit(ParameterTarget& target);

 private:
  int16_t id_;
  bool float_;
  double scale_ = 1;
  double minimum_ = -1e9, maximum_ = 1e9;
  int decimals_ = 0;
  std::string text_;
  bool modified_ = false;
};

// Check box: a byte 0, 1 or 2 committed at once.
void CommitCheck(ParameterTarget& target, int16_t controlID, uint8_t state);
// Combo box: commits only when the chosen text differs byte for byte.
bool CommitChoice(ParameterTarget& target, int16_t controlID, std::string_view before,
                  std::string_view chosen);
// The combo's items ("a#b#c") and its dropped height.
std::vector<std::string> SplitChoices(std::string_view text);
int32_t ComboDropHeight(size_t items);

// The widget classes the pages know, in registration order; names compare
// without case.
const std::vector<std::string>& WidgetClassNames();
std::optional<size_t> FindWidgetClass(std::string_view name);

// Control ids on pages: page in the high byte, control in the low; control
// 0 is no control.
constexpr int16_t PageOfControl(int16_t id) {
  const int16_t page = int16_t((uint16_t(id) >> 8) & 0xFF);
  return page == 0 ? 1 : page;
}
constexpr int16_t ControlOnPage(int16_t id) { return int16_t(uint16_t(id) & 0xFF); }

// The attributes every widget handles (5 default, 7 enable, 8 show, 12
// next focus, 13 standard font); others are left to the widget kind.
// Values that carry addresses are pointer-sized.
struct WidgetBaseState {
  bool enabled = true;
  bool visible = true;
  int16_t nextFocus = 0;
  bool standardFont = false;
  bool defaultSet = false;
};
bool ApplyBaseAttribute(WidgetBaseState& state, int16_t code, intptr_t value);

// Decibel text of a volume slider: 256 is 0 dB; 0 has no level.
std::optional<std::string> DecibelText(int32_t level);

}  // namespace controls
