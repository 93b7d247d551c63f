// Trim mode's drag limits, sliders, side cycle, picture drag and the undo
// of a cancelled drag.
#include <gtest/gtest.h>

#include "monitor/TrimRules.h"

TEST(TrimRules, ADragStepMovesOnlyAsFarAsTheEditorHasRoom) {
  struct {
    int side;
    int32_t d;
    TrimLimits limits;
    int32_t out, in;
  } cases[] = {
      {kTrimOutgoing, -5, {3, 9, 9, 9}, -2, 0},  // 1 - A
      {kTrimOutgoing, -5, {0, 9, 9, 9}, 0, 0},
      {kTrimOutgoing, 7, {0, 9, 9, 9}, 7, 0},
      {kTrimIncoming, 5, {9, 9, 9, 3}, 0, 2},    // D - 1
      {kTrimIncoming, 5, {9, 9, 9, -1}, 0, 0},
      {kTrimBoth, 8, {9, 4, 9, 6}, 3, 3},        // min(B, D) - 1
      {kTrimBoth, -8, {5, 9, 3, 9}, -2, -2},     // -(min(A, C) - 1)
      {kTrimBoth, -8, {-2, 9, 3, 9}, 0, 0},      // -2 counts as 0
      {kTrimBoth, 4, {9, 0, 9, 9}, 0, 0},
  };
  for (auto k : cases) {
    TrimDeltas r = TrimDragStep(k.side, k.d, k.limits);
    EXPECT_EQ(r.out, k.out) << k.side << " " << k.d;
    EXPECT_EQ(r.in, k.in) << k.side << " " << k.d;
  }
}

TEST(TrimRules, SlidersSpanTheRoomWithUnlimitedAndMissingLimits) {
  TrimSliderRange a = OutgoingSlider({4, 6, 0, 0});
  EXPECT_EQ(a.high, 10);
  EXPECT_EQ(a.markOut, 4);
  EXPECT_EQ(a.reference, 4);
  EXPECT_EQ(OutgoingSlider({4, kTrimUnlimited, 0, 0}).high, kTrimUnlimited);
  EXPECT_EQ(OutgoingSlider({-1, 6, 0, 0}).high, 0);
  TrimSliderRange b = IncomingSlider({0, 0, kTrimUnlimited, 100});
  EXPECT_EQ(b.high, kTrimUnlimited);
  EXPECT_EQ(b.markIn, kTrimUnlimited - 100);
  EXPECT_EQ(IncomingSlider({0, 0, 3, 5}).high, 8);
  EXPECT_EQ(IncomingSlider({0, 0, 3, -1}).reference, 0);
  EXPECT_EQ(ToggleTrimSide(2), 1);
  EXPECT_EQ(ToggleTrimSide(3), 2);
  EXPECT_EQ(ToggleTrimSide(1), 3);
}

TEST(TrimRules, APictureDragIsTheSameBothWaysAndWaveringLeavesTheEditAlone) {
  TrimPixelDrag drag;
  drag.Begin(100);
  int32_t total = 0;
  // A hand wavering one pixel either side of where it pressed.
  for (int x : {99, 100, 101, 100, 99, 100, 101, 100}) total += drag.Move(x);
  EXPECT_EQ(total, 0);
  EXPECT_EQ(drag.Move(97), -1);  // three pixels left: one frame, one pixel kept
  EXPECT_EQ(drag.Move(96), -1);  // with the kept pixel, another
  EXPECT_EQ(drag.Move(100), 2);
  EXPECT_EQ(drag.Move(101), 0);
}

TEST(TrimRules, ACancelledDragIsUndoneOnlyWhenItFiledAnEdit) {
  TrimSessionRecord session;
  session.Begin();
  session.Applied({0, 0});  // every step clamped to nothing
  EXPECT_FALSE(session.UndoOnCancel());
  session.Applied({-1, 0});
  EXPECT_TRUE(session.UndoOnCancel());
  session.Begin();
  EXPECT_FALSE(session.UndoOnCancel());
}

TEST(TrimRules, ATrimShortOfTheAskIsPutDownToTheSmallestRoomShortOfIt) {
  struct {
    TrimDeltas asked;
    TrimLimits room;  // A, B, C, D
    TrimShortfall why;
  } cases[] = {
      {{10, 10}, {30, 9, 5, 30}, kTrimOutgoingMediaAfter},  // a roll later
      {{10, 10}, {30, 9, 5, 4}, kTrimIncomingLength},       // the smaller room
      {{-10, -10}, {30, 9, 5, 30}, kTrimIncomingMediaBefore},
      {{-10, 0}, {6, 0, 0, 0}, kTrimOutgoingLength},
      {{0, 10}, {0, 0, 0, 10}, kTrimNotShort},              // room for all of it
      {{10, 0}, {0, -1, 0, 0}, kTrimNotShort},              // -1: no limit
      {{10, 0}, {0, -2, 0, 0}, kTrimOutgoingMediaAfter},    // already past its media
      {{0, 0}, {0, 0, 0, 0}, kTrimNotShort},
  };
  for (auto k : cases)
    EXPECT_EQ(WhyTrimFellShort(k.asked, k.room), k.why) << k.asked.out << " " << k.asked.in;
}
