// The two uncompressed video codecs. RGBA: the components of a pixel named
// by letters (R, G, B, A, F fill, P palette index) with their sizes in bits.
// CDCI: Y'CbCr components of 8, 10 or 16 bits, the chroma subsampled
// horizontally by 1 or 2. Both keep frames one after another in the
// ImageData of an IDAT object, each frame (or field) optionally padded to an
// alignment factor; they share everything but the pixel description.
#include "interchange/OMProps.h"
#include "interchange/OMCodec.h"
#include "interchange/OMFrameLayout.h"
#include "interchange/OMCodecState.h"
#include "interchange/OMMedia.h"
#include "interchange/OMMediaMobs.h"
#include "interchange/OMLocal.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMDictionary.h"
#include "storage/toolkit/OMErrors.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

// The codec's operations are named as every codec names its own, so they
// stand in a namespace of their own.
namespace {
namespace video {

using namespace omfx::prop;

constexpr omfx::Source kVideoCodecsSource{"omcVideo.cpp"};
enum : omfType_t { kTypeCompCodeArray = 40, kTypeCompSizeArray = 41 };

// Video format codes this codec answers.
enum : omfInt32 {
  kVfItem1 = 1,
  kVfFrameLayout = 2,
  kVfCode3 = 3,
  kVfStoredRect = 4,
  kVfDisplayRect = 5,
  kVfSampledRect = 6,
  kVfPixelSize = 7,
  kVfAspect = 8,
  kVfAlignment = 11,
  kVfLineMap = 12,
  kVfWillTransfer = 13,
  kVfIsCompressed = 14,
  kVfPixelLayout = 16,
  kVfPixelStructure = 17,
  kVfMem19 = 19,
  kVfMem20 = 20,
  kVfComponentWidth = 21,
  kVfSubsampling = 22,
  kVfColorSiting = 23,
  kVfBlackLevel = 24,
  kVfWhiteLevel = 25,
  kVfColorRange = 26,
  kVfPaddingBits = 27
};
// The pixel formats of video format code 1.
enum : omfInt32 { kPixelRGBA = 1, kPixelComponent = 2 };
enum : omfType_t { kTypeColorSiting = 42 };
enum : omfInt32 { kLayoutFull = 1, kLayoutSeparate = 2, kLayoutSingle = 3, kLayoutMixed = 4 };

struct Persistent {
  bool cdci = false;
  // RGBA
  omfProperty_t pixelLayout = 0, pixelStructure = 0, palette = 0, paletteLayout = 0,
                paletteStructure = 0;
  // CDCI
  omfProperty_t componentWidth = 0, subsampling = 0, colorSiting = 0, blackLevel = 0,
                whiteLevel = 0, colorRange = 0, paddingBits = 0;
};

struct Rect {
  omfInt32 x = 0, y = 0, width = 0, height = 0;
};

struct State {
  Persistent props;
  omfInt32 storedWidth = 0, storedHeight = 0;
  Rect sampled, display;
  omfRational_t rate = {0, 1};
  omfInt32 layout = kLayoutSingle;
  omfInt32 item1 = 1, code3 = 2;
  omfInt64 frameSize = 0;
  omfInt32 pixelSize = 24;
  omfRational_t aspect = {0, 1};
  omfInt32 alignment = 1;
  omfUInt32 oldAlignment = 1;
  bool alignmentSet = false;
  omfInt32 lineMap[2] = {0, 0};
  char pixelLayout[8] = {'R', 'G', 'B'};
  omfUInt8 pixelStructure[8] = {8, 8, 8};
  bool descriptorWritten = false;
  omfInt64 linesDone = 0;  // lines written or read into the current frame
  // CDCI
  omfInt32 componentWidth = 0, subsampling = 1, colorSiting = 0;
  omfUInt32 blackLevel = 0, whiteLevel = 0, colorRange = 0;
  omfInt16 paddingBits = 0;
  omfx::PictureFormats formats;  // the caller's memory format, once given
};

bool ValidWidth(omfInt32 w) { return w == 8 || w == 10 || w == 16; }

// CDCI bits per pixel; 0 for a subsampling it cannot hold.
omfInt32 ComponentPixelBits(omfInt32 width, omfInt32 subsampling, omfInt32 padding) {
  if (subsampling == 1) return width * 3 + padding;
  if (subsampling == 2) return width * 2 + padding;
  return 0;
}

// Reference levels a file left out, from the component width (checked to
// be 8, 10 or 16, so the shift is in range).
void DefaultLevels(State* s);

State* Of(omfMediaHdl_t media) { return static_cast<State*>(media->userData); }

omfInt32 FieldsPerFrame(omfInt32 layout) {
  return layout == kLayoutSeparate || layout == kLayoutMixed ? 2 : 1;
}

// Frame size from the pixel size and the stored rectangle, in 64 bits so no
// product of sizes from a file can wrap. CDCI pixels need not fill whole
// bytes (20 bits at 10-bit 4:2:2): the frame is rounded up to a byte.
void ComputeFrameSize(State* s) {
  if (s->props.cdci) {
    s->pixelSize = ComponentPixelBits(s->componentWidth, s->subsampling, s->paddingBits);
    s->frameSize =
        (omfInt64(s->storedHeight) * s->pixelSize * s->storedWidth * FieldsPerFrame(s->layout) +
         7) /
        8;
    return;
  }
  s->frameSize =
      omfInt64(s->pixelSize / 8) * s->storedWidth * s->storedHeight * FieldsPerFrame(s->layout);
}

void DefaultLevels(State* s) {
  if (!ValidWidth(s->componentWidth)) return;
  omfUInt32 full = (1u << s->componentWidth) - 1;
  if (s->whiteLevel == 0) s->whiteLevel = full;
  if (s->colorRange == 0) s->colorRange = full - 1;
}

omfInt64 FieldSize(const State* s) { return s->frameSize / FieldsPerFrame(s->layout); }

omfInt64 RoundUp(omfInt64 v, omfInt64 to) { return to > 1 ? (v + to - 1) / to * to : v; }

// Bytes a frame takes in the data, padding after each field included.
omfInt64 FrameStep(const State* s) {
  if (s->alignment <= 1) return s->frameSize;
  return RoundUp(FieldSize(s), s->alignment) * FieldsPerFrame(s->layout);
}

bool LettersOK(const char* letters) {
  for (int i = 0; i < 8 && letters[i] != 0; i++)
    if (std::strchr("ABFGPR", letters[i]) == nullptr) return false;
  return true;
}

omfInt32 PixelSizeOf(const omfUInt8* sizes) {
  omfInt32 sum = 0;
  for (int i = 0; i < 8 && sizes[i] != 0; i++) sum += sizes[i];
  return sum;
}

omfErr_t ReadBytes(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfType_t type, void* data,
                   omfInt32 size) {
  omfInt64 length = 0;
  omfErr_t status = OMLengthProp(file, obj, prop, type, 0, &length);
  if (status != OM_ERR_NONE) return status;
  std::memset(data, 0, size_t(size));
  omfInt32 n = length < size ? omfInt32(length) : size;  // a short value is accepted
  return n > 0 ? OMReadProp(file, obj, prop, 0, OMNoSwab, type, n, data) : OM_ERR_NONE;
}

omfErr_t ReadLineMap(omfHdl_t file, omfObject_t mdes, omfInt32 n, omfInt32* values) {
  omfInt32 count = 0;
  if (omfsGetArrayLength(file, mdes, kPropVideoLineMap, omtk::kTypeInt32Array, 4, &count) !=
      OM_ERR_NONE)
    return OM_ERR_NONE;
  for (omfInt32 i = 1; i <= n && i <= count; i++) {
    omfInt64 offset = 0;
    if (OMGetNthPropHdr(file, mdes, kPropVideoLineMap, i, omtk::kTypeInt32Array, 4, &offset) ==
        OM_ERR_NONE)
      OMReadProp(file, mdes, kPropVideoLineMap, offset, OMSwab, omtk::kTypeInt32Array, 4,
                 &values[i - 1]);
  }
  return OM_ERR_NONE;
}

omfErr_t WriteLineMap(omfHdl_t file, omfObject_t mdes, omfInt32 n, const omfInt32* values) {
  omfErr_t status = OM_ERR_NONE;
  for (omfInt32 i = 1; i <= n && status == OM_ERR_NONE; i++) {
    omfInt64 offset = 0;
    if ((status = OMPutNthPropHdr(file, mdes, kPropVideoLineMap, i, omtk::kTypeInt32Array, 4,
                                  &offset)) == OM_ERR_NONE)
      status = OMWriteProp(file, mdes, kPropVideoLineMap, offset, omtk::kTypeInt32Array, 4,
                           &values[i - 1]);
  }
  return status;
}

// An optional 32-bit value: the default when it is not stored.
omfInt32 Optional32(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt32 fallback) {
  omfInt32 v = 0;
  return omfsReadInt32(file, obj, prop, &v) == OM_ERR_NONE ? v : fallback;
}

omfErr_t ReadDescriptor(omfMediaHdl_t media, State* s) {
  omfHdl_t file = media->mainFile;
  omfObject_t mdes = media->mdes;
  omfErr_t status = omfsReadRational(file, mdes, kPropSampleRate, &s->rate);
  omfLength_t length = 0;
  if (status == OM_ERR_NONE && omfsReadLength(file, mdes, kPropMDFLLength, &length) == OM_ERR_NONE)
    media->channels[0].numSamples = length;
  if (status == OM_ERR_NONE &&
      (status = omfsReadInt32(file, mdes, kPropStoredWidth, &s->storedWidth)) == OM_ERR_NONE)
    status = omfsReadInt32(file, mdes, kPropStoredHeight, &s->storedHeight);
  if (status != OM_ERR_NONE) return status;
  // Sizes from a file: nothing negative, nothing whose frame would not fit
  // in memory.
  if (s->storedWidth < 0 || s->storedHeight < 0 || s->storedWidth > 65535 ||
      s->storedHeight > 65535)
    return OM_ERR_BAD_VIDEO_INFO;
  s->sampled = {Optional32(file, mdes, kPropSampledXOffset, 0),
                Optional32(file, mdes, kPropSampledYOffset, 0),
                Optional32(file, mdes, kPropSampledWidth, s->storedWidth),
                Optional32(file, mdes, kPropSampledHeight, s->storedHeight)};
  s->display = {Optional32(file, mdes, kPropDisplayXOffset, 0),
                Optional32(file, mdes, kPropDisplayYOffset, 0),
                Optional32(file, mdes, kPropDisplayWidth, s->storedWidth),
                Optional32(file, mdes, kPropDisplayHeight, s->storedHeight)};
  s->alignment = Optional32(file, mdes, kPropAlignment, 1);
  if (s->alignment < 1) s->alignment = 1;
  if ((status = omfsReadRational(file, mdes, kPropAspectRatio, &s->aspect)) != OM_ERR_NONE ||
      (status = omfsReadLayoutType(file, mdes, kPropFrameLayout, &s->layout)) != OM_ERR_NONE)
    return status;
  if (s->layout != kLayoutFull) ReadLineMap(file, mdes, FieldsPerFrame(s->layout), s->lineMap);
  if (s->props.cdci) {
    if ((status = omfsReadInt32(file, mdes, s->props.componentWidth, &s->componentWidth)) !=
        OM_ERR_NONE)
      return status;
    if (!ValidWidth(s->componentWidth)) return OM_ERR_UNKNOWN_PIXEL_FORMAT_IN_FILE;
    omfUInt32 subsampling = 0;
    if ((status = omfsReadUInt32(file, mdes, s->props.subsampling, &subsampling)) != OM_ERR_NONE)
      return status;
    if (subsampling != 1 && subsampling != 2) return OM_ERR_UNKNOWN_PIXEL_FORMAT_IN_FILE;
    s->subsampling = omfInt32(subsampling);
    omfsReadInt16(file, mdes, s->props.paddingBits, &s->paddingBits);
    if (s->paddingBits < 0 || s->paddingBits > 64) return OM_ERR_UNKNOWN_PIXEL_FORMAT_IN_FILE;
    omfsReadUInt32(file, mdes, s->props.blackLevel, &s->blackLevel);
    omfsReadUInt32(file, mdes, s->props.whiteLevel, &s->whiteLevel);
    omfsReadUInt32(file, mdes, s->props.colorRange, &s->colorRange);
    DefaultLevels(s);
    ComputeFrameSize(s);
    return OM_ERR_NONE;
  }
  if ((status = ReadBytes(file, mdes, s->props.pixelLayout, kTypeCompCodeArray, s->pixelLayout,
                          sizeof s->pixelLayout)) != OM_ERR_NONE)
    return status;
  if (!LettersOK(s->pixelLayout)) return OM_ERR_UNKNOWN_PIXEL_FORMAT;
  if (ReadBytes(file, mdes, s->props.pixelStructure, kTypeCompSizeArray, s->pixelStructure,
                sizeof s->pixelStructure) != OM_ERR_NONE)
    std::memcpy(s->pixelStructure, "\x08\x08\x08\0\0\0\0", 8);
  s->pixelSize = PixelSizeOf(s->pixelStructure);
  if (s->pixelSize == 0 || s->pixelSize % 8 != 0) return OM_ERR_VIDEO_24_BIT_ONLY;
  ComputeFrameSize(s);
  return OM_ERR_NONE;
}

omfErr_t OpenStream(omfMediaHdl_t media) {
  return omfx::OpenDataStream(media, kPropImageData, omtk::kTypeDataValue);
}

omfErr_t Open(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file) {
  State* s = nullptr;
  if (omfErr_t e = omfx::AttachState(media, &s))
    return e == OM_ERR_BAD_MEDIA_HDL ? e : kVideoCodecsSource.Raise(file, e, __LINE__);
  s->props = *static_cast<Persistent*>(parms->pers);
  omfErr_t status = ReadDescriptor(media, s);
  if (status == OM_ERR_NONE) status = OpenStream(media);
  if (status != OM_ERR_NONE) omfx::DetachState(media, s);
  return kVideoCodecsSource.Raise(file, status, __LINE__);
}

omfErr_t Create(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file) {
  State* s = nullptr;
  if (omfErr_t e = omfx::AttachState(media, &s))
    return e == OM_ERR_BAD_MEDIA_HDL ? e : kVideoCodecsSource.Raise(file, e, __LINE__);
  s->props = *static_cast<Persistent*>(parms->pers);
  if (omfsReadRational(file, media->mdes, kPropSampleRate, &s->rate) != OM_ERR_NONE)
    return kVideoCodecsSource.Raise(file, OM_ERR_DESCRIPTOR_SAMPLE_RATE, __LINE__);
  s->layout = kLayoutSingle;
  s->aspect = {4, 3};
  if (s->props.cdci) {
    // What the new descriptor says (10-bit 4:2:2 unless the caller changed
    // it); put info may change it again.
    omfUInt32 subsampling = 2;
    s->componentWidth = 10;
    omfsReadInt32(file, media->mdes, s->props.componentWidth, &s->componentWidth);
    omfsReadUInt32(file, media->mdes, s->props.subsampling, &subsampling);
    s->subsampling = omfInt32(subsampling);
    if (!ValidWidth(s->componentWidth) || (subsampling != 1 && subsampling != 2))
      return kVideoCodecsSource.Raise(file, OM_ERR_UNKNOWN_PIXEL_FORMAT_IN_FILE, __LINE__);
    DefaultLevels(s);
  }
  omfsFileGetValueAlignment(media->dataFile, &s->oldAlignment);
  ComputeFrameSize(s);
  return kVideoCodecsSource.Raise(file, OpenStream(media), __LINE__);
}

// One video format entry answered from the state.
omfErr_t Answer(const State* s, omfVideoMemOp_t* op) {
  std::memset(op->operand, 0, sizeof op->operand);
  switch (op->opcode) {
    case kVfItem1:
      op->operand[0] = s->props.cdci ? kPixelComponent : s->item1;
      return OM_ERR_NONE;
    case kVfComponentWidth:
      op->operand[0] = s->componentWidth;
      return OM_ERR_NONE;
    case kVfSubsampling:
      op->operand[0] = s->subsampling;
      return OM_ERR_NONE;
    case kVfColorSiting:
      op->operand[0] = s->colorSiting;
      return OM_ERR_NONE;
    case kVfBlackLevel:
      op->operand[0] = omfInt32(s->blackLevel);
      return OM_ERR_NONE;
    case kVfWhiteLevel:
      op->operand[0] = omfInt32(s->whiteLevel);
      return OM_ERR_NONE;
    case kVfColorRange:
      op->operand[0] = omfInt32(s->colorRange);
      return OM_ERR_NONE;
    case kVfPaddingBits:
      op->operand[0] = s->paddingBits;
      return OM_ERR_NONE;
    case kVfFrameLayout:
      op->operand[0] = s->layout;
      return OM_ERR_NONE;
    case kVfCode3:
      op->operand[0] = s->code3;
      return OM_ERR_NONE;
    case kVfStoredRect:
      op->operand[2] = s->storedWidth;
      op->operand[3] = s->storedHeight;
      return OM_ERR_NONE;
    case kVfDisplayRect:
    case kVfSampledRect: {
      const Rect& r = op->opcode == kVfDisplayRect ? s->display : s->sampled;
      op->operand[0] = r.x;
      op->operand[1] = r.y;
      op->operand[2] = r.width;
      op->operand[3] = r.height;
      return OM_ERR_NONE;
    }
    case kVfPixelSize:
      op->operand[0] = s->pixelSize;
      return OM_ERR_NONE;
    case kVfAspect:
      op->operand[0] = s->aspect.numerator;
      op->operand[1] = s->aspect.denominator;
      return OM_ERR_NONE;
    case kVfAlignment:
      op->operand[0] = s->alignment;
      return OM_ERR_NONE;
    case kVfLineMap:
      op->operand[0] = s->lineMap[0];
      op->operand[1] = s->lineMap[1];
      return OM_ERR_NONE;
    case kVfWillTransfer:
      op->operand[0] = 1;
      return OM_ERR_NONE;
    case kVfIsCompressed:
      op->operand[0] = 0;
      return OM_ERR_NONE;
    case kVfPixelLayout:
      // Letters and sizes travel packed in the value words, ended by a zero.
      std::memcpy(op->operand, s->pixelLayout, sizeof s->pixelLayout);
      return OM_ERR_NONE;
    case kVfPixelStructure:
      std::memcpy(op->operand, s->pixelStructure, sizeof s->pixelStructure);
      return OM_ERR_NONE;
    default:
      return OM_ERR_BAD_FILE_FORMAT;
  }
}

omfErr_t Store(State* s, const omfVideoMemOp_t& op) {
  if (s->props.cdci) {
    switch (op.opcode) {
      case kVfComponentWidth:
        if (!ValidWidth(op.operand[0])) return OM_ERR_UNKNOWN_PIXEL_FORMAT_IN_FILE;
        s->componentWidth = op.operand[0];
        DefaultLevels(s);
        return OM_ERR_NONE;
      case kVfSubsampling:
        if (op.operand[0] != 1 && op.operand[0] != 2) return OM_ERR_UNKNOWN_PIXEL_FORMAT_IN_FILE;
        s->subsampling = op.operand[0];
        return OM_ERR_NONE;
      case kVfColorSiting:
        s->colorSiting = op.operand[0];
        return OM_ERR_NONE;
      case kVfBlackLevel:
        s->blackLevel = omfUInt32(op.operand[0]);
        return OM_ERR_NONE;
      case kVfWhiteLevel:
        s->whiteLevel = omfUInt32(op.operand[0]);
        return OM_ERR_NONE;
      case kVfColorRange:
        s->colorRange = omfUInt32(op.operand[0]);
        return OM_ERR_NONE;
      case kVfPaddingBits:
        if (op.operand[0] < 0 || op.operand[0] > 64) return OM_ERR_UNKNOWN_PIXEL_FORMAT_IN_FILE;
        s->paddingBits = omfInt16(op.operand[0]);
        return OM_ERR_NONE;
      case kVfPixelLayout:
      case kVfPixelStructure:
        return OM_ERR_BAD_FILE_FORMAT;
      default:
        break;
    }
  }
  switch (op.opcode) {
    case kVfItem1:
      s->item1 = op.operand[0];
      break;
    case kVfFrameLayout:
      if (op.operand[0] < kLayoutFull || op.operand[0] > kLayoutMixed)
        return OM_ERR_UNKNOWN_FRAME_LAYOUT;
      s->layout = op.operand[0];
      break;
    case kVfCode3:
      s->code3 = op.operand[0];
      break;
    case kVfStoredRect:
      if (op.operand[2] < 0 || op.operand[3] < 0 || op.operand[2] > 65535 || op.operand[3] > 65535)
        return OM_ERR_BAD_VIDEO_INFO;
      s->storedWidth = op.operand[2];
      s->storedHeight = op.operand[3];
      if (s->sampled.width == 0 && s->sampled.height == 0)
        s->sampled = {0, 0, s->storedWidth, s->storedHeight};
      if (s->display.width == 0 && s->display.height == 0)
        s->display = {0, 0, s->storedWidth, s->storedHeight};
      break;
    case kVfDisplayRect:
      s->display = {op.operand[0], op.operand[1], op.operand[2], op.operand[3]};
      break;
    case kVfSampledRect:
      s->sampled = {op.operand[0], op.operand[1], op.operand[2], op.operand[3]};
      break;
    case kVfAspect:
      s->aspect = {op.operand[0], op.operand[1]};
      break;
    case kVfAlignment:
      s->alignment = op.operand[0] > 1 ? op.operand[0] : 1;
      break;
    case kVfLineMap:
      s->lineMap[0] = op.operand[0];
      s->lineMap[1] = op.operand[1];
      break;
    case kVfPixelLayout: {
      char letters[8] = {};
      std::memcpy(letters, op.operand, sizeof letters);
      if (!LettersOK(letters)) return OM_ERR_UNKNOWN_PIXEL_FORMAT;
      std::memcpy(s->pixelLayout, letters, sizeof letters);
      break;
    }
    case kVfPixelStructure: {
      omfUInt8 sizes[8] = {};
      std::memcpy(sizes, op.operand, sizeof sizes);
      omfInt32 bits = PixelSizeOf(sizes);
      if (bits == 0 || bits % 8 != 0) return OM_ERR_VIDEO_24_BIT_ONLY;
      std::memcpy(s->pixelStructure, sizes, sizeof sizes);
      s->pixelSize = bits;
      break;
    }
    default:
      return OM_ERR_BAD_FILE_FORMAT;
  }
  return OM_ERR_NONE;
}

omfErr_t GetInfo(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file) {
  if (media == nullptr || media->cookie != omfx::kMediaMagic || Of(media) == nullptr)
    return OM_ERR_BAD_MEDIA_HDL;
  State* s = Of(media);
  switch (parms->args[2].num) {
    case kMediaVideoFormat:
      for (auto* op = static_cast<omfVideoMemOp_t*>(parms->args[0].ptr); op && op->opcode != 0;
           op++)
        if (omfErr_t e = Answer(s, op)) return kVideoCodecsSource.Raise(file, e, __LINE__);
      return OM_ERR_NONE;
    case kJPEGTables:
    case kCodecPrivateData:
      return OM_ERR_UNKNOWN_COMPRESSION;
    case kMaxSampleSize: {
      auto* words = omfx::InfoWords(parms, 16);
      if (words == nullptr) return OM_ERR_SMALL_BUFFER;
      words[1] = s->frameSize;
      return OM_ERR_NONE;
    }
    case kSampleFrameSize: {
      auto* words = omfx::InfoWords(parms, 24);
      if (words == nullptr) return OM_ERR_SMALL_BUFFER;
      words[2] = s->frameSize;
      return OM_ERR_NONE;
    }
    case kMediaIsContiguous:
      return omfx::DataIsContiguous(parms, media, kPropImageData, omtk::kTypeDataValue);
    default:
      return OM_ERR_CODEC_OP_INVALID;
  }
}

omfErr_t PutInfo(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file) {
  if (media == nullptr || media->cookie != omfx::kMediaMagic || Of(media) == nullptr)
    return OM_ERR_BAD_MEDIA_HDL;
  State* s = Of(media);
  auto* ops = static_cast<omfVideoMemOp_t*>(parms->args[0].ptr);
  switch (parms->args[2].num) {
    case kMediaVideoFormat: {
      bool code3 = false, lineMap = false;
      for (; ops != nullptr && ops->opcode != 0; ops++) {
        code3 = code3 || ops->opcode == kVfCode3;
        lineMap = lineMap || ops->opcode == kVfLineMap;
        if (omfErr_t e = Store(s, *ops)) return kVideoCodecsSource.Raise(file, e, __LINE__);
      }
      // A line map means nothing without the field order it goes with.
      if (s->props.cdci && code3 != lineMap)
        return kVideoCodecsSource.Raise(file, OM_ERR_BAD_FILE_FORMAT, __LINE__);
      ComputeFrameSize(s);
      return OM_ERR_NONE;
    }
    case kJPEGTables:
    case kCodecPrivateData:
      return OM_ERR_UNKNOWN_COMPRESSION;
    case kVideoMemFormat:
      // Pixels move as stored: a memory format may name only what does not
      // change their bytes.
      for (; ops != nullptr && ops->opcode != 0; ops++)
        if (ops->opcode != kVfItem1 && ops->opcode != kVfFrameLayout && ops->opcode != kVfCode3 &&
            ops->opcode != kVfStoredRect && ops->opcode != kVfAspect && ops->opcode != kVfMem19 &&
            ops->opcode != kVfMem20)
          return kVideoCodecsSource.Raise(file, OM_ERR_BAD_MEMORY_FORMAT, __LINE__);
      omfx::KeepMemoryList(static_cast<omfVideoMemOp_t*>(parms->args[0].ptr), &s->formats);
      return OM_ERR_NONE;
    default:
      return OM_ERR_CODEC_OP_INVALID;
  }
}

omfErr_t EnsureAlignment(omfMediaHdl_t media, State* s) {
  if (s->alignmentSet) return OM_ERR_NONE;
  s->alignmentSet = true;
  return omfsFileSetValueAlignment(media->dataFile, omfUInt32(s->alignment));
}

omfErr_t Transfer(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file, bool write) {
  if (media == nullptr || media->cookie != omfx::kMediaMagic) return OM_ERR_BAD_MEDIA_HDL;
  State* s = Of(media);
  if (s == nullptr) return OM_ERR_NULL_PARAM;
  if (s->pixelSize == 0) return kVideoCodecsSource.Raise(file, OM_ERR_ZERO_PIXEL_SIZE, __LINE__);
  if (s->frameSize == 0) return kVideoCodecsSource.Raise(file, OM_ERR_ZERO_SAMPLE_SIZE, __LINE__);
  auto* xfers = static_cast<omfmMultiXfer_t*>(parms->args[0].ptr);
  auto n = omfInt16(parms->args[1].num);
  if (xfers == nullptr) return kVideoCodecsSource.Raise(file, OM_ERR_NULL_BUFFER, __LINE__);
  if (write)
    if (omfErr_t e = EnsureAlignment(media, s)) return kVideoCodecsSource.Raise(file, e, __LINE__);
  omfInt64 field = FieldSize(s);
  omfInt64 padded = RoundUp(field, s->alignment);
  std::vector<uint8_t> zeros(size_t(padded - field), 0);
  // Frames in another memory format (unpadded media only) go through the
  // stream's translation whole.
  omfUInt32 memFrame = 0;
  if (zeros.empty() && !s->formats.memory.empty()) {
    s->formats.file = omfx::PictureFileList(s->props.cdci ? kPixelComponent : s->item1, s->layout,
                                            s->storedWidth, s->storedHeight, s->pixelSize,
                                            s->lineMap, s->props.cdci ? nullptr : s->pixelLayout,
                                            s->props.cdci ? nullptr : s->pixelStructure);
    if (omfErr_t e =
            omfx::PrepareFramesThrough(media, &s->formats, omfUInt32(s->frameSize), &memFrame))
      return kVideoCodecsSource.Raise(file, e, __LINE__);
  }
  for (omfInt16 i = 0; i < n; i++) {
    omfmMultiXfer_t& x = xfers[i];
    x.bytesXfered = x.samplesXfered = 0;
    if (x.subTrackNum != 1)
      return kVideoCodecsSource.Raise(file, OM_ERR_CODEC_CHANNEL_RANGE, __LINE__);
    if (x.buffer == nullptr) return kVideoCodecsSource.Raise(file, OM_ERR_NULL_BUFFER, __LINE__);
    if (memFrame != 0) {
      if (omfErr_t e = omfx::MoveFramesThrough(media, &x, write, omfUInt32(s->frameSize), memFrame))
        return kVideoCodecsSource.Raise(file, e, __LINE__);
      continue;
    }
    // The buffer must hold every frame asked for: never read or write past
    // its end, and report only what was moved.
    omfInt64 bytes = omfInt64(x.numSamples < 0 ? 0 : x.numSamples) * s->frameSize;
    if (bytes > omfInt64(x.buflen))
      return kVideoCodecsSource.Raise(file, OM_ERR_SMALL_BUFFER, __LINE__);
    auto* p = static_cast<uint8_t*>(x.buffer);
    for (omfInt32 f = 0; f < x.numSamples; f++) {
      for (omfInt32 part = 0; part < FieldsPerFrame(s->layout); part++) {
        omfErr_t status = OM_ERR_NONE;
        omfUInt32 got = 0;
        if (write) {
          status = omfmStreamWrite(media->stream, omfUInt32(field), p);
          if (status == OM_ERR_NONE && !zeros.empty())
            status = omfmStreamWrite(media->stream, omfUInt32(zeros.size()), zeros.data());
          got = omfUInt32(field);
        } else {
          status = omfmStreamRead(media->stream, omfUInt32(field), p, &got);
          if (status == OM_ERR_NONE && !zeros.empty())
            status = omfmStreamSeekRelative(media->stream, omfInt32(zeros.size()));
        }
        x.bytesXfered += got;
        if (status != OM_ERR_NONE) return kVideoCodecsSource.Raise(file, status, __LINE__);
        p += field;
      }
      x.samplesXfered++;
      if (write) media->channels[0].numSamples++;
    }
  }
  return OM_ERR_NONE;
}

omfErr_t ReadSamples(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file) {
  return Transfer(parms, media, file, false);
}
omfErr_t WriteSamples(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file) {
  return Transfer(parms, media, file, true);
}

// Lines move as stored, field by field; the padding after a field is
// written (or passed over) when the field is complete.
omfErr_t Lines(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file, bool write) {
  if (media == nullptr || media->cookie != omfx::kMediaMagic || Of(media) == nullptr)
    return OM_ERR_BAD_MEDIA_HDL;
  State* s = Of(media);
  if (s->pixelSize == 0) return kVideoCodecsSource.Raise(file, OM_ERR_ZERO_PIXEL_SIZE, __LINE__);
  if (s->frameSize == 0) return kVideoCodecsSource.Raise(file, OM_ERR_ZERO_SAMPLE_SIZE, __LINE__);
  auto* p = static_cast<uint8_t*>(parms->args[0].ptr);
  omfInt64 lines = parms->args[2].num;
  omfInt64 lineBytes = omfInt64((s->pixelSize + 7) / 8) * s->storedWidth;
  if (p == nullptr) return kVideoCodecsSource.Raise(file, OM_ERR_NULL_BUFFER, __LINE__);
  if (!write && lines * lineBytes > parms->args[1].num)
    return kVideoCodecsSource.Raise(file, OM_ERR_SAMPLE_TOO_LARGE, __LINE__);
  if (write)
    if (omfErr_t e = EnsureAlignment(media, s)) return kVideoCodecsSource.Raise(file, e, __LINE__);
  omfInt64 field = FieldSize(s);
  omfInt64 pad = RoundUp(field, s->alignment) - field;
  omfInt64 frameLines = omfInt64(s->storedHeight) * FieldsPerFrame(s->layout);
  std::vector<uint8_t> zeros(size_t(pad), 0);
  omfInt64 done = 0;
  for (omfInt64 l = 0; l < lines; l++) {
    omfErr_t status = OM_ERR_NONE;
    omfUInt32 got = 0;
    if (write) {
      status = omfmStreamWrite(media->stream, omfUInt32(lineBytes), p);
    } else {
      status = omfmStreamRead(media->stream, omfUInt32(lineBytes), p, &got);
      if (status != OM_ERR_NONE) status = OM_ERR_NO_DATA_READ;
    }
    if (status != OM_ERR_NONE) return kVideoCodecsSource.Raise(file, status, __LINE__);
    p += lineBytes;
    done += lineBytes;
    s->linesDone++;
    if (s->storedHeight > 0 && s->linesDone % s->storedHeight == 0 && pad > 0)
      status = write ? omfmStreamWrite(media->stream, omfUInt32(pad), zeros.data())
                     : omfmStreamSeekRelative(media->stream, omfInt32(pad));
    if (status != OM_ERR_NONE) return kVideoCodecsSource.Raise(file, status, __LINE__);
    if (write && frameLines > 0 && s->linesDone % frameLines == 0) media->channels[0].numSamples++;
  }
  parms->args[3].num = done;
  return OM_ERR_NONE;
}

omfErr_t ReadLines(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file) {
  return Lines(parms, media, file, false);
}
omfErr_t WriteLines(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file) {
  return Lines(parms, media, file, true);
}

omfErr_t SetFrameNum(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file) {
  if (media == nullptr || media->cookie != omfx::kMediaMagic || Of(media) == nullptr)
    return OM_ERR_BAD_MEDIA_HDL;
  if (media->dataObj == nullptr)
    return kVideoCodecsSource.Raise(file, OM_ERR_MEDIA_DATA_NOT_INIT, __LINE__);
  State* s = Of(media);
  omfInt64 frame = parms->args[0].num;
  if (frame < 1 || frame > media->channels[0].numSamples + 1)
    return kVideoCodecsSource.Raise(file, OM_ERR_FRAME_INDEX_RANGE, __LINE__);
  s->linesDone = 0;
  return kVideoCodecsSource.Raise(file, omfmStreamSeek(media->stream, (frame - 1) * FrameStep(s)),
                                  __LINE__);
}

omfErr_t WriteDescriptor(omfMediaHdl_t media, State* s) {
  omfHdl_t file = media->mainFile;
  omfObject_t mdes = media->mdes;
  struct {
    omfProperty_t prop;
    omfInt32 value;
  } const values[] = {
      {kPropStoredWidth, s->storedWidth},    {kPropStoredHeight, s->storedHeight},
      {kPropSampledWidth, s->sampled.width}, {kPropSampledHeight, s->sampled.height},
      {kPropSampledXOffset, s->sampled.x},   {kPropSampledYOffset, s->sampled.y},
      {kPropDisplayWidth, s->display.width}, {kPropDisplayHeight, s->display.height},
      {kPropDisplayXOffset, s->display.x},   {kPropDisplayYOffset, s->display.y},
      {kPropAlignment, s->alignment}};
  omfErr_t status = OM_ERR_NONE;
  for (const auto& v : values)
    if (status == OM_ERR_NONE) status = omfsWriteInt32(file, mdes, v.prop, v.value);
  if (status == OM_ERR_NONE) status = omfsWriteRational(file, mdes, kPropAspectRatio, s->aspect);
  if (status == OM_ERR_NONE) status = omfsWriteLayoutType(file, mdes, kPropFrameLayout, s->layout);
  if (status == OM_ERR_NONE)
    status = WriteLineMap(file, mdes, FieldsPerFrame(s->layout), s->lineMap);
  if (s->props.cdci) {
    if (status == OM_ERR_NONE)
      status = omfsWriteInt32(file, mdes, s->props.componentWidth, s->componentWidth);
    if (status == OM_ERR_NONE)
      status =
          OMWriteProp(file, mdes, s->props.colorSiting, 0, kTypeColorSiting, 4, &s->colorSiting);
    if (status == OM_ERR_NONE)
      status = omfsWriteUInt32(file, mdes, s->props.subsampling, omfUInt32(s->subsampling));
    if (status == OM_ERR_NONE)
      status = omfsWriteUInt32(file, mdes, s->props.blackLevel, s->blackLevel);
    if (status == OM_ERR_NONE)
      status = omfsWriteUInt32(file, mdes, s->props.whiteLevel, s->whiteLevel);
    if (status == OM_ERR_NONE)
      status = omfsWriteUInt32(file, mdes, s->props.colorRange, s->colorRange);
    if (status == OM_ERR_NONE)
      status = omfsWriteInt16(file, mdes, s->props.paddingBits, s->paddingBits);
    return status;
  }
  char letters[9] = {};
  std::memcpy(letters, s->pixelLayout, 8);
  omfUInt8 sizes[9] = {};
  std::memcpy(sizes, s->pixelStructure, 8);
  if (status == OM_ERR_NONE)
    status = OMWriteProp(file, mdes, s->props.pixelLayout, 0, kTypeCompCodeArray,
                         omfInt32(std::strlen(letters) + 1), letters);
  if (status == OM_ERR_NONE)
    status = OMWriteProp(file, mdes, s->props.pixelStructure, 0, kTypeCompSizeArray,
                         omfInt32(std::strlen(reinterpret_cast<char*>(sizes)) + 1), sizes);
  return status;
}

omfErr_t Close(omfCodecParms_t*, omfMediaHdl_t media, omfHdl_t file) {
  if (media == nullptr || media->cookie != omfx::kMediaMagic || Of(media) == nullptr)
    return OM_ERR_BAD_MEDIA_HDL;
  State* s = Of(media);
  omfErr_t status = omfx::CloseDataStream(media, OM_ERR_NONE);
  if (status == OM_ERR_NONE &&
      (media->openType == kMediaCreated || media->openType == kMediaOpenAppend)) {
    if (s->alignmentSet) omfsFileSetValueAlignment(media->dataFile, s->oldAlignment);
    status = omfsWriteLength(file, media->mdes, kPropMDFLLength, media->channels[0].numSamples);
    if (status == OM_ERR_NONE && !s->descriptorWritten) status = WriteDescriptor(media, s);
  }
  omfx::DetachState(media, s);
  return kVideoCodecsSource.Raise(file, status, __LINE__);
}

omfErr_t InitDescriptor(omfCodecParms_t* parms, omfMediaHdl_t, omfHdl_t) {
  auto* file = static_cast<omfHdl_t>(parms->args[0].ptr);
  auto mdes = static_cast<omfObject_t>(parms->args[1].ptr);
  const auto* props = static_cast<const Persistent*>(parms->pers);
  const omfInt32 zero = 0;
  const char letters[4] = {'R', 'G', 'B', 0};
  const omfUInt8 sizes[4] = {8, 8, 8, 0};
  omfErr_t status = omfsWriteInt32(file, mdes, kPropStoredHeight, 0);
  if (status == OM_ERR_NONE) status = omfsWriteInt32(file, mdes, kPropStoredWidth, 0);
  if (status == OM_ERR_NONE)
    status = omfsWriteLayoutType(file, mdes, kPropFrameLayout, kLayoutSingle);
  if (status == OM_ERR_NONE) status = WriteLineMap(file, mdes, 1, &zero);
  if (status == OM_ERR_NONE) status = omfsWriteRational(file, mdes, kPropAspectRatio, {0, 1});
  if (props->cdci) {
    if (status == OM_ERR_NONE) status = omfsWriteInt32(file, mdes, props->componentWidth, 10);
    if (status == OM_ERR_NONE) status = omfsWriteUInt32(file, mdes, props->subsampling, 2);
    return status;
  }
  if (status == OM_ERR_NONE)
    status = OMWriteProp(file, mdes, props->pixelLayout, 0, kTypeCompCodeArray, 4, letters);
  if (status == OM_ERR_NONE)
    status = OMWriteProp(file, mdes, props->pixelStructure, 0, kTypeCompSizeArray, 4, sizes);
  return status;
}

omfErr_t SelectInfo(omfCodecParms_t* parms, omfMediaHdl_t, omfHdl_t) {
  auto* file = static_cast<omfHdl_t>(parms->args[0].ptr);
  auto mdes = static_cast<omfObject_t>(parms->args[1].ptr);
  auto* info = static_cast<omfCodecSelectInfo_t*>(parms->args[2].ptr);
  const auto* props = static_cast<const Persistent*>(parms->pers);
  if (info == nullptr) return OM_ERR_NULL_PARAM;
  *info = {};
  info->isNative = 1;
  info->willHandleMDES = 1;
  omfInt32 width = 0, height = 0;
  omfsReadInt32(file, mdes, kPropStoredWidth, &width);
  omfsReadInt32(file, mdes, kPropStoredHeight, &height);
  omfInt32 bits = 0;
  if (props->cdci) {
    // A descriptor with a compression is the JPEG codec's.
    info->willHandleMDES = !omfsIsPropPresent(file, mdes, kPropCompression, omtk::kTypeString);
    omfInt32 componentWidth = 0;
    omfUInt32 subsampling = 0;
    omfInt16 padding = 0;
    omfErr_t status = omfsReadInt32(file, mdes, props->componentWidth, &componentWidth);
    if (status == OM_ERR_NONE)
      status = omfsReadUInt32(file, mdes, props->subsampling, &subsampling);
    if (status != OM_ERR_NONE) return status;
    omfsReadInt16(file, mdes, props->paddingBits, &padding);
    bits = subsampling == 1 || subsampling == 2
               ? ComponentPixelBits(componentWidth, omfInt32(subsampling), padding)
               : padding;
  } else {
    omfUInt8 sizes[8] = {};
    ReadBytes(file, mdes, props->pixelStructure, kTypeCompSizeArray, sizes, sizeof sizes);
    bits = PixelSizeOf(sizes);
  }
  info->avgBitsPerSec = omfUInt32(omfInt64(bits) * width * height);
  return OM_ERR_NONE;
}

template <bool Cdci>
omfErr_t Dispatch(omfInt32 message, omfCodecParms_t* parms) {
  switch (message) {
    case kCodecMsgInit: {
      auto* session = static_cast<omfSessionHdl_t>(parms->args[0].ptr);
      auto* p = static_cast<Persistent*>(omfsMalloc(sizeof(Persistent)));
      if (p == nullptr) return OM_ERR_NO_MEMORY;
      *p = Persistent();
      p->cdci = Cdci;
      struct Prop {
        const char* name;
        omfType_t type;
        omfInt32 optional;
        omfProperty_t* code;
      };
      const Prop rgba[] = {{"PixelLayout", kTypeCompCodeArray, 0, &p->pixelLayout},
                           {"PixelStructure", kTypeCompSizeArray, 1, &p->pixelStructure},
                           {"Palette", omtk::kTypeDataValue, 1, &p->palette},
                           {"PaletteLayout", kTypeCompCodeArray, 1, &p->paletteLayout},
                           {"PaletteStructure", kTypeCompSizeArray, 1, &p->paletteStructure}};
      const Prop cdci[] = {{"ComponentWidth", omtk::kTypeInt32, 0, &p->componentWidth},
                           {"HorizontalSubsampling", omtk::kTypeUInt32, 0, &p->subsampling},
                           {"ColorSiting", kTypeColorSiting, 1, &p->colorSiting},
                           {"BlackReferenceLevel", omtk::kTypeUInt32, 1, &p->blackLevel},
                           {"WhiteReferenceLevel", omtk::kTypeUInt32, 1, &p->whiteLevel},
                           {"ColorRange", omtk::kTypeUInt32, 1, &p->colorRange},
                           {"PaddingBits", omtk::kTypeInt16, 1, &p->paddingBits}};
      omfErr_t status = OM_ERR_NONE;
      const char* cls = Cdci ? "CDCI" : "RGBA";
      auto registerAll = [&](const auto& list) {
        for (const Prop& d : list)
          if (status == OM_ERR_NONE)
            status = omfsRegisterDynamicProp(session, kOmfTstRev2x, d.name, cls, d.type, d.optional,
                                             d.code);
      };
      if (Cdci)
        registerAll(cdci);
      else
        registerAll(rgba);
      if (status != OM_ERR_NONE) {
        omfsFree(p);
        return status;
      }
      parms->args[1].ptr = p;
      return OM_ERR_NONE;
    }
    case kCodecMsgGetInfo:
      return omfx::CodecAnswerInfo(parms, Cdci ? "CDCI Codec (Uncompressed ONLY)" : "RGBA Codec",
                                   {Cdci ? "CDCI" : "RGBA", "IDAT", Cdci ? "CDCI" : "RGBA",
                                    kCodecInterfaceVersion, "omfi:data:Picture", kOmfRev2x, 0, 0});
    case kCodecMsgFillOps:
      return omfx::CodecFillOps(parms, {{kCodecOpen, Open},
                                        {kCodecCreate, Create},
                                        {kCodecGetInfo, GetInfo},
                                        {kCodecPutInfo, PutInfo},
                                        {kCodecReadSamples, ReadSamples},
                                        {kCodecWriteSamples, WriteSamples},
                                        {kCodecReadLines, ReadLines},
                                        {kCodecWriteLines, WriteLines},
                                        {kCodecClose, Close},
                                        {kCodecSetFrameNum, SetFrameNum},
                                        {kCodecGetNumChannels, omfx::PictureChannels},
                                        {kCodecInitDescriptor, InitDescriptor},
                                        {kCodecGetSelectInfo, SelectInfo}});
    default:
      return OM_ERR_CODEC_OP_INVALID;
  }
}

}  // namespace video
}  // namespace

extern "C" omfErr_t omfCodecRGBA(omfInt32 message, omfCodecParms_t* parms) {
  return video::Dispatch<false>(message, parms);
}
extern "C" omfErr_t omfCodecCDCI(omfInt32 message, omfCodecParms_t* parms) {
  return video::Dispatch<true>(message, parms);
}
