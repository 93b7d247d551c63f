// Sound against sox: files we export read as what we asked for, and sound
// files sox makes import into movies at their rate and length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "CodecInteropSupport.h"
#include "movie/SoundExport.h"
#include "movie/SoundHeaders.h"
#include "movie/SoundImport.h"

namespace {

using codecinterop::HaveTool;
using codecinterop::RunTool;
using codecinterop::ScratchFolder;

double StatValue(const std::string& stat, const std::string& key) {
  const size_t at = stat.find(key);
  if (at == std::string::npos) return -1;
  const size_t colon = stat.find(':', at);
  return std::atof(stat.c_str() + colon + 1);
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

FSSpec Spec(const std::string& path) {
  FSSpec spec;
  PathToFSSpec(path, &spec);
  return spec;
}

// A sound file into a movie through the importer component: the new track.
Track ImportSoundFile(Movie movie, const std::string& path, MovieTime* added) {
  ComponentDescription id{MovieImportType, SoundExportSubType, SoundComponentManufacturer, 0, 0};
  ComponentInstance importer = OpenComponent(FindNextComponent(nullptr, &id));
  if (!importer) return nullptr;
  FSSpec in = Spec(path);
  Track track = nullptr;
  MovieTime ignored = 0;
  EXPECT_EQ(MovieImportFile(importer, &in, movie, nullptr, &track, 0, added ? added : &ignored,
                            movieImportInParallel, nullptr),
            noErr);
  CloseComponent(importer);
  return track;
}

// A tone made by sox goes into a movie through the importer and comes out
// through the exporter as files sox reads back with the asked format, length
// and level (a track at half volume: half the amplitude).
TEST(SoundInterop, SoxToneThroughTheMovieAndBack) {
  if (!HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
  ScratchFolder dir;
  ASSERT_TRUE(dir.ok());
  toolbox::ComponentRegistry::Instance().Reset();
  movie::RegisterSoundComponents();
  for (const char* input : {"tone.wav", "tone.aiff"}) {
    SCOPED_TRACE(input);
    bool ok = false;
    RunTool("sox -n -r 48000 -c 2 -b 16 '" + dir / input + "' synth 1.0 sine 440 gain -6", &ok);
    ASSERT_TRUE(ok);
    Movie movie = NewMovie(0);
    MovieTime added = 0;
    Track track = ImportSoundFile(movie, dir / input, &added);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(added, 600);
    EXPECT_EQ(GetMediaTimeScale(GetTrackMedia(track)), 48000);
    SetTrackVolume(track, 0x80);

    struct Case {
      const char* name;
      movie::SoundExportFormat format;
      const char* rate;
      const char* channels;
      const char* bits;
    } cases[] = {
        {"out.aiff", {44100u << 16, 16, 2}, "44100", "2", "16"},
        {"out.wav", {22050u << 16, 8, 1}, "22050", "1", "8"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string out = dir / c.name;
      ASSERT_EQ(movie::ExportMovieSoundToFile(movie, nullptr, 0, -1, c.format, Spec(out), 0),
                noErr);
      EXPECT_EQ(Trim(RunTool("sox --i -r '" + out + "'")), c.rate);
      EXPECT_EQ(Trim(RunTool("sox --i -c '" + out + "'")), c.channels);
      EXPECT_EQ(Trim(RunTool("sox --i -b '" + out + "'")), c.bits);
      EXPECT_EQ(Trim(RunTool("sox --i -s '" + out + "'")), c.rate);  // one second of frames
      const std::string stat = RunTool("sox '" + out + "' -n remix 1 stat");
      // -6 dB is an amplitude of 0.501; half volume halves it.
      EXPECT_NEAR(StatValue(stat, "Maximum amplitude"), 0.25, 0.02) << stat;
      EXPECT_NEAR(StatValue(stat, "Rough   frequency"), 440, 10) << stat;
    }
    DisposeMovie(movie);
  }
  movie::ReleaseImportedSoundData();
  toolbox::ComponentRegistry::Instance().Reset();
}

// A loud tone imported and exported at its own rate, width and channels,
// at unity volume, comes out sample for sample as sox made it: one scale
// both ways, saturating at the ends.
TEST(SoundInterop, UnityPassesSamplesThroughUnchanged) {
  if (!HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
  ScratchFolder dir;
  ASSERT_TRUE(dir.ok());
  toolbox::ComponentRegistry::Instance().Reset();
  movie::RegisterSoundComponents();
  // Half a second lies within one of the blocks the import writes; two and
  // a half seconds end in the middle of the second.
  const struct {
    int bits;
    int channels;
    const char* seconds;
  } cases[] = {{16, 2, "0.5"}, {16, 1, "0.5"}, {8, 1, "0.5"}, {16, 2, "2.5"}, {8, 2, "2.5"}};
  for (const auto& c : cases) {
    const std::string bits = std::to_string(c.bits), channels = std::to_string(c.channels);
    SCOPED_TRACE(bits + " bits, " + channels + " channels, " + c.seconds + " s");
    const std::string in = dir / "in.wav", out = dir / "out.wav";
    bool ok = false;
    // Full scale with clipping: the extreme values are there too.
    RunTool("sox -n -r 44100 -c " + channels + " -b " + bits + " '" + in + "' synth " + c.seconds +
                " sine 440 gain 3",
            &ok);
    ASSERT_TRUE(ok);
    Movie movie = NewMovie(0);
    ASSERT_NE(ImportSoundFile(movie, in, nullptr), nullptr);
    const movie::SoundExportFormat format{44100u << 16, int16_t(c.bits), int16_t(c.channels)};
    ASSERT_EQ(movie::ExportMovieSoundToFile(movie, nullptr, 0, -1, format, Spec(out), 0), noErr);
    DisposeMovie(movie);
    RunTool("sox '" + in + "' -t raw '" + in + ".raw'", &ok);
    ASSERT_TRUE(ok);
    RunTool("sox '" + out + "' -t raw '" + out + ".raw'", &ok);
    ASSERT_TRUE(ok);
    const std::vector<uint8_t> want = codecinterop::ReadFile(in + ".raw");
    const std::vector<uint8_t> got = codecinterop::ReadFile(out + ".raw");
    ASSERT_EQ(got.size(), want.size());
    size_t differ = 0;
    for (size_t i = 0; i < got.size(); ++i) differ += got[i] != want[i];
    EXPECT_EQ(differ, 0u);
  }
  movie::ReleaseImportedSoundData();
  toolbox::ComponentRegistry::Instance().Reset();
}

// Sound at a rate other than the media's is converted as it streams in:
// a file above what a sound description holds (96 kHz, 24 bits) into a new
// track at 48 kHz, and a 44.1 kHz file into a 32 kHz track that is already
// there. Each keeps its length (the converter's tail is not lost) and its
// tone runs on smoothly across the pieces it was converted in (a piece
// lost or repeated would jump).
TEST(SoundInterop, OtherRatesAreConvertedWholeAndSmooth) {
  if (!HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
  ScratchFolder dir;
  ASSERT_TRUE(dir.ok());
  const struct {
    const char* sox;  // the source's rate and width
    int sourceRate;
    int mediaRate;
    bool intoTrack;
  } cases[] = {{"-r 96000 -b 24", 96000, 48000, false}, {"-r 44100 -b 16", 44100, 32000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sox);
    const std::string in = dir / "in.wav";
    bool ok = false;
    constexpr double kSeconds = 3.0, kFreq = 440, kLevel = 0.5;
    RunTool(std::string("sox -n ") + c.sox + " -c 2 '" + in + "' synth 3 sine 440 gain -6", &ok);
    ASSERT_TRUE(ok);
    Movie movie = NewMovie(0);
    Track target = nullptr;
    if (c.intoTrack) {
      target = NewMovieTrack(movie, 0, 0, kFullVolume);
      ASSERT_NE(NewTrackMedia(target, SoundMediaType, c.mediaRate, nullptr, 0), nullptr);
    }
    Track used = nullptr;
    MovieTime added = 0;
    ASSERT_EQ(movie::ImportSoundFile(in, movie, target, &used, 0, &added), noErr);
    ASSERT_NE(used, nullptr);
    if (target) {
      EXPECT_EQ(used, target);
    }
    EXPECT_EQ(GetMediaTimeScale(GetTrackMedia(used)), c.mediaRate);
    EXPECT_NEAR(double(GetMediaDuration(GetTrackMedia(used))), kSeconds * c.mediaRate, 2);
    EXPECT_NEAR(double(added), kSeconds * 600, 1);

    Handle h = NewHandle(0);
    const movie::SoundExportFormat format{UnsignedFixed(c.mediaRate) << 16, 16, 2};
    ASSERT_EQ(movie::ExportMovieSoundToHandle(movie, nullptr, 0, -1, format, h), noErr);
    movie::SoundHeaderInfo info;
    ASSERT_EQ(
        movie::ParseSoundResource(reinterpret_cast<uint8_t*>(*h), size_t(GetHandleSize(h)), &info),
        noErr);
    const uint8_t* pcm = reinterpret_cast<uint8_t*>(*h) + info.dataOffset;
    const size_t frames = info.dataBytes / 4;
    auto left = [&](size_t i) { return int16_t((pcm[4 * i] << 8) | pcm[4 * i + 1]); };
    // The steepest a 440 Hz tone at -6 dB climbs in one sample, with room
    // for the converter's ripple.
    const double step = 2 * M_PI * kFreq / c.mediaRate * kLevel * 32768 * 1.2;
    size_t jumps = 0, crossings = 0;
    double peak = 0;
    // The converter's filter settles over its first and last few samples.
    for (size_t i = 64; i + 64 < frames; ++i) {
      jumps += std::abs(left(i) - left(i - 1)) > step;
      crossings += (left(i) < 0) != (left(i - 1) < 0);
      peak = std::max(peak, std::abs(double(left(i))) / 32768);
    }
    EXPECT_EQ(jumps, 0u);
    EXPECT_NEAR(double(crossings), 2 * kFreq * kSeconds, 4);
    EXPECT_NEAR(peak, kLevel, 0.02);
    DisposeHandle(h);
    DisposeMovie(movie);
  }
  movie::ReleaseImportedSoundData();
}

// A file without sound is refused, and its import leaves no track behind.
TEST(SoundInterop, FilesWithoutSoundAreRefused) {
  ScratchFolder dir;
  ASSERT_TRUE(dir.ok());
  codecinterop::WriteFile(dir / "junk.wav", std::vector<uint8_t>(300, 0x5A));
  movie::DecodedSound s;
  EXPECT_EQ(movie::DecodeSoundFile(dir / "junk.wav", &s), badFormat);
  EXPECT_EQ(movie::DecodeSoundFile(dir / "none.wav", &s), fnfErr);
  Movie movie = NewMovie(0);
  Track used = nullptr;
  EXPECT_EQ(movie::ImportSoundFile(dir / "junk.wav", movie, nullptr, &used, 0, nullptr), badFormat);
  EXPECT_EQ(movie::ImportSoundFile(dir / "none.wav", movie, nullptr, &used, 0, nullptr), fnfErr);
  EXPECT_EQ(used, nullptr);
  EXPECT_EQ(GetMovieTrackCount(movie), 0);
  DisposeMovie(movie);
}

}  // namespace
