#pragma once
// Pictures as the codecs see them: a 32-bit BGRA map (B, G, R, A in memory)
// or one of the planar DV layouts, and the conversion between any two of
// them (with scaling) through libswscale.
#include <cstdint>
#include <array>
#include <vector>

#include "movie/CodecTable.h"

struct SwsContext;

namespace movie {

// The planar block of the DV path: the Y plane, then U, then V, each row
// after row. Y rows are the width rounded up to 4 bytes; chroma rows hold
// width / 4 ('N411', every row) or width / 2 ('N420', every other row)
// samples, also rounded up to 4 bytes.
struct PlanarLayout {
  int32_t yStride = 0;
  int32_t chromaStride = 0;
  int32_t chromaRows = 0;
  int32_t yPlaneSize = 0;
  int32_t chromaPlaneSize = 0;
  int32_t totalSize = 0;  // Y plane + both chroma planes
};

// False for a format other than 'N411'/'N420' or a size that does not fit.
bool ComputePlanarLayout(OSType format, int32_t width, int32_t height, PlanarLayout* layout);

// A picture in memory. For 'BGRA' only plane[0]/stride[0] are used.
struct CodecPicture {
  OSType format = 0;  // k32BGRAPixelFormat, kN411PixelFormat or kN420PixelFormat
  int32_t width = 0;
  int32_t height = 0;
  uint8_t* plane[3] = {};
  int32_t stride[3] = {};

  bool IsPlanar() const { return format == kN411PixelFormat || format == kN420PixelFormat; }
};

// A BGRA picture over rows rowBytes apart.
CodecPicture BGRAPicture(uint8_t* base, int32_t rowBytes, int32_t width, int32_t height);
// A planar picture over a block laid out as ComputePlanarLayout says; an
// empty picture (format 0) when the layout cannot be made.
CodecPicture PlanarPicture(OSType format, uint8_t* block, int32_t width, int32_t height);

// Converts and scales between pictures, keeping its libswscale context (and
// a scratch picture for odd planar sizes) from call to call, so converting
// frame after frame of one size allocates nothing. Colours are BT.601 with
// video range on the planar side, as DV carries them.
class PictureConverter {
 public:
  PictureConverter() = default;
  ~PictureConverter();
  PictureConverter(const PictureConverter&) = delete;
  PictureConverter& operator=(const PictureConverter&) = delete;

  // Source as libavutil pixel format (AVPixelFormat value) with its planes;
  // fullRange: the source's YUV uses the whole 0..255 range (JPEG).
  OSErr Convert(int srcAVFormat, bool fullRange, const uint8_t* const srcPlanes[4],
                const int srcStrides[4], int32_t srcWidth, int32_t srcHeight,
                const CodecPicture& dst);
  OSErr Convert(const CodecPicture& src, const CodecPicture& dst);
  // The destination as libavutil format and full range flag.
  OSErr ConvertToAV(const CodecPicture& src, int dstAVFormat, bool fullRange,
                    uint8_t* const dstPlanes[4], const int dstStrides[4], int32_t dstWidth,
                    int32_t dstHeight);

 private:
  OSErr Run(int srcFormat, bool srcFull, const uint8_t* const srcPlanes[4], const int srcStrides[4],
            int32_t srcW, int32_t srcH, int dstFormat, bool dstFull, uint8_t* const dstPlanes[4],
            const int dstStrides[4], int32_t dstW, int32_t dstH);

  SwsContext* sws_ = nullptr;
  int colourKey_ = -1;                 // which colour details sws_ was last given
  // What sws_ was made for: a context made again for other sizes or formats
  // may come back at the same address, and starts with video range again.
  std::array<int, 6> made_ = {};
  std::vector<uint8_t> scratch_ = {};  // planar destinations whose strides swscale overruns
  // Pictures whose rows are too narrow for libswscale's whole-block loops.
  std::vector<uint8_t> paddedSource_ = {};
  std::vector<uint8_t> paddedDestination_ = {};
};

// libavutil pixel format of one of our picture formats (-1 when none).
int AVFormatOf(OSType format);

}  // namespace movie
