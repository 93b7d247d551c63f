// Slider, pop-up slider and label arithmetic, and the bitmap button
// protocols.
#include <gtest/gtest.h>

#include <cmath>

#include "app/toolkit/ControlLogic.h"
#include "ui/UiConstants.h"

// The expected range is the span times the size of the tick count, and the page is a tenth of that
// with the fraction dropped: 0..0.13 at 100 ticks gives 13 positions and a page of 1.
TEST(SliderLogicTest, RangeAndPageFromTheTicksPerUnit) {
  struct Case {
    float min, max, ticks;
    int32_t range, page;
  } cases[] = {
      {0, 2, 100, 200, 20},   {0, 1.5f, 100, 150, 15}, {0, 0.13f, 100, 13, 1},
      {-1, 1, -50, 100, 10},  // a negative tick count counts as its size
      {5, 5, 100, 0, 0},      // an empty range
      {0, 10, 0, 0, 0},       // no ticks
  };
  for (const Case& c : cases) {
    SliderLogic s;
    s.Setup(c.min, c.max, c.ticks, false);
    EXPECT_EQ(s.RangeMax(), c.range) << c.min << ".." << c.max << " x" << c.ticks;
    EXPECT_EQ(s.PageSize(), c.page) << c.min << ".." << c.max << " x" << c.ticks;
    // Empty ranges and missing ticks give the minimum, never a division by 0.
    EXPECT_TRUE(std::isfinite(s.ValueAt(0)));
    // With an empty range RangeMax() is 0, so this asks for position 0 again; otherwise it is the
    // far end of the track.
    EXPECT_TRUE(std::isfinite(s.ValueAt(s.RangeMax())));
  }
}

TEST(SliderLogicTest, ValuesAndPositionsBothWays) {
  SliderLogic vertical;
  vertical.Setup(-12, 6, 10, true);
  EXPECT_FLOAT_EQ(vertical.ValueAt(0), 6) << "the top of a vertical slider is the maximum";
  EXPECT_FLOAT_EQ(vertical.ValueAt(vertical.RangeMax()), -12);
  // A vertical slider counts down from its maximum: (6 - 0) * 10 ticks is position 60 of 180. A
  // value of 100 would land far above the top, so it is held at 0.
  EXPECT_EQ(vertical.PositionFor(0), 60);
  EXPECT_EQ(vertical.PositionFor(100), 0) << "limited to the track";

  SliderLogic square;
  square.Setup(0, 100, 1, false);
  square.SetSquareLaw(true);
  // Under the square law the value is the maximum times the squared share of the track: 100 * (50
  // / 100)^2 = 25, and the square root leads back to 50.
  EXPECT_EQ(square.PositionFor(25), 50) << "a quarter of the maximum sits mid-track";
  EXPECT_FLOAT_EQ(square.ValueAt(50), 25);
  SliderLogic zeroMax;
  zeroMax.Setup(-10, 0, 1, false);
  zeroMax.SetSquareLaw(true);
  EXPECT_TRUE(std::isfinite(zeroMax.ValueAt(3))) << "no square law on a zero maximum";

  SliderLogic scaled;
  scaled.Setup(0, 2, 10, false);
  // The second argument is the value to keep, and the result is its position on the new scale: 1.5
  // sat at 15 with 10 ticks per unit and sits at 150 with 100.
  EXPECT_EQ(scaled.SetScale(100, 1.5f), 150) << "the value stays while the scale changes";
  EXPECT_FLOAT_EQ(scaled.ValueAt(150), 1.5f);
}

TEST(PopupSliderTest, GeometryAndKeySteps) {
  const PopupSliderGeometry a = PopupSliderGeometry::For(CSize(20, 100), 0, 10);
  EXPECT_EQ(a.keyStep, 2);
  EXPECT_EQ(a.thumbHeight, 12);
  EXPECT_EQ(a.travel, 86);
  EXPECT_EQ(a.ThumbY(10), 0);
  EXPECT_EQ(a.ThumbY(0), 86);
  // Ten steps share 86 pixels, so neighbouring values lie more than 8 pixels apart and a thumb
  // position in whole pixels still leads back to its value.
  for (int v = 0; v <= 10; ++v) EXPECT_EQ(a.ValueAtThumb(a.ThumbY(v)), v);
  EXPECT_EQ(PopupSliderGeometry::For(CSize(20, 100), 0, 100).keyStep, 12);
  const PopupSliderGeometry flat = PopupSliderGeometry::For(CSize(20, 100), 5, 5);
  EXPECT_EQ(flat.ThumbY(5), flat.travel) << "an empty range divides by nothing";
  // The control is only 5 pixels high, less than the 12-pixel thumb above, so there is no way for
  // the thumb to go and the minimum is the answer.
  const PopupSliderGeometry tiny = PopupSliderGeometry::For(CSize(20, 5), 0, 10);
  EXPECT_EQ(tiny.ValueAtThumb(0), 0) << "no travel divides by nothing";
}

TEST(PopupSliderTest, TrackingKeysMovesAndTheWayOut) {
  const PopupSliderGeometry g = PopupSliderGeometry::For(CSize(20, 100), 0, 100);
  std::vector<int> changes;
  PopupSliderTracker t(g, 40, 20);
  t.onChange = [&](int v) { changes.push_back(v); };
  // Page Up adds the key step of 12 to the starting value: 40 + 12 = 52.
  EXPECT_EQ(t.KeyDown(VK_PRIOR, false), PopupSliderTracker::kGoOn);
  EXPECT_EQ(t.Value(), 52);
  t.KeyDown(VK_HOME, false);
  EXPECT_EQ(t.Value(), 100);
  t.KeyDown(VK_UP, false);
  EXPECT_EQ(t.Value(), 100) << "limited to the maximum";
  t.KeyDown(VK_END, false);
  t.KeyDown(VK_DOWN, false);
  EXPECT_EQ(t.Value(), 0);
  // Up at the maximum and Down at the minimum left the value alone, so neither was reported.
  EXPECT_EQ(changes, (std::vector<int>{52, 100, 0}));
  // Moves count only once the pointer was inside.
  t.MouseMove(CPoint(-30, 50));
  EXPECT_EQ(t.Value(), 0);
  t.MouseMove(CPoint(10, 6));  // thumb top at 0: the maximum
  EXPECT_EQ(t.Value(), 100);
  // Half the 12-pixel thumb comes off the pointer's y: 49 - 6 = 43, half of the 86 pixels of
  // travel, hence 50.
  t.MouseMove(CPoint(-49, 6 + 43));
  EXPECT_EQ(t.Value(), 50) << "49 pixels to the side still follows";
  t.MouseMove(CPoint(20 + 60, 6));
  EXPECT_EQ(t.Value(), 40) << "60 pixels to the side: the starting value, and the loop goes on";
  t.MouseMove(CPoint(10, 6));
  EXPECT_EQ(t.Value(), 100);
  // The tracker only reports how the loop should end, so one object can answer all these endings
  // in turn.
  EXPECT_EQ(t.KeyDown(VK_ESCAPE, false), PopupSliderTracker::kCancel);
  EXPECT_EQ(t.KeyDown(VK_RETURN, false), PopupSliderTracker::kAccept);
  EXPECT_EQ(t.KeyDown(VK_SPACE, false), PopupSliderTracker::kAccept);
  EXPECT_EQ(t.KeyDown('A', true), PopupSliderTracker::kCancel) << "system keys cancel";
  EXPECT_EQ(t.Button(WM_LBUTTONUP), PopupSliderTracker::kAccept);
  EXPECT_EQ(t.Button(WM_RBUTTONDOWN), PopupSliderTracker::kCancel);
}

TEST(DecibelSliderTest, LabelsSitAtTheirValuesAlongTheChannel) {
  // Channel from y 10, 100 pixels of span, a 10-pixel thumb, range 0..1.
  EXPECT_EQ(DecibelLabelCentre(10, 100, 10, 0, 1, 1), 15);
  // The centre runs from y 15, half a thumb below the channel's start, over the 100 pixels of
  // span: value 1 at 15, 0.5 at 65, 0 at 115.
  EXPECT_EQ(DecibelLabelCentre(10, 100, 10, 0, 1, 0), 115);
  EXPECT_EQ(DecibelLabelCentre(10, 100, 10, 0, 1, 0.5), 65);
  EXPECT_EQ(DecibelLabelCentre(10, 100, 10, 1, 1, 1), 15) << "an empty range divides by nothing";
}

TEST(BitmapButtonTest, CheckboxTogglesOncePerClickByMouseOrKeyboard) {
  CheckboxLogic box;
  box.MouseReleasedInside();  // the mouse: toggles on release...
  box.Clicked();              // ...and the click notice after it does not
  EXPECT_EQ(box.State(), 1);
  EXPECT_TRUE(box.Armed());
  box.Clicked();  // the keyboard: the notice toggles
  EXPECT_EQ(box.State(), 0);
  CheckboxLogic plain;
  plain.SetToggleOnClick(false);
  plain.MouseReleasedInside();
  plain.Clicked();
  EXPECT_EQ(plain.State(), 0);

  RadioGroupLogic group(3);
  EXPECT_TRUE(group.Click(1));
  EXPECT_FALSE(group.Click(1)) << "a set radio button ignores a click";
  EXPECT_TRUE(group.Click(2));
  EXPECT_EQ(group.State(1), 0);
  EXPECT_EQ(group.State(2), 1);
  // The group has three buttons, so 7 names none of them and is refused.
  EXPECT_FALSE(group.Click(7));
}
