/*
 * Computes the state behind the small controls without touching a window. Each slider has a pair
 * of opposite conversions, value to position and back, which must change together. SliderLogic
 * derives range_ from its limits and scale, and both conversions depend on it. The pop-up tracker
 * takes keys, buttons and moves one at a time, changes its value through Set, and answers whether
 * to go on, accept or cancel.
 */
#include "app/toolkit/ControlLogic.h"

#include <algorithm>
#include <cmath>

#include "ui/UiConstants.h"

int32_t RoundToInt(double v) {
  if (!std::isfinite(v)) return 0;
  v = std::round(v);
  // Clamping comes before the cast because converting an out-of-range double to an integer is
  // undefined.
  return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

int32_t SliderPageSize(int32_t range) {
  // A range of 200 gives 20, 25 gives 5, 36 gives 4, and 7 gives 0.
  if (range % 10 == 0) return range / 10;
  if (range % 5 == 0) return range / 5;
  return range / 8;
}

void SliderLogic::Setup(float min, float max, float ticksPerUnit, bool vertical) {
  ticksPerUnit_ = std::fabs(ticksPerUnit);
  vertical_ = vertical;
  SetRange(min, max);
}

void SliderLogic::SetRange(float min, float max) {
  min_ = min;
  max_ = max;
  // A maximum below the minimum gives an empty range, never a negative one.
  range_ = std::max(RoundToInt((double(max) - min) * ticksPerUnit_), 0);
}

int32_t SliderLogic::SetScale(float ticksPerUnit, float value) {
  ticksPerUnit_ = std::fabs(ticksPerUnit);
  // range_ must be recomputed first, since PositionFor clamps to it and flips by it.
  SetRange(min_, max_);
  return PositionFor(value);
}

float SliderLogic::ValueAt(int32_t position) const {
  const int32_t p = vertical_ ? range_ - position : position;
  // No ticks: every position is the minimum.
  double v = ticksPerUnit_ > 0 ? double(p) / ticksPerUnit_ + min_ : min_;
  // A square law needs a positive maximum to divide by.
  if (squareLaw_ && max_ > 0) v = v * v / max_;
  // The limits may have been given in reverse, and std::clamp needs them in order.
  return float(std::clamp(v, double(std::min(min_, max_)), double(std::max(min_, max_))));
}

int32_t SliderLogic::PositionFor(float value) const {
  double v = value;
  // This undoes the square law of ValueAt: with limits 0 and 10, 2.5 becomes sqrt(25) = 5, halfway
  // along, and ValueAt turns 5 back into 25 / 10 = 2.5. The floor of 0 keeps sqrt from a negative
  // argument.
  if (squareLaw_ && max_ > 0) v = std::sqrt(std::max(v * max_, 0.0));
  int32_t p = RoundToInt((v - min_) * ticksPerUnit_);
  p = std::clamp(p, 0, range_);
  return vertical_ ? range_ - p : p;
}

int32_t DecibelLabelCentre(int32_t top, int32_t span, int32_t thumbHeight, double min, double max,
                           double value) {
  const double width = max - min;
  if (!(width > 0)) return top + thumbHeight / 2;
  // Half the width is added to round to nearest. With top 10, span 100, thumb 20, limits -60 to 0
  // and value -15, the centre is 10 + 25 + 10 = 45.
  return top + int32_t((span * (max - value) + width / 2) / width) + thumbHeight / 2;
}

PopupSliderGeometry PopupSliderGeometry::For(CSize client, int min, int max) {
  PopupSliderGeometry g;
  g.min = min;
  g.max = max;
  g.thumbHeight = 3 * client.cx / 5;
  g.travel = std::max(client.cy - g.thumbHeight - 2, 0);
  g.keyStep = std::max((max - min) / 8, 2);
  return g;
}

int PopupSliderGeometry::ThumbY(int v) const {
  const int64_t width = int64_t(max) - min;
  if (width <= 0) return travel;
  // With travel 100 and limits 0 to 200, value 50 puts the thumb at 100 - 25 = 75, and
  // ValueAtThumb(75) gives 50 again.
  return travel - int((int64_t(v - min) * travel + width / 2) / width);
}

int PopupSliderGeometry::ValueAtThumb(int y) const {
  if (travel <= 0) return min;
  return int((int64_t(max - min) * (travel - y) + travel / 2) / travel) + min;
}

PopupSliderTracker::PopupSliderTracker(const PopupSliderGeometry& g, int startValue, int width)
    : geometry_(g), start_(startValue), value_(startValue), width_(width) {}

void PopupSliderTracker::Set(int value) {
  value = std::clamp(value, std::min(geometry_.min, geometry_.max),
                     std::max(geometry_.min, geometry_.max));
  // An unchanged value, such as a step beyond a limit, does not call onChange.
  if (value == value_) return;
  value_ = value;
  if (onChange) onChange(value_);
}

PopupSliderTracker::Verdict PopupSliderTracker::KeyDown(UINT vk, bool systemKey) {
  if (systemKey) return kCancel;
  switch (vk) {
    case VK_SPACE:
    case VK_RETURN:
      return kAccept;
    case VK_ESCAPE:
      return kCancel;
    case VK_PRIOR:
      Set(value_ + geometry_.keyStep);
      break;
    case VK_NEXT:
      Set(value_ - geometry_.keyStep);
      break;
    case VK_END:
      Set(geometry_.min);
      break;
    case VK_HOME:
      // Home goes to the maximum because that is the top of the thumb's travel.
      Set(geometry_.max);
      break;
    case VK_UP:
      Set(value_ + 8);
      break;
    case VK_DOWN:
      Set(value_ - 8);
      break;
    default:
      break;
  }
  return kGoOn;
}

PopupSliderTracker::Verdict PopupSliderTracker::Button(UINT message) {
  if (message == WM_LBUTTONUP) return kAccept;
  if (message == WM_RBUTTONUP || message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN) {
    return kCancel;
  }
  return kGoOn;
}

PopupSliderTracker::Verdict PopupSliderTracker::MouseMove(CPoint p) {
  if (!tracking_) {
    // Tracking starts once the pointer has been inside the window.
    if (p.x < 0 || p.x >= width_ || p.y < 0) return kGoOn;
    tracking_ = true;
  }
  if (p.x > -50 && p.x < width_ + 50) {
    const int top = std::clamp(p.y - geometry_.thumbHeight / 2, 0, geometry_.travel);
    // Places are compared, not values: with 1000 values on 100 pixels, a value set by key would
    // otherwise jump when the pointer moves within the same pixel.
    if (top != ThumbY()) Set(geometry_.ValueAtThumb(top));
  } else if (value_ != start_) {
    // tracking_ stays set, so the thumb follows again as soon as the pointer comes back.
    Set(start_);
  }
  return kGoOn;
}

void CheckboxLogic::MouseReleasedInside() {
  if (!toggleOnClick_) return;
  state_ = state_ ? 0 : 1;
  armed_ = false;
}

void CheckboxLogic::Clicked() {
  // After a mouse release this click finds armed_ false, leaves the state alone and arms the box
  // for the next click.
  if (armed_ && toggleOnClick_) state_ = state_ ? 0 : 1;
  armed_ = true;
}

bool RadioGroupLogic::Click(int index) {
  // The index is checked before it is used to look up the state.
  if (index < 0 || index >= int(states_.size()) || states_[size_t(index)]) return false;
  for (int& s : states_) s = 0;
  states_[size_t(index)] = 1;
  return true;
}
