/*
 * Checks that outside tools can read the timecode, sound and recording date carried in raw DV
 * frames. Each test builds a RawDV, whose constructor renders frames of a tape into a file, then
 * gives the file's path to a probe, a sound decoder or mediainfo. Where samples are compared, the
 * expected ones are computed again from the tape's tone functions, so the match is exact.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/MakeMedia.h"
#include "support/TempFolder.h"
#include "support/ReadMedia.h"
#include "dv/SimBus.h"

namespace {

using testsupport::DecodedSound;
using testsupport::Probe;

// A raw DV file of `frames` frames of a recording, and the tape they came from.
struct RawDV {
  RawDV(bool pal, dv::AudioFormat audio, int frames, int64_t from = 0) : tape("T", pal, 100000) {
    path = folder / "t.dv";
    dv::Recording r;
    r.length = 90000;
    r.startTimecode = {10, 0, 0, 0, !pal};
    r.when = {2003, 6, 14, 6, 10, 30, 0};
    r.audio = audio;
    tape.AddRecording(r);
    std::vector<uint8_t> frame(dv::FrameSize(pal));
    // The stream is local, so it is flushed and closed when the constructor ends, before a test
    // hands the path to a tool.
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < frames; ++i) {
      tape.FrameAt(from + i, frame.data());
      out.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
    }
  }
  testsupport::TempFolder folder{"dvraw"};
  std::string path;
  dv::Tape tape;
};

// Reads one big-endian signed sample, as the s16be output holds it: FF FE gives -2.
int16_t BE(const uint8_t* p) { return int16_t(p[0] << 8 | p[1]); }

TEST(DifStampInterop, PalTimecodeAndSixteenBitSoundReadBackThroughFFmpeg) {
  // Starting at frame 30 of a 25 frame recording gives one second and five frames, hence
  // 10:00:01:05.
  RawDV raw(true, {48000, false}, 40, 30);
  EXPECT_NE(Probe(raw.path, "format_tags=timecode", "", "compact").find("timecode=10:00:01:05"),
            std::string::npos);
  const auto pcm = DecodedSound(raw.path, "0:a", "s16be", "-f dv");
  // A PAL frame holds 48000 / 25 = 1920 samples, each two channels of two bytes.
  ASSERT_EQ(pcm.size(), 40u * 1920 * 4);
  const int64_t first = dv::AudioSampleStart(true, 48000, 30);
  for (size_t n = 0; n < pcm.size() / 4; ++n) {
    ASSERT_EQ(BE(&pcm[4 * n]), dv::Tape::Tone(0, first + int64_t(n), 48000)) << n;
    ASSERT_EQ(BE(&pcm[4 * n + 2]), dv::Tape::Tone(1, first + int64_t(n), 48000)) << n;
  }
  // The pictures still decode.
  EXPECT_NE(Probe(raw.path, "stream=nb_read_frames", "-count_frames -select_streams v").find("40"),
            std::string::npos);
}

TEST(DifStampInterop, TwelveBitFourChannelSoundReadsAsTwoPairs) {
  RawDV raw(true, {32000, true}, 10);
  for (int pair = 0; pair < 2; ++pair) {
    const auto pcm = DecodedSound(raw.path, "0:a:" + std::to_string(pair), "s16be", "-f dv");
    ASSERT_EQ(pcm.size(), 10u * 1280 * 4) << "pair " << pair;
    for (size_t n = 0; n < pcm.size() / 4; ++n) {
      for (int c = 0; c < 2; ++c) {
        const int16_t tone = dv::Tape::Tone(2 * pair + c, int64_t(n), 32000);
        // Twelve-bit storage loses precision, so the expected tone takes the same trip down and
        // up.
        ASSERT_EQ(BE(&pcm[4 * n + 2 * size_t(c)]), dv::Expand12To16(dv::Compress16To12(tone))) << n;
      }
    }
  }
}

TEST(DifStampInterop, NtscDropFrameTimecodeAndSoundLength) {
  // Frame 1795 is 59 * 30 + 25, and the 30 frames run across the minute, where drop-frame
  // numbering skips labels.
  RawDV raw(false, {44100, false}, 30, 1795);
  EXPECT_NE(Probe(raw.path, "format_tags=timecode", "", "compact").find("timecode=10:00:59;25"),
            std::string::npos);
  const auto pcm = DecodedSound(raw.path, "0:a", "s16be", "-f dv");
  // 44100 Hz gives no whole number of samples per NTSC frame, so the length is a difference of
  // running starts.
  EXPECT_EQ(int64_t(pcm.size() / 4),
            dv::AudioSampleStart(false, 44100, 1825) - dv::AudioSampleStart(false, 44100, 1795));
}

TEST(DifStampInterop, MediainfoReadsTheRecordingDate) {
  RawDV raw(true, {48000, false}, 5);
  // Its summary leaves a raw DV file's date out; its trace of the packs shows it.
  const std::string info = testsupport::RunShell("mediainfo --Details=1 " + testsupport::Quote(raw.path));
  EXPECT_NE(info.find("recdate - 2003-6-14"), std::string::npos);
  EXPECT_NE(info.find("rectime - 10:30:00"), std::string::npos);
}

}  // namespace
