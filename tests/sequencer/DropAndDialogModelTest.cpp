// The drop modes of the timeline and the effects list, the band value of a
// handle's height, and the speed dialog's arithmetic.
#include <gtest/gtest.h>

#include "sequencer/DropModes.h"
#include "sequencer/KeyFrameBandMath.h"
#include "sequencer/SpeedSettingsModel.h"

namespace {

TEST(DropModes, KeysChooseTheModeAndTheMenuDefaultsToIt) {
  // Mode 1 inserts and 2 overwrites; the two flags after it are copy and ripple. Shift alone picks
  // inserting, and Caps Lock adds ripple to it. The last row shows that transitions ignore both
  // keys and still overwrite.
  struct {
    bool transitions, copy, caps, shift;
    SDropMode want;
    long item;
  } cases[] = {
      {false, false, false, false, {2, false, false}, kCmdDropOverwrite},
      {false, true, false, false, {2, true, false}, kCmdDropOverwriteCopy},
      {false, false, false, true, {1, false, false}, kCmdDropInsert},
      {false, true, false, true, {1, true, false}, kCmdDropInsertCopy},
      {false, false, true, true, {1, false, true}, kCmdDropInsertRipple},
      {true, false, true, true, {2, false, false}, kCmdDropOverwrite},
  };
  for (const auto& c : cases) {
    SDropMode m = ChooseTimelineDropMode(c.transitions, c.copy, c.caps, c.shift);
    EXPECT_EQ(m, c.want);
    EXPECT_EQ(DefaultTimelineDropItem(m), c.item);
  }
}

TEST(DropModes, MenuItemsGiveModeCopyAndRippleAndACancelRefuses) {
  struct {
    long item;
    bool ok;
    SDropMode want;
  } cases[] = {
      {32850, true, {1, false, false}},
      {32851, true, {1, true, false}},
      {32852, true, {2, false, false}},
      {32853, true, {2, true, false}},
      {32944, true, {1, false, true}},
      {32945, true, {2, false, true}},
      {0, false, {}},
      {2, false, {}},
  };
  for (const auto& c : cases) {
    // Starts from a mode that no row expects, so a call that reports success without filling in
    // the result is caught. For the refused items, 0 and 2, only the return value is checked.
    SDropMode m{7, true, true};
    EXPECT_EQ(TimelineDropModeFromItem(c.item, &m), c.ok) << c.item;
    if (c.ok) {
      EXPECT_EQ(m, c.want) << c.item;
    }
  }
  int16_t mode = 0;
  EXPECT_FALSE(EffectDropModeFromItem(0, &mode));
  EXPECT_TRUE(EffectDropModeFromItem(ID_DROP_INSERT_ALL, &mode));
  EXPECT_EQ(mode, 1);
  EXPECT_TRUE(EffectDropModeFromItem(ID_DROP_OVERLAY_ALL, &mode));
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(ChooseEffectDropMode(true, true), 2);
  EXPECT_EQ(ChooseEffectDropMode(false, true), 1);
}

TEST(DropModes, ARightDropOfClipsOffersThePointedKindAloneOrBoth) {
  // The special menus need a drop with both kinds and a partner track: 512 when the picture is
  // pointed at, 508 when the sound is. If either condition fails, the plain menu 510 is used. The
  // flag in `keys` means the pointed kind alone, and it moves the default in menu 512 from 32849
  // to 32847.
  const struct {
    bool both, onPicture, partner;
    SMediaDrop keys;
    long menu, defaultItem;
  } menus[] = {
      {true, true, true, {2, false}, 512, 32849},   // on V1: overlay with sound
      {true, false, true, {1, false}, 508, 32848},  // on A1 with Shift: insert with picture
      {true, true, true, {2, true}, 512, 32847},    // Caps Lock: the pointed kind alone
      {true, true, false, {2, false}, 510, 32849},  // no partner track: the plain menu
      {false, true, true, {1, false}, 510, 32848},  // picture only: the plain menu
  };
  for (const auto& m : menus) {
    const SMediaDropMenu got = ChooseMediaDropMenu(m.both, m.onPicture, m.partner, m.keys);
    EXPECT_EQ(got.menu, m.menu) << m.menu << "/" << m.defaultItem;
    EXPECT_EQ(got.defaultItem, m.defaultItem) << m.menu << "/" << m.defaultItem;
  }
  // The same item ends differently by menu: from the same starting value, 32848 gives {1, false}
  // in menu 508 but {1, true} in 510. The menu that was shown must therefore be passed along with
  // the chosen item.
  const struct {
    long menu, item;
    bool ok;
    SMediaDrop want;
  } items[] = {
      {512, 32846, true, {1, true}},  {512, 32847, true, {2, true}}, {508, 32848, true, {1, false}},
      {508, 32849, true, {2, false}}, {512, 0, false, {}},           {510, 32848, true, {1, true}},
      {510, 32849, true, {2, true}},  {510, 2, false, {}},
  };
  for (const auto& i : items) {
    SMediaDrop drop{2, true};  // the keys chose: the pointed track alone
    EXPECT_EQ(MediaDropFromItem(i.menu, i.item, &drop), i.ok) << i.menu << " " << i.item;
    if (i.ok) {
      EXPECT_EQ(drop, i.want) << i.menu << " " << i.item;
    }
  }
}

// The result is 2 for a move and 1 for a copy, and 8 is the Ctrl bit of the key state. When the
// first argument is false, Ctrl changes nothing.
TEST(DropModes, CtrlCopiesWhereTheListAllowsIt) {
  EXPECT_EQ(TimelineDropEffect(false, false, 8), 2);  // never copies
  EXPECT_EQ(TimelineDropEffect(true, true, 0), 2);    // timeline: moves
  EXPECT_EQ(TimelineDropEffect(true, true, 8), 1);    // Ctrl copies
  EXPECT_EQ(TimelineDropEffect(true, false, 0), 1);   // effects: always copies
}

TEST(BandValue, HeightGivesRoundedValuesAndTheNeutralBandSnapsTo100) {
  // A row whose band spans 200 pixels: value = 201 - y.
  struct {
    int32_t y;
    int32_t want;
  } cases[] = {
      {108, 100},  // 93
      {113, 85},   // 88
      {89, 100},   // 112 -> 110
      {84, 115},   // 117
      {1, 200},    // the top
      {-40, 200},  // above the band
      {201, 0},    // the bottom
      {260, 0},    // below it
  };
  // Values go down to a multiple of 5 before the snap. At y 113, 201 - 113 = 88 becomes 85; at y
  // 89, 112 becomes 110, which still counts as neutral and gives 100; at y 84, 117 becomes 115 and
  // stays. Positions beyond either end are held at 200 or 0.
  for (const auto& c : cases) {
    int32_t v = -1;
    ASSERT_TRUE(BandValueAtY(0, 208, c.y, &v));
    EXPECT_EQ(v, c.want) << "y " << c.y;
  }
}

// Eight pixels of a row's height are not part of the band, so a height of 8 or less leaves nothing
// to map, and 9 leaves a single pixel. On refusal the value keeps what the caller had in it.
TEST(BandValue, RowsWithoutRoomForABandGiveNoValue) {
  for (int32_t bottom : {8, 5, 0, -3}) {
    int32_t v = -1, y = -1;
    EXPECT_FALSE(BandValueAtY(0, bottom, 3, &v)) << bottom;
    EXPECT_FALSE(BandYForValue(0, bottom, 100.0, &y)) << bottom;
    EXPECT_EQ(v, -1);
  }
  int32_t v = -1;
  EXPECT_TRUE(BandValueAtY(0, 9, 1, &v));  // one pixel of band
  EXPECT_EQ(v, 200);
}

TEST(BandValue, PressOnTheLineWithinTwoPixels) {
  int32_t y = 0;
  ASSERT_TRUE(BandYForValue(0, 208, 100.0, &y));
  EXPECT_EQ(y, 101);
  // The line falls from (0, 100) to (100, 0) and passes through (50, 50), so 52 is two pixels off
  // and hits, while 53 misses. The vertical step has no slope to divide by and needs its own
  // handling.
  EXPECT_TRUE(IsOnBandLine(0, 100, 100, 0, 50, 52));
  EXPECT_FALSE(IsOnBandLine(0, 100, 100, 0, 50, 53));
  EXPECT_TRUE(IsOnBandLine(10, 40, 10, 90, 10, 42));  // a vertical step
}

TEST(SpeedSettings, DurationAndPercentGoBothWaysAndNoDurationIsRefused) {
  // Length times 100 over the percentage, with the fraction dropped: 100 at 300 % is 33. The sign
  // only means backwards, so -50 lasts as long as 50. A speed of 0 gives length 0 instead of a
  // division by zero.
  EXPECT_EQ(SpeedDuration(300, 100.0), 300);
  EXPECT_EQ(SpeedDuration(300, -50.0), 600);
  EXPECT_EQ(SpeedDuration(100, 300.0), 33);
  EXPECT_EQ(SpeedDuration(100, 0.0), 0);
  int64_t percent = -1;
  EXPECT_TRUE(SpeedPercentForDuration(300, 150, &percent));
  EXPECT_EQ(percent, 200);
  EXPECT_TRUE(SpeedPercentForDuration(100, 3, &percent));
  EXPECT_EQ(percent, 3333);
  // The longest 32-bit length squeezed into one frame gives a percentage far beyond 32 bits, hence
  // the int64_t.
  EXPECT_TRUE(SpeedPercentForDuration(2147483647, 1, &percent));
  EXPECT_EQ(percent, 214748364700);
  // Reset to a marker, to show that a refused duration leaves the caller's percentage alone.
  percent = -1;
  EXPECT_FALSE(SpeedPercentForDuration(300, 0, &percent));
  EXPECT_FALSE(SpeedPercentForDuration(300, -5, &percent));
  EXPECT_EQ(percent, -1);
}

}  // namespace
