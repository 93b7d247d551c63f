// The batch capture's status record and the DV codec settings.
#include <gtest/gtest.h>

#include <vector>

#include "DVTestBench.h"
#include "capture/NLCaptureStatus.h"
#include "movie/DVCodecComponents.h"
#include "toolbox/ComponentRegistry.h"

// Checks the batch status record, the progress filter and the DV codec settings, first through a
// callback that counts what is sent and then through a registered codec component. The settings
// must be opened and set up before a quality reaches the codec or a frame is converted.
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
  // A line longer than 255 characters is cut, not refused.
  EXPECT_EQ(s.GetLine(2).size(), 255u);

  NLProgressPercent p;
  int shown = -1;
  // 0.004 rounds down to 0 percent, yet the first update is still reported, because nothing was
  // shown before it.
  EXPECT_TRUE(p.Update(0.004f, &shown));
  EXPECT_EQ(shown, 0);
  EXPECT_FALSE(p.Update(0.0f, &shown));  // the same percentage is not sent again
  EXPECT_TRUE(p.Update(0.5f, &shown));
  EXPECT_EQ(shown, 50);
  // Fractions outside 0 to 1 are dropped rather than clamped.
  EXPECT_FALSE(p.Update(1.5f, &shown));
  EXPECT_FALSE(p.Update(-0.1f, &shown));
}

TEST(CaptureStatus, CodecLevelsFollowQualityAndRepeatsAreNotSent) {
  const std::pair<int16_t, int32_t> levels[] = {{0, 53}, {32, 53}, {33, 13}, {65, 13}, {66, 5}, {100, 5}};
  // The table holds both sides of the two steps, 32/33 and 65/66; a higher quality gives a lower
  // level.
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
  // Setup sent one block and the two equal calls add just one more. The out-of-range 101 leaves
  // LastQuality at 50.
  EXPECT_EQ(sent, 2);
  EXPECT_EQ(settings.LastQuality(), 50);

  NLDVCodecSettings closed;
  EXPECT_EQ(closed.SetQuality(0), 0);
  // On closed settings quality 0 still succeeds, while 40 fails with -1.
  EXPECT_EQ(closed.SetQuality(40), -1);
}

TEST(CaptureStatus, CodecSettingsOpenTheDVCodecAndConvertFramesThroughIt) {
  // The registry is shared by the whole process, so it is emptied here and again at the end to
  // keep registered codecs from leaking between tests.
  toolbox::ComponentRegistry::Instance().Reset();
  NLDVCodecSettings settings;
  EXPECT_EQ(settings.Open() & 0xFFFF, 0xFFFF);  // no DV codec yet
  EXPECT_FALSE(settings.IsOpen());
  movie::RegisterDVCodecComponents();
  ASSERT_EQ(settings.Open(), 0);
  settings.Setup(true, false, 0, 0, 0, 0, 0, kDVPALFrameSize, 50);
  EXPECT_EQ(settings.Quality(), 50);
  EXPECT_EQ(settings.SetQuality(80), 0);  // the component took the set-up
  EXPECT_EQ(settings.Apply(), 0);

  // A frame of the deck's tape, converted by the component into a picture.
  dvtest::Bench b;
  b.DeckWithTape(10);
  std::vector<uint8_t> frame(kDVPALFrameSize);
  ASSERT_TRUE(b.tape->FrameAt(60, frame.data()));
  std::vector<uint8_t> pixels(180 * 144 * 4, 0);
  ASSERT_EQ(settings.ConvertFrame(frame.data(), kDVPALFrameSize, pixels.data(), 180 * 4, 180, 144), 0);
  long lit = 0;
  // Counts pixels whose first three bytes add up to more than 60, so a picture left black fails;
  // the fourth byte is ignored.
  for (size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 60;
  EXPECT_GT(lit, 1000);
  // An NTSC frame does not pass for a PAL one.
  EXPECT_NE(settings.ConvertFrame(frame.data(), kDVNTSCFrameSize, pixels.data(), 180 * 4, 180, 144), 0);
  settings.Close();
  EXPECT_FALSE(settings.IsOpen());
  EXPECT_EQ(settings.SetQuality(40), -1);
  toolbox::ComponentRegistry::Instance().Reset();
}
