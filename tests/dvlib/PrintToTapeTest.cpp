#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CaptureRun.h"
#include "dv/DVOutput.h"

namespace {

// Frames of the synthetic pictures with a tone of their own.
class ToneSource final : public dv::PrintSource {
 public:
  explicit ToneSource(int64_t frames) : frames_(frames) {}
  int64_t FrameCount() const override { return frames_; }
  bool Frame(int64_t i, uint8_t* out) override {
    dv::SyntheticSource(true)->Frame(i + 7, out);
    return true;
  }
  void Sound(int64_t i, int16_t* stereo, int frames) override {
    const int64_t first = dv::AudioSampleStart(true, 48000, i);
    for (int n = 0; n < frames; ++n) {
      stereo[2 * n] = dv::Tape::Tone(2, first + n, 48000);
      stereo[2 * n + 1] = dv::Tape::Tone(3, first + n, 48000);
    }
  }

 private:
  int64_t frames_;
};

TEST(PrintToTape, WhatTheDeckRecordedCapturesBackAsTheSource) {
  dvtest::Bench b;
  dv::SimDeck& deck = b.DeckWithTape(10, 2000);  // a tape blank at its start
  deck.SetPosition(100);
  deck.PressRecord();
  ToneSource source(75);
  dv::PrintOptions options;
  options.blackLeadIn = 10;
  options.blackLeadOut = 10;
  ASSERT_EQ(dv::PrintToTape(source, options), dv::kDVOutNoErr);
  deck.PressStop();
  deck.SetPosition(40);  // far enough back that the capture is running before the print begins
  // Capture what was recorded, from the start of the tape.
  const auto run = dvtest::CaptureFrames(b, "print.mov", kDVCaptureVideo | kDVCaptureCh12, 150);
  ASSERT_EQ(run.finish, 0);
  dvtest::CapturedMovie m(run.path);
  Media video = m.Of(VideoMediaType), sound = m.Of(SoundMediaType);
  ASSERT_TRUE(video && sound);
  std::vector<uint8_t> file;
  {
    FILE* f = std::fopen(run.path.c_str(), "rb");
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) file.insert(file.end(), buf, buf + n);
    std::fclose(f);
  }
  // Find the first printed picture, then every one after it in order.
  std::vector<uint8_t> expected(dv::kPalFrameSize);
  const size_t picture = 7 * dv::kBlockSize, length = 15 * dv::kBlockSize;
  long first = -1, offset = 0, size = 0;
  for (long i = 0; i < GetMediaSampleCount(video) && first < 0; ++i) {
    GetMediaSampleReference(video, &offset, &size, MovieTime(i), nullptr, nullptr, nullptr, nullptr,
                            1, nullptr, nullptr);
    source.Frame(0, expected.data());
    if (std::memcmp(file.data() + offset + picture, expected.data() + picture, length) == 0)
      first = i;
  }
  ASSERT_GE(first, 0);
  ASSERT_GE(GetMediaSampleCount(video) - first, 75);
  for (long i = 0; i < 75; ++i) {
    GetMediaSampleReference(video, &offset, &size, MovieTime(first + i), nullptr, nullptr, nullptr,
                            nullptr, 1, nullptr, nullptr);
    source.Frame(i, expected.data());
    ASSERT_EQ(std::memcmp(file.data() + offset + picture, expected.data() + picture, length), 0)
        << i;
  }
  // The deck gave the recording a running timecode of its own.
  uint8_t tc0[4], tc1[4];
  GetMediaSampleReference(video, &offset, &size, MovieTime(first), nullptr, nullptr, nullptr,
                          nullptr, 1, nullptr, nullptr);
  ASSERT_EQ(GetDVFrameTimecode(b.Handle(), file.data() + offset, tc0), 0);
  GetMediaSampleReference(video, &offset, &size, MovieTime(first + 30), nullptr, nullptr, nullptr,
                          nullptr, 1, nullptr, nullptr);
  ASSERT_EQ(GetDVFrameTimecode(b.Handle(), file.data() + offset, tc1), 0);
  EXPECT_EQ((tc1[2] * 25 + tc1[3]) - (tc0[2] * 25 + tc0[3]), 30);
  // And the sound of the printed frames is the source's tone. Blank tape
  // before them carries no sound, so count the frames that do.
  long withSound = 0;
  for (long i = 0; i < first + 20; ++i) {
    GetMediaSampleReference(video, &offset, &size, MovieTime(i), nullptr, nullptr, nullptr, nullptr,
                            1, nullptr, nullptr);
    DVAudioInfo info;
    if (GetDVAudioInfo(b.Handle(), file.data() + offset, &info) == 0) ++withSound;
  }
  GetMediaSampleReference(sound, &offset, &size, MovieTime(withSound * 1920), nullptr, nullptr,
                          nullptr, nullptr, 1, nullptr, nullptr);
  const int64_t at = dv::AudioSampleStart(true, 48000, 20);
  EXPECT_EQ(int16_t(file[size_t(offset)] << 8 | file[size_t(offset) + 1]),
            dv::Tape::Tone(2, at, 48000));
  EXPECT_EQ(int16_t(file[size_t(offset) + 2] << 8 | file[size_t(offset) + 3]),
            dv::Tape::Tone(3, at, 48000));
}

TEST(PrintToTape, StopsWhenTheDeckGoesOrTheUserAborts) {
  dvtest::Bench b;
  dv::SimDeck& deck = b.DeckWithTape(10, 2000);
  deck.PressRecord();
  ToneSource source(500);
  dv::PrintOptions options;
  int asked = 0;
  options.abort = [&] { return ++asked > 30; };
  EXPECT_EQ(dv::PrintToTape(source, options), userCanceledErr);
  options.abort = {};
  b.bus->ScheduleAt(b.clock.Now() + 2000, [&] { b.bus->Unplug(deck); });
  EXPECT_EQ(dv::PrintToTape(source, options), dv::kDVOutDeviceGone);
  EXPECT_EQ(dv::PrintToTape(source, options), dv::kDVOutDeviceGone);  // and no deck to start with
}

}  // namespace
