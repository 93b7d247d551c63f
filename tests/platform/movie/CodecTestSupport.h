#pragma once
// Fixtures of the codec tests: test pictures in 32-bit worlds, and frames
// encoded and decoded by libavcodec and libswscale directly (the plain
// library, without our layer), to compare our results with. The libraries'
// functions are reached through the program's loader of them (Av()), so a
// test program links none of them and only its tests that code load them.
#include <cstdint>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/GWorld.h"
#include "movie/CodecLibraries.h"

namespace codectest {

// A 32-bit world filled with a picture that has flat areas, sharp edges and
// smooth gradients; `seed` moves it so frames differ.
inline GWorldPtr MakePatternWorld(int w, int h, int seed = 0) {
  GWorldPtr world = nullptr;
  Rect r{0, 0, int16_t(h), int16_t(w)};
  if (NewGWorld(&world, 32, &r, nullptr, nullptr, 0) != noErr) return nullptr;
  PixMapHandle pm = GetGWorldPixMap(world);
  auto* base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm));
  const int rb = GetPixRowBytes(pm);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = base + size_t(y) * rb;
    for (int x = 0; x < w; ++x) {
      const int bar = (x * 8 / w + seed) % 8;
      uint8_t b = (bar & 1) ? 200 : 30, g = (bar & 2) ? 190 : 20, rr = (bar & 4) ? 210 : 40;
      if (y > h / 2) {  // lower half: gradients
        b = uint8_t((x * 255) / w);
        g = uint8_t((y * 255) / h);
        rr = uint8_t(((x + y + seed * 16) * 255) / (w + h));
      }
      row[4 * x + 0] = b;
      row[4 * x + 1] = g;
      row[4 * x + 2] = rr;
      row[4 * x + 3] = 255;
    }
  }
  return world;
}

inline std::vector<uint8_t> WorldPixels(GWorldPtr world) {
  PixMapHandle pm = GetGWorldPixMap(world);
  Rect b = (*pm)->bounds;
  const int w = b.right - b.left, h = b.bottom - b.top, rb = GetPixRowBytes(pm);
  std::vector<uint8_t> out(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    std::memcpy(out.data() + size_t(y) * w * 4, GetPixBaseAddr(pm) + size_t(y) * rb, size_t(w) * 4);
  return out;
}

// Peak signal-to-noise ratio of the colour bytes of two BGRA pictures.
inline double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double se = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i % 4 == 3) continue;
    const double d = double(a[i]) - double(b[i]);
    se += d * d;
    ++n;
  }
  if (se == 0) return 99;
  return 10.0 * std::log10(255.0 * 255.0 / (se / double(n)));
}

// One DV frame of a BGRA picture by libavcodec's own encoder.
inline std::vector<uint8_t> EncodeDVWithLibrary(const uint8_t* bgra, int rowBytes, bool pal) {
  const movie::CodecFunctions& av = movie::Av();
  const int w = 720, h = pal ? 576 : 480;
  const AVPixelFormat fmt = pal ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV411P;
  const AVCodec* codec = av.avcodec_find_encoder(AV_CODEC_ID_DVVIDEO);
  AVCodecContext* ctx = av.avcodec_alloc_context3(codec);
  ctx->width = w;
  ctx->height = h;
  ctx->pix_fmt = fmt;
  ctx->time_base = pal ? AVRational{1, 25} : AVRational{1001, 30000};
  std::vector<uint8_t> out;
  if (av.avcodec_open2(ctx, codec, nullptr) == 0) {
    AVFrame* frame = av.av_frame_alloc();
    frame->format = fmt;
    frame->width = w;
    frame->height = h;
    av.av_frame_get_buffer(frame, 0);
    SwsContext* sws =
        av.sws_getCachedContext(nullptr, w, h, AV_PIX_FMT_BGRA, w, h, fmt, SWS_BICUBIC, nullptr,
                                nullptr, nullptr);
    const uint8_t* src[4] = {bgra, nullptr, nullptr, nullptr};
    const int stride[4] = {rowBytes, 0, 0, 0};
    av.sws_scale(sws, src, stride, 0, h, frame->data, frame->linesize);
    AVPacket* pkt = av.av_packet_alloc();
    if (av.avcodec_send_frame(ctx, frame) == 0 && av.avcodec_receive_packet(ctx, pkt) == 0)
      out.assign(pkt->data, pkt->data + pkt->size);
    av.av_packet_free(&pkt);
    av.sws_freeContext(sws);
    av.av_frame_free(&frame);
  }
  av.avcodec_free_context(&ctx);
  return out;
}

// A sample decoded by libavcodec and converted to BGRA of w x h by
// libswscale (bicubic), as a plain decode-and-convert loop does it.
inline std::vector<uint8_t> DecodeWithLibrary(AVCodecID id, const std::vector<uint8_t>& bytes,
                                              int w, int h) {
  const movie::CodecFunctions& av = movie::Av();
  std::vector<uint8_t> out;
  const AVCodec* codec = av.avcodec_find_decoder(id);
  AVCodecContext* ctx = av.avcodec_alloc_context3(codec);
  if (av.avcodec_open2(ctx, codec, nullptr) == 0) {
    std::vector<uint8_t> padded(bytes);
    padded.resize(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    AVPacket* pkt = av.av_packet_alloc();
    pkt->data = padded.data();
    pkt->size = int(bytes.size());
    AVFrame* frame = av.av_frame_alloc();
    if (av.avcodec_send_packet(ctx, pkt) == 0 && av.avcodec_receive_frame(ctx, frame) == 0) {
      SwsContext* sws = av.sws_getCachedContext(nullptr, frame->width, frame->height,
                                                AVPixelFormat(frame->format), w, h, AV_PIX_FMT_BGRA,
                                                SWS_BICUBIC, nullptr, nullptr, nullptr);
      out.resize(size_t(w) * h * 4);
      uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
      const int stride[4] = {w * 4, 0, 0, 0};
      av.sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
      av.sws_freeContext(sws);
    }
    av.av_frame_free(&frame);
    av.av_packet_free(&pkt);
  }
  av.avcodec_free_context(&ctx);
  return out;
}

}  // namespace codectest
