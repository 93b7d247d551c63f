/*
 * Converts between pixels, stored values and pointer positions for the swatches, and runs one pick
 * as a single undo group. The free functions keep no state. OpacityTrack remembers whether the
 * pointer has come in, and PickSession holds the start and current bytes of a parameter from its
 * constructor, which opens the group, through the Move calls to Finish, which closes it one way or
 * the other.
 */
#include "controls/PickerLogic.h"

#include <algorithm>
#include <cstring>

namespace controls {

ColourValue ColourFromPixel(uint8_t r, uint8_t g, uint8_t b) {
  return {uint16_t(r * 256), uint16_t(g * 256), uint16_t(b * 256)};
}

uint8_t ShownComponent(uint16_t component, bool enabled) {
  const uint8_t c = uint8_t(component >> 8);
  // Averaging with mid grey narrows the range: 255 is shown as 191 and 0 as 64.
  return enabled ? c : uint8_t((c + 128) / 2);
}

ColourValue MeanColour(const ColourValue& a, const ColourValue& b) {
  return {uint16_t((a.red + b.red) / 2), uint16_t((a.green + b.green) / 2),
          uint16_t((a.blue + b.blue) / 2)};
}

int32_t MeanOpacity(int32_t a, int32_t b) { return (a + b) / 2; }

int DualTargetAt(int32_t width, int32_t height, int32_t x, int32_t y) {
  constexpr int32_t kInset = 9;
  auto inside = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
    return x >= l && x < r && y >= t && y < b;
  };
  // The middle lies inside both squares, so it is tested first. In a 40 x 30 swatch (5, 5) gives
  // 1, (20, 15) gives 3, (35, 25) gives 2 and (35, 5) gives 0.
  if (inside(kInset, kInset, width - kInset, height - kInset)) return 3;
  if (inside(0, 0, width - kInset, height - kInset)) return 1;
  if (inside(kInset, kInset, width, height)) return 2;
  return 0;
}

int32_t OpacityAt(int32_t y, bool rightHalf, int32_t start) {
  if (rightHalf) return start;
  return std::clamp(259 - y, 0, 255);
}

std::string OpacityPercentText(int32_t opacity) {
  // The factor is a little over 1/255, so full opacity truncates to 100 and not 99; 128 gives 50.
  return std::to_string(int32_t(opacity * 0.003921569 * 100)) + "%";
}

std::optional<int32_t> OpacityTrack::Move(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!entered_) {
    if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
    entered_ = true;
    entry_ = current_;
  }
  current_ = OpacityAt(y, x > width / 2, entry_);
  return current_;
}

void SetTargetColour(ColourValue pair[2], int target, const ColourValue& value) {
  if (target == 1 || target == 3) pair[0] = value;
  if (target == 2 || target == 3) pair[1] = value;
}

void SetTargetOpacity(int32_t pair[2], int target, int32_t value) {
  if (target == 1 || target == 3) pair[0] = value;
  if (target == 2 || target == 3) pair[1] = value;
}

PickSession::PickSession(ParameterTarget& target, int16_t controlID, const void* start,
                         size_t size)
    : target_(target), id_(controlID), size_(std::min(size, sizeof start_)) {
  std::memcpy(start_, start, size_);
  std::memcpy(current_, start, size_);
  target_.PostNullTask();
  target_.BeginGroup(kUndoParameterEdit);
}

void PickSession::Move(const void* value) {
  if (!open_) return;
  std::memcpy(current_, value, size_);
  target_.SetAtCurrentTime(id_, current_, kFullQuality);
}

bool PickSession::Finish(bool accepted) {
  if (!open_) return false;
  open_ = false;
  // The bytes are compared with the start, so a pick moved away and back again is abandoned like a
  // cancel.
  if (accepted && std::memcmp(current_, start_, size_) != 0) {
    target_.SetAtCurrentTime(id_, current_, kFullQuality);
    target_.NotifyChange(kChangePickEnded, id_, kFullQuality);
    target_.ShowCurrentValue(id_);
    target_.EndGroup();
    return true;
  }
  target_.AbandonGroup();
  target_.ShowCurrentValue(id_);
  return false;
}

}  // namespace controls
