/*
 * Checks the arithmetic behind the sequencer window as plain functions of numbers, without making
 * a window. Most tests run a table of inputs through one function, with values on both sides of
 * each limit; those that turn times into pixels share a converter where time 0 lies at x 6 and
 * each frame takes 2 pixels. Where a function has an inverse, such as strip position and time,
 * flag id and track, or packed and unpacked state, the test goes there and back. No state passes
 * from one test to another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "editing/NLSequencerTimeConverter.h"
#include "sequencer/SequencerGeometry.h"

using namespace seq;

namespace {

// At 30 frames and the initial zoom a time t lies at x = 6 + 2t.
NLSequencerTimeConverter Converter() { return NLSequencerTimeConverter(30); }

// The left margin of 6 is taken off first, so a length of 6 or a list of 3 leaves nothing to
// scale. The result must still be above zero and finite, or the conversion between strip and time
// would break down.
TEST(OverviewScale, IsAlwaysPositiveAndConversionsStayFinite) {
  NLSequencerTimeConverter c = Converter();
  struct Case {
    int inner, list, lengthX;
  } cases[] = {
      {200, 600, 606},  // ordinary
      {1, 600, 606},    // a strip one pixel wide
      {0, 600, 606},    // no inner width at all
      {200, 600, 6},    // empty sequence
      {200, 6, 6},      // empty sequence, minimised list
      {200, 3, 2},      // list narrower than the margin
  };
  for (const Case& k : cases) {
    SkyScale s = ComputeSkyScale(k.inner, k.list, k.lengthX);
    EXPECT_GT(s.scale, 0.0) << k.inner << " " << k.list << " " << k.lengthX;
    EXPECT_TRUE(std::isfinite(s.scale));
    int32_t t = SkyXToTime(c, s, 50);
    EXPECT_GE(t, 0);
  }
  // 600 document pixels in 200 - 1 strip pixels; x 1 is time 0, the end
  // maps back to the sequence length.
  SkyScale s = ComputeSkyScale(200, 600, 606);
  EXPECT_EQ(TimeToSkyX(c, s, 0), 1);
  // Time 300 lies at document x 606, which is 600 past the margin; squeezed into 199 strip pixels
  // and counted from 1, that is 200.
  EXPECT_EQ(TimeToSkyX(c, s, 300), 200);
  EXPECT_EQ(SkyXToTime(c, s, 200), 300);
  EXPECT_EQ(SkyXToTime(c, s, 1), 0);
}

TEST(OverviewScale, RowsAndFrame) {
  // The results fit the height divided by one more than the rows: 20 / 4 = 5 and 20 / 9 = 2. For 3
  // / 9 the whole quotient would be 0, and one pixel is kept so rows do not vanish.
  EXPECT_EQ(SkyRowHeight(20, 3), 5);
  EXPECT_EQ(SkyRowHeight(20, 8), 2);
  EXPECT_EQ(SkyRowHeight(3, 8), 1);
  EXPECT_EQ(SkyRowHeight(3, 0), 3);
  // Seven more rows add 28 pixels, 4 for each, on top of a fixed 12.
  EXPECT_EQ(SkyMinimumHeight(3), 24);
  EXPECT_EQ(SkyMinimumHeight(10), 52);
  // A sequence of 300 pixels fits in a list of 600, so there is no part to frame; one of 1200 does
  // not fit.
  EXPECT_FALSE(SkyShowsFrame(ComputeSkyScale(200, 600, 306), 600));
  EXPECT_TRUE(SkyShowsFrame(ComputeSkyScale(200, 600, 1206), 600));
}

TEST(TrackListWidth, ReachesTenMinutesPastTheEndAndEveryMark) {
  NLSequencerTimeConverter c = Converter();
  int tenMinutes = 30 * 600;
  EXPECT_EQ(DocumentWidth(c, 800, 100, -1, -1, 0, -1), 6 + 2 * (100 + tenMinutes) + 7);
  // A mark counts as one frame past its own time, hence 40001. It decides the width here because
  // it lies beyond the 18000 frames that an empty sequence gets.
  EXPECT_EQ(DocumentWidth(c, 800, 0, -1, 40000, 0, -1), 6 + 2 * 40001 + 7);
  EXPECT_EQ(DocumentWidth(c, 800, 0, -1, -1, 0, 50000), 6 + 2 * 50001 + 7);
  // The content would need only 6 + 36000 + 7 = 36013 pixels, so the width of the list itself
  // wins.
  EXPECT_EQ(DocumentWidth(c, 100000, 0, -1, -1, 0, -1), 100000);
  int w = DocumentWidth(c, 800, 100, -1, -1, 0, -1);
  EXPECT_EQ(SequenceLengthForWidth(c, w), 100 + tenMinutes);  // the margin of 7 is half-frame pixels
}

TEST(Wheel, SmallDeltasAddUpToWholeNotches) {
  WheelAccumulator wheel;
  // A touchpad: 40 units a step; three steps make one notch of 3 lines.
  EXPECT_EQ(wheel.Add(40, 3, false), 0);
  EXPECT_EQ(wheel.Add(40, 3, false), 0);
  // The third step completes 120 units, a full notch, and gives 3 lines with the sign turned
  // round. Nothing is left over, so the next call starts from zero.
  EXPECT_EQ(wheel.Add(40, 3, false), -3);
  // With the flag set the line count of 3 plays no part: two notches give 60, so 30 for each.
  EXPECT_EQ(wheel.Add(-240, 3, true), 60);
  EXPECT_EQ(wheel.Add(-60, 3, false), 0);
  EXPECT_EQ(wheel.Add(60, 3, false), 0);  // back where it started: no move
}

TEST(TrackCommands, FlagIdsDecodeToTypeAndOrdinal) {
  // Each block of 1000 ids is one flag for one type of track, with sound 1000 above video, and the
  // ordinal is the distance into the block plus one. So 35002 is kind 34000, sound, ordinal 3. The
  // ids just outside, 33999 and 40000, are refused.
  struct Case {
    unsigned id;
    bool ok;
    int kind;
    bool audio;
    int32_t ordinal;
  } cases[] = {{34000, true, 34000, false, 1}, {34004, true, 34000, false, 5},
               {35000, true, 34000, true, 1},  {35002, true, 34000, true, 3},
               {36001, true, 36000, false, 2}, {37000, true, 36000, true, 1},
               {38000, true, 38000, false, 1}, {39999, true, 38000, true, 1000},
               {33999, false, 0, false, 0},    {40000, false, 0, false, 0}};
  for (const Case& k : cases) {
    TrackFlagCommand c{};
    ASSERT_EQ(DecodeTrackFlagCommand(k.id, &c), k.ok) << k.id;
    // For a refused id only the return value is checked, so callers should not count on what the
    // command then holds.
    if (!k.ok) continue;
    EXPECT_EQ(c.kind, k.kind) << k.id;
    EXPECT_EQ(c.audio, k.audio) << k.id;
    EXPECT_EQ(c.ordinal, k.ordinal) << k.id;
  }
  // The label buttons send the same ids back.
  LabelButtonIds v2 = LabelIdsFor(false, 2, 2), a1 = LabelIdsFor(true, 1, 3);
  EXPECT_EQ(v2.name, 34001u);
  EXPECT_EQ(v2.flag1, 38001u);
  EXPECT_EQ(v2.flag8, 36001u);
  EXPECT_EQ(v2.effectRows, 40001u);
  EXPECT_EQ(v2.media, 0u);
  EXPECT_EQ(a1.name, 35000u);
  EXPECT_EQ(a1.flag8, 37000u);
  // This id counts from the third argument, 3, and not from the ordinal, 1: 42000 + 3 - 1. The
  // name and flag ids above follow the ordinal instead.
  EXPECT_EQ(a1.media, 42002u);
  TrackFlagCommand back{};
  ASSERT_TRUE(DecodeTrackFlagCommand(a1.flag1, &back));
  EXPECT_TRUE(back.audio);
  EXPECT_EQ(back.ordinal, 1);
}

TEST(TrackCommands, ShiftClearsOnlyTheLastFlagOfItsType) {
  EXPECT_FALSE(ShiftFlagValue({false, true, false}, 2));  // the only one: cleared
  EXPECT_TRUE(ShiftFlagValue({true, true, false}, 2));    // others have it: set
  EXPECT_TRUE(ShiftFlagValue({false, false, false}, 1));  // none has it: set
  // The index counts from 1, so this asks about the second track, which lacks the flag while the
  // first has it.
  EXPECT_TRUE(ShiftFlagValue({true, false}, 2));
}

TEST(PaneIds, LabelsAndTrackListDiffer) {
  unsigned ids[] = {kRulerId, kTrackLabelsId, kTrackListId, kRibbonBarId, kOverviewBarId, kSizeGripId};
  // Compares each pair once. The bound of 6 is the length of the array, so a new id needs both
  // changed.
  for (size_t i = 0; i < 6; ++i)
    for (size_t j = i + 1; j < 6; ++j) EXPECT_NE(ids[i], ids[j]);
}

TEST(SequencerStateRecord, RoundTripsAndRefusesShortRecords) {
  SequencerState s;
  // Gives each word a different value, so two swapped words would show, and makes the first one
  // negative to test the sign.
  for (size_t i = 0; i < 12; ++i) s.words[i] = int32_t(i * 1000) - 3;
  s.words[SequencerState::kMarkIn] = -1;
  auto bytes = s.Pack();
  EXPECT_EQ(bytes[4], uint8_t(997 & 0xFF));  // little-endian zoom word
  SequencerState back;
  ASSERT_TRUE(SequencerState::Unpack(bytes.data(), bytes.size(), &back));
  EXPECT_EQ(back.words, s.words);
  // Twelve words of four bytes make 48, so 47 is one byte short. A null pointer is refused even
  // with the right size.
  EXPECT_FALSE(SequencerState::Unpack(bytes.data(), 47, &back));
  EXPECT_FALSE(SequencerState::Unpack(nullptr, 48, &back));
}

TEST(RulerPress, Classification) {
  // Mark in at x 100, mark out indicator at x 200.
  struct Case {
    int x, y;
    RulerKeys keys;
    bool inSet, outSet;
    RulerPress want;
  } cases[] = {
      {150, 5, {true, false, true}, true, true, RulerPress::kAudioScrub},
      {150, 25, {true, false, true}, true, true, RulerPress::kAudioScrub},
      {300, 25, {true, false, false}, true, true, RulerPress::kMarkIn},
      {50, 25, {false, true, false}, true, true, RulerPress::kMarkOut},
      {105, 25, {}, true, true, RulerPress::kMarkIn},
      {106, 25, {}, true, true, RulerPress::kMarkRange},
      {199, 25, {}, true, true, RulerPress::kMarkRange},
      {200, 25, {}, true, true, RulerPress::kMarkOut},
      {150, 25, {}, false, false, RulerPress::kMarkIn},
      {150, 25, {}, true, false, RulerPress::kMarkOut},
      {150, 5, {true, false, false}, true, true, RulerPress::kZoomIn},
      {150, 5, {false, true, false}, true, true, RulerPress::kZoomOut},
      {150, 5, {true, true, false}, true, true, RulerPress::kTime},
      {150, 22, {}, true, true, RulerPress::kTime},
  };
  // The marks lie in the lower part of the ruler: y 22 still sets the time and y 25 does not. A
  // mark in at 100 is caught up to 105, from 106 the press takes the range, and at 200 the mark
  // out. With no marks set a press makes the mark in, and with only that one set the mark out.
  for (const Case& k : cases)
    EXPECT_EQ(ClassifyRulerPress(k.x, k.y, k.keys, 100, 200, k.inSet, k.outSet), k.want)
        << k.x << "," << k.y;
}

TEST(RulerTicks, StandOnTheMarginAndCoverTheClip) {
  NLSequencerTimeConverter c = Converter();
  int p = c.GetPixelsPerStep();
  auto ticks = RulerTicks(c, 100, 300);
  ASSERT_FALSE(ticks.empty());
  for (const RulerTick& t : ticks) {
    EXPECT_EQ((t.x - 6) % p, 0);
    EXPECT_TRUE(t.length == 3 || t.length == 4 || t.length == 6);
    // Ticks may run past the right side of the clip area, but by no more than one step of this
    // interval.
    EXPECT_LE(t.x, 300 + c.GetInterval(2) * p);
  }
  auto labels = RulerLabels(c, 0, 300);
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels.front().x, 6);
  EXPECT_EQ(labels.front().time, 0);
  int s = c.GetInterval(3) * p;
  auto later = RulerLabels(c, 10 * s, 12 * s);
  // The labels begin before the area being drawn, so that a text starting to its left is not cut
  // off. With s the spacing, (9s - 6) / s gives 8 for s above 6, so the first label stands at 8s +
  // 6.
  EXPECT_EQ(later.front().x, ((10 * s - s - 6) / s) * s + 6);
}

TEST(BlockLabels, TextByKind) {
  LabelStrings strings{"Picture: %s", "freeze", "%s @%ld"};
  struct Case {
    LabelFacts facts;
    int width;
    std::string want;
  } cases[] = {
      {{LabelFacts::kFiller, "Gap"}, 100, ""},
      {{LabelFacts::kClip, "Beach"}, 15, ""},
      {{LabelFacts::kClip, "Beach"}, 16, "Beach"},
      {{LabelFacts::kPicture, "Logo"}, 100, "Picture: Logo"},
      {{LabelFacts::kTransitionOrEffect, "Cross", "Dissolve"}, 100, "Dissolve (Cross)"},
      {{LabelFacts::kTransitionOrEffect, "dissolve", "Dissolve"}, 100, "dissolve"},
      {{LabelFacts::kSpeedFilter, "Run", "", true, 0.5}, 100, "Run (freeze 50%)"},
      {{LabelFacts::kSpeedFilter, "Run", "", true, 1.0}, 100, "Run (freeze)"},
      {{LabelFacts::kSpeedFilter, "Run", "", false, 2.0}, 100, "Run (200%)"},
      {{LabelFacts::kSpeedFilter, "Run", "", false, 1.0}, 100, "Run"},
      {{LabelFacts::kAudioWithSource, "Voice", "", false, 1.0, 42}, 100, "Voice @42"},
  };
  // A width of 15 is too narrow for text and 16 is enough. A type name is left out when it equals
  // the name apart from case, and a speed of 1.0 adds no percentage.
  for (const Case& k : cases) EXPECT_EQ(BlockLabel(k.facts, strings, k.width), k.want) << k.want;
}

TEST(BlockLabels, LongNamesAreBounded) {
  std::string name(1000, 'x');
  // Texts and numbers come in separate lists, each used up in order by its own kind of
  // placeholder. The result is cut at 255 characters, however long the names are.
  std::string text = FormatBounded("%s (%s %ld%%)", {name, name}, {12});
  EXPECT_EQ(text.size(), 255u);
  EXPECT_EQ(FormatBounded("%s (%ld%%)", {"a"}, {5}), "a (5%)");
}

TEST(WindowArithmetic, PlacementRibbonAndPages) {
  Placement p = DefaultPlacement(1000, 700, 300);
  EXPECT_EQ(p.x, 3);
  EXPECT_EQ(p.y, 306);
  EXPECT_EQ(p.width, 994);
  EXPECT_EQ(p.height, 385);
  // Below y 306 only 94 pixels remain of 400, so the height is held at its minimum of 150.
  EXPECT_EQ(DefaultPlacement(1000, 400, 300).height, 150);
  EXPECT_EQ(RibbonDockedWidth(100, 1000), 100 + 450 + 10);
  // The narrower window gets 372 in place of 450, the same middle part as the floating ribbon
  // below.
  EXPECT_EQ(RibbonDockedWidth(100, 500), 100 + 372 + 10);
  EXPECT_EQ(RibbonFloatingWidth(100), 482);
  // The ids do not follow the order of the modes: mode 4 has the lowest, so adding the mode to a
  // base would pick the wrong button.
  EXPECT_EQ(DisplayRadioForMode(2), 32866u);
  EXPECT_EQ(DisplayRadioForMode(3), 32867u);
  EXPECT_EQ(DisplayRadioForMode(4), 32865u);
  EXPECT_EQ(ToolRadioForTool(2), 32951u);
  EXPECT_EQ(ToolButtonX(1), 16);
  // A page is the view less the margin, 506 - 6 = 500. Going back from 100 stops at 0, and going
  // on from 4400 stops at 5000 - 506 = 4494 instead of 4900.
  EXPECT_EQ(ScrollPageLeft(0, 506, 5000, true), 500);
  EXPECT_EQ(ScrollPageLeft(100, 506, 5000, false), 0);
  EXPECT_EQ(ScrollPageLeft(4400, 506, 5000, true), 4494);
}

}  // namespace
