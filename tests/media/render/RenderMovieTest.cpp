// Rendering a composition into a DV movie: what ffmpeg reads back of it, the
// cut frames passed through byte for byte, the dissolve frames against the
// mix the test computes from the decoded sources, and what an abort, a full
// disk and a killed program leave behind.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>

#include "RenderFixture.h"
#include "support/ForeignFiles.h"
#include "support/ReadMedia.h"
#include "foundation/Failure.h"
#include "system/PartFiles.h"
#include "system/Paths.h"
#include "toolbox/ByteOrder.h"

using namespace rendertest;

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

double PSNRToMix(const std::vector<uint8_t>& a, const std::vector<double>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  const double mse = sum / double(a.size());
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

class AbortAfter : public NLRenderHost {
 public:
  explicit AbortAfter(int polls) : polls_(polls) {}
  bool UserAborted() override { return --polls_ < 0; }
  int polls_;
};

class RenderMovie : public RenderFixture {
 protected:
  // Two sources; A for 60 frames, B from its frame 10 for 60, and a
  // dissolve of 20 over the edit (the clips' frames beyond their edit
  // points run under it).
  void Build() {
    Source('A', "testsrc", 90);
    Source('B', "mandelbrot", 90);
    row_ = Row("A0:60 D20 B10:60");
  }
  void Render(NLQTRenderer& renderer, const std::string& path) {
    NLCompositionRenderTarget target(root_, renderer, 720, 480);
    renderer.BeginRender(target, path, 0, root_.GetLengthCount(),
                         kRenderNoAudio | kRenderSilent | kRenderNoNaming);
  }
  NLMediaTrack* row_ = nullptr;
  std::vector<std::string> FolderListing() {
    return {Shell("ls -A '" + folder_.path() + "'")};
  }
};

TEST_F(RenderMovie, CutsPassThroughAndDissolvesMixTheDecodedSources) {
  Build();
  ASSERT_EQ(root_.GetLengthCount(), 120);
  const std::string out = Path("Show-pr001.mov");
  // Other programs' files beside the render stay as they are.
  const testsupport::ForeignFiles foreign(sys::FolderOf(out));
  NLQTRenderer renderer;
  Render(renderer, out);
  ASSERT_TRUE(renderer.IsReady());
  EXPECT_FALSE(renderer.IsBusy());
  EXPECT_EQ(foreign.Missing(), "");
  EXPECT_EQ(renderer.FramesPassedThrough(), 100);
  EXPECT_EQ(renderer.FramesEncoded(), 20);
  EXPECT_EQ(renderer.GetOutputTimeScale(), 2997);
  EXPECT_TRUE(sys::TempFilesIn(sys::FolderOf(out)).empty());
  // The frames went straight into the file's data: its first atom holds
  // them all (a run of frames passed through starts where it started
  // within a sector of its source, after a few bytes of padding), its size
  // written at the end, the next atom right after it.
  EXPECT_TRUE(renderer.IsDirectDV());
  const auto head = ReadFile(out);
  ASSERT_GT(head.size(), 8u);
  const uint32_t mdat = toolbox::ReadU32BE(head.data());
  EXPECT_GE(mdat, 8 + 120 * kDVFrame);
  EXPECT_LT(mdat, 8 + 121 * kDVFrame);
  EXPECT_EQ(toolbox::ReadU32BE(head.data() + 4), FOUR_CHAR("mdat"));
  ASSERT_GT(head.size(), size_t(mdat) + 8);
  const uint32_t next = toolbox::ReadU32BE(head.data() + mdat + 4);
  EXPECT_TRUE(next == FOUR_CHAR("moov") || next == FOUR_CHAR("wide")) << next;

  // ffmpeg plays it without a complaint; ffprobe counts the frames and
  // reads the timecode.
  EXPECT_EQ(testsupport::DecodeComplaints(out), "");
  EXPECT_EQ(testsupport::Probe(out, "stream=nb_read_frames,codec_name", "-count_frames -select_streams v:0"),
            "dvvideo,120\n");
  // The first timecode a stream carries.
  std::istringstream timecodes(testsupport::Probe(out, "stream_tags=timecode"));
  std::string timecode;
  while (std::getline(timecodes, timecode) && timecode.empty()) {
  }
  EXPECT_EQ(timecode, "00:00:00;00");

  auto rendered = RawFrames(out);
  auto a = RawFrames(paths_['A']);
  auto b = RawFrames(paths_['B']);
  ASSERT_EQ(rendered.size(), 120u);
  for (int f = 0; f < 50; ++f) EXPECT_TRUE(rendered[f] == a[f]) << "frame " << f;
  for (int f = 70; f < 120; ++f) EXPECT_TRUE(rendered[f] == b[f - 60 + 10]) << "frame " << f;

  auto mixed = DecodedFrames(out);
  auto da = DecodedFrames(paths_['A']);
  auto db = DecodedFrames(paths_['B']);
  ASSERT_EQ(mixed.size(), 120u);
  // The dissolve mixes the frames its two clips show under it (the model
  // says which: asked here for each of its frames), its weight running
  // from 0 to 1 over its length.
  auto* dissolve = dynamic_cast<NLTransition*>(row_->GetNthComponent(2));
  ASSERT_NE(dissolve, nullptr);
  auto shown = [&](int32_t input, int32_t k, const std::vector<std::vector<uint8_t>>& raw) {
    int16_t kind = 3;
    intptr_t out = 0;
    TimeValue at{k, kNTSC}, one{1, kNTSC};
    dissolve->GetTrackEnd(input, kSelectVideo, &kind, &out, &at, &one, nullptr);
    if (kind != 3 || !out) return -1;
    Movie copy = reinterpret_cast<Movie>(out);
    Track track = GetMovieIndTrackType(copy, 1, VideoMediaType, movieTrackMediaType);
    Handle h = NewHandle(0);
    // The frame under the middle of the run's first frame (its start may
    // fall in the last moment of the frame before).
    const MovieTime middle = MovieTime(GetMovieTimeScale(copy) * kNTSC.denominator / kNTSC.numerator / 2);
    GetMediaSample(GetTrackMedia(track), h, 0, nullptr, TrackTimeToMediaTime(middle, track), nullptr,
                   nullptr, nullptr, nullptr, 1, nullptr, nullptr);
    std::vector<uint8_t> bytes(*h, *h + GetHandleSize(h));
    DisposeHandle(h);
    DisposeMovie(copy);
    for (size_t j = 0; j < raw.size(); ++j)
      if (raw[j] == bytes) return int(j);
    return -1;
  };
  for (int k = 0; k < 20; ++k) {
    const int ja = shown(1, k, a), jb = shown(2, k, b);
    ASSERT_GE(ja, 0) << k;
    ASSERT_GE(jb, 0) << k;
    const double w = double(k) / 20;
    std::vector<double> want(da[size_t(ja)].size());
    for (size_t i = 0; i < want.size(); ++i)
      want[i] = da[size_t(ja)][i] * (1 - w) + db[size_t(jb)][i] * w;
    EXPECT_GT(PSNRToMix(mixed[50 + k], want), 35.0) << "dissolve frame " << k;
  }
}

TEST_F(RenderMovie, AnAbortLeavesNoFileUnderTheRenderName) {
  Build();
  const auto before = FolderListing();
  const auto sourceA = ReadFile(paths_['A']);
  for (int polls : {0, 3, 10}) {
    const std::string out = Path("Show-pr002.mov");
    NLQTRenderer renderer;
    AbortAfter host(polls);
    renderer.SetHost(&host);
    Render(renderer, out);
    EXPECT_TRUE(renderer.WasAborted()) << polls;
    EXPECT_FALSE(renderer.IsReady());
    EXPECT_FALSE(renderer.IsBusy());
    EXPECT_FALSE(Exists(out)) << polls;
    EXPECT_TRUE(sys::TempFilesIn(sys::FolderOf(out)).empty()) << polls;
  }
  EXPECT_EQ(FolderListing(), before);
  EXPECT_TRUE(ReadFile(paths_['A']) == sourceA);
}

// A child process renders; the parent judges what it left.
TEST_F(RenderMovie, AFullDiskAndAKillLeaveNoFileUnderTheRenderName) {
  Build();
  const auto sourceA = ReadFile(paths_['A']);
  const auto sourceB = ReadFile(paths_['B']);
  struct Case {
    const char* what;
    rlim_t fileLimit;  // 0: none
    int killAfterMs;   // 0: not killed
  };
  for (const Case& c : {Case{"full disk at once", 64 * 1024, 0},
                        Case{"full disk midway", 5 * 1024 * 1024, 0},
                        Case{"killed early", 0, 40}, Case{"killed late", 0, 400}}) {
    const std::string out = Path("Show-pr003.mov");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.fileLimit) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{c.fileLimit, c.fileLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      int code = 0;
      try {
        NLQTRenderer renderer;
        Render(renderer, out);
        code = renderer.IsReady() ? 0 : 2;
      } catch (const CTCLException&) {
        code = 3;
      }
      _exit(code);
    }
    if (c.killAfterMs) {
      usleep(useconds_t(c.killAfterMs) * 1000);
      kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (c.fileLimit) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << c.what;
    }
    // Either the whole render is there, or nothing is under its name.
    if (Exists(out)) {
      EXPECT_FALSE(c.fileLimit) << c.what;
      EXPECT_EQ(testsupport::Probe(out, "stream=nb_read_frames", "-count_frames -select_streams v:0"), "120\n")
          << c.what;
      unlink(out.c_str());
    }
    for (const std::string& temp : sys::TempFilesIn(sys::FolderOf(out)))
      unlink((sys::FolderOf(out) + "/" + temp).c_str());
    EXPECT_TRUE(ReadFile(paths_['A']) == sourceA) << c.what;
    EXPECT_TRUE(ReadFile(paths_['B']) == sourceB) << c.what;
  }
}

}  // namespace

namespace {

TEST_F(RenderMovie, TheClipsSoundComesWithTheRender) {
  const std::string path = Path("S.mov");
  bool ok = false;
  std::string said;
  ok = testsupport::MakeMedia(
      path, testsupport::DVMovie().Sound(48000).Tone(440).Frames(90).Seconds("3.003").Format("mov"), &said);
  ASSERT_TRUE(ok) << said;
  FSSpec spec;
  PathToFSSpec(path, &spec);
  auto media = std::make_unique<NLMediaObject>();
  media->AddTrackForComponent(new NLFillerClip, true, 1);
  media->AddTrackForComponent(new NLFillerClip, true, 2);
  media->SetDescriptor(std::make_unique<NLQuickTimeDescriptor>(std::make_unique<NLQTMovie>(spec, false)));
  media_['S'] = std::move(media);
  Row("S0:60");
  Row("S0:60", 2);
  const std::string out = Path("Sound-pr001.mov");
  NLQTRenderer renderer;
  NLCompositionRenderTarget target(root_, renderer, 720, 480);
  renderer.BeginRender(target, out, 0, 60, kRenderSilent | kRenderNoNaming);
  ASSERT_TRUE(renderer.IsReady());
  EXPECT_EQ(testsupport::Probe(out, "stream=codec_type"), "video\naudio\ndata\n");
  EXPECT_EQ(testsupport::DecodeComplaints(out), "");
}

}  // namespace

namespace {

double PlanePSNR(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  const double mse = sum / double(a.size());
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST_F(RenderMovie, OneFrameClipsGoAsStoredFramesAndFrameByFrameDrawsEveryFrame) {
  Source('A', "testsrc", 40);
  Source('B', "mandelbrot", 10);
  Row("A0:20 B3:1 A21:9");
  auto a = RawFrames(paths_['A']);
  auto b = RawFrames(paths_['B']);
  auto da = DecodedFrames(paths_['A']);
  struct Case {
    uint32_t flags;
    long passed, encoded;
  };
  for (const Case& c : {Case{0, 30, 0}, Case{kRenderFrameByFrame, 0, 30}}) {
    const std::string out = Path("Frames-pr001.mov");
    unlink(out.c_str());
    NLQTRenderer renderer;
    NLCompositionRenderTarget target(root_, renderer, 720, 480);
    renderer.BeginRender(target, out, 0, 30,
                         kRenderNoAudio | kRenderSilent | kRenderNoNaming | c.flags);
    ASSERT_TRUE(renderer.IsReady()) << c.flags;
    EXPECT_EQ(renderer.FramesPassedThrough(), c.passed) << c.flags;
    EXPECT_EQ(renderer.FramesEncoded(), c.encoded) << c.flags;
    auto rendered = RawFrames(out);
    ASSERT_EQ(rendered.size(), 30u) << c.flags;
    if (c.passed) {
      EXPECT_TRUE(rendered[20] == b[3]);
      EXPECT_TRUE(rendered[21] == a[21]);
    } else {
      auto drawn = DecodedFrames(out);
      for (int f : {0, 19, 25}) EXPECT_GT(PlanePSNR(drawn[size_t(f)], da[size_t(f)]), 35.0) << f;
    }
  }
}

}  // namespace

namespace {

class StepOf : public NLRenderHost {
 public:
  explicit StepOf(int16_t step) : step_(step) {}
  int16_t FrameStepPreference() override { return step_; }
  bool UserAborted() override { return false; }
  int16_t step_;
};

TEST_F(RenderMovie, ASteppedRenderRepeatsEachFrameItDrawsForTheFramesItSteps) {
  Source('A', "testsrc", 20);
  Row("A0:12");
  const std::string out = Path("Step-pr001.mov");
  NLQTRenderer renderer;
  StepOf host(2);
  renderer.SetHost(&host);
  NLCompositionRenderTarget target(root_, renderer, 720, 480);
  renderer.BeginRender(target, out, 0, 12,
                       kRenderNoAudio | kRenderSilent | kRenderNoNaming | kRenderFrameByFrame |
                           kRenderStepped);
  ASSERT_TRUE(renderer.IsReady());
  EXPECT_EQ(renderer.FramesEncoded(), 4);
  auto rendered = RawFrames(out);
  ASSERT_EQ(rendered.size(), 12u);
  for (size_t f = 0; f < 12; ++f) EXPECT_TRUE(rendered[f] == rendered[f / 3 * 3]) << f;
  EXPECT_FALSE(rendered[0] == rendered[3]);
}

}  // namespace
