#pragma once
// The live picture of the capture window: the newest DV frame from the deck
// decoded small (180 by 135 for PAL, 160 by 120 for NTSC) into 32-bit
// pixels the window draws. Decoding runs at a reduced size, so showing
// every frame a capture takes costs little.
#include <cstdint>
#include <memory>
#include <vector>

namespace movie {
class VideoDecoder;
}

class NLDVPreview {
 public:
  explicit NLDVPreview(bool pal);
  ~NLDVPreview();
  NLDVPreview(const NLDVPreview&) = delete;
  NLDVPreview& operator=(const NLDVPreview&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Decodes the frame into the picture; false (the picture kept) when its
  // bytes are no DV frame of this system.
  bool Show(const uint8_t* frame, uint32_t length);
  // BGRA rows of Width() pixels; black until a frame was shown.
  const uint8_t* Pixels() const { return pixels_.data(); }
  long FramesShown() const { return shown_; }

 private:
  bool pal_;
  int width_, height_;
  std::vector<uint8_t> pixels_;
  std::unique_ptr<movie::VideoDecoder> decoder_;
  long shown_ = 0;
};
