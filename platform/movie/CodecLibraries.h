#pragma once
// The codec libraries (libavcodec, libavutil, libswscale, libswresample),
// loaded when a picture or a sound is first coded or converted, not with
// the program: they draw in some sixty libraries of their own, which a
// start that codes nothing should not wait for.
//
// Codec code calls them through Av(): Av().avcodec_open2(...) is
// avcodec_open2(...). The libraries of the major versions the program was
// built against are loaded once, on the first call from any thread, and
// stay for the rest of the process; without them the program cannot code
// anything and ends with a message naming what is missing.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace movie {

// Every function of the libraries the program calls, by library.
#define MQ_AVUTIL_FUNCTIONS(X)                                                                 \
  X(av_buffer_alloc)                                                                           \
  X(av_buffer_is_writable) X(av_buffer_pool_get) X(av_buffer_pool_init) X(av_buffer_pool_uninit) \
  X(av_buffer_ref) X(av_buffer_unref) X(av_frame_alloc) X(av_frame_free) X(av_frame_get_buffer) \
  X(av_frame_make_writable) X(av_frame_unref) X(av_channel_layout_default)                    \
  X(av_channel_layout_uninit) X(av_channel_layout_compare) X(av_image_get_linesize)           \
  X(av_pix_fmt_count_planes)                                                                   \
  X(av_pix_fmt_desc_get)
#define MQ_AVCODEC_FUNCTIONS(X)                                                                \
  X(av_packet_alloc)                                                                           \
  X(av_packet_free) X(av_packet_unref) X(avcodec_alloc_context3) X(avcodec_find_decoder)       \
  X(avcodec_find_encoder) X(avcodec_flush_buffers) X(avcodec_free_context) X(avcodec_open2)    \
  X(avcodec_receive_frame) X(avcodec_receive_packet) X(avcodec_send_frame)                     \
  X(avcodec_send_packet) X(avcodec_parameters_to_context)
#define MQ_SWSCALE_FUNCTIONS(X)                                                                \
  X(sws_freeContext)                                                                           \
  X(sws_getCachedContext) X(sws_getCoefficients) X(sws_scale) X(sws_setColorspaceDetails)
#define MQ_SWRESAMPLE_FUNCTIONS(X)                                                             \
  X(swr_alloc_set_opts2) X(swr_convert) X(swr_free) X(swr_get_out_samples) X(swr_init)

struct CodecFunctions {
#define MQ_CODEC_FUNCTION(name) decltype(&::name) name = nullptr;
  MQ_AVUTIL_FUNCTIONS(MQ_CODEC_FUNCTION)
  MQ_AVCODEC_FUNCTIONS(MQ_CODEC_FUNCTION)
  MQ_SWSCALE_FUNCTIONS(MQ_CODEC_FUNCTION)
  MQ_SWRESAMPLE_FUNCTIONS(MQ_CODEC_FUNCTION)
#undef MQ_CODEC_FUNCTION
};

// The functions, the libraries loaded on the first call.
const CodecFunctions& Av();
// Whether the libraries have been loaded (by a call of Av()) in this process.
bool CodecLibrariesLoaded();
// Loads the libraries and readies the DV decoder on a thread of their own,
// once per process, so the first picture a user asks for does not wait for
// them (a call of Av() meanwhile waits for the load under way).
void LoadCodecLibrariesAhead();

}  // namespace movie
