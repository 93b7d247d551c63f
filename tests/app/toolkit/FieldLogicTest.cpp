// Number and timecode fields without their windows: parsing, formatting,
// typed-character rules, and the notices of typing, commits and reverts.
#include <gtest/gtest.h>

#include <cmath>

#include "ToolkitTestSupport.h"
#include "app/toolkit/FieldLogic.h"
#include "ui/UiConstants.h"

// Feeds text, characters and keys straight into the field logic objects and reads back their text,
// value and modified state. Where notices matter, a NoticeLog is passed as the owner and the whole
// list of reasons is compared, so an extra or missing notice fails the test just as a wrong one
// does. A field is set up first, then gets the focus, then text, then a commit through focus loss
// or a key. owner.Clear() between phases keeps the notices of one phase out of the next
// comparison.
TEST(TimecodeTextTest, TypedTimecodeIsSplitFromTheEnd) {
  struct Case {
    const char* text;
    short base;
    bool drop;
    long frames;
  } cases[] = {
      {"1234", 30, false, 1234},                        // no separators: a frame count
      {"1:2", 30, false, 32},                           // 00:00:01:02
      {"1:2315", 30, false, 1800 + 23 * 30 + 15},       // 00:01:23:15
      {"12;00;00;00", 30, false, 12L * 3600 * 30},      // any punctuation separates
      {"1.00", 25, false, 25},
      {":::5", 30, false, 5},
      {"99:1:2:3:4", 30, false, 3600L * 30 + 2 * 60 * 30 + 3 * 30 + 4},  // extra fields ignored
      {"abc", 30, false, 0},
      {"", 30, false, 0},
      {"00:01:00;02", 30, true, 1800},                  // drop-frame labels
      {"5", 0, false, 5},                               // no usable base: plain frames
      {"1:2", 0, false, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseTimecodeText(c.text, c.base, c.drop), c.frames) << c.text;
  }
  // Formatting and parsing must undo each other at the edges. 1799 and 1800 lie on either side of
  // the first minute, 17982 is ten drop-frame minutes (10 * 1800 - 9 * 2) and 107892 is six times
  // that, an hour. 2591999 is the last frame of 24 plain hours, but in drop-frame it lies past 24
  // hours, so the hours must not wrap.
  for (long frames : {0L, 29L, 1799L, 1800L, 17982L, 107892L, 2591999L}) {
    for (bool drop : {false, true}) {
      const std::string text = FramesToTimecodeString(frames, 30, drop);
      EXPECT_EQ(ParseTimecodeText(text, 30, drop), frames) << text;
    }
  }
  EXPECT_EQ(FramesToTimecodeString(1800, 30, false), "00:01:00:00");
  // Drop-frame skips the labels 00 and 01 at this minute, so frame 1800, the one after
  // 00:00:59;29, is labelled 02.
  EXPECT_EQ(FramesToTimecodeString(1800, 30, true), "00:01:00;02");
  EXPECT_EQ(FramesToTimecodeString(50, 25, false), "00:00:02:00");
}

TEST(NumberFieldTest, ParsingFormattingAndTheRange) {
  NumberEditLogic f;
  f.Setup(nullptr, 12.5f, -50, 100);
  // Halves round away from zero, 12.5 to 13 and -12.5 to -13; rounding to even would show 12 and
  // -12.
  EXPECT_EQ(f.Text(), "13");
  f.SetValue(-12.5f, true);
  EXPECT_EQ(f.Text(), "-13");
  f.SetRange(0, 100);
  struct Case {
    const char* text;
    float value;
  } cases[] = {{"abc", 0}, {"250", 100}, {"-5", 0}, {"42.7", 42.7f}, {"nan", 0}, {"inf", 0}};
  // Numbers are held to the range of 0 to 100, but text that gives no finite number becomes 0:
  // "inf" must not end up as the maximum.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(f.ParseText(c.text), c.value) << c.text;
  EXPECT_EQ(f.TextLimit(), 3);
}

TEST(NumberFieldTest, TypingNotifiesTheOldAndNewValue) {
  NoticeLog owner;
  NumberEditLogic f;
  f.Setup(&owner, 5, 0, 100);
  f.OnFocusGained();
  f.OnTextEdited("70");
  // ASSERT stops the test here on a mismatch, because the next lines index notices[1] and a
  // shorter list would be read past its end.
  ASSERT_EQ(owner.Reasons(), (std::vector<long>{kNoticeFieldFocus, kNoticeFieldTyped}));
  EXPECT_EQ(owner.notices[1].a, 5);
  EXPECT_EQ(owner.notices[1].b, 70);
  EXPECT_TRUE(f.IsModified());
  // The field's own text is no typing.
  owner.Clear();
  f.SetValue(3, true);
  EXPECT_TRUE(owner.notices.empty());
}

TEST(ReadoutTest, ScaleRangeCharactersAndCommit) {
  NoticeLog owner;
  ReadoutLogic r(-1.0f);
  r.Setup(&owner, 4, 0, 10);
  // The display shows the source times the scale, so with -1 the source range 0 to 10 turns into
  // -10 to 0 and its ends change places.
  EXPECT_FLOAT_EQ(r.GetMin(), -10);
  EXPECT_FLOAT_EQ(r.GetMax(), 0);
  EXPECT_EQ(r.Text(), "-4");
  EXPECT_TRUE(r.IsAcceptedChar('-'));
  EXPECT_TRUE(r.IsAcceptedChar('7'));
  EXPECT_FALSE(r.IsAcceptedChar('.'));
  EXPECT_FALSE(r.OnChar('x', false, false));
  EXPECT_TRUE(r.OnChar('x', true, false)) << "Control characters pass";
  EXPECT_TRUE(r.OnChar(VK_BACK, false, false));
  r.OnFocusGained();
  r.OnTextEdited("-7");
  r.OnFocusLost();
  // The typed -7 is taken back through the scale, -7 / -1 = 7. The commit notice carries this
  // source value too, not the displayed one.
  EXPECT_FLOAT_EQ(r.GetSourceValue(), 7);
  EXPECT_EQ(owner.Reasons(), (std::vector<long>{kNoticeFieldFocus, kNoticeFieldTyped,
                                                kNoticeFieldCommitted}));
  EXPECT_EQ(owner.notices.back().a, 7);
  // Leaving again without typing commits nothing.
  owner.Clear();
  r.OnFocusGained();
  r.OnFocusLost();
  EXPECT_EQ(owner.Reasons(), (std::vector<long>{kNoticeFieldFocus}));

  ReadoutLogic positive(1.0f);
  positive.Setup(nullptr, 1, 0, 10);
  // The sign is accepted by the displayed range, not by the source range: 0 to 10 has no negatives
  // at scale 1, but did at scale -1 above.
  EXPECT_FALSE(positive.IsAcceptedChar('-')) << "no negative values to type";
}

TEST(ReadoutTest, AZeroScaleNeverDivides) {
  ReadoutLogic r(0.0f);
  r.Setup(nullptr, 6, 0, 10);
  EXPECT_EQ(r.Text(), "0");
  r.OnFocusGained();
  r.OnTextEdited("0");
  // Committing would normally divide the typed number by the scale. With a scale of 0 the source
  // cannot be recovered from the display, so it has to keep its 6.
  r.OnFocusLost();
  EXPECT_FLOAT_EQ(r.GetSourceValue(), 6) << "the source stays what it was";
  EXPECT_TRUE(std::isfinite(r.FromDisplay(3)));
}

TEST(FloatReadoutTest, DecimalsAndThePlainForm) {
  FloatReadoutLogic r(2, 1.0f);
  r.Setup(nullptr, 1.5f, -10, 10);
  EXPECT_EQ(r.Text(), "1.50");
  EXPECT_TRUE(r.IsAcceptedChar('.'));
  r.SetPlainFormat(true);
  r.Display(false);
  EXPECT_EQ(r.Text(), "2");
  r.SetPlainFormat(false);
  // With no decimals left to type, the point is refused as well, and 1.5 is shown rounded.
  r.SetDecimals(0, true);
  EXPECT_EQ(r.Text(), "2");
  EXPECT_FALSE(r.IsAcceptedChar('.'));
}

TEST(DecibelReadoutTest, GainShownInDecibels) {
  DecibelReadoutLogic d;
  d.minusInfinityText = [] { return std::string("-Inf"); };
  d.Setup(nullptr, 256, 0, 1024);
  struct Case {
    float gain;
    const char* unfocused;
  } cases[] = {{256, "0.0"}, {512, "6.0"}, {128, "-6.0"}, {0, "-Inf"}, {-5, "-Inf"}};
  for (const Case& c : cases) {
    // A gain of 256 is 0 dB. 512 gives 20 * log10(512 / 256) = 6.02, shown as 6.0. Zero and
    // negative gains have no finite logarithm and show the supplied text instead.
    d.SetValue(c.gain, true);
    EXPECT_EQ(d.Text(), c.unfocused) << c.gain;
  }
  // A comparison with NaN is false, so this line fails for NaN as well as for a finite minimum.
  EXPECT_TRUE(d.GetMin() < -1e30f) << "the range starts at minus infinity, not NaN";
  // A gain of 0 shows -100.0 while focused.
  d.SetValue(0, true);
  d.OnFocusGained();
  EXPECT_EQ(d.Text(), "-100.0");
  d.OnFocusLost();
  // Typing -120 and leaving sets the gain to 0.
  d.SetValue(256, true);
  d.OnFocusGained();
  d.OnTextEdited("-120");
  d.OnFocusLost();
  // The formula alone would give 256 * 10^(-120 / 20) = 0.000256. The exact comparison demands a
  // true 0, which is also what brings the "-Inf" text back.
  EXPECT_EQ(d.GetSourceValue(), 0);
  EXPECT_EQ(d.Text(), "-Inf");
  // Typing 6 gives twice the gain.
  d.OnFocusGained();
  d.OnTextEdited("6.0206");
  d.OnFocusLost();
  EXPECT_NEAR(d.GetSourceValue(), 512, 0.1);
}

TEST(SmpteFieldTest, NoTimeStepsAndTheTextLimit) {
  NoticeLog owner;
  SmpteEditLogic f;
  // Frame 100 is 3 * 30 + 10. The maximum is one frame above it, so the first '+' reaches the
  // limit and the second one meets it.
  f.SetupTimecode(&owner, 100, 0, 101, 30, false);
  EXPECT_EQ(f.Text(), "00:00:03:10");
  EXPECT_GE(f.TextLimit(), 18) << "the no-time text must fit";
  f.OnFocusGained();
  // False keeps the character out of the text: '+' is a command to step, and stepping does not
  // mark the field as modified.
  EXPECT_FALSE(f.OnChar('+', false, false));
  EXPECT_EQ(f.GetValue(), 101);
  EXPECT_FALSE(f.OnChar('+', false, false));
  EXPECT_EQ(f.GetValue(), 101) << "'+' at the maximum leaves the value";
  EXPECT_FALSE(f.IsModified());
  f.ClearValue();
  EXPECT_EQ(f.Text(), kNoTimecodeText);
  // Return after typing rewrites the text and eats the key unless forwarded.
  f.OnTextEdited("1:5");
  // "1:5" is 30 + 5 = 35 frames, written back in full form. True means the key was used up here.
  EXPECT_TRUE(f.OnKeyDown(VK_RETURN, false));
  EXPECT_EQ(f.Text(), "00:00:01:05");
  EXPECT_TRUE(f.WantsSelectAll());
  f.OnTextEdited("2:0");
  f.SetForwardReturnKey(true);
  EXPECT_FALSE(f.OnKeyDown(VK_RETURN, false));
  EXPECT_FALSE(f.OnKeyDown(VK_RETURN, true)) << "read-only: not modified any more";
}

TEST(SmpteViewFieldTest, TypingRulesCommitAndRevert) {
  NoticeLog owner;
  SmpteEditViewLogic f;
  // Both limits are 0, yet values such as 1234 and 30 are accepted below, so equal limits here do
  // not restrict the value.
  f.Setup(&owner, 0, 0, 0);
  f.OnTextEdited("1234");
  EXPECT_EQ(f.ParseText(f.Text()), 1234);
  // This text holds eight digits and three separators, so both limits are reached and one more of
  // either kind is refused.
  f.OnTextEdited("12:34:56:78");
  EXPECT_FALSE(f.OnChar('9', false, false)) << "a ninth digit is refused";
  EXPECT_TRUE(f.OnChar('9', false, true)) << "with a selection it replaces";
  EXPECT_FALSE(f.OnChar(':', false, false)) << "a fourth separator is refused";
  EXPECT_TRUE(f.OnChar(VK_BACK, false, false));
  EXPECT_FALSE(f.OnChar('x', false, false));
  // Tab commits; Escape reverts to the committed value with 8102, no 8103.
  owner.Clear();
  f.OnTextEdited("00:00:01:00");
  EXPECT_TRUE(f.OnKeyDown(VK_TAB));
  EXPECT_EQ(f.GetValue(), 30);
  f.OnTextEdited("00:00:09:00");
  EXPECT_TRUE(f.OnKeyDown(VK_ESCAPE));
  EXPECT_EQ(f.GetValue(), 30);
  EXPECT_EQ(f.Text(), "00:00:01:00");
  EXPECT_EQ(owner.Reasons(), (std::vector<long>{kNoticeFieldTyped, kNoticeFieldCommitted,
                                                kNoticeFieldTyped, kNoticeFieldReverted}));
  EXPECT_EQ(owner.nullTasks, 1) << "a revert empties the undo slot";
  // '+' steps a frame and commits.
  owner.Clear();
  EXPECT_FALSE(f.OnChar('+', false, false));
  EXPECT_EQ(f.GetValue(), 31);
  // A step commits by itself, without a typed notice before it.
  EXPECT_EQ(owner.Reasons(), (std::vector<long>{kNoticeFieldCommitted}));
  EXPECT_FALSE(f.OnKeyDown('A'));
}

TEST(NumberViewFieldTest, RangeCharactersAndFocus) {
  NoticeLog owner;
  NumberEditViewLogic f;
  f.Setup(&owner, 5, -20, 300);
  // Both "-20" and "300" take three characters, so the minus sign counts towards the limit.
  EXPECT_EQ(f.TextLimit(), 3);
  EXPECT_TRUE(f.IsAcceptedChar('-'));
  EXPECT_FALSE(f.IsAcceptedChar('.'));
  EXPECT_EQ(f.ParseText("zz"), 0);
  EXPECT_EQ(f.ParseText("999"), 300);
  f.OnFocusGained();
  EXPECT_EQ(owner.nullTasks, 1);
  EXPECT_EQ(owner.Reasons(), (std::vector<long>{kNoticeFieldFocus}));
  f.OnTextEdited("-500");
  // The typed notice already carries the limited value: -500 arrives as -20 before Return commits
  // it.
  EXPECT_EQ(owner.notices.back().b, -20);
  EXPECT_TRUE(f.OnKeyDown(VK_RETURN));
  EXPECT_EQ(f.GetValue(), -20);
  EXPECT_EQ(f.Text(), "-20");
}
