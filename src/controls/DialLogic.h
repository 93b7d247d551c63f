#pragma once
// The angle dial without its window: the angle of a pointer around the
// dial's centre (counter-clockwise from the right, y growing downward),
// turn counting past a full circle, the 5-degree snap of mouse angles, and
// the drag as a state machine fed by events, so that a held button, keys
// and a lost capture are plain inputs.
#include <cstdint>

#include "controls/WidgetLogic.h"

namespace controls {

constexpr double kDialPi = 3.141592;
constexpr double kDialTurn = 6.283184;
// How far a typed angle may go either way, in degrees.
constexpr double kDialTypedLimit = 1e9;

// The angle (radians, 0 up to a turn) of a point dx right and dy below the
// centre, and its quadrant (1 above right, 2 above left, 3 below left, 4
// below right). The arctangent is cut to 1/10000 radian; a point on the
// centre's column is straight up or down.
double DialPointAngle(int32_t dx, int32_t dy, int* quadrant);

class DialLogic {
 public:
  void SetCentre(int32_t x, int32_t y) { cx_ = x, cy_ = y; }
  // A value from the effect or typed: its whole turns become the turn
  // offset, so that a drag goes on from where the pointer is.
  void Normalise(double degrees);
  // The snapped angle, in whole degrees, of a pointer at (x, y): turns are
  // counted when the pointer crosses the right-hand axis.
  float AngleAt(int32_t x, int32_t y);
  // A typed value, limited to plus or minus a thousand million.
  static float LimitTyped(double degrees);

 private:
  int32_t cx_ = 0, cy_ = 0;
  int quadrant_ = 1;
  double turns_ = 0;
};

// What the dial's drag reads while it holds the pointer.
enum class DialInput { Move, LeftUp, Return, Space, Escape, SystemKey, RightButton, LeftDown,
                       CaptureLost };

// One drag: Begin opens the group and takes the press point as the first
// move; every move sets the value at full quality; the button's release,
// Return or Space accept (one step); Escape, a system key, the right
// button, another press or a lost capture cancel, putting the start angle
// back and leaving no step and no open group.
class DialDrag {
 public:
  DialDrag(ParameterTarget& target, DialLogic& dial, int16_t controlID, float start);
  void Begin(int32_t x, int32_t y);
  // Answers whether the drag goes on.
  bool Feed(DialInput input, int32_t x = 0, int32_t y = 0);
  bool IsRunning() const { return running_; }
  bool Accepted() const { return accepted_; }
  float Value() const { return value_; }

 private:
  ParameterTarget& target_;
  DialLogic& dial_;
  int16_t id_;
  float start_;
  float value_;
  ContinuousEdit edit_;
  bool running_ = false;
  bool accepted_ = false;
};

}  // namespace controls
