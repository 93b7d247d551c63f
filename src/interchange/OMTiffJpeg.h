// JPEG frames inside the TIFF codec's media. Such a frame is abbreviated:
// no markers, no tables, only the entropy-coded data of one picture, ended
// by restart marker 1 placed so that it ends on a four-byte boundary. The
// tables live once in the TIFF directory (tags 519-521 and
// kTiffTagQTables16), the frame starts in a private index tag
// (kTiffTagFrameIndex), counted from byte 8 of the data.
// Frames of the older swapped-word kind (TIFF compression 7) carry their own
// quantization tables and have every four bytes reversed; they are read only.
#pragma once

#include "interchange/OMAudioHeaders.h"
#include "interchange/OMMedia.h"
#include "interchange/OMTiffHeader.h"
#include "storage/toolkit/OMTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace omfx {

struct TiffJpegTables {
  struct Component {
    uint8_t quant[64] = {};      // zigzag order
    omfUInt16 quant16[64] = {};  // as given in 16 bits (8.8), zigzag order
    uint8_t dc[16 + 17] = {};    // 16 counts, then at most 17 values
    uint8_t ac[16 + 256] = {};   // 16 counts, then at most 256 values
    omfInt16 quantLength = 0, quant16Length = 0, dcLength = 0, acLength = 0;
  } c[3];
};

// The JPEG part of a TIFF media's state.
struct TiffJpeg {
  omfInt32 mode = 0;     // 0 uncompressed, 1 JPEG, 2 swapped-word JPEG
  omfInt32 tableID = 0;  // 1-255 mean frames stored in video range
  TiffJpegTables tables;
  bool customTables = false;
  bool fromFile = false;  // tables read from the directory
  bool tables16 = false;  // quantization given in 16 bits (kept in FP16QTables)
  omfInt32 hSampling = 2, vSampling = 1;
  // The field order words: swapped-word frames at 29.97 or 30 frames a
  // second come with the other field first.
  omfInt32 code3 = 0;
  omfInt32 lineMap[2] = {16, 17};
  std::vector<omfInt64> index;  // frame starts from byte 8, then the end of the last
  omfInt64 next = 0;            // the frame (from 0) read or written next
};

// Reads the directory's JPEG tags into `out` and sets its mode from the
// compression the header reader found: OM_ERR_UNKNOWN_COMPRESSION for any
// compression but 1, 6, 7 and 65536, and for JPEG without the frame index
// tag; OM_ERR_JPEG_FIELDS_WITHOUT_JPEG and
// OM_ERR_JPEG_BASELINE_ONLY for a JPEGProc that does not belong;
// OM_ERR_TIFF_COUNT for damaged table or index entries.
omfErr_t ReadTiffJpegTags(const ReadAt& read, omfInt64 length, const TiffInfo& info, TiffJpeg* out);

// The directory entries JPEG media adds; the tables and the index only when
// `withTables` (the descriptor's summary holds neither).
std::vector<TiffExtraEntry> TiffJpegEntries(const TiffJpeg& j, bool withTables);

// The tables frames are coded with: the caller's where given, else the
// library's standard tables at quality 75.
TiffJpegTables TiffJpegEffectiveTables(const TiffJpeg& j);

// Put and get of a table set (the codec's JPEG-tables information).
omfErr_t TiffJpegPutTables(TiffJpeg* j, const omfJPEGTables_t* r);
omfErr_t TiffJpegGetTables(const TiffJpeg& j, omfJPEGTables_t* r);

// Codes one picture of interleaved R, G, B bytes and appends the frame
// (data, fill and restart marker) to *out; `position` is where in the data
// the appended bytes will start, for the marker's alignment.
omfErr_t TiffJpegEncode(const uint8_t* rgb, int width, int height, const TiffJpeg& j,
                        bool videoRange, omfInt64 position, std::vector<uint8_t>* out);

// Decodes the picture that starts `data` into interleaved R, G, B bytes
// (room for `outSize`); *used is where its data ended, behind its marker and
// any fill. OM_ERR_DECOMPRESS_FAILED for bytes that are no such picture.
omfErr_t TiffJpegDecode(const uint8_t* data, size_t size, int width, int height, const TiffJpeg& j,
                        bool videoRange, uint8_t* rgb, size_t outSize, size_t* used);

// Moves samples of JPEG media: decoded or coded pictures, or the stored
// bytes as they are when `passThrough` (one sample a call).
omfErr_t TiffJpegTransfer(omfMediaHdl_t media, TiffJpeg* j, int width, int height, int fields,
                          bool write, bool passThrough, omfmMultiXfer_t* x);

// Positions JPEG media at frame n (from 1) through its index.
omfErr_t TiffJpegSeek(omfMediaHdl_t media, TiffJpeg* j, omfInt64 n);

// The codec information JPEG media answers itself: JPEG tables, private
// data {table ID, mode}, sample frame sizes. Returns false for the others.
bool TiffJpegGetInfo(omfInt32 kind, void* buffer, omfInt64 size, omfMediaHdl_t media,
                     const TiffJpeg& j, omfErr_t* status);
bool TiffJpegPutInfo(omfInt32 kind, const void* buffer, omfInt64 size, omfMediaHdl_t media,
                     TiffJpeg* j, omfErr_t* status);

// FP16QTables of the descriptor: the 16-bit quantization values of the
// luminance and chrominance tables, 64 each, in the file's byte order.
// Registering gives the codec's persistent data (the property's code).
omfErr_t TiffRegisterFP16(omfSessionHdl_t session, void** persistent);
void ReadFP16Tables(omfHdl_t file, omfObject_t mdes, const void* persistent, TiffJpeg* j);
omfErr_t WriteFP16Tables(omfHdl_t file, omfObject_t mdes, const void* persistent,
                         const TiffJpeg& j);

}  // namespace omfx
