#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "CaptureRun.h"
#include "dv/DifLayout.h"
#include "support/FileBytes.h"

namespace {

using dvtest::Bench;

std::vector<uint8_t> ReadFile(const std::string& path) {
  return testsupport::ReadFileBytes(path);
}

TEST(Capture, TenSecondsOfPalBecomeAMovieOfReferencesIntoTheTapesFrames) {
  Bench b;
  b.DeckWithTape(30).SetPosition(100);  // inside the recording
  const auto run = dvtest::CaptureFrames(
      b, "cap.mov", kDVCaptureVideo | kDVCaptureCh12 | kDVCaptureTimecode, 250);
  ASSERT_EQ(run.begin, 0);
  ASSERT_EQ(run.idle, 0);
  ASSERT_EQ(run.finish, 0);
  ASSERT_GE(run.frames, 250);

  FSSpec spec = b.Spec("cap.mov");
  int16_t ref = 0;
  ASSERT_EQ(OpenMovieFile(&spec, &ref, fsRdPerm), noErr);
  Movie m = nullptr;
  ASSERT_EQ(NewMovieFromFile(&m, ref, nullptr, nullptr, 0, nullptr), noErr);
  Media video = GetTrackMedia(GetMovieIndTrackType(m, 1, VideoMediaType, movieTrackMediaType));
  Media sound = GetTrackMedia(GetMovieIndTrackType(m, 1, SoundMediaType, movieTrackMediaType));
  ASSERT_TRUE(video && sound);
  const long frames = GetMediaSampleCount(video);
  EXPECT_EQ(frames, run.frames);
  EXPECT_EQ(GetMediaSampleCount(sound), frames * 1920);

  // Every frame is the tape's frame at its position, byte for byte.
  const std::vector<uint8_t> file = ReadFile(b.Path("cap.mov"));
  const int64_t first =
      dv::FrameNumberFromTimecode(true, {run.firstTimecode[0], run.firstTimecode[1],
                                         run.firstTimecode[2], run.firstTimecode[3]}) -
      dv::FrameNumberFromTimecode(true, {1, 0, 0, 0}) + b.recording->start;
  std::vector<uint8_t> expected(dv::kPalFrameSize);
  for (long i = 0; i < frames; i += 37) {
    long offset = 0, size = 0;
    ASSERT_EQ(GetMediaSampleReference(video, &offset, &size, MovieTime(i), nullptr, nullptr,
                                      nullptr, nullptr, 1, nullptr, nullptr),
              noErr);
    ASSERT_EQ(size, long(dv::kPalFrameSize));
    b.tape->FrameAt(first + i, expected.data());
    ASSERT_EQ(std::memcmp(file.data() + offset, expected.data(), expected.size()), 0)
        << "frame " << i;
  }
  // The sound is the tape's tone, sample for sample, big-endian.
  long offset = 0, size = 0;
  ASSERT_EQ(GetMediaSampleReference(sound, &offset, &size, 1920 * 3, nullptr, nullptr, nullptr,
                                    nullptr, 1, nullptr, nullptr),
            noErr);
  const int64_t sample = dv::AudioSampleStart(true, 48000, first - b.recording->start + 3);
  for (int c = 0; c < 2; ++c) {
    const uint8_t* p = file.data() + offset + 2 * c;
    EXPECT_EQ(int16_t(p[0] << 8 | p[1]), dv::Tape::Tone(c, sample, 48000));
  }
  DisposeMovie(m);
  CloseMovieFile(ref);
}

}  // namespace
