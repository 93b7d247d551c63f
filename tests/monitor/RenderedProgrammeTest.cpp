// A programme rendered and exported as a user does it, at 29.97 and at 25
// frames a second: its pictures and sound rendered onto the render tracks,
// then exported as a DV stream, a movie and a WAVE file. Every picture of
// every file is read back by the number it shows and every sound sample by
// its value (the sources count their samples), so a frame early, late,
// missing or doubled, or sound out of place or mixed twice, fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "../media/render/RenderFixture.h"
#include "media/movie/MovieSoundSegments.h"
#include "media/movie/NLCompositionMovie.h"
#include "foundation/Failure.h"
#include "model/NLTrack.h"
#include "monitor/MovieExport.h"
#include "support/ReadMedia.h"
#include "movie/DVCodecComponents.h"
#include "dv/DifLayout.h"
#include "dv/MoviePrintSource.h"
#include "movie/MovieController.h"

using namespace rendertest;

namespace {

struct Standard {
  const char* name;
  bool pal;
};

// A clip of the programme: its source, the source's first frame number
// (the offset its pictures and samples count from), its in point and length.
struct Piece {
  char source;
  int offset;
  int in;
  int length;
  // The clip's sound level (256 is its own) and pan (-128 left .. 128 right).
  int32_t level = 256;
  int32_t pan = 0;
  // The gain of each side the level and pan give (a balance goes from -128
  // to 127: all to the right leaves 1/128 on the left).
  double Gain(int side) const {
    const double away = side == 0 ? std::clamp(pan, 0, 127) : std::max(-pan, 0);
    return level / 256.0 * (1 - away / 128.0);
  }
};

class RenderedProgramme : public RenderFixture, public ::testing::WithParamInterface<Standard> {
 protected:
  bool Pal() const { return GetParam().pal; }
  int32_t Scale() const { return Pal() ? 25 : 2997; }
  int32_t Units() const { return Pal() ? 1 : 100; }
  int Height() const { return Pal() ? 576 : 480; }
  // Frame f's first sound sample at 48 kHz.
  int64_t SampleOf(int64_t f) const { return Pal() ? f * 1920 : f * 48000 * 1001 / 30000; }

  void SetUp() override {
    RenderFixture::SetUp();
    movie::RegisterCodecFrameDecoders();
    if (Pal()) rate_ = EditRate{25, 1};
    // The clips' sound pieces as the program makes them, at their levels.
    SetSoundSegments(&segments_);
  }
  void TearDown() override {
    SetSoundSegments(nullptr);
    RenderFixture::TearDown();
  }
  MovieSoundSegments segments_;

  // A numbered source with numbered 48 kHz sound, of the standard: a raw
  // DV stream (".dv") or a movie whose pictures count in its scale and the
  // movie in thousandths of a second, as movie writers often make them.
  void Source(char name, int offset, int frames, const std::string& extension) {
    const std::string path = Path(std::string(1, name) + extension);
    // A DV stream's writer leaves out its last frames when their sound runs
    // short: it is made longer and cut to its frames. A movie is made as
    // long as its frames, for a count of frames would end its sound early.
    const bool stream = extension == ".dv";
    const int made = stream ? frames + 10 : frames;
    const double frameSeconds = Pal() ? 0.04 : 1001.0 / 30000;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.9f", std::floor(frames * frameSeconds * 1e9) / 1e9);
    std::ostringstream count;
    const std::string sample = "mod(n+" + std::to_string(offset * 16) + "\\,16384)/32768";
    count << "aevalsrc=exprs='" << sample << "|" << sample << "':s=48000:d="
          << (made + 1) * frameSeconds;
    testsupport::MediaSpec spec = (extension == ".dv" ? testsupport::DVStream(Pal() ? testsupport::kPAL : testsupport::kNTSC)
                                                      : testsupport::DVMovie(Pal() ? testsupport::kPAL : testsupport::kNTSC)
                                                            .Scales(Scale(), 1000)
                                                            .Format("mov"))
                                      .Picture("nullsrc")
                                      .Filters(testsupport::NumberedBars(offset))
                                      .Sound(48000)
                                      .SoundSource(count.str());
    if (stream)
      spec.Frames(made);
    else
      spec.Seconds(seconds);
    std::string said;
    ASSERT_TRUE(testsupport::MakeMedia(path, spec, &said)) << said;
    if (stream) {
      const uintmax_t frameSize = Pal() ? 144000 : 120000;
      ASSERT_GE(std::filesystem::file_size(path), uintmax_t(frames) * frameSize) << said;
      std::filesystem::resize_file(path, uintmax_t(frames) * frameSize);
    }
    Adopt(name, path, true)->AddTrackForComponent(new NLFillerClip, true, 2);
  }

  // The pieces one after the other on a picture row and a sound row.
  void Lay(const std::vector<Piece>& pieces) {
    std::string items;
    for (const Piece& p : pieces)
      items += std::string(1, p.source) + std::to_string(p.in) + ":" + std::to_string(p.length) + " ";
    Row(items, 1);
    NLMediaTrack* sound = Row(items, 2);
    for (size_t k = 0; k < pieces.size(); ++k) {
      auto* clip = static_cast<NLSourceClip*>(sound->GetNthComponent(int32_t(k + 1)));
      clip->SetAudioLevel(pieces[k].level);
      clip->SetAudioPan(pieces[k].pan);
    }
    pieces_ = pieces;
  }

  // The number each programme frame shows.
  std::vector<int> Pictures() const {
    std::vector<int> want;
    for (const Piece& p : pieces_)
      for (int f = 0; f < p.length; ++f) want.push_back(p.offset + p.in + f);
    return want;
  }

  // Renders [0, length) of the programme's pictures or sound into a file,
  // as the render commands do, and lays it on a render track of its own.
  std::string RenderOnto(uint16_t type, const std::string& name) {
    const int32_t length = root_.GetLengthCount();
    const std::string path = Path(name);
    {
      NLQTRenderer renderer;
      renderer.SetOutputFormat(Pal() ? FOUR_CHAR("dvcp") : FOUR_CHAR("dvc "), false);
      NLCompositionRenderTarget target(root_, renderer, 720, int16_t(Height()));
      renderer.BeginRender(target, path, 0, length,
                           0x32 | kRenderSilent | kRenderNoNaming | (type == 1 ? kRenderNoAudio : kRenderNoVideo));
      EXPECT_TRUE(renderer.IsReady()) << name;
    }
    NLMediaObject* render = Adopt(type == 1 ? 'V' : 'S', path, true);
    if (type == 2) render->AddTrackForComponent(new NLFillerClip, true, 2);
    auto row = std::make_unique<NLMediaTrack>(nullptr, rate_, "R");
    row->SetType(type);
    auto clip = std::make_unique<NLSourceClip>(rate_, "Clip", length, 0, render, 1);
    clip->SetType(type);
    row->AppendComponent(std::move(clip));
    row->UpdatePositions();
    root_.AddTrack(std::make_unique<NLSuperTrack>(nullptr, row.release(), type));
    root_.GetTrack(root_.CountTracks())->SetAuxiliary(true);
    root_.GetTrack(root_.CountTracks())->SetEnabled(true);
    return path;
  }

  // Every picture of the file is the programme's frame, in order, none
  // missing or more.
  void ExpectPictures(const std::string& path) { ExpectFrames(path, testsupport::DecodedNumbers(path, Height())); }
  void ExpectFrames(const std::string& path, const std::vector<int>& numbers) {
    const std::vector<int> want = Pictures();
    EXPECT_EQ(numbers.size(), want.size()) << path;
    int wrong = 0;
    for (size_t f = 0; f < std::min(want.size(), numbers.size()); ++f) {
      const int got = numbers[f];
      if (got != want[f] && wrong++ < 5) ADD_FAILURE() << path << " frame " << f << " shows " << got << ", not " << want[f];
    }
  }

  // Every sound sample of the file, on each side, is the one the programme
  // plays there at its clip's level and pan; a sample either side of a cut
  // may round to the other clip.
  void ExpectSound(const std::string& path, const std::string& options = "") {
    ExpectSamples(path, testsupport::DecodedSamples(path, "-ac 2", "0:a", options));
  }
  void ExpectSamples(const std::string& path, const std::vector<int16_t>& got) {
    const int64_t frames = root_.GetLengthCount();
    EXPECT_NEAR(double(got.size() / 2), double(SampleOf(frames)), 2) << path;
    int wrong = 0;
    int64_t at = 0;
    for (const Piece& p : pieces_) {
      const int64_t from = SampleOf(at), to = SampleOf(at + p.length);
      for (int64_t k = from + 2; k < to - 2 && 2 * k + 1 < int64_t(got.size()); ++k)
        for (int side = 0; side < 2; ++side) {
          const double gain = p.Gain(side);
          const double want = gain * testsupport::NumberedSample(p.offset, SampleOf(p.in) + k - from);
          const double diff = std::abs(got[size_t(2 * k + side)] - want);
          if (std::min(diff, std::abs(16384 * gain - diff)) > 1 && wrong++ < 5)
            ADD_FAILURE() << path << " sample " << k << (side ? " right" : " left") << " is "
                          << got[size_t(2 * k + side)] << ", not " << want;
        }
      at += p.length;
    }
    EXPECT_EQ(wrong, 0) << path;
  }

  // The programme exported to each component, every file checked.
  void ExportAndCheck(const std::string& stem) {
    NLCompositionMovie programme(&root_, 720, Height(), Scale(), 48000);
    // As long as the programme, to the unit: what the monitor exports is
    // measured on it in whole frames.
    EXPECT_EQ(GetMovieDuration(programme.GetMovie()), MovieTime(root_.GetLengthCount()) * Units());
    for (ExportKind kind : {ExportKind::DVStream, ExportKind::Movie, ExportKind::Wave}) {
      const std::string path =
          Path(stem + (kind == ExportKind::DVStream ? ".dv" : kind == ExportKind::Movie ? ".mov" : ".wav"));
      ExportSettings settings;
      settings.kind = kind;
      settings.pal = Pal();
      settings.sound.sampleRate = 48000u << 16;
      const ExportResult result = ExportMovie(programme.GetMovie(), 0, -1, Units(), path, settings);
      ASSERT_TRUE(result.ok()) << path << ": " << ExportStepName(result.failedStep) << " " << result.error;
      if (kind == ExportKind::Wave) {
        ExpectSound(path);
        continue;
      }
      // Pictures and sound read in one run of the reader, each picture's
      // number as it comes.
      const size_t frameSize = size_t(testsupport::kNumberedWidth) * size_t(Height());
      std::vector<int> numbers;
      const testsupport::FramesAndSamples read = testsupport::EachDecodedFrame(
          path, "gray", frameSize,
          [&](const std::vector<uint8_t>& luma, size_t index) {
            numbers.resize(index);
            numbers.push_back(testsupport::ReadFrameNumber(luma));
          },
          true, "-ac 2");
      EXPECT_TRUE(read.ok) << path << ": " << read.said;
      ExpectFrames(path, numbers);
      ExpectSamples(path, read.samples);
      if (kind == ExportKind::Movie) {
        // The programme's picture and sound, and what any reader decodes.
        EXPECT_EQ(testsupport::Probe(path, "stream=codec_type", "-select_streams v"), "video\n") << path;
        EXPECT_EQ(read.said, "") << path;
      }
    }
  }

  void ReversedIntoSlowMotion(int aFrames, int aIn, int aLength, int bFrames, int bIn, int bLength,
                              int32_t dissolve);

  std::vector<Piece> pieces_;
};

// Two clips in a row, the second from well inside its source, exported
// before a render, rendered (the render files hold the programme), and
// exported again: the same pictures and sound, the render's sound not mixed
// with the clips' it stands for.
TEST_P(RenderedProgramme, TwoClipsInARowKeepEveryFrameAndSampleThroughRenderAndExport) {
  Source('A', 0, 40, ".dv");
  Source('B', 1000, 70, ".mov");
  Lay({{'A', 0, 0, 30}, {'B', 1000, 10, 30}});
  ExportAndCheck("before");
  const std::string pictures = RenderOnto(1, "Both-pr001.mov");
  ExpectPictures(pictures);
  const std::string sound = RenderOnto(2, "Both-pr002.mov");
  ExpectSound(sound);
  ExportAndCheck("after");
}

// A clip's sound at half its level and all to the left, the next one at
// a quarter of its level and all to the right: so in the sound's render
// and in every export, before and after that render.
TEST_P(RenderedProgramme, ClipLevelsAndPansReachTheRenderAndEveryExport) {
  Source('A', 0, 40, ".dv");
  Source('B', 1000, 70, ".mov");
  Lay({{'A', 0, 0, 30, 128, -128}, {'B', 1000, 10, 30, 64, 128}});
  ExportAndCheck("before");
  ExpectSound(RenderOnto(2, "Levels-pr002.mov"));
  ExportAndCheck("after");
}

// Two whole sources of their own lengths in a row (a DV stream of 359
// frames, then a movie of 360), each exported before and after both
// renders: every picture and sample where the programme puts it, none
// missing (the last frame too) or doubled, the sound not mixed twice.
TEST_P(RenderedProgramme, TwoWholeSourcesKeepEveryFrameAndSampleThroughRenderAndExport) {
  Source('A', 0, 359, ".dv");
  Source('B', 1000, 360, ".mov");
  Lay({{'A', 0, 0, 359}, {'B', 1000, 0, 360}});
  ExportAndCheck("before");
  ExpectPictures(RenderOnto(1, "Whole-pr001.mov"));
  ExpectSound(RenderOnto(2, "Whole-pr002.mov"));
  ExportAndCheck("after");
}

// A reversed clip, a cross dissolve and a clip in slow motion: both renders
// are made, and the pictures' render holds, outside the dissolve, each
// frame the programme shows there, none missing or more. A's and B's
// frames [in, in + length) of sources of aFrames and bFrames frames.
void RenderedProgramme::ReversedIntoSlowMotion(int aFrames, int aIn, int aLength, int bFrames, int bIn,
                                               int bLength, int32_t dissolve) {
  Source('A', 0, aFrames, ".dv");
  Source('B', 1000, bFrames, ".mov");
  for (uint16_t type = 1; type <= 2; ++type) {
    auto track = std::make_unique<NLMediaTrack>(nullptr, rate_, "V");
    track->SetType(type);
    NLMediaTrack* row = track.get();
    root_.AddTrack(std::make_unique<NLSuperTrack>(nullptr, track.release(), type));
    root_.SetEditRate(rate_);
    AppendAtSpeed(row, 'A', aIn, aLength, -1.0f, type);
    AppendAtSpeed(row, 'B', bIn, bLength, 0.5f, type);
    if (type == 1) {
      auto d = std::make_unique<NLQTTransition>(nullptr, "Cross Dissolve", 1, FOUR_CHAR("dslv"), dissolve, nullptr,
                                                nullptr);
      d->SetEditRate(rate_);
      row->InsertComponentAt(std::move(d), 2);
    }
    row->UpdatePositions();
    root_.SetLengthCount(row->GetLength().count);
  }
  // What the programme shows, with a cut where the dissolve is.
  const std::string cut = Path("cut.dv");
  {
    NLCompositionMovie programme(&root_, 720, Height(), Scale(), 48000);
    ExportSettings settings;
    settings.kind = ExportKind::DVStream;
    settings.pal = Pal();
    ASSERT_TRUE(ExportMovie(programme.GetMovie(), 0, -1, Units(), cut, settings).ok());
    // A movie of it has its sound track all the same, the clips at other
    // speeds heard before any render of them.
    settings.kind = ExportKind::Movie;
    const std::string movie = Path("cut.mov");
    ASSERT_TRUE(ExportMovie(programme.GetMovie(), 0, -1, Units(), movie, settings).ok());
    EXPECT_EQ(testsupport::Probe(movie, "stream=codec_type", "-select_streams a"), "audio\n");
    EXPECT_EQ(testsupport::DecodeComplaints(movie), "");
    // Both files hold the programme's sound: the clips' at their speeds.
    for (const std::string& file : {cut, movie}) {
      const std::vector<uint8_t> samples = testsupport::DecodedSound(file);
      EXPECT_FALSE(samples.empty()) << file;
      EXPECT_GT(samples.size() - size_t(std::count(samples.begin(), samples.end(), 0)), samples.size() / 2) << file;
    }
  }
  const std::vector<int> shown = testsupport::DecodedNumbers(cut, Height());
  ASSERT_EQ(int32_t(shown.size()), root_.GetLengthCount());
  const std::string pictures = RenderOnto(1, "Speed-pr001.mov");
  RenderOnto(2, "Speed-pr002.mov");
  const std::vector<int> rendered = testsupport::DecodedNumbers(pictures, Height());
  ASSERT_EQ(rendered.size(), shown.size());
  int mixed = 0;
  for (size_t f = 0; f < shown.size(); ++f) {
    const int got = rendered[f];
    if (got == -1) {
      ++mixed;
      continue;
    }
    EXPECT_EQ(got, shown[f]) << "frame " << f;
  }
  EXPECT_GT(mixed, 0) << "the dissolve";
  EXPECT_LE(mixed, dissolve) << "the dissolve alone";
}

TEST_P(RenderedProgramme, AReversedClipDissolvingIntoSlowMotionRenders) {
  ReversedIntoSlowMotion(40, 10, 20, 40, 10, 20, 10);
}

// The same with whole sources: the reversed clip has no frame past its
// end for the dissolve, the slowed one none before its start.
TEST_P(RenderedProgramme, AWholeReversedClipDissolvingIntoWholeSlowMotionRenders) {
  ReversedIntoSlowMotion(359, 0, 359, 360, 0, 360, 30);
}

// The left side's tone over [from, to) seconds of interleaved stereo
// samples at `rate`: its frequency, by its upward zero crossings, and its
// loudness.
struct Tone {
  double hertz = 0;
  double rms = 0;
};
Tone ToneOf(const std::vector<int16_t>& stereo, int rate, double from, double to) {
  const int64_t a = int64_t(from * rate), b = std::min<int64_t>(int64_t(to * rate), int64_t(stereo.size() / 2));
  if (b - a < 2) return {};
  int64_t crossings = 0, first = -1, last = -1;
  double sum = 0;
  for (int64_t k = a; k < b; ++k) {
    const int16_t v = stereo[size_t(2 * k)];
    sum += double(v) * v;
    if (k > a && stereo[size_t(2 * k - 2)] < 0 && v >= 0) {
      if (first < 0) first = k;
      last = k;
      ++crossings;
    }
  }
  Tone t;
  t.rms = std::sqrt(sum / double(b - a));
  if (crossings > 1) t.hertz = double(crossings - 1) * rate / double(last - first);
  return t;
}

// Sound of two rates in a programme: a sound row of a 48 kHz clip then a
// 32 kHz one (the row's sound counts at the first's rate), and a row of
// the 32 kHz clip then the 48 kHz one after it. Every clip keeps its pitch
// and plays for the whole of its stretch, in playback's mix, a WAVE export
// and a DV stream export.
TEST_P(RenderedProgramme, ClipsOfOtherSoundRatesKeepTheirPitchAndLength) {
  struct Clip {
    char name;
    int rate;
    int hertz;
  };
  const Clip clips[] = {{'A', 48000, 440}, {'B', 32000, 660}};
  for (const Clip& c : clips) {
    const std::string path = Path(std::string(1, c.name) + ".mov");
    std::string said;
    ASSERT_TRUE(testsupport::MakeMedia(path,
                                       testsupport::DVMovie(Pal() ? testsupport::kPAL : testsupport::kNTSC)
                                           .Sound(c.rate, 2)
                                           .Tone(c.hertz)
                                           .Shortest()
                                           .Frames(70),
                                       &said))
        << said;
    Adopt(c.name, path, true)->AddTrackForComponent(new NLFillerClip, true, 2);
  }
  constexpr int kClip = 50;
  Row("A0:50 B0:50 B0:50 A0:50", 1);
  NLMediaTrack* first = Row("A0:50 B0:50", 2);
  first->AppendComponent(std::make_unique<NLFillerClip>(rate_, "Gap", 2 * kClip));
  first->UpdatePositions();
  NLMediaTrack* second = Row("B0:50 A0:50", 2);
  second->InsertComponentAt(std::make_unique<NLFillerClip>(rate_, "Gap", 2 * kClip), 1);
  second->UpdatePositions();
  root_.SetLengthCount(4 * kClip);
  const char heard[] = {'A', 'B', 'B', 'A'};
  const double frameSeconds = Pal() ? 0.04 : 1001.0 / 30000;

  NLCompositionMovie programme(&root_, 720, Height(), Scale(), 48000);
  constexpr int kRate = 48000;
  auto decoded = [&](const std::string& path) {
    return testsupport::DecodedSamples(path, "-ac 2 -ar " + std::to_string(kRate));
  };
  std::vector<std::pair<std::string, std::vector<int16_t>>> heardIn;
  {
    // Playback mixes a piece at a time as it plays (here a second).
    movie::MoviePlaybackSource playback(programme.GetMovie(), 720, Height(), Units());
    const TimeScale second = GetMovieTimeScale(programme.GetMovie());
    std::vector<int16_t> mixed;
    std::vector<int16_t> piece(2 * kRate);
    for (MovieTime t = 0; t < GetMovieDuration(programme.GetMovie()); t += second) {
      const size_t got = playback.MixSound(t, kRate, piece.data(), kRate);
      mixed.insert(mixed.end(), piece.begin(), piece.begin() + std::ptrdiff_t(2 * got));
    }
    heardIn.emplace_back("playback", std::move(mixed));
  }
  for (ExportKind kind : {ExportKind::Wave, ExportKind::DVStream}) {
    const std::string path = Path(kind == ExportKind::Wave ? "rates.wav" : "rates.dv");
    ExportSettings settings;
    settings.kind = kind;
    settings.pal = Pal();
    settings.sound.sampleRate = uint32_t(kRate) << 16;
    const ExportResult r = ExportMovie(programme.GetMovie(), 0, -1, Units(), path, settings);
    ASSERT_TRUE(r.ok()) << path << ": " << ExportStepName(r.failedStep) << " " << r.error;
    heardIn.emplace_back(path, decoded(path));
  }
  for (const auto& [what, samples] : heardIn) {
    for (int k = 0; k < 4; ++k) {
      const Clip& c = heard[k] == 'A' ? clips[0] : clips[1];
      // Each third of the clip's stretch, clear of its cuts.
      const double from = k * kClip * frameSeconds + 0.05, to = (k + 1) * kClip * frameSeconds - 0.05;
      for (int third = 0; third < 3; ++third) {
        const double a = from + (to - from) * third / 3, b = from + (to - from) * (third + 1) / 3;
        const Tone t = ToneOf(samples, kRate, a, b);
        EXPECT_NEAR(t.hertz, c.hertz, c.hertz * 0.01)
            << what << ": clip " << k + 1 << " (" << c.rate << " Hz) at " << a << " s";
        EXPECT_GT(t.rms, 1000) << what << ": clip " << k + 1 << " (" << c.rate << " Hz) at " << a << " s";
      }
    }
  }
}

// Printing to tape a rendered programme longer than a few seconds (the
// print mixed its sound a few seconds at a time, a piece starting inside an
// edit): every frame's sound is, sample for sample, the DV stream export's.
TEST_P(RenderedProgramme, PrintToTapeSendsTheSoundTheDVStreamExportHolds) {
  Source('A', 0, 150, ".dv");
  Source('B', 1000, 200, ".mov");
  Lay({{'A', 0, 7, 137}, {'B', 1000, 13, 170}});
  RenderOnto(1, "Print-pr001.mov");
  RenderOnto(2, "Print-pr002.mov");
  NLCompositionMovie programme(&root_, 720, Height(), Scale(), 48000);
  const MovieTime duration = GetMovieDuration(programme.GetMovie());

  ExportSettings settings;
  settings.kind = ExportKind::DVStream;
  settings.pal = Pal();
  settings.sound.sampleRate = 48000u << 16;
  const std::string stream = Path("print.dv");
  const ExportResult r = ExportMovie(programme.GetMovie(), 0, -1, Units(), stream, settings);
  ASSERT_TRUE(r.ok()) << ExportStepName(r.failedStep) << " " << r.error;
  const std::vector<int16_t> exported = testsupport::DecodedSamples(stream);

  dv::MoviePrintSource print(programme.GetMovie(), 0, duration, Pal(), true);
  ASSERT_EQ(print.FrameCount(), root_.GetLengthCount());
  std::vector<uint8_t> frame(Pal() ? 144000 : 120000);
  std::vector<int16_t> printed, share;
  for (int64_t i = 0; i < print.FrameCount(); ++i) {
    ASSERT_TRUE(print.Frame(i, frame.data())) << "frame " << i << ": " << print.LastError();
    const int n = dv::AudioSamplesInFrame(Pal(), 48000, i);
    share.assign(size_t(2 * n), 0);
    print.Sound(i, share.data(), n);
    printed.insert(printed.end(), share.begin(), share.end());
  }
  ASSERT_EQ(printed.size(), exported.size());
  int64_t differ = 0, firstAt = -1;
  for (size_t k = 0; k < printed.size(); ++k)
    if (printed[k] != exported[k]) {
      if (firstAt < 0) firstAt = int64_t(k / 2);
      ++differ;
    }
  EXPECT_EQ(differ, 0) << "first at sample " << firstAt;
}

INSTANTIATE_TEST_SUITE_P(Standards, RenderedProgramme,
                         ::testing::Values(Standard{"NTSC", false}, Standard{"PAL", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
