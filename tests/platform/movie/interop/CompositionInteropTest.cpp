// A movie made in memory from clips of several other movies, the way the
// editor builds the movie of a sequence: each track takes segments of
// other movies' tracks one after another. Saved as a reference movie and
// flattened into a file of its own, it plays in ffmpeg exactly the pictures
// and sound of those clips, in their order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "../MovieTestSupport.h"
#include "support/MakeMedia.h"
#include "support/ReadMedia.h"

using namespace movietest;

namespace {

using testsupport::HaveTool;
using testsupport::Quote;

constexpr size_t kPalFrameBytes = 144000;
constexpr size_t kSoundPerFrame = 1920 * 2 * 2;  // 48 kHz stereo 16-bit, 1/25 s
constexpr int kFrames = 10;

// A PAL DV movie with stereo sound as ffmpeg writes it; each source shows a
// different picture and tone.
void WriteSource(const Scratch& s, const std::string& name, int pattern) {
  static const char* kSources[] = {"testsrc", "smptebars", "rgbtestsrc"};
  testsupport::MediaSpec source =
      testsupport::DVMovie(testsupport::kPAL).Picture(kSources[pattern]).Sound(48000, 2).Tone(300 + 200 * pattern);
  source.sourceDuration = source.soundDuration = "0.4";
  std::string said;
  ASSERT_TRUE(testsupport::MakeMedia(s.Path(name), source, &said)) << said;
}

// What ffmpeg reads of a file: its pictures' bytes and its sound decoded
// to 16-bit big-endian samples.
// Both read in one run of ffmpeg.
struct Contents {
  std::vector<uint8_t> pictures, sound;
};
Contents Read(const Scratch& s, const std::string& name, bool drefs = false) {
  std::string said;
  bool ok = false;
  auto read = testsupport::ReadStreams(
      {s.Path(name)},
      {testsupport::StoredBytesOf("0:v"), testsupport::SamplesOf("0:a", "s16be", 2)},
      drefs ? "-enable_drefs 1" : "", &said, &ok);
  EXPECT_TRUE(ok) << said;
  return {std::move(read[0]), std::move(read[1])};
}

Movie Open(const Scratch& s, const std::string& name) {
  const FSSpec spec = s.Spec(name);
  int16_t ref = 0;
  Movie m = nullptr;
  EXPECT_EQ(OpenMovieFile(&spec, &ref, fsRdPerm), noErr);
  EXPECT_EQ(NewMovieFromFile(&m, ref, nullptr, nullptr, 0, nullptr), noErr);
  CloseMovieFile(ref);
  return m;
}

Track TrackOfType(Movie m, OSType type) {
  return GetMovieIndTrackType(m, 1, type, movieTrackMediaType);
}

// One clip: frames [first, first + count) of source `source`.
struct Clip {
  int source;
  int first;
  int count;
};

TEST(CompositionInterop, AMovieOfClipsOfOtherMoviesPlaysThoseClipsInFFmpeg) {
  if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  Scratch s;
  const std::string names[] = {"a.mov", "b.mov", "c.mov"};
  std::vector<uint8_t> pictures[3], sound[3];
  Movie sources[3] = {};
  for (int i = 0; i < 3; ++i) {
    WriteSource(s, names[i], i);
    Contents read = Read(s, names[i]);
    pictures[i] = std::move(read.pictures);
    sound[i] = std::move(read.sound);
    ASSERT_EQ(pictures[i].size(), kFrames * kPalFrameBytes);
    ASSERT_GE(sound[i].size(), kFrames * kSoundPerFrame);
    sources[i] = Open(s, names[i]);
    ASSERT_NE(sources[i], nullptr);
  }

  // Builds the sequence of clips in a movie made in memory (time scale
  // 600: a frame is 24), saves it as a reference movie (its media stay in
  // the sources) and flattened (a file of its own), and answers what the
  // clips hold.
  struct Built {
    std::vector<uint8_t> pictures, sound;
    int frames = 0;
  };
  auto build = [&](const std::vector<Clip>& clips, const std::string& stem, int sourcesUsed) {
    Built b;
    Movie comp = NewMovie(0);
    Track video = NewMovieTrack(comp, 720 << 16, 576 << 16, kNoVolume);
    NewTrackMedia(video, VideoMediaType, 25, nullptr, 0);
    Track audio = NewMovieTrack(comp, 0, 0, kFullVolume);
    NewTrackMedia(audio, SoundMediaType, 48000, nullptr, 0);
    MovieTime at = 0;
    for (const Clip& c : clips) {
      Movie src = sources[c.source];
      const TimeScale scale = GetMovieTimeScale(src);
      const MovieTime in = MovieTime(int64_t(c.first) * scale / 25);
      const MovieTime length = MovieTime(int64_t(c.count) * scale / 25);
      EXPECT_EQ(InsertTrackSegment(TrackOfType(src, VideoMediaType), video, in, length, at),
                noErr);
      EXPECT_EQ(InsertTrackSegment(TrackOfType(src, SoundMediaType), audio, in, length, at),
                noErr);
      at += c.count * 24;
      b.frames += c.count;
      const auto& p = pictures[c.source];
      b.pictures.insert(b.pictures.end(), p.begin() + c.first * kPalFrameBytes,
                        p.begin() + (c.first + c.count) * kPalFrameBytes);
      const auto& a = sound[c.source];
      b.sound.insert(b.sound.end(), a.begin() + c.first * kSoundPerFrame,
                     a.begin() + (c.first + c.count) * kSoundPerFrame);
    }
    EXPECT_EQ(GetMovieDuration(comp), at);
    // Each track refers to the files its clips come from and to nothing else.
    for (Track t : {video, audio}) {
      int16_t refs = 0;
      GetMediaDataRefCount(GetTrackMedia(t), &refs);
      EXPECT_EQ(refs, sourcesUsed);
    }
    const FSSpec refSpec = s.Spec(stem + "-ref.mov");
    int16_t ref = 0;
    EXPECT_EQ(CreateMovieFile(&refSpec, FOUR_CHAR("MNTQ"), 0,
                              createMovieFileDeleteCurFile | createMovieFileDontCreateMovie, &ref,
                              nullptr),
              noErr);
    EXPECT_EQ(AddMovieResource(comp, ref, nullptr, nullptr), noErr);
    CloseMovieFile(ref);
    FlattenInto(comp, s, stem + "-flat.mov");
    DisposeMovie(comp);
    return b;
  };
  auto probe = [&](const std::string& name, bool drefs) {
    bool ok = false;
    const std::string out = testsupport::Probe(s.Path(name), "stream=codec_name,nb_frames",
                                               drefs ? "-enable_drefs 1" : "", "csv=p=0", &ok);
    EXPECT_TRUE(ok) << out;
    return out;
  };

  // Clips of all three sources.
  const Built mixed = build({{0, 2, 4}, {1, 0, 3}, {2, 5, 5}, {0, 0, 2}, {1, 9, 1}}, "mixed", 3);
  EXPECT_EQ(mixed.frames, 15);
  EXPECT_EQ(probe("mixed-flat.mov", false), "dvvideo,15\npcm_s16be,28800\n");
  const Contents mixedFlat = Read(s, "mixed-flat.mov");
  EXPECT_TRUE(mixedFlat.pictures == mixed.pictures);
  EXPECT_TRUE(mixedFlat.sound == mixed.sound);
  // ffmpeg follows one data reference per track, so a reference movie over
  // several files is checked for its layout there and read back here.
  EXPECT_EQ(probe("mixed-ref.mov", true), "dvvideo,15\npcm_s16be,28800\n");
  Movie back = Open(s, "mixed-ref.mov");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(GetMovieDuration(back), 15 * 24);
  std::vector<uint8_t> read;
  Track v = TrackOfType(back, VideoMediaType);
  Handle h = NewHandle(0);
  for (int f = 0; f < 15; ++f) {
    const MovieTime mt = TrackTimeToMediaTime(f * 24, v);
    ASSERT_EQ(GetMediaSample(GetTrackMedia(v), h, 0, nullptr, mt, nullptr, nullptr, nullptr,
                             nullptr, 1, nullptr, nullptr),
              noErr);
    read.insert(read.end(), *h, *h + GetHandleSize(h));
  }
  DisposeHandle(h);
  DisposeMovie(back);
  EXPECT_TRUE(read == mixed.pictures);

  // Clips of one source, out of order: the reference movie plays in ffmpeg.
  const Built single = build({{1, 6, 3}, {1, 0, 2}, {1, 4, 1}}, "single", 1);
  for (const char* name : {"single-ref.mov", "single-flat.mov"}) {
    SCOPED_TRACE(name);
    const bool drefs = std::string(name) == "single-ref.mov";
    EXPECT_EQ(probe(name, drefs), "dvvideo,6\npcm_s16be,11520\n");
    const Contents read = Read(s, name, drefs);
    EXPECT_TRUE(read.pictures == single.pictures);
    EXPECT_TRUE(read.sound == single.sound);
  }
  for (Movie m : sources) DisposeMovie(m);
}

}  // namespace
