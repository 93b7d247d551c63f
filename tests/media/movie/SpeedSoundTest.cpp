// Sound played at another speed: a segment of real sound stretched by the
// inverse of the speed and converted into the document's sound plays the
// same tone for longer (or shorter), at a pitch changed by the same factor.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "MovieUtilitiesFixtures.h"
#include "foundation/CPSPreferences.h"
#include "media/movie/MovieSoundSegments.h"
#include "movie/SoundImport.h"
#include "support/FakeDocument.h"
#include "toolbox/ByteOrder.h"

using namespace movieutiltest;

namespace {

// The pitch of a 16-bit tone from its sign changes in the left channel,
// away from the ends.
double TonePitch(Handle sound, long* framesOut) {
  SoundDescription desc;
  long offset = 0, frames = 0, frameSize = 0;
  if (ParseSoundHeader(sound, &desc, &offset, &frames, &frameSize) != noErr) return -1;
  *framesOut = frames;
  const auto* bytes = reinterpret_cast<const uint8_t*>(*sound) + offset;
  int crossings = 0;
  const long from = frames / 10, to = frames - frames / 10;
  int16_t previous = int16_t(toolbox::ReadU16BE(bytes + from * frameSize));
  for (long k = from + 1; k < to; ++k) {
    const int16_t sample = int16_t(toolbox::ReadU16BE(bytes + k * frameSize));
    if ((sample >= 0) != (previous >= 0)) ++crossings;
    previous = sample;
  }
  return crossings / 2.0 / (double(to - from) / double(desc.sampleRate >> 16));
}

TEST(SpeedSound, AStretchedSegmentPlaysItsToneAtTheChangedRate) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  testsupport::TempFolder folder("speed");
  const std::string wav = folder / "tone.wav";
  bool ok = false;
  testsupport::MediaSpec tone = testsupport::SoundFile(44100, "").Tone(1000).SoundResampledTo(48000).Sound(44100, 1);
  tone.soundDuration = "0.5";
  tone.soundCodec.clear();
  ok = testsupport::MakeMedia(wav, tone);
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
    long frames = 0;
    const double pitch = TonePitch(sound, &frames);
    EXPECT_NEAR(frames, c.frames, 48);
    EXPECT_NEAR(pitch, 1000.0 / c.factor, 1000.0 / c.factor * 0.03);
    DisposeHandle(sound);
  }
}

// A plug-in's sound answer placed in a temporary movie file plays the same
// tone as the sound did, and the movie's length is the sound's in its scale.
TEST(SpeedSound, SoundPlacedInAMovieKeepsItsTone) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  testsupport::TempFolder folder("answer");
  CPSPreferences prefs;
  prefs.SetWorkFolder(folder.path());
  CPSPreferences* saved = gPreferences;
  gPreferences = &prefs;
  const std::string wav = folder / "tone.wav";
  bool ok = false;
  testsupport::MediaSpec tone = testsupport::SoundFile(44100, "").Tone(500).SoundResampledTo(48000);
  tone.soundDuration = "0.5";
  tone.soundCodec.clear();
  ok = testsupport::MakeMedia(wav, tone);
  ASSERT_TRUE(ok);
  FSSpec spec;
  PathToFSSpec(wav, &spec);
  // The sound a plug-in hands back: a sound resource of the tone.
  Movie source = NewMovie(0);
  SetMovieTimeScale(source, 600);
  ImportSoundFileToMovie(spec, source, 0);
  Handle answer = NewHandle(0);
  ConvertMovieSound(source, answer, nullptr);
  DisposeMovie(source);

  MovieSoundSegments segments;
  for (int32_t scale : {600, 48000}) {
    SCOPED_TRACE(scale);
    Handle copy = answer;
    ASSERT_EQ(HandToHand(&copy), noErr);
    const intptr_t movie = segments.MovieFromSound(reinterpret_cast<intptr_t>(copy), scale);
    ASSERT_NE(movie, 0);
    EXPECT_EQ(GetMovieTimeScale(reinterpret_cast<Movie>(movie)), scale);
    EXPECT_EQ(segments.Duration(movie), scale / 2);
    auto sound = reinterpret_cast<Handle>(segments.ConvertAndDispose(movie, 48000u << 16, false));
    long frames = 0;
    EXPECT_NEAR(TonePitch(sound, &frames), 500.0, 15.0);
    EXPECT_NEAR(frames, 24000, 48);
    DisposeHandle(sound);
  }
  DisposeHandle(answer);
  DeleteTempMovieFiles();
  gPreferences = saved;
}

// A segment put in the other order keeps its samples as they are, at its
// own rate, its last first: mixed to another rate first, its new samples
// would count from its first one and its last be lost between them, so
// that a clip played backwards would start a sample or two before its out
// point.
TEST(SpeedSound, AReversedSegmentPlaysItsOwnSamplesLastFirst) {
  testsupport::TempFolder folder("reverse");
  CPSPreferences prefs;
  prefs.SetWorkFolder(folder.path());
  CPSPreferences* saved = gPreferences;
  gPreferences = &prefs;
  testsupport::FakeDocument document;
  document.sampleRate = 32000u << 16;  // the project's: not the sound's
  SetCurrentDocument(&document);
  movie::DecodedSound ramp;
  ramp.rate = 48000;
  ramp.channels = 2;
  for (int i = 1; i <= 1500; ++i) {
    ramp.samples.push_back(int16_t(i));
    ramp.samples.push_back(int16_t(-i));
  }
  Movie source = NewMovie(0);
  SetMovieTimeScale(source, 48000);
  Track track = nullptr;
  ASSERT_EQ(movie::ImportDecodedSound(ramp, source, nullptr, &track, 0, nullptr), noErr);
  MovieSoundSegments segments;
  const intptr_t reversed = segments.Reverse(reinterpret_cast<intptr_t>(source));
  auto sound = reinterpret_cast<Handle>(segments.ConvertAndDispose(reversed, 48000u << 16, false));
  ASSERT_NE(sound, nullptr);
  SoundDescription desc;
  long offset = 0, frames = 0, frameSize = 0;
  ASSERT_EQ(ParseSoundHeader(sound, &desc, &offset, &frames, &frameSize), noErr);
  ASSERT_EQ(frames, 1500);
  const auto* bytes = reinterpret_cast<const uint8_t*>(*sound) + offset;
  for (long k = 0; k < frames; ++k) {
    EXPECT_EQ(int16_t(toolbox::ReadU16BE(bytes + k * frameSize)), int16_t(1500 - k)) << "sample " << k;
    EXPECT_EQ(int16_t(toolbox::ReadU16BE(bytes + k * frameSize + 2)), int16_t(k - 1500)) << "sample " << k;
    if (HasFailure()) break;
  }
  DisposeHandle(sound);
  movie::ReleaseImportedSoundData();
  DeleteTempMovieFiles();
  SetCurrentDocument(nullptr);
  gPreferences = saved;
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
