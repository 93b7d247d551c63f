// Cross Dissolve as the program runs it (its effect module opened from the
// program folder through the effect sequence, 32-bit B, G, R, A pixel maps
// in and out) against FFmpeg's blend filter doing a mix of two frames on the
// same bytes: blend's "average" mode (its vectorised 50 % mix) and its
// "normal" mode at opacity 0.5 (a weighted mix like ours). FFmpeg's blend
// takes planar G, B, R, A frames (packed ones are not among its formats):
// the same bytes either way. One thread each; the sequence and the graphs
// are made once, outside the timed loops. Each run mixes 250 frame pairs
// drawn from 500 distinct 720 x 480 frames held in memory, each frame used
// once a run, so that neither side works from its cache. Goal: ratio <= 1.0.
//
// Then the render's own dissolve of DV frames (each side's frame decoded to
// planes, mixed and encoded, read from and written to files) through the
// renderer, on the first dissolve of the render benchmark's programme
// (render/RenderBenchParts.h), against the ffmpeg program decoding,
// cross-fading and encoding the same frames: per frame, both held to one
// processor, kRuns pairs in turn, min/median/max and the machine's load.
// Goal: ratio <= 1.0. MQ_RENDER_BENCH_SOURCES keeps the sources as there.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "graphics/GWorld.h"
#include "movie/EffectSequence.h"
#include "toolbox/AtomContainer.h"
#include "toolbox/ByteOrder.h"
#include "render/RenderBenchParts.h"
#include "support/TestPaths.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
}

namespace {

constexpr int kWidth = 720, kHeight = 480;
constexpr int kDistinct = 500;
constexpr int kPairs = kDistinct / 2;
constexpr int64_t kPtsStep = 33333;

uint8_t Channel(int x, int y, int k, int seed) {
  return uint8_t((x * (k + 1) + y * (3 - k) + seed * 17 + ((x ^ y) & 15)) & 255);
}

// Our side: the frames as the program's pixel maps.
class Ours {
 public:
  Ours() {
    Rect r{0, 0, kHeight, kWidth};
    worlds_.resize(kDistinct + 1);
    for (int i = 0; i <= kDistinct; ++i) {
      if (QTNewGWorld(&worlds_[size_t(i)], k32BGRAPixelFormat, &r, nullptr, nullptr, 0) != noErr)
        std::abort();
      if (i == kDistinct) break;  // the destination
      PixMapHandle map = GetGWorldPixMap(worlds_[size_t(i)]);
      auto* base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(map));
      const int32_t row = GetPixRowBytes(map);
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
          for (int k = 0; k < 4; ++k) base[y * row + x * 4 + k] = Channel(x, y, k, i);
    }
    QTAtomContainer settings = nullptr;
    if (QTNewAtomContainer(&settings) != noErr) std::abort();
    uint8_t what[4];
    toolbox::WriteU32BE(what, FOUR_CHAR("dslv"));
    QTInsertChild(settings, kParentAtomIsContainer, FOUR_CHAR("what"), 1, 0, 4, what, nullptr);
    if (movie::EffectSequence::Begin(settings, movie::kEffectModeRender, &sequence_) != noErr)
      std::abort();
    QTDisposeAtomContainer(settings);
  }
  ~Ours() {
    sequence_.reset();
    for (GWorldPtr w : worlds_) DisposeGWorld(w);
  }
  // Frame i of the run mixes frame 2i into frame 2i + 1, at i / kPairs.
  void Run() {
    PixMapHandle dest = Map(kDistinct);
    for (int i = 0; i < kPairs; ++i) {
      if (sequence_->SetDataSource(movie::kEffectSourceA, Map(2 * i)) != noErr ||
          sequence_->SetDataSource(movie::kEffectSourceB, Map(2 * i + 1)) != noErr)
        std::abort();
      sequence_->SetTimeBase(i + 1, kPairs + 1);
      if (sequence_->Frame(dest) != noErr) std::abort();
      benchmark::DoNotOptimize(GetPixBaseAddr(dest));
    }
  }

 private:
  PixMapHandle Map(int i) const { return GetGWorldPixMap(worlds_[size_t(i)]); }
  std::vector<GWorldPtr> worlds_;
  std::unique_ptr<movie::EffectSequence> sequence_;
};

// FFmpeg's side: the same bytes as planar frames, and a graph of two
// buffer sources into blend.
class FFmpegBlend {
 public:
  explicit FFmpegBlend(const std::string& filter) {
    graph_ = avfilter_graph_alloc();
    graph_->nb_threads = 1;
    char args[256];
    std::snprintf(
        args, sizeof args,
        "video_size=%dx%d:pix_fmt=%d:time_base=1/1000000:pixel_aspect=1/1:frame_rate=30/1", kWidth,
        kHeight, int(AV_PIX_FMT_GBRAP));
    AVFilterInOut* outputs = nullptr;
    for (int i = 1; i >= 0; --i) {
      const std::string name = "in" + std::to_string(i);
      if (avfilter_graph_create_filter(&src_[i], avfilter_get_by_name("buffer"), name.c_str(), args,
                                       nullptr, graph_) < 0)
        std::abort();
      AVFilterInOut* o = avfilter_inout_alloc();
      o->name = av_strdup(name.c_str());
      o->filter_ctx = src_[i];
      o->next = outputs;
      outputs = o;
    }
    if (avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr,
                                     nullptr, graph_) < 0)
      std::abort();
    AVFilterInOut* ins = avfilter_inout_alloc();
    ins->name = av_strdup("out");
    ins->filter_ctx = sink_;
    const std::string spec = "[in0][in1]" + filter + "[out]";
    if (avfilter_graph_parse_ptr(graph_, spec.c_str(), &ins, &outputs, nullptr) < 0) std::abort();
    if (avfilter_graph_config(graph_, nullptr) < 0) std::abort();
    avfilter_inout_free(&ins);
    avfilter_inout_free(&outputs);
    out_ = av_frame_alloc();
  }
  ~FFmpegBlend() {
    av_frame_free(&out_);
    avfilter_graph_free(&graph_);
  }
  // The frames are shared by every graph (made once).
  static std::vector<AVFrame*>& Frames() {
    static std::vector<AVFrame*> frames = [] {
      std::vector<AVFrame*> all;
      const int channelOfPlane[4] = {1, 0, 2, 3};  // planes G, B, R, A from bytes B, G, R, A
      for (int i = 0; i < kDistinct; ++i) {
        AVFrame* f = av_frame_alloc();
        f->format = AV_PIX_FMT_GBRAP;
        f->width = kWidth;
        f->height = kHeight;
        if (av_frame_get_buffer(f, 0) < 0) std::abort();
        for (int p = 0; p < 4; ++p)
          for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
              f->data[p][size_t(y) * size_t(f->linesize[p]) + size_t(x)] =
                  Channel(x, y, channelOfPlane[p], i);
        all.push_back(f);
      }
      return all;
    }();
    return frames;
  }
  void Run() {
    std::vector<AVFrame*>& frames = Frames();
    for (int i = 0; i < kPairs; ++i) {
      for (int k = 0; k < 2; ++k) {
        AVFrame* f = frames[size_t(2 * i + k)];
        f->pts = pts_;
        if (av_buffersrc_add_frame_flags(src_[k], f, AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
          std::abort();
      }
      pts_ += kPtsStep;
      if (av_buffersink_get_frame(sink_, out_) < 0) std::abort();
      benchmark::DoNotOptimize(out_->data[0]);
      av_frame_unref(out_);
    }
  }

 private:
  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* src_[2] = {};
  AVFilterContext* sink_ = nullptr;
  AVFrame* out_ = nullptr;
  int64_t pts_ = 0;
};

const char* const kAverage = "blend=all_mode=average";
const char* const kNormal = "blend=all_mode=normal:all_opacity=0.5";

Ours& OurSide() {
  static Ours ours;
  return ours;
}

void BM_OursCrossDissolve(benchmark::State& state) {
  Ours& ours = OurSide();
  for (auto _ : state) ours.Run();
  state.counters["fps"] =
      benchmark::Counter(double(kPairs), benchmark::Counter::kIsIterationInvariantRate);
}
void BM_FFmpegBlendAverage(benchmark::State& state) {
  FFmpegBlend theirs(kAverage);
  for (auto _ : state) theirs.Run();
  state.counters["fps"] =
      benchmark::Counter(double(kPairs), benchmark::Counter::kIsIterationInvariantRate);
}
void BM_FFmpegBlendNormal(benchmark::State& state) {
  FFmpegBlend theirs(kNormal);
  for (auto _ : state) theirs.Run();
  state.counters["fps"] =
      benchmark::Counter(double(kPairs), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OursCrossDissolve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFmpegBlendAverage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFmpegBlendNormal)->Unit(benchmark::kMillisecond);

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The render's DV dissolve path against ffmpeg's; 0 when measured.
int RenderDissolve() {
  const testsupport::TempFolder scratch("dissolve-bench", "/tmp");
  if (!scratch.ok()) return 1;
  const std::string& folder = scratch.path();
  const char* kept = std::getenv("MQ_RENDER_BENCH_SOURCES");
  const std::string sources = kept && *kept ? kept : folder;
  const std::string a = sources + "/A.mov", b = sources + "/B.mov";
  if (!MakeSources(a, b)) {
    std::fprintf(stderr, "ffmpeg could not make the sources\n");
    return 1;
  }
  movie::RegisterDVCodecComponents();
  movie::RegisterCodecFrameDecoders();
  Sequence sequence(a, b);
  long passed = 0, encoded = 0;
  const auto ours = [&] {
    return sequence.Render(folder + "/ours-d.mov", kClip - kDissolve / 2, kDissolve, &passed,
                           &encoded);
  };
  const std::string command = FFmpegDissolveCommand(a, b, folder + "/theirs-d.mov");
  const auto theirs = [&] { return RunDurably(command, folder + "/theirs-d.mov"); };
  const Pairs d = Interleaved(1, ours, theirs);
  if (d.ratio.median <= 0) {
    std::fprintf(stderr, "a dissolve render failed\n");
    return 1;
  }
  std::printf("the render's DV dissolve, %d frames (%ld encoded, %ld passed through), one processor:\n",
              kDissolve, encoded, passed);
  Print("  dissolve frames", "ms a frame", 1000.0 / kDissolve, d, "(goal <= 1.0)");
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3) std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  return 0;
}

}  // namespace

// The better of five alternating runs of each side, in process time.
int main(int argc, char** argv) {
  if (movie::RegisterHostEffects(testsupport::AppDir()) != 12) {
    std::fprintf(stderr, "the host effect modules are not in %s\n", testsupport::AppDir());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  Ours& ours = OurSide();
  for (const char* filter : {kAverage, kNormal}) {
    FFmpegBlend theirs(filter);
    double bestOurs = 1e30, bestTheirs = 1e30;
    for (int round = 0; round < 5; ++round) {
      const double t0 = CpuSeconds();
      ours.Run();
      const double t1 = CpuSeconds();
      theirs.Run();
      const double t2 = CpuSeconds();
      bestOurs = std::min(bestOurs, t1 - t0);
      bestTheirs = std::min(bestTheirs, t2 - t1);
    }
    std::printf("ratio dissolve/%s %.3f (goal <= 1.0)  ours %.0f fps, FFmpeg %.0f fps\n", filter,
                bestOurs / bestTheirs, kPairs / bestOurs, kPairs / bestTheirs);
  }
  for (AVFrame*& f : FFmpegBlend::Frames()) av_frame_free(&f);
  const int rendered = RenderDissolve();
  benchmark::Shutdown();
  return rendered;
}
