// Sound against sox: files we export read as what we asked for, and sound
// files sox makes import into movies at their rate and length.
#include <gtest/gtest.h>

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
Track ImportSoundFile(Movie movie, const std::string& path, TimeValue* added) {
  ComponentDescription id{MovieImportType, SoundExportSubType, SoundComponentManufacturer, 0, 0};
  ComponentInstance importer = OpenComponent(FindNextComponent(nullptr, &id));
  if (!importer) return nullptr;
  FSSpec in = Spec(path);
  Track track = nullptr;
  TimeValue ignored = 0;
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
    TimeValue added = 0;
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
  const struct {
    int bits;
    int channels;
  } cases[] = {{16, 2}, {16, 1}, {8, 1}};
  for (const auto& c : cases) {
    const std::string bits = std::to_string(c.bits), channels = std::to_string(c.channels);
    SCOPED_TRACE(bits + " bits, " + channels + " channels");
    const std::string in = dir / "in.wav", out = dir / "out.wav";
    bool ok = false;
    // Full scale with clipping: the extreme values are there too.
    RunTool("sox -n -r 44100 -c " + channels + " -b " + bits + " '" + in +
                "' synth 0.5 sine 440 gain 3",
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

TEST(SoundInterop, FilesWithoutSoundAreRefused) {
  ScratchFolder dir;
  ASSERT_TRUE(dir.ok());
  codecinterop::WriteFile(dir / "junk.wav", std::vector<uint8_t>(300, 0x5A));
  movie::DecodedSound s;
  EXPECT_EQ(movie::DecodeSoundFile(dir / "junk.wav", &s), badFormat);
  EXPECT_EQ(movie::DecodeSoundFile(dir / "none.wav", &s), fnfErr);
}

}  // namespace
