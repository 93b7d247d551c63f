// A minute of NTSC and of PAL DV drawn through the movie wrapper into a
// 32-bit pixel map, against libavcodec decoding the same frames plus
// libswscale converting them to BGRA on one thread, in the same run. The
// goal is a ratio of at most 1.1 for each standard; main prints the ratios
// (medians of five alternating runs, in process and in wall time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "media/movie/MovieCalls.h"
#include "media/codec/NLNoxDVCodec.h"
#include "media/NLPixMap.h"
#include "media/movie/NLQTMovie.h"
#include "movie/DVCodecComponents.h"
#include "support/MakeMedia.h"
#include "support/TempFolder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kDistinct = 25;  // distinct frames, cycled through the minute

struct Standard {
  bool pal;
  int height;
  int frames;  // one minute
  size_t frameBytes;
};
constexpr Standard kNTSC{false, 480, 1798, 120000};
constexpr Standard kPAL{true, 576, 1500, 144000};

// The scratch folder, removed when the benchmark ends.
std::string Scratch() {
  static const testsupport::TempFolder folder("mq-wrapper-bench", "/tmp");
  return folder.ok() ? folder.path() : "/tmp";
}

// FFmpeg's DV frames of its test picture, and a movie file playing them
// over and over for a minute (the same bytes referred to again).
struct Fixture {
  std::vector<std::vector<uint8_t>> frames;
  std::unique_ptr<NLQTMovie> movie;
  MovieTime frameDuration = 0;
};

Fixture& FixtureFor(const Standard& s) {
  // Kept to the end of the process: the movie layer's own tables go first.
  static Fixture* fixtures = new Fixture[2];
  Fixture& f = fixtures[s.pal];
  if (f.movie) return f;
  const std::string raw = Scratch() + (s.pal ? "/pal.dv" : "/ntsc.dv");
  if (!testsupport::MakeMedia(raw, testsupport::DVMovie(s.pal ? testsupport::kPAL : testsupport::kNTSC)
                                        .Frames(kDistinct)
                                        .Format("dv"))) {
    std::fprintf(stderr, "ffmpeg could not make the DV frames\n");
    std::exit(1);
  }
  std::ifstream in(raw, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
  for (size_t at = 0; at + s.frameBytes <= bytes.size(); at += s.frameBytes)
    f.frames.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + s.frameBytes));

  const std::string path = Scratch() + (s.pal ? "/pal.mov" : "/ntsc.mov");
  FSSpec spec;
  PathToFSSpec(path, &spec);
  int16_t ref = 0;
  Movie m = nullptr;
  CreateMovieFile(&spec, FOUR_CHAR("MNTQ"), 0, createMovieFileDeleteCurFile, &ref, &m);
  const TimeScale scale = s.pal ? 600 : 2997;
  f.frameDuration = s.pal ? 24 : 100;
  SetMovieTimeScale(m, scale);
  Track track = NewMovieTrack(m, 720 << 16, s.height << 16, 0);
  Media media = NewTrackMedia(track, VideoMediaType, scale, nullptr, 0);
  auto desc = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
  MakeImageDescriptionForCodec(desc, s.pal ? FOUR_CHAR("dvcp") : FOUR_CHAR("dvc "), 720,
                               int16_t(s.height), 24, 0, int32_t(s.frameBytes));
  BeginMediaEdits(media);
  std::vector<long> offsets;
  for (const std::vector<uint8_t>& frame : f.frames) {
    Handle h = nullptr;
    PtrToHand(frame.data(), &h, Size(frame.size()));
    MovieTime t = 0;
    AddMediaSample(media, h, 0, frame.size(), f.frameDuration,
                   reinterpret_cast<SampleDescriptionHandle>(desc), 1, 0, &t);
    long offset = 0;
    GetMediaSampleReference(media, &offset, nullptr, t, nullptr, nullptr, nullptr, nullptr, 1,
                            nullptr, nullptr);
    offsets.push_back(offset);
    DisposeHandle(h);
  }
  for (int i = int(f.frames.size()); i < s.frames; ++i)
    AddMediaSampleReference(media, offsets[size_t(i) % offsets.size()], s.frameBytes,
                            f.frameDuration, nullptr, 1, 0, nullptr);
  EndMediaEdits(media);
  InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), fixed1);
  int16_t id = movieInDataForkResID;
  AddMovieResource(m, ref, &id, nullptr);
  CloseMovieFile(ref);
  DisposeMovie(m);
  DisposeHandle(reinterpret_cast<Handle>(desc));
  f.movie = std::make_unique<NLQTMovie>(spec, true);
  return f;
}

void WrapperDraw(const Standard& s) {
  Fixture& f = FixtureFor(s);
  static NLPixMap* maps[2] = {new NLPixMap(720, 480, 32), new NLPixMap(720, 576, 32)};
  NLPixMap& map = *maps[s.pal];
  for (int i = 0; i < s.frames; ++i) f.movie->DrawFrameToPixMap(map, nullptr, i * f.frameDuration);
}

struct PlainDecoder {
  AVCodecContext* ctx = nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  SwsContext* sws = nullptr;
  std::vector<uint8_t> padded;
  std::vector<uint8_t> out = std::vector<uint8_t>(720 * 576 * 4);
  PlainDecoder() {
    const AVCodec* c = avcodec_find_decoder(AV_CODEC_ID_DVVIDEO);
    ctx = avcodec_alloc_context3(c);
    ctx->thread_count = 1;
    avcodec_open2(ctx, c, nullptr);
  }
};

void PlainDecode(const Standard& s) {
  Fixture& f = FixtureFor(s);
  static PlainDecoder d;
  for (int i = 0; i < s.frames; ++i) {
    const std::vector<uint8_t>& fr = f.frames[size_t(i) % f.frames.size()];
    d.padded.assign(fr.begin(), fr.end());
    d.padded.resize(fr.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    d.pkt->data = d.padded.data();
    d.pkt->size = int(fr.size());
    avcodec_send_packet(d.ctx, d.pkt);
    avcodec_receive_frame(d.ctx, d.frame);
    d.sws = sws_getCachedContext(d.sws, d.frame->width, d.frame->height,
                                 AVPixelFormat(d.frame->format), 720, s.height, AV_PIX_FMT_BGRA,
                                 SWS_BICUBIC, nullptr, nullptr, nullptr);
    uint8_t* dst[4] = {d.out.data(), nullptr, nullptr, nullptr};
    const int stride[4] = {720 * 4, 0, 0, 0};
    sws_scale(d.sws, d.frame->data, d.frame->linesize, 0, d.frame->height, dst, stride);
    av_frame_unref(d.frame);
  }
}

void BM_WrapperDrawMinute_NTSC(benchmark::State& st) {
  for (auto _ : st) WrapperDraw(kNTSC);
}
void BM_PlainDecodeMinute_NTSC(benchmark::State& st) {
  for (auto _ : st) PlainDecode(kNTSC);
}
void BM_WrapperDrawMinute_PAL(benchmark::State& st) {
  for (auto _ : st) WrapperDraw(kPAL);
}
void BM_PlainDecodeMinute_PAL(benchmark::State& st) {
  for (auto _ : st) PlainDecode(kPAL);
}
BENCHMARK(BM_WrapperDrawMinute_NTSC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDecodeMinute_NTSC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WrapperDrawMinute_PAL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDecodeMinute_PAL)->Unit(benchmark::kMillisecond);

// Process time (all threads), so that threads the wrapper's codec may use
// count against it, and wall time, which they may shorten.
double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
double WallSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Ratios {
  double cpu = 0;
  double wall = 0;
};

// Medians of five alternating runs of each side.
Ratios Ratio(const std::function<void()>& ours, const std::function<void()>& plain) {
  std::vector<double> oursCpu, plainCpu, oursWall, plainWall;
  for (int round = 0; round < 5; ++round) {
    double c0 = CpuSeconds(), w0 = WallSeconds();
    ours();
    double c1 = CpuSeconds(), w1 = WallSeconds();
    plain();
    double c2 = CpuSeconds(), w2 = WallSeconds();
    oursCpu.push_back(c1 - c0);
    plainCpu.push_back(c2 - c1);
    oursWall.push_back(w1 - w0);
    plainWall.push_back(w2 - w1);
  }
  return Ratios{Median(oursCpu) / Median(plainCpu), Median(oursWall) / Median(plainWall)};
}

}  // namespace

int main(int argc, char** argv) {
  movie::RegisterDVCodecComponents();
  movie::RegisterCodecFrameDecoders();
  EngineDVCodec().Open(FOUR_CHAR("dvc "));  // the project's codec, as a document opens it
  benchmark::Initialize(&argc, argv);
  if (benchmark::GetBenchmarkFilter() != "none") benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const Standard* s : {&kNTSC, &kPAL}) {
    const Ratios r = Ratio([s] { WrapperDraw(*s); }, [s] { PlainDecode(*s); });
    std::printf("%s: a minute drawn through the movie wrapper / FFmpeg decode and BGRA "
                "conversion on one thread: process time %.3f, wall time %.3f (goal <= 1.1)\n",
                s->pal ? "PAL" : "NTSC", r.cpu, r.wall);
  }
  return 0;
}
