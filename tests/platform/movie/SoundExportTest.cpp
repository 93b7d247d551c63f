#include "support/TempFolder.h"
#include "movie/SoundExport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "movie/SoundHeaders.h"
#include "movie/SoundImport.h"
#include "movie/SoundMix.h"

namespace {

using movie::DecodedSound;
using movie::SoundExportFormat;

// A sine tone: `amplitude` on the left, `rightAmplitude` on the right.
DecodedSound Tone(int rate, int channels, double seconds, double freq, float amplitude,
                  float rightAmplitude = -1) {
  DecodedSound s;
  s.rate = rate;
  s.channels = channels;
  const size_t frames = size_t(seconds * rate);
  s.samples.resize(frames * channels);
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      const float a = (c == 1 && rightAmplitude >= 0) ? rightAmplitude : amplitude;
      s.samples[i * channels + c] =
          int16_t(std::lrint(a * 32767.0 * std::sin(2 * M_PI * freq * double(i) / rate)));
    }
  return s;
}

struct Exported {
  movie::SoundHeaderInfo info;
  std::vector<float> samples;  // interleaved
  double Rms(int channel, size_t from = 0, size_t to = SIZE_MAX) const {
    const int ch = info.numChannels;
    to = std::min(to, samples.size() / ch);
    double s = 0;
    for (size_t i = from; i < to; ++i)
      s += double(samples[i * ch + channel]) * samples[i * ch + channel];
    return to > from ? std::sqrt(s / double(to - from)) : 0;
  }
  int Crossings(int channel) const {
    const int ch = info.numChannels;
    int n = 0;
    for (size_t i = 1; i < samples.size() / ch; ++i)
      n += (samples[(i - 1) * ch + channel] < 0) != (samples[i * ch + channel] < 0);
    return n;
  }
};

Exported Export(Movie m, const SoundExportFormat& f, MovieTime start = 0, MovieTime duration = -1) {
  Exported e;
  Handle h = NewHandle(0);
  EXPECT_EQ(movie::ExportMovieSoundToHandle(m, nullptr, start, duration, f, h), noErr);
  EXPECT_EQ(
      movie::ParseSoundResource(reinterpret_cast<uint8_t*>(*h), size_t(GetHandleSize(h)), &e.info),
      noErr);
  SoundDescription d;
  movie::SoundDescriptionFromHeader(e.info, &d);
  movie::PCMLayout l;
  EXPECT_TRUE(movie::PCMLayoutOf(d, sizeof d, &l));
  const size_t frames = e.info.dataBytes / l.bytesPerFrame;
  e.samples.resize(frames * l.channels);
  movie::DecodePCM(l, reinterpret_cast<uint8_t*>(*h) + e.info.dataOffset, frames, e.samples.data());
  DisposeHandle(h);
  return e;
}

class SoundExport : public ::testing::Test {
 protected:
  void SetUp() override {
    movie_ = NewMovie(0);
    ASSERT_NE(movie_, nullptr);
  }
  void TearDown() override {
    DisposeMovie(movie_);
    movie::ReleaseImportedSoundData();
  }
  Track Import(const DecodedSound& s, MovieTime at = 0) {
    Track t = nullptr;
    MovieTime added = 0;
    EXPECT_EQ(movie::ImportDecodedSound(s, movie_, nullptr, &t, at, &added), noErr);
    EXPECT_EQ(added, MovieTime(std::llround(double(s.samples.size() / s.channels) * 600 / s.rate)));
    return t;
  }
  Movie movie_ = nullptr;
};

// Volume and balance of one stereo track, as the two sides of the export.
TEST_F(SoundExport, VolumeAndBalanceTable) {
  Track t = Import(Tone(48000, 2, 0.5, 1000, 0.5f));
  ASSERT_NE(t, nullptr);
  const double full = 0.5 / std::sqrt(2.0);
  struct Case {
    int16_t volume, balance;
    double left, right;  // times full
  } cases[] = {
      {0x100, 0, 1, 1}, {0x80, 0, 0.5, 0.5}, {0x100, -128, 1, 0}, {0x100, 64, 0.5, 1}, {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SetTrackVolume(t, c.volume);
    ASSERT_EQ(MediaSetSoundBalance(GetMediaHandler(GetTrackMedia(t)), c.balance), noErr);
    Exported e = Export(movie_, SoundExportFormat{48000u << 16, 16, 2});
    ASSERT_EQ(e.info.numFrames, 24000u);
    EXPECT_NEAR(e.Rms(0), c.left * full, 0.01) << c.volume << " " << c.balance;
    EXPECT_NEAR(e.Rms(1), c.right * full, 0.01) << c.volume << " " << c.balance;
  }
}

// Two tracks add up; a disabled one is not heard; placing one at a time
// leaves silence before it.
TEST_F(SoundExport, TracksMixAtTheirTimes) {
  Track a = Import(Tone(44100, 1, 1.0, 440, 0.25f));
  Track b = Import(Tone(44100, 2, 0.5, 440, 0.25f), 300);  // from 0.5 s on
  ASSERT_TRUE(a && b);
  EXPECT_EQ(GetMovieDuration(movie_), 600);
  Exported e = Export(movie_, SoundExportFormat{44100u << 16, 16, 2});
  ASSERT_EQ(e.info.numFrames, 44100u);
  const double one = 0.25 / std::sqrt(2.0);
  EXPECT_NEAR(e.Rms(0, 0, 22000), one, 0.01);
  EXPECT_NEAR(e.Rms(0, 22200, 44100), 2 * one, 0.01);  // in phase: twice the level
  SetTrackEnabled(a, false);
  Exported f = Export(movie_, SoundExportFormat{44100u << 16, 16, 2});
  EXPECT_LT(f.Rms(0, 0, 22000), 0.001);
  EXPECT_NEAR(f.Rms(1, 22200, 44100), one, 0.01);
}

// Another rate: the length follows the new rate and the tone keeps its
// pitch; 8-bit mono at the waveform rate reads back as the same tone.
TEST_F(SoundExport, ResamplesToTheAskedFormat) {
  Import(Tone(48000, 2, 1.0, 500, 0.5f));
  struct Case {
    UnsignedFixed rate;
    int16_t size, channels;
    uint32_t frames;
    uint8_t encode;
  } cases[] = {
      {22050u << 16, 16, 2, 22050, extSH},
      {0x2B7745D1, 8, 1, 11127, stdSH},
      {48000u << 16, 16, 1, 48000, extSH},
  };
  for (const Case& c : cases) {
    Exported e = Export(movie_, SoundExportFormat{c.rate, c.size, c.channels});
    EXPECT_EQ(e.info.encode, c.encode);
    EXPECT_EQ(e.info.sampleRate, c.rate);
    EXPECT_EQ(e.info.numChannels, c.channels);
    EXPECT_NEAR(double(e.info.numFrames), c.frames, 1.0);
    EXPECT_NEAR(e.Crossings(0), 1000, 4);  // 500 Hz for a second
    EXPECT_NEAR(e.Rms(0), 0.5 / std::sqrt(2.0), 0.02);
  }
  // A range of the movie.
  Exported part = Export(movie_, SoundExportFormat{48000u << 16, 16, 2}, 150, 300);
  EXPECT_EQ(part.info.numFrames, 24000u);
}

TEST_F(SoundExport, RefusedFormats) {
  Handle h = NewHandle(0);
  EXPECT_EQ(movie::ExportMovieSoundToHandle(movie_, nullptr, 0, -1,
                                            SoundExportFormat{44100u << 16, 12, 2}, h),
            paramErr);
  EXPECT_EQ(movie::ExportMovieSoundToHandle(movie_, nullptr, 0, -1,
                                            SoundExportFormat{44100u << 16, 16, 3}, h),
            paramErr);
  EXPECT_EQ(movie::ExportMovieSoundToHandle(movie_, nullptr, 0, -1, SoundExportFormat{0, 16, 2}, h),
            paramErr);
  EXPECT_EQ(movie::ExportMovieSoundToHandle(nullptr, nullptr, 0, -1, SoundExportFormat{}, h),
            invalidMovie);
  // A movie without sound exports an empty sound.
  ASSERT_EQ(movie::ExportMovieSoundToHandle(movie_, nullptr, 0, -1, SoundExportFormat{}, h), noErr);
  movie::SoundHeaderInfo info;
  ASSERT_EQ(
      movie::ParseSoundResource(reinterpret_cast<uint8_t*>(*h), size_t(GetHandleSize(h)), &info),
      noErr);
  EXPECT_EQ(info.numFrames, 0u);
  DisposeHandle(h);
}

// The export walks a track's edits, not its ticks: a tone stretched over
// two billion ticks is refused at once for its size (it took many seconds
// tick by tick).
TEST_F(SoundExport, LongEditsAreWalkedByEdit) {
  Track t = Import(Tone(48000, 1, 1.0, 500, 0.5f));
  ASSERT_EQ(ScaleTrackSegment(t, 0, 600, 2000000000), noErr);
  Handle h = NewHandle(0);
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(movie::ExportMovieSoundToHandle(movie_, nullptr, 0, -1,
                                            SoundExportFormat{48000u << 16, 16, 1}, h),
            memFullErr);
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
  DisposeHandle(h);
}

// Playback mixes each frame's sound on its own, through one mix kept from
// frame to frame with its buffers and the source blocks it has decoded: each
// piece is sample for sample what a mix made afresh for it makes, whatever
// came before it (pieces forward and back, a track falling silent, an edit,
// a failed opening, one track alone, another format).
TEST_F(SoundExport, AKeptMixMakesEachPieceAsAFreshOneDoes) {
  Track a = Import(Tone(44100, 1, 1.0, 440, 0.25f));        // resampled
  Track b = Import(Tone(48000, 2, 0.75, 1000, 0.5f), 120);  // from 0.2 s on
  Track c = Import(Tone(48000, 2, 1.0, 700, 0.3f));         // b's layout
  ASSERT_TRUE(a && b && c);
  // Level changes inside pieces.
  ASSERT_EQ(movie::SetTrackSoundLevels(b, {{310, 0x80, -64}, {433, 0x100, 100}}), noErr);
  // Collects the mix as 16-bit big-endian bytes.
  struct Collect final : movie::SoundSink {
    OSErr Begin(const SoundExportFormat&, uint64_t) override { return noErr; }
    OSErr Write(const uint8_t* bytes, size_t size) override {
      got.insert(got.end(), bytes, bytes + size);
      return noErr;
    }
    OSErr End() override { return noErr; }
    std::vector<uint8_t> got;
  };
  movie::MovieSoundMix kept;
  const SoundExportFormat stereo{48000u << 16, 16, 2};
  int pieces = 0;
  const auto expectSame = [&](MovieTime start, MovieTime duration, Track only = nullptr,
                              const SoundExportFormat& format = SoundExportFormat{48000u << 16, 16, 2}) {
    Collect fresh, again;
    ASSERT_EQ(movie::MixMovieSound(movie_, only, start, duration, format, fresh), noErr);
    ASSERT_EQ(kept.Mix(movie_, only, start, duration, format, again), noErr);
    ASSERT_FALSE(fresh.got.empty()) << start;
    ASSERT_EQ(again.got, fresh.got) << "the piece at " << start << " for " << duration;
    ++pieces;
  };
  // 1/30 s at the movie's 600: frames of 20 units.
  for (MovieTime t = 0; t < 600; t += 20) expectSame(t, 20);
  for (MovieTime t = 580; t >= 0; t -= 20) expectSame(t, 20);
  expectSame(0, -1);  // the whole movie, in blocks
  // A track falls silent: the next one's reader was another track's.
  SetTrackEnabled(b, false);
  for (MovieTime t = 100; t < 300; t += 20) expectSame(t, 20);
  SetTrackEnabled(b, true);
  ASSERT_EQ(DeleteTrackSegment(b, 200, 37), noErr);
  for (MovieTime t = 160; t < 400; t += 20) expectSame(t, 20);
  Collect refused;
  EXPECT_EQ(kept.Mix(movie_, nullptr, 0, 20, SoundExportFormat{48000u << 16, 12, 2}, refused), paramErr);
  for (MovieTime t = 200; t < 300; t += 20) expectSame(t, 20);
  for (MovieTime t = 0; t < 300; t += 20) expectSame(t, 20, a);
  for (MovieTime t = 300; t < 500; t += 20) expectSame(t, 20, nullptr, SoundExportFormat{32000u << 16, 8, 1});
  for (MovieTime t = 300; t < 500; t += 20) expectSame(t, 20, nullptr, stereo);
  EXPECT_EQ(pieces, 30 + 30 + 1 + 10 + 12 + 5 + 15 + 10 + 10);
}

// Only edits that carry on the media join: a one-tick cut and a one-tick
// repeat come out sample for sample as the edits say, at movie scales where
// a tick is 80, 48 and 1 sample frames (a cut or repeat lost in a join, or
// a joined run resampled, changes samples).
TEST(SoundExportEdits, OneTickCutsAndRepeatsAreExact) {
  DecodedSound noise;
  noise.rate = 48000;
  noise.channels = 2;
  noise.samples.resize(48000 * 2);
  uint32_t seed = 12345;
  for (int16_t& v : noise.samples) {
    seed = seed * 1664525u + 1013904223u;
    v = int16_t(int32_t(seed >> 16) - 32768 + (seed >> 16 == 0));
  }
  for (TimeScale scale : {600, 1000, 48000}) {
    SCOPED_TRACE(scale);
    Movie m = NewMovie(0);
    SetMovieTimeScale(m, scale);
    Track t = nullptr;
    ASSERT_EQ(movie::ImportDecodedSound(noise, m, nullptr, &t, 0, nullptr), noErr);
    const int64_t tick = 48000 / scale;  // sample frames a tick
    std::vector<int64_t> model(48000);   // the media frame each output frame plays
    for (size_t i = 0; i < model.size(); ++i) model[i] = int64_t(i);

    const MovieTime cut = scale / 4;
    ASSERT_EQ(DeleteTrackSegment(t, cut, 1), noErr);
    model.erase(model.begin() + cut * tick, model.begin() + (cut + 1) * tick);
    const MovieTime again = 3 * scale / 4;
    const MovieTime media = TrackTimeToMediaTime(again, t);
    ASSERT_EQ(media, model[size_t(again * tick)] * GetMediaTimeScale(GetTrackMedia(t)) / 48000);
    ASSERT_EQ(
        InsertMediaIntoTrack(t, again, media, GetMediaTimeScale(GetTrackMedia(t)) / scale, fixed1),
        noErr);
    const std::vector<int64_t> repeated(model.begin() + again * tick,
                                        model.begin() + (again + 1) * tick);
    model.insert(model.begin() + again * tick, repeated.begin(), repeated.end());
    ASSERT_EQ(GetMovieDuration(m), scale);

    Exported e = Export(m, SoundExportFormat{48000u << 16, 16, 2});
    ASSERT_EQ(e.info.numFrames, 48000u);
    size_t wrong = 0, first = SIZE_MAX;
    for (size_t i = 0; i < model.size(); ++i) {
      for (size_t c = 0; c < 2; ++c) {
        const long got = std::lrint(double(e.samples[i * 2 + c]) * 32768.0);
        if (got != noise.samples[size_t(model[i]) * 2 + c]) {
          ++wrong;
          first = std::min(first, i);
        }
      }
    }
    EXPECT_EQ(wrong, 0u) << "first wrong frame " << first;
    DisposeMovie(m);
    movie::ReleaseImportedSoundData();
  }
}

// A movie counted at 2997 is NTSC: frame n's sound starts at sample
// round(n x 1001 x rate / 30000), and a range of frames mixes to exactly
// the samples between its ends, however far into the movie (a 2997th of a
// second a unit would put frame 17,983's sound 29 samples early and give
// ten minutes 29 samples too many).
TEST(SoundExportNTSC, FramesSoundStartsAtItsOwnSample) {
  DecodedSound ramp;
  ramp.rate = 48000;
  ramp.channels = 1;
  for (int i = 1; i <= 4800; ++i) ramp.samples.push_back(int16_t(i));
  Movie m = NewMovie(0);
  SetMovieTimeScale(m, 2997);
  constexpr int64_t kFrame = 17983;
  Track t = nullptr;
  ASSERT_EQ(movie::ImportDecodedSound(ramp, m, nullptr, &t, MovieTime(kFrame * 100), nullptr), noErr);
  const int64_t wanted = (kFrame * 1001 * 48000 + 15000) / 30000;  // 28,801,573
  // The ramp's first sample where the frame's sound starts.
  movie::MovieSoundMix mix;
  const SoundExportFormat format{48000u << 16, 16, 1};
  ASSERT_EQ(mix.Open(m, nullptr, 0, MovieTime(kFrame * 100 + 200), format), noErr);
  int64_t at = 0, first = -1;
  std::vector<uint8_t> bytes;
  for (;;) {
    ASSERT_EQ(mix.Next(16384, &bytes), noErr);
    if (bytes.empty()) break;
    for (size_t i = 0; first < 0 && i + 1 < bytes.size(); i += 2)
      if (bytes[i] || bytes[i + 1]) first = at + int64_t(i / 2);
    at += int64_t(bytes.size() / 2);
  }
  EXPECT_EQ(first, wanted);
  // Ten minutes of frames (17,982) from frames 0 and 3, at each rate.
  for (const int rate : {48000, 44100, 32000}) {
    SCOPED_TRACE(rate);
    auto sample = [&](int64_t frame) { return (frame * 1001 * rate + 15000) / 30000; };
    for (const int64_t from : {int64_t(0), int64_t(3)}) {
      movie::MovieSoundMix range;
      ASSERT_EQ(range.Open(m, nullptr, MovieTime(from * 100), MovieTime(17982 * 100),
                           SoundExportFormat{UnsignedFixed(rate) << 16, 16, 2}),
                noErr);
      EXPECT_EQ(int64_t(range.Frames()), sample(from + 17982) - sample(from)) << from;
    }
  }
  DisposeMovie(m);
  movie::ReleaseImportedSoundData();
}

// Two edits whose media lie one after another, the first a sample shorter
// than its place (17,083 samples at 32 kHz in the 1,600 units of an NTSC
// movie, whose place holds 17,084): the second still starts at its own
// place, not a sample early as one run carried on from the first.
TEST(SoundExportNTSC, AnEditStartsAtItsPlaceAfterAShortOneBeforeIt) {
  DecodedSound ramp;
  ramp.rate = 32000;
  ramp.channels = 1;
  for (int i = 1; i <= 30000; ++i) ramp.samples.push_back(int16_t(i));
  Movie m = NewMovie(0);
  SetMovieTimeScale(m, 2997);
  Track t = nullptr;
  ASSERT_EQ(movie::ImportDecodedSound(ramp, m, nullptr, &t, 0, nullptr), noErr);
  ASSERT_EQ(DeleteTrackSegment(t, 0, GetTrackDuration(t)), noErr);
  ASSERT_EQ(InsertMediaIntoTrack(t, 0, 0, 17083, fixed1), noErr);
  ASSERT_EQ(GetTrackDuration(t), 1600);
  ASSERT_EQ(InsertMediaIntoTrack(t, 1600, 17083, 12000, fixed1), noErr);
  movie::MovieSoundMix mix;
  ASSERT_EQ(mix.Open(m, nullptr, 0, GetMovieDuration(m), SoundExportFormat{32000u << 16, 16, 1}), noErr);
  std::vector<int16_t> out;
  for (std::vector<uint8_t> bytes;;) {
    ASSERT_EQ(mix.Next(16384, &bytes), noErr);
    if (bytes.empty()) break;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) out.push_back(int16_t(bytes[i] << 8 | bytes[i + 1]));
  }
  const size_t place = (16 * int64_t(1001) * 32000 + 15000) / 30000;  // 17,084
  ASSERT_GT(out.size(), place + 100);
  for (size_t k = place; k < place + 100; ++k) EXPECT_EQ(out[k], int16_t(17084 + (k - place))) << "sample " << k;
  EXPECT_EQ(out[place - 2], int16_t(17083)) << "the first edit's last sample";
  DisposeMovie(m);
  movie::ReleaseImportedSoundData();
}

// The last few units of an NTSC movie mixed on their own (playback's last
// piece) are the whole mix's last samples: a piece of an edit whose media,
// rounded at both ends to whole units, is a sample shorter than its output
// still plays its samples as they are, not stretched to fill it.
TEST(SoundExportNTSC, AShortPieceOfAnEditPlaysItsSamplesAsTheWholeMixDoes) {
  DecodedSound ramp;
  ramp.rate = 32000;
  ramp.channels = 1;
  for (int i = 0; i < 80000; ++i) ramp.samples.push_back(int16_t(i % 30000 + 1));
  auto mixOf = [](Movie m, MovieTime from, MovieTime to) {
    movie::MovieSoundMix mix;
    std::vector<int16_t> out;
    EXPECT_EQ(mix.Open(m, nullptr, from, to, SoundExportFormat{32000u << 16, 16, 1}), noErr);
    for (std::vector<uint8_t> bytes;;) {
      EXPECT_EQ(mix.Next(16384, &bytes), noErr);
      if (bytes.empty()) break;
      for (size_t i = 0; i + 1 < bytes.size(); i += 2) out.push_back(int16_t(bytes[i] << 8 | bytes[i + 1]));
    }
    return out;
  };
  for (MovieTime cut = 1795; cut < 1810; ++cut) {
    SCOPED_TRACE(cut);
    Movie m = NewMovie(0);
    SetMovieTimeScale(m, 2997);
    Track t = nullptr;
    ASSERT_EQ(movie::ImportDecodedSound(ramp, m, nullptr, &t, 0, nullptr), noErr);
    ASSERT_EQ(DeleteTrackSegment(t, 0, GetTrackDuration(t)), noErr);
    // Two edits to frame 60, the second's media from a place of its own.
    ASSERT_EQ(InsertMediaIntoTrack(t, 0, 0, 19000, fixed1), noErr);
    ASSERT_EQ(InsertMediaIntoTrack(t, cut, 30964, 46000, fixed1), noErr);
    ASSERT_EQ(DeleteTrackSegment(t, 6000, GetTrackDuration(t) - 6000), noErr);
    const std::vector<int16_t> whole = mixOf(m, 0, 6000), piece = mixOf(m, 5994, 6000);
    ASSERT_EQ(whole.size(), 64064u);
    ASSERT_EQ(piece.size(), 64u);
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), whole.end() - 64));
    DisposeMovie(m);
    movie::ReleaseImportedSoundData();
  }
}

// Sound at 33 % (an edit at a rate of 0.33) plays at 15,840 samples a
// second, however its lengths round: 52,774 samples of it play 17,416 of
// its media (17,415.7 rounded), which told by the lengths is 15,841 a
// second, and its last samples play the source nearly a sample ahead.
TEST(SoundExportEdits, AnEditAtAnotherSpeedPlaysAtItsRateNotItsRoundedLengths) {
  DecodedSound ramp;
  ramp.rate = 48000;
  ramp.channels = 1;
  for (int i = 0; i < 20000; ++i) ramp.samples.push_back(int16_t(i + 1));
  Movie m = NewMovie(0);
  SetMovieTimeScale(m, 48000);
  Track t = nullptr;
  ASSERT_EQ(movie::ImportDecodedSound(ramp, m, nullptr, &t, 0, nullptr), noErr);
  ASSERT_EQ(DeleteTrackSegment(t, 0, GetTrackDuration(t)), noErr);
  ASSERT_EQ(InsertMediaIntoTrack(t, 0, 0, 19800, fixed1), noErr);
  ASSERT_EQ(ScaleTrackSegment(t, 0, 19800, 60000), noErr);
  ASSERT_EQ(DeleteTrackSegment(t, 52774, GetTrackDuration(t) - 52774), noErr);
  movie::MovieSoundMix mix;
  std::vector<int16_t> out;
  ASSERT_EQ(mix.Open(m, nullptr, 0, 52774, SoundExportFormat{48000u << 16, 16, 1}), noErr);
  for (std::vector<uint8_t> bytes;;) {
    ASSERT_EQ(mix.Next(16384, &bytes), noErr);
    if (bytes.empty()) break;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) out.push_back(int16_t(bytes[i] << 8 | bytes[i + 1]));
  }
  ASSERT_EQ(out.size(), 52774u);
  // Sample k plays the ramp at k x 0.33 (away from the ends).
  // Sample k plays the ramp at k x 0.33 (away from the ends), less than a
  // sample below its value there and never half one above.
  for (size_t k = 100; k + 100 < out.size(); k += 97) {
    const double want = 1 + double(k) * 0.33;
    ASSERT_GT(out[k], want - 1) << "sample " << k;
    ASSERT_LT(out[k], want + 0.5) << "sample " << k;
  }
  DisposeMovie(m);
  movie::ReleaseImportedSoundData();
}

// A movie with a file keeps imported sound in that file: saved, reopened
// and exported, the tone and its place are still there.
TEST(SoundExportFile, ImportedSoundLivesInTheMovieFile) {
  const testsupport::TempFolder folder("sound");
  ASSERT_TRUE(folder.ok());
  const std::string path = folder / "sound.mov";
  FSSpec spec;
  PathToFSSpec(path, &spec);
  int16_t ref = 0;
  Movie m = nullptr;
  ASSERT_EQ(CreateMovieFile(&spec, FOUR_CHAR("MNTQ"), 0, createMovieFileDeleteCurFile, &ref, &m),
            noErr);
  Track t = nullptr;
  ASSERT_EQ(movie::ImportDecodedSound(Tone(44100, 2, 0.5, 1000, 0.5f, 0.25f), m, nullptr, &t, 300,
                                      nullptr),
            noErr);
  int16_t resId = movieInDataForkResID;
  ASSERT_EQ(AddMovieResource(m, ref, &resId, nullptr), noErr);
  CloseMovieFile(ref);
  DisposeMovie(m);

  ASSERT_EQ(OpenMovieFile(&spec, &ref, fsRdPerm), noErr);
  resId = 0;
  ASSERT_EQ(NewMovieFromFile(&m, ref, &resId, nullptr, 0, nullptr), noErr);
  CloseMovieFile(ref);
  EXPECT_EQ(GetMovieDuration(m), 600);
  Exported e = Export(m, SoundExportFormat{44100u << 16, 16, 2});
  ASSERT_EQ(e.info.numFrames, 44100u);
  EXPECT_LT(e.Rms(0, 0, 22000), 0.001);
  EXPECT_NEAR(e.Rms(0, 22100, 44100), 0.5 / std::sqrt(2.0), 0.01);
  EXPECT_NEAR(e.Rms(1, 22100, 44100), 0.25 / std::sqrt(2.0), 0.01);
  EXPECT_NEAR(e.Crossings(0), 1000, 4);
  DisposeMovie(m);
}

// A disk that fills up while a sound file streams into a movie file: the
// import fails as a full disk, takes back the track it made, and the movie
// saved afterwards (once there is room again) holds what it held before,
// the earlier sound in its place.
TEST(SoundImportFile, AFullDiskMidwayLeavesTheMovieAsItWas) {
  const testsupport::TempFolder folder("sound-full");
  ASSERT_TRUE(folder.ok());
  // Three seconds of 16-bit stereo at 48 kHz: nine of the import's blocks.
  const std::string wave = folder / "long.wav";
  {
    const uint32_t frames = 3 * 48000, bytes = frames * 4;
    std::vector<uint8_t> file;
    auto le = [&file](uint32_t v, int n) {
      for (int i = 0; i < n; ++i) file.push_back(uint8_t(v >> (8 * i)));
    };
    file.insert(file.end(), {'R', 'I', 'F', 'F'});
    le(36 + bytes, 4);
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    le(16, 4), le(1, 2), le(2, 2), le(48000, 4), le(48000 * 4, 4), le(4, 2), le(16, 2);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    le(bytes, 4);
    for (uint32_t i = 0; i < frames * 2; ++i) le(i * 7, 2);
    FILE* f = std::fopen(wave.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), f), file.size());
    ASSERT_EQ(std::fclose(f), 0);
  }
  const std::string path = folder / "movie.mov";
  FSSpec spec;
  PathToFSSpec(path, &spec);
  int16_t ref = 0;
  Movie m = nullptr;
  ASSERT_EQ(CreateMovieFile(&spec, FOUR_CHAR("MNTQ"), 0, createMovieFileDeleteCurFile, &ref, &m), noErr);
  ASSERT_EQ(movie::ImportDecodedSound(Tone(48000, 2, 0.5, 1000, 0.5f), m, nullptr, nullptr, 0, nullptr), noErr);
  {
    // Room for a few blocks more, then none.
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limit{rlim_t(st.st_size) + 300 * 1024, old.rlim_max};
    void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    Track used = nullptr;
    const OSErr err = movie::ImportSoundFile(wave, m, nullptr, &used, 300, nullptr);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, handler);
    EXPECT_EQ(err, dskFulErr);
    EXPECT_EQ(used, nullptr);
  }
  EXPECT_EQ(GetMovieTrackCount(m), 1);
  EXPECT_EQ(GetMovieDuration(m), 300);
  int16_t resId = movieInDataForkResID;
  ASSERT_EQ(AddMovieResource(m, ref, &resId, nullptr), noErr);
  CloseMovieFile(ref);
  DisposeMovie(m);

  ASSERT_EQ(OpenMovieFile(&spec, &ref, fsRdPerm), noErr);
  resId = 0;
  ASSERT_EQ(NewMovieFromFile(&m, ref, &resId, nullptr, 0, nullptr), noErr);
  CloseMovieFile(ref);
  EXPECT_EQ(GetMovieTrackCount(m), 1);
  Exported e = Export(m, SoundExportFormat{48000u << 16, 16, 2});
  ASSERT_EQ(e.info.numFrames, 24000u);
  EXPECT_NEAR(e.Rms(0), 0.5 / std::sqrt(2.0), 0.01);
  EXPECT_NEAR(e.Crossings(0), 1000, 4);
  DisposeMovie(m);
}

// WAVE and AIFF say their sizes in 32 bits: the most frames each holds of
// each sample layout (the pad byte of an odd count included), and one more.
TEST(SoundFileSizes, EachFormatHoldsUpToItsLargestSizeAndNoMore) {
  using movie::SoundFileKind;
  struct Row {
    SoundFileKind kind;
    int16_t bits, channels;
    uint64_t most;  // frames
  } rows[] = {
      // RIFF size = 36 + data (+ pad) <= 0xFFFFFFFF.
      {SoundFileKind::Wave, 16, 2, 0x3FFFFFF6},
      {SoundFileKind::Wave, 16, 1, 0x7FFFFFED},
      {SoundFileKind::Wave, 8, 2, 0x7FFFFFED},
      {SoundFileKind::Wave, 8, 1, 0xFFFFFFDA},  // 0xFFFFFFDB is odd: its pad byte passes
      // FORM size = 46 + data (+ pad) <= 0xFFFFFFFF.
      {SoundFileKind::Aiff, 16, 2, 0x3FFFFFF4},
      {SoundFileKind::Aiff, 16, 1, 0x7FFFFFE8},
      {SoundFileKind::Aiff, 8, 2, 0x7FFFFFE8},
      {SoundFileKind::Aiff, 8, 1, 0xFFFFFFD0},
  };
  for (const Row& r : rows) {
    const SoundExportFormat format{48000u << 16, r.bits, r.channels};
    const char* name = r.kind == SoundFileKind::Wave ? "WAVE" : "AIFF";
    EXPECT_TRUE(movie::SoundFileHolds(r.kind, format, r.most)) << name << " " << r.bits << "/" << r.channels;
    EXPECT_FALSE(movie::SoundFileHolds(r.kind, format, r.most + 1)) << name << " " << r.bits << "/" << r.channels;
  }
  EXPECT_TRUE(movie::SoundFileHolds(SoundFileKind::Wave, SoundExportFormat{}, 0));
  EXPECT_FALSE(movie::SoundFileHolds(SoundFileKind::Aiff, SoundExportFormat{}, uint64_t(1) << 62));
}

// A sound past what the file can say is refused at once, before any file
// is made; a disk that fills midway is said to be full and leaves no file.
TEST_F(SoundExport, SoundFilesPastTheirSizesOrTheDiskAreRefusedAndLeaveNothing) {
  const testsupport::TempFolder folder("sound-big");
  ASSERT_TRUE(folder.ok());
  Track t = Import(Tone(48000, 2, 1.0, 500, 0.5f));
  // Room for half of the second's sound, then none.
  for (const OSType type : {FOUR_CHAR("WAVE"), FOUR_CHAR("AIFF")}) {
    const std::string path = folder / (type == FOUR_CHAR("WAVE") ? "full.wav" : "full.aif");
    FSSpec spec;
    PathToFSSpec(path, &spec);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limit{rlim_t(96000), old.rlim_max};
    void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const OSErr err =
        movie::ExportMovieSoundToFile(movie_, nullptr, 0, -1, SoundExportFormat{48000u << 16, 16, 2}, spec, type);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, handler);
    EXPECT_EQ(err, dskFulErr) << path;
    struct stat st {};
    EXPECT_NE(stat(path.c_str(), &st), 0) << path;
  }
  // Twenty-five hours: 4.3 GB even of 8-bit mono at 48 kHz.
  ASSERT_EQ(ScaleTrackSegment(t, 0, 600, 25 * 3600 * 600), noErr);
  struct {
    OSType type;
    const char* name;
    SoundExportFormat format;
  } refused[] = {
      {FOUR_CHAR("WAVE"), "long.wav", SoundExportFormat{48000u << 16, 16, 2}},
      {FOUR_CHAR("AIFF"), "long.aif", SoundExportFormat{48000u << 16, 16, 2}},
      {FOUR_CHAR("WAVE"), "long8.wav", SoundExportFormat{48000u << 16, 8, 1}},
      {FOUR_CHAR("AIFF"), "long8.aif", SoundExportFormat{48000u << 16, 8, 1}},
  };
  for (const auto& r : refused) {
    FSSpec spec;
    PathToFSSpec(folder / r.name, &spec);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(movie::ExportMovieSoundToFile(movie_, nullptr, 0, -1, r.format, spec, r.type), fsDataTooBigErr)
        << r.name;
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2)) << r.name;
    struct stat st {};
    EXPECT_NE(stat((folder / r.name).c_str(), &st), 0) << r.name;
  }
}

// Through the components, as the engine calls them: export the sound into a
// handle, import that handle into another movie's track.
TEST_F(SoundExport, ExporterAndImporterComponents) {
  toolbox::ComponentRegistry::Instance().Reset();
  movie::RegisterSoundComponents();
  Import(Tone(32000, 2, 0.25, 1000, 0.5f));
  ComponentDescription ed{MovieExportType, SoundExportSubType, SoundComponentManufacturer, 0, 0};
  ComponentInstance exporter = OpenComponent(FindNextComponent(nullptr, &ed));
  ASSERT_NE(exporter, nullptr);
  auto desc = reinterpret_cast<SoundDescriptionHandle>(NewHandleClear(sizeof(SoundDescription)));
  (*desc)->descSize = sizeof(SoundDescription);
  (*desc)->dataFormat = k8BitOffsetBinaryFormat;
  (*desc)->numChannels = 1;
  (*desc)->sampleSize = 16;
  (*desc)->sampleRate = 16000u << 16;
  EXPECT_EQ(MovieExportSetSampleDescription(
                exporter, reinterpret_cast<SampleDescriptionHandle>(desc), SoundMediaType),
            noErr);
  Handle h = NewHandle(0);
  ASSERT_EQ(MovieExportToHandle(exporter, h, movie_, nullptr, 0, GetMovieDuration(movie_)), noErr);
  CloseComponent(exporter);
  DisposeHandle(reinterpret_cast<Handle>(desc));

  Movie other = NewMovie(0);
  ComponentDescription id{MovieImportType, SoundExportSubType, SoundComponentManufacturer, 0, 0};
  ComponentInstance importer = OpenComponent(FindNextComponent(nullptr, &id));
  ASSERT_NE(importer, nullptr);
  Track used = nullptr;
  MovieTime added = 0;
  long outFlags = 7;
  ASSERT_EQ(MovieImportHandle(importer, h, other, nullptr, &used, 60, &added, movieImportInParallel,
                              &outFlags),
            noErr);
  EXPECT_NE(used, nullptr);
  EXPECT_EQ(added, 150);
  EXPECT_EQ(outFlags, 0);
  EXPECT_EQ(GetMovieDuration(other), 210);
  EXPECT_EQ(GetMediaTimeScale(GetTrackMedia(used)), 16000);
  // Must-use-track without a track is refused.
  EXPECT_EQ(MovieImportHandle(importer, h, other, nullptr, &used, 0, &added,
                              movieImportMustUseTrack, nullptr),
            paramErr);
  // Into the track it made, at its end: the track grows.
  ASSERT_EQ(MovieImportHandle(importer, h, other, used, nullptr, 210, &added,
                              movieImportMustUseTrack, nullptr),
            noErr);
  EXPECT_EQ(GetMovieDuration(other), 360);
  // Not a sound resource.
  Handle junk = NewHandleClear(100);
  EXPECT_EQ(MovieImportHandle(importer, junk, other, nullptr, &used, 0, &added, 0, nullptr),
            badFormat);
  CloseComponent(importer);
  DisposeHandle(junk);
  DisposeHandle(h);
  DisposeMovie(other);
  toolbox::ComponentRegistry::Instance().Reset();
}

}  // namespace
