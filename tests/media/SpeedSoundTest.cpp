// Sound played at another speed: a segment of real sound stretched by the
// inverse of the speed and converted into the document's sound plays the
// same tone for longer (or shorter), at a pitch changed by the same factor.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "MovieUtilitiesFixtures.h"
#include "media/MovieSoundSegments.h"
#include "toolbox/ByteOrder.h"

using namespace movieutiltest;

namespace {

TEST(SpeedSound, AStretchedSegmentPlaysItsToneAtTheChangedRate) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  testsupport::TempFolder folder("speed");
  const std::string wav = folder / "tone.wav";
  bool ok = false;
  RunCommand("ffmpeg -v error -y -f lavfi -i sine=frequency=1000:duration=0.5 -ar 48000 -ac 1 '" +
                 wav + "'",
             &ok);
  ASSERT_TRUE(ok);
  FSSpec spec;
  PathToFSSpec(wav, &spec);
  MovieSoundSegments segments;
  struct Case {
    float factor;  // 1 / speed
    long frames;   // at 48 kHz
  } cases[] = {{1.0f, 24000}, {2.0f, 48000}, {0.5f, 12000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    Movie movie = NewMovie(0);
    SetMovieTimeScale(movie, 600);
    ImportSoundFileToMovie(spec, movie, 0);
    segments.ScaleDuration(reinterpret_cast<intptr_t>(movie), c.factor);
    auto sound = reinterpret_cast<Handle>(
        segments.ConvertAndDispose(reinterpret_cast<intptr_t>(movie), 48000u << 16, false));
    ASSERT_NE(sound, nullptr);
    SoundDescription desc;
    long offset = 0, frames = 0, frameSize = 0;
    ASSERT_EQ(ParseSoundHeader(sound, &desc, &offset, &frames, &frameSize), noErr);
    EXPECT_EQ(desc.sampleRate, 48000u << 16);
    EXPECT_NEAR(frames, c.frames, 48);
    // The tone's pitch from its sign changes in the left channel, away from
    // the ends.
    const auto* bytes = reinterpret_cast<const uint8_t*>(*sound) + offset;
    int crossings = 0;
    const long from = frames / 10, to = frames - frames / 10;
    int16_t previous = int16_t(toolbox::ReadU16BE(bytes + from * frameSize));
    for (long k = from + 1; k < to; ++k) {
      const int16_t sample = int16_t(toolbox::ReadU16BE(bytes + k * frameSize));
      if ((sample >= 0) != (previous >= 0)) ++crossings;
      previous = sample;
    }
    const double seconds = double(to - from) / 48000.0;
    EXPECT_NEAR(crossings / 2.0 / seconds, 1000.0 / c.factor, 1000.0 / c.factor * 0.03);
    DisposeHandle(sound);
  }
}

// A segment without sound becomes silence of the asked length, and a
// segment's length is its movie's.
TEST(SpeedSound, SilenceAndDurations) {
  MovieSoundSegments segments;
  auto silence = reinterpret_cast<Handle>(segments.NewSilence(4800, 48000u << 16));
  SoundDescription desc;
  long offset = 0, frames = 0, frameSize = 0;
  ASSERT_EQ(ParseSoundHeader(silence, &desc, &offset, &frames, &frameSize), noErr);
  EXPECT_EQ(frames, 4800);
  DisposeHandle(silence);
  Movie empty = NewMovie(0);
  EXPECT_EQ(segments.Duration(reinterpret_cast<intptr_t>(empty)), 0);
  segments.Dispose(reinterpret_cast<intptr_t>(empty));
}

}  // namespace
