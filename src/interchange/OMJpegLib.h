// What the codecs that drive the system's JPEG library share: errors that
// jump back to the call that started the work (the caller holds only plain
// data across the jump), the zigzag order tables are kept in, tables made
// for the library's slots, and the library's standard tables.
#pragma once

#include "storage/toolkit/OMTypes.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace omfx {

struct JpegErrorJump {
  jpeg_error_mgr base;
  std::jmp_buf target;
};

// The error manager of `jump`: a fatal error jumps to its target, messages
// are dropped. Goes into cinfo.err before the setjmp.
jpeg_error_mgr* JpegJumpingErrors(JpegErrorJump* jump);

// Zigzag position to natural position.
extern const int kJpegNatural[64];

// A quantization table from 64 values in zigzag order (a 0 counts as 1).
JQUANT_TBL* JpegQuantTable(j_common_ptr cinfo, const uint8_t* zigzag);
// A Huffman table from 16 counts then `length` - 16 values.
JHUFF_TBL* JpegHuffmanTable(j_common_ptr cinfo, const uint8_t* table, int length);

// The library's standard tables scaled to `quality`, luminance (0) and
// chrominance (1): quantization in zigzag order, Huffman tables as 16 counts
// then the values. False when the library stopped.
struct JpegStdTables {
  uint8_t quant[2][64];
  uint8_t dc[2][16 + 17];
  uint8_t ac[2][16 + 256];
  omfInt16 dcLength[2], acLength[2];
};
bool JpegLibraryTables(int quality, JpegStdTables* out);

// Compresses one picture of interleaved bytes (R, G, B, or Y, Cb, Cr with
// `ycc`) into a whole JPEG stream in memory at `quality`, luminance sampled
// hs x vs; `install` (when given) puts the caller's tables into the
// library's slots. The caller frees *out with free().
typedef void (*JpegInstallProc)(jpeg_compress_struct* cinfo, const void* tables);
omfErr_t JpegCompress(const uint8_t* pixels, int width, int height, bool ycc, int quality, int hs,
                      int vs, JpegInstallProc install, const void* tables, uint8_t** out,
                      unsigned long* outSize);

// Decompresses one whole baseline JPEG stream of width x height into three
// bytes a pixel (room for outSize); R, G, B, or Y, Cb, Cr when *ycc asks and
// the stream holds them (*ycc then says which came out). *used is where
// the stream ended. OM_ERR_DECOMPRESS_FAILED for anything else.
omfErr_t JpegDecodeFrameAs(const uint8_t* data, size_t size, int width, int height, uint8_t* out,
                           size_t outSize, size_t* used, bool* ycc);

}  // namespace omfx
