#include "interchange/OMJpegLib.h"

#include "storage/toolkit/OMErrors.h"

#include <cstdlib>
#include <cstring>

namespace omfx {
namespace {

void ErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegErrorJump*>(cinfo->err)->target, 1);
}
void Quiet(j_common_ptr, int) {}

omfInt16 FromHuffman(const JHUFF_TBL* h, uint8_t* table, int maxValues) {
  int values = 0;
  for (int i = 0; i < 16; i++) {
    table[i] = h->bits[i + 1];
    values += h->bits[i + 1];
  }
  if (values > maxValues) values = maxValues;
  std::memcpy(table + 16, h->huffval, size_t(values));
  return omfInt16(16 + values);
}

}  // namespace

const int kJpegNatural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                              12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                              35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                              58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

jpeg_error_mgr* JpegJumpingErrors(JpegErrorJump* jump) {
  jpeg_error_mgr* errors = jpeg_std_error(&jump->base);
  errors->error_exit = ErrorExit;
  errors->emit_message = Quiet;
  return errors;
}

JQUANT_TBL* JpegQuantTable(j_common_ptr cinfo, const uint8_t* zigzag) {
  JQUANT_TBL* q = jpeg_alloc_quant_table(cinfo);
  for (int i = 0; i < 64; i++) q->quantval[kJpegNatural[i]] = UINT16(zigzag[i] > 0 ? zigzag[i] : 1);
  q->sent_table = FALSE;
  return q;
}

JHUFF_TBL* JpegHuffmanTable(j_common_ptr cinfo, const uint8_t* table, int length) {
  JHUFF_TBL* h = jpeg_alloc_huff_table(cinfo);
  std::memset(h->bits, 0, sizeof h->bits);
  std::memset(h->huffval, 0, sizeof h->huffval);
  std::memcpy(h->bits + 1, table, 16);
  std::memcpy(h->huffval, table + 16, size_t(length - 16));
  h->sent_table = FALSE;
  return h;
}

bool JpegLibraryTables(int quality, JpegStdTables* out) {
  jpeg_compress_struct cinfo;
  JpegErrorJump jerr;
  cinfo.err = JpegJumpingErrors(&jerr);
  if (setjmp(jerr.target)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  cinfo.in_color_space = JCS_RGB;
  cinfo.input_components = 3;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  for (int c = 0; c < 2; c++) {
    for (int i = 0; i < 64; i++)
      out->quant[c][i] = uint8_t(cinfo.quant_tbl_ptrs[c]->quantval[kJpegNatural[i]]);
    out->dcLength[c] = FromHuffman(cinfo.dc_huff_tbl_ptrs[c], out->dc[c], 17);
    out->acLength[c] = FromHuffman(cinfo.ac_huff_tbl_ptrs[c], out->ac[c], 256);
  }
  jpeg_destroy_compress(&cinfo);
  return true;
}

omfErr_t JpegCompress(const uint8_t* pixels, int width, int height, bool ycc, int quality, int hs,
                      int vs, JpegInstallProc install, const void* tables, uint8_t** out,
                      unsigned long* outSize) {
  jpeg_compress_struct cinfo;
  JpegErrorJump jerr;
  *out = nullptr;
  *outSize = 0;
  cinfo.err = JpegJumpingErrors(&jerr);
  if (setjmp(jerr.target)) {
    jpeg_destroy_compress(&cinfo);
    std::free(*out);
    *out = nullptr;
    return OM_ERR_JPEG_PROBLEM;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, out, outSize);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = ycc ? JCS_YCbCr : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.comp_info[0].h_samp_factor = hs;
  cinfo.comp_info[0].v_samp_factor = vs;
  if (install != nullptr) install(&cinfo, tables);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(cinfo.next_scanline) * size_t(width) * 3);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return OM_ERR_NONE;
}

}  // namespace omfx
