#pragma once
// The colour and opacity swatches and their pop-up pickers, without any
// window: value encodings, the areas of the dual swatches, the opacity
// scale, and a pick session that commits one step when the value changed
// and otherwise leaves no group open.
#include <cstdint>
#include <optional>
#include <string>

#include "controls/WidgetLogic.h"

namespace controls {

// A colour parameter: three 16-bit components; an 8-bit component c is
// stored as c * 256 and shown as the high byte.
struct ColourValue {
  uint16_t red = 0, green = 0, blue = 0;
  bool operator==(const ColourValue&) const = default;
};
ColourValue ColourFromPixel(uint8_t r, uint8_t g, uint8_t b);
// A swatch's shown 8-bit component; washed toward grey when disabled.
uint8_t ShownComponent(uint16_t component, bool enabled);
// The mean of two values, halves truncated.
ColourValue MeanColour(const ColourValue& a, const ColourValue& b);
int32_t MeanOpacity(int32_t a, int32_t b);

// A dual swatch's target at a client point (size w x h): 3 the middle
// (both values), 1 the first, 2 the second, 0 an uncovered corner.
int DualTargetAt(int32_t width, int32_t height, int32_t x, int32_t y);

// The pop-up opacity scale: the value a pointer at y in the picker's
// client area stands for (259 - y within 0..255); in the right half the
// value the pick started with.
int32_t OpacityAt(int32_t y, bool rightHalf, int32_t start);
// The scale's percent text ("50%").
std::string OpacityPercentText(int32_t opacity);

// The opacity picker's pointer: moves are ignored until the pointer first
// comes into the picker's client area (width x height); the value it had
// then is the entry value, which the right half shows and a restore puts
// back.
class OpacityTrack {
 public:
  explicit OpacityTrack(int32_t start) : current_(start), entry_(start) {}
  // The value for a move, or nullopt while the pointer has not entered.
  std::optional<int32_t> Move(int32_t x, int32_t y, int32_t width, int32_t height);
  int32_t Restore() { return current_ = entry_; }
  int32_t Current() const { return current_; }

 private:
  int32_t current_;
  int32_t entry_;
  bool entered_ = false;
};

// A dual value with its target's part(s) replaced: 1 the first, 2 the
// second, 3 both; 0 changes nothing.
void SetTargetColour(ColourValue pair[2], int target, const ColourValue& value);
void SetTargetOpacity(int32_t pair[2], int target, int32_t value);

// One pick: Start opens the group, every Move sets the value at full
// quality, Finish (accepted) commits one step with notice 17 when the value
// differs from the start; otherwise, and on a cancel, the group is
// abandoned, which puts the start value back and leaves no group open for
// the next edit to fall into. Value is the parameter's bytes (6 for a
// colour, 12 for two, 8 for two opacities).
class PickSession {
 public:
  PickSession(ParameterTarget& target, int16_t controlID, const void* start, size_t size);
  void Move(const void* value);
  // Answers whether a step was committed.
  bool Finish(bool accepted);

 private:
  ParameterTarget& target_;
  int16_t id_;
  uint8_t start_[16] = {};
  uint8_t current_[16] = {};
  size_t size_;
  bool open_ = true;
};

}  // namespace controls
