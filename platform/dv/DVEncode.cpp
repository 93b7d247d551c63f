/*
 * Draws synthetic pictures and runs them through libavcodec's DV encoder, giving back the encoded
 * frames end to end in one byte vector. A missing encoder returns before anything is allocated;
 * past that point every path ends at the frees.
 */
#include "dv/DVEncode.h"

#include <cstring>

#include "dv/DifLayout.h"
#include "movie/CodecLibraries.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace dv {

std::vector<uint8_t> EncodePictures(bool pal, bool black) {
  std::vector<uint8_t> out;
  const AVCodec* codec = movie::Av().avcodec_find_encoder(AV_CODEC_ID_DVVIDEO);
  if (!codec) return out;
  AVCodecContext* c = movie::Av().avcodec_alloc_context3(codec);
  AVFrame* f = movie::Av().av_frame_alloc();
  AVPacket* pkt = movie::Av().av_packet_alloc();
  c->width = 720;
  c->height = pal ? 576 : 480;
  c->pix_fmt = pal ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV411P;
  c->time_base = pal ? AVRational{1, 25} : AVRational{1001, 30000};
  if (movie::Av().avcodec_open2(c, codec, nullptr) == 0) {
    f->format = c->pix_fmt;
    f->width = c->width;
    f->height = c->height;
    movie::Av().av_frame_get_buffer(f, 32);
    // 4:2:0 halves the chroma planes both ways (360 by 288); 4:1:1 quarters the width only (180 by
    // 480).
    const int cw = pal ? 360 : 180, ch = pal ? 288 : 480;
    const int count = black ? 1 : 25;
    for (int i = 0; i < count; ++i) {
      // The encoder may still hold a reference to the last picture's buffer; this gives f a copy
      // of its own before it is drawn over.
      movie::Av().av_frame_make_writable(f);
      for (int y = 0; y < c->height; ++y) {
        for (int x = 0; x < c->width; ++x) {
          const bool bar = (x / 24) == i;
          // The ramp peaks at 16 + 1294 * 200 / 1296 = 215 in PAL, so the bar at 235 stands out
          // everywhere.
          f->data[0][y * f->linesize[0] + x] = uint8_t(black ? 16
                                                       : bar ? 235
                                                             : 16 + (x + y) * 200 / (720 + 576));
        }
      }
      for (int y = 0; y < ch; ++y) {
        std::memset(f->data[1] + y * f->linesize[1], black ? 128 : 128 + 4 * (i - 12), size_t(cw));
        std::memset(f->data[2] + y * f->linesize[2], black ? 128 : 128 - 3 * (i - 12), size_t(cw));
      }
      f->pts = i;
      if (movie::Av().avcodec_send_frame(c, f) < 0) break;
      while (movie::Av().avcodec_receive_packet(c, pkt) == 0) {
        // Only whole frames go in, so a caller can cut the vector at multiples of FrameSize(pal).
        if (size_t(pkt->size) == FrameSize(pal))
          out.insert(out.end(), pkt->data, pkt->data + pkt->size);
        movie::Av().av_packet_unref(pkt);
      }
    }
  }
  movie::Av().av_packet_free(&pkt);
  movie::Av().av_frame_free(&f);
  movie::Av().avcodec_free_context(&c);
  return out;
}

}  // namespace dv
