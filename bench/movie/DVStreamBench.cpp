// The sound of a raw DV stream as it plays: every sample of a 20-second
// NTSC stream (600 frames, 48 kHz stereo, made by FFmpeg) read through the
// movie our reader makes of the file, against libavformat's DV demuxer
// reading the same file's sound, in the same run. The goal is a ratio of at
// most 1.5 (ours decodes each frame's sound from the frame as it is asked
// for; libavformat reads the file once, front to back); main prints it.
// Opening the stream (which reads every frame's sound pack) is measured
// beside it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "movie/DVStreams.h"
#include "movie/DataFiles.h"
#include "movie/Movies.h"
#include "support/MakeMedia.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace {

std::string gPath;

Movie OpenStream() {
  FSSpec spec;
  PathToFSSpec(gPath, &spec);
  int16_t ref = 0;
  Movie m = nullptr;
  if (OpenMovieFile(&spec, &ref, fsRdPerm) == noErr) {
    int16_t id = 0;
    NewMovieFromFile(&m, ref, &id, nullptr, 0, nullptr);
    CloseMovieFile(ref);
  }
  return m;
}

size_t ReadOurSound(Movie m) {
  Media md = GetTrackMedia(GetMovieIndTrackType(m, 1, SoundMediaType, movieTrackMediaType));
  Handle h = NewHandle(0);
  size_t bytes = 0;
  for (MovieTime t = 0; t < GetMediaDuration(md);) {
    long size = 0, count = 0;
    if (GetMediaSample(md, h, 0, &size, t, nullptr, nullptr, nullptr, nullptr, 0, &count,
                       nullptr) != noErr)
      break;
    bytes += size_t(size);
    t += MovieTime(count);
  }
  DisposeHandle(h);
  return bytes;
}

size_t ReadFFmpegSound() {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, gPath.c_str(), av_find_input_format("dv"), nullptr) < 0) return 0;
  avformat_find_stream_info(fmt, nullptr);
  size_t bytes = 0;
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(fmt, pkt) >= 0) {
    if (fmt->streams[pkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
      bytes += size_t(pkt->size);
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  return bytes;
}

void BM_OpenStream(benchmark::State& state) {
  for (auto _ : state) {
    Movie m = OpenStream();
    benchmark::DoNotOptimize(m);
    DisposeMovie(m);
  }
}
BENCHMARK(BM_OpenStream)->Unit(benchmark::kMillisecond);

void BM_OurSound(benchmark::State& state) {
  Movie m = OpenStream();
  for (auto _ : state) benchmark::DoNotOptimize(ReadOurSound(m));
  DisposeMovie(m);
}
BENCHMARK(BM_OurSound)->Unit(benchmark::kMillisecond);

void BM_FFmpegSound(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadFFmpegSound());
}
BENCHMARK(BM_FFmpegSound)->Unit(benchmark::kMillisecond);

double Seconds(size_t (*run)(), int times) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < times; ++i) benchmark::DoNotOptimize(run());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("dvstream-bench-" + std::to_string(getpid())))
          .string();
  std::filesystem::create_directories(folder);
  gPath = folder + "/stream.dv";
  if (!testsupport::MakeMedia(gPath, testsupport::DVStream().Seconds("20"))) {
    std::fprintf(stderr, "ffmpeg could not make the stream\n");
    return 1;
  }
  av_log_set_level(AV_LOG_ERROR);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();

  static Movie movie = OpenStream();
  const double ours = Seconds([] { return ReadOurSound(movie); }, 5);
  const double theirs = Seconds(ReadFFmpegSound, 5);
  std::printf("sound of a DV stream, ours / libavformat: %.2f (goal <= 1.5)\n", ours / theirs);
  DisposeMovie(movie);
  movie::CloseAllDataFiles();
  std::filesystem::remove_all(folder);
  return 0;
}
