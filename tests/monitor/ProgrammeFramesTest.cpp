// Every frame an export of the programme writes, and every frame the
// program pane shows, is the source frame the sequence puts there, whatever
// time scale the 29.97 sources count in: read back by the number each
// picture shows.
#include <gtest/gtest.h>

#include "../media/render/RenderFixture.h"
#include "media/movie/MovieSoundSegments.h"
#include "media/movie/NLCompositionMovie.h"
#include "monitor/MovieExport.h"
#include "movie/DVCodecComponents.h"
#include "movie/MovieController.h"

using namespace rendertest;
using testsupport::NumberedTimes;

namespace {

constexpr int32_t kScale = 2997;  // the program pane's and the export's time
constexpr int32_t kUnits = 100;   // a frame of it

// The programme with the program's own seams behind the model: the
// engine's movie layer (the render fixture's) and the sound pieces the
// program makes of clips and speed-changed clips.
class ProgrammeFixture : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    SetSoundSegments(&segments_);
  }
  void TearDown() override {
    SetSoundSegments(nullptr);
    RenderFixture::TearDown();
  }
  MovieSoundSegments segments_;
};

class ProgrammeFrames : public ProgrammeFixture, public ::testing::WithParamInterface<NumberedTimes> {
 protected:
  // Three clips on one track, each from a different source; the number
  // each programme frame must show.
  std::vector<int> Build() {
    const NumberedTimes times = GetParam();
    Numbered('A', 0, 60, times);
    Numbered('B', 1000, 60, times);
    Numbered('C', 2000, 60, times);
    Row("A15:12 B31:12 C7:12");
    std::vector<int> want;
    for (int f = 0; f < 12; ++f) want.push_back(15 + f);
    for (int f = 0; f < 12; ++f) want.push_back(1031 + f);
    for (int f = 0; f < 12; ++f) want.push_back(2007 + f);
    return want;
  }
};

TEST_P(ProgrammeFrames, TheDVStreamAndMovieExportsHoldTheFramesTheSequenceNames) {
  movie::RegisterCodecFrameDecoders();
  const std::vector<int> want = Build();
  NLCompositionMovie programme(&root_, 720, 480, kScale, 48000);
  Movie movie = programme.GetMovie();
  ASSERT_EQ(GetMovieDuration(movie), MovieTime(want.size()) * kUnits);
  for (ExportKind kind : {ExportKind::DVStream, ExportKind::Movie}) {
    const std::string path = Path(kind == ExportKind::DVStream ? "out.dv" : "out.mov");
    ExportSettings settings;
    settings.kind = kind;
    const ExportResult result = ExportMovie(movie, 0, -1, kUnits, path, settings);
    ASSERT_TRUE(result.ok()) << ExportStepName(result.failedStep) << " " << result.error;
    const auto frames = testsupport::DecodedLuma(path);
    ASSERT_EQ(frames.size(), want.size()) << path;
    for (size_t f = 0; f < want.size(); ++f)
      EXPECT_EQ(testsupport::ReadFrameNumber(frames[f]), want[f]) << path << " frame " << f;
  }
}

TEST_P(ProgrammeFrames, TheProgramPaneShowsAtEachFrameTheFrameTheSequenceNames) {
  movie::RegisterCodecFrameDecoders();
  const std::vector<int> want = Build();
  NLCompositionMovie programme(&root_, 720, 480, kScale, 48000);
  movie::MoviePlaybackSource pane(programme.GetMovie(), 720, 480, kUnits);
  movie::PlaybackImage image;
  for (size_t f = 0; f < want.size(); ++f) {
    ASSERT_TRUE(pane.RenderFrame(MovieTime(f) * kUnits, image));
    // The luma of the picture drawn (BGRA words), near enough for the bars.
    std::vector<uint8_t> luma(image.pixels.size());
    for (size_t i = 0; i < luma.size(); ++i) {
      const uint32_t p = image.pixels[i];
      luma[i] = uint8_t(((p >> 16 & 0xFF) * 77 + (p >> 8 & 0xFF) * 150 + (p & 0xFF) * 29) >> 8);
    }
    EXPECT_EQ(testsupport::ReadFrameNumber(luma), want[f]) << "frame " << f;
  }
}

// Clips at other speeds: five frames plain, ten at half speed, ten
// reversed, five plain; the program pane and both exports hold each frame
// the sequence names.
TEST_P(ProgrammeFrames, SpeedChangedClipsShowAndExportTheFramesTheSequenceNames) {
  SpeedChangedProgramme(GetParam());
  std::vector<int> want;
  for (int f = 0; f < 5; ++f) want.push_back(f);
  for (int f = 0; f < 20; ++f) want.push_back(10 + f / 2);
  for (int f = 0; f < 10; ++f) want.push_back(39 - f);
  for (int f = 0; f < 5; ++f) want.push_back(50 + f);
  ASSERT_EQ(root_.GetLengthCount(), int32_t(want.size()));
  NLCompositionMovie programme(&root_, 720, 480, kScale, 48000);

  // The pane shows the middle of the frame that starts at a time; a frame
  // at another speed shows its picture to its last unit too, with no sliver
  // of another source frame (a 1000-unit source's frames last 33 and 34
  // units, never a whole number of ours).
  movie::MoviePlaybackSource pane(programme.GetMovie(), 720, 480, kUnits);
  movie::PlaybackImage image;
  for (size_t f = 0; f < want.size(); ++f)
    for (MovieTime at : {MovieTime(f) * kUnits, MovieTime(f) * kUnits + kUnits / 2 - 1}) {
      if (at % kUnits != 0 && (f < 5 || f >= 35)) continue;
      ASSERT_TRUE(pane.RenderFrame(at, image));
      std::vector<uint8_t> luma(image.pixels.size());
      for (size_t i = 0; i < luma.size(); ++i) {
        const uint32_t p = image.pixels[i];
        luma[i] = uint8_t(((p >> 16 & 0xFF) * 77 + (p >> 8 & 0xFF) * 150 + (p & 0xFF) * 29) >> 8);
      }
      EXPECT_EQ(testsupport::ReadFrameNumber(luma), want[f]) << "program pane at " << at << ", frame " << f;
    }

  for (ExportKind kind : {ExportKind::DVStream, ExportKind::Movie}) {
    const std::string path = Path(kind == ExportKind::DVStream ? "out.dv" : "out.mov");
    ExportSettings settings;
    settings.kind = kind;
    const ExportResult result = ExportMovie(programme.GetMovie(), 0, -1, kUnits, path, settings);
    ASSERT_TRUE(result.ok()) << ExportStepName(result.failedStep) << " " << result.error;
    const auto frames = testsupport::DecodedLuma(path);
    ASSERT_EQ(frames.size(), want.size()) << path;
    for (size_t f = 0; f < want.size(); ++f)
      EXPECT_EQ(testsupport::ReadFrameNumber(frames[f]), want[f]) << path << " frame " << f;
  }
}

// The first channel of a sound file ffmpeg reads, as 16-bit samples.
std::vector<int16_t> FirstChannel(const std::string& path) {
  return testsupport::DecodedSamples(path, "-af 'pan=mono|c0=c0'");
}

TEST_P(ProgrammeFrames, TheWaveAndAiffExportsHoldEachSampleWhereTheSequencePutsIt) {
  // The three clips on a sound row too, from sources whose samples say
  // where in which source they are.
  const NumberedTimes times = GetParam();
  // 32 kHz sound with the 600 sources, 48 kHz with the others.
  const int rate = times.movieScale == 600 ? 32000 : 48000;
  doc_.sampleRate = UnsignedFixed(rate) << 16;  // the project's
  Numbered('A', 0, 60, times, rate);
  Numbered('B', 1000, 60, times, rate);
  Numbered('C', 2000, 60, times, rate);
  Row("A15:12 B31:12 C7:12");
  Row("A15:12 B31:12 C7:12", 2);
  struct Clip {
    int offset, in, at;  // the source's, its first frame there, where it starts in the programme
  } clips[] = {{0, 15, 0}, {1000, 31, 12}, {2000, 7, 24}};
  // A frame's first sample at 29.97.
  auto sampleOf = [rate](int frame) { return int64_t(frame) * rate * 1001 / 30000; };
  NLCompositionMovie programme(&root_, 720, 480, kScale, rate);
  for (ExportKind kind : {ExportKind::Wave, ExportKind::Aiff}) {
    const std::string path = Path(kind == ExportKind::Wave ? "out.wav" : "out.aif");
    ExportSettings settings;
    settings.kind = kind;
    settings.sound.sampleRate = UnsignedFixed(rate) << 16;
    const ExportResult result = ExportMovie(programme.GetMovie(), 0, -1, kUnits, path, settings);
    ASSERT_TRUE(result.ok()) << ExportStepName(result.failedStep) << " " << result.error;
    const std::vector<int16_t> samples = FirstChannel(path);
    ASSERT_NEAR(double(samples.size()), double(sampleOf(36)), 2) << path;
    int wrong = 0;
    for (int64_t k = 0; k < int64_t(samples.size()); ++k) {
      const int j = k < sampleOf(12) ? 0 : k < sampleOf(24) ? 1 : 2;
      const Clip& c = clips[j];
      const int64_t fromStart = k - sampleOf(c.at);
      // A sample either side of a cut may round to the other clip.
      if (fromStart < 2 || sampleOf(c.at + 12) - k < 2) continue;
      const int want = testsupport::NumberedSample(c.offset, sampleOf(c.in) + fromStart);
      const int diff = std::abs(samples[size_t(k)] - want);
      if (std::min(diff, 16384 - diff) > 1 && wrong++ < 5)
        ADD_FAILURE() << path << " sample " << k << " is " << samples[size_t(k)] << ", not " << want;
    }
    EXPECT_EQ(wrong, 0) << path;
  }
}

// Clips at other speeds on a sound track as well. The programme's movie
// has no sound for them, only a render makes it: the export finds them
// unrendered (the monitor asks before writing), and a WAVE export holds
// the plain clips' samples with silence between. With a render of that
// stretch on the sound render track nothing is unrendered any more, and the
// export holds the render's sound where the sequence puts it.
TEST_P(ProgrammeFrames, SpeedChangedSoundIsUnrenderedUntilARenderCoversIt) {
  const NumberedTimes times = GetParam();
  const int rate = times.movieScale == 600 ? 32000 : 48000;
  doc_.sampleRate = UnsignedFixed(rate) << 16;
  SpeedChangedProgramme(times, rate);
  constexpr int32_t kLength = 40, kSpeedFrom = 5, kSpeedTo = 35;
  ASSERT_EQ(root_.GetLengthCount(), kLength);
  const struct {
    int32_t from, to, first;
  } ranges[] = {{0, 40, 5}, {0, 5, -1}, {20, 40, 20}, {35, 40, -1}};
  for (const auto& r : ranges)
    EXPECT_EQ(FirstUnrenderedSpeedSoundFrame(root_, r.from, r.to), r.first) << r.from << ".." << r.to;
  // Pictures are not sound: the transitions' check finds nothing here.
  EXPECT_EQ(FirstUnrenderedEffectFrame(root_, 0, kLength), -1);

  auto sampleOf = [rate](int frame) { return int64_t(frame) * rate * 1001 / 30000; };
  auto exportWave = [&](const std::string& name) {
    NLCompositionMovie programme(&root_, 720, 480, kScale, rate);
    ExportSettings settings;
    settings.kind = ExportKind::Wave;
    settings.sound.sampleRate = UnsignedFixed(rate) << 16;
    const ExportResult result = ExportMovie(programme.GetMovie(), 0, -1, kUnits, Path(name), settings);
    EXPECT_TRUE(result.ok()) << ExportStepName(result.failedStep) << " " << result.error;
    return FirstChannel(Path(name));
  };
  // The samples of [from, to) of the programme, a couple of samples in from
  // each end (a sample either side of a cut may round to the other side).
  auto countWrong = [&](const std::vector<int16_t>& got, int32_t from, int32_t to, auto want) {
    int wrong = 0;
    for (int64_t k = sampleOf(from) + 2; k < sampleOf(to) - 2 && k < int64_t(got.size()); ++k) {
      const int diff = std::abs(got[size_t(k)] - want(k));
      wrong += std::min(diff, 16384 - diff) > 1;
    }
    return wrong;
  };
  auto source = [&](int frame, int32_t at) {
    return [&, frame, at](int64_t k) { return testsupport::NumberedSample(0, sampleOf(frame) + k - sampleOf(at)); };
  };

  const std::vector<int16_t> before = exportWave("before.wav");
  ASSERT_NEAR(double(before.size()), double(sampleOf(kLength)), 2);
  EXPECT_EQ(countWrong(before, 0, kSpeedFrom, source(0, 0)), 0);
  EXPECT_EQ(countWrong(before, kSpeedTo, kLength, source(50, kSpeedTo)), 0);
  // The clips at other speeds are heard before a render too.
  int heardBefore = 0;
  for (int64_t k = sampleOf(kSpeedFrom) + 2; k < sampleOf(kSpeedTo) - 2 && k < int64_t(before.size()); ++k)
    heardBefore += std::abs(before[size_t(k)]) > 64;
  EXPECT_GT(heardBefore, int(sampleOf(kSpeedTo) - sampleOf(kSpeedFrom)) / 2) << "the movie has their sound";

  // The sound of the stretch rendered, and put on the sound render track.
  const std::string renderPath = Path("Speed-pr002.mov");
  {
    NLQTRenderer renderer;
    NLCompositionRenderTarget target(root_, renderer, 720, 480);
    renderer.BeginRender(target, renderPath, kSpeedFrom, kSpeedTo - kSpeedFrom,
                         kRenderNoVideo | kRenderSilent | kRenderNoNaming);
    ASSERT_TRUE(renderer.IsReady());
  }
  const std::vector<int16_t> rendered = FirstChannel(renderPath);
  ASSERT_NEAR(double(rendered.size()), double(sampleOf(kSpeedTo) - sampleOf(kSpeedFrom)), 2);
  int heard = 0;
  for (int16_t v : rendered) heard += std::abs(v) > 64;
  ASSERT_GT(heard, int(rendered.size()) / 2) << "the render has the speed-changed sound";
  NLMediaObject* render = Adopt('R', renderPath, true);
  render->AddTrackForComponent(new NLFillerClip, true, 2);
  auto row = std::make_unique<NLMediaTrack>(nullptr, kNTSC, "A");
  row->SetType(2);
  row->AppendComponent(std::make_unique<NLFillerClip>(kNTSC, "Filler", kSpeedFrom));
  auto clip = std::make_unique<NLSourceClip>(kNTSC, "Clip", kSpeedTo - kSpeedFrom, 0, render, 1);
  clip->SetType(2);
  row->AppendComponent(std::move(clip));
  row->UpdatePositions();
  root_.AddTrack(std::make_unique<NLSuperTrack>(nullptr, row.release(), 2));
  root_.GetTrack(root_.CountTracks())->SetAuxiliary(true);
  root_.GetTrack(root_.CountTracks())->SetEnabled(true);
  EXPECT_EQ(FirstUnrenderedSpeedSoundFrame(root_, 0, kLength), -1);

  const std::vector<int16_t> after = exportWave("after.wav");
  ASSERT_NEAR(double(after.size()), double(sampleOf(kLength)), 2);
  EXPECT_EQ(countWrong(after, 0, kSpeedFrom, source(0, 0)), 0);
  EXPECT_EQ(countWrong(after, kSpeedTo, kLength, source(50, kSpeedTo)), 0);
  // The render's sound, each sample once and unchanged, from the
  // programme's sample nearest the stretch's start on (at 32 kHz a frame
  // starts between samples). Sample for sample: the half-speed sound holds
  // each source sample twice, so a sample early or late shows.
  const int64_t renderFrom = (int64_t(kSpeedFrom) * rate * 1001 + 15000) / 30000;
  int moved = 0;
  for (size_t i = 0; i < rendered.size(); ++i) {
    const size_t k = size_t(renderFrom) + i;
    moved += k >= after.size() || after[k] != rendered[i];
  }
  EXPECT_EQ(moved, 0) << "the export holds the render's sound where the sequence puts it";
}

// A second clip's sound starts at its own in point, deep or shallow, at
// 48 and 32 kHz: each sample of the WAVE and DV stream exports is the one
// the sequence puts there (a frame of 29.97 is 1,601.6 samples at 48 kHz,
// never a whole 1,600).
struct SoundCase {
  int rate, in;
};
class ClipSound : public ProgrammeFixture, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(ClipSound, ASecondClipsSoundStartsAtItsInPoint) {
  const SoundCase c = GetParam();
  const NumberedTimes times{2997, 2997, "2997"};
  doc_.sampleRate = UnsignedFixed(c.rate) << 16;  // the project's
  Numbered('A', 0, 40, times, c.rate);
  Numbered('B', 1000, c.in + 40, times, c.rate);
  const std::string clips = "A0:30 B" + std::to_string(c.in) + ":30";
  Row(clips);
  Row(clips, 2);
  auto sampleOf = [&](int64_t frame) { return frame * c.rate * 1001 / 30000; };
  auto want = [&](int64_t k) {
    return k < sampleOf(30) ? testsupport::NumberedSample(0, k)
                            : testsupport::NumberedSample(1000, sampleOf(c.in) + k - sampleOf(30));
  };
  NLCompositionMovie programme(&root_, 720, 480, kScale, c.rate);
  for (ExportKind kind : {ExportKind::Wave, ExportKind::DVStream}) {
    const std::string path = Path(kind == ExportKind::Wave ? "clips.wav" : "clips.dv");
    ExportSettings settings;
    settings.kind = kind;
    settings.sound.sampleRate = UnsignedFixed(c.rate) << 16;
    const ExportResult result = ExportMovie(programme.GetMovie(), 0, -1, kUnits, path, settings);
    ASSERT_TRUE(result.ok()) << ExportStepName(result.failedStep) << " " << result.error;
    const std::vector<int16_t> samples = FirstChannel(path);
    ASSERT_NEAR(double(samples.size()), double(sampleOf(60)), 2) << path;
    int wrong = 0;
    for (int64_t k = 0; k < int64_t(samples.size()); ++k) {
      // A sample either side of the cut may round to the other clip.
      if (std::llabs(k - sampleOf(30)) < 2 || sampleOf(60) - k < 2) continue;
      const int diff = std::abs(samples[size_t(k)] - want(k));
      if (std::min(diff, 16384 - diff) > 1 && wrong++ < 3)
        ADD_FAILURE() << path << " sample " << k << " is " << samples[size_t(k)] << ", not " << want(k);
    }
    EXPECT_EQ(wrong, 0) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(RatesAndInPoints, ClipSound,
                         ::testing::Values(SoundCase{48000, 10}, SoundCase{48000, 300}, SoundCase{32000, 10},
                                           SoundCase{32000, 300}),
                         [](const auto& info) {
                           return std::to_string(info.param.rate) + "HzIn" + std::to_string(info.param.in);
                         });

INSTANTIATE_TEST_SUITE_P(TimeScales, ProgrammeFrames, ::testing::ValuesIn(testsupport::NTSCTimes()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == '/') c = '_';
                           return "Scale" + name;
                         });

}  // namespace

