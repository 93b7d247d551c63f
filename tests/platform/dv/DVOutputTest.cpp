#include "dv/DVOutput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SimTestSupport.h"

namespace {

std::vector<uint8_t> Picture(int64_t i) {
  std::vector<uint8_t> frame(dv::kPalFrameSize);
  dv::SyntheticSource(true)->Frame(i, frame.data());
  return frame;
}

TEST(DVOutput, PresentedFramesReachARecordingDeckOnlyWhileOutputIsOn) {
  dvsim::Bus b;
  dv::SimDeck& deck = b.Deck();
  deck.SetPosition(5000);
  deck.PressRecord();
  ASSERT_EQ(InitDVFWDriver(), kDVFWNoErr);
  dv::DVOutputService out;
  const auto frame = Picture(3);
  EXPECT_EQ(out.Present(frame.data(), frame.size()), noErr);
  EXPECT_EQ(out.FramesSent(), 0u);  // not started
  EXPECT_EQ(out.Present(frame.data(), 1000), dv::kDVOutParamErr);
  auto ntscSized = frame;
  EXPECT_EQ(out.Present(ntscSized.data(), dv::kNtscFrameSize), dv::kDVOutParamErr);  // the header says PAL
  out.Start();
  for (int i = 0; i < 10; ++i) {
    const auto f = Picture(i);
    EXPECT_EQ(out.Present(f.data(), f.size()), noErr);
    b.clock.Advance(40);
  }
  b.clock.Advance(200);
  b.bus->CatchUp();
  EXPECT_EQ(out.FramesSent(), 10u);
  EXPECT_EQ(b.bus->SessionCount(deck.Ref()), 1);
  // The recorded frames carry the presented pictures.
  int matched = 0;
  for (const auto& [pos, bytes] : deck.CurrentTape()->Recorded()) {
    for (int i = 0; i < 10; ++i) {
      const auto f = Picture(i);
      if (std::memcmp(bytes.data() + 7 * 80, f.data() + 7 * 80, 80 * 15) == 0) ++matched;
    }
  }
  EXPECT_GE(matched, 10);
  out.Stop();
  EXPECT_EQ(b.bus->SessionCount(deck.Ref()), 0);
}

TEST(DVOutput, WithoutADeckOutputIsQuietAndResumesWhenOneArrives) {
  dvsim::Bus b;
  ASSERT_EQ(InitDVFWDriver(), kDVFWNoErr);
  dv::DVOutputService out;
  out.Start();
  const auto frame = Picture(0);
  EXPECT_EQ(out.Present(frame.data(), frame.size()), noErr);
  EXPECT_EQ(out.FramesSent(), 0u);
  dv::SimDeck& deck = b.Deck();
  EXPECT_EQ(out.Present(frame.data(), frame.size()), noErr);
  EXPECT_EQ(out.FramesSent(), 1u);
  b.bus->Unplug(deck);
  EXPECT_EQ(out.Present(frame.data(), frame.size()), noErr);
  b.bus->Plug(deck);
  EXPECT_EQ(out.Present(frame.data(), frame.size()), noErr);
  EXPECT_EQ(out.FramesSent(), 2u);
  out.Stop();
}

}  // namespace
