/*
 * Turns pointer positions into dial angles and runs a drag as a sequence of events. Each move goes
 * through DialLogic, whose quadrant and turn offset carry over from one call to the next.
 * Normalise must therefore see the current value before a drag starts from it.
 */
#include "controls/DialLogic.h"

#include "base/Assert.h"

#include <algorithm>
#include <cmath>

namespace controls {

double DialPointAngle(int32_t dx, int32_t dy, int* quadrant) {
  const double ax = std::abs(double(dx)), ay = std::abs(double(dy));
  double a = ax == 0 ? kDialPi / 2 : std::atan(ay / ax);
  a = std::trunc(a * 10000) * 0.0001;
  const bool above = dy <= 0, right = dx >= 0;
  double angle;
  if (above && right) {
    *quadrant = 1;
    angle = a;
  } else if (above) {
    *quadrant = 2;
    angle = kDialPi - a;
  } else if (!right) {
    *quadrant = 3;
    angle = kDialPi + a;
  } else {
    *quadrant = 4;
    angle = 2 * kDialPi - a;
  }
  // A point just below the right-hand axis can have its arctangent cut to 0, which gives a full
  // turn; it wraps to 0.
  if (angle >= kDialTurn) angle = 0;
  MQ_ASSERT(angle >= 0 && angle < kDialTurn);
  return angle;
}

void DialLogic::Normalise(double degrees) {
  int n = 0;
  while (degrees >= 360) {
    degrees -= 360;
    ++n;
  }
  while (degrees < 0) {
    degrees += 360;
    --n;
  }
  // 450 degrees leaves 90 and one turn, so quadrant 1.
  int q = int(std::ceil(degrees / 90));
  if (q == 0) q = 1;
  quadrant_ = q;
  turns_ = n * 2 * kDialPi;
}

float DialLogic::AngleAt(int32_t x, int32_t y) {
  int q = 1;
  const double a = DialPointAngle(x - cx_, y - cy_, &q);
  // From 350 degrees to 10 the quadrant goes from 4 to 1, so a turn is added and the result is
  // 370.
  if (quadrant_ == 4 && q == 1) turns_ += kDialTurn;
  if (quadrant_ == 1 && q == 4) turns_ -= kDialTurn;
  quadrant_ = q;
  const double degrees = (a + turns_) * 180 / kDialPi;
  const int snapped = int(degrees + 2.5) / 5 * 5;
  const double radians = snapped * kDialPi / 180;
  // The small nudge keeps a product such as 54.9999999999 from being cut to 54.
  return float(int(radians * 180 / kDialPi + (snapped >= 0 ? 1e-9 : -1e-9)));
}

float DialLogic::LimitTyped(double degrees) {
  return float(std::clamp(degrees, -kDialTypedLimit, kDialTypedLimit));
}

DialDrag::DialDrag(ParameterTarget& target, DialLogic& dial, int16_t controlID, float start)
    : target_(target), dial_(dial), id_(controlID), start_(start), value_(start), edit_(controlID) {}

void DialDrag::Begin(int32_t x, int32_t y) {
  running_ = true;
  accepted_ = false;
  Feed(DialInput::Move, x, y);
}

bool DialDrag::Feed(DialInput input, int32_t x, int32_t y) {
  if (!running_) return false;
  switch (input) {
    case DialInput::Move:
      value_ = dial_.AngleAt(x, y);
      edit_.Move(target_, &value_);
      return true;
    case DialInput::LeftUp:
    case DialInput::Return:
    case DialInput::Space:
      running_ = false;
      accepted_ = true;
      target_.SetAtCurrentTime(id_, &value_, kFullQuality);
      edit_.End(target_, 0);
      return false;
    default:
      running_ = false;
      value_ = start_;
      // The turn count goes back with the value, so the next drag starts from the restored angle.
      dial_.Normalise(start_);
      edit_.Cancel(target_);
      return false;
  }
}

}  // namespace controls
