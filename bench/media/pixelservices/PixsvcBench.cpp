// The compositing and mixing pixel services against FFmpeg's own filters
// doing the same work on the same 720 x 480 frames, one thread each:
// compositing a source with alpha over a destination with alpha against
// overlay on packed B, G, R, A frames (each frame starts again from the same
// destination: FFmpeg copies its shared main frame before writing into it,
// we copy ours back), and the 50 % mix of two frames against blend's normal
// mode at opacity 0.5 (FFmpeg's blend takes planar G, B, R, A frames; the
// same bytes). Graphs are built once, outside the timed loops. Goal: ratio
// <= 1.0 for both.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "media/pixelservices/CompositeServices.h"
#include "media/NLPixMap.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
}

namespace {

constexpr int kWidth = 720, kHeight = 480;
constexpr int kFrames = 60;
constexpr int64_t kPtsStep = 33333;

uint8_t Channel(int x, int y, int k, int seed) {
  return uint8_t((x * (k + 1) + y * (3 - k) + seed * 17 + ((x ^ y) & 15)) & 255);
}

MQBufferDescriptor Desc(NLPixMap& m) {
  MQBufferDescriptor d;
  m.GetBufferDescriptor(d);
  return d;
}

// A 32-bit map of the pattern; with alpha, its alpha map holds byte 3.
std::unique_ptr<NLPixMap> PatternMap(int seed, bool alpha) {
  auto m = std::make_unique<NLPixMap>(int16_t(kWidth), int16_t(kHeight), 32);
  m->LockPixels();
  const MQBufferDescriptor d = Desc(*m);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int k = 0; k < 4; ++k) d.base[y * d.rowBytes + x * 4 + k] = Channel(x, y, k, seed);
  m->UnlockPixels();
  if (alpha) {
    NLPixMap* a = m->GetAlphaMap(0);
    a->LockPixels();
    const MQBufferDescriptor ad = Desc(*a);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) ad.base[y * ad.rowBytes + x] = Channel(x, y, 3, seed);
    a->UnlockPixels();
  }
  return m;
}

AVFrame* Frame(int seed, AVPixelFormat format) {
  AVFrame* f = av_frame_alloc();
  f->format = format;
  f->width = kWidth;
  f->height = kHeight;
  if (av_frame_get_buffer(f, 0) < 0) std::abort();
  if (format == AV_PIX_FMT_BGRA) {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        for (int k = 0; k < 4; ++k)
          f->data[0][size_t(y) * f->linesize[0] + x * 4 + k] = Channel(x, y, k, seed);
    return f;
  }
  const int channelOfPlane[4] = {1, 0, 2, 3};  // planes G, B, R, A from bytes B, G, R, A
  for (int p = 0; p < 4; ++p)
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        f->data[p][size_t(y) * f->linesize[p] + x] = Channel(x, y, channelOfPlane[p], seed);
  return f;
}

// A two-input filter graph, single-threaded, fed the same two frames.
class FFmpegPair {
 public:
  FFmpegPair(const std::string& filter, AVPixelFormat format) {
    graph_ = avfilter_graph_alloc();
    graph_->nb_threads = 1;
    char args[256];
    std::snprintf(args, sizeof args,
                  "video_size=%dx%d:pix_fmt=%d:time_base=1/1000000:pixel_aspect=1/1", kWidth,
                  kHeight, int(format));
    AVFilterInOut* outputs = nullptr;
    for (int i = 1; i >= 0; --i) {
      const std::string name = "in" + std::to_string(i);
      if (avfilter_graph_create_filter(&src_[i], avfilter_get_by_name("buffer"), name.c_str(),
                                       args, nullptr, graph_) < 0)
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
    frames_[0] = Frame(1, format);
    frames_[1] = Frame(2, format);
    out_ = av_frame_alloc();
  }
  ~FFmpegPair() {
    av_frame_free(&frames_[0]);
    av_frame_free(&frames_[1]);
    av_frame_free(&out_);
    avfilter_graph_free(&graph_);
  }
  void Run() {
    for (int i = 0; i < kFrames; ++i) {
      for (int k = 0; k < 2; ++k) {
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
  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* src_[2] = {};
  AVFilterContext* sink_ = nullptr;
  AVFrame* frames_[2] = {};
  AVFrame* out_ = nullptr;
  int64_t pts_ = 0;
};

// The source over a destination that starts each frame as the same picture.
class OurComposite {
 public:
  OurComposite()
      : pristine_(PatternMap(1, true)), work_(PatternMap(1, true)), source_(PatternMap(2, true)) {}
  void Run() {
    for (int i = 0; i < kFrames; ++i) {
      Restore(*pristine_, *work_);
      Restore(*pristine_->GetAlphaMap(kAlphaOnlyValid), *work_->GetAlphaMap(kAlphaOnlyValid));
      int16_t holder = 0;
      if (HostCompositeOver(work_.get(), source_.get(), &holder) != 0) std::abort();
      benchmark::DoNotOptimize(holder);
    }
  }

 private:
  static void Restore(NLPixMap& from, NLPixMap& to) {
    const MQBufferDescriptor f = Desc(from), t = Desc(to);
    std::memcpy(t.base, f.base, size_t(f.rowBytes) * kHeight);
  }
  std::unique_ptr<NLPixMap> pristine_, work_, source_;
};

class OurMix {
 public:
  OurMix() : a_(PatternMap(1, false)), b_(PatternMap(2, false)), out_(PatternMap(0, false)) {}
  void Run() {
    const float half = 50;
    for (int i = 0; i < kFrames; ++i)
      if (HostMixPixMaps(a_.get(), b_.get(), &half, out_.get()) != 0) std::abort();
  }

 private:
  std::unique_ptr<NLPixMap> a_, b_, out_;
};

const char* const kOverlay = "overlay=format=rgb:alpha=straight";
const char* const kBlend = "blend=all_mode=normal:all_opacity=0.5";

void BM_OursComposite(benchmark::State& state) {
  OurComposite ours;
  for (auto _ : state) ours.Run();
  state.counters["fps"] =
      benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}
void BM_FFmpegOverlay(benchmark::State& state) {
  FFmpegPair theirs(kOverlay, AV_PIX_FMT_BGRA);
  for (auto _ : state) theirs.Run();
  state.counters["fps"] =
      benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}
void BM_OursMix(benchmark::State& state) {
  OurMix ours;
  for (auto _ : state) ours.Run();
  state.counters["fps"] =
      benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}
void BM_FFmpegBlend(benchmark::State& state) {
  FFmpegPair theirs(kBlend, AV_PIX_FMT_GBRAP);
  for (auto _ : state) theirs.Run();
  state.counters["fps"] =
      benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OursComposite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFmpegOverlay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursMix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFmpegBlend)->Unit(benchmark::kMillisecond);

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

template <class Ours>
void Ratio(const char* name, Ours& ours, FFmpegPair& theirs) {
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
  std::printf("ratio %-10s %.3f (goal <= 1.0)  ours %.0f fps, FFmpeg %.0f fps\n", name,
              bestOurs / bestTheirs, kFrames / bestOurs, kFrames / bestTheirs);
}

}  // namespace

// The better of five alternating runs of each, in process time.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  {
    OurComposite ours;
    FFmpegPair theirs(kOverlay, AV_PIX_FMT_BGRA);
    Ratio("composite", ours, theirs);
  }
  {
    OurMix ours;
    FFmpegPair theirs(kBlend, AV_PIX_FMT_GBRAP);
    Ratio("mix", ours, theirs);
  }
  benchmark::Shutdown();
  return 0;
}
