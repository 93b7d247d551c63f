// The widgets' edits as steps of the editor, the director's time notices
// and the small tables the pages live by, without any window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "controls/ControlsNotices.h"
#include "controls/WidgetLogic.h"

using namespace controls;

namespace {

// Every call a widget makes, as a line: "null", "begin 22", "set 258 10 q128",
// "notice 14", "show", "end", "abandon".
class Recorder final : public ParameterTarget {
 public:
  void PostNullTask() override { calls.push_back("null"); }
  void BeginGroup(int16_t n) override { calls.push_back("begin " + std::to_string(n)); }
  void EndGroup() override { calls.push_back("end"); }
  void AbandonGroup() override { calls.push_back("abandon"); }
  void SetAtCurrentTime(int16_t id, const void* value, int16_t quality) override {
    int32_t v = 0;
    if (isByte)
      v = *static_cast<const uint8_t*>(value);
    else
      std::memcpy(&v, value, sizeof v);
    if (isFloat) {
      float f;
      std::memcpy(&f, value, sizeof f);
      v = int32_t(f * 100);
    }
    calls.push_back("set " + std::to_string(id) + " " + std::to_string(v) + " q" +
                    std::to_string(quality));
  }
  void NotifyChange(int16_t code, int16_t, int16_t) override {
    calls.push_back("notice " + std::to_string(code));
  }
  void ShowCurrentValue(int16_t) override { calls.push_back("show"); }
  int16_t PreviewQuality() override { return 128; }
  std::string Text() const {
    std::string t;
    for (const auto& c : calls) t += (t.empty() ? "" : ", ") + c;
    return t;
  }
  std::vector<std::string> calls;
  bool isFloat = false;
  bool isByte = false;
};

TEST(WidgetEdits, EveryDiscreteEditPostsANullTaskThenMakesOneGroup) {
  Recorder r;
  r.isByte = true;
  CommitCheck(r, 0x0101, 1);
  EXPECT_EQ(r.Text(), "null, begin 22, set 257 1 q256, show, end");
  r.calls.clear();
  EXPECT_FALSE(CommitChoice(r, 0x0101, "Soft", "Soft"));  // the same text is no step
  EXPECT_TRUE(r.calls.empty());
  EXPECT_TRUE(CommitChoice(r, 0x0101, "Soft", "Hard"));
  EXPECT_EQ(r.calls.front(), "null");
  EXPECT_EQ(r.calls.back(), "end");
}

TEST(WidgetEdits, ASliderDragIsOneGroupEndedWithItsNotice) {
  Recorder r;
  SliderLogic slider(0x0102, false);
  slider.SetRange(0, 100);
  slider.OnTrack(r, 5, 10);
  slider.OnTrack(r, 5, 20);
  slider.OnTrack(r, 5, 15);
  slider.OnTrack(r, kTrackEnd, 15);
  EXPECT_EQ(r.Text(),
            "null, begin 22, set 258 10 q128, set 258 20 q128, set 258 15 q128, notice 14, show, "
            "end");
  // A release with no move still closes a group (the editor drops it empty).
  r.calls.clear();
  slider.OnTrack(r, kTrackEnd, 15);
  EXPECT_EQ(r.Text(), "null, begin 22, notice 14, show, end");
}

TEST(WidgetEdits, SliderValuesTruncateTowardZeroAndBoundsRoundHalfAway) {
  SliderLogic slider(0x0102, false);
  slider.SetHundredths(true);
  slider.SetRange(-4.5, 4.5);
  EXPECT_EQ(slider.IntegerAt(290), 2);
  EXPECT_EQ(slider.IntegerAt(-290), -2);
  EXPECT_EQ(slider.MinimumTick(), -450);
  const struct {
    double stored, checked;
  } cases[] = {{-7, -5}, {-5, -5}, {0, 0}, {4.9, 4.9}, {5, 5}, {6, 5}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(slider.CheckRange(c.stored), c.checked) << c.stored;
  // A drag past the range sends the bound.
  Recorder r;
  slider.SetHundredths(false);
  slider.SetRange(0, 10);
  slider.OnTrack(r, 5, 99);
  EXPECT_EQ(r.calls.back(), "set 258 10 q128");
}

TEST(WidgetEdits, ACancelledPickAbandonsItsGroupSoTheNextEditIsKept) {
  Recorder r;
  ContinuousEdit pick(0x0201);
  const int32_t colour = 7;
  pick.Move(r, &colour);
  pick.Cancel(r);
  EXPECT_EQ(r.Text(), "null, begin 22, set 513 7 q128, abandon, show");
  EXPECT_FALSE(pick.IsOpen());
  // A cancel with nothing moved leaves the editor alone.
  r.calls.clear();
  pick.Cancel(r);
  EXPECT_TRUE(r.calls.empty());
}

TEST(WidgetEdits, NumberEditsFilterKeysAndCommitTheirOwnKind) {
  NumberEditLogic integer(0x0108, false), real(0x010A, true);
  integer.SetRange(0, 50);
  real.SetDecimals(2);
  real.SetRange(-1, 1);
  const struct {
    NumberEditLogic* edit;
    char32_t ch;
    bool ctrl, accepted;
  } keys[] = {{&integer, '7', false, true}, {&integer, 'a', false, false},
              {&integer, '-', false, false}, {&integer, '.', false, false},
              {&integer, 'v', true, true},  {&real, '-', false, true},
              {&real, '.', false, true},    {&real, '\b', false, true}};
  for (const auto& k : keys) EXPECT_EQ(k.edit->AcceptsChar(k.ch, k.ctrl), k.accepted) << char(k.ch);
  Recorder r;
  EXPECT_FALSE(integer.Commit(r));  // nothing typed
  integer.Typed("73");
  EXPECT_TRUE(integer.Commit(r));
  EXPECT_EQ(r.Text(), "null, begin 22, set 264 50 q256, show, end");  // clamped
  r.calls.clear();
  integer.Typed("x");
  EXPECT_FALSE(integer.Commit(r));
  EXPECT_EQ(r.Text(), "show");  // unreadable text: the stored value comes back
  EXPECT_EQ(real.TextForFloat(0.126f), "0.13");
  integer.SetScale(100);
  EXPECT_EQ(integer.TextForInteger(-3), "-300");
}

TEST(ControlsNotices, TimeNoticesGiveACodeAndQualityEvenOutOfOrder) {
  struct Case {
    long reason;
    uint32_t flags;
    int16_t code, quality;
  };
  const Case cases[] = {
      {kNoticeTimeSet, 0, 1, 256},          // not tracking
      {kNoticeTrackingEnds, 0, 17, 256},    // an end without a beginning is still defined
      {kNoticeTrackingEnds, 16, 13, 256},
      {kNoticeTrackingBegins, 16, 12, 128},
      {kNoticeTimeSet, 32, 19, 128},        // while tracking: reduced
      {kNoticeTimeSet, 4 | 16, 18, 256},    // bit 4 asks for full quality
      {kNoticeTrackingEnds, 0, 17, 256},
      {kNoticeTimeSet, 0, 1, 256},
  };
  TimeNoticeState state(256);
  for (const Case& c : cases) {
    auto action = state.OnNotice(c.reason, c.flags);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->changeCode, c.code) << c.reason << " " << c.flags;
    EXPECT_EQ(action->quality, c.quality) << c.reason << " " << c.flags;
  }
  EXPECT_FALSE(state.OnNotice(4029, 0));
  TimeNoticeState reduced(128);
  EXPECT_EQ(reduced.OnNotice(kNoticeTrackingBegins, 0)->quality, 1);
}

TEST(WidgetTables, BaseAttributesClassNamesAndSmallFormats) {
  WidgetBaseState state;
  const struct {
    int16_t code;
    bool handled;
  } attributes[] = {{5, true}, {6, false}, {7, true}, {8, true}, {9, false},
                    {10, false}, {11, false}, {12, true}, {13, true}};
  for (const auto& a : attributes) EXPECT_EQ(ApplyBaseAttribute(state, a.code, 0), a.handled) << a.code;
  EXPECT_FALSE(state.enabled);
  EXPECT_FALSE(state.visible);
  // Values that carry addresses keep every bit.
  ApplyBaseAttribute(state, 12, intptr_t(0x0102));
  EXPECT_EQ(state.nextFocus, 0x0102);

  EXPECT_EQ(WidgetClassNames().size(), 12u);
  EXPECT_EQ(FindWidgetClass("WIDGETSLIDER"), 1u);
  EXPECT_EQ(FindWidgetClass("widgetrichtextedit"), 11u);
  EXPECT_FALSE(FindWidgetClass("WidgetSliders"));

  EXPECT_EQ(SplitChoices("Soft#Hard##Mixed"), (std::vector<std::string>{"Soft", "Hard", "Mixed"}));
  EXPECT_EQ(ComboDropHeight(2), 200);
  EXPECT_EQ(ComboDropHeight(7), 250);
  EXPECT_EQ(DecibelText(256), "0.0");
  EXPECT_EQ(DecibelText(512), "6.0");
  EXPECT_FALSE(DecibelText(0));
  EXPECT_EQ(PageOfControl(0x0203), 2);
  EXPECT_EQ(PageOfControl(0x0003), 1);
  EXPECT_EQ(ControlOnPage(0x0203), 3);
}

}  // namespace
