#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "CaptureRun.h"
#include "dv/CipStream.h"
#include "dv/DifLayout.h"
#include "dvlib/IsoBuffers.h"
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

// The statistics since a snapshot count what befell the stream after it,
// and never run below zero: not when the snapshot falls while a gap waits
// for the timecodes to settle it. Here the sender starts its counter afresh
// inside frame 10 (none lost), and three frames go while the counter says
// two (how many is not known).
TEST(Capture, StatisticsSinceEverySnapshotCountOnlyWhatCameAfter) {
  for (bool pal : {true, false}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    Bench b(pal);
    b.DeckWithTape(30);
    const int perFrame = int(dv::DataBlocksPerFrame(pal));
    int data = 0;
    b.ReplayTape(b.recording->start, 40, [&](int frame, std::vector<uint8_t>& packet) {
      const bool isData = packet.size() > dv::kCipHeaderSize;
      const int at = isData ? data++ : data;
      if (frame >= 20 && frame < 23) return !isData;
      if (at >= 10 * perFrame + 120) packet[3] = uint8_t(packet[3] + 77);
      if (frame >= 23) packet[3] = uint8_t(packet[3] - perFrame);
      return true;
    });
    DVHandle h = b.Handle();
    ASSERT_EQ(AllocateIsoBuffers(h, 6, 4), 0);
    ASSERT_EQ(SetupIsoReceive(h), 0);
    ASSERT_EQ(StartIsoDMA(h), 0);
    DVDMAStatistics total;
    for (int ms = 0; ms < 2000; ++ms) {
      ASSERT_EQ(SnapshotDMAStatistics(h), 0);
      b.Run(1);
      DrainDMAFrames(h);
      DVDMAStatistics step;
      ASSERT_EQ(GetDMAStatistics(h, &step), 0);
      ASSERT_LE(step.lostUnknown, 1u) << ms << " ms";
      ASSERT_LE(step.lost + step.damaged, 3u) << ms << " ms";
      total.damaged += step.damaged;
      total.lost += step.lost;
      total.lostUnknown += step.lostUnknown;
    }
    EXPECT_EQ(total.damaged, 0u);
    EXPECT_EQ(total.lost, 0u);
    EXPECT_EQ(total.lostUnknown, 1u);
  }
}

}  // namespace
