// Clips of the other TV standard (a PAL clip in an NTSC project, an NTSC
// clip in a PAL one) played and exported: each programme frame shows the
// source frame at its time, read by its number, and the sound stays in
// step (the programme matrix's oracle judges both). The clips come in as
// an import brings them, or are laid as the matrix lays them.
#include "ProgrammeMatrix.h"

#include "media/movie/NLQTMovie.h"

namespace programmematrix {
namespace {

class OtherStandard : public MatrixFixture {
 protected:
  void Begin(bool pal) {
    pal_ = pal;
    soundRate_ = kSoundRate;
    rate_ = pal_ ? EditRate{25, 1} : rendertest::kNTSC;
  }

  // The source's file brought into the project's first bin as the import
  // command brings a movie or a DV stream: its master clip.
  NLMediaObject* Import(const SourceDesc& s) {
    std::string said;
    const std::string path = Make(s, &said);
    EXPECT_FALSE(path.empty()) << said;
    if (path.empty()) return nullptr;
    if (!header_) OpenProject();
    FSSpec spec;
    PathToFSSpec(path, &spec);
    NLMediaObject* master = editor_->CreateMediaObjectForMovie(1, std::make_unique<NLQTMovie>(spec, false), path,
                                                               kImportConform, NLBinCell{0, 0});
    if (master) captured_[s.name] = master;
    return master;
  }

  Output TakeOut(int way, int length) {
    root_.SetLengthCount(length);
    NLCompositionMovie programme(&root_, 720, Height(), Scale(), soundRate_);
    Movie movie = programme.GetMovie();
    switch (way) {
      case kExportDV: return Export(movie, ExportKind::DVStream, "DV stream export");
      case kExportMovie: return Export(movie, ExportKind::Movie, "movie export");
      default: return Play(movie);
    }
  }
};

// The way out (kPlay, kExportDV, kExportMovie) and the project's standard.
struct Way {
  int path;
  bool pal;
  friend void PrintTo(const Way& w, std::ostream* os) {
    *os << (w.pal ? "PAL " : "NTSC ") << Table()[kPath].values[size_t(w.path)];
  }
};

class OtherStandardOut : public OtherStandard, public ::testing::WithParamInterface<Way> {};

// A PAL DV stream of 101 frames in an NTSC project and an NTSC one of 149
// frames in a PAL project, imported and laid whole on the sequence with
// their sound: each lasts its own time in the project's frames (4.04 s:
// 121 NTSC frames; 149 NTSC frames: 124 PAL frames, 00:00:04:24), and
// every way out shows each of its frames at its time, its sound in step.
TEST_P(OtherStandardOut, AnImportedClipPlaysAtItsOwnDuration) {
  const bool pal = GetParam().pal;
  const int frames = pal ? 149 : 101, length = pal ? 124 : 121;
  Begin(pal);
  const SourceDesc source{'S', kDVStream, !pal, frames, 48000, 2, 100};
  NLMediaObject* master = Import(source);
  ASSERT_NE(master, nullptr);
  const EditRate rate = master->GetEditRate();
  EXPECT_EQ(int64_t(rate.numerator) * rate_.denominator, int64_t(rate_.numerator) * rate.denominator)
      << "counts at " << rate.numerator << "/" << rate.denominator;
  EXPECT_EQ(master->GetPhysLength(), length);
  Programme p;
  p.pal = pal;
  p.sources = {source};
  p.clips = {{1, 'S', 'S', 0, 0, length}};
  p.length = length;
  Lay(p);
  EXPECT_EQ(Compare(p, TakeOut(GetParam().path, p.length), 0, p.length, false), std::vector<std::string>{});
}

// A clip of the other standard that starts between two of its source's
// frames (an NTSC movie from its 5th PAL frame's time, 0.2 s) shows at
// each frame the source frame under it, not one before.
class StartBetweenFrames : public OtherStandard, public ::testing::WithParamInterface<int> {};

TEST_P(StartBetweenFrames, EachFrameShowsTheSourceFrameUnderItsTime) {
  Case c{};
  c[kProject] = 1;
  c[kSource] = kMovieBE;
  c[kSourceStd] = 1;
  c[kPath] = GetParam();
  EXPECT_EQ(Run(c), std::vector<std::string>{}) << CaseId(c);
}

INSTANTIATE_TEST_SUITE_P(Ways, StartBetweenFrames, ::testing::Values(kPlay, kExportDV),
                         [](const auto& info) { return std::string(Table()[kPath].values[size_t(info.param)]); });

INSTANTIATE_TEST_SUITE_P(Ways, OtherStandardOut,
                         ::testing::Values(Way{kExportDV, false}, Way{kExportMovie, false}, Way{kPlay, false},
                                           Way{kExportDV, true}, Way{kExportMovie, true}, Way{kPlay, true}),
                         [](const auto& info) {
                           return std::string(info.param.pal ? "PAL_" : "NTSC_") +
                                  Table()[kPath].values[size_t(info.param.path)];
                         });

}  // namespace
}  // namespace programmematrix
