#include "movie/CodecPicture.h"

#include <algorithm>
#include <cstring>

#include "graphics/PixMap.h"
#include "movie/CodecLibraries.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace movie {
namespace {

int32_t RoundUp4(int32_t v) { return (v + 3) & ~3; }

// Chroma size that libswscale reads or writes for a planar format: it rounds
// up where our layout rounds down.
void SwsChroma(OSType format, int32_t w, int32_t h, int32_t* cw, int32_t* ch) {
  if (format == kN411PixelFormat) {
    *cw = (w + 3) / 4;
    *ch = h;
  } else {
    *cw = (w + 1) / 2;
    *ch = (h + 1) / 2;
  }
}

// libswscale's vector loops work on whole blocks of pixels: on rows narrower
// than a whole number of blocks they read and write past the row (and past
// the last row), and leave pixels unconverted. Pictures whose rows are not
// that wide go through copies with rows of whole blocks.
constexpr int kSwsBlockPixels = 16;
constexpr int kSwsRowAlign = 64;

struct PlaneShape {
  int count = 0;       // planes of the format
  int bytes[4] = {};   // bytes a row of the picture holds, per plane
  int rows[4] = {};    // rows, per plane
  int whole[4] = {};   // bytes of a row of whole blocks, per plane
  int padded[4] = {};  // the same, aligned for a copy of our own
  int step[4] = {};    // bytes of one pixel, per plane
};

bool ShapeOf(int format, int32_t w, int32_t h, PlaneShape* shape) {
  const AVPixFmtDescriptor* desc = Av().av_pix_fmt_desc_get(AVPixelFormat(format));
  if (!desc) return false;
  const int count = Av().av_pix_fmt_count_planes(AVPixelFormat(format));
  if (count <= 0 || count > 4) return false;
  const int32_t wide = (w + kSwsBlockPixels - 1) / kSwsBlockPixels * kSwsBlockPixels;
  shape->count = count;
  for (int p = 0; p < count; ++p) {
    const int bytes = Av().av_image_get_linesize(AVPixelFormat(format), w, p);
    const int padded = Av().av_image_get_linesize(AVPixelFormat(format), wide, p);
    if (bytes <= 0 || padded <= 0) return false;
    const bool chroma = p == 1 || p == 2;
    const int32_t planeWidth = chroma ? -((-w) >> desc->log2_chroma_w) : w;
    shape->step[p] = std::max(1, bytes / std::max<int32_t>(1, planeWidth));
    shape->bytes[p] = bytes;
    shape->whole[p] = padded;
    shape->padded[p] = (padded + kSwsRowAlign - 1) / kSwsRowAlign * kSwsRowAlign;
    shape->rows[p] = chroma ? -((-h) >> desc->log2_chroma_h) : h;
  }
  return true;
}

// Whether libswscale may work on the picture where it lies: its rows are a
// whole number of blocks (so nothing past them is read, averaged in or
// written over) and the rows' strides leave room for them.
bool RowsAreWholeBlocks(const PlaneShape& shape, int32_t width, const int strides[4]) {
  if (width % kSwsBlockPixels != 0) return false;
  for (int p = 0; p < shape.count; ++p)
    if (strides[p] < shape.whole[p]) return false;
  return true;
}

// Lays planes out in `block` with padded rows and one spare row each;
// `planes` and `strides` describe the copy.
void LayOutPadded(const PlaneShape& shape, std::vector<uint8_t>* block, uint8_t* planes[4],
                  int strides[4]) {
  size_t total = 0;
  for (int p = 0; p < shape.count; ++p) total += size_t(shape.padded[p]) * (shape.rows[p] + 1);
  // Every byte a conversion reads is written before: the block is cleared
  // only when it is made again, not for every picture of one size.
  if (block->size() != total) block->assign(total, 0);
  size_t at = 0;
  for (int p = 0; p < 4; ++p) {
    planes[p] = p < shape.count ? block->data() + at : nullptr;
    strides[p] = p < shape.count ? shape.padded[p] : 0;
    if (p < shape.count) at += size_t(shape.padded[p]) * (shape.rows[p] + 1);
  }
}

}  // namespace

bool ComputePlanarLayout(OSType format, int32_t width, int32_t height, PlanarLayout* layout) {
  if (!layout || width <= 0 || height <= 0 || width > kMaxCodecSide || height > kMaxCodecSide)
    return false;
  PlanarLayout l;
  l.yStride = RoundUp4(width);
  if (format == kN411PixelFormat) {
    l.chromaStride = RoundUp4(width / 4);
    l.chromaRows = height;
  } else if (format == kN420PixelFormat) {
    l.chromaStride = RoundUp4(width / 2);
    l.chromaRows = height / 2;
  } else {
    return false;
  }
  l.yPlaneSize = l.yStride * height;
  l.chromaPlaneSize = l.chromaStride * l.chromaRows;
  l.totalSize = l.yPlaneSize + 2 * l.chromaPlaneSize;
  *layout = l;
  return true;
}

CodecPicture BGRAPicture(uint8_t* base, int32_t rowBytes, int32_t width, int32_t height) {
  CodecPicture p;
  p.format = k32BGRAPixelFormat;
  p.width = width;
  p.height = height;
  p.plane[0] = base;
  p.stride[0] = rowBytes;
  return p;
}

CodecPicture PlanarPicture(OSType format, uint8_t* block, int32_t width, int32_t height) {
  CodecPicture p;
  PlanarLayout l;
  if (!block || !ComputePlanarLayout(format, width, height, &l)) return p;
  p.format = format;
  p.width = width;
  p.height = height;
  p.plane[0] = block;
  p.plane[1] = block + l.yPlaneSize;
  p.plane[2] = block + l.yPlaneSize + l.chromaPlaneSize;
  p.stride[0] = l.yStride;
  p.stride[1] = l.chromaStride;
  p.stride[2] = l.chromaStride;
  return p;
}

int AVFormatOf(OSType format) {
  switch (format) {
    case k32BGRAPixelFormat:
      return AV_PIX_FMT_BGRA;
    case kN411PixelFormat:
      return AV_PIX_FMT_YUV411P;
    case kN420PixelFormat:
      return AV_PIX_FMT_YUV420P;
    default:
      return -1;
  }
}

PictureConverter::~PictureConverter() { Av().sws_freeContext(sws_); }

OSErr PictureConverter::Run(int srcFormat, bool srcFull, const uint8_t* const srcPlanes[4],
                            const int srcStrides[4], int32_t srcW, int32_t srcH, int dstFormat,
                            bool dstFull, uint8_t* const dstPlanes[4], const int dstStrides[4],
                            int32_t dstW, int32_t dstH) {
  if (srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0 || srcW > kMaxCodecSide ||
      srcH > kMaxCodecSide || dstW > kMaxCodecSide || dstH > kMaxCodecSide)
    return paramErr;
  SwsContext* ctx =
      Av().sws_getCachedContext(sws_, srcW, srcH, AVPixelFormat(srcFormat), dstW, dstH,
                           AVPixelFormat(dstFormat), SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!ctx) return codecUnimpErr;
  const int key = (srcFull ? 1 : 0) | (dstFull ? 2 : 0);
  const std::array<int, 6> made = {srcW, srcH, srcFormat, dstW, dstH, dstFormat};
  // A new context starts with video range on both sides. The scaler may
  // also make a context again behind the cached one (setting the ranges can
  // do it) and hand back one that has gone back to video range: a full
  // range is set again for every picture, never taken as still in place.
  if (ctx != sws_ || made != made_) colourKey_ = 0;
  sws_ = ctx;
  made_ = made;
  if (key != colourKey_ || key != 0) {
    const int* coeffs = Av().sws_getCoefficients(SWS_CS_DEFAULT);
    Av().sws_setColorspaceDetails(ctx, coeffs, srcFull ? 1 : 0, coeffs, dstFull ? 1 : 0, 0, 1 << 16,
                             1 << 16);
    colourKey_ = key;
  }
  PlaneShape src, dst;
  if (!ShapeOf(srcFormat, srcW, srcH, &src) || !ShapeOf(dstFormat, dstW, dstH, &dst))
    return paramErr;
  const uint8_t* const* inPlanes = srcPlanes;
  const int* inStrides = srcStrides;
  const uint8_t* paddedIn[4] = {};
  int paddedInStrides[4] = {};
  if (!RowsAreWholeBlocks(src, srcW, srcStrides)) {
    uint8_t* planes[4];
    LayOutPadded(src, &paddedSource_, planes, paddedInStrides);
    // The rows are widened by repeating their last pixel, and the last row
    // is repeated below: the colour of an edge pixel is averaged with copies
    // of itself, not with black.
    for (int p = 0; p < src.count; ++p) {
      const int step = src.step[p];
      for (int y = 0; y <= src.rows[p]; ++y) {
        uint8_t* row = planes[p] + size_t(y) * paddedInStrides[p];
        std::memcpy(row, srcPlanes[p] + size_t(std::min(y, src.rows[p] - 1)) * srcStrides[p],
                    src.bytes[p]);
        for (int x = src.bytes[p]; x + step <= paddedInStrides[p]; x += step)
          std::memcpy(row + x, row + src.bytes[p] - step, step);
      }
      paddedIn[p] = planes[p];
    }
    inPlanes = paddedIn;
    inStrides = paddedInStrides;
  }
  if (RowsAreWholeBlocks(dst, dstW, dstStrides)) {
    const int h = Av().sws_scale(ctx, inPlanes, inStrides, 0, srcH, dstPlanes, dstStrides);
    return h > 0 ? noErr : OSErr(codecErr);
  }
  uint8_t* outPlanes[4];
  int outStrides[4];
  LayOutPadded(dst, &paddedDestination_, outPlanes, outStrides);
  const int h = Av().sws_scale(ctx, inPlanes, inStrides, 0, srcH, outPlanes, outStrides);
  if (h <= 0) return codecErr;
  for (int p = 0; p < dst.count; ++p)
    for (int y = 0; y < dst.rows[p]; ++y)
      std::memcpy(dstPlanes[p] + size_t(y) * dstStrides[p], outPlanes[p] + size_t(y) * outStrides[p],
                  dst.bytes[p]);
  return noErr;
}

OSErr PictureConverter::Convert(int srcAVFormat, bool fullRange, const uint8_t* const srcPlanes[4],
                                const int srcStrides[4], int32_t srcWidth, int32_t srcHeight,
                                const CodecPicture& dst) {
  const int dstFormat = AVFormatOf(dst.format);
  if (dstFormat < 0) return paramErr;
  if (!dst.IsPlanar()) {
    uint8_t* planes[4] = {dst.plane[0], nullptr, nullptr, nullptr};
    int strides[4] = {dst.stride[0], 0, 0, 0};
    return Run(srcAVFormat, fullRange, srcPlanes, srcStrides, srcWidth, srcHeight, dstFormat, false,
               planes, strides, dst.width, dst.height);
  }
  int32_t cw = 0, ch = 0;
  SwsChroma(dst.format, dst.width, dst.height, &cw, &ch);
  PlanarLayout l;
  if (!ComputePlanarLayout(dst.format, dst.width, dst.height, &l)) return paramErr;
  if (cw <= dst.stride[1] && cw <= dst.stride[2] && ch <= l.chromaRows) {
    uint8_t* planes[4] = {dst.plane[0], dst.plane[1], dst.plane[2], nullptr};
    int strides[4] = {dst.stride[0], dst.stride[1], dst.stride[2], 0};
    return Run(srcAVFormat, fullRange, srcPlanes, srcStrides, srcWidth, srcHeight, dstFormat, false,
               planes, strides, dst.width, dst.height);
  }
  // libswscale would write a chroma column or row more than the block has:
  // convert into scratch planes of its size and copy what the block holds.
  const int32_t ys = RoundUp4(dst.width);
  const int32_t cs = RoundUp4(cw);
  scratch_.resize(size_t(ys) * dst.height + 2 * size_t(cs) * ch);
  uint8_t* planes[4] = {scratch_.data(), scratch_.data() + size_t(ys) * dst.height,
                        scratch_.data() + size_t(ys) * dst.height + size_t(cs) * ch, nullptr};
  int strides[4] = {ys, cs, cs, 0};
  const OSErr err = Run(srcAVFormat, fullRange, srcPlanes, srcStrides, srcWidth, srcHeight,
                        dstFormat, false, planes, strides, dst.width, dst.height);
  if (err) return err;
  for (int32_t y = 0; y < dst.height; ++y)
    std::memcpy(dst.plane[0] + size_t(y) * dst.stride[0], planes[0] + size_t(y) * ys, dst.width);
  const int32_t copyW = std::min(cw, l.chromaStride);
  for (int p = 1; p < 3; ++p)
    for (int32_t y = 0; y < l.chromaRows; ++y)
      std::memcpy(dst.plane[p] + size_t(y) * dst.stride[p], planes[p] + size_t(y) * cs, copyW);
  return noErr;
}

OSErr PictureConverter::ConvertToAV(const CodecPicture& src, int dstAVFormat, bool fullRange,
                                    uint8_t* const dstPlanes[4], const int dstStrides[4],
                                    int32_t dstWidth, int32_t dstHeight) {
  const int srcFormat = AVFormatOf(src.format);
  if (srcFormat < 0) return paramErr;
  if (!src.IsPlanar()) {
    const uint8_t* planes[4] = {src.plane[0], nullptr, nullptr, nullptr};
    int strides[4] = {src.stride[0], 0, 0, 0};
    return Run(srcFormat, false, planes, strides, src.width, src.height, dstAVFormat, fullRange,
               dstPlanes, dstStrides, dstWidth, dstHeight);
  }
  int32_t cw = 0, ch = 0;
  SwsChroma(src.format, src.width, src.height, &cw, &ch);
  PlanarLayout l;
  if (!ComputePlanarLayout(src.format, src.width, src.height, &l)) return paramErr;
  if (cw <= src.stride[1] && cw <= src.stride[2] && ch <= l.chromaRows) {
    const uint8_t* planes[4] = {src.plane[0], src.plane[1], src.plane[2], nullptr};
    int strides[4] = {src.stride[0], src.stride[1], src.stride[2], 0};
    return Run(srcFormat, false, planes, strides, src.width, src.height, dstAVFormat, fullRange,
               dstPlanes, dstStrides, dstWidth, dstHeight);
  }
  // The block holds fewer chroma samples than libswscale reads: widen a
  // copy, repeating the last column and row.
  const int32_t ys = RoundUp4(src.width);
  const int32_t cs = RoundUp4(cw);
  scratch_.resize(size_t(ys) * src.height + 2 * size_t(cs) * ch);
  uint8_t* planes[3] = {scratch_.data(), scratch_.data() + size_t(ys) * src.height,
                        scratch_.data() + size_t(ys) * src.height + size_t(cs) * ch};
  for (int32_t y = 0; y < src.height; ++y)
    std::memcpy(planes[0] + size_t(y) * ys, src.plane[0] + size_t(y) * src.stride[0], src.width);
  const int32_t haveW =
      std::min(src.width / (src.format == kN411PixelFormat ? 4 : 2), l.chromaStride);
  for (int p = 1; p < 3; ++p) {
    for (int32_t y = 0; y < ch; ++y) {
      uint8_t* row = planes[p] + size_t(y) * cs;
      if (l.chromaRows == 0 || haveW == 0) {
        std::memset(row, 128, cs);
        continue;
      }
      const int32_t sy = std::min(y, l.chromaRows - 1);
      std::memcpy(row, src.plane[p] + size_t(sy) * src.stride[p], haveW);
      for (int32_t x = haveW; x < cs; ++x) row[x] = row[haveW - 1];
    }
  }
  const uint8_t* cplanes[4] = {planes[0], planes[1], planes[2], nullptr};
  int strides[4] = {ys, cs, cs, 0};
  return Run(srcFormat, false, cplanes, strides, src.width, src.height, dstAVFormat, fullRange,
             dstPlanes, dstStrides, dstWidth, dstHeight);
}

OSErr PictureConverter::Convert(const CodecPicture& src, const CodecPicture& dst) {
  if (src.format == dst.format && src.width == dst.width && src.height == dst.height &&
      !src.IsPlanar()) {
    // Same size and format: a plain row copy.
    if (!src.plane[0] || !dst.plane[0]) return paramErr;
    for (int32_t y = 0; y < src.height; ++y)
      std::memmove(dst.plane[0] + size_t(y) * dst.stride[0],
                   src.plane[0] + size_t(y) * src.stride[0], size_t(src.width) * 4);
    return noErr;
  }
  const int dstFormat = AVFormatOf(dst.format);
  if (dstFormat < 0) return paramErr;
  if (!dst.IsPlanar()) {
    uint8_t* planes[4] = {dst.plane[0], nullptr, nullptr, nullptr};
    int strides[4] = {dst.stride[0], 0, 0, 0};
    return ConvertToAV(src, dstFormat, false, planes, strides, dst.width, dst.height);
  }
  // Planar destinations may need the scratch path of the other overload, so
  // go through BGRA sources only by way of it.
  if (!src.IsPlanar()) {
    const uint8_t* planes[4] = {src.plane[0], nullptr, nullptr, nullptr};
    int strides[4] = {src.stride[0], 0, 0, 0};
    return Convert(AV_PIX_FMT_BGRA, false, planes, strides, src.width, src.height, dst);
  }
  // Planar to planar: through a BGRA picture would lose precision; swscale
  // does it directly when both sides fit its rounding.
  int32_t scw = 0, sch = 0, dcw = 0, dch = 0;
  SwsChroma(src.format, src.width, src.height, &scw, &sch);
  SwsChroma(dst.format, dst.width, dst.height, &dcw, &dch);
  PlanarLayout sl, dl;
  if (!ComputePlanarLayout(src.format, src.width, src.height, &sl) ||
      !ComputePlanarLayout(dst.format, dst.width, dst.height, &dl))
    return paramErr;
  if (scw > src.stride[1] || sch > sl.chromaRows || dcw > dst.stride[1] || dch > dl.chromaRows)
    return codecSizeErr;
  const uint8_t* sp[4] = {src.plane[0], src.plane[1], src.plane[2], nullptr};
  int ss[4] = {src.stride[0], src.stride[1], src.stride[2], 0};
  uint8_t* dp[4] = {dst.plane[0], dst.plane[1], dst.plane[2], nullptr};
  int ds[4] = {dst.stride[0], dst.stride[1], dst.stride[2], 0};
  return Run(AVFormatOf(src.format), false, sp, ss, src.width, src.height, dstFormat, false, dp, ds,
             dst.width, dst.height);
}

}  // namespace movie
