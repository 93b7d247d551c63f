#pragma once
// The codecs at work: a decoder and an encoder that keep their libavcodec
// contexts, frames, packets and scaling contexts from sample to sample, so
// decoding or compressing frame after frame of one size allocates no
// buffers of ours. Each object serves one thread at a time.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "movie/CodecPicture.h"
#include "movie/CodecTable.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVBufferPool;
struct AVBufferRef;

namespace movie {

// What the sample's image description says about its bytes.
struct CodecSampleFormat {
  CodecType type = 0;
  int32_t width = 0;
  int32_t height = 0;
  int16_t depth = 0;
};

class VideoDecoder {
 public:
  // How a DV frame is decoded: in slices on every processor (one frame is
  // done soonest on an idle machine), or whole on the calling thread (for
  // frames drawn one after another, as playback does: no slice then waits
  // for a processor the machine is busy with, and no wake-ups are spent).
  enum class Threads { Slices, CallingThread };
  VideoDecoder() = default;
  explicit VideoDecoder(Threads threads) : threads_(threads) {}
  ~VideoDecoder();
  // The next decode works as asked (a context made the other way is made
  // again).
  void SetThreads(Threads threads);
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  // Decodes one sample into dst, scaled to dst's size. maxLowres (0..3)
  // lets a DV decode run at 1/2, 1/4 or 1/8 size when dst is at most that
  // large; it never lowers the picture below dst's size.
  // Errors: noCodecErr, codecBadDataErr (short or damaged bytes),
  // codecSizeErr, codecErr.
  OSErr Decode(const CodecSampleFormat& format, const uint8_t* data, size_t size,
               const CodecPicture& dst, int maxLowres = 0);

  // The picture size the last decode found in the bytes.
  int32_t LastWidth() const { return lastWidth_; }
  int32_t LastHeight() const { return lastHeight_; }

 private:
  OSErr DecodeRaw(const CodecSampleFormat& format, const uint8_t* data, size_t size,
                  const CodecPicture& dst);
  OSErr DecodeAV(const CodecDescriptor& codec, const CodecSampleFormat& format, const uint8_t* data,
                 size_t size, const CodecPicture& dst, int lowres);
  AVCodecContext* ContextFor(const CodecDescriptor& codec, const CodecSampleFormat& format,
                             int lowres);

  static constexpr int kLowresLevels = 4;
  Threads threads_ = Threads::Slices;
  CodecType openType_ = 0;
  CodecSampleFormat openFormat_ = {};
  AVCodecContext* contexts_[kLowresLevels] = {};
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVBufferRef* input_ = nullptr;  // the sample with libavcodec's read padding
  PictureConverter converter_ = {};
  int32_t lastWidth_ = 0;
  int32_t lastHeight_ = 0;
};

class VideoEncoder {
 public:
  // DV frames are encoded in slices on every processor, or whole on the
  // calling thread (for frames encoded one after another, as a render
  // does: no frame then waits for a slice on a processor the machine is
  // busy with, and no wake-ups are spent).
  using Threads = VideoDecoder::Threads;
  VideoEncoder() = default;
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;
  // The next encode works as asked (a context made the other way is made
  // again).
  void SetThreads(Threads threads);

  // The bytes one frame can take at most (a DV frame's size for DV).
  static size_t MaxCompressedSize(CodecType type, int32_t width, int32_t height, int16_t depth);
  // The frame size a codec compresses a picture of width x height at: DV
  // has the size of its standard (720 x 480 or 720 x 576; a 'dvc ' or
  // 'dvl ' picture taller than 480 lines is PAL), the others keep it.
  static void CodedSize(CodecType type, int32_t width, int32_t height, int32_t* codedWidth,
                        int32_t* codedHeight);

  // Compresses src (scaled to the coded size) into out, which holds
  // capacity bytes; *outSize gets the bytes written. depth: raw pixels of
  // 24 or 32 bits. Errors: noCodecErr, codecSizeErr (out too small),
  // codecOpenErr, codecErr.
  OSErr Encode(CodecType type, CodecQ quality, int16_t depth, const CodecPicture& src, uint8_t* out,
               size_t capacity, size_t* outSize);

 private:
  OSErr Open(const CodecDescriptor& codec, int16_t depth, int32_t width, int32_t height);

  Threads threads_ = Threads::Slices;
  CodecType openType_ = 0;
  int16_t openDepth_ = 0;
  int32_t openWidth_ = 0;
  int32_t openHeight_ = 0;
  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVBufferPool* pool_ = nullptr;  // encoded packets
  size_t poolSize_ = 0;
  PictureConverter converter_ = {};
};

}  // namespace movie
