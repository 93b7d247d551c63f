// Opening a one-hour NTSC DV movie (107,892 pictures, 48 kHz stereo sound
// in a chunk a frame) through our reader, against libavformat opening and
// probing the same file, in the same run. The goal is a ratio of at most 1;
// main prints it. The file's index refers every picture to one DV frame and
// every sound chunk to one block, so it is made without encoding an hour of
// video.
//
// Then the peak memory of opening a ten-hour movie of the same kind: each
// open runs in a process of its own (this program, started again with
// --peak), whose high-water mark less that of a process that opens nothing
// is what the open cost; libavformat's open and probe of the same file is
// measured the same way beside it.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "movie/Movies.h"
#include "support/TempFolder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

constexpr int kFrames = 107892;  // one hour at 29.97 frames a second
constexpr int kTenHours = 10 * kFrames;
constexpr size_t kFrameSize = 120000;

std::string gFolder;
std::string gPath;
std::string gTenHourPath;

// One NTSC DV frame of a grey picture from libavcodec's encoder.
std::vector<uint8_t> OneDVFrame() {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVVIDEO);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->width = 720;
  ctx->height = 480;
  ctx->pix_fmt = AV_PIX_FMT_YUV411P;
  ctx->time_base = AVRational{1001, 30000};
  std::vector<uint8_t> out;
  if (avcodec_open2(ctx, codec, nullptr) == 0) {
    AVFrame* frame = av_frame_alloc();
    frame->format = ctx->pix_fmt;
    frame->width = 720;
    frame->height = 480;
    av_frame_get_buffer(frame, 0);
    for (int p = 0; p < 3; ++p) {
      const int rows = 480;
      for (int y = 0; y < rows; ++y)
        std::memset(frame->data[p] + y * frame->linesize[p], 128, size_t(frame->linesize[p]));
    }
    AVPacket* pkt = av_packet_alloc();
    if (avcodec_send_frame(ctx, frame) == 0 && avcodec_receive_packet(ctx, pkt) == 0) {
      out.assign(pkt->data, pkt->data + pkt->size);
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
  }
  avcodec_free_context(&ctx);
  return out;
}

// A DV movie of `frames` pictures and their sound at `path`.
bool MakeMovie(const std::string& path, int frames, const std::vector<uint8_t>& dv) {
  FSSpec spec;
  PathToFSSpec(path, &spec);
  int16_t ref = 0;
  Movie m = nullptr;
  if (CreateMovieFile(&spec, FOUR_CHAR("MNTQ"), 0, createMovieFileDeleteCurFile, &ref, &m) != noErr)
    return false;
  SetMovieTimeScale(m, 2997);

  Track video = NewMovieTrack(m, 720 << 16, 480 << 16, kNoVolume);
  Media vm = NewTrackMedia(video, VideoMediaType, 2997, nullptr, 0);
  auto id = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
  (**id).idSize = sizeof(ImageDescription);
  (**id).cType = FOUR_CHAR("dvc ");
  (**id).dataRefIndex = 1;
  (**id).width = 720;
  (**id).height = 480;
  (**id).hRes = (**id).vRes = 0x00480000;
  (**id).frameCount = 1;
  (**id).depth = 24;
  (**id).clutID = -1;
  Handle frame = NewHandle(Size(dv.size()));
  std::memcpy(*frame, dv.data(), dv.size());
  BeginMediaEdits(vm);
  AddMediaSample(vm, frame, 0, dv.size(), 100, reinterpret_cast<SampleDescriptionHandle>(id), 1, 0,
                 nullptr);
  long at = 0;
  GetMediaSampleReference(vm, &at, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 1, nullptr,
                          nullptr);
  for (int i = 1; i < frames; ++i)
    AddMediaSampleReference(vm, at, kFrameSize, 100, nullptr, 1, 0, nullptr);
  EndMediaEdits(vm);
  InsertMediaIntoTrack(video, 0, 0, frames * 100, fixed1);

  Track sound = NewMovieTrack(m, 0, 0, kFullVolume);
  Media sm = NewTrackMedia(sound, SoundMediaType, 48000, nullptr, 0);
  auto sd = reinterpret_cast<SoundDescriptionHandle>(NewHandleClear(sizeof(SoundDescription)));
  (**sd).descSize = sizeof(SoundDescription);
  (**sd).dataFormat = FOUR_CHAR("twos");
  (**sd).dataRefIndex = 1;
  (**sd).numChannels = 2;
  (**sd).sampleSize = 16;
  (**sd).sampleRate = 48000u << 16;
  Handle pcm = NewHandleClear(1602 * 4);
  BeginMediaEdits(sm);
  AddMediaSample(sm, pcm, 0, 1602 * 4, 1, reinterpret_cast<SampleDescriptionHandle>(sd), 1602, 0,
                 nullptr);
  long block = 0;
  GetMediaSampleReference(sm, &block, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 1, nullptr,
                          nullptr);
  long total = 1602;
  for (int i = 1; i < frames; ++i) {
    const long n = (i % 5 == 0) ? 1602 : 1601;  // 8008 sample frames every five pictures
    AddMediaSampleReference(sm, block, unsigned(n * 4), 1, nullptr, n, 0, nullptr);
    total += n;
  }
  EndMediaEdits(sm);
  InsertMediaIntoTrack(sound, 0, 0, MovieTime(total), fixed1);

  const bool ok = AddMovieResource(m, ref, nullptr, nullptr) == noErr;
  CloseMovieFile(ref);
  DisposeMovie(m);
  for (Handle h : {frame, pcm, reinterpret_cast<Handle>(id), reinterpret_cast<Handle>(sd)})
    DisposeHandle(h);
  MoviesResetForTests();
  return ok;
}

bool MakeMovies(const testsupport::TempFolder& folder) {
  if (!folder.ok()) return false;
  gFolder = folder.path();
  gPath = gFolder + "/hour.mov";
  gTenHourPath = gFolder + "/ten-hours.mov";
  const std::vector<uint8_t> dv = OneDVFrame();
  return dv.size() == kFrameSize && MakeMovie(gPath, kFrames, dv) &&
         MakeMovie(gTenHourPath, kTenHours, dv);
}

// Ours: open, read the movie, find the last picture, close.
void OpenOurs(const std::string& path, int frames) {
  FSSpec spec;
  PathToFSSpec(path, &spec);
  int16_t ref = 0;
  OpenMovieFile(&spec, &ref, fsRdPerm);
  Movie m = nullptr;
  NewMovieFromFile(&m, ref, nullptr, nullptr, 0, nullptr);
  CloseMovieFile(ref);
  Media vm = GetTrackMedia(GetMovieIndTrackType(m, 1, VideoMediaType, movieTrackMediaType));
  long offset = 0;
  GetMediaSampleReference(vm, &offset, nullptr, GetMediaDuration(vm) - 1, nullptr, nullptr, nullptr,
                          nullptr, 1, nullptr, nullptr);
  if (GetMediaSampleCount(vm) != frames) std::abort();
  DisposeMovie(m);
  MoviesResetForTests();  // closes the cached file, so every run opens it afresh
}

// libavformat: open and probe the streams.
void OpenLibav(const std::string& path) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) != 0) std::abort();
  avformat_find_stream_info(fmt, nullptr);
  if (fmt->nb_streams < 2) std::abort();
  avformat_close_input(&fmt);
}

void BM_OpenHourMovie(benchmark::State& state) {
  for (auto _ : state) OpenOurs(gPath, kFrames);
}
void BM_LibavformatOpenAndProbe(benchmark::State& state) {
  for (auto _ : state) OpenLibav(gPath);
}
BENCHMARK(BM_OpenHourMovie)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibavformatOpenAndProbe)->Unit(benchmark::kMillisecond);

// The better of five runs of each, alternating, as a ratio.
double Ratio(const std::function<void()>& ours, const std::function<void()>& plain) {
  double bestOurs = 1e9, bestPlain = 1e9;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    ours();
    const auto t1 = std::chrono::steady_clock::now();
    plain();
    const auto t2 = std::chrono::steady_clock::now();
    bestOurs = std::min(bestOurs, std::chrono::duration<double>(t1 - t0).count());
    bestPlain = std::min(bestPlain, std::chrono::duration<double>(t2 - t1).count());
  }
  return bestOurs / bestPlain;
}

// The process's high-water mark of resident memory, in bytes.
uint64_t PeakResident() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  uint64_t kb = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::sscanf(line, "VmHWM: %lu kB", &kb) == 1) break;
  }
  std::fclose(f);
  return kb * 1024;
}

// In a process of its own: open the file as `what` says ("ours",
// "libav" or "none") and print the high-water mark.
int PeakChild(const std::string& what, const std::string& path, int frames) {
  if (what == "ours") OpenOurs(path, frames);
  if (what == "libav") OpenLibav(path);
  std::printf("%llu\n", static_cast<unsigned long long>(PeakResident()));
  return 0;
}

uint64_t PeakOf(const std::string& what) {
  const std::string cmd = "/proc/" + std::to_string(getpid()) + "/exe --peak " + what + " '" +
                          gTenHourPath + "' " + std::to_string(kTenHours);
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return 0;
  unsigned long long bytes = 0;
  if (std::fscanf(p, "%llu", &bytes) != 1) bytes = 0;
  pclose(p);
  return bytes;
}

// The median of five measures of each, so one unlucky run does not decide.
void ReportPeakMemory() {
  std::vector<double> ours, libav;
  for (int i = 0; i < 5; ++i) {
    const double none = double(PeakOf("none"));
    ours.push_back(double(PeakOf("ours")) - none);
    libav.push_back(double(PeakOf("libav")) - none);
  }
  std::sort(ours.begin(), ours.end());
  std::sort(libav.begin(), libav.end());
  const double o = ours[2], l = libav[2];
  std::printf(
      "peak memory opening a ten-hour DV movie (%d pictures and %d sound chunks): ours %.1f MB "
      "(%.1f bytes a "
      "sample), libavformat open and probe %.1f MB, ratio %.3f\n",
      kTenHours, kTenHours, o / 1e6, o / (2.0 * kTenHours), l / 1e6, l > 0 ? o / l : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  av_log_set_level(AV_LOG_ERROR);
  if (argc == 5 && std::string(argv[1]) == "--peak")
    return PeakChild(argv[2], argv[3], std::atoi(argv[4]));
  const testsupport::TempFolder folder("movie-bench", std::filesystem::temp_directory_path());
  if (!MakeMovies(folder)) {
    std::fprintf(stderr, "could not make the movies\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf(
      "ratio open a one-hour DV movie against libavformat open and probe: %.3f (goal <= 1)\n",
      Ratio([] { OpenOurs(gPath, kFrames); }, [] { OpenLibav(gPath); }));
  ReportPeakMemory();
  benchmark::Shutdown();
  return 0;
}
