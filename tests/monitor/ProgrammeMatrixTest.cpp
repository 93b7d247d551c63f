// The programme matrix (ProgrammeMatrix.h) over rows that hold every pair
// of values of the table at least once. A row the program gets wrong today
// is listed with its fault: it passes while it fails as listed, and fails
// once mended, to be taken off the list.
#include "ProgrammeMatrix.h"
#include "ProgrammeMatrixFaults.h"
#include "model/ModelUtilities.h"

namespace programmematrix {

class ProgrammeMatrix : public MatrixFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(ProgrammeMatrix, EveryFrameAndSampleIsWhereTheProgrammeSays) {
  Judge(GetParam(), Run(GetParam()), KnownFaults());
}

INSTANTIATE_TEST_SUITE_P(Pairs, ProgrammeMatrix, ::testing::ValuesIn(Pairwise()),
                         [](const auto& info) { return CaseId(info.param); });
INSTANTIATE_TEST_SUITE_P(Titles, ProgrammeMatrix, ::testing::ValuesIn(TitleRows()),
                         [](const auto& info) { return CaseId(info.param); });
INSTANTIATE_TEST_SUITE_P(Timecodes, ProgrammeMatrix, ::testing::ValuesIn(TimecodeRows()),
                         [](const auto& info) { return CaseId(info.param); });
// A 32 kHz source rendered in a 32 kHz project keeps its samples as they
// are: the render writes the rate the project's document says.
INSTANTIATE_TEST_SUITE_P(ProjectRate, ProgrammeMatrix,
                         ::testing::Values(Case{0, kMovieBE, 0, 2, 1, 2, 2, kDissolveFirst, kPlain, kRenderThenExport, 1, 0}),
                         [](const auto& info) { return CaseId(info.param); });

// An NTSC clip in a PAL project whose in point falls inside an NTSC frame
// (7 PAL frames are 8.39 NTSC frames) shows, played and exported, the
// picture each frame's middle falls in, as its render does: not the one
// before, which its start falls in (9 of every 25 frames).
INSTANTIATE_TEST_SUITE_P(OtherStandardInPoint, ProgrammeMatrix,
                         ::testing::Values(Case{1, kMovieLE, 1, 0, 0, 1, 0, kCutsOnly, kPlain, kPlay, 0, 0},
                                           Case{1, kMovieLE, 1, 0, 0, 1, 0, kCutsOnly, kPlain, kExportDV, 0, 0},
                                           Case{1, kMovieBE, 1, 0, 0, 1, 0, kCutsOnly, kPlain, kExportMovie, 0, 0}),
                         [](const auto& info) { return CaseId(info.param); });

// The matrix is strict: a clip's sound a single sample late, its channels
// swapped, or a dissolve mixed at the wrong weights fails rows that pass
// as they are, each told as such.
struct InjectedFault {
  MatrixFault fault;
  Case row;
  const char* told;
};
inline std::string FaultName(MatrixFault fault) {
  static const char* const kNames[] = {"None", "SoundLate", "ChannelsSwapped", "MixWeights"};
  return kNames[int(fault)];
}
class ProgrammeMatrixStrictness : public MatrixFixture, public ::testing::WithParamInterface<InjectedFault> {};

TEST_P(ProgrammeMatrixStrictness, TellsTheFault) {
  inject_ = GetParam().fault;
  const std::vector<std::string> problems = Run(GetParam().row);
  ASSERT_FALSE(problems.empty()) << GetParam().told;
  bool told = false;
  for (const std::string& s : problems) told |= s.find(GetParam().told) != std::string::npos;
  EXPECT_TRUE(told) << GetParam().told << ": " << ::testing::PrintToString(problems);
}

// Rows of the matrix's own that pass: an export of the exact sound of a
// movie's clip, a WAVE file's clip exported as WAVE, a rendered dissolve.
constexpr Case kExactExport{1, kMovieLE, 0, 0, 0, 1, 0, kDissolveLast, kPlain, kExportDV, 0, 0};
constexpr Case kExactWave{0, kWave, 0, 0, 0, 1, 0, kCutsOnly, kStartGap, kExportWave, 0, 0};
constexpr Case kRenderedDissolve{1, kDVStream, 0, 0, 0, 1, 0, kDissolveFirst, kPlain, kRenderThenExport, 0, 0};
INSTANTIATE_TEST_SUITE_P(
    Injected, ProgrammeMatrixStrictness,
    ::testing::Values(InjectedFault{MatrixFault::kSoundLate, kExactExport, "sound of clip 1 (S) [late]"},
                      InjectedFault{MatrixFault::kSoundLate, kExactWave, "sound of clip 1 (S) [late]"},
                      InjectedFault{MatrixFault::kChannelsSwapped, kExactExport,
                                    "sound of clip 1 (S) [channels swapped]"},
                      InjectedFault{MatrixFault::kChannelsSwapped, kRenderedDissolve,
                                    "sound of clip 1 (S) [channels swapped]"},
                      InjectedFault{MatrixFault::kMixWeights, kRenderedDissolve, "[mix weight "}),
    [](const auto& info) { return FaultName(info.param.fault) + "_" + CaseId(info.param.row); });
INSTANTIATE_TEST_SUITE_P(Clean, ProgrammeMatrix, ::testing::Values(kExactExport, kExactWave, kRenderedDissolve),
                         [](const auto& info) { return CaseId(info.param); });

// An NTSC clip's sound starts at the sample of its in point's frame,
// n x 1001 x rate / 30000, however deep into its source: a 2997th of a
// second a unit would start it 29 samples ahead at frame 17,983.
TEST_F(MatrixFixture, AnNTSCClipsSoundStartsAtItsInPointsOwnSample) {
  rate_ = rendertest::kNTSC;
  std::string said;
  const SourceDesc source{'S', kWave, false, 0, 48000, 1, 100};
  ASSERT_TRUE(AdoptSource(source, &said)) << said;
  for (const int32_t in : {17983, 7, 0}) {
    std::unique_ptr<NLSourceClip> clip = MakeClip('S', in, 16, 2);
    ASSERT_NE(clip, nullptr);
    for (const int32_t scale : {48000, 44100, 32000}) {
      int32_t start = 0, end = 0;
      ASSERT_TRUE(ClipRangeToScale(clip.get(), scale, &start, &end));
      auto sample = [&](int64_t frame) { return int32_t((frame * 1001 * scale + 15000) / 30000); };
      EXPECT_EQ(start, sample(in)) << in << " at " << scale;
      EXPECT_EQ(end, sample(in + 16)) << in << " at " << scale;
    }
  }
}

// Values the pairs leave out, a few rows each: 44.1 kHz projects (a DV
// stream of one carries 48 kHz sound); clips at 33 %, 150 %, 300 % and
// backwards at 50 %; a part of the programme exported each way, from
// inside a dissolve or to inside a reversed clip; sources of 8-bit samples
// (their sound counting in steps of 256) and movies of 24-bit ones; a clip
// on V3 over one on V2; a solid colour over a gap, rendered (and not).
INSTANTIATE_TEST_SUITE_P(
    Extra, ProgrammeMatrix,
    ::testing::Values(Case{0, kMovieLE, 0, 1, 0, 1, 0, kCutsOnly, kPlain, kExportWave, 2, 0},
                      Case{1, kWave, 0, 0, 1, 0, 1, kDissolveFirst, kStartGap, kPlay, 2, 0},
                      Case{0, kDVStream, 0, 0, 0, 2, 0, kDissolveLast, kUpperTrack, kExportDV, 2, 0},
                      Case{1, kAiff, 0, 1, 1, 1, 4, kCutsOnly, kMiddleGap, kRenderThenExport, 2, 1},
                      Case{0, kMovieBE, 0, 0, 0, 1, 5, kCutsOnly, kPlain, kExportWave, 0, 0},
                      Case{1, kDVStream, 0, 0, 0, 0, 6, kDissolveFirst, kPlain, kExportDV, 0, 1},
                      Case{0, kWave, 0, 2, 0, 2, 7, kCutsOnly, kStartGap, kPlay, 0, 0},
                      Case{1, kMovieLE, 0, 0, 2, 1, 8, kDissolveLast, kPlain, kExportMovie, 1, 0},
                      Case{0, kCaptured, 0, 0, 0, 0, 6, kCutsOnly, kUpperTrack, kTape, 0, 0},
                      Case{0, kMovieLE, 0, 0, 0, 1, 4, kCutsOnly, kPlain, kDVPart, 0, 0},
                      Case{1, kDVStream, 0, 0, 0, 1, 0, kDissolveFirst, kPlain, kMoviePart, 0, 1},
                      Case{0, kWave, 0, 0, 1, 0, 8, kDissolveLast, kStartGap, kWavePart, 1, 0},
                      Case{1, kMovieBE, 0, 0, 0, 2, 0, kDissolveLast, kUpperTrack, kAiffPart, 0, 0},
                      Case{0, kCaptured, 0, 0, 0, 1, 0, kDissolveFirst, kPlain, kDVPart, 0, 1},
                      Case{0, kWave, 0, 0, 0, 1, 0, kCutsOnly, kStartGap, kExportWave, 0, 0, 1},
                      Case{1, kAiff, 0, 2, 1, 0, 1, kDissolveFirst, kPlain, kPlay, 0, 0, 1},
                      Case{0, kMovieLE, 0, 0, 0, 2, 0, kCutsOnly, kPlain, kExportDV, 0, 0, 1},
                      Case{1, kMovieLE, 0, 0, 0, 1, 0, kDissolveLast, kPlain, kExportAiff, 0, 1, 2},
                      Case{0, kMovieBE, 0, 1, 2, 0, 0, kCutsOnly, kMiddleGap, kExportMovie, 0, 0, 2},
                      Case{0, kDVStream, 0, 0, 0, 1, 0, kDissolveFirst, kThirdTrack, kRenderThenExport, 0, 0},
                      Case{1, kMovieLE, 0, 0, 0, 0, 0, kCutsOnly, kThirdTrack, kExportDV, 0, 1},
                      Case{0, kWave, 0, 0, 1, 2, 0, kCutsOnly, kThirdTrack, kPlay, 1, 0},
                      Case{0, kDVStream, 0, 0, 0, 1, 0, kCutsOnly, kSolidGap, kRenderThenExport, 0, 0},
                      Case{1, kMovieLE, 0, 0, 0, 1, 0, kDissolveFirst, kSolidGap, kRenderThenExport, 0, 1},
                      Case{0, kDVStream, 0, 0, 0, 1, 0, kCutsOnly, kSolidGap, kExportDV, 0, 1},
                      Case{0, kMovieLE, 0, 1, 0, 1, 0, kCutsOnly, kPlain, kExportDV, 2, 0}),
    [](const auto& info) { return CaseId(info.param); });

// The rows hold every valid pair of values, and are far fewer than all.
TEST(ProgrammeMatrixRows, HoldEveryPairOfValues) {
  const std::vector<Case> rows = Pairwise();
  const size_t all = AllCases().size();
  EXPECT_LT(rows.size() * 100, all);
  for (int d = 0; d < kDims; ++d)
    for (int e = d + 1; e < kDims; ++e)
      for (int v = 0; v < int(Table()[size_t(d)].values.size()); ++v)
        for (int w = 0; w < int(Table()[size_t(e)].values.size()); ++w) {
          Case c;
          c.fill(-1);
          c[size_t(d)] = v;
          c[size_t(e)] = w;
          if (!Valid(c) || !InPairs(d, v) || !InPairs(e, w)) continue;
          bool held = false;
          for (const Case& r : rows) held |= r[size_t(d)] == v && r[size_t(e)] == w;
          EXPECT_TRUE(held) << Table()[size_t(d)].values[size_t(v)] << " with " << Table()[size_t(e)].values[size_t(w)];
        }
  for (const Case& r : rows) EXPECT_TRUE(Valid(r)) << CaseId(r);
}

// What the oracle wants, made into an output, passes; each way of being
// wrong is told as such, at its clip.
TEST(ProgrammeMatrixOracle, TellsEachWayAnOutputIsWrong) {
  Case c{};
  c[kProject] = 1;
  c[kLayout] = kStartGap;
  const Programme p = Describe(c);
  Output right;
  right.what = "made";
  right.hasPictures = right.hasSound = true;
  for (const PictureWant& w : ExpectedPictures(p)) right.numbers.push_back(w.numbers.front());
  const int64_t samples = int64_t(p.length) * kSoundRate / 25;
  for (int64_t k = 0; k < samples; ++k)
    for (int side = 0; side < 2; ++side) {
      const SoundWant w = ExpectedSample(p, k, side);
      right.stereo.push_back(int16_t(w.kind == SoundWant::kSilence ? 0 : std::lround(w.value)));
    }
  EXPECT_EQ(Compare(p, right, 0, p.length, false), std::vector<std::string>{});

  const int cut = p.clips[1].at;  // the second clip's first frame
  const size_t at = size_t(cut + 3);
  const struct {
    const char* name;
    std::function<void(Output&)> spoil;
    std::vector<std::string> told;
  } cases[] = {
      {"a frame missing", [&](Output& o) { o.numbers.erase(o.numbers.begin() + std::ptrdiff_t(at)); },
       {"[" + std::to_string(p.length - 1) + " pictures, not " + std::to_string(p.length) + "]",
        "picture of clip 2 (R) [1 early]", "picture of clip 3 (S) [1 early]"}},
      {"a frame doubled", [&](Output& o) { o.numbers[at] = o.numbers[at - 1]; }, {"picture of clip 2 (R) [doubled]"}},
      {"a black frame", [&](Output& o) { o.numbers[at] = 0; }, {"picture of clip 2 (R) [black]"}},
      {"the gap showing a picture", [&](Output& o) { o.numbers[0] = o.numbers[4]; }, {"picture of gap [4 early]"}},
      {"sound late", [&](Output& o) { o.stereo.insert(o.stereo.begin(), 200, int16_t(0)); o.stereo.resize(right.stereo.size()); },
       {"sound of clip 1 (S) [late]", "sound of clip 2 (R) [late]", "sound of clip 3 (S) [late]"}},
      {"sound at 44.1 kHz taken for 48", [&](Output& o) {
         for (size_t k = 0; k < o.stereo.size(); ++k) o.stereo[k] = right.stereo[k / 2 * 441 / 480 * 2 + k % 2];
       }, {"sound of clip 1 (S) [late]", "sound of clip 2 (R) [late]", "sound of clip 3 (S) [late]"}},
      {"sound byte-swapped", [&](Output& o) {
         for (size_t k = size_t(cut) * 1920 * 2; k < size_t(cut + 12) * 1920 * 2; ++k)
           o.stereo[k] = int16_t(uint16_t(uint16_t(o.stereo[k]) << 8 | uint16_t(o.stereo[k]) >> 8));
       }, {"sound of clip 2 (R) [bytes swapped]"}},
      {"a clip silent", [&](Output& o) { std::fill(o.stereo.begin() + 4 * 1920 * 2, o.stereo.begin() + cut * 1920 * 2, 0); },
       {"sound of clip 1 (S) [silent]"}},
      {"sound in the gap", [&](Output& o) { o.stereo[1000] = 500; }, {"sound of gap [not silent]"}},
  };
  for (const auto& k : cases) {
    Output o = right;
    k.spoil(o);
    const std::vector<std::string> problems = Compare(p, o, 0, p.length, false);
    ASSERT_EQ(problems.size(), k.told.size()) << k.name << ": " << ::testing::PrintToString(problems);
    for (size_t i = 0; i < problems.size(); ++i)
      EXPECT_NE(problems[i].find(k.told[i]), std::string::npos) << k.name << ": " << problems[i];
  }
}

// A rendered dissolve's weights are held to its frames from its first, as
// the description centres it on its cut: weights a frame early ((k + 1)/n
// at its frame k) or late are told, though every frame in it is mixed. A
// clip of the other standard at its own rate is held to its samples: one
// a sample late is told; so is one resampled that lies most of a sample
// behind its line, each sample within a count of it.
TEST(ProgrammeMatrixOracle, TellsADissolveAFrameOffAndSoundASampleOff) {
  // What the oracle wants, made into an output: the dissolve's pictures
  // mixed at their weights moved `shift` frames, the first clip's sound
  // moved by `lean` source samples where every sample stays within a count.
  auto made = [](const Programme& p, int shift, double lean, bool lateBySample) {
    Output o;
    o.what = "made";
    o.hasPictures = o.hasSound = true;
    const std::vector<PictureWant> want = ExpectedPictures(p);
    const DissolveDesc* d = p.dissolves.empty() ? nullptr : &p.dissolves.front();
    for (int f = 0; f < p.length; ++f) {
      std::array<float, testsupport::kNumberedBars> levels{};
      int shown = want[size_t(f)].numbers.front();
      int a = shown, b = shown;
      double w = 0;
      if (d && f >= d->at - d->length && f < d->at + d->length) {
        std::vector<int> na, nb;
        Shows(p, p.clips[0], f - p.clips[0].at, &na);
        Shows(p, p.clips[1], f - p.clips[1].at, &nb);
        if (na.size() == 1 && nb.size() == 1) {
          a = na[0], b = nb[0];
          w = std::clamp(double(f - d->First() + shift) / d->length, 0.0, 1.0);
          if (w > 0 && w < 1) shown = -1;
        }
      }
      for (int bit = 0; bit < testsupport::kNumberedBars; ++bit)
        levels[size_t(bit)] = float(16 + 219 * ((1 - w) * (a >> bit & 1) + w * (b >> bit & 1)));
      o.numbers.push_back(shown);
      o.levels.push_back(levels);
    }
    const int64_t samples = SampleAt(p.length, p.pal, kSoundRate);
    for (int64_t k = 0; k < samples; ++k)
      for (int side = 0; side < 2; ++side) {
        SoundWant w = ExpectedSample(p, k, side);
        if (w.clip == 0 && lateBySample) w = ExpectedSample(p, k - 1, side);
        double v = w.value;
        if (w.clip == 0 && w.kind == SoundWant::kNear &&
            std::fabs(std::lround(v - lean) - v) <= kFilterSlack)
          v -= lean;
        o.stereo.push_back(int16_t(w.kind == SoundWant::kSilence ? 0 : std::lround(v)));
      }
    return o;
  };
  struct Spoil {
    const char* name;
    int shift;
    double lean;
    bool lateBySample;
    const char* told;
  };
  // A PAL programme of a 48 kHz movie of its own standard with a dissolve
  // at its first cut; of the other standard at 48 kHz, and at 44.1 kHz,
  // cuts only.
  const struct {
    int standard, rate;
    std::vector<Spoil> spoils;
  } rows[] = {
      {0,
       0,
       {{"weights a frame early", 1, 0, false,
         "[mix weight 0.200, not 0.000]: frame 14 of the dissolve at frame 16"},
        {"weights a frame late", -1, 0, false,
         "[mix weight 0.000, not 0.200]: frame 15 of the dissolve at frame 16"}}},
      {1, 0, {{"its own samples a sample late", 0, 0, true, "sound of clip 1 (S) [late]"}}},
      {1,
       1,
       {{"resampled, a sample late", 0, 0, true, "sound of clip 1 (S) [late]"},
        {"resampled, most of a sample behind its line", 0, 0.9, false,
         "sound of clip 1 (S) [late]: 0.52 source samples behind its line on average"}}},
  };
  for (const auto& row : rows) {
    Case c{};
    c[kProject] = 1;
    c[kSource] = kMovieLE;
    c[kSourceStd] = row.standard;
    c[kRate] = row.rate;
    c[kIn] = 1;
    c[kDissolve] = row.standard == 0 ? kDissolveFirst : kCutsOnly;
    const Programme p = Describe(c);
    ASSERT_EQ(Compare(p, made(p, 0, 0, false), 0, p.length, true), std::vector<std::string>{})
        << CaseId(c);
    for (const Spoil& k : row.spoils) {
      const std::vector<std::string> problems =
          Compare(p, made(p, k.shift, k.lean, k.lateBySample), 0, p.length, true);
      ASSERT_EQ(problems.size(), 1u)
          << CaseId(c) << ", " << k.name << ": " << ::testing::PrintToString(problems);
      EXPECT_NE(problems[0].find(k.told), std::string::npos)
          << CaseId(c) << ", " << k.name << ": " << problems[0];
    }
  }
}

// A title reads as such: black with white letters across its middle, told
// from black and from a number; a render that leaves it out is told.
TEST(ProgrammeMatrixOracle, TellsATitleFromBlackAndFromANumber) {
  const size_t rows = 480, width = size_t(testsupport::kNumberedWidth);
  std::vector<uint8_t> black(rows * width, 16), title = black, bars = black;
  for (size_t y = rows / 2 - 10; y < rows / 2 + 10; ++y)
    for (size_t x = 300; x < 420; ++x) title[y * width + x] = 235;
  for (size_t y = 0; y < rows; ++y)
    for (size_t x = 0; x < size_t(testsupport::kNumberedBarWidth); ++x) bars[y * width + x] = 235;
  EXPECT_EQ(ReadPicture(black), 0);
  EXPECT_EQ(ReadPicture(title), kTitle);
  EXPECT_EQ(ReadPicture(bars), 1);

  Case c{};
  c[kLayout] = kTitleGap;
  const Programme p = Describe(c);
  ASSERT_EQ(p.titles.size(), 1u);
  Output out;
  out.what = "made";
  out.hasPictures = true;
  for (const PictureWant& w : ExpectedPictures(p)) out.numbers.push_back(w.numbers.front());
  EXPECT_EQ(Compare(p, out, 0, p.length, true), std::vector<std::string>{});
  out.numbers[size_t(p.titles[0].at + 1)] = 0;
  EXPECT_EQ(Compare(p, out, 0, p.length, false), std::vector<std::string>{});  // unrendered: what is beneath
  const std::vector<std::string> told = Compare(p, out, 0, p.length, true);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("[no title]: frame " + std::to_string(p.titles[0].at + 1) + " shows black"), std::string::npos)
      << told[0];
}

// A title's letters over a clip read as the clip's number (from the bars'
// top rows, above the letters) with the letters: told from the bars alone,
// from letters over bars that are bright (which do not show), from a title
// over black and from a mix. A render that leaves the letters out, puts the
// title over black or over the wrong frame is told.
TEST(ProgrammeMatrixOracle, TellsATitlesLettersOverTheClipBeneath) {
  const size_t rows = 480, width = size_t(testsupport::kNumberedWidth), bar = size_t(testsupport::kNumberedBarWidth);
  auto bars = [&](int number, uint8_t bright = 235) {
    std::vector<uint8_t> luma(rows * width, 16);
    for (size_t y = 0; y < rows; ++y)
      for (size_t bit = 0; bit < size_t(testsupport::kNumberedBars); ++bit)
        if (number >> bit & 1) std::fill_n(luma.begin() + std::ptrdiff_t(y * width + bit * bar), bar, bright);
    return luma;
  };
  // Strokes six pixels wide across the middle, as a line of text is.
  auto letters = [&](std::vector<uint8_t> luma) {
    for (size_t y = rows / 2 - 15; y < rows / 2 + 15; ++y)
      for (size_t x = 300; x < 420; ++x)
        if (x / 6 % 2 == 0) luma[y * width + x] = 235;
    return luma;
  };
  std::vector<uint8_t> mix = bars(108);
  for (size_t y = 0; y < rows; ++y) std::fill_n(mix.begin() + std::ptrdiff_t(y * width), bar, uint8_t(120));
  const struct {
    const char* name;
    std::vector<uint8_t> picture;
    int reads;
  } pictures[] = {
      {"bars alone", bars(108), 108},
      {"letters over dark bars", letters(bars(108)), 108 | kLettered},
      {"letters over bright bars only", letters(bars(1004)), 1004},
      {"letters over black", letters(bars(0)), kTitle},
      {"letters over a mix", letters(mix), -1},
  };
  for (const auto& k : pictures) EXPECT_EQ(ReadPicture(k.picture), k.reads) << k.name;

  Case c{};
  c[kLayout] = kTitleOver;
  const Programme p = Describe(c);
  ASSERT_EQ(p.titles.size(), 1u);
  ASSERT_EQ(p.titles[0].track, 2);
  Output right;
  right.what = "made";
  right.hasPictures = true;
  for (const PictureWant& w : ExpectedPictures(p)) right.numbers.push_back(w.numbers.front());
  EXPECT_EQ(Compare(p, right, 0, p.length, true), std::vector<std::string>{});
  const int f = p.titles[0].at + 1;
  const int n = right.numbers[size_t(f)] & ~kLettered;
  ASSERT_GT(n, 0);
  ASSERT_EQ(right.numbers[size_t(f)], n | kLettered);
  const std::string at = "frame " + std::to_string(f);
  const struct {
    const char* name;
    int shows;
    std::vector<std::string> unrendered, rendered;
  } cases[] = {
      {"letters left out", n, {}, {"[no title]: " + at + " shows " + std::to_string(n)}},
      {"the title over black", kTitle, {"picture of clip 3 (S) [title]: " + at}, {"picture of clip 3 (S) [title]: " + at, "[no title]: " + at}},
      {"letters over the next frame", (n + 1) | kLettered, {"picture of clip 3 (S) [1 early]: " + at}, {"picture of clip 3 (S) [1 early]: " + at}},
  };
  for (const auto& k : cases) {
    Output o = right;
    o.numbers[size_t(f)] = k.shows;
    for (const bool rendered : {false, true}) {
      const std::vector<std::string> problems = Compare(p, o, 0, p.length, rendered);
      const std::vector<std::string>& told = rendered ? k.rendered : k.unrendered;
      ASSERT_EQ(problems.size(), told.size()) << k.name << ": " << ::testing::PrintToString(problems);
      for (size_t i = 0; i < problems.size(); ++i)
        EXPECT_NE(problems[i].find(told[i]), std::string::npos) << k.name << ": " << problems[i];
    }
  }
}

// A movie's source timecodes in a list count from its first timecode, as
// its timecode counts (drop-frame here): counted from zero, or non-drop,
// is told.
TEST(ProgrammeMatrixList, TellsASourceTimecodeFromTheMoviesFirstFrame) {
  Case c{};
  c[kSource] = kMovieTimecode;  // NTSC, cuts only: S from 7 at 0, R at 16, S from 5 at 28
  c[kIn] = 1;
  const Programme p = Describe(c);
  ASSERT_STREQ(p.Of('S').timecode, "01:00:00;00");
  const std::vector<std::string> right = {
      "FCM: DROP FRAME",
      "001  S        B     C        01:00:00:07 01:00:00:23 00:00:00:00 00:00:00:16",
      "FCM: NON-DROP FRAME",
      "002  NONE     B     C        00:00:00:10 00:00:00:22 00:00:00:16 00:00:00:28",
      "FCM: DROP FRAME",
      "003  S        B     C        01:00:00:05 01:00:00:17 00:00:00:28 00:00:01:10",
  };
  auto text = [](const std::vector<std::string>& lines) {
    std::string t = "TITLE: T\n";
    for (const std::string& l : lines) t += l + "\n";
    return t;
  };
  EXPECT_EQ(CompareList(p, ReadList(text(right), false), 0), std::vector<std::string>{});
  const struct {
    const char* name;
    std::function<void(std::vector<std::string>&)> spoil;
    std::vector<std::string> told;
  } cases[] = {
      {"counted from zero", [](auto& l) { l[1] = "001  S        B     C        00:00:00:07 00:00:00:23 00:00:00:00 00:00:00:16"; },
       {"picture event 1 of clip 1 (S) [source In 107892 late]", "sound event 1 of clip 1 (S) [source In 107892 late]"}},
      {"counted non-drop", [](auto& l) {
         l[0] = "FCM: NON-DROP FRAME";
         l[1] = "001  S        B     C        00:59:56:19 00:59:57:05 00:00:00:00 00:00:00:16";
       },
       {"picture event 1 of clip 1 (S) [source timecode counted non-drop, not as 01:00:00;00]",
        "sound event 1 of clip 1 (S) [source timecode counted non-drop, not as 01:00:00;00]"}},
  };
  for (const auto& k : cases) {
    std::vector<std::string> lines = right;
    k.spoil(lines);
    const std::vector<std::string> problems = CompareList(p, ReadList(text(lines), false), 0);
    ASSERT_EQ(problems.size(), k.told.size()) << k.name << ": " << ::testing::PrintToString(problems);
    for (size_t i = 0; i < problems.size(); ++i)
      EXPECT_NE(problems[i].find(k.told[i]), std::string::npos) << k.name << ": " << problems[i];
  }
}

// A list that says what the programme plays passes; an event off its
// source frame, running long or missing is told as such, at its clip.
TEST(ProgrammeMatrixList, TellsAnEventOffItsSourceOrMissing) {
  Case c{};
  c[kSource] = kCaptured;  // NTSC, cuts only: S at 0, R at 16, S at 28
  const Programme p = Describe(c);
  const int loggedIn = TimecodeFrames("01:00:02;00", false);
  const std::vector<std::string> right = {
      "FCM: DROP FRAME",
      "001  CAPTURED B     C        01:00:02:00 01:00:02:16 00:00:00:00 00:00:00:16",
      "002  NONE     B     C        00:00:00:10 00:00:00:22 00:00:00:16 00:00:00:28",
      "003  CAPTURED B     C        01:00:02:05 01:00:02:17 00:00:00:28 00:00:01:10",
  };
  auto text = [](const std::vector<std::string>& lines) {
    std::string t = "TITLE: T\n";
    for (const std::string& l : lines) t += l + "\n";
    return t;
  };
  EXPECT_EQ(CompareList(p, ReadList(text(right), false), loggedIn), std::vector<std::string>{});
  const struct {
    const char* name;
    std::function<void(std::vector<std::string>&)> spoil;
    std::vector<std::string> told;
  } cases[] = {
      {"the handles played", [](auto& l) { l[1] = "001  CAPTURED B     C        01:00:01:27 01:00:02:13 00:00:00:00 00:00:00:16"; },
       {"picture event 1 of clip 1 (S) [source In 3 late]", "sound event 1 of clip 1 (S) [source In 3 late]"}},
      {"drop-frame taken for non-drop", [](auto& l) { l[0] = "FCM: NON-DROP FRAME"; },
       {"picture event 1 of clip 1 (S) [source In 108 early]", "picture event 3 of clip 3 (S) [source In 108 early]",
        "sound event 1 of clip 1 (S) [source In 108 early]", "sound event 3 of clip 3 (S) [source In 108 early]"}},
      {"a source running long", [](auto& l) { l[2] = "002  NONE     B     C        00:00:00:10 00:00:00:23 00:00:00:16 00:00:00:28"; },
       {"picture event 2 of clip 2 (R) [source runs 13 frames, not 12]", "sound event 2 of clip 2 (R) [source runs 13 frames, not 12]"}},
      {"a clip left out", [](auto& l) { l.erase(l.begin() + 2); },
       {"picture of clip 2 (R) [not listed]", "sound of clip 2 (R) [not listed]"}},
  };
  for (const auto& k : cases) {
    std::vector<std::string> lines = right;
    k.spoil(lines);
    const std::vector<std::string> problems = CompareList(p, ReadList(text(lines), false), loggedIn);
    ASSERT_EQ(problems.size(), k.told.size()) << k.name << ": " << ::testing::PrintToString(problems);
    for (size_t i = 0; i < problems.size(); ++i)
      EXPECT_NE(problems[i].find(k.told[i]), std::string::npos) << k.name << ": " << problems[i];
  }
}

}  // namespace programmematrix
