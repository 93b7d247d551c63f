// DV through our codec layer against plain libavcodec loops over the same
// frames, in the same run: drawing every frame of a 60-second movie into a
// 32-bit world (NTSC and PAL), and compressing 60 seconds of 32-bit frames
// to DV. The goal is a ratio of at most 1.1 for each; main prints them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/GWorld.h"
#include "movie/FrameDecoder.h"
#include "movie/ImageCompression.h"
#include "movie/Movies.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace {

// Frame i of a minute uses entry i % kDistinct, so frame 30 shows picture 5 again and a minute
// needs only 25 pictures and 25 compressed frames in memory.
constexpr int kDistinct = 25;  // distinct frames, cycled through the minute

// What differs between the two kinds of DV. The flag pal also serves as the index, 0 or 1, into
// the static arrays of fixtures, movies, worlds and encoders, so those arrays must list NTSC
// first. The frame counts are 60 x 29.97 = 1798 (rounded down) and 60 x 25 = 1500.
struct Standard {
  bool pal;
  int height;
  int frames;  // one minute
  CodecType type;
  AVPixelFormat planar;
};
constexpr Standard kNTSC{false, 480, 1798, kDVCNTSCCodecType, AV_PIX_FMT_YUV411P};
constexpr Standard kPAL{true, 576, 1500, kDVCPALCodecType, AV_PIX_FMT_YUV420P};

// A Rect is ordered top, left, bottom, right, which is why the height comes before the width.
GWorldPtr NewWorld32(int w, int h) {
  GWorldPtr world = nullptr;
  Rect r{0, 0, int16_t(h), int16_t(w)};
  NewGWorld(&world, 32, &r, nullptr, nullptr, 0);
  return world;
}

// Fills the picture with gradients that wrap at 256, in the byte order blue, green, red, alpha
// that the plain loops name as AV_PIX_FMT_BGRA. The seed moves blue by 9 and green by 1 per
// picture: at x = 10, y = 0, seed 2 gives blue 28 and green 2. Rows are found through the row
// bytes, since a row may be longer than four bytes a pixel.
void Paint(GWorldPtr world, int seed) {
  PixMapHandle pm = GetGWorldPixMap(world);
  Rect b = (*pm)->bounds;
  for (int y = 0; y < b.bottom; ++y) {
    uint8_t* row = reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm)) + size_t(y) * GetPixRowBytes(pm);
    for (int x = 0; x < b.right; ++x) {
      row[4 * x] = uint8_t(x + seed * 9);
      row[4 * x + 1] = uint8_t(y * 3 + seed);
      row[4 * x + 2] = uint8_t((x * y) >> 7);
      row[4 * x + 3] = 255;
    }
  }
}

// The source pictures and their DV frames (made by our compressor once).
struct Fixture {
  // pictures[i] is the source of frames[i], so both must keep the same length and order. The one
  // description serves all the frames.
  std::vector<GWorldPtr> pictures;
  std::vector<std::vector<uint8_t>> frames;
  ImageDescriptionHandle desc = nullptr;
};

// Builds the fixture at the first call for a standard and hands back the same one afterwards; a
// non-empty list of frames is the sign that it is built. The worlds stay alive because the encode
// loops read them again.
Fixture& FixtureFor(const Standard& s) {
  static Fixture fixtures[2];
  Fixture& f = fixtures[s.pal];
  if (!f.frames.empty()) return f;
  f.desc = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
  for (int i = 0; i < kDistinct; ++i) {
    GWorldPtr w = NewWorld32(720, s.height);
    Paint(w, i);
    // The compressor writes through a bare pointer, so the buffer has its full room before the
    // call and is cut to the size reported in the description afterwards. Without the cut, the
    // unused tail would be passed on as part of the frame.
    std::vector<uint8_t> frame(144000);
    CompressImage(GetGWorldPixMap(w), nullptr, codecNormalQuality, s.type, f.desc,
                  reinterpret_cast<Ptr>(frame.data()));
    frame.resize(size_t((*f.desc)->dataSize));
    f.pictures.push_back(w);
    f.frames.push_back(std::move(frame));
  }
  return f;
}

// ---- decode: the movie layer's decoder seam vs decode-and-convert

void OurDecode(const Standard& s) {
  Fixture& f = FixtureFor(s);
  // Each standard has a world of its own height, kept between calls so that making worlds is not
  // measured for every minute.
  static GWorldPtr world = NewWorld32(720, 576);
  static GWorldPtr worldN = NewWorld32(720, 480);
  GWorldPtr w = s.pal ? world : worldN;
  PixMapHandle pm = GetGWorldPixMap(w);
  movie::ImageDecoder* dec = movie::ImageDecoderRegistry::Shared().Find(s.type);
  for (int i = 0; i < s.frames; ++i) {
    const std::vector<uint8_t>& fr = f.frames[size_t(i % kDistinct)];
    dec->Decode(fr.data(), fr.size(), f.desc, true, **pm, (*pm)->bounds);
  }
}

// The baseline's decoder, opened once and used for both standards. A thread count of 0 lets
// libavcodec choose the number. Slice threads split the work within a frame; frame threads would
// hold back the first frames, and the loop below expects a picture after each packet.
struct PlainDecoder {
  AVCodecContext* ctx = nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  SwsContext* sws = nullptr;
  std::vector<uint8_t> padded;
  PlainDecoder() {
    const AVCodec* c = avcodec_find_decoder(AV_CODEC_ID_DVVIDEO);
    ctx = avcodec_alloc_context3(c);
    ctx->thread_count = 0;
    ctx->thread_type = FF_THREAD_SLICE;
    avcodec_open2(ctx, c, nullptr);
  }
};

void PlainDecode(const Standard& s) {
  Fixture& f = FixtureFor(s);
  static PlainDecoder d;
  static std::vector<uint8_t> out(720 * 576 * 4);
  for (int i = 0; i < s.frames; ++i) {
    const std::vector<uint8_t>& fr = f.frames[size_t(i % kDistinct)];
    // libavcodec may read past the end of a packet, so the data is copied and followed by zeroed
    // padding. The packet's size leaves the padding out.
    d.padded.assign(fr.begin(), fr.end());
    d.padded.resize(fr.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    d.pkt->data = d.padded.data();
    d.pkt->size = int(fr.size());
    avcodec_send_packet(d.ctx, d.pkt);
    avcodec_receive_frame(d.ctx, d.frame);
    // The context is kept while sizes and formats stay the same and made again when the other
    // standard comes, so one decoder object can serve both.
    d.sws = sws_getCachedContext(d.sws, d.frame->width, d.frame->height,
                                 AVPixelFormat(d.frame->format), 720, s.height, AV_PIX_FMT_BGRA,
                                 SWS_BICUBIC, nullptr, nullptr, nullptr);
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    const int stride[4] = {720 * 4, 0, 0, 0};
    sws_scale(d.sws, d.frame->data, d.frame->linesize, 0, d.frame->height, dst, stride);
    av_frame_unref(d.frame);
  }
}

// ---- the same minute as a movie file drawn frame by frame by the movie
// layer (its samples read from the file, its box painted black first)

struct MinuteMovie {
  // A non-null movie marks the entry as built. The file reference and path are kept for main,
  // which closes and deletes the file; frameDuration is in units of the movie's time scale.
  Movie movie = nullptr;
  int16_t ref = 0;
  std::string path;
  MovieTime frameDuration = 0;
};

// Builds the movie file at the first call for a standard. Only the 25 distinct frames are written
// as data; the later samples point at the same bytes, so the file stays small while the movie
// lasts the full minute.
MinuteMovie& MovieFor(const Standard& s) {
  static MinuteMovie movies[2];
  MinuteMovie& mm = movies[s.pal];
  if (mm.movie) return mm;
  Fixture& f = FixtureFor(s);
  mm.path = std::string("/tmp/mq-codecs-bench-") + (s.pal ? "pal" : "ntsc") + ".mov";
  FSSpec spec;
  PathToFSSpec(mm.path, &spec);
  CreateMovieFile(&spec, FOUR_CHAR("MNTQ"), 0, createMovieFileDeleteCurFile, &mm.ref, &mm.movie);
  // At 2997 units a second and 100 units a frame, NTSC runs at 29.97 frames a second, and its 1798
  // frames last 179800 / 2997 = 59.99 seconds. PAL needs only 25 and 1.
  const TimeScale scale = s.pal ? 25 : 2997;
  mm.frameDuration = s.pal ? 1 : 100;
  SetMovieTimeScale(mm.movie, scale);
  // Track sizes are 16.16 fixed-point numbers, hence the shift.
  Track track = NewMovieTrack(mm.movie, 720 << 16, s.height << 16, 0);
  Media media = NewTrackMedia(track, VideoMediaType, scale, nullptr, 0);
  BeginMediaEdits(media);
  std::vector<long> offsets;
  for (int i = 0; i < kDistinct; ++i) {
    Handle h = nullptr;
    PtrToHand(f.frames[size_t(i)].data(), &h, Size(f.frames[size_t(i)].size()));
    MovieTime t = 0;
    AddMediaSample(media, h, 0, (unsigned long)GetHandleSize(h), mm.frameDuration,
                   reinterpret_cast<SampleDescriptionHandle>(f.desc), 1, 0, &t);
    // Asks where in the file the sample just added at time t lies; the offset is what later
    // references to it need.
    long offset = 0;
    GetMediaSampleReference(media, &offset, nullptr, t, nullptr, nullptr, nullptr, nullptr, 1,
                            nullptr, nullptr);
    offsets.push_back(offset);
    DisposeHandle(h);
  }
  // The rest of the minute refers to the same bytes again.
  for (int i = kDistinct; i < s.frames; ++i)
    AddMediaSampleReference(media, offsets[size_t(i % kDistinct)],
                            (unsigned long)f.frames[size_t(i % kDistinct)].size(), mm.frameDuration,
                            nullptr, 1, 0, nullptr);
  EndMediaEdits(media);
  // Samples in the media do not show until a track edit refers to them. This places the whole
  // media at the track's start at normal speed, and must follow the end of the edits so that the
  // duration covers every sample.
  InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), fixed1);
  int16_t resId = movieInDataForkResID;
  AddMovieResource(mm.movie, mm.ref, &resId, nullptr);
  static GWorldPtr worlds[2] = {NewWorld32(720, 480), NewWorld32(720, 576)};
  SetMovieGWorld(mm.movie, worlds[s.pal], nullptr);
  SetMovieActive(mm.movie, true);
  return mm;
}

// Steps through the movie by setting its time: NTSC frame 30 is at 30 x 100 = 3000. UpdateMovie
// marks the picture as needing to be drawn and MoviesTask does the drawing. Errors are looked at
// after the first frame only, so a failure is printed once a minute drawn and not for every frame.
void MovieDraw(const Standard& s) {
  MinuteMovie& mm = MovieFor(s);
  for (int i = 0; i < s.frames; ++i) {
    SetMovieTimeValue(mm.movie, MovieTime(i) * mm.frameDuration);
    UpdateMovie(mm.movie);
    MoviesTask(mm.movie, 0);
    if (i == 0 && GetMoviesError())
      std::fprintf(stderr, "drawing the movie failed: %d\n", GetMoviesError());
  }
}

// ---- encode: CompressImage vs convert-and-encode

void OurEncode(const Standard& s) {
  // The fixture's own description is passed to the compressor again, so this loop shares it with
  // the decoders and the movie.
  Fixture& f = FixtureFor(s);
  static std::vector<uint8_t> out(144000);
  ImageDescriptionHandle desc = f.desc;
  for (int i = 0; i < s.frames; ++i)
    CompressImage(GetGWorldPixMap(f.pictures[size_t(i % kDistinct)]), nullptr, codecNormalQuality,
                  s.type, desc, reinterpret_cast<Ptr>(out.data()));
}

// The baseline's encoder for one standard. Size, pixel format and time base must be set before
// opening, because the DV encoder accepts only combinations that match a DV profile. The frame's
// format and size likewise come before av_frame_get_buffer, which allocates from them.
struct PlainEncoder {
  AVCodecContext* ctx = nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  SwsContext* sws = nullptr;
  explicit PlainEncoder(const Standard& s) {
    const AVCodec* c = avcodec_find_encoder(AV_CODEC_ID_DVVIDEO);
    ctx = avcodec_alloc_context3(c);
    ctx->width = 720;
    ctx->height = s.height;
    ctx->pix_fmt = s.planar;
    ctx->time_base = s.pal ? AVRational{1, 25} : AVRational{1001, 30000};
    ctx->thread_count = 0;
    ctx->thread_type = FF_THREAD_SLICE;
    avcodec_open2(ctx, c, nullptr);
    frame->format = s.planar;
    frame->width = 720;
    frame->height = s.height;
    av_frame_get_buffer(frame, 0);
  }
};

void PlainEncode(const Standard& s) {
  Fixture& f = FixtureFor(s);
  // An opened encoder is tied to its size and format, so there is one for each standard, in the
  // order the pal index expects.
  static PlainEncoder* encoders[2] = {new PlainEncoder(kNTSC), new PlainEncoder(kPAL)};
  static std::vector<uint8_t> out(144000);
  PlainEncoder& e = *encoders[s.pal];
  for (int i = 0; i < s.frames; ++i) {
    PixMapHandle pm = GetGWorldPixMap(f.pictures[size_t(i % kDistinct)]);
    e.sws = sws_getCachedContext(e.sws, 720, s.height, AV_PIX_FMT_BGRA, 720, s.height, s.planar,
                                 SWS_BICUBIC, nullptr, nullptr, nullptr);
    const uint8_t* src[4] = {reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm)), nullptr, nullptr,
                             nullptr};
    const int stride[4] = {int(GetPixRowBytes(pm)), 0, 0, 0};
    // The encoder may still hold the frame's buffers from the last round. This gives the frame
    // fresh ones in that case, and so must come before its data pointers are handed to the scaler.
    av_frame_make_writable(e.frame);
    sws_scale(e.sws, src, stride, 0, s.height, e.frame->data, e.frame->linesize);
    avcodec_send_frame(e.ctx, e.frame);
    avcodec_receive_packet(e.ctx, e.pkt);
    // Copies the packet out so that the baseline, like CompressImage, ends with the frame in a
    // buffer of the caller.
    std::memcpy(out.data(), e.pkt->data, size_t(e.pkt->size));
    av_packet_unref(e.pkt);
  }
}

void BM_DecodeMinuteOurs_NTSC(benchmark::State& st) {
  for (auto _ : st) OurDecode(kNTSC);
}
void BM_DecodeMinutePlain_NTSC(benchmark::State& st) {
  for (auto _ : st) PlainDecode(kNTSC);
}
void BM_DecodeMinuteOurs_PAL(benchmark::State& st) {
  for (auto _ : st) OurDecode(kPAL);
}
void BM_DecodeMinutePlain_PAL(benchmark::State& st) {
  for (auto _ : st) PlainDecode(kPAL);
}
void BM_DrawMovieMinute_NTSC(benchmark::State& st) {
  for (auto _ : st) MovieDraw(kNTSC);
}
void BM_DrawMovieMinute_PAL(benchmark::State& st) {
  for (auto _ : st) MovieDraw(kPAL);
}
BENCHMARK(BM_DrawMovieMinute_NTSC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawMovieMinute_PAL)->Unit(benchmark::kMillisecond);
void BM_EncodeMinuteOurs_NTSC(benchmark::State& st) {
  for (auto _ : st) OurEncode(kNTSC);
}
void BM_EncodeMinutePlain_NTSC(benchmark::State& st) {
  for (auto _ : st) PlainEncode(kNTSC);
}
void BM_EncodeMinuteOurs_PAL(benchmark::State& st) {
  for (auto _ : st) OurEncode(kPAL);
}
void BM_EncodeMinutePlain_PAL(benchmark::State& st) {
  for (auto _ : st) PlainEncode(kPAL);
}
BENCHMARK(BM_DecodeMinuteOurs_NTSC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMinutePlain_NTSC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMinuteOurs_PAL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMinutePlain_PAL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeMinuteOurs_NTSC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeMinutePlain_NTSC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeMinuteOurs_PAL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeMinutePlain_PAL)->Unit(benchmark::kMillisecond);

// The better of three runs of each, alternating, as a ratio of the process
// time they take (all threads): steadier than wall time on a busy machine,
// and both sides decode and encode with the same slice threads.
double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Each round times ours and then plain, with t1 closing one and opening the other. Set-up done at
// first use falls in the first round, and taking the minimum keeps it out of the result. Times of
// 2.4, 2.0 and 2.1 against 2.0, 2.1 and 1.9 give 2.0 / 1.9 = 1.05.
double Ratio(const std::function<void()>& ours, const std::function<void()>& plain) {
  double bestOurs = 1e30, bestPlain = 1e30;
  for (int round = 0; round < 3; ++round) {
    const double t0 = CpuSeconds();
    ours();
    const double t1 = CpuSeconds();
    plain();
    const double t2 = CpuSeconds();
    bestOurs = std::min(bestOurs, t1 - t0);
    bestPlain = std::min(bestPlain, t2 - t1);
  }
  return bestOurs / bestPlain;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before any benchmark, since OurDecode looks its decoder up in the shared registry.
  movie::RegisterCodecFrameDecoders();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("ratio decode NTSC minute into a 32-bit world: %.3f (goal <= 1.1)\n",
              Ratio([] { OurDecode(kNTSC); }, [] { PlainDecode(kNTSC); }));
  std::printf("ratio decode PAL minute into a 32-bit world:  %.3f (goal <= 1.1)\n",
              Ratio([] { OurDecode(kPAL); }, [] { PlainDecode(kPAL); }));
  // The movie is set against the plain decode loop, so reading samples and painting the box count
  // on our side only.
  std::printf("ratio draw NTSC movie minute through the movie layer: %.3f (goal <= 1.1)\n",
              Ratio([] { MovieDraw(kNTSC); }, [] { PlainDecode(kNTSC); }));
  std::printf("ratio draw PAL movie minute through the movie layer:  %.3f (goal <= 1.1)\n",
              Ratio([] { MovieDraw(kPAL); }, [] { PlainDecode(kPAL); }));
  std::printf("ratio compress NTSC minute to DV:             %.3f (goal <= 1.1)\n",
              Ratio([] { OurEncode(kNTSC); }, [] { PlainEncode(kNTSC); }));
  std::printf("ratio compress PAL minute to DV:              %.3f (goal <= 1.1)\n",
              Ratio([] { OurEncode(kPAL); }, [] { PlainEncode(kPAL); }));
  // The ratios above have already built both movies, so MovieFor only hands them back here. Each
  // movie is disposed of before its file is closed, and the file is deleted last.
  for (bool pal : {false, true}) {
    MinuteMovie& mm = MovieFor(pal ? kPAL : kNTSC);
    DisposeMovie(mm.movie);
    CloseMovieFile(mm.ref);
    std::remove(mm.path.c_str());
  }
  benchmark::Shutdown();
  return 0;
}
