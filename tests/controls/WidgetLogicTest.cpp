// The widgets' edits as steps of the editor, the director's time notices
// and the small tables the pages live by, without any window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "controls/AudioControls.h"
#include "controls/ControlsNotices.h"
#include "controls/DialLogic.h"
#include "controls/PickerLogic.h"
#include "controls/RichTextFormat.h"
#include "controls/RichTextLogic.h"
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
  // The value arrives untyped, so the two flags tell how to read it. Null has to be handled first,
  // since both readings dereference the pointer; its line leaves out the id and the quality.
  void SetAtCurrentTime(int16_t id, const void* value, int16_t quality) override {
    if (!value) {
      calls.push_back("set-null");
      return;
    }
    int32_t v = 0;
    // Reading a single byte keeps a one-byte value from being read past its end. With the flag
    // off, the value must supply four bytes.
    if (isByte)
      v = *static_cast<const uint8_t*>(value);
    else
      std::memcpy(&v, value, sizeof v);
    // v holds the float's bits here, not its number. They are copied back into a float and kept as
    // truncated hundredths, so 90.0 is recorded as 9000.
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
  // The id 0x0101 appears as 257 in the recorded line. A single commit goes out at quality 256,
  // while the drags further down use the 128 of PreviewQuality.
  CommitCheck(r, 0x0101, 1);
  EXPECT_EQ(r.Text(), "null, begin 22, set 257 1 q256, show, end");
  r.calls.clear();
  EXPECT_FALSE(CommitChoice(r, 0x0101, "Soft", "Soft"));  // the same text is no step
  EXPECT_TRUE(r.calls.empty());
  EXPECT_TRUE(CommitChoice(r, 0x0101, "Soft", "Hard"));
  // Only the two ends are compared; with isByte set, the recorder keeps no more than one byte of
  // the value between them.
  EXPECT_EQ(r.calls.front(), "null");
  EXPECT_EQ(r.calls.back(), "end");
}

TEST(WidgetEdits, ASliderDragIsOneGroupEndedWithItsNotice) {
  Recorder r;
  SliderLogic slider(0x0102, false);
  slider.SetRange(0, 100);
  // The first move opens the group and later ones add to it, moves back included: 20 and then 15
  // are both sent. kTrackEnd sends no further value, just the notice, the refresh and the end.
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
  // Positions now count hundredths, so 290 stands for 2.9 and IntegerAt drops the fraction, giving
  // 2, or -2 below zero. The lower bound -4.5 sits at tick -450.
  slider.SetHundredths(true);
  slider.SetRange(-4.5, 4.5);
  EXPECT_EQ(slider.IntegerAt(290), 2);
  EXPECT_EQ(slider.IntegerAt(-290), -2);
  EXPECT_EQ(slider.MinimumTick(), -450);
  // The bounds -4.5 and 4.5 are rounded to -5 and 5 before the comparison. That is why 4.9 passes
  // unchanged although it is above 4.5, while -7 and 6 come back as -5 and 5.
  const struct {
    double stored, checked;
  } cases[] = {{-7, -5}, {-5, -5}, {0, 0}, {4.9, 4.9}, {5, 5}, {6, 5}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(slider.CheckRange(c.stored), c.checked) << c.stored;
  // A drag past the range sends the bound.
  Recorder r;
  // With hundredths off a position is the value itself, so 99 meets the bound 10. With them on it
  // would mean 0.99 and lie inside the range.
  slider.SetHundredths(false);
  slider.SetRange(0, 10);
  slider.OnTrack(r, 5, 99);
  EXPECT_EQ(r.calls.back(), "set 258 10 q128");
}

TEST(WidgetEdits, ACancelledPickAbandonsItsGroupSoTheNextEditIsKept) {
  Recorder r;
  // The target comes with each call, and the group opens at the first Move. Cancel abandons that
  // group instead of ending it, then has the current value shown again.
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
  // The ranges are already set when these keys are tried: '-' is refused by the edit for 0 to 50
  // and accepted by the one for -1 to 1. Ctrl with 'v' has to pass although a plain letter does
  // not, or pasting would be blocked.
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
  // The calls are not cleared after this, so the full text compared below also shows that a commit
  // with nothing typed sends nothing, not even a null task.
  EXPECT_FALSE(integer.Commit(r));  // nothing typed
  integer.Typed("73");
  EXPECT_TRUE(integer.Commit(r));
  EXPECT_EQ(r.Text(), "null, begin 22, set 264 50 q256, show, end");  // clamped
  r.calls.clear();
  integer.Typed("x");
  EXPECT_FALSE(integer.Commit(r));
  EXPECT_EQ(r.Text(), "show");  // unreadable text: the stored value comes back
  // Pasted numbers no range holds are unreadable too.
  for (const char* pasted : {"inf", "-inf", "nan", "1e999"}) {
    r.calls.clear();
    real.Typed(pasted);
    EXPECT_FALSE(real.Commit(r)) << pasted;
    EXPECT_EQ(r.Text(), "show") << pasted;
  }
  EXPECT_EQ(real.TextForFloat(0.126f), "0.13");
  // The shown number is the stored one times the scale, -3 * 100 = -300. The range 0 to 50 limits
  // what is committed, not what is shown.
  integer.SetScale(100);
  EXPECT_EQ(integer.TextForInteger(-3), "-300");
}

TEST(WidgetEdits, AFloatEditWithoutDecimalsRoundsHalvesAwayFromZero) {
  NumberEditLogic real(0x010A, true);
  real.SetDecimals(0);
  // The usual printf rounding takes an exact half to the even neighbour and would show 2.5 as 2
  // and 0.5 as 0. These halves are exact in binary, so the rows tell the two ways of rounding
  // apart.
  const struct {
    float stored;
    const char* shown;
  } cases[] = {{2.5f, "3"}, {-2.5f, "-3"}, {0.5f, "1"}, {2.4f, "2"}, {3.5f, "4"}};
  for (const auto& c : cases) EXPECT_EQ(real.TextForFloat(c.stored), c.shown) << c.stored;
  // The scale is applied before the rounding: 0.25 * 10 is 2.5, shown as 3. Rounding first would
  // give 0.
  real.SetScale(10);
  EXPECT_EQ(real.TextForFloat(0.25f), "3");
}

TEST(ControlsNotices, TimeNoticesGiveACodeAndQualityEvenOutOfOrder) {
  struct Case {
    long reason;
    uint32_t flags;
    int16_t code, quality;
  };
  // The rows share one state and must run in this order. Tracking begins in the fourth row, which
  // lowers the fifth to quality 128; the end in the seventh row lets the last one return to 256.
  const Case cases[] = {
      {kNoticeCurrentTime, 0, 1, 256},        // not tracking
      {kNoticeEndTracking, 0, 17, 256},       // an end without a beginning is still defined
      {kNoticeEndTracking, 16, 13, 256},      //
      {kNoticeBeginTracking, 16, 12, 128},    //
      {kNoticeCurrentTime, 32, 19, 128},      // while tracking: reduced
      {kNoticeCurrentTime, 4 | 16, 18, 256},  // bit 4 asks for full quality
      {kNoticeEndTracking, 0, 17, 256},       //
      {kNoticeCurrentTime, 0, 1, 256},        //
  };
  TimeNoticeState state(256);
  for (const Case& c : cases) {
    auto action = state.OnNotice(c.reason, c.flags);
    // This check is fatal because the next lines dereference the optional.
    ASSERT_TRUE(action);
    EXPECT_EQ(action->changeCode, c.code) << c.reason << " " << c.flags;
    EXPECT_EQ(action->quality, c.quality) << c.reason << " " << c.flags;
  }
  EXPECT_FALSE(state.OnNotice(4029, 0));
  // The quality while tracking depends on the one given at construction: 256 drops to 128 in the
  // rows above, and 128 drops to 1 here.
  TimeNoticeState reduced(128);
  EXPECT_EQ(reduced.OnNotice(kNoticeBeginTracking, 0)->quality, 1);
}

TEST(WidgetTables, BaseAttributesClassNamesAndSmallFormats) {
  WidgetBaseState state;
  // The codes are all applied to one state with the value 0, which is why enabled and visible are
  // both off after the loop. The result tells whether a code was handled.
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
  // Names match in any case but must match whole, so one extra letter finds nothing. Index 11 is
  // the last of the 12 names.
  EXPECT_EQ(FindWidgetClass("WIDGETSLIDER"), 1u);
  EXPECT_EQ(FindWidgetClass("widgetrichtextedit"), 11u);
  EXPECT_FALSE(FindWidgetClass("WidgetSliders"));

  // Two separators in a row give no empty choice.
  EXPECT_EQ(SplitChoices("Soft#Hard##Mixed"), (std::vector<std::string>{"Soft", "Hard", "Mixed"}));
  EXPECT_EQ(ComboDropHeight(2), 200);
  EXPECT_EQ(ComboDropHeight(7), 250);
  // Level 256 is unity, 0 dB. Twice that is 20 * log10(2) = 6.02, shown with one decimal. Level 0
  // has no finite decibel value, so no text comes back.
  EXPECT_EQ(DecibelText(256), "0.0");
  EXPECT_EQ(DecibelText(512), "6.0");
  EXPECT_FALSE(DecibelText(0));
  // The high byte is the page and the low byte the control on it, so 0x0203 is control 3 of page
  // 2. A high byte of 0 counts as page 1.
  EXPECT_EQ(PageOfControl(0x0203), 2);
  EXPECT_EQ(PageOfControl(0x0003), 1);
  EXPECT_EQ(ControlOnPage(0x0203), 3);
}

}  // namespace

namespace {

// The audio page's editor calls, as lines.
class AudioRecorder final : public controls::AudioTarget {
 public:
  void PostNullTask() override { calls += "null "; }
  void SetClipPan(int32_t n, int32_t o) override { calls += "pan " + Pair(n, o); }
  void SetClipVolume(int32_t n, int32_t o) override { calls += "clip " + Pair(n, o); }
  void SetTrackVolume(int32_t n, int32_t o) override { calls += "track " + Pair(n, o); }
  void SetAudioControls() override { calls += "reset "; }
  void RebuildChangeTimes() override { calls += "rebuild "; }
  // The new value comes first, then the old one. The trailing blank separates the calls, so the
  // expected texts end in a blank too.
  static std::string Pair(int32_t n, int32_t o) {
    return std::to_string(n) + "<-" + std::to_string(o) + " ";
  }
  std::string calls;
};

TEST(AudioPage, SliderReportsEditOnlyChangedValuesAfterANullTask) {
  // The fields are the track volume, the clip volume and the pan, as the old values in the
  // expected calls show. The last two are empty when there is no clip.
  AudioLevels withClip{300, 256, 0};
  AudioLevels noClip{300, std::nullopt, std::nullopt};
  struct Case {
    int32_t item;
    float reported;
    const AudioLevels* levels;
    bool edited;
    const char* calls;
  };
  // A report is rounded to a whole number, halves away from zero, and then compared with the held
  // value: -64.5 becomes -65, while 0.4 becomes the 0 already held. An unchanged pan makes no call
  // at all, whereas an unchanged track volume still rebuilds the change times.
  const Case cases[] = {
      {kPanItem, -64.5f, &withClip, true, "null pan -65<-0 rebuild "},
      {kPanItem, 0.4f, &withClip, false, ""},  // the value the model holds: no step
      {kClipVolumeItem, 511.6f, &withClip, true, "null clip 512<-256 rebuild "},
      {kTrackVolumeItem, 300.2f, &withClip, false, "rebuild "},
      {kTrackVolumeItem, 0, &withClip, true, "null track 0<-300 rebuild "},
      {kPanItem, 20, &noClip, false, ""},  // clip controls without a clip do nothing
      {kTrackVolumeItem, 256, &noClip, true, "null track 256<-300 rebuild "},
  };
  for (const Case& c : cases) {
    AudioRecorder r;
    EXPECT_EQ(ReportAudioSlider(r, c.item, c.reported, *c.levels), c.edited) << c.calls;
    EXPECT_EQ(r.calls, c.calls);
  }
  AudioRecorder r;
  ResetAudioControls(r);
  EXPECT_EQ(r.calls, "null reset ");
  // Pan is shown as a percentage of 128, so 64 * 100 / 128 = 50.
  EXPECT_EQ(PanText(-128), "-100");
  EXPECT_EQ(PanText(64), "50");
}

TEST(AudioPage, TypedReadoutTextGivesTheSlidersValue) {
  // Each text is read in two ways. As decibels the level is 256 * 10^(dB / 20), limited to 0 to
  // 512: -6 gives 128.3, kept as 128, and 20 would give 2560. As a percentage the pan is the
  // number * 128 / 100: 20 gives 25.6, so 26, and -64 gives -81.92, so -82. A trailing dB is
  // accepted, but another letter is not, and -inf is a level without being a pan.
  const struct {
    const char* text;
    std::optional<int32_t> level, pan;
  } cases[] = {
      {"-6", 128, -8},           // -6 dB is half the level
      {"0", 256, 0},             //
      {"0.0 dB", 256, 0},        // as the readout shows it
      {"+6.02", 512, 8},         //
      {"20", 512, 26},           // limited to the slider's range
      {"-100", 0, -128},         //
      {"-inf dB", 0, std::nullopt},
      {"100", 512, 128},         //
      {"-64", 0, -82},           //
      {"", std::nullopt, std::nullopt},
      {"loud", std::nullopt, std::nullopt},
      {"3x", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LevelOfDecibelText(c.text), c.level) << c.text;
    EXPECT_EQ(PanOfText(c.text), c.pan) << c.text;
  }
}

}  // namespace

namespace {

TEST(ControlsKeys, KeysAndEditCommandsGoWhereTheFocusedControlSays) {
  // Capture outranks the class: Enter in an edit commits, but goes to the sheet once captured. A
  // rich edit keeps the main Enter for itself and gives up the keypad's. The decimal key stays
  // with an edit, while a button or no focus at all leaves the key to the accelerators. Class
  // names match in any case.
  const struct {
    const char* focused;
    bool enter, decimal, extended, captured;
    KeyRoute route;
  } keys[] = {
      {"Edit", true, false, false, false, KeyRoute::kCommitAll},
      {"RichEdit", true, false, false, false, KeyRoute::kToControl},
      {"richedit", true, false, true, false, KeyRoute::kCommitAll},  // keypad Enter
      {"edit", true, false, false, true, KeyRoute::kToSheet},
      {"edit", false, true, false, false, KeyRoute::kToControl},
      {"button", false, true, false, false, KeyRoute::kAccelerators},
      {nullptr, false, false, false, false, KeyRoute::kAccelerators},
  };
  for (const auto& k : keys)
    EXPECT_EQ(RouteKey(k.focused, k.enter, k.decimal, k.extended, k.captured), k.route)
        << (k.focused ? k.focused : "none");
  // An empty result means that the command has no message for the focused control. That holds for
  // a combobox, and for 57644 even in an edit.
  EXPECT_EQ(RouteEditCommand(57637, "EDIT", false), EditMessage::kPaste);
  EXPECT_EQ(RouteEditCommand(57642, "richedit", false), EditMessage::kSelectAll);
  EXPECT_EQ(RouteEditCommand(57643, "edit", true), EditMessage::kUndo);
  EXPECT_EQ(RouteEditCommand(57644, "edit", false), std::nullopt);
  EXPECT_EQ(RouteEditCommand(57634, "combobox", true), std::nullopt);
}

}  // namespace

namespace {

TEST(Pickers, EncodingsAreasAndTheOpacityScale) {
  // An 8-bit component is widened by multiplying by 256, so 255 becomes 65280 and not 65535.
  EXPECT_EQ(ColourFromPixel(255, 255, 255), (ColourValue{65280, 65280, 65280}));
  EXPECT_EQ(ShownComponent(65280, true), 255);
  EXPECT_EQ(ShownComponent(0, false), 64);
  // Means drop the fraction: 1 and 2 give 1, and the opacities 0 and 255 give 127.
  EXPECT_EQ(MeanColour({1, 3, 65280}, {2, 4, 0}), (ColourValue{1, 3, 32640}));
  EXPECT_EQ(MeanOpacity(0, 255), 127);
  // In a 32 by 32 area, 1 lies towards the top left, 2 towards the bottom right, and 3 in the
  // middle stands for both. The other two corners belong to neither and give 0.
  const struct {
    int32_t x, y;
    int target;
  } points[] = {{16, 16, 3}, {2, 2, 1}, {30, 30, 2}, {9, 9, 3}, {30, 2, 0}, {2, 30, 0}, {22, 5, 1}};
  for (const auto& p : points) EXPECT_EQ(DualTargetAt(32, 32, p.x, p.y), p.target) << p.x << "," << p.y;
  // Between 4 and 259 the opacity is 259 - y, so 130 gives 129; positions beyond either end are
  // held at 255 or 0. On the right side the value passed in comes back whatever y is.
  const struct {
    int32_t y;
    bool right;
    int32_t value;
  } scale[] = {{4, false, 255}, {0, false, 255}, {259, false, 0}, {300, false, 0},
               {130, false, 129}, {130, true, 77}};
  for (const auto& s : scale) EXPECT_EQ(OpacityAt(s.y, s.right, 77), s.value) << s.y;
  EXPECT_EQ(OpacityPercentText(255), "100%");
  EXPECT_EQ(OpacityPercentText(128), "50%");
}

TEST(Pickers, APickCommitsOnlyAChangeAndNeverLeavesAGroupOpen) {
  const ColourValue start{256, 512, 768}, other{65280, 0, 0};
  struct Case {
    bool moveAway, moveBack, accepted, committed;
    const char* ending;
  };
  // What counts is the last value, not whether there was a move: going away and back is abandoned.
  // The fourth row moves nothing and still expects a null task and an abandon, so this session's
  // group does not wait for a Move.
  const Case cases[] = {
      {true, false, true, true, "notice 17, show, end"},
      {true, true, true, false, "abandon, show"},  // the same colour at the end
      {true, false, false, false, "abandon, show"},  // cancelled
      {false, false, true, false, "abandon, show"},
  };
  for (const Case& c : cases) {
    Recorder r;
    PickSession pick(r, 0x0202, &start, sizeof start);
    if (c.moveAway) pick.Move(&other);
    if (c.moveBack) pick.Move(&start);
    EXPECT_EQ(pick.Finish(c.accepted), c.committed);
    EXPECT_EQ(r.calls.front(), "null");
    std::string tail;
    // A commit ends in three calls and an abandoned pick in two. The subtraction is unsigned, so
    // it relies on at least that many calls having been recorded.
    for (size_t i = r.calls.size() - (c.committed ? 3 : 2); i < r.calls.size(); ++i)
      tail += (tail.empty() ? "" : ", ") + r.calls[i];
    EXPECT_EQ(tail, c.ending);
    EXPECT_FALSE(pick.Finish(true));  // once only
  }
}

}  // namespace

namespace {

TEST(RichText, TypingBecomesOneStepAfterAQuietSpell) {
  Recorder r;
  RichTextLogic text(r, 0x0205);
  // Three quick letters, the tick count wrapping between them.
  const uint32_t start = 0xFFFFFF00u;
  EXPECT_TRUE(text.OnChanged(start));
  EXPECT_FALSE(text.OnChanged(start + 100));
  EXPECT_FALSE(text.OnChanged(start + 300));  // past the wrap
  EXPECT_FALSE(text.OnTimer(start + 550));    // 250 ms quiet
  EXPECT_TRUE(r.calls.empty());
  EXPECT_TRUE(text.OnTimer(start + 600));
  EXPECT_EQ(r.Text(), "null, begin 22, set-null, show, end");
  EXPECT_FALSE(text.IsTimerRunning());
  EXPECT_FALSE(text.OnTimer(start + 1000));  // nothing waits
  // A change at tick 0 is a change like any other.
  r.calls.clear();
  text.OnChanged(0);
  // Losing the focus commits at once, with as many calls as the timer makes, so text typed just
  // before leaving is not lost.
  EXPECT_TRUE(text.OnFocusLost());  // focus leaves before the quiet spell
  EXPECT_EQ(r.calls.size(), 5u);
  // The program's own filling never starts the timer nor tells of selections.
  {
    // The guard works for as long as it lives. The braces end it before the last checks, where
    // selection changes are reported again.
    RichTextLogic::ProgramChange filling(text);
    EXPECT_FALSE(text.OnChanged(10));
    EXPECT_FALSE(text.OnSelectionChanged());
  }
  EXPECT_FALSE(text.IsWaiting());
  EXPECT_TRUE(text.OnSelectionChanged());
}

TEST(RichText, ActivationPendingClickAndMenu) {
  Recorder r;
  RichTextLogic text(r, 0x0205);
  EXPECT_TRUE(text.OnActivate(2, true));  // caret to the start, click pending
  EXPECT_FALSE(text.OnActivate(1, true));  // already active
  EXPECT_TRUE(text.TakePendingClick());
  EXPECT_FALSE(text.TakePendingClick());  // sent once only
  text.OnChanged(5);
  text.OnActivate(0, false);  // leaving the page commits
  EXPECT_FALSE(text.IsWaiting());
  EXPECT_EQ(r.calls.back(), "end");
  // The page was left just above, so it is the false second argument that keeps this activation
  // from asking for the caret move.
  EXPECT_FALSE(text.OnActivate(2, false));
  // The last three arguments are the text's length and the two ends of the selection. From 0 to 4
  // of 4 nothing is left to select; from 2 to 2 the selection is empty, so cut, copy and clear
  // have nothing to work on.
  const RichTextMenu all = RichTextMenuState(true, false, 4, 0, 4);
  EXPECT_TRUE(all.undo && all.cut && all.copy && all.clear);
  EXPECT_FALSE(all.paste || all.selectAll);  // everything is already selected
  const RichTextMenu none = RichTextMenuState(false, true, 4, 2, 2);
  EXPECT_FALSE(none.undo || none.cut || none.copy || none.clear);
  EXPECT_TRUE(none.paste && none.selectAll);
}

}  // namespace

namespace {

TEST(Dial, PointerAnglesSnapToFiveDegreesAndCountTurns) {
  int q = 0;
  // y grows downwards, so a negative dy points up and gives 90 degrees. The angle comes back in
  // radians and the quadrant through the pointer.
  struct {
    int32_t dx, dy;
    int quadrant;
    double degrees;
  } points[] = {{10, 0, 1, 0}, {0, -10, 1, 90}, {-10, 0, 2, 180}, {0, 10, 4, 270}, {-10, 10, 3, 225},
                {10, 10, 4, 315}, {0, 0, 1, 90}};  // the centre's column counts as right
  for (const auto& p : points) {
    const double a = DialPointAngle(p.dx, p.dy, &q);
    EXPECT_EQ(q, p.quadrant) << p.dx << "," << p.dy;
    EXPECT_NEAR(a * 180 / kDialPi, p.degrees, 0.01) << p.dx << "," << p.dy;
  }
  DialLogic dial;
  dial.SetCentre(0, 0);
  dial.Normalise(0);
  EXPECT_EQ(dial.AngleAt(100, -13), 5);   // 7.4 degrees
  EXPECT_EQ(dial.AngleAt(100, -14), 10);  // 7.97 degrees
  // One and a half turns counter-clockwise from 0 ends at 540.
  const int32_t round[][2] = {{0, -10}, {-10, 0}, {0, 10}, {10, 10}, {10, -1}, {0, -10}, {-10, 0}};
  float angle = 0;
  for (const auto& p : round) angle = dial.AngleAt(p[0], p[1]);
  EXPECT_EQ(angle, 540);
  // Back the other way below 0.
  dial.Normalise(0);
  dial.AngleAt(10, -1);
  EXPECT_EQ(dial.AngleAt(10, 10), -40);  // -45 snaps toward zero
  EXPECT_EQ(DialLogic::LimitTyped(5e9), 1e9f);
  EXPECT_EQ(DialLogic::LimitTyped(-5e9), -1e9f);
  EXPECT_EQ(DialLogic::LimitTyped(362.4), 362.4f);
}

TEST(Dial, ADragIsOneStepAndACancelLeavesNothing) {
  Recorder r;
  r.isFloat = true;
  DialLogic dial;
  dial.SetCentre(0, 0);
  {
    DialDrag drag(r, dial, 0x010F, 0);
    // Begin already sends the angle under the pointer, 90 degrees, recorded as 9000. The release
    // repeats the last value at quality 256, because the drag's own values went out at 128.
    drag.Begin(0, -10);
    EXPECT_TRUE(drag.Feed(DialInput::Move, -10, 0));
    EXPECT_FALSE(drag.Feed(DialInput::LeftUp));
    EXPECT_TRUE(drag.Accepted());
    EXPECT_EQ(drag.Value(), 180);
  }
  EXPECT_EQ(r.Text(),
            "null, begin 22, set 271 9000 q128, set 271 18000 q128, set 271 18000 q256, show, end");
  r.calls.clear();
  for (DialInput cancel : {DialInput::Escape, DialInput::RightButton, DialInput::LeftDown,
                           DialInput::SystemKey, DialInput::CaptureLost}) {
    DialDrag drag(r, dial, 0x010F, 45);
    // Begin has moved the value to 90 by now, so each way of cancelling has to bring back the 45
    // the drag was made with.
    drag.Begin(0, -10);
    EXPECT_FALSE(drag.Feed(cancel));
    EXPECT_FALSE(drag.Accepted());
    EXPECT_EQ(drag.Value(), 45);
    EXPECT_EQ(r.calls.back(), "show");
    EXPECT_EQ(r.calls[r.calls.size() - 2], "abandon");
    r.calls.clear();
  }
}

TEST(Pickers, TheOpacityScaleWaitsForThePointerAndTargetsPickTheirValues) {
  OpacityTrack track(100);
  EXPECT_FALSE(track.Move(-5, 40, 60, 269));  // not inside yet: ignored
  EXPECT_EQ(track.Restore(), 100);             // Escape before entering: the start value
  EXPECT_EQ(track.Move(10, 4, 60, 269), 255);
  EXPECT_EQ(track.Move(10, 259, 60, 269), 0);
  EXPECT_EQ(track.Move(10, 300, 60, 269), 0);
  EXPECT_EQ(track.Move(45, 100, 60, 269), 100);  // the right half: the value on entering
  EXPECT_EQ(track.Move(10, 200, 60, 269), 59);
  // Moves through 255, 0 and 59 have not overwritten the value held on entering.
  EXPECT_EQ(track.Restore(), 100);
  const ColourValue white = ColourFromPixel(255, 255, 255), black{};
  for (int target : {0, 1, 2, 3}) {
    // Both halves start afresh for each target, so a write to the wrong one shows. Target 0 must
    // change neither and 3 both.
    ColourValue pair[2] = {black, black};
    SetTargetColour(pair, target, white);
    EXPECT_EQ(pair[0] == white, target == 1 || target == 3) << target;
    EXPECT_EQ(pair[1] == white, target == 2 || target == 3) << target;
    int32_t opacities[2] = {0, 0};
    SetTargetOpacity(opacities, target, 9);
    EXPECT_EQ(opacities[0] == 9, target == 1 || target == 3) << target;
    EXPECT_EQ(opacities[1] == 9, target == 2 || target == 3) << target;
  }
}

}  // namespace

namespace {

TEST(RichTextFormat, RunListsReadBackAsWritten) {
  TextStyle title;
  title.points = 36;
  title.rgb = 0xFFFF00;
  title.align = TextAlign::Centre;
  TextStyle bold = title;
  bold.bold = true;
  TextStyle odd;
  odd.family = "Serif";
  odd.italic = odd.underline = true;
  odd.align = TextAlign::Right;
  // A tag names just what differs from the run before, and the first run is measured against a
  // default TextStyle. Default text therefore has no tag, and "world" needs nothing but b=1
  // although it is 36 points too. A backslash escapes <, > and itself; a newline stays as it is.
  const struct {
    RunList runs;
    std::string value;
  } cases[] = {
      {{}, ""},
      {{{TextStyle{}, "plain"}}, "plain"},
      {{{title, "Hello "}, {bold, "world"}}, "<s=36;c=FFFF00;a=c>Hello <b=1>world"},
      {{{TextStyle{}, "a<b>\\c\nnext"}, {odd, "x"}}, "a\\<b\\>\\\\c\nnext<f=Serif;i=1;u=1;a=r>x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WriteRunList(c.runs), c.value);
    EXPECT_EQ(ReadRunList(c.value), c.runs) << c.value;
  }
  // Neighbours of one style join; empty runs go.
  EXPECT_EQ(WriteRunList({{title, "a"}, {title, ""}, {title, "b"}}), "<s=36;c=FFFF00;a=c>ab");
  // A style carries on until it is changed, so ending the bold takes an explicit b=0.
  EXPECT_EQ(PlainText(*ReadRunList("<b=1>one <b=0>two")), "one two");
}

TEST(RichTextFormat, ValuesThatBreakTheRulesAreRefused) {
  // One broken tag refuses the whole value instead of being skipped. An unescaped > in the text
  // and a lone backslash at the end break it as well.
  for (const char* bad : {"<", "<b=1", "a>b", "<x=1>t", "<s=0>t", "<s=501>t", "<s=12x>t",
                          "<b=2>t", "<c=FFFF>t", "<c=GGGGGG>t", "<a=j>t", "<b>t", "<b=1;>t",
                          "t\\", "<f=>t", "<f=a=b>t", "<b=1<>t"})
    EXPECT_FALSE(ReadRunList(bad)) << bad;
  EXPECT_TRUE(ReadRunList("<>t"));
}

TEST(RichTextFormat, AValueIsCutToFitItsParameterByWholeCharacters) {
  TextStyle big;
  big.points = 48;
  const RunList runs{{big, "Caf\xC3\xA9 au lait"}};
  EXPECT_EQ(FitRunList(runs, 64), "<s=48>Caf\xC3\xA9 au lait");
  // The limit includes a terminating zero. The tag takes 6 bytes, "Caf" 3 and the accented letter
  // 2, so these 11 bytes need a limit of 12. At 3 not even the tag fits, and the result is empty.
  EXPECT_EQ(FitRunList(runs, 11), "<s=48>Caf");  // not half of the accented letter
  EXPECT_EQ(FitRunList(runs, 12), "<s=48>Caf\xC3\xA9");
  EXPECT_EQ(FitRunList(runs, 13), "<s=48>Caf\xC3\xA9 ");
  EXPECT_EQ(FitRunList(runs, 3), "");
}

}  // namespace

namespace {

TEST(ControlsPlacement, TheSavedPlaceReadsBackAndOtherTextIsRefused) {
  EXPECT_EQ(FormatControlsPlacement({true, -5, 40}), "1,-5,40");
  EXPECT_EQ(ParseControlsPlacement("1,-5,40"), (ControlsPlacement{true, -5, 40}));
  EXPECT_EQ(ParseControlsPlacement("0,10,20"), (ControlsPlacement{false, 10, 20}));
  // The three numbers must fill the text exactly: a fourth field, a trailing blank or another
  // separator refuses it.
  for (const char* bad : {"", "1,2", "1,2,3,4", "a,b,c", "1,2,3 ", "1;2;3"})
    EXPECT_FALSE(ParseControlsPlacement(bad)) << bad;
}

}  // namespace
