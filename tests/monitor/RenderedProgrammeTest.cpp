// A programme rendered and exported as a user does it, at 29.97 and at 25
// frames a second: its pictures and sound rendered onto the render tracks,
// then exported as a DV stream, a movie and a WAVE file. Every picture of
// every file is read back by the number it shows and every sound sample by
// its value (the sources count their samples), so a frame early, late,
// missing or doubled, or sound out of place or mixed twice, fails.
#include <gtest/gtest.h>

#include "../media/render/RenderFixture.h"
#include "media/movie/NLCompositionMovie.h"
#include "foundation/Failure.h"
#include "model/NLTrack.h"
#include "monitor/MovieExport.h"
#include "support/ReadMedia.h"
#include "movie/DVCodecComponents.h"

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
  }

  // A numbered source with numbered 48 kHz sound, of the standard: a raw
  // DV stream (".dv") or a movie whose pictures count in its scale and the
  // movie in thousandths of a second, as movie writers often make them.
  void Source(char name, int offset, int frames, const std::string& extension) {
    const std::string path = Path(std::string(1, name) + extension);
    std::ostringstream count;
    const std::string sample = "mod(n+" + std::to_string(offset * 16) + "\\,16384)/32768";
    count << "aevalsrc=exprs='" << sample << "|" << sample << "':s=48000:d="
          << (frames + 1) * (Pal() ? 0.04 : 1001.0 / 30000);
    testsupport::MediaSpec spec = (extension == ".dv" ? testsupport::DVStream(Pal() ? testsupport::kPAL : testsupport::kNTSC)
                                                      : testsupport::DVMovie(Pal() ? testsupport::kPAL : testsupport::kNTSC)
                                                            .Scales(Scale(), 1000)
                                                            .Format("mov"))
                                      .Picture("nullsrc")
                                      .Filters(testsupport::NumberedBars(offset))
                                      .Frames(frames)
                                      .Sound(48000)
                                      .SoundSource(count.str());
    std::string said;
    ASSERT_TRUE(testsupport::MakeMedia(path, spec, &said)) << said;
    Adopt(name, path, true)->AddTrackForComponent(new NLFillerClip, true, 2);
  }

  // The pieces one after the other on a picture row and a sound row.
  void Lay(const std::vector<Piece>& pieces) {
    std::string items;
    for (const Piece& p : pieces)
      items += std::string(1, p.source) + std::to_string(p.in) + ":" + std::to_string(p.length) + " ";
    Row(items, 1);
    Row(items, 2);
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
  void ExpectPictures(const std::string& path) {
    const std::vector<int> want = Pictures();
    const auto frames = testsupport::DecodedLuma(path, path + ".gray", Height());
    EXPECT_EQ(frames.size(), want.size()) << path;
    int wrong = 0;
    for (size_t f = 0; f < std::min(want.size(), frames.size()); ++f) {
      const int got = testsupport::ReadFrameNumber(frames[f]);
      if (got != want[f] && wrong++ < 5) ADD_FAILURE() << path << " frame " << f << " shows " << got << ", not " << want[f];
    }
  }

  // Every sound sample of the file (its first channel) is the one the
  // programme plays there; a sample either side of a cut may round to the
  // other clip.
  void ExpectSound(const std::string& path, const std::string& options = "") {
    const std::string pcm = path + ".pcm";
    testsupport::RunShell("ffmpeg -nostdin -v error -y " + options + " -i '" + path +
                          "' -map 0:a -af 'pan=mono|c0=c0' -f s16le '" + pcm + "'");
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(pcm);
    std::vector<int16_t> got(bytes.size() / 2);
    for (size_t i = 0; i < got.size(); ++i) got[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    const int64_t frames = root_.GetLengthCount();
    EXPECT_NEAR(double(got.size()), double(SampleOf(frames)), 2) << path;
    int wrong = 0;
    int64_t at = 0;
    for (const Piece& p : pieces_) {
      const int64_t from = SampleOf(at), to = SampleOf(at + p.length);
      for (int64_t k = from + 2; k < to - 2 && k < int64_t(got.size()); ++k) {
        const int want = testsupport::NumberedSample(p.offset, SampleOf(p.in) + k - from);
        const int diff = std::abs(got[size_t(k)] - want);
        if (std::min(diff, 16384 - diff) > 1 && wrong++ < 5)
          ADD_FAILURE() << path << " sample " << k << " is " << got[size_t(k)] << ", not " << want;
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
      if (kind != ExportKind::Wave) ExpectPictures(path);
      ExpectSound(path);
      if (kind == ExportKind::Movie) {
        // The programme's picture and sound, and what any reader decodes.
        EXPECT_EQ(testsupport::Probe(path, "stream=codec_type", "-select_streams v"), "video\n") << path;
        EXPECT_EQ(testsupport::DecodeComplaints(path), "") << path;
      }
    }
  }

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

// A reversed clip, a cross dissolve and a clip in slow motion: both renders
// are made, and the pictures' render holds, outside the dissolve, each
// frame the programme shows there, none missing or more.
TEST_P(RenderedProgramme, AReversedClipDissolvingIntoSlowMotionRenders) {
  Source('A', 0, 40, ".dv");
  Source('B', 1000, 40, ".mov");
  for (uint16_t type = 1; type <= 2; ++type) {
    auto track = std::make_unique<NLMediaTrack>(nullptr, rate_, "V");
    track->SetType(type);
    NLMediaTrack* row = track.get();
    root_.AddTrack(std::make_unique<NLSuperTrack>(nullptr, track.release(), type));
    root_.SetEditRate(rate_);
    AppendAtSpeed(row, 'A', 10, 20, -1.0f, type);
    AppendAtSpeed(row, 'B', 10, 20, 0.5f, type);
    if (type == 1) {
      auto d = std::make_unique<NLQTTransition>(nullptr, "Cross Dissolve", 1, FOUR_CHAR("dslv"), 10, nullptr, nullptr);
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
    // A movie of it has its sound track all the same, silent where no
    // render made the sound of the clips at other speeds yet.
    settings.kind = ExportKind::Movie;
    const std::string movie = Path("cut.mov");
    ASSERT_TRUE(ExportMovie(programme.GetMovie(), 0, -1, Units(), movie, settings).ok());
    EXPECT_EQ(testsupport::Probe(movie, "stream=codec_type", "-select_streams a"), "audio\n");
    EXPECT_EQ(testsupport::DecodeComplaints(movie), "");
  }
  const auto shown = testsupport::DecodedLuma(cut, cut + ".gray", Height());
  ASSERT_EQ(int32_t(shown.size()), root_.GetLengthCount());
  const std::string pictures = RenderOnto(1, "Speed-pr001.mov");
  RenderOnto(2, "Speed-pr002.mov");
  const auto rendered = testsupport::DecodedLuma(pictures, pictures + ".gray", Height());
  ASSERT_EQ(rendered.size(), shown.size());
  int mixed = 0;
  for (size_t f = 0; f < shown.size(); ++f) {
    const int got = testsupport::ReadFrameNumber(rendered[f]);
    if (got == -1) {
      ++mixed;
      continue;
    }
    EXPECT_EQ(got, testsupport::ReadFrameNumber(shown[f])) << "frame " << f;
  }
  EXPECT_GT(mixed, 0) << "the dissolve";
  EXPECT_LE(mixed, 10) << "the dissolve alone";
}

INSTANTIATE_TEST_SUITE_P(Standards, RenderedProgramme,
                         ::testing::Values(Standard{"NTSC", false}, Standard{"PAL", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
