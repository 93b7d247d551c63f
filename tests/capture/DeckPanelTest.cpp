// The deck panel's behaviour on a recording deck and a tick clock: held
// buttons, the lit button following the deck, keys, greying out, search.
#include <gtest/gtest.h>

#include <vector>

#include "capture/DVDeckPanelLogic.h"
#include "dvlib/DeckControl.h"

namespace {

// Drives the panel logic with a fake deck and hand-fed tick counts, so no hardware or real time is
// needed. The fake records the commands it gets and takes on the commanded mode at once, which the
// panel then reads back when it polls from Idle. Tests set the mode directly to act as a deck that
// changed by itself, and clear the record before the step they check. Tick values must keep rising
// within a test, since holds and polling depend on the time passed.
struct FakeDeck : DVDeckPanelLogic::Deck {
  bool HasSession() override { return session; }
  void Command(int16_t mode) override {
    sent.push_back(mode);
    this->mode = mode;
  }
  int16_t QueryMode() override { return mode; }
  void GiveBackFrames() override { ++givenBack; }
  bool session = true;
  int16_t mode = kDeckStop;
  std::vector<int16_t> sent;
  int givenBack = 0;
};

using P = DVDeckPanelLogic;

}  // namespace

TEST(DeckPanel, ButtonsAreFoundByTheirRectangles) {
  struct Case {
    int x, y, button;
  } cases[] = {{11, 16, P::kBtnRewind}, {34, 38, P::kBtnRewind}, {35, 20, P::kNoButton},
               {60, 20, P::kBtnPlayPause}, {100, 50, P::kBtnNextFrame}, {160, 60, P::kBtnSlowForward},
               {0, 0, P::kNoButton}, {190, 82, P::kNoButton}};
  // The points probe the edges: x 34 still hits rewind, x 35 falls in the gap beside it.
  for (const Case& c : cases) EXPECT_EQ(P::ButtonAt(c.x, c.y), c.button) << c.x << "," << c.y;
}

TEST(DeckPanel, HeldStepRepeatsEveryThirtyTicksAndHeldRewindShuttlesDuringPlay) {
  FakeDeck deck;
  P panel(&deck);
  deck.mode = kDeckPlayPause;
  panel.Idle(200, false, P::kNoButton);  // the poll lights pause
  ASSERT_EQ(panel.PanelMode(), P::kPause);
  deck.sent.clear();
  panel.MouseDown(P::kBtnNextFrame, 1000);
  for (uint32_t t = 1001; t <= 1100; ++t) panel.Idle(t, true, P::kBtnNextFrame);
  // The button counts as released here; without this call the panel would still hold it in the
  // next part.
  panel.Idle(1101, false, P::kBtnNextFrame);
  // Once at once, then at 1030, 1060, 1090.
  EXPECT_EQ(deck.sent, std::vector<int16_t>(4, kDeckNextFrame));

  deck.mode = kDeckPlay;
  panel.Idle(2000, false, P::kNoButton);
  ASSERT_EQ(panel.PanelMode(), P::kPlay);
  deck.sent.clear();
  panel.MouseDown(P::kBtnRewind, 2001);
  for (uint32_t t = 2002; t < 2100; ++t) panel.Idle(t, true, P::kBtnRewind);
  panel.Idle(2100, false, P::kBtnRewind);
  // However long the hold, the shuttle is sent once, and letting go returns the deck to play.
  EXPECT_EQ(deck.sent, (std::vector<int16_t>{kDeckFastReversePlay, kDeckPlay}));

  deck.mode = kDeckStop;
  // The clock jumps 300 ticks past the last button action so that the poll is outside the hold-off
  // and sees the stop.
  panel.Idle(2400, false, P::kNoButton);
  ASSERT_EQ(panel.PanelMode(), P::kStop);
  deck.sent.clear();
  panel.MouseDown(P::kBtnRewind, 2401);
  panel.Idle(2402, false, P::kBtnRewind);
  // From stop the same button gives a plain rewind, with no play after the release.
  EXPECT_EQ(deck.sent, std::vector<int16_t>{kDeckRewind});
  // A click released outside its button does nothing.
  deck.sent.clear();
  panel.MouseDown(P::kBtnStop, 2500);
  panel.Idle(2501, false, P::kNoButton);
  EXPECT_TRUE(deck.sent.empty());
}

TEST(DeckPanel, TheLitButtonFollowsTheDeckOutsideTheHoldOff) {
  FakeDeck deck;
  P panel(&deck);
  panel.Key(P::kKeyUp, false, false, 100);  // play
  ASSERT_EQ(panel.PanelMode(), P::kPlay);
  deck.mode = kDeckStop;  // the deck stopped by itself
  panel.Idle(150, false, P::kNoButton);
  EXPECT_EQ(panel.PanelMode(), P::kPlay);  // within two seconds of the key
  // The key came at tick 100. At 150 the hold-off of two seconds, 120 ticks, still runs; at 251 it
  // is over and the deck's own mode wins.
  panel.Idle(251, false, P::kNoButton);
  EXPECT_EQ(panel.PanelMode(), P::kStop);

  deck.session = false;
  panel.Idle(300, false, P::kNoButton);
  EXPECT_TRUE(panel.Disabled());
  deck.sent.clear();
  // Without a session a key is swallowed, not queued: nothing is sent now, and the next Idle with
  // a session enables the panel again.
  panel.Key(P::kKeyUp, false, false, 301);
  EXPECT_TRUE(deck.sent.empty());
  deck.session = true;
  panel.Idle(302, false, P::kNoButton);
  EXPECT_FALSE(panel.Disabled());
}

TEST(DeckPanel, KeysDriveTheDeck) {
  struct Case {
    int key;
    bool shift, ctrl;
    std::vector<int16_t> sent;
  } cases[] = {
      {P::kKeyLeft, false, false, {kDeckPlayPause, kDeckPreviousFrame}},
      {P::kKeyRight, false, true, {kDeckSlowForward}},
      {P::kKeyLeft, true, false, {kDeckRewind}},  // stopped: a rewind
      {P::kKeyRight, true, true, {kDeckFastForwardPlay}},
      {P::kKeyDown, false, false, {kDeckStop}},
      {P::kKeySpace, false, false, {}},  // the space bar only when enabled
  };
  for (const Case& c : cases) {
    // A fresh deck starts stopped for each case, so no key depends on the one before; a plain left
    // arrow therefore pauses first and then steps.
    FakeDeck deck;
    P panel(&deck);
    panel.Key(c.key, c.shift, c.ctrl, 10);
    EXPECT_EQ(deck.sent, c.sent) << c.key << c.shift << c.ctrl;
  }
}

TEST(DeckPanel, ASearchEndsAtTheThirdJumpAndReturnsToPlay) {
  FakeDeck deck;
  P panel(&deck);
  panel.Key(P::kKeyUp, false, false, 0);  // play
  panel.MouseDown(P::kBtnSearchForward, 10);
  panel.Idle(11, false, P::kBtnSearchForward);
  ASSERT_TRUE(panel.Searching());
  // Drops the play and search commands, leaving just what the end of the search sends.
  deck.sent.clear();
  uint32_t t = 12;
  // Two frames share each second, as s / 2 runs from 0 to 9, so this steady recording must not
  // count as a jump.
  for (int s = 0; s < 20; ++s) panel.FrameArrived(3, 6, 14, 10, 0, s / 2, t++);
  EXPECT_TRUE(panel.Searching());
  // The next recording, a day later at the same time.
  panel.FrameArrived(3, 6, 15, 10, 0, 9, t++);
  panel.FrameArrived(3, 6, 15, 10, 0, 9, t++);
  EXPECT_TRUE(panel.Searching());
  // The first two frames of the new day leave the search running; the third confirms the jump.
  panel.FrameArrived(3, 6, 15, 10, 0, 9, t++);
  EXPECT_FALSE(panel.Searching());
  EXPECT_EQ(deck.sent, std::vector<int16_t>{kDeckPlay});
  // Frames without a date are not counted.
  panel.MouseDown(P::kBtnSearchBack, t);
  panel.Idle(t + 1, false, P::kBtnSearchBack);
  // Five frames would be more than the three that end a search, so the zero dates must be left out
  // of the count.
  for (int i = 0; i < 5; ++i) panel.FrameArrived(100, 0, 0, 0, 0, 0, t + 2);
  EXPECT_TRUE(panel.Searching());
}
