// Every rendered frame is the one the sequence puts there, whatever time
// scale the 29.97 sources count in: cut frames read back by the number
// their pictures show, dissolve frames against the mix of the two source
// frames the sequence puts under them.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "RenderFixture.h"

using namespace rendertest;
using testsupport::NumberedTimes;

namespace {

// "A15:40 D10 B20:40": clip A from its frame 15 for 40 frames, then a
// dissolve of 10 centred on the cut, then clip B from its frame 20.
struct Planned {
  struct Clip {
    char source;
    int in, length, start;
  };
  std::vector<Clip> clips;
  std::vector<int> dissolves;  // after clip i: the length of the dissolve into clip i + 1, or 0

  explicit Planned(const std::string& items) {
    std::istringstream in(items);
    std::string item;
    int at = 0;
    while (in >> item) {
      if (item[0] == 'D') {
        dissolves.back() = std::atoi(item.c_str() + 1);
        continue;
      }
      const int first = std::atoi(item.c_str() + 1);
      const int length = std::atoi(item.c_str() + item.find(':') + 1);
      clips.push_back({item[0], first, length, at});
      dissolves.push_back(0);
      at += length;
    }
  }
  int Length() const { return clips.back().start + clips.back().length; }

  // What the programme shows at t: source and frame of the clip that plays,
  // and when a dissolve runs, the frame it dissolves to and how far.
  struct Shown {
    char a = 0, b = 0;
    int frameA = 0, frameB = 0;
    double weight = 0;  // of b; 0 for a cut frame
  };
  Shown At(int t) const {
    Shown s;
    for (size_t i = 0; i < clips.size(); ++i) {
      const Clip& c = clips[i];
      if (t < c.start || t >= c.start + c.length) continue;
      s.a = c.source;
      s.frameA = c.in + t - c.start;
      // Into the next clip, or out of the one before.
      const int end = c.start + c.length;
      if (dissolves[i] && t >= end - dissolves[i] / 2) {
        const Clip& n = clips[i + 1];
        s.b = n.source;
        s.frameB = n.in + t - n.start;
        s.weight = double(t - (end - dissolves[i] / 2)) / dissolves[i];
      } else if (i > 0 && dissolves[i - 1] && t < c.start + dissolves[i - 1] / 2) {
        const Clip& p = clips[i - 1];
        s.b = c.source;
        s.frameB = s.frameA;
        s.a = p.source;
        s.frameA = p.in + t - p.start;
        s.weight = double(t - (c.start - dissolves[i - 1] / 2)) / dissolves[i - 1];
      }
      return s;
    }
    return s;
  }
};

class RenderFrames : public RenderFixture, public ::testing::WithParamInterface<NumberedTimes> {};

TEST_P(RenderFrames, CutsAndDissolvesShowTheFramesTheSequenceNames) {
  const NumberedTimes times = GetParam();
  const std::map<char, int> offsets = {{'A', 0}, {'B', 1000}, {'C', 2000}};
  // 70 frames a source: the latest the sequence shows is B's 65th (its
  // clip runs on under the dissolve out of it), and its neighbour.
  for (auto [name, offset] : offsets) Numbered(name, offset, 70, times);
  const std::string items = "A15:40 D10 B20:40 D10 C5:30";
  const Planned plan(items);
  Row(items);
  ASSERT_EQ(root_.GetLengthCount(), plan.Length());

  const std::string out = Path("Frames-pr001.mov");
  NLQTRenderer renderer;
  NLCompositionRenderTarget target(root_, renderer, 720, 480);
  renderer.BeginRender(target, out, 0, root_.GetLengthCount(), kRenderNoAudio | kRenderSilent | kRenderNoNaming);
  ASSERT_TRUE(renderer.IsReady());

  std::map<char, std::vector<std::vector<uint8_t>>> sources;
  for (auto [name, offset] : offsets) sources[name] = testsupport::DecodedLuma(paths_[name]);
  const auto rendered = testsupport::DecodedLuma(out);
  ASSERT_EQ(int(rendered.size()), plan.Length());
  for (int t = 0; t < plan.Length(); ++t) {
    const Planned::Shown s = plan.At(t);
    if (s.weight == 0) {
      EXPECT_EQ(testsupport::ReadFrameNumber(rendered[size_t(t)]), offsets.at(s.a) + s.frameA) << "frame " << t;
      continue;
    }
    // The named mix, and better than a mix with either source a frame off.
    auto psnr = [&](int da, int db) {
      const auto& a = sources[s.a];
      const auto& b = sources[s.b];
      const int ja = s.frameA + da, jb = s.frameB + db;
      if (ja < 0 || jb < 0 || ja >= int(a.size()) || jb >= int(b.size())) return 0.0;
      return testsupport::LumaPSNR(rendered[size_t(t)],
                                   testsupport::Mixed(a[size_t(ja)], b[size_t(jb)], s.weight));
    };
    const double named = psnr(0, 0);
    EXPECT_GT(named, 35.0) << "dissolve frame " << t;
    for (auto [da, db] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
      EXPECT_GT(named, psnr(da, db)) << "dissolve frame " << t << " against " << da << "," << db;
  }
}

TEST_P(RenderFrames, TheSoundRenderHoldsEachSampleWhereTheSequencePutsIt) {
  // Two clips on a sound row, from sources whose samples say where in
  // which source they are. The render's chunks meet inside the first clip
  // (a second each: at 30 and 60) as well as at the cut.
  const NumberedTimes times = GetParam();
  constexpr int kRate = 48000;
  // (95 frames a source: its sound may end a few frames before its last
  // picture, and no clip reaches there.)
  Numbered('A', 0, 95, times, kRate);
  Numbered('B', 1000, 95, times, kRate);
  Row("A15:65 B11:40", 2);
  struct Clip {
    int offset, in, at;  // the source's, its first frame there, where it starts in the programme
  } clips[] = {{0, 15, 0}, {1000, 11, 65}};
  constexpr int kLength = 105;
  auto sampleOf = [](int frame) { return int64_t(frame) * kRate * 1001 / 30000; };
  const std::string out = Path("Sound-pr001.mov");
  NLQTRenderer renderer;
  NLCompositionRenderTarget target(root_, renderer, 720, 480);
  renderer.BeginRender(target, out, 0, kLength, kRenderNoVideo | kRenderSilent | kRenderNoNaming);
  ASSERT_TRUE(renderer.IsReady());
  const std::vector<int16_t> samples = testsupport::DecodedSamples(out, "-af 'pan=mono|c0=c0'");
  ASSERT_NEAR(double(samples.size()), double(sampleOf(kLength)), 2);
  int wrong = 0;
  for (int64_t k = 0; k < int64_t(samples.size()); ++k) {
    const int j = k < sampleOf(clips[1].at) ? 0 : 1;
    const Clip& c = clips[j];
    const int64_t fromStart = k - sampleOf(c.at);
    // A sample either side of a cut may round to the other clip.
    if (fromStart < 2 || sampleOf(j == 0 ? clips[1].at : kLength) - k < 2) continue;
    const int want = testsupport::NumberedSample(c.offset, sampleOf(c.in) + fromStart);
    const int diff = std::abs(samples[size_t(k)] - want);
    if (std::min(diff, 16384 - diff) > 1 && wrong++ < 5)
      ADD_FAILURE() << "sample " << k << " is " << samples[size_t(k)] << ", not " << want;
  }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(TimeScales, RenderFrames, ::testing::ValuesIn(testsupport::NTSCTimes()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == '/') c = '_';
                           return "Scale" + name;
                         });

// A tape's dropout: a stored frame that does not decode at all. The render
// goes on, the frame before stands in for it, and the end names it.
class Reported : public NLRenderHost {
 public:
  bool UserAborted() override { return false; }
  void ReportConcealedFrames(const std::vector<std::string>& frames) override { report = frames; }
  std::vector<std::string> report;
};

class DamagedSource : public RenderFixture {};

TEST_F(DamagedSource, ADroppedOutFrameUnderADissolveIsConcealedAndNamed) {
  const NumberedTimes times = testsupport::NTSCTimes()[1];
  Numbered('A', 0, 100, times);
  Numbered('B', 1000, 100, times);
  // A's frame 52 lost where the file stores it, what is left of its header
  // saying it is a frame of the other standard: no decoder makes a picture
  // of it.
  std::vector<uint8_t> file = ReadFile(paths_['A']);
  const auto raw = RawFrames(paths_['A']);
  ASSERT_GT(raw.size(), 52u);
  auto at = std::search(file.begin(), file.end(), raw[52].begin(), raw[52].end());
  ASSERT_NE(at, file.end());
  std::fill(at, at + long(raw[52].size()), uint8_t(0));
  at[3] = 0x80;
  {
    std::ofstream out(paths_['A'], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }
  const auto sourceA = testsupport::DecodedLuma(paths_['A']);
  const auto sourceB = testsupport::DecodedLuma(paths_['B']);
  ASSERT_GT(sourceA.size(), 52u);
  // The dissolve runs over programme frames 35..44, A's frames 50..59 under it.
  Row("A15:40 D10 B20:40");
  const std::string out = Path("Damaged-pr001.mov");
  NLQTRenderer renderer;
  Reported host;
  renderer.SetHost(&host);
  NLCompositionRenderTarget target(root_, renderer, 720, 480);
  renderer.BeginRender(target, out, 0, root_.GetLengthCount(), kRenderNoAudio | kRenderSilent | kRenderNoNaming);
  ASSERT_TRUE(renderer.IsReady());
  EXPECT_EQ(host.report, std::vector<std::string>{"A.mov at frame 37 of the render"});
  EXPECT_EQ(renderer.ConcealedFrames(), host.report);
  const auto rendered = testsupport::DecodedLuma(out);
  ASSERT_EQ(rendered.size(), 80u);
  // Programme frame 37: A's frame 51 in its place, a fifth of B's 17 over it.
  EXPECT_GT(testsupport::LumaPSNR(rendered[37], testsupport::Mixed(sourceA[51], sourceB[17], 0.2)), 35.0);
  // The frames round it as the sequence has them.
  EXPECT_GT(testsupport::LumaPSNR(rendered[38], testsupport::Mixed(sourceA[53], sourceB[18], 0.3)), 35.0);
  EXPECT_EQ(testsupport::ReadFrameNumber(rendered[34]), 49);
}

// A dissolve between clips as the editor places them (each behind its
// speed filter, the incoming one with frames before its in point): its
// first frame is the outgoing clip's, and every frame of it mixes in the
// incoming clip by its place, k / length at its frame k, to the last; the
// frames either side are the clips' own.
class DissolveEdges : public RenderFixture {};

TEST_F(DissolveEdges, EachFrameMixesTheIncomingClipByItsPlace) {
  movie::RegisterCodecFrameDecoders();
  Numbered('A', 0, 130, testsupport::NTSCTimes()[0]);
  Numbered('B', 1000, 130, testsupport::NTSCTimes()[0]);
  NLMediaTrack* row = Row("");
  AppendAtSpeed(row, 'A', 0, 100, 1.0f);
  AppendAtSpeed(row, 'B', 18, 100, 1.0f);
  constexpr int kLength = 30, kFrom = 85;
  auto dissolve = std::make_unique<NLQTTransition>(nullptr, "Cross Dissolve", 1, FOUR_CHAR("dslv"),
                                                   kLength, nullptr, nullptr);
  dissolve->SetEditRate(rate_);
  row->InsertComponentAt(std::move(dissolve), 2);
  row->UpdatePositions();
  root_.SetLengthCount(row->GetLength().count);

  const std::string out = Path("Edges-pr001.mov");
  NLQTRenderer renderer;
  NLCompositionRenderTarget target(root_, renderer, 720, 480);
  renderer.BeginRender(target, out, 0, root_.GetLengthCount(), kRenderNoAudio | kRenderSilent | kRenderNoNaming);
  ASSERT_TRUE(renderer.IsReady());
  const auto rendered = testsupport::DecodedLuma(out);
  const auto a = testsupport::DecodedLuma(paths_['A']);
  const auto b = testsupport::DecodedLuma(paths_['B']);
  ASSERT_EQ(rendered.size(), 200u);
  // How far frame t is from A's frame towards B's (least squares).
  auto share = [&](int t) {
    const auto &r = rendered[size_t(t)], &fa = a[size_t(t)], &fb = b[size_t(t - 100 + 18)];
    double num = 0, den = 0;
    for (size_t i = 0; i < r.size(); ++i) {
      const double d = double(fb[i]) - fa[i];
      num += (double(r[i]) - fa[i]) * d;
      den += d * d;
    }
    return num / den;
  };
  EXPECT_EQ(testsupport::ReadFrameNumber(rendered[kFrom - 1]), kFrom - 1);
  for (int k = 0; k < kLength; ++k)
    EXPECT_NEAR(share(kFrom + k), double(k) / kLength, 0.02) << "dissolve frame " << k;
  EXPECT_EQ(testsupport::ReadFrameNumber(rendered[kFrom + kLength]), 1000 + 18 + kLength / 2);
}

}  // namespace
