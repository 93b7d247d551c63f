/*
 * Decodes full-size DV frames into one small BGRA buffer, allocated once at construction and
 * reused by each Show.
 */
#include "capture/NLDVPreview.h"

#include "movie/CodecEngine.h"

NLDVPreview::NLDVPreview(bool pal)
    : pal_(pal),
      width_(pal ? 180 : 160),
      height_(pal ? 135 : 120),
      pixels_(size_t(width_) * size_t(height_) * 4, 0),
      decoder_(std::make_unique<movie::VideoDecoder>()) {
  // Sets each pixel's fourth byte, alpha, so the zeroed picture starts as opaque black.
  for (size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 0xFF;
}

NLDVPreview::~NLDVPreview() = default;

bool NLDVPreview::Show(const uint8_t* frame, uint32_t length) {
  const uint32_t size = pal_ ? uint32_t(kDVPALFrameSize) : uint32_t(kDVNTSCFrameSize);
  // A longer buffer is accepted, but only the first `size` bytes reach the decoder.
  if (!frame || length < size) return false;
  movie::CodecSampleFormat format;
  format.type = pal_ ? kDVCPALCodecType : kDVCNTSCCodecType;
  format.width = 720;
  format.height = pal_ ? 576 : 480;
  format.depth = 24;
  const movie::CodecPicture dst = movie::BGRAPicture(pixels_.data(), width_ * 4, width_, height_);
  if (decoder_->Decode(format, frame, size, dst, 2) != noErr) return false;
  ++shown_;
  return true;
}
