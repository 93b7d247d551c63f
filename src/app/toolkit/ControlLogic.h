#pragma once
// The arithmetic and state of the small controls: sliders over a float
// range, the pop-up slider's thumb and tracking rules, the decibel scale
// labels, and the bitmap check box and radio button protocols.
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/NoticeName.h"
#include "ui/UiTypes.h"

// ---- sliders ----

struct FieldValuePair;
// The value its owner gave the pop-up slider's tracking to tell it apart.
struct PopupSliderNotice {
  long tag = 0;
};
// A slider moved: its value before and now.
inline constexpr NoticeName<const FieldValuePair> kNoticeSliderMoved{8400};
inline constexpr NoticeName<const PopupSliderNotice> kNoticePopupSlider{9200};

// A tenth of the range when it divides by 10, else a fifth when it divides
// by 5, else an eighth.
int32_t SliderPageSize(int32_t range);
// Halves away from zero.
int32_t RoundToInt(double v);

// A float range mapped onto the positions 0..RangeMax of a track bar.
class SliderLogic {
 public:
  // `ticksPerUnit` is taken as its magnitude.
  void Setup(float min, float max, float ticksPerUnit, bool vertical);
  void SetRange(float min, float max);
  // Keeps `value` while the ticks per unit change; answers its new position.
  int32_t SetScale(float ticksPerUnit, float value);
  void SetSquareLaw(bool on) { squareLaw_ = on; }

  int32_t RangeMax() const { return range_; }
  int32_t PageSize() const { return SliderPageSize(range_); }
  // The value at a track bar position (a vertical bar counts from the
  // bottom), within min..max.
  float ValueAt(int32_t position) const;
  // The track bar position of a value.
  int32_t PositionFor(float value) const;

  float Min() const { return min_; }
  float Max() const { return max_; }

 private:
  float min_ = 0;
  float max_ = 0;
  float ticksPerUnit_ = 1.0f;
  bool vertical_ = false;
  bool squareLaw_ = false;
  int32_t range_ = 0;
};

// The vertical centre of a decibel scale label: its value's place along
// the channel (top and span from the slider's channel and thumb).
int32_t DecibelLabelCentre(int32_t top, int32_t span, int32_t thumbHeight, double min, double max,
                           double value);

// The pop-up slider's thumb geometry (integers, maximum at the top).
struct PopupSliderGeometry {
  int min = 0;
  int max = 0;
  int thumbHeight = 0;
  int travel = 0;
  int keyStep = 2;

  static PopupSliderGeometry For(CSize client, int min, int max);
  int ThumbY(int value) const;
  int ValueAtThumb(int y) const;
};

// The pop-up slider's tracking loop, one input at a time.
class PopupSliderTracker {
 public:
  enum Verdict { kGoOn, kAccept, kCancel };

  PopupSliderTracker(const PopupSliderGeometry& g, int startValue, int width);
  // Key-downs: Space and Return accept, Escape cancels, the paging and
  // arrow keys step; other keys go on.
  Verdict KeyDown(UINT vk, bool systemKey);
  // Left up accepts; right up and any press cancel.
  Verdict Button(UINT message);
  // Client point; the thumb follows once the pointer was inside the window
  // while it stays within 49 pixels sideways; farther away the starting
  // value comes back.
  Verdict MouseMove(CPoint point);

  int Value() const { return value_; }
  int ThumbY() const { return geometry_.ThumbY(value_); }
  int StartValue() const { return start_; }
  // Called with the new value after each change.
  std::function<void(int)> onChange;

 private:
  void Set(int value);

  PopupSliderGeometry geometry_;
  int start_;
  int value_;
  int width_;
  bool tracking_ = false;
};

// ---- bitmap buttons ----

// The check box protocol: a mouse click toggles on the button's release
// and disarms, so the click notice that follows does not toggle again; a
// click from the keyboard toggles through the notice.
class CheckboxLogic {
 public:
  int State() const { return state_; }
  void SetState(int state) { state_ = state; }
  bool Armed() const { return armed_; }
  void SetToggleOnClick(bool on) { toggleOnClick_ = on; }
  // The button came up inside while showing pressed.
  void MouseReleasedInside();
  // The click notice (after a mouse release, or from the keyboard).
  void Clicked();

 private:
  int state_ = 0;
  bool armed_ = true;
  bool toggleOnClick_ = true;
};

// Radio buttons of one group: clicking a set button does nothing; setting
// one clears the others.
class RadioGroupLogic {
 public:
  explicit RadioGroupLogic(int count) : states_(size_t(count), 0) {}
  // Answers whether anything changed.
  bool Click(int index);
  int State(int index) const { return states_[size_t(index)]; }

 private:
  std::vector<int> states_;
};
