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
  EXPECT_EQ(out.Present(frame.data(), 1000), paramErr);
  auto ntscSized = frame;
  EXPECT_EQ(out.Present(ntscSized.data(), dv::kNtscFrameSize),
            paramErr);  // the header says PAL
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

// Frames of the synthetic pictures, in silence.
class Pictures final : public dv::PrintSource {
 public:
  int64_t FrameCount() const override { return 100; }
  bool Frame(int64_t i, uint8_t* out) override {
    dv::SyntheticSource(true)->Frame(i, out);
    return true;
  }
  void Sound(int64_t, int16_t* stereo, int frames) override {
    std::memset(stereo, 0, size_t(frames) * 4);
  }
};

// A source that takes longer than a frame period for some frames (a
// picture drawn under load). Each frame carries its index in its first
// video block, so the recording can be read back in order.
class SlowPictures final : public dv::PrintSource {
 public:
  SlowPictures(sys::SimClock& clock, int64_t slowFrom, int64_t slowTo, uint32_t ms)
      : clock_(clock), slowFrom_(slowFrom), slowTo_(slowTo), ms_(ms) {}
  int64_t FrameCount() const override { return kFrames; }
  static constexpr int kFrames = 250;
  bool Frame(int64_t i, uint8_t* out) override {
    if (i >= slowFrom_ && i < slowTo_) clock_.Advance(ms_);
    dv::SyntheticSource(true)->Frame(i, out);
    std::memcpy(out + kMarkAt, kMark, 4);
    out[kMarkAt + 4] = uint8_t(i >> 8);
    out[kMarkAt + 5] = uint8_t(i);
    return true;
  }
  void Sound(int64_t, int16_t* stereo, int frames) override {
    std::memset(stereo, 0, size_t(frames) * 4);
  }
  // The index a recorded frame carries, or -1 for another frame.
  static int Index(const std::vector<uint8_t>& frame) {
    if (frame.size() <= kMarkAt + 5 || std::memcmp(frame.data() + kMarkAt, kMark, 4) != 0)
      return -1;
    return frame[kMarkAt + 4] << 8 | frame[kMarkAt + 5];
  }

 private:
  static constexpr size_t kMarkAt = 7 * 80 + 3;
  static constexpr uint8_t kMark[4] = {'P', 'R', 'N', 'T'};
  sys::SimClock& clock_;
  int64_t slowFrom_, slowTo_;
  uint32_t ms_;
};

// The print makes its frames ahead of the deck, so a source that falls
// behind for a while (up to the time made ahead) costs no frame: the
// recording has every frame once, in order. A source that stops for longer
// than that makes the deck hold a frame, and the print counts each time.
TEST(PrintToTape, FramesMadeAheadKeepTheDeckFedWhileTheSourceIsLate) {
  struct Case {
    int64_t slowFrom, slowTo;
    uint32_t ms;
    bool held;
  } cases[] = {{0, 0, 0, false},         // keeps up
               {10, 11, 600, false},     // late before the deck starts
               {200, 201, 1500, false},  // one frame 37 periods late
               {200, 201, 4500, false},  // one frame 112 periods late
               {130, 250, 60, false},    // slower than the deck for 120 frames
               {200, 201, 8000, true}};  // late for longer than the frames made ahead
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slowFrom * 10000 + c.ms);
    dvsim::Bus b;
    dv::SimDeck& deck = b.Deck();
    deck.SetPosition(5000);
    deck.PressRecord();
    ASSERT_EQ(InitDVFWDriver(), kDVFWNoErr);
    SlowPictures source(b.clock, c.slowFrom, c.slowTo, c.ms);
    uint32_t held = 12345;
    dv::PrintOptions options;
    options.held = &held;
    ASSERT_EQ(dv::PrintToTape(source, options), dv::kDVOutNoErr);
    if (c.held)
      EXPECT_GT(held, 0u);
    else
      EXPECT_EQ(held, 0u);
    // The recording in tape order: the frames the print sent, each frame
    // again as often as the deck held it, and after the last the last again
    // until the print let go of the deck.
    std::vector<int> indices;
    for (const auto& [pos, bytes] : deck.CurrentTape()->Recorded()) {
      const int index = SlowPictures::Index(bytes);
      if (index >= 0) indices.push_back(index);
    }
    const int last = SlowPictures::kFrames - 1;
    while (indices.size() > 1 && indices.back() == last && indices[indices.size() - 2] == last)
      indices.pop_back();
    std::vector<int> once;
    uint32_t again = 0;
    for (int index : indices) {
      if (!once.empty() && once.back() == index)
        ++again;
      else
        once.push_back(index);
    }
    ASSERT_EQ(once.size(), size_t(SlowPictures::kFrames));
    for (int i = 0; i < SlowPictures::kFrames; ++i) ASSERT_EQ(once[size_t(i)], i);
    EXPECT_EQ(again, held);
  }
}

// Another stream already sending to the deck keeps the print's ring from
// ever being sent: the print stops with device-gone instead of waiting for
// a free region for ever.
TEST(PrintToTape, StopsWhenTheDeckNeverTakesItsFrames) {
  dvsim::Bus b;
  b.clock.SetWatchdog(10 * 60 * 1000);  // a print that never ends aborts the test
  dv::SimDeck& deck = b.Deck();
  deck.SetPosition(5000);
  deck.PressRecord();
  ASSERT_EQ(InitDVFWDriver(), kDVFWNoErr);
  dv::DVTransmitter other;
  ASSERT_EQ(other.Open(true), dv::kDVOutNoErr);
  ASSERT_TRUE(other.Send(Picture(9).data()));
  Pictures source;
  EXPECT_EQ(dv::PrintToTape(source, dv::PrintOptions{}), dv::kDVOutDeviceGone);
  other.Close();
  // With the deck to itself the same print goes through.
  EXPECT_EQ(dv::PrintToTape(source, dv::PrintOptions{}), dv::kDVOutNoErr);
}

}  // namespace
