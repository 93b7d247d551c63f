/*
 * Captures DV from a simulated deck into movie files, has FFmpeg tools read them back, and
 * compares pictures, sound, timecode and date with what the tape object generates. The two longer
 * captures go through CaptureFromTape, which works out which tape frame the movie begins on; every
 * later comparison counts from that frame. The short ranges are captured by timecode instead, kept
 * under separate names and read together after the last capture. Expected sound is computed from
 * the frame's distance to the start of the recording, not from its place on the tape.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <tuple>

#include "../CaptureRun.h"
#include "../../platform/dv/interop/ToolRun.h"
#include "dv/DifLayout.h"
#include "support/ReadMedia.h"
#include "support/TempFolder.h"

namespace {

using dvtest::RunToolText;

// Whether the video blocks of two frames agree. FFmpeg's DV muxer writes
// subcode, VAUX and audio blocks of its own, so only the pictures can match.
bool SameVideoBlocks(const uint8_t* a, const uint8_t* b, bool pal) {
  for (int s = 0; s < dv::SequenceCount(pal); ++s) {
    // A DIF sequence has 150 blocks: header, subcode and VAUX fill 0 to 5, then each audio block
    // is followed by 15 video blocks. Audio thus sits at 6, 22, 38 and so on to 134, which leaves
    // 135 video blocks to compare.
    for (int block = 6; block < 150; ++block) {
      if ((block - 6) % 16 == 0) continue;  // an audio block
      const size_t at = size_t(s) * dv::kSequenceSize + size_t(block) * dv::kBlockSize;
      if (std::memcmp(a + at, b + at, dv::kBlockSize) != 0) return false;
    }
  }
  return true;
}

// As FFmpeg writes a timecode: ';' before the frames of drop-frame NTSC.
std::string TimecodeText(const uint8_t tc[4], bool pal) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d%c%02d", tc[0], tc[1], tc[2], pal ? ':' : ';',
                tc[3]);
  return text;
}

// Keeps a capture together with its place on the tape, since the movie's frame i must equal tape
// frame firstPos + i.
struct Captured {
  dvtest::CaptureRun run;
  int64_t firstPos = 0;  // tape frame of the first captured frame
};

Captured CaptureFromTape(dvtest::Bench& b, bool pal, int frames, uint8_t options) {
  b.DeckWithTape(30).SetPosition(100);
  Captured c;
  c.run = dvtest::CaptureFrames(b, "cap.mov", options, frames);
  const uint8_t* t = c.run.firstTimecode;
  // The timecode is turned into a frame count from the recording's start, then moved to where the
  // recording lies on the tape. A first timecode 50 frames after startTimecode, in a recording
  // that starts at tape frame 10, gives 60. This holds only while the timecode runs without a
  // break from the recording's start.
  c.firstPos = dv::FrameNumberFromTimecode(pal, {t[0], t[1], t[2], t[3], !pal}) -
               dv::FrameNumberFromTimecode(pal, b.recording->startTimecode) + b.recording->start;
  return c;
}

TEST(CaptureInterop, TenSecondsOfPalReadFrameForFrameByFFmpeg) {
  dvtest::Bench b;
  const uint8_t options = kDVCaptureVideo | kDVCaptureCh12 | kDVCaptureTimecode;
  const Captured c = CaptureFromTape(b, true, 250, options);
  ASSERT_EQ(c.run.finish, 0);
  const std::string file = "'" + c.run.path + "'";

  // The compact form puts each stream on one line with its fields joined by bars, so one search
  // below can match codec, rate and channels of the same stream.
  const std::string probe = testsupport::Probe(
      c.run.path, "stream=codec_name,sample_rate,channels,nb_read_frames:stream_tags=timecode",
      "-count_frames", "compact");
  EXPECT_NE(probe.find("codec_name=dvvideo"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_name=pcm_s16be|sample_rate=48000|channels=2"), std::string::npos)
      << probe;
  EXPECT_NE(probe.find("nb_read_frames=" + std::to_string(c.run.frames)), std::string::npos)
      << probe;
  EXPECT_NE(probe.find("timecode=" + TimecodeText(c.run.firstTimecode, true)), std::string::npos)
      << probe;

  // The video, copied out as raw DV, is the tape's pictures.
  const auto raw = testsupport::StreamBytes(c.run.path, "0:v");
  ASSERT_EQ(raw.size(), size_t(c.run.frames) * dv::kPalFrameSize);
  std::vector<uint8_t> expected(dv::kPalFrameSize);
  for (int i = 0; i < c.run.frames; ++i) {
    b.tape->FrameAt(c.firstPos + i, expected.data());
    ASSERT_TRUE(SameVideoBlocks(raw.data() + size_t(i) * dv::kPalFrameSize, expected.data(), true))
        << "frame " << i;
  }

  // The sound is the tape's tone from the first captured frame on.
  const auto pcm = testsupport::DecodedSound(c.run.path, "0:a", "s16be");
  // PAL at 48 kHz has 48000 / 25 = 1920 samples a frame, each of two channels of two bytes.
  ASSERT_EQ(pcm.size(), size_t(c.run.frames) * 1920 * 4);
  const int64_t first = dv::AudioSampleStart(true, 48000, c.firstPos - b.recording->start);
  // The step of 97 shares no factor with 1920, so the samples tested fall at shifting places
  // within the frames.
  for (size_t n = 0; n < pcm.size() / 4; n += 97) {
    for (int ch = 0; ch < 2; ++ch) {
      const uint8_t* p = pcm.data() + 4 * n + 2 * size_t(ch);
      // Samples are big-endian, and the cast restores the sign: bytes FF 38 give -200.
      ASSERT_EQ(int16_t(p[0] << 8 | p[1]), dv::Tape::Tone(ch, first + int64_t(n), 48000))
          << "sample " << n;
    }
  }

  // The recording date of the first frame.
  EXPECT_NE(RunToolText("exiftool -s -ContentCreateDate " + file).find("2003:06:14"),
            std::string::npos);
}

TEST(CaptureInterop, NtscCaptureCarriesDropFrameTimecodeAndItsFrames) {
  dvtest::Bench b(false);
  const Captured c =
      CaptureFromTape(b, false, 90, kDVCaptureVideo | kDVCaptureCh12 | kDVCaptureTimecode);
  ASSERT_EQ(c.run.finish, 0);
  const std::string probe = testsupport::Probe(c.run.path, "stream=codec_name,nb_read_frames:stream_tags=timecode",
                                                "-count_frames -select_streams v", "compact");
  EXPECT_NE(probe.find("codec_name=dvvideo"), std::string::npos) << probe;
  EXPECT_NE(probe.find("nb_read_frames=" + std::to_string(c.run.frames)), std::string::npos)
      << probe;
  EXPECT_NE(probe.find("timecode=" + TimecodeText(c.run.firstTimecode, false)), std::string::npos)
      << probe;
  const auto pcm = testsupport::DecodedSound(c.run.path, "0:a", "s16be");
  const int64_t k = c.firstPos - b.recording->start;
  // NTSC at 48 kHz averages 1601.6 samples a frame, so frames differ in length and the total
  // depends on where in the cadence the capture began. Hence the difference of two starts and not
  // a fixed product.
  EXPECT_EQ(int64_t(pcm.size() / 4), dv::AudioSampleStart(false, 48000, k + c.run.frames) -
                                         dv::AudioSampleStart(false, 48000, k));
}

// Ranges of 1 to 20 frames, starting at every place in a buffer: FFmpeg
// reads every frame, byte for byte, and its sound.
class ShortRangeInterop : public testing::TestWithParam<std::tuple<bool, int>> {};

TEST_P(ShortRangeInterop, FFmpegReadsEveryFrameAndItsSound) {
  const auto [pal, frames] = GetParam();
  const testsupport::TempFolder scratch("short");
  ASSERT_TRUE(scratch.ok());
  const std::string& folder = scratch.path();
  // Holds what the comparison needs after the pass's bench is gone; the shared pointer keeps the
  // tape alive.
  struct Case {
    std::shared_ptr<dv::Tape> tape;
    int64_t first = 0, start = 0;  // tape frames: the range's first, the recording's
  };
  std::vector<Case> cases;
  std::vector<std::string> files;
  std::vector<testsupport::StreamRead> outputs;
  // The limit of 1 only lets the first pass run; that capture then reports the real buffer size.
  // If it reports 10, the offsets run from 0 to 9.
  for (int offset = 0, perBuffer = 1; offset < perBuffer; ++offset) {
    dvtest::Bench b(pal);
    b.DeckWithTape(30).SetPosition(100);
    const dv::TimecodeValue in = dv::TimecodeFromFrameNumber(
        pal, dv::FrameNumberFromTimecode(pal, b.recording->startTimecode) + 3 * b.Fps() + offset);
    const auto run = dvtest::CaptureRange(b, "short.mov", in, frames,
                                          kDVCaptureVideo | kDVCaptureCh12 | kDVCaptureTimecode);
    ASSERT_EQ(run.finish, 0) << "from " << offset;
    perBuffer = run.framesPerBuffer;
    const std::string kept = folder + "/" + std::to_string(offset);
    // Every pass captures under the name short.mov, so the result is copied to a name of its own
    // for the joint read after the loop.
    std::filesystem::copy_file(run.path, kept + ".mov");
    cases.push_back({b.tape, dvtest::TapeFrameOf(b, in), b.recording->start});
    files.push_back(kept + ".mov");
    const std::string n = std::to_string(offset);
    // Each file adds its video, then its sound, and the file's input number equals its offset. The
    // results for offset 3 are therefore streams 6 and 7, and this order must not change.
    outputs.push_back(testsupport::StoredBytesOf(n + ":v"));
    outputs.push_back(testsupport::SamplesOf(n + ":a"));
  }
  std::string said;
  const auto streams = testsupport::ReadStreams(files, outputs, "", &said);
  EXPECT_EQ(said, "");
  const size_t frameSize = dv::FrameSize(pal);
  std::vector<uint8_t> expected(frameSize);
  for (size_t offset = 0; offset < cases.size(); ++offset) {
    SCOPED_TRACE(testing::Message() << frames << " frames from " << offset);
    const Case& c = cases[offset];
    const auto& video = streams[2 * offset];
    ASSERT_EQ(video.size(), frameSize * size_t(frames));
    for (int i = 0; i < frames; ++i) {
      c.tape->FrameAt(c.first + i, expected.data());
      ASSERT_EQ(std::memcmp(video.data() + frameSize * size_t(i), expected.data(), frameSize), 0)
          << "frame " << i;
    }
    // The sound from the sample nearest the first frame's time, once its
    // frames tell their place in the cadence, to the last frame's end.
    const int64_t k = c.first - c.start;
    dvtest::TapeRun run;
    run.first = c.first;
    run.frames = frames;
    const int64_t first = dv::AudioSampleStart(pal, 48000, k) + dvtest::SoundLead(pal, 48000, c.start, {run});
    // The end is fixed by the last frame, so a lead shortens the sound: two PAL frames hold 3840
    // samples, and with a lead of 5 the movie must hold 3835.
    const long samples = long(dv::AudioSampleStart(pal, 48000, k + frames) - first);
    const auto& sound = streams[2 * offset + 1];
    ASSERT_EQ(sound.size(), size_t(samples) * 4);
    dvtest::ExpectTone(sound.data(), samples, first, 48000);
  }
}

// Range leaves out its upper bound, so lengths 1 to 20 run in both standards, 40 tests in all.
INSTANTIATE_TEST_SUITE_P(Ranges, ShortRangeInterop,
                         testing::Combine(testing::Bool(), testing::Range(1, 21)),
                         [](const auto& info) {
                           // Test names must be unique and free of punctuation; these read Pal1 or
                           // Ntsc20.
                           return std::string(std::get<0>(info.param) ? "Pal" : "Ntsc") +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
