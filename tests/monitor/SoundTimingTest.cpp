// Where sound starts when it is cut into pieces: playback's frame by frame,
// a render's chunks, a clip at another speed or of the other TV standard
// asked from a time inside one of its source's frames. Each piece must
// start at the sample the programme says, as a whole export does.
#include <sstream>

#include "ProgrammeMatrix.h"
#include "ProgrammeMatrixFaults.h"
#include "system/Clock.h"

namespace programmematrix {
namespace {

// A row of the matrix by its name; dimensions the name does not reach keep
// their first value.
Case RowNamed(const std::string& id) {
  Case c{};
  std::istringstream in(id);
  std::string part;
  for (size_t d = 0; d < size_t(kDims) && std::getline(in, part, '_'); ++d) {
    const std::vector<const char*>& values = Table()[d].values;
    const auto at = std::find_if(values.begin(), values.end(), [&](const char* v) { return part == v; });
    EXPECT_NE(at, values.end()) << id << ": no value " << part << " of " << Table()[d].name;
    if (at != values.end()) c[d] = int(at - values.begin());
  }
  return c;
}

class SoundOfRow : public MatrixFixture, public ::testing::WithParamInterface<const char*> {};

// A clip of the other standard at another speed starts its sound at its
// in point's time, not at the nearest of its own frames (half a frame off
// at most: 4.8 s is 143.86 NTSC frames, 154 samples at 32 kHz); a render
// at 25 % asks for its chunks from inside a source frame (frame 62 of the
// clip plays source frame 15.5) and hears them from there, not from the
// nearest whole frame; a render's chunk of sound of another rate holds
// every sample of its span (32 NTSC frames of 44.1 kHz sound at 25 %
// converted to a sample fewer than the 48 kHz span, whose last was
// silent). A render's chunk of sound at another speed (or rate) is
// resampled with the sound on either side of it, so that it joins the
// next chunk inside a clip without a ring (the dissolve's start cuts
// clip 1 at 200 % into two chunks).
TEST_P(SoundOfRow, StartsAtItsTimeInEveryPiece) {
  const Case c = RowNamed(GetParam());
  Judge(c, Run(c), KnownFaults());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SoundOfRow,
    ::testing::Values("PAL_MovieBE_OtherStd_32k_Mono_In120_S200_DslvLast_StartGap_Play_P32",
                      "PAL_MovieLE_OtherStd_44k_Quad_In7_S50_DslvFirst_MidGap_ExportAiff_P32",
                      "NTSC_DVStream_OtherStd_48k_Stereo_In120_S50_DslvLast_V2_PartRange_P48",
                      "NTSC_MovieBE_SameStd_48k_Quad_In7_S25_DslvFirst_V2_RenderExport_P48",
                      "NTSC_Wave_OtherStd_44k_Stereo_In0_S25_DslvFirst_StartGap_RenderExport_P48",
                      "NTSC_MovieBE_OtherStd_32k_Quad_In7_S200_DslvFirst_Plain_RenderExport_P32"),
    [](const auto& info) {
      std::string name = info.param;
      name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
      return name;
    });

class SoundOfProjectRate : public SoundOfRow {};

// A project of 32 kHz holds its programme's sound, and its renders', at
// 32 kHz: a 32 kHz sound at its own speed plays through it sample for
// sample, rendered or not, with silence to its first sample (a pass
// through another rate and back would ring where it starts and where its
// count wraps). The project says its rate; the rows say it of the movie.
TEST_P(SoundOfProjectRate, PassesThroughWhole) {
  const Case c = RowNamed(GetParam());
  doc_.sampleRate = uint32_t(kProjectRates[c[kSound]]) << 16;
  Judge(c, Run(c), KnownFaults());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SoundOfProjectRate,
    ::testing::Values("NTSC_Wave_OtherStd_32k_Stereo_In0_S100_DslvLast_StartGap_RenderExport_P32",
                      "PAL_MovieLE_SameStd_32k_Mono_In7_S100_Cuts_MidGap_Play_P32_Commands"),
    [](const auto& info) {
      std::string name = info.param;
      name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
      return name;
    });

// A render of a range that starts inside a source frame of a reversed
// clip (frame 7 of a clip at -50 % plays 3.5 source frames from its end)
// hears it from there, not from the nearest whole source frame; rounded,
// it would start up to half a source frame off (800 samples at 48 kHz).
// Nor half a source sample behind, as a render whose first frame falls
// between two of the clip's samples did, starting at the one before; an
// export of the range alone the same.
// The render's sound is read back by its counting samples.
struct ReversedRangeRow {
  bool pal, sourcePal;
  int sourceRate;
  double speed;
  int from;  // the render's first frame
};
class ReversedRange : public MatrixFixture, public ::testing::WithParamInterface<ReversedRangeRow> {};

TEST_P(ReversedRange, RenderedFromInsideASourceFrameStartsThere) {
  const ReversedRangeRow& row = GetParam();
  pal_ = row.pal;
  soundRate_ = 48000;
  rate_ = pal_ ? EditRate{25, 1} : rendertest::kNTSC;
  Programme p;
  p.pal = pal_;
  p.soundRate = soundRate_;
  p.sources = {{'S', kMovieBE, row.sourcePal, 40, row.sourceRate, 2, 100}};
  p.clips = {{1, 'S', 'S', 0, 7, 16, row.speed}};
  p.length = p.clips[0].Frames();
  std::string said;
  ASSERT_TRUE(AdoptSource(p.sources[0], &said)) << said;
  Lay(p);
  const std::string path = Path("range.mov");
  {
    NLQTRenderer renderer;
    renderer.SetOutputFormat(pal_ ? FOUR_CHAR("dvcp") : FOUR_CHAR("dvc "), false);
    NLCompositionRenderTarget target(root_, renderer, 720, int16_t(Height()));
    renderer.BeginRender(target, path, row.from, p.length - row.from,
                         0x32 | kRenderSilent | kRenderNoNaming | kRenderNoVideo);
  }
  const std::string range = "[" + std::to_string(row.from) + ", end)";
  const Output out = ReadFile("render of " + range, path, false, true);
  EXPECT_EQ(Compare(p, out, row.from, p.length, false), std::vector<std::string>{});
  // The same range exported on its own.
  NLCompositionMovie programme(&root_, 720, Height(), Scale(), soundRate_);
  const Output part =
      Export(programme.GetMovie(), ExportKind::Wave, "WAVE export of " + range, row.from, p.length);
  EXPECT_EQ(Compare(p, part, row.from, p.length, false), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Speeds, ReversedRange,
                         ::testing::Values(ReversedRangeRow{false, false, 48000, -0.5, 7},
                                           // of the other standard, at 32 kHz
                                           ReversedRangeRow{true, false, 32000, -0.25, 6},
                                           ReversedRangeRow{true, true, 48000, -0.5, 9}),
                         [](const auto& info) {
                           const ReversedRangeRow& r = info.param;
                           return std::string(r.pal ? "PAL" : "NTSC") + (r.pal == r.sourcePal ? "SameStd" : "OtherStd") +
                                  "Minus" + std::to_string(int(-r.speed * 100)) + "From" + std::to_string(r.from);
                         });

// A render's last frame just past a cut (the range's Out one frame after
// it, or a last clip one frame long) sounds the clip after the cut, not
// the clip before it played on; so do the exports made after the render.
// Clip A (counting from 1600) runs to frame 40, clip B (from 6400) from
// there, for 40 frames or for one.
struct RangeOutRow {
  bool pal;
  int from, to;    // the render's range
  int lastLength;  // clip B's length
  bool exported;   // the programme exported as WAVE after its render
};
class RangeOut : public MatrixFixture, public ::testing::WithParamInterface<RangeOutRow> {};

TEST_P(RangeOut, ItsLastFrameSoundsTheClipThere) {
  const RangeOutRow& row = GetParam();
  pal_ = row.pal;
  soundRate_ = 48000;
  rate_ = pal_ ? EditRate{25, 1} : rendertest::kNTSC;
  Programme p;
  p.pal = pal_;
  p.soundRate = soundRate_;
  p.sources = {{'A', kMovieBE, pal_, 60, 48000, 2, 100}, {'B', kMovieBE, pal_, 60, 48000, 2, 400}};
  p.clips = {{1, 'A', 'A', 0, 3, 40}, {1, 'B', 'B', 40, 5, row.lastLength}};
  p.length = 40 + row.lastLength;
  for (const SourceDesc& s : p.sources) {
    std::string said;
    ASSERT_TRUE(AdoptSource(s, &said)) << said;
  }
  Lay(p);
  const std::string range = "[" + std::to_string(row.from) + ", " + std::to_string(row.to) + ")";
  if (row.exported) {
    ASSERT_EQ(row.from, 0);
    ASSERT_EQ(row.to, p.length);
    RenderOnto(2, "RangeOut-pr001.mov");
    NLCompositionMovie programme(&root_, 720, Height(), Scale(), soundRate_);
    const Output out = Export(programme.GetMovie(), ExportKind::Wave, "WAVE export after a render");
    EXPECT_EQ(Compare(p, out, 0, p.length, false), std::vector<std::string>{});
    return;
  }
  const std::string path = Path("range-out.mov");
  {
    NLQTRenderer renderer;
    renderer.SetOutputFormat(pal_ ? FOUR_CHAR("dvcp") : FOUR_CHAR("dvc "), false);
    NLCompositionRenderTarget target(root_, renderer, 720, int16_t(Height()));
    renderer.BeginRender(target, path, row.from, row.to - row.from,
                         0x32 | kRenderSilent | kRenderNoNaming | kRenderNoVideo);
  }
  const Output out = ReadFile("render of " + range, path, false, true);
  EXPECT_EQ(Compare(p, out, row.from, row.to, false), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, RangeOut,
    ::testing::Values(RangeOutRow{false, 39, 41, 40, false}, RangeOutRow{true, 39, 41, 40, false},
                      RangeOutRow{false, 10, 41, 40, false}, RangeOutRow{true, 38, 42, 40, false},
                      RangeOutRow{false, 40, 41, 40, false}, RangeOutRow{false, 0, 41, 1, false},
                      RangeOutRow{true, 0, 41, 1, false}, RangeOutRow{false, 0, 41, 1, true},
                      RangeOutRow{true, 0, 41, 1, true}),
    [](const auto& info) {
      const RangeOutRow& r = info.param;
      return std::string(r.pal ? "PAL" : "NTSC") + "From" + std::to_string(r.from) + "To" +
             std::to_string(r.to) + (r.lastLength == 1 ? "OneFrameLast" : "") +
             (r.exported ? "Exported" : "");
    });

// A render mixes the sound rows together chunk by chunk: a clip at 150 %
// on the row of the coarser rate (32 or 44.1 kHz beside a 48 kHz clip on
// another row, silenced by its level so that the count is the first
// clip's alone) plays from its place in every chunk, as a WAVE export of
// the programme unrendered does: not most of a source sample off it.
struct TwoRatesRow {
  bool pal;
  int rate;  // the subject clip's source's
  double speed;
};
class TwoSoundRows : public MatrixFixture, public ::testing::WithParamInterface<TwoRatesRow> {};

TEST_P(TwoSoundRows, TheCoarserRowPlaysInPlaceRendered) {
  const TwoRatesRow& row = GetParam();
  pal_ = row.pal;
  soundRate_ = 48000;
  rate_ = pal_ ? EditRate{25, 1} : rendertest::kNTSC;
  Programme p;
  p.pal = pal_;
  p.soundRate = soundRate_;
  p.sources = {{'S', kMovieBE, pal_, 150, row.rate, 2, 100},
               {'Q', kMovieBE, pal_, 150, 48000, 2, 700}};
  p.clips = {{1, 'S', 'S', 0, 7, 120, row.speed}};
  p.length = p.clips[0].Frames();
  for (const SourceDesc& s : p.sources) {
    std::string said;
    ASSERT_TRUE(AdoptSource(s, &said)) << said;
  }
  Lay(p);
  // The other row: Q at 48 kHz over the whole programme, at level 0.
  NLMediaTrack* other = NewRow(2);
  Append(other, ClipDesc{1, 'Q', 'Q', 0, 3, p.length}, 'Q', 2);
  ASSERT_EQ(other->CountComponents(), 1);
  auto* quiet = dynamic_cast<NLSourceClip*>(other->GetNthComponent(1));
  ASSERT_NE(quiet, nullptr);
  quiet->SetAudioLevel(0);
  {
    NLCompositionMovie programme(&root_, 720, Height(), Scale(), soundRate_);
    const Output out = Export(programme.GetMovie(), ExportKind::Wave, "WAVE export");
    ASSERT_EQ(Compare(p, out, 0, p.length, false), std::vector<std::string>{});
  }
  RenderOnto(2, "TwoRows-pr001.mov");
  NLCompositionMovie programme(&root_, 720, Height(), Scale(), soundRate_);
  const Output out = Export(programme.GetMovie(), ExportKind::Wave, "WAVE export after a render");
  EXPECT_EQ(Compare(p, out, 0, p.length, false), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Rates, TwoSoundRows,
                         ::testing::Values(TwoRatesRow{false, 32000, 1.5},
                                           TwoRatesRow{true, 32000, 1.5},
                                           TwoRatesRow{false, 44100, 1.5},
                                           TwoRatesRow{true, 44100, -1.5}),
                         [](const auto& info) {
                           const TwoRatesRow& r = info.param;
                           return std::string(r.pal ? "PAL" : "NTSC") +
                                  std::to_string(r.rate / 1000) + "k" +
                                  (r.speed < 0 ? "Reversed" : "Forwards");
                         });

// A clip slowed to 33 % lasts a little longer than its source range (30
// frames at 33 % are 90.9 frames, placed as 91): forwards its sound plays
// on into the source past its out point; backwards it plays on into the
// source before its in point, and so fills the clip to its last sample
// rather than falling silent 0.09 of a frame before its end. Exported, and
// rendered then exported.
struct SlowedRow {
  bool pal;
  double speed;
  bool rendered;
  // What the program is known to get wrong in it today (a piece of the
  // problem it shows): the row fails once that is mended, to be taken off.
  const char* knownFault = nullptr;
};
class SlowedClip : public MatrixFixture, public ::testing::WithParamInterface<SlowedRow> {};

TEST_P(SlowedClip, ItsSoundFillsTheClipBothWays) {
  const SlowedRow& row = GetParam();
  pal_ = row.pal;
  soundRate_ = 48000;
  rate_ = pal_ ? EditRate{25, 1} : rendertest::kNTSC;
  Programme p;
  p.pal = pal_;
  p.soundRate = soundRate_;
  p.sources = {{'S', kMovieBE, pal_, 60, 48000, 2, 100}};
  p.clips = {{1, 'S', 'S', 0, 7, 30, row.speed}};
  p.length = p.clips[0].Frames();
  ASSERT_GT(p.length * std::fabs(row.speed), 30.0);
  std::string said;
  ASSERT_TRUE(AdoptSource(p.sources[0], &said)) << said;
  Lay(p);
  if (row.rendered) RenderOnto(2, "Slowed-pr001.mov");
  NLCompositionMovie programme(&root_, 720, Height(), Scale(), soundRate_);
  const Output out = Export(programme.GetMovie(), ExportKind::Wave, row.rendered ? "WAVE export after a render" : "WAVE export");
  const std::vector<std::string> problems = Compare(p, out, 0, p.length, false);
  if (row.knownFault) {
    ASSERT_EQ(problems.size(), 1u) << "mended? take the known fault off the row";
    EXPECT_NE(problems[0].find(row.knownFault), std::string::npos) << problems[0];
  } else {
    EXPECT_EQ(problems, std::vector<std::string>{});
  }
  // Its last samples are the source's, not silence.
  ASSERT_GE(out.stereo.size(), size_t(400));
  int silent = 0;
  for (size_t k = out.stereo.size() - 400; k < out.stereo.size(); ++k) silent += out.stereo[k] == 0;
  EXPECT_LT(silent, 4) << "of the last 200 samples";
}

INSTANTIATE_TEST_SUITE_P(Speeds, SlowedClip,
                         ::testing::Values(SlowedRow{false, -0.33, false}, SlowedRow{true, -0.33, false},
                                           SlowedRow{false, -0.33, true}, SlowedRow{true, -0.33, true},
                                           SlowedRow{false, 0.33, false}, SlowedRow{true, 0.33, true}),
                         [](const auto& info) {
                           const SlowedRow& r = info.param;
                           return std::string(r.pal ? "PAL" : "NTSC") + (r.speed < 0 ? "Reversed" : "Forwards") +
                                  (r.rendered ? "Rendered" : "");
                         });

struct NoPictures final : movie::PlaybackTarget {
  void DrawFrame(MovieTime, const movie::PlaybackImage*) override {}
};

struct Heard final : movie::PlaybackSoundOut {
  void Queue(const int16_t* samples, size_t frames, int32_t) override {
    blocks.emplace_back(samples, samples + frames * 2);
  }
  void Flush() override {}
  std::vector<std::vector<int16_t>> blocks;
};

// Playback hears frame k's sound from the sample an export starts it at,
// the nearest to its time: at 29.97 frames and 48 kHz frame 1 starts at
// sample 1601.6, which is 1602 (rounded down, playback would end frame 0 a
// sample short and never play sample 1601).
TEST_F(MatrixFixture, PlaybackHearsEachFrameFromTheSampleAnExportStartsIt) {
  pal_ = false;
  soundRate_ = 48000;
  rate_ = rendertest::kNTSC;
  Programme p;
  p.pal = false;
  p.sources = {{'R', kDVStream, false, 60, 48000, 2, 1000}};
  p.clips = {{1, 'R', 'R', 0, 10, 12}};
  p.length = 12;
  std::string said;
  ASSERT_TRUE(AdoptSource(p.sources[0], &said)) << said;
  Lay(p);
  NLCompositionMovie programme(&root_, 720, Height(), Scale(), soundRate_);
  Movie movie = programme.GetMovie();
  const Output exported = Export(movie, ExportKind::Wave, "WAVE export");
  ASSERT_GE(exported.stereo.size(), size_t(2 * 48000 * 6 * 1001 / 30000));

  movie::MoviePlaybackSource source(movie, 720, Height(), Units());
  NoPictures pictures;
  Heard heard;
  sys::SimClock clock{0};
  movie::MovieController player(source, &pictures, &heard, &clock, movie::MovieController::Threading::Inline);
  for (int64_t frame = 0; frame < 6; ++frame) {
    heard.blocks.clear();
    player.GoToTime(MovieTime(frame) * Units());
    ASSERT_EQ(player.Play(1.0), noErr);
    player.Idle();
    player.Stop();
    ASSERT_FALSE(heard.blocks.empty()) << "frame " << frame;
    const std::vector<int16_t>& block = heard.blocks.front();
    // Frame k's samples in the export: [k x 1601.6, (k + 1) x 1601.6), each
    // end rounded to the nearest.
    auto first = [](int64_t k) { return (k * 1001 * 48000 + 15000) / 30000; };
    const std::vector<int16_t> want(exported.stereo.begin() + std::ptrdiff_t(2 * first(frame)),
                                    exported.stereo.begin() + std::ptrdiff_t(2 * first(frame + 1)));
    EXPECT_EQ(block.size(), want.size()) << "frame " << frame;
    ASSERT_FALSE(block.empty());
    EXPECT_EQ(block.front(), want.front()) << "frame " << frame << "'s first sample";
    EXPECT_TRUE(block == want) << "frame " << frame;
  }
}

}  // namespace
}  // namespace programmematrix
