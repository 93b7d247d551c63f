// The programme's sound, read back sample by sample from every file made of
// it: the WAVE, AIFF, DV stream and movie exports of the programme's movie,
// and the sound render. The sources count their samples (sample n of a
// source holds n plus an offset, modulo 16384, on every channel), so a
// sample swapped, out of place, skipped or doubled names itself; each check
// stops at the first wrong sample and prints it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "../media/render/RenderFixture.h"
#include "foundation/Failure.h"
#include "media/movie/MovieSoundSegments.h"
#include "media/movie/NLCompositionMovie.h"
#include "model/NLTrack.h"
#include "monitor/MovieExport.h"
#include "movie/DVCodecComponents.h"
#include "support/ReadMedia.h"

using namespace rendertest;

// Named: the test files are compiled together.
namespace programmesound {

constexpr int kProjectRate = 48000;

// How a source stores its sound.
struct SourceSound {
  const char* codec = "pcm_s16be";  // 'twos'; "pcm_s16le" is 'sowt'
  int rate = kProjectRate;
  int channels = 2;
  bool stream = false;  // a raw DV stream (48 kHz stereo, little-endian)
};

constexpr SourceSound kBig{"pcm_s16be", kProjectRate, 2};
constexpr SourceSound kLittle{"pcm_s16le", kProjectRate, 2};

// A clip of the programme: its source, the source's offset (its first
// sample counts from 16 x offset), the source's rate, its in point and its
// length in frames; `speed` when it plays at another speed.
struct Piece {
  char source;
  int offset;
  int rate;
  int in;
  int length;
  float speed = 1.0f;
};

std::string Describe(const SourceSound& s) {
  if (s.stream) return "raw DV stream";
  std::ostringstream out;
  out << s.codec << " " << s.rate << " Hz " << s.channels << " ch";
  return out.str();
}

class ProgrammeSound : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    movie::RegisterCodecFrameDecoders();
    SetSoundSegments(&segments_);
  }
  void TearDown() override {
    SetSoundSegments(nullptr);
    RenderFixture::TearDown();
  }

  bool Pal() const { return rate_.numerator == 25; }
  int32_t Scale() const { return Pal() ? 25 : 2997; }
  int32_t Units() const { return Pal() ? 1 : 100; }
  int Height() const { return Pal() ? 576 : 480; }
  // Frame f's first sample at `rate`: NTSC frames last 1001/30000 s.
  int64_t SampleOf(int64_t f, int rate = 0) const {
    if (rate == 0) rate = project_;
    return Pal() ? f * rate / 25 : f * rate * 1001 / 30000;
  }

  // A source of `frames` numbered pictures and counting sound.
  void Source(char name, int offset, int frames, const SourceSound& sound) {
    const std::string path = Path(std::string(1, name) + (sound.stream ? ".dv" : ".mov"));
    const int rate = sound.stream ? kProjectRate : sound.rate;
    const int channels = sound.stream ? 2 : sound.channels;
    // A DV stream's writer leaves out its last frames when their sound runs
    // short: it is made longer and cut to its frames.
    const int made = sound.stream ? frames + 10 : frames;
    const double frameSeconds = Pal() ? 0.04 : 1001.0 / 30000;
    const std::string sample = "mod(n+" + std::to_string(offset * 16) + "\\,16384)/32768";
    std::string exprs = sample;
    for (int c = 1; c < channels; ++c) exprs += "|" + sample;
    std::ostringstream count;
    count << "aevalsrc=exprs='" << exprs << "':s=" << rate << ":d=" << (made + 1) * frameSeconds;
    const testsupport::TVStandard standard = Pal() ? testsupport::kPAL : testsupport::kNTSC;
    testsupport::MediaSpec spec = sound.stream ? testsupport::DVStream(standard)
                                               : testsupport::DVMovie(standard).Format("mov");
    spec.Picture("nullsrc").Filters(testsupport::NumberedBars(offset)).Sound(rate).SoundSource(count.str());
    if (sound.stream) {
      spec.Frames(made);
    } else {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.9f", std::floor(frames * frameSeconds * 1e9) / 1e9);
      spec.Seconds(seconds).Codec(sound.codec).Sound(rate, channels);
    }
    std::string said;
    ASSERT_TRUE(testsupport::MakeMedia(path, spec, &said)) << said;
    if (sound.stream) {
      const uintmax_t frameSize = Pal() ? 144000 : 120000;
      ASSERT_GE(std::filesystem::file_size(path), uintmax_t(frames) * frameSize) << said;
      std::filesystem::resize_file(path, uintmax_t(frames) * frameSize);
    }
    Adopt(name, path, true)->AddTrackForComponent(new NLFillerClip, true, 2);
  }

  // The pieces one after the other on a picture row and a sound row.
  void Lay(const std::vector<Piece>& pieces) {
    for (uint16_t type = 1; type <= 2; ++type) {
      auto track = std::make_unique<NLMediaTrack>(nullptr, rate_, "V");
      track->SetType(type);
      NLMediaTrack* row = track.get();
      root_.AddTrack(std::make_unique<NLSuperTrack>(nullptr, track.release(), type));
      root_.SetEditRate(rate_);
      for (const Piece& p : pieces) {
        if (p.speed != 1.0f) {
          AppendAtSpeed(row, p.source, p.in, p.length, p.speed, type);
          continue;
        }
        auto clip = std::make_unique<NLSourceClip>(rate_, "Clip", p.length, p.in, media_[p.source].get(), 1);
        clip->SetType(type);
        row->AppendComponent(std::move(clip));
      }
      row->UpdatePositions();
      root_.SetLengthCount(row->GetLength().count);
    }
    pieces_ = pieces;
  }

  // The first sample of the left and right sides that is not the one the
  // programme plays there, said; empty when every one is. A source at
  // another rate than the project's comes resampled: its ramp is then
  // followed within a few steps, clear of its wraps. A sample either side
  // of a cut may belong to the other clip.
  std::string FirstWrongSample(const std::vector<int16_t>& got, const std::string& what) const {
    std::ostringstream said;
    int64_t at = 0;
    for (const Piece& p : pieces_) {
      const int32_t frames = int32_t(std::lround(p.length / std::fabs(p.speed)));
      const int64_t from = SampleOf(at), to = SampleOf(at + frames);
      const bool exact = p.rate == project_ && std::fabs(p.speed) == 1.0f;
      const int64_t margin = exact ? 2 : 64;
      // Source samples a programme sample.
      const double step = double(p.speed) * p.rate / project_;
      const double first = p.speed < 0 ? double(SampleOf(p.in + p.length, p.rate)) - 1
                                       : double(SampleOf(p.in, p.rate));
      for (int64_t k = from + margin; k < to - margin; ++k) {
        if (2 * k + 1 >= int64_t(got.size())) {
          said << what << ": ends at sample " << got.size() / 2 << ", inside the clip of " << p.source
               << " (programme samples " << from << " to " << to << ")";
          return said.str();
        }
        const double source = first + double(k - from) * step;
        const double want = std::fmod(source + p.offset * 16, 16384.0);
        if (!exact && (want < 48 || want > 16384 - 48)) continue;
        for (int side = 0; side < 2; ++side) {
          const int16_t v = got[size_t(2 * k + side)];
          const double off = std::abs(v - want);
          // Backwards, the first sample is the last one before the clip's
          // out point, which falls between two samples: either may start it.
          const double allowed = !exact ? 4 : p.speed < 0 ? 1 : 0;
          if (std::min(off, 16384 - off) > allowed) {
            said << what << ": programme sample " << k << (side ? " right" : " left") << " (clip of "
                 << p.source << ", programme frame " << at + (k - from) * (Pal() ? 25 : 30000) / (project_ * (Pal() ? 1 : 1001))
                 << ") is " << v << " (byte-swapped " << int16_t(uint16_t(v) << 8 | uint16_t(v) >> 8)
                 << "), not " << want;
            return said.str();
          }
        }
      }
      at += frames;
    }
    return "";
  }

  // The programme's movie exported to `kinds`, every file's sound read.
  void ExpectExports(const std::vector<ExportKind>& kinds, const std::string& stem) {
    NLCompositionMovie programme(&root_, 720, Height(), Scale(), project_);
    for (ExportKind kind : kinds) {
      const char* extension = kind == ExportKind::Wave       ? ".wav"
                              : kind == ExportKind::Aiff     ? ".aif"
                              : kind == ExportKind::DVStream ? ".dv"
                                                             : ".mov";
      const std::string path = Path(stem + extension);
      ExportSettings settings;
      settings.kind = kind;
      settings.pal = Pal();
      settings.sound.sampleRate = uint32_t(project_) << 16;
      const ExportResult result = ExportMovie(programme.GetMovie(), 0, -1, Units(), path, settings);
      ASSERT_TRUE(result.ok()) << path << ": " << ExportStepName(result.failedStep) << " " << result.error;
      const std::vector<int16_t> got = testsupport::DecodedSamples(path, "-ac 2");
      EXPECT_EQ(FirstWrongSample(got, path.substr(path.rfind('/') + 1)), "");
    }
  }

  // The programme's sound rendered as Render Audio does, into a file of its
  // own; its path.
  std::string RenderSound(const std::string& name) {
    const std::string path = Path(name);
    NLQTRenderer renderer;
    renderer.SetOutputFormat(Pal() ? FOUR_CHAR("dvcp") : FOUR_CHAR("dvc "), false);
    NLCompositionRenderTarget target(root_, renderer, 720, int16_t(Height()));
    renderer.BeginRender(target, path, 0, root_.GetLengthCount(),
                         0x32 | kRenderSilent | kRenderNoNaming | kRenderNoVideo);
    EXPECT_TRUE(renderer.IsReady()) << name;
    return path;
  }

  MovieSoundSegments segments_;
  std::vector<Piece> pieces_;
  int project_ = kProjectRate;  // the project's sound rate
};

const std::vector<ExportKind> kEveryExport = {ExportKind::Wave, ExportKind::Aiff, ExportKind::DVStream,
                                              ExportKind::Movie};

// Two clips of sources that store their sound in other ways, the first
// giving the programme's sound track its format: the second keeps its own
// byte order, rate and channels in every export.
struct FormatCase {
  SourceSound first;
  SourceSound second;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << Describe(c.first) << " then " << Describe(c.second); }

class ProgrammeSoundFormats : public ProgrammeSound, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ProgrammeSoundFormats, EveryExportKeepsEachClipsSamples) {
  const FormatCase& c = GetParam();
  SCOPED_TRACE(Describe(c.first) + " then " + Describe(c.second));
  ASSERT_NO_FATAL_FAILURE(Source('A', 0, 40, c.first));
  ASSERT_NO_FATAL_FAILURE(Source('B', 1000, 40, c.second));
  const int rateA = c.first.stream ? kProjectRate : c.first.rate;
  const int rateB = c.second.stream ? kProjectRate : c.second.rate;
  // A whole, so the second clip's samples may follow the first's at once,
  // and B from inside.
  Lay({{'A', 0, rateA, 0, 40}, {'B', 1000, rateB, 5, 30}});
  ExpectExports(kEveryExport, "formats");
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ProgrammeSoundFormats,
    ::testing::Values(FormatCase{kLittle, kBig}, FormatCase{kBig, kLittle},
                      FormatCase{{"pcm_s16le", kProjectRate, 4}, kBig},
                      FormatCase{kLittle, {"pcm_s16be", kProjectRate, 1}},
                      FormatCase{kLittle, {"pcm_s16be", 32000, 2}},
                      FormatCase{kLittle, {"pcm_s16le", 32000, 2}},
                      FormatCase{{"", kProjectRate, 2, true}, kBig},
                      // The programme's sound is at the project's rate
                      // whatever its first clip's: the 48 kHz clip passes
                      // through as it is.
                      FormatCase{{"pcm_s16be", 32000, 2}, kBig}),
    [](const auto& info) {
      auto name = [](const SourceSound& s) {
        if (s.stream) return std::string("Stream");
        return std::string(s.codec[7] == 'l' ? "Little" : "Big") + std::to_string(s.rate / 1000) + "k" +
               std::to_string(s.channels) + "ch";
      };
      return name(info.param.first) + "Then" + name(info.param.second);
    });

// A clip in slow motion or reversed, between two plain ones: its sound
// is its source's, slowed (each source sample lasting 1 / speed samples)
// or backwards, in the render and in every export made before it.
struct SpeedCase {
  const char* name;
  bool pal;
  int rate;  // the source's and the project's
  float speed;
  int in, length;  // of the source, in frames
  int lead = 5;    // frames of a plain clip before it
};

void PrintTo(const SpeedCase& c, std::ostream* out) { *out << c.name; }

class ProgrammeSoundSpeeds : public ProgrammeSound, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(ProgrammeSoundSpeeds, RenderAndEveryExportCarryTheClipsSoundAtItsSpeed) {
  const SpeedCase& c = GetParam();
  if (c.pal) rate_ = EditRate{25, 1};
  doc_.sampleRate = uint32_t(c.rate) << 16;
  project_ = c.rate;
  ASSERT_NO_FATAL_FAILURE(Source('A', 0, c.in + c.length + 20, {"pcm_s16be", c.rate, 2}));
  std::vector<Piece> pieces;
  if (c.lead > 0) pieces.push_back({'A', 0, c.rate, 0, c.lead});
  pieces.push_back({'A', 0, c.rate, c.in, c.length, c.speed});
  pieces.push_back({'A', 0, c.rate, c.in + c.length, 5});
  Lay(pieces);
  ExpectExports(kEveryExport, "speed");
  const std::vector<int16_t> rendered = testsupport::DecodedSamples(RenderSound("Speed-pr002.mov"), "-ac 2");
  EXPECT_EQ(FirstWrongSample(rendered, "render"), "");
}

INSTANTIATE_TEST_SUITE_P(Speeds, ProgrammeSoundSpeeds,
                         ::testing::Values(SpeedCase{"Quarter", false, 48000, 0.25f, 10, 40},
                                           SpeedCase{"Third", false, 48000, 1.0f / 3, 10, 40},
                                           SpeedCase{"HalfPal32k", true, 32000, 0.5f, 10, 40},
                                           SpeedCase{"Reverse", false, 48000, -1.0f, 10, 104},
                                           SpeedCase{"QuarterFirst", false, 48000, 0.25f, 10, 40, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace programmesound
