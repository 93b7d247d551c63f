// Raw DV stream files against FFmpeg: a file of DV frames that FFmpeg
// writes opens as a movie of those frames where they lie, with the sound
// FFmpeg decodes from them sample for sample and the timecode they carry;
// the file is never written. Files that are not whole DV streams are
// refused with their own code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CodecInteropSupport.h"
#include "dv/DifLayout.h"
#include "dv/SimBus.h"
#include "movie/DVStreams.h"
#include "movie/Movies.h"
#include "movie/TimeCodeMedia.h"

namespace {

using codecinterop::HaveTool;
using codecinterop::ReadFile;
using codecinterop::ScratchFolder;
using codecinterop::WriteFile;

struct Opened {
  OSErr err = noErr;
  int16_t resId = -1;
  int16_t ref = 0;
  Movie movie = nullptr;
};

Opened Open(const std::string& path) {
  Opened o;
  FSSpec spec;
  PathToFSSpec(path, &spec);
  if ((o.err = OpenMovieFile(&spec, &o.ref, fsRdWrPerm)) != noErr) return o;
  o.err = NewMovieFromFile(&o.movie, o.ref, &o.resId, nullptr, 0, nullptr);
  return o;
}

void Close(Opened& o) {
  if (o.movie) DisposeMovie(o.movie);
  if (o.ref) CloseMovieFile(o.ref);
  o = Opened{};
}

Media MediaOf(Movie m, OSType type) {
  Track t = GetMovieIndTrackType(m, 1, type, movieTrackMediaType);
  return t ? GetTrackMedia(t) : nullptr;
}

// Every sound sample of a media, as its bytes ('twos': 16-bit big-endian).
std::vector<uint8_t> SoundBytes(Media media) {
  std::vector<uint8_t> all;
  Handle h = NewHandle(0);
  for (MovieTime t = 0; t < GetMediaDuration(media);) {
    long size = 0, count = 0;
    if (GetMediaSample(media, h, 0, &size, t, nullptr, nullptr, nullptr, nullptr, 0, &count,
                       nullptr) != noErr ||
        count <= 0)
      break;
    all.insert(all.end(), *h, *h + size);
    t += MovieTime(count);
  }
  DisposeHandle(h);
  return all;
}

struct Standard {
  const char* name;
  testsupport::TVStandard standard;
  const char* seconds;   // the stream's length
  const char* timecode;  // its first frame's
  int frames;
  TimeScale scale;
  OSType codec;
  int16_t height;
  uint8_t hmsf[4];
  bool drop;
};

const Standard kStandards[] = {
    {"PAL", testsupport::kPAL, "1.2", "01:02:03:04", 30, 25, FOUR_CHAR("dvcp"), 576, {1, 2, 3, 4}, false},
    {"NTSC", testsupport::kNTSC, "1", "00:10:00;02", 29, 2997, FOUR_CHAR("dvc "), 480, {0, 10, 0, 2}, true},
};

TEST(DVStreamInterop, AStreamOpensAsItsFramesSoundAndTimecodeAndIsNeverWritten) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  for (const Standard& s : kStandards) {
    SCOPED_TRACE(s.name);
    ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir / "tape.dv";
    std::string said;
    ASSERT_TRUE(testsupport::MakeMedia(
        path, testsupport::DVStream(s.standard).Tone(440).Seconds(s.seconds).Timecode(s.timecode), &said))
        << said;
    const std::vector<uint8_t> before = ReadFile(path);
    const std::vector<uint8_t> pcm = testsupport::DecodedSound(path, "0:a", "s16be", "-f dv");

    Opened o = Open(path);
    ASSERT_EQ(o.err, noErr);
    ASSERT_NE(o.movie, nullptr);
    EXPECT_EQ(o.resId, 0) << "no movie of its own to write back";
    EXPECT_EQ(GetMovieTimeScale(o.movie), s.scale);
    EXPECT_EQ(GetMovieDuration(o.movie), s.frames * (s.scale == 25 ? 1 : 100));

    Media video = MediaOf(o.movie, VideoMediaType);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(GetMediaSampleCount(video), s.frames);
    ImageDescriptionHandle desc =
        reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
    GetMediaSampleDescription(video, 1, reinterpret_cast<SampleDescriptionHandle>(desc));
    EXPECT_EQ((**desc).cType, s.codec);
    EXPECT_EQ((**desc).height, s.height);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    // The fifth frame is the file's fifth frame, where it lies.
    long offset = 0, size = 0;
    ASSERT_EQ(GetMediaSampleReference(video, &offset, &size, 4 * (s.scale == 25 ? 1 : 100),
                                      nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
              noErr);
    EXPECT_EQ(size_t(offset), 4 * before.size() / size_t(s.frames));
    EXPECT_EQ(size_t(size), before.size() / size_t(s.frames));

    Media sound = MediaOf(o.movie, SoundMediaType);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(GetMediaTimeScale(sound), 48000);
    const std::vector<uint8_t> samples = SoundBytes(sound);
    ASSERT_EQ(samples.size(), pcm.size());
    EXPECT_TRUE(samples == pcm);

    Media tc = MediaOf(o.movie, TimeCodeMediaType);
    ASSERT_NE(tc, nullptr);
    long number = 0;
    TimeCodeDef def;
    TimeCodeRecord rec;
    ASSERT_EQ(TCGetTimeCodeAtTime(GetMediaHandler(tc), 0, &number, &def, &rec, nullptr), noErr);
    EXPECT_EQ(rec.t.hours, s.hmsf[0]);
    EXPECT_EQ(rec.t.minutes, s.hmsf[1]);
    EXPECT_EQ(rec.t.seconds, s.hmsf[2]);
    EXPECT_EQ(rec.t.frames, s.hmsf[3]);
    EXPECT_EQ((def.flags & tcDropFrame) != 0, s.drop);

    // Opened for writing, it is still only read.
    EXPECT_NE(UpdateMovieResource(o.movie, o.ref, movieInDataForkResID, nullptr), noErr);
    EXPECT_NE(AddMovieResource(o.movie, o.ref, nullptr, nullptr), noErr);
    EXPECT_NE(AddMediaSample(sound, NewHandleClear(4), 0, 4, 1, nullptr, 1, 0, nullptr), noErr);
    Close(o);
    EXPECT_TRUE(ReadFile(path) == before);
  }
}

// A deck's recordings of other sound formats (twelve-bit 32 kHz, 44.1 kHz)
// from the middle of a tape: the sound reads as FFmpeg reads the first
// channel pair, sample for sample, and the timecode is the tape's.
TEST(DVStreamInterop, SoundOfOtherFormatsReadsAsFFmpegReadsIt) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  struct Case {
    bool pal;
    dv::AudioFormat audio;
  } cases[] = {{true, {32000, true}}, {false, {44100, false}}, {false, {32000, true}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pal) + " " + std::to_string(c.audio.rate));
    ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir / "deck.dv";
    dv::Tape tape("T", c.pal, 100000);
    dv::Recording r;
    r.length = 90000;
    r.startTimecode = {10, 0, 0, 0, !c.pal};
    r.audio = c.audio;
    tape.AddRecording(r);
    std::vector<uint8_t> frames, frame(dv::FrameSize(c.pal));
    for (int i = 0; i < 12; ++i) {
      tape.FrameAt((c.pal ? 26 : 31) + i, frame.data());  // from 10:00:01:01
      frames.insert(frames.end(), frame.begin(), frame.end());
    }
    ASSERT_TRUE(WriteFile(path, frames));
    const std::vector<uint8_t> pcm = testsupport::DecodedSound(path, "0:a:0", "s16be", "-f dv");
    Opened o = Open(path);
    ASSERT_EQ(o.err, noErr);
    Media sound = MediaOf(o.movie, SoundMediaType);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(GetMediaTimeScale(sound), c.audio.rate);
    const std::vector<uint8_t> samples = SoundBytes(sound);
    ASSERT_EQ(samples.size(), pcm.size());
    EXPECT_TRUE(samples == pcm);
    TimeCodeRecord rec;
    ASSERT_EQ(TCGetTimeCodeAtTime(GetMediaHandler(MediaOf(o.movie, TimeCodeMediaType)), 0, nullptr,
                                  nullptr, &rec, nullptr),
              noErr);
    EXPECT_EQ(rec.t.hours, 10);
    EXPECT_EQ(rec.t.seconds, 1);
    EXPECT_EQ(rec.t.frames, 1);
    Close(o);
  }
}

// What is not a whole DV stream: refused with the DV stream's code when it
// is named or begins like one, as no movie otherwise; a frame cut short at
// the end is left out.
TEST(DVStreamInterop, DamagedAndForeignFilesAreRefusedAndACutLastFrameIsLeftOut) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  ScratchFolder dir;
  ASSERT_TRUE(dir.ok());
  const std::string good = dir / "good.dv";
  ASSERT_TRUE(testsupport::MakeMedia(good, testsupport::DVStream(testsupport::kPAL).Seconds("0.2")));
  const std::vector<uint8_t> frames = ReadFile(good);
  ASSERT_EQ(frames.size(), 5u * movie::kDVPalFrameBytes);
  auto cut = [&](size_t n) { return std::vector<uint8_t>(frames.begin(), frames.begin() + n); };
  std::vector<uint8_t> garbage(300000);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 7919 >> 3);
  std::vector<uint8_t> brokenSequence = frames;
  brokenSequence[5 * 12000 + 7 * 80] = 0x1F;  // a video block of sequence 5 reads as a header

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    OSErr err;
    long frames;
  };
  const Case cases[] = {
      {"half.dv", cut(movie::kDVPalFrameBytes / 2), dvStreamDamagedErr, 0},
      {"head-only.DV", cut(640), dvStreamDamagedErr, 0},
      {"empty.dv", {}, dvStreamDamagedErr, 0},
      {"noise.dv", garbage, dvStreamDamagedErr, 0},
      {"noise.bin", garbage, resNotFound, 0},
      {"broken.dv", brokenSequence, dvStreamDamagedErr, 0},
      {"unnamed-stream", cut(2 * movie::kDVPalFrameBytes), noErr, 2},
      {"cut-in-third.dv", cut(2 * movie::kDVPalFrameBytes + 5000), noErr, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    ASSERT_TRUE(WriteFile(path, c.bytes));
    Opened o = Open(path);
    EXPECT_EQ(o.err, c.err);
    if (c.err == noErr) {
      ASSERT_NE(o.movie, nullptr);
      EXPECT_EQ(GetMediaSampleCount(MediaOf(o.movie, VideoMediaType)), c.frames);
      EXPECT_EQ(GetMediaDuration(MediaOf(o.movie, SoundMediaType)), c.frames * 1920);
    } else {
      EXPECT_EQ(o.movie, nullptr);
    }
    Close(o);
    EXPECT_TRUE(ReadFile(path) == c.bytes);
  }
}

}  // namespace
