// The TIFF codec, for uncompressed RGB frames: the data is a TIFF file
// whose frames follow its 8-byte header one after another, and whose image
// file directory, written when the media closes, describes one frame (the
// first strip) and the frame layout. Files that another program wrote in
// either byte order read too. Frames compressed as JPEG inside TIFF (chosen
// by the codec's private data {table ID, mode}) move through OMTiffJpeg.
#include "interchange/OMCodec.h"
#include "interchange/OMFrameLayout.h"
#include "interchange/OMCodecState.h"
#include "interchange/OMMedia.h"
#include "interchange/OMMediaMobs.h"
#include "interchange/OMMobBuild.h"
#include "interchange/OMProps.h"
#include "interchange/OMTiffHeader.h"
#include "interchange/OMTiffJpeg.h"
#include "interchange/OMLocal.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMErrors.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"

#include <cstring>
#include <new>
#include <vector>

// The codec's operations are named as every codec names its own, so they
// stand in a namespace of their own.
namespace {
namespace tiff {

using namespace omfx::prop;

// Moves video frames between a caller's buffers and TIFF data held in a media object, through
// handlers that omfCodecTIFF lists for the toolkit. Open and Create attach a State to the media
// handle, the handlers for open media here fetch it through Of, and Close detaches it. Format
// changes arrive through PutInfo, which refreshes the derived values with Recompute, so they
// belong before the transfers that depend on them. Transfer serves both directions and takes one
// of three routes: JPEG, translated, or straight bytes. For uncompressed media the frame count in
// the media's channel tells Close where the frames end and the directory goes.
constexpr omfx::Source kTiffCodecSource{"omcTIFF.cpp"};
enum : omfProperty_t {
  kPropTIFDIsUniform = 225,
  kPropTIFDIsContiguous = 226,
  kPropTIFDTrailing = 227,
  kPropTIFDLeading = 228,
  kPropTIFDJPEGTableID = 229,
  kPropTIFDSummary = 230,
  kPropTIFFMobID = 232,
  kPropTIFFData = 233
};
// Opcodes of the video operation lists that GetInfo and PutInfo walk. Opcodes 3, 12, 15, 16 and 17
// are also handled below, as bare numbers.
enum : omfInt32 {
  kVfItem1 = 1,
  kVfFrameLayout = 2,
  kVfStoredRect = 4,
  kVfPixelSize = 7,
  kVfAspect = 8,
  kVfWillTransfer = 13,
  kVfIsCompressed = 14
};
enum : omfInt32 { kTiffUncompressed = 1, kTiffUncompressedAlt = 65536 };

// What the codec remembers about one open media. The width and height in info are those of one
// field when layout is 2, since Fields then doubles the size.
struct State {
  omfx::TiffInfo info;
  omfInt32 layout = 3;  // the toolkit's: 1 full frame, 2 two fields, 3 one field
  // Derived by Recompute from size and layout. While it is 0, Transfer refuses to run, which also
  // keeps its division by this value valid.
  omfInt64 frameBytes = 0;
  // Kept in memory alone: PutInfo sets it and GetInfo hands it back, but Close does not write it
  // to the file.
  omfRational_t aspect = {4, 3};
  omfx::TiffJpeg jpeg;
  omfx::PictureFormats formats;  // the caller's memory format, once given
};

using omfx::Is1x;
// The data property has a different type in 1.x files than in later ones, so callers pass the file
// that holds the data, not just the file of the descriptor.
omfType_t BytesType(omfHdl_t file) {
  return Is1x(file) ? omtk::kTypeVarLenBytes : omtk::kTypeDataValue;
}

// Checks the cookie before trusting userData, so a null or foreign handle gives null. Handlers
// turn null into OM_ERR_BAD_MEDIA_HDL without calling Raise.
State* Of(omfMediaHdl_t media) {
  return media != nullptr && media->cookie == omfx::kMediaMagic
             ? static_cast<State*>(media->userData)
             : nullptr;
}

omfInt32 Fields(const State* s) { return s->layout == 2 ? 2 : 1; }
// Maps the toolkit's layout to the TIFF one: 1 to 1, 2 to 4, and 3 to 2. Open holds the inverse
// mapping, so the two must change together.
omfInt32 TiffLayoutOf(omfInt32 layout) { return layout == 1 ? 1 : layout == 2 ? 4 : 2; }

// Brings the dependent fields back in step, and must run after a change of layout, width, height
// or JPEG mode. Mode 1 sets compression and photometric to 6 unless compression is already 7;
// going back to mode 0 from 6 restores plain RGB.
void Recompute(State* s) {
  s->info.tiffLayout = TiffLayoutOf(s->layout);
  if (s->jpeg.mode == 1 && s->info.compression != 7)
    s->info.compression = s->info.photometric = 6;
  else if (s->jpeg.mode == 0 && s->info.compression == 6) {
    s->info.compression = kTiffUncompressed;
    s->info.photometric = 2;
  }
  // The cast comes first so that the product is formed in 64 bits. For 720 by 243 in layout 2 this
  // gives 720 * 243 * 3 * 2 = 1049760 bytes.
  s->frameBytes = omfInt64(s->info.width) * s->info.height * 3 * Fields(s);
}

omfErr_t OpenStream(omfMediaHdl_t media) {
  return omfx::OpenDataStream(media, kPropTIFFData, BytesType(media->dataFile));
}

// The two file revisions store the sample rate in different forms. The read's status is dropped;
// Create judges the result by its denominator alone.
omfRational_t ReadRate(omfHdl_t file, omfObject_t mdes) {
  omfRational_t rate = {0, 1};
  if (Is1x(file))
    omfsReadExactEditRate(file, mdes, kPropSampleRate, &rate);
  else
    omfsReadRational(file, mdes, kPropSampleRate, &rate);
  return rate;
}

// Reads the header first, then the JPEG tags that build on it, then the descriptor's properties.
// Each stage runs only while status is clean, so the first failure skips the rest and reaches the
// cleanup at the end.
omfErr_t Open(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file) {
  State* s = nullptr;
  if (omfErr_t e = omfx::AttachState(media, &s))
    return e == OM_ERR_BAD_MEDIA_HDL ? e : kTiffCodecSource.Raise(file, e, __LINE__);
  omfErr_t status = OpenStream(media);
  if (status == OM_ERR_NONE) {
    omfInt64 length = -1;
    omfmStreamGetLength(media->stream, &length);
    omfStream_t stream = media->stream;
    // The header parsers ask for bytes at absolute offsets. A short read counts as failure, so
    // they do not work on a partly filled buffer.
    omfx::ReadAt read = [stream](omfInt64 at, omfUInt32 n, void* out) {
      omfUInt32 got = 0;
      return omfmStreamSeek(stream, at) == OM_ERR_NONE &&
             omfmStreamRead(stream, n, out, &got) == OM_ERR_NONE && got == n;
    };
    status = omfx::ReadTiffHeader(read, length, &s->info);
    if (status == OM_ERR_NONE) status = omfx::ReadTiffJpegTags(read, length, s->info, &s->jpeg);
  }
  // Photometric 2 is accepted with or without JPEG, while 6 is accepted only for JPEG frames.
  // Anything else ends the open here.
  if (status == OM_ERR_NONE && s->info.photometric != 2 &&
      (s->jpeg.mode == 0 || s->info.photometric != 6))
    status = OM_ERR_UNKNOWN_PIXEL_FORMAT_IN_FILE;
  if (status == OM_ERR_NONE && s->jpeg.mode != 0) {
    // The result is not checked, so a failure to read the table ID does not by itself stop the
    // open.
    omfsReadJPEGTableIDType(file, media->mdes, kPropTIFDJPEGTableID, &s->jpeg.tableID);
    omfx::ReadFP16Tables(file, media->mdes, parms->pers, &s->jpeg);
  }
  if (status == OM_ERR_NONE) {
    // The inverse of TiffLayoutOf: 1 becomes 1, 2 becomes 3, and 4 becomes 2. It has to precede
    // Recompute, which derives tiffLayout and the frame size from layout.
    if (s->info.tiffLayout == 1)
      s->layout = 1;
    else if (s->info.tiffLayout == 2)
      s->layout = 3;
    else if (s->info.tiffLayout == 4)
      s->layout = 2;
    else
      status = OM_ERR_UNKNOWN_FRAME_LAYOUT_IN_FILE;
  }
  if (status == OM_ERR_NONE) {
    Recompute(s);
    omfLength_t frames = 0;
    // A 1.x descriptor stores its length as a 32-bit integer, so it is read into a variable of
    // that width and then widened.
    if (Is1x(file)) {
      omfInt32 n = 0;
      omfsReadInt32(file, media->mdes, kPropMDFLLength, &n);
      frames = n;
    } else {
      omfsReadLength(file, media->mdes, kPropMDFLLength, &frames);
    }
    // SetFrameNum checks frame numbers against this count, and an append adds to it.
    media->channels[0].numSamples = frames;
    media->dataStart = s->info.dataOffset;
    // Parsing the header moved the stream about, so it is put on the first frame for reads that
    // start without a SetFrameNum.
    status = omfmStreamSeek(media->stream, s->info.dataOffset);
  }
  // The stream is closed before the state goes. The result of the close is ignored so that the
  // caller gets the error that stopped the open.
  if (status != OM_ERR_NONE) {
    omfx::CloseDataStream(media, status);
    omfx::DetachState(media, s);
  }
  return kTiffCodecSource.Raise(file, status, __LINE__);
}

// Prepares new media: the rate is checked first, then the stream is opened and the 8-byte header
// written, which leaves the position where the first frame goes.
omfErr_t Create(omfCodecParms_t*, omfMediaHdl_t media, omfHdl_t file) {
  State* s = nullptr;
  if (omfErr_t e = omfx::AttachState(media, &s))
    return e == OM_ERR_BAD_MEDIA_HDL ? e : kTiffCodecSource.Raise(file, e, __LINE__);
  s->info.rate = ReadRate(file, media->mdes);
  if (s->info.rate.denominator == 0)
    return kTiffCodecSource.Raise(file, OM_ERR_DESCRIPTOR_SAMPLE_RATE, __LINE__);
  omfErr_t status = OM_ERR_NONE;
  // In 1.x files the data object carries the ID of its file mob, so the ID is copied across before
  // the stream is opened.
  if (Is1x(file)) {
    omfUID_t id = {};
    if ((status = omfsReadUID(file, media->fileMob, kOmPropMobID, &id)) == OM_ERR_NONE)
      status = omfsWriteUID(file, media->dataObj, kPropTIFFMobID, id);
  }
  Recompute(s);
  // Little-endian header. The last four bytes are the directory's offset, which is unknown until
  // the frames are written; Close fills them in at byte 4.
  const uint8_t header[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
  if (status == OM_ERR_NONE) status = OpenStream(media);
  if (status == OM_ERR_NONE) status = omfmStreamWrite(media->stream, sizeof header, header);
  return kTiffCodecSource.Raise(file, status, __LINE__);
}

omfErr_t GetInfo(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file) {
  State* s = Of(media);
  if (s == nullptr) return OM_ERR_BAD_MEDIA_HDL;
  omfErr_t answer = OM_ERR_NONE;
  // The JPEG part is asked first. When it returns true it has dealt with the request and answer
  // holds the result; otherwise the switch below takes over.
  if (omfx::TiffJpegGetInfo(omfInt32(parms->args[2].num), parms->args[0].ptr, parms->args[1].num,
                            media, s->jpeg, &answer))
    return kTiffCodecSource.Raise(file, answer, __LINE__);
  switch (parms->args[2].num) {
    case kMediaVideoFormat:
      for (auto* op = static_cast<omfVideoMemOp_t*>(parms->args[0].ptr); op && op->opcode != 0;
           op++) {
        // Clears what the caller left in the operands, so that an opcode not answered below comes
        // back as zeros.
        std::memset(op->operand, 0, sizeof op->operand);
        switch (op->opcode) {
          case kVfItem1:  // RGB, or YCbCr for JPEG frames moved as stored
            op->operand[0] = s->jpeg.mode != 0 && media->compEnable != 0 ? 2 : 1;
            break;
          case kVfFrameLayout:
            op->operand[0] = s->layout;
            break;
          case kVfStoredRect:
            // Operands 0 and 1 stay 0 from the clearing above; the size goes in 2 and 3.
            op->operand[2] = s->info.width;
            op->operand[3] = s->info.height;
            break;
          case kVfPixelSize:
            // Three components of 8 bits, matching the factor 3 in Recompute.
            op->operand[0] = 24;
            break;
          case kVfAspect:
            op->operand[0] = s->aspect.numerator;
            op->operand[1] = s->aspect.denominator;
            break;
          case 3:
            op->operand[0] = s->jpeg.code3;
            break;
          case 12:
            op->operand[0] = s->jpeg.lineMap[0];
            op->operand[1] = s->jpeg.lineMap[1];
            break;
          case kVfWillTransfer:
            op->operand[0] = 0;
            break;
          case kVfIsCompressed:
            op->operand[0] = s->jpeg.mode != 0;
            break;
          default:
            break;
        }
      }
      return OM_ERR_NONE;
    case kMaxSampleSize:
    case kSampleFrameSize: {
      auto* words = static_cast<omfInt64*>(parms->args[0].ptr);
      // The caller's block is treated as 64-bit words. The maximum size needs two words (16 bytes)
      // and is answered in word 1; the size of one frame needs three (24 bytes) and is answered in
      // word 2. Both answers are frameBytes, and the words before them are left as they were.
      omfInt64 need = parms->args[2].num == kMaxSampleSize ? 16 : 24;
      if (words == nullptr || parms->args[1].num < need)
        return kTiffCodecSource.Raise(file, OM_ERR_SMALL_BUFFER, __LINE__);
      words[parms->args[2].num == kMaxSampleSize ? 1 : 2] = s->frameBytes;
      return OM_ERR_NONE;
    }
    case kMediaIsContiguous:
      return omfx::DataIsContiguous(parms, media, kPropTIFFData, BytesType(media->dataFile));
    default:
      return OM_ERR_CODEC_OP_INVALID;
  }
}

omfErr_t PutInfo(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file) {
  State* s = Of(media);
  if (s == nullptr) return OM_ERR_BAD_MEDIA_HDL;
  // A memory format describes the caller's buffers and leaves the stored format alone, so
  // Recompute is not needed. The whole list is checked before it is kept, so a refused list leaves
  // the earlier one in place.
  if (parms->args[2].num == kVideoMemFormat) {
    // R, G, B pixels in memory, in any component order, frame layout and
    // rectangle the translation link holds.
    auto* ops = static_cast<omfVideoMemOp_t*>(parms->args[0].ptr);
    for (auto* op = ops; op != nullptr && op->opcode != 0; op++) {
      if (op->opcode == kVfItem1 && op->operand[0] != 1)
        return kTiffCodecSource.Raise(file, OM_ERR_UNKNOWN_PIXEL_FORMAT, __LINE__);
      if (op->opcode != kVfItem1 && op->opcode != kVfFrameLayout && op->opcode != 3 &&
          op->opcode != kVfStoredRect && op->opcode != kVfAspect && op->opcode != 15 &&
          op->opcode != 16 && op->opcode != 17)
        return kTiffCodecSource.Raise(file, OM_ERR_BAD_MEMORY_FORMAT, __LINE__);
    }
    omfx::KeepMemoryList(ops, &s->formats);
    return OM_ERR_NONE;
  }
  omfErr_t answer = OM_ERR_NONE;
  if (omfx::TiffJpegPutInfo(omfInt32(parms->args[2].num), parms->args[0].ptr, parms->args[1].num,
                            media, &s->jpeg, &answer)) {
    // The request may have changed the JPEG mode, on which compression and photometric depend.
    Recompute(s);
    return kTiffCodecSource.Raise(file, answer, __LINE__);
  }
  if (parms->args[2].num != kMediaVideoFormat) return OM_ERR_CODEC_OP_INVALID;
  for (auto* op = static_cast<omfVideoMemOp_t*>(parms->args[0].ptr); op && op->opcode != 0; op++) {
    switch (op->opcode) {
      case kVfItem1:
        if (op->operand[0] != 1)
          return kTiffCodecSource.Raise(file, OM_ERR_UNKNOWN_PIXEL_FORMAT, __LINE__);
        break;
      case kVfFrameLayout:
        if (op->operand[0] < 1 || op->operand[0] > 3)
          return kTiffCodecSource.Raise(file, OM_ERR_UNKNOWN_FRAME_LAYOUT, __LINE__);
        s->layout = op->operand[0];
        break;
      case kVfStoredRect:
        // Both sides must lie between 1 and kMaxTiffSide, which rules out zero or negative frame
        // sizes.
        if (op->operand[2] <= 0 || op->operand[3] <= 0 || op->operand[2] > omfx::kMaxTiffSide ||
            op->operand[3] > omfx::kMaxTiffSide)
          return kTiffCodecSource.Raise(file, OM_ERR_BAD_VIDEO_INFO, __LINE__);
        s->info.width = op->operand[2];
        s->info.height = op->operand[3];
        break;
      case kVfAspect:
        s->aspect = {op->operand[0], op->operand[1]};
        break;
      case 3:
        s->jpeg.code3 = op->operand[0];
        break;
      case 12:
        s->jpeg.lineMap[0] = op->operand[0];
        s->jpeg.lineMap[1] = op->operand[1];
        break;
      default:
        break;
    }
  }
  // Runs once after the list, because the layout and the rectangle both affect the frame size and
  // may come in either order.
  Recompute(s);
  return OM_ERR_NONE;
}

// Handles an array of transfer requests in order and stops at the first failure. Requests
// completed before it keep their counts, and later ones are not touched.
omfErr_t Transfer(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file, bool write) {
  State* s = Of(media);
  if (s == nullptr) return OM_ERR_BAD_MEDIA_HDL;
  if (s->frameBytes == 0) return kTiffCodecSource.Raise(file, OM_ERR_ZERO_SAMPLE_SIZE, __LINE__);
  auto* xfers = static_cast<omfmMultiXfer_t*>(parms->args[0].ptr);
  auto n = omfInt16(parms->args[1].num);
  // Uncompressed frames in another memory format go through the stream's
  // translation whole.
  omfUInt32 memFrame = 0;
  // The file side of the translation is rebuilt on each call, so it follows the current layout and
  // size. If memFrame is still 0 afterwards, the loop takes the straight route.
  if (s->jpeg.mode == 0 && !s->formats.memory.empty()) {
    const omfUInt8 sizes[8] = {8, 8, 8};
    s->formats.file = omfx::PictureFileList(1, s->layout, s->info.width, s->info.height, 24,
                                            nullptr, "RGB\0\0\0\0", sizes);
    if (omfErr_t e =
            omfx::PrepareFramesThrough(media, &s->formats, omfUInt32(s->frameBytes), &memFrame))
      return kTiffCodecSource.Raise(file, e, __LINE__);
  }
  for (omfInt16 i = 0; i < n; i++) {
    omfmMultiXfer_t& x = xfers[i];
    // Cleared before the checks, so a request refused by them reports nothing moved.
    x.bytesXfered = x.samplesXfered = 0;
    // A picture has a single channel, numbered from 1.
    if (x.subTrackNum != 1 || media->numChannels != 1)
      return kTiffCodecSource.Raise(file, OM_ERR_CODEC_CHANNEL_RANGE, __LINE__);
    if (x.buffer == nullptr) return kTiffCodecSource.Raise(file, OM_ERR_NULL_BUFFER, __LINE__);
    if (s->jpeg.mode != 0) {
      omfErr_t status = omfx::TiffJpegTransfer(media, &s->jpeg, s->info.width, s->info.height,
                                               Fields(s), write, media->compEnable != 0, &x);
      if (status != OM_ERR_NONE) return kTiffCodecSource.Raise(file, status, __LINE__);
      // Adds the count that the JPEG part reports, not the count requested.
      if (write) media->channels[0].numSamples += x.samplesXfered;
      continue;
    }
    if (memFrame != 0) {
      if (omfErr_t e =
              omfx::MoveFramesThrough(media, &x, write, omfUInt32(s->frameBytes), memFrame))
        return kTiffCodecSource.Raise(file, e, __LINE__);
      continue;
    }
    // A negative count is treated as 0. Two frames of 1049760 bytes need 2099520, which must fit
    // the caller's buffer and stay within 0x7FFFFFFF.
    omfInt64 bytes = omfInt64(x.numSamples < 0 ? 0 : x.numSamples) * s->frameBytes;
    if (bytes > omfInt64(x.buflen) || bytes > 0x7FFFFFFF)
      return kTiffCodecSource.Raise(file, OM_ERR_SMALL_BUFFER, __LINE__);
    omfErr_t status = OM_ERR_NONE;
    // A write reports no count of its own, so got starts at the full size; a read replaces it with
    // what arrived.
    omfUInt32 got = omfUInt32(bytes);
    if (write)
      status = omfmStreamWrite(media->stream, omfUInt32(bytes), x.buffer);
    else
      status = omfmStreamRead(media->stream, omfUInt32(bytes), x.buffer, &got);
    x.bytesXfered = got;
    // Rounds down to whole frames: 1574640 bytes at 1049760 a frame count as 1. Both counts are
    // stored before status is tested, so a short read that fails still tells the caller how much
    // came in.
    x.samplesXfered = omfUInt32(got / s->frameBytes);
    if (status != OM_ERR_NONE) return kTiffCodecSource.Raise(file, status, __LINE__);
    // Close multiplies this count by frameBytes to find the end of the data.
    if (write) media->channels[0].numSamples += x.numSamples;
  }
  return OM_ERR_NONE;
}

omfErr_t ReadSamples(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file) {
  return Transfer(parms, media, file, false);
}
omfErr_t WriteSamples(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file) {
  return Transfer(parms, media, file, true);
}

omfErr_t SetFrameNum(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file) {
  State* s = Of(media);
  if (s == nullptr) return OM_ERR_BAD_MEDIA_HDL;
  omfInt64 n = parms->args[0].num;
  // JPEG frames are located by the JPEG part, since the fixed frame size used below does not apply
  // to them.
  if (s->jpeg.mode != 0)
    return kTiffCodecSource.Raise(file, omfx::TiffJpegSeek(media, &s->jpeg, n), __LINE__);
  // Frames count from 1. One past the last is allowed, as that is the position where the next
  // frame is appended.
  if (n < 1 || n > media->channels[0].numSamples + 1)
    return kTiffCodecSource.Raise(file, OM_ERR_FRAME_INDEX_RANGE, __LINE__);
  // With data at offset 8 and frames of 1049760 bytes, frame 3 starts at 8 + 2 * 1049760 =
  // 2099528.
  return kTiffCodecSource.Raise(
      file, omfmStreamSeek(media->stream, s->info.dataOffset + (n - 1) * s->frameBytes), __LINE__);
}

// Media that was created or opened for append gets its directory, header offset and descriptor
// properties here. Other media goes straight to the release at the end.
omfErr_t Close(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file) {
  State* s = Of(media);
  if (s == nullptr) return OM_ERR_BAD_MEDIA_HDL;
  omfErr_t status = OM_ERR_NONE;
  if (media->openType == kMediaCreated || media->openType == kMediaOpenAppend) {
    // Where the frames end depends on the kind: the last JPEG index entry, counted from the end of
    // the 8-byte header, or the frame count times the fixed size.
    omfInt64 frames = media->channels[0].numSamples;
    // The directory follows the frames, on a word boundary.
    omfInt64 end =
        s->jpeg.mode != 0 ? 8 + s->jpeg.index.back() : s->info.dataOffset + frames * s->frameBytes;
    // Rounds up to an even offset. An end of 35 gives 36, with a zero byte written at 35, while an
    // end of 36 stays and needs no padding.
    omfInt64 ifd = end + (end & 1);
    std::vector<uint8_t> dir =
        omfx::TiffDirectory(s->info, ifd, frames, omfx::TiffJpegEntries(s->jpeg, true));
    const uint8_t zero = 0;
    // Low byte first, as Create's header declares: an offset of 1002 becomes EA 03 00 00 in hex.
    const uint8_t where[4] = {uint8_t(ifd), uint8_t(ifd >> 8), uint8_t(ifd >> 16),
                              uint8_t(ifd >> 24)};
    if ((status = omfmStreamSeek(media->stream, end)) == OM_ERR_NONE && (end & 1))
      status = omfmStreamWrite(media->stream, 1, &zero);
    if (status == OM_ERR_NONE)
      status = omfmStreamWrite(media->stream, omfUInt32(dir.size()), dir.data());
    // The header is updated last, so it does not point to the new directory until that has been
    // written successfully.
    if (status == OM_ERR_NONE && (status = omfmStreamSeek(media->stream, 4)) == OM_ERR_NONE)
      status = omfmStreamWrite(media->stream, sizeof where, where);
    // The summary: the header and the directory alone, for readers of the
    // descriptor.
    if (status == OM_ERR_NONE) {
      std::vector<uint8_t> summary = {'I', 'I', 42, 0, 8, 0, 0, 0};
      // The directory is built anew for offset 8, because in the summary it follows the 8-byte
      // header directly, whereas in the data it follows the frames.
      std::vector<uint8_t> dir8 =
          omfx::TiffDirectory(s->info, 8, frames, omfx::TiffJpegEntries(s->jpeg, false));
      summary.insert(summary.end(), dir8.begin(), dir8.end());
      status = Is1x(file) ? omfsWriteVarLenBytes(file, media->mdes, kPropTIFDSummary, 0,
                                                 omfInt32(summary.size()), summary.data())
                          : omfsWriteDataValue(file, media->mdes, kPropTIFDSummary, nullptr,
                                               summary.data(), 0, omfUInt32(summary.size()));
    }
    // InitDescriptor set both flags to 0, so they turn to 1 only once the directory and the
    // summary have been written.
    if (status == OM_ERR_NONE)
      status = omfsWriteBoolean(file, media->mdes, kPropTIFDIsContiguous, 1);
    if (status == OM_ERR_NONE) status = omfsWriteBoolean(file, media->mdes, kPropTIFDIsUniform, 1);
    if (status == OM_ERR_NONE && s->jpeg.mode != 0)
      status = omfsWriteJPEGTableIDType(file, media->mdes, kPropTIFDJPEGTableID, s->jpeg.tableID);
    if (status == OM_ERR_NONE && s->jpeg.mode != 0)
      status = omfx::WriteFP16Tables(file, media->mdes, parms->pers, s->jpeg);
  }
  // Reached whether or not the steps above worked, so the stream and the state are released after
  // a failed write too.
  status = omfx::CloseDataStream(media, status);
  omfx::DetachState(media, s);
  return kTiffCodecSource.Raise(file, status, __LINE__);
}

// Takes the file and descriptor from the arguments, as the unnamed handle parameters are not used.
// Both flags start at 0, and Close raises them.
omfErr_t InitDescriptor(omfCodecParms_t* parms, omfMediaHdl_t, omfHdl_t) {
  auto* file = static_cast<omfHdl_t>(parms->args[0].ptr);
  auto mdes = static_cast<omfObject_t>(parms->args[1].ptr);
  omfErr_t status = omfsWriteBoolean(file, mdes, kPropTIFDIsContiguous, 0);
  if (status == OM_ERR_NONE) status = omfsWriteBoolean(file, mdes, kPropTIFDIsUniform, 0);
  return status;
}

omfErr_t SelectInfo(omfCodecParms_t* parms, omfMediaHdl_t, omfHdl_t) {
  auto* info = static_cast<omfCodecSelectInfo_t*>(parms->args[2].ptr);
  if (info == nullptr) return OM_ERR_NULL_PARAM;
  *info = {};
  info->isNative = 1;
  info->willHandleMDES = 1;
  return OM_ERR_NONE;
}

}  // namespace tiff
}  // namespace

// The codec's single entry point. It answers the messages that concern the codec as a whole and
// hands over a table of handlers for work on media. An unknown message returns
// OM_ERR_CODEC_OP_INVALID without calling Raise.
extern "C" omfErr_t omfCodecTIFF(omfInt32 message, omfCodecParms_t* parms) {
  using namespace tiff;
  switch (message) {
    case kCodecMsgInit:
      return omfx::TiffRegisterFP16(static_cast<omfSessionHdl_t>(parms->args[0].ptr),
                                    &parms->args[1].ptr);
    case kCodecMsgGetInfo:
      return omfx::CodecAnswerInfo(
          parms, "TIFF Codec (1.5 Compatability)",
          {"TIFD", "TIFF", "TIFF", kCodecInterfaceVersion, "omfi:data:Picture", kOmfRev1x, 0, 0});
    case kCodecMsgFillOps:
      return omfx::CodecFillOps(parms, {{kCodecOpen, Open},
                                        {kCodecCreate, Create},
                                        {kCodecGetInfo, GetInfo},
                                        {kCodecPutInfo, PutInfo},
                                        {kCodecReadSamples, ReadSamples},
                                        {kCodecWriteSamples, WriteSamples},
                                        {kCodecClose, Close},
                                        {kCodecSetFrameNum, SetFrameNum},
                                        {kCodecGetNumChannels, omfx::PictureChannels},
                                        {kCodecInitDescriptor, InitDescriptor},
                                        {kCodecGetSelectInfo, SelectInfo}});
    default:
      return OM_ERR_CODEC_OP_INVALID;
  }
}
