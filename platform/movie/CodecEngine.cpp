/*
 * Decodes and encodes single video frames, using libavcodec for DV, JPEG and run-length data and
 * the converter alone for raw pixels. Decoding goes from Decode through a kept codec context to a
 * frame, whose planes the converter turns into the caller's picture; encoding runs the same way
 * backwards. Contexts, frames, packets and buffers are kept in the object between calls and
 * reopened only when the codec or a setting they were opened with changes. Each call sends one
 * packet or frame and expects its result at once, so samples stand on their own and no delay
 * builds up.
 */
#include "movie/CodecEngine.h"

#include <algorithm>
#include <cstring>

#include "graphics/PixMap.h"
#include "movie/CodecLibraries.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace movie {
namespace {

// Raw pictures fall into the default: they are converted directly and do not get as far as opening
// a codec.
AVCodecID AVCodecOf(CodecKind kind) {
  switch (kind) {
    case CodecKind::kDV:
      return AV_CODEC_ID_DVVIDEO;
    case CodecKind::kJPEG:
      return AV_CODEC_ID_MJPEG;
    case CodecKind::kRLE:
      return AV_CODEC_ID_QTRLE;
    default:
      return AV_CODEC_ID_NONE;
  }
}

// The full-range YUV formats that libswscale would warn about: their
// video-range twins with a full-range flag.
int PlainFormat(int f, bool* full) {
  // full is only ever set, not cleared, so a range the frame itself declared survives for the
  // formats returned unchanged.
  switch (f) {
    case AV_PIX_FMT_YUVJ420P:
      *full = true;
      return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
      *full = true;
      return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
      *full = true;
      return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
      *full = true;
      return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
      *full = true;
      return AV_PIX_FMT_YUV411P;
    default:
      return f;
  }
}

int RawAVFormat(int16_t depth) {
  switch (depth) {
    case 32:
      return AV_PIX_FMT_ARGB;  // A, R, G, B in memory
    case 24:
      return AV_PIX_FMT_RGB24;
    case 16:
      return AV_PIX_FMT_RGB555BE;
    default:
      return -1;
  }
}

// Palette (1, 2, 4, 8 bits) and grey (33, 34, 36, 40: 1, 2, 4, 8 bits)
// pictures: bytes that may well be fine, in depths these codecs do not
// decode.
bool IndexedDepth(int16_t depth) {
  switch (depth) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 33:
    case 34:
    case 36:
    case 40:
      return true;
    default:
      return false;
  }
}

// Gives 0 for other depths, so callers first narrow the depth to 16, 24 or 32; DecodeRaw divides
// by the row size made from this.
int RawBytesPerPixel(int16_t depth) {
  return depth == 32 ? 4 : depth == 24 ? 3 : depth == 16 ? 2 : 0;
}

// Encoded packets come from a pool so that compressing frame after frame
// reuses the same few buffers.
int GetEncodeBuffer(AVCodecContext* ctx, AVPacket* pkt, int /*flags*/) {
  // opaque holds the address of the encoder's pool member, not the pool itself, because Open sets
  // it before the pool exists and may replace the pool later.
  auto** pool = static_cast<AVBufferPool**>(ctx->opaque);
  if (!pool || !*pool) return AVERROR(EINVAL);
  AVBufferRef* buf = Av().av_buffer_pool_get(*pool);
  if (!buf) return AVERROR(ENOMEM);
  // Pool buffers have one fixed size, and the padding has to fit behind the packet as well.
  if (size_t(pkt->size) + AV_INPUT_BUFFER_PADDING_SIZE > size_t(buf->size)) {
    // Larger than a frame of ours can be: a buffer of its own.
    Av().av_buffer_unref(&buf);
    buf = Av().av_buffer_alloc(size_t(pkt->size) + AV_INPUT_BUFFER_PADDING_SIZE);
    if (!buf) return AVERROR(ENOMEM);
  }
  // The packet now owns this reference; releasing the packet hands a pool buffer back for the next
  // frame.
  pkt->buf = buf;
  pkt->data = buf->data;
  // The DV encoder leaves the pack bytes of the subcode and some unused
  // bytes as it finds them: 0xFF makes them "no information", as a deck
  // reads them, instead of what the buffer held before.
  std::memset(pkt->data, 0xFF, size_t(pkt->size));
  std::memset(pkt->data + pkt->size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  return 0;
}

// Frames of the DV encoder carry no timecode; decks and FFmpeg's DV reader
// take a frame without one for a damaged frame. Each subcode block of each
// DIF sequence gets a timecode pack of 00:00:00:00 in its first and fourth
// sync block (the others stay "no information"); a deck or capture stamps
// the real one.
void StampDVTimecode(uint8_t* frame, size_t size) {
  // A DIF sequence is 150 blocks of 80 bytes, 12000 in all. Blocks 1 and 2 of it hold the subcode,
  // and a partial sequence at the end is left alone.
  constexpr size_t kBlock = 80, kSequence = 150 * kBlock;
  for (size_t seq = 0; seq + kSequence <= size; seq += kSequence)
    for (size_t block = 1; block <= 2; ++block)
      for (size_t ssyb : {0, 3}) {
        // Skips the 3-byte block header, then whole 8-byte sync blocks, then the 3 bytes before
        // the pack: sync block 3 of block 1 has its pack at 80 + 3 + 24 + 3 = 110.
        uint8_t* pack = frame + seq + block * kBlock + 3 + ssyb * 8 + 3;
        pack[0] = 0x13;
        std::memset(pack + 1, 0, 4);
      }
}

}  // namespace

// ---------------------------------------------------------------- decoder

VideoDecoder::~VideoDecoder() {
  // The FFmpeg free calls accept null, so a decoder that was never used needs no special case.
  for (AVCodecContext*& c : contexts_) Av().avcodec_free_context(&c);
  Av().av_frame_free(&frame_);
  Av().av_packet_free(&packet_);
  Av().av_buffer_unref(&input_);
}

void VideoDecoder::SetThreads(Threads threads) {
  if (threads == threads_) return;
  // The thread count is fixed when a context is opened, so the open ones are dropped and the next
  // Decode opens new ones.
  for (AVCodecContext*& c : contexts_) Av().avcodec_free_context(&c);
  threads_ = threads;
}

// Returns the open context for this codec at the given reduction, opening it on first use. There
// is one slot per reduction level, all for the same codec, and null means it could not be opened.
AVCodecContext* VideoDecoder::ContextFor(const CodecDescriptor& codec,
                                         const CodecSampleFormat& format, int lowres) {
  // Run-length frames say nothing of their size and depth: the description
  // does, so a context serves one of those.
  const bool rle = codec.kind == CodecKind::kRLE;
  if (openType_ != codec.type ||
      (rle && (openFormat_.depth != format.depth || openFormat_.width != format.width ||
               openFormat_.height != format.height))) {
    // The levels are freed together, since they were all opened for the old codec or format.
    for (AVCodecContext*& c : contexts_) Av().avcodec_free_context(&c);
    openType_ = codec.type;
    openFormat_ = format;
  }
  if (contexts_[lowres]) return contexts_[lowres];
  const AVCodec* dec = Av().avcodec_find_decoder(AVCodecOf(codec.kind));
  if (!dec) return nullptr;
  // Not every decoder can shrink while decoding, and each states how far it can.
  if (lowres > dec->max_lowres) return nullptr;
  AVCodecContext* ctx = Av().avcodec_alloc_context3(dec);
  if (!ctx) return nullptr;
  ctx->lowres = lowres;
  if (rle) {
    ctx->bits_per_coded_sample = format.depth;
    ctx->width = format.width;
    ctx->height = format.height;
  }
  // DV frames split into many slices; JPEG pictures are often too small.
  ctx->thread_count = codec.kind == CodecKind::kDV && threads_ == Threads::Slices ? 0 : 1;
  // Frame threading would hold pictures back, and DecodeAV expects the frame right after sending
  // its packet.
  ctx->thread_type = FF_THREAD_SLICE;
  if (Av().avcodec_open2(ctx, dec, nullptr) < 0) {
    Av().avcodec_free_context(&ctx);
    return nullptr;
  }
  // Stored only once it is open, so after a failure the slot stays empty and the next call tries
  // again.
  contexts_[lowres] = ctx;
  return ctx;
}

// Rejects what cannot be decoded before any context is opened, then picks the raw path or
// libavcodec.
OSErr VideoDecoder::Decode(const CodecSampleFormat& format, const uint8_t* data, size_t size,
                           const CodecPicture& dst, int maxLowres) {
  const CodecDescriptor* codec = FindCodec(format.type);
  if (!codec) return noCodecErr;
  if (!data || size == 0) return codecBadDataErr;
  if (dst.width <= 0 || dst.height <= 0 || !dst.plane[0] || AVFormatOf(dst.format) < 0)
    return paramErr;
  if ((codec->kind == CodecKind::kRaw || codec->kind == CodecKind::kRLE) &&
      IndexedDepth(format.depth))
    return codecUnimpErr;
  if (codec->kind == CodecKind::kRaw) return DecodeRaw(format, data, size, dst);
  int lowres = 0;
  if (codec->kind == CodecKind::kDV) {
    // Only shrink where the picture is drawn at most that small anyway.
    const int32_t fullW = 720;
    // The size of the data tells PAL from NTSC here, before anything is decoded.
    const int32_t fullH = size >= size_t(kDVPALFrameSize) ? 576 : 480;
    const int top = std::clamp(maxLowres, 0, kLowresLevels - 1);
    // Each level halves both sides and is taken only while the result still covers the target. An
    // NTSC frame drawn at 360 x 240 uses level 1, if the caller allows it; at 400 x 240 it stays
    // at full size.
    while (lowres < top && (fullW >> (lowres + 1)) >= dst.width &&
           (fullH >> (lowres + 1)) >= dst.height)
      ++lowres;
  }
  // These values go into the context as they are, because the data itself cannot correct them.
  if (codec->kind == CodecKind::kRLE &&
      ((format.depth != 16 && format.depth != 24 && format.depth != 32) || format.width <= 0 ||
       format.height <= 0 || format.width > kMaxCodecSide || format.height > kMaxCodecSide))
    return codecBadDataErr;
  return DecodeAV(*codec, format, data, size, dst, lowres);
}

OSErr VideoDecoder::DecodeRaw(const CodecSampleFormat& format, const uint8_t* data, size_t size,
                              const CodecPicture& dst) {
  // Depths other than 16 and 24 are read as 32-bit; the palette and grey ones were turned away in
  // Decode.
  const int16_t depth = format.depth == 24 || format.depth == 16 ? format.depth : 32;
  const int avFormat = RawAVFormat(depth);
  if (format.width <= 0 || format.height <= 0 || format.width > kMaxCodecSide ||
      format.height > kMaxCodecSide)
    return codecSizeErr;
  const size_t rowBytes = size_t(format.width) * RawBytesPerPixel(depth);
  // Rows are packed without padding. Dividing avoids an overflowing product: at 100 x 50 and 24
  // bits a row is 300 bytes, and 14999 bytes hold only 49 rows.
  if (size / rowBytes < size_t(format.height)) return codecBadDataErr;
  // The converter reads straight from the caller's bytes, with no copy in between.
  const uint8_t* planes[4] = {data, nullptr, nullptr, nullptr};
  const int strides[4] = {int(rowBytes), 0, 0, 0};
  lastWidth_ = format.width;
  lastHeight_ = format.height;
  return converter_.Convert(avFormat, false, planes, strides, format.width, format.height, dst);
}

OSErr VideoDecoder::DecodeAV(const CodecDescriptor& codec, const CodecSampleFormat& format,
                             const uint8_t* data, size_t size, const CodecPicture& dst,
                             int lowres) {
  // Packet sizes are ints, and the padding must fit in the range too.
  if (size > size_t(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE) return codecBadDataErr;
  AVCodecContext* ctx = ContextFor(codec, format, lowres);
  if (!ctx) return codecOpenErr;
  if (!frame_) frame_ = Av().av_frame_alloc();
  if (!packet_) packet_ = Av().av_packet_alloc();
  if (!frame_ || !packet_) return memFullErr;
  // libavcodec may read a little past the end of the bytes it is given. The
  // bytes go into one reference-counted buffer of ours, reused while the
  // decoder holds no reference to it, so it need not copy them again.
  const size_t need = size + AV_INPUT_BUFFER_PADDING_SIZE;
  if (!input_ || size_t(input_->size) < need || !Av().av_buffer_is_writable(input_)) {
    Av().av_buffer_unref(&input_);
    // At least big enough for a PAL DV frame, so a mix of smaller samples does not reallocate each
    // time.
    input_ =
        Av().av_buffer_alloc(std::max<size_t>(need, kDVPALFrameSize + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!input_) return memFullErr;
  }
  std::memcpy(input_->data, data, size);
  // Zeros after the data keep a decoder that reads ahead from taking bytes of an earlier, longer
  // sample.
  std::memset(input_->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  // The packet gets a second reference of its own. Unreferencing it after the send drops that one
  // and leaves input_ with the decoder object.
  packet_->buf = Av().av_buffer_ref(input_);
  if (!packet_->buf) return memFullErr;
  packet_->data = input_->data;
  packet_->size = int(size);
  int rc = Av().avcodec_send_packet(ctx, packet_);
  Av().av_packet_unref(packet_);
  if (rc < 0) {
    // The context stays open for the next sample, so whatever the failed packet left in it is
    // thrown away.
    Av().avcodec_flush_buffers(ctx);
    return codecBadDataErr;
  }
  rc = Av().avcodec_receive_frame(ctx, frame_);
  if (rc < 0) {
    Av().avcodec_flush_buffers(ctx);
    return codecBadDataErr;
  }
  bool full = frame_->color_range == AVCOL_RANGE_JPEG;
  const int f = PlainFormat(frame_->format, &full);
  // With a reduction the frame comes out smaller; shifting back gives the full size, 360 << 1 =
  // 720.
  lastWidth_ = frame_->width << lowres;
  lastHeight_ = frame_->height << lowres;
  const OSErr err = converter_.Convert(f, full, frame_->data, frame_->linesize, frame_->width,
                                       frame_->height, dst);
  // Only after the conversion, as the planes belong to the frame.
  Av().av_frame_unref(frame_);
  return err;
}

// ---------------------------------------------------------------- encoder

VideoEncoder::~VideoEncoder() {
  Av().avcodec_free_context(&context_);
  Av().av_frame_free(&frame_);
  Av().av_packet_free(&packet_);
  // The pool's memory goes once its last buffer is back, so a buffer still referenced elsewhere
  // stays valid.
  Av().av_buffer_pool_uninit(&pool_);
}

void VideoEncoder::SetThreads(Threads threads) {
  if (threads == threads_) return;
  // As in the decoder, the thread count is fixed at opening; clearing the type makes the next
  // Encode open again.
  Av().avcodec_free_context(&context_);
  openType_ = 0;
  threads_ = threads;
}

// DV has just two frame sizes, so pictures are scaled to 720 x 576 or 720 x 480. A codec not bound
// to PAL still takes 576 lines when the picture is taller than 480. The other codecs keep the
// picture's own size.
void VideoEncoder::CodedSize(CodecType type, int32_t width, int32_t height, int32_t* codedWidth,
                             int32_t* codedHeight) {
  const CodecDescriptor* codec = FindCodec(type);
  if (codec && codec->kind == CodecKind::kDV) {
    *codedWidth = 720;
    *codedHeight = (codec->pal == 1 || height > 480) ? 576 : 480;
    return;
  }
  *codedWidth = width;
  *codedHeight = height;
}

// How much room a compressed frame is given, and 0 for an unknown codec or a size out of range.
// Open sizes its packet pool with it.
size_t VideoEncoder::MaxCompressedSize(CodecType type, int32_t width, int32_t height,
                                       int16_t depth) {
  const CodecDescriptor* codec = FindCodec(type);
  if (!codec || width <= 0 || height <= 0 || width > kMaxCodecSide || height > kMaxCodecSide)
    return 0;
  int32_t w = 0, h = 0;
  CodedSize(type, width, height, &w, &h);
  switch (codec->kind) {
    case CodecKind::kDV:
      return h == 576 ? kDVPALFrameSize : kDVNTSCFrameSize;
    case CodecKind::kJPEG:
      // Three bytes a pixel and 4096 for the headers: 925696 bytes for 640 x 480.
      return size_t(w) * h * 3 + 4096;
    case CodecKind::kRaw:
      // Anything but 24 counts as 32-bit, the same choice Encode makes.
      return size_t(w) * h * RawBytesPerPixel(depth == 24 ? 24 : 32);
    // At 640 x 480 and 32 bits this is 1228800 bytes of pixels, 480 * 18 for codes and line
    // headers, and 64 more: 1237504.
    case CodecKind::kRLE:
      // Every pixel literal, a code byte per run of up to 127 and a line header.
      return size_t(w) * h * RawBytesPerPixel(depth == 24 ? 24 : 32) +
             size_t(h) * (size_t(w) / 64 + 8) + 64;
  }
  return 0;
}

// Makes context_ and frame_ ready for this codec, depth and size, and does nothing when they
// already are. The new objects stay in locals until every step has worked, so a failure leaves no
// half-open encoder.
OSErr VideoEncoder::Open(const CodecDescriptor& codec, int16_t depth, int32_t width,
                         int32_t height) {
  if (context_ && openType_ == codec.type && openWidth_ == width && openHeight_ == height &&
      openDepth_ == depth)
    return noErr;
  Av().avcodec_free_context(&context_);
  Av().av_frame_free(&frame_);
  openType_ = 0;
  const AVCodec* enc = Av().avcodec_find_encoder(AVCodecOf(codec.kind));
  if (!enc) return noCodecErr;
  AVCodecContext* ctx = Av().avcodec_alloc_context3(enc);
  if (!ctx) return memFullErr;
  ctx->width = width;
  ctx->height = height;
  ctx->thread_count = codec.kind == CodecKind::kDV && threads_ == Threads::Slices ? 0 : 1;
  ctx->thread_type = FF_THREAD_SLICE;
  // The pixel aspects below give the display shape: 720 * 64 / (576 * 45) and 720 * 32 / (480 *
  // 27) are both 16:9, and the other pair gives 4:3.
  if (codec.kind == CodecKind::kDV) {
    const bool pal = height == 576;
    // The chroma layouts of 25 Mbit DV: 4:2:0 for PAL and 4:1:1 for NTSC.
    ctx->pix_fmt = pal ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV411P;
    ctx->time_base = pal ? AVRational{1, 25} : AVRational{1001, 30000};
    // The encoder marks a frame 16:9 from its display aspect.
    if (codec.wide)
      ctx->sample_aspect_ratio = pal ? AVRational{64, 45} : AVRational{32, 27};
    else
      ctx->sample_aspect_ratio = pal ? AVRational{16, 15} : AVRational{8, 9};
  } else if (codec.kind == CodecKind::kRLE) {
    ctx->pix_fmt = AVPixelFormat(RawAVFormat(depth));
    ctx->time_base = AVRational{1, 25};
    ctx->gop_size = 1;  // every frame a key frame: samples stand on their own
  } else {
    ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
    ctx->color_range = AVCOL_RANGE_JPEG;
    ctx->time_base = AVRational{1, 25};
    // Makes the encoder follow the quality set on each frame instead of a bit rate.
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
  }
  // Only encoders with this capability accept buffers from the caller; others allocate their own
  // packets.
  if (enc->capabilities & AV_CODEC_CAP_DR1) {
    ctx->opaque = &pool_;
    ctx->get_encode_buffer = GetEncodeBuffer;
  }
  if (Av().avcodec_open2(ctx, enc, nullptr) < 0) {
    Av().avcodec_free_context(&ctx);
    return codecOpenErr;
  }
  AVFrame* frame = Av().av_frame_alloc();
  if (!frame) {
    Av().avcodec_free_context(&ctx);
    return memFullErr;
  }
  frame->format = ctx->pix_fmt;
  frame->width = width;
  frame->height = height;
  if (Av().av_frame_get_buffer(frame, 0) < 0) {
    Av().av_frame_free(&frame);
    Av().avcodec_free_context(&ctx);
    return memFullErr;
  }
  const size_t poolSize =
      MaxCompressedSize(codec.type, width, height, depth) + AV_INPUT_BUFFER_PADDING_SIZE;
  // The pool only grows; a smaller picture goes on using the larger buffers.
  if (!pool_ || poolSize_ < poolSize) {
    Av().av_buffer_pool_uninit(&pool_);
    pool_ = Av().av_buffer_pool_init(poolSize, nullptr);
    poolSize_ = pool_ ? poolSize : 0;
  }
  context_ = ctx;
  frame_ = frame;
  openType_ = codec.type;
  openDepth_ = depth;
  openWidth_ = width;
  openHeight_ = height;
  return noErr;
}

// Writes one compressed frame to out. outSize is zeroed first and set only on success, so a failed
// call reports no bytes.
OSErr VideoEncoder::Encode(CodecType type, CodecQ quality, int16_t depth, const CodecPicture& src,
                           uint8_t* out, size_t capacity, size_t* outSize) {
  if (outSize) *outSize = 0;
  const CodecDescriptor* codec = FindCodec(type);
  if (!codec) return noCodecErr;
  if (!out || !outSize || !src.plane[0] || src.width <= 0 || src.height <= 0 ||
      src.width > kMaxCodecSide || src.height > kMaxCodecSide)
    return paramErr;
  int32_t w = 0, h = 0;
  CodedSize(type, src.width, src.height, &w, &h);
  if (codec->kind == CodecKind::kRaw) {
    const int16_t d = depth == 24 ? 24 : 32;
    const size_t rowBytes = size_t(w) * RawBytesPerPixel(d);
    // Raw rows are packed, and the converter writes them directly into the caller's buffer once it
    // is known to be large enough.
    const size_t need = rowBytes * h;
    if (capacity < need) return codecSizeErr;
    uint8_t* planes[4] = {out, nullptr, nullptr, nullptr};
    const int strides[4] = {int(rowBytes), 0, 0, 0};
    const OSErr err = converter_.ConvertToAV(src, RawAVFormat(d), false, planes, strides, w, h);
    if (err) return err;
    *outSize = need;
    return noErr;
  }
  // DV and JPEG do not depend on the depth; a fixed value keeps a changed depth from reopening
  // their encoder.
  const int16_t d = codec->kind == CodecKind::kRLE ? (depth == 24 ? 24 : 32) : 24;
  OSErr err = Open(*codec, d, w, h);
  if (err) return err;
  if (!packet_ && !(packet_ = Av().av_packet_alloc())) return memFullErr;
  // The encoder may still hold a reference to the last picture. In that case the frame gets new
  // planes instead of having them changed underneath it.
  if (Av().av_frame_make_writable(frame_) < 0) return memFullErr;
  const bool jpeg = codec->kind == CodecKind::kJPEG;
  // The context uses the full-range JPEG format, which has the same layout as this one; the range
  // goes to the converter as a flag.
  const int avFormat = jpeg ? AV_PIX_FMT_YUV420P : context_->pix_fmt;
  err = converter_.ConvertToAV(src, avFormat, jpeg, frame_->data, frame_->linesize, w, h);
  if (err) return err;
  if (jpeg) {
    // Quality 0..1023 onto quantiser 31..2, finer towards the top.
    const double q = 1.0 - std::min<double>(quality, codecMaxQuality) / codecMaxQuality;
    // Squaring spends more of the scale on the good end: quality 512 gives 2 + 29 * 0.2495,
    // rounded to 9, where a straight line would give about 16. Lossless quality alone gets
    // quantiser 1.
    const int qscale = quality >= codecLosslessQuality ? 1 : int(2.0 + 29.0 * q * q + 0.5);
    frame_->quality = qscale * FF_QP2LAMBDA;
  }
  // Encoders expect timestamps that rise from frame to frame; the value itself is not used here.
  ++frame_->pts;
  int rc = Av().avcodec_send_frame(context_, frame_);
  if (rc < 0) return codecErr;
  rc = Av().avcodec_receive_packet(context_, packet_);
  if (rc < 0) return codecErr;
  // A frame that does not fit is refused whole, as a truncated one could not be decoded.
  if (size_t(packet_->size) > capacity) {
    Av().av_packet_unref(packet_);
    return codecSizeErr;
  }
  std::memcpy(out, packet_->data, packet_->size);
  *outSize = size_t(packet_->size);
  // Stamped in the caller's copy, after the encoder is done with the frame.
  if (codec->kind == CodecKind::kDV) StampDVTimecode(out, *outSize);
  Av().av_packet_unref(packet_);
  return noErr;
}

}  // namespace movie
