// The host effects against FFmpeg's own filters doing the same work on the
// same 720 x 480 frames, one thread each: Cross Dissolve against xfade's
// fade, Edge Wipe against xfade's wipeleft, Blur against boxblur of the
// same radius on all four channels. FFmpeg's filters take planar G, B, R, A
// frames (the packed form is not among theirs); ours take packed B, G, R, A:
// the same bytes either way. Goals: ratio <= 1.0 for the dissolve and the
// wipe, <= 1.5 for the blur; frames per second too (real time is 30).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "HostEffects.h"
#include "mqsdk/Atoms.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace {

constexpr int kWidth = 720, kHeight = 480;
constexpr int kFrames = 150;  // five seconds of frames a run
constexpr int kRadius = 4;
constexpr int64_t kPtsStep = 6000;

uint8_t Channel(int x, int y, int k, int seed) {
  return uint8_t((x * (k + 1) + y * (3 - k) + seed * 17 + ((x ^ y) & 15)) & 255);
}

// Packed B, G, R, A pictures for us.
struct Packed {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4);
  MQBufferDescriptor desc{};
  explicit Packed(int seed) {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        for (int k = 0; k < 4; ++k)
          bytes[(size_t(y) * kWidth + x) * 4 + k] = Channel(x, y, k, seed);
    desc = mqsdk::DescribePixels(bytes.data(), kWidth, kHeight, kWidth * 4);
  }
};

// The same pixels as planar G, B, R, A frames for FFmpeg.
AVFrame* Planar(int seed) {
  AVFrame* f = av_frame_alloc();
  f->format = AV_PIX_FMT_GBRAP;
  f->width = kWidth;
  f->height = kHeight;
  av_frame_get_buffer(f, 0);
  const int channelOfPlane[4] = {1, 0, 2, 3};  // planes G, B, R, A from bytes B=0, G=1, R=2, A=3
  for (int p = 0; p < 4; ++p)
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        f->data[p][size_t(y) * f->linesize[p] + x] = Channel(x, y, channelOfPlane[p], seed);
  return f;
}

class OurEffect {
 public:
  OurEffect(uint32_t type, const std::function<void(mqsdk::Atom&)>& settings = {})
      : effect_(mqfx::MakeHostEffect(type)) {
    mqsdk::Atom root;
    root.AddI32(kMQAtomWhat, 1, int32_t(type));
    if (settings) settings(root);
    const std::vector<uint8_t> bytes = mqsdk::WriteAtomContainer(root);
    effect_->Prepare(bytes.data(), bytes.size(), kMQEffectModeRender);
  }
  void Run() {
    for (int i = 0; i < kFrames; ++i) {
      MQEffectFrame f{&a_.desc, &b_.desc, &dest_.desc, int64_t(i % 30) + 1, 31};
      if (effect_->RenderFrame(&f) != 0) std::abort();
      benchmark::DoNotOptimize(dest_.bytes.data());
    }
  }

 private:
  std::unique_ptr<mqsdk::EffectComponent> effect_;
  Packed a_{1}, b_{2}, dest_{0};
};

// One filter graph, single-threaded, fed the same two frames over and over.
class FFmpegFilter {
 public:
  FFmpegFilter(const std::string& filter, int inputs) : inputs_(inputs) {
    graph_ = avfilter_graph_alloc();
    graph_->nb_threads = 1;
    char args[256];
    std::snprintf(
        args, sizeof args,
        "video_size=%dx%d:pix_fmt=%d:time_base=1/1000000:pixel_aspect=1/1:frame_rate=30/1", kWidth,
        kHeight, int(AV_PIX_FMT_GBRAP));
    std::string spec;
    for (int i = 0; i < inputs; ++i) {
      const std::string name = "in" + std::to_string(i);
      if (avfilter_graph_create_filter(&src_[i], avfilter_get_by_name("buffer"), name.c_str(), args,
                                       nullptr, graph_) < 0)
        std::abort();
      spec += "[" + name + "]";
    }
    if (avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr,
                                     nullptr, graph_) < 0)
      std::abort();
    spec += filter + "[out]";
    AVFilterInOut* outputs = nullptr;
    AVFilterInOut* ins = nullptr;
    for (int i = inputs - 1; i >= 0; --i) {
      AVFilterInOut* o = avfilter_inout_alloc();
      o->name = av_strdup(("in" + std::to_string(i)).c_str());
      o->filter_ctx = src_[i];
      o->pad_idx = 0;
      o->next = outputs;
      outputs = o;
    }
    ins = avfilter_inout_alloc();
    ins->name = av_strdup("out");
    ins->filter_ctx = sink_;
    if (avfilter_graph_parse_ptr(graph_, spec.c_str(), &ins, &outputs, nullptr) < 0) std::abort();
    if (avfilter_graph_config(graph_, nullptr) < 0) std::abort();
    avfilter_inout_free(&ins);
    avfilter_inout_free(&outputs);
    frames_[0] = Planar(1);
    frames_[1] = Planar(2);
    out_ = av_frame_alloc();
  }
  ~FFmpegFilter() {
    av_frame_free(&frames_[0]);
    av_frame_free(&frames_[1]);
    av_frame_free(&out_);
    avfilter_graph_free(&graph_);
  }
  void Run() {
    for (int i = 0; i < kFrames; ++i) {
      for (int k = 0; k < inputs_; ++k) {
        frames_[k]->pts = pts_;
        if (av_buffersrc_add_frame_flags(src_[k], frames_[k], AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
          std::abort();
      }
      pts_ += kPtsStep;
      if (av_buffersink_get_frame(sink_, out_) < 0) std::abort();
      benchmark::DoNotOptimize(out_->data[0]);
      av_frame_unref(out_);
    }
  }

 private:
  int inputs_;
  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* src_[2] = {};
  AVFilterContext* sink_ = nullptr;
  AVFrame* frames_[2] = {};
  AVFrame* out_ = nullptr;
  int64_t pts_ = 0;
};

// The longest transition xfade takes (60 seconds) in microsecond ticks, with
// frames 6 ms apart: 10,000 frames, more than a benchmark run feeds it, all
// inside the transition.
const std::string kFade = "xfade=transition=fade:duration=60:offset=0";
const std::string kWipe = "xfade=transition=wipeleft:duration=60:offset=0";
const std::string kBoxBlur = "boxblur=luma_radius=" + std::to_string(kRadius) + ":luma_power=1";

struct Pair {
  const char* name;
  std::function<std::unique_ptr<OurEffect>()> ours;
  std::string filter;
  int inputs;
  double goal;
};

const Pair kPairs[] = {
    {"dissolve", [] { return std::make_unique<OurEffect>(mqfx::kCrossDissolve); }, kFade, 2, 1.0},
    {"wipe", [] { return std::make_unique<OurEffect>(mqfx::kEdgeWipe); }, kWipe, 2, 1.0},
    {"blur",
     [] {
       return std::make_unique<OurEffect>(
           mqfx::kBlur, [](mqsdk::Atom& r) { r.AddI32(mqfx::kRadiusAtom, 1, kRadius); });
     },
     kBoxBlur, 1, 1.5},
};

void BM_Ours(benchmark::State& state) {
  auto e = kPairs[state.range(0)].ours();
  for (auto _ : state) e->Run();
  state.SetLabel(kPairs[state.range(0)].name);
  state.counters["fps"] =
      benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}
void BM_FFmpeg(benchmark::State& state) {
  const Pair& p = kPairs[state.range(0)];
  FFmpegFilter f(p.filter, p.inputs);
  for (auto _ : state) f.Run();
  state.SetLabel(p.name);
  state.counters["fps"] =
      benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Ours)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFmpeg)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

}  // namespace

// The better of five alternating runs of each, in process time.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (const Pair& p : kPairs) {
    auto ours = p.ours();
    FFmpegFilter theirs(p.filter, p.inputs);
    double bestOurs = 1e30, bestTheirs = 1e30;
    for (int round = 0; round < 5; ++round) {
      const double t0 = CpuSeconds();
      ours->Run();
      const double t1 = CpuSeconds();
      theirs.Run();
      const double t2 = CpuSeconds();
      bestOurs = std::min(bestOurs, t1 - t0);
      bestTheirs = std::min(bestTheirs, t2 - t1);
    }
    std::printf("ratio %-8s %.3f (goal <= %.1f)  ours %.0f fps, FFmpeg %.0f fps\n", p.name,
                bestOurs / bestTheirs, p.goal, kFrames / bestOurs, kFrames / bestTheirs);
  }
  benchmark::Shutdown();
  return 0;
}
