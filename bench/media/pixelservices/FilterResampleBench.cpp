// The filter and resampling pixel services against FFmpeg's filters doing
// the same work on frames of the same size, one thread each, every graph
// built once outside the timed loops:
// - the feathered (Gaussian) matte of a 720 x 480 8-bit map against gblur
//   of a 720 x 480 grey frame (sigma 3);
// - the box filter of a 720 x 480 8-bit map, half-width 2, against boxblur
//   of a grey frame with luma radius 2, one pass;
// - the float-rectangle resample of a 360 x 240 32-bit map into a 720 x 480
//   one against scale with bilinear filtering from 360 x 240 to 720 x 480
//   on B, G, R, A frames;
// - the warp through coordinate maps that make the same doubling, bilinear,
//   against the same scale.
// Goals: ratio <= 1.0 for the matte and the box filter, <= 1.5 for the
// resample and the warp.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "graphics/ColorTables.h"
#include "media/pixelservices/FilterServices.h"
#include "media/NLPixMap.h"
#include "media/pixelservices/ResampleServices.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
}

namespace {

constexpr int kWidth = 720, kHeight = 480;
constexpr int kFrames = 30;

uint8_t Pattern(int x, int y, int k) { return uint8_t((x * (k + 2) + y * (5 - k) + ((x ^ y) & 31)) & 255); }

std::unique_ptr<NLPixMap> GreyMap(int w, int h) {
  CTabHandle grey = GetCTable(kGreyTableID);
  auto m = std::make_unique<NLPixMap>(int16_t(w), int16_t(h), 8, grey);
  DisposeCTable(grey);
  m->SetFormatCode(kFormatCode8Bit);
  return m;
}

void Fill(NLPixMap& m, int bytesPerPixel) {
  m.LockPixels();
  MQBufferDescriptor d;
  m.GetBufferDescriptor(d);
  for (int y = 0; y < d.bottom; ++y)
    for (int x = 0; x < d.right; ++x)
      for (int k = 0; k < bytesPerPixel; ++k)
        d.base[y * d.rowBytes + x * bytesPerPixel + k] = Pattern(x, y, k);
  m.UnlockPixels();
}

// A one-input graph fed the same frame again and again.
class FFmpegFilter {
 public:
  FFmpegFilter(const std::string& filter, AVPixelFormat format, int w, int h) {
    graph_ = avfilter_graph_alloc();
    graph_->nb_threads = 1;
    char args[256];
    std::snprintf(args, sizeof args,
                  "video_size=%dx%d:pix_fmt=%d:time_base=1/1000000:pixel_aspect=1/1", w, h,
                  int(format));
    if (avfilter_graph_create_filter(&src_, avfilter_get_by_name("buffer"), "in", args, nullptr,
                                     graph_) < 0 ||
        avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr,
                                     nullptr, graph_) < 0)
      std::abort();
    AVFilterInOut* outputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = src_;
    AVFilterInOut* inputs = avfilter_inout_alloc();
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    if (avfilter_graph_parse_ptr(graph_, filter.c_str(), &inputs, &outputs, nullptr) < 0 ||
        avfilter_graph_config(graph_, nullptr) < 0)
      std::abort();
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    frame_ = av_frame_alloc();
    frame_->format = format;
    frame_->width = w;
    frame_->height = h;
    if (av_frame_get_buffer(frame_, 0) < 0) std::abort();
    const int bpp = format == AV_PIX_FMT_BGRA ? 4 : 1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w * bpp; ++x)
        frame_->data[0][size_t(y) * frame_->linesize[0] + x] = Pattern(x / bpp, y, x % bpp);
    out_ = av_frame_alloc();
  }
  ~FFmpegFilter() {
    av_frame_free(&frame_);
    av_frame_free(&out_);
    avfilter_graph_free(&graph_);
  }
  void Run() {
    for (int i = 0; i < kFrames; ++i) {
      frame_->pts = pts_++;
      if (av_buffersrc_add_frame_flags(src_, frame_, AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
          av_buffersink_get_frame(sink_, out_) < 0)
        std::abort();
      benchmark::DoNotOptimize(out_->data[0]);
      av_frame_unref(out_);
    }
  }

 private:
  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* src_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVFrame* out_ = nullptr;
  int64_t pts_ = 0;
};

class OurMatte {
 public:
  OurMatte() : map_(GreyMap(kWidth, kHeight)) {}
  void Run() {
    const float size = 3.0f;
    for (int i = 0; i < kFrames; ++i)
      if (HostMatteFilter(map_.get(), &size, 0, kFilterFeathered, 0, nullptr) != 0) std::abort();
  }

 private:
  std::unique_ptr<NLPixMap> map_;
};

// Each frame filters the same picture: a copy of it is put back first (as
// FFmpeg writes a new frame from the kept one).
class OurBox {
 public:
  OurBox() : pristine_(GreyMap(kWidth, kHeight)), map_(GreyMap(kWidth, kHeight)) {
    Fill(*pristine_, 1);
  }
  void Run() {
    const float size = 2.0f;
    MQBufferDescriptor from, to;
    pristine_->GetBufferDescriptor(from);
    map_->GetBufferDescriptor(to);
    for (int i = 0; i < kFrames; ++i) {
      std::memcpy(to.base, from.base, size_t(from.rowBytes) * kHeight);
      if (HostMatteFilter(map_.get(), &size, 0, kFilterPlain, 0, nullptr) != 0) std::abort();
    }
  }

 private:
  std::unique_ptr<NLPixMap> pristine_, map_;
};

class OurResample {
 public:
  OurResample()
      : source_(std::make_unique<NLPixMap>(int16_t(kWidth / 2), int16_t(kHeight / 2), 32)),
        out_(std::make_unique<NLPixMap>(int16_t(kWidth), int16_t(kHeight), 32)) {
    Fill(*source_, 4);
  }
  void Run() {
    const HostFloatRect all{0, 0, float(kWidth), float(kHeight)};
    for (int i = 0; i < kFrames; ++i)
      if (HostResample(out_.get(), source_.get(), &all) != 0) std::abort();
  }

 private:
  std::unique_ptr<NLPixMap> source_, out_;
};

class OurWarp {
 public:
  OurWarp()
      : source_(std::make_unique<NLPixMap>(int16_t(kWidth / 2), int16_t(kHeight / 2), 32)),
        out_(std::make_unique<NLPixMap>(int16_t(kWidth), int16_t(kHeight), 32)),
        ys_(size_t(kWidth) * kHeight),
        xs_(size_t(kWidth) * kHeight) {
    Fill(*source_, 4);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        ys_[size_t(y) * kWidth + size_t(x)] = float(y) * 0.5f;
        xs_[size_t(y) * kWidth + size_t(x)] = float(x) * 0.5f;
      }
  }
  void Run() {
    for (int i = 0; i < kFrames; ++i)
      if (HostWarpByCoordinateMaps(ys_.data(), xs_.data(), -1, -1, 1, 0, source_.get(),
                                   out_.get()) != 0)
        std::abort();
  }

 private:
  std::unique_ptr<NLPixMap> source_, out_;
  std::vector<float> ys_, xs_;
};

const char* const kGblur = "gblur=sigma=3:steps=1";
const char* const kBoxblur = "boxblur=luma_radius=2:luma_power=1";
const char* const kScale = "scale=720:480:flags=bilinear";

template <class Ours>
void Time(benchmark::State& state) {
  Ours ours;
  for (auto _ : state) ours.Run();
  state.counters["fps"] =
      benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}
void Theirs(benchmark::State& state, const char* filter, AVPixelFormat format, int w, int h) {
  FFmpegFilter theirs(filter, format, w, h);
  for (auto _ : state) theirs.Run();
  state.counters["fps"] =
      benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_TEMPLATE(Time, OurMatte)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Theirs, gblur, kGblur, AV_PIX_FMT_GRAY8, kWidth, kHeight)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Time, OurBox)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Theirs, boxblur, kBoxblur, AV_PIX_FMT_GRAY8, kWidth, kHeight)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Time, OurResample)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Time, OurWarp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Theirs, scale, kScale, AV_PIX_FMT_BGRA, kWidth / 2, kHeight / 2)
    ->Unit(benchmark::kMillisecond);

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The better of five alternating runs of each, in process time.
template <class Ours>
void Ratio(const char* name, const char* filter, AVPixelFormat format, int w, int h, double goal) {
  Ours ours;
  FFmpegFilter theirs(filter, format, w, h);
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
  std::printf("ratio %-9s %.3f (goal <= %.1f)  ours %.0f fps, FFmpeg %.0f fps\n", name,
              bestOurs / bestTheirs, goal, kFrames / bestOurs, kFrames / bestTheirs);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  Ratio<OurMatte>("matte", kGblur, AV_PIX_FMT_GRAY8, kWidth, kHeight, 1.0);
  Ratio<OurBox>("box", kBoxblur, AV_PIX_FMT_GRAY8, kWidth, kHeight, 1.0);
  Ratio<OurResample>("resample", kScale, AV_PIX_FMT_BGRA, kWidth / 2, kHeight / 2, 1.5);
  Ratio<OurWarp>("warp", kScale, AV_PIX_FMT_BGRA, kWidth / 2, kHeight / 2, 1.5);
  benchmark::Shutdown();
  return 0;
}
