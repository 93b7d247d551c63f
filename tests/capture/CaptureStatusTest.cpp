// The batch capture's status record and the DV codec settings.
#include <gtest/gtest.h>

#include "capture/NLCaptureStatus.h"

TEST(CaptureStatus, StatesShowTheirWordsAndClearResets) {
  NLCaptureStatus s;
  EXPECT_EQ(s.GetState(), 7);
  const std::pair<int, long> words[] = {{1, 24631}, {2, 24634}, {3, 24636}, {4, 24635},
                                        {7, 24633}, {5, 0},     {0, 0}};
  for (auto [state, id] : words) {
    s.SetState(state);
    EXPECT_EQ(s.StateWordString(), id) << state;
  }
  s.SetLine(1, std::string(300, 'x'));
  s.SetSecondCounter(4);
  s.Clear();
  EXPECT_EQ(s.GetLine(1), "");
  EXPECT_EQ(s.GetSecondCounter(), 0);
  EXPECT_EQ(s.GetState(), 7);
  s.SetLine(2, std::string(300, 'x'));
  EXPECT_EQ(s.GetLine(2).size(), 255u);

  NLProgressPercent p;
  int shown = -1;
  EXPECT_TRUE(p.Update(0.004f, &shown));
  EXPECT_EQ(shown, 0);
  EXPECT_FALSE(p.Update(0.0f, &shown));  // the same percentage is not sent again
  EXPECT_TRUE(p.Update(0.5f, &shown));
  EXPECT_EQ(shown, 50);
  EXPECT_FALSE(p.Update(1.5f, &shown));
  EXPECT_FALSE(p.Update(-0.1f, &shown));
}

TEST(CaptureStatus, CodecLevelsFollowQualityAndRepeatsAreNotSent) {
  const std::pair<int16_t, int32_t> levels[] = {{0, 53}, {32, 53}, {33, 13}, {65, 13}, {66, 5}, {100, 5}};
  for (auto [q, level] : levels) EXPECT_EQ(NLDVCodecSettings::LevelOfQuality(q), level) << q;

  int sent = 0;
  NLDVCodecSettings settings([&](int16_t selector, const NLDVCodecSettings::Block&) {
    EXPECT_EQ(selector, 0xC2);
    ++sent;
    return 0;
  });
  settings.SetOpen(true);
  settings.Setup(true, true, 0, 0, 0, 0, 0, 0, 50);
  EXPECT_EQ(settings.GetBlock().flags, 17u);
  EXPECT_EQ(settings.GetBlock().height, 576);
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(settings.SetQuality(101), 0);
  EXPECT_EQ(settings.SetQuality(101), 0);
  EXPECT_EQ(sent, 2);
  EXPECT_EQ(settings.LastQuality(), 50);

  NLDVCodecSettings closed;
  EXPECT_EQ(closed.SetQuality(0), 0);
  EXPECT_EQ(closed.SetQuality(40), -1);
}
