#pragma once
// The codecs this program knows, as a table of descriptors: one row per
// codec type with its name, its capabilities and the FFmpeg codec behind it.
// Everything that asks "what can this codec do" (GetCodecInfo, the standard
// compression settings, the frame decoders) reads this table; there is no
// chain of ifs over codec types anywhere else.
#include <cstdint>

#include "movie/MovieErrors.h"
#include "toolbox/ToolboxTypes.h"

using CodecType = OSType;
using CodecQ = uint32_t;       // quality, 0 (minimum) .. 1023 (maximum), 1024 lossless
using CodecComponent = void*;  // a particular codec; null asks for any codec of the type

constexpr CodecQ codecMinQuality = 0x000;
constexpr CodecQ codecLowQuality = 0x100;
constexpr CodecQ codecNormalQuality = 0x200;
constexpr CodecQ codecHighQuality = 0x300;
constexpr CodecQ codecMaxQuality = 0x3FF;
constexpr CodecQ codecLosslessQuality = 0x400;

constexpr CodecType kDVCNTSCCodecType = FOUR_CHAR("dvc ");
constexpr CodecType kDVCPALCodecType = FOUR_CHAR("dvcp");
constexpr CodecType kDVCWideNTSCCodecType = FOUR_CHAR("dvl ");  // 'dvc ' + 0x900
constexpr CodecType kDVCWidePALCodecType = FOUR_CHAR("dvlp");   // 'dvcp' + 0x900
constexpr CodecType kJPEGCodecType = FOUR_CHAR("jpeg");
constexpr CodecType kRawCodecType = FOUR_CHAR("raw ");
constexpr CodecType kAnimationCodecType = FOUR_CHAR("rle ");  // run lengths, lossless

// Planar pixel formats of the DV path: Y plane, then U, then V.
constexpr OSType kN411PixelFormat = FOUR_CHAR("N411");  // 4:1:1, NTSC DV
constexpr OSType kN420PixelFormat = FOUR_CHAR("N420");  // 4:2:0, PAL DV

// Bytes of one DV frame.
constexpr int32_t kDVNTSCFrameSize = 120000;
constexpr int32_t kDVPALFrameSize = 144000;

// The longest side of a picture the codecs take: sizes read from samples
// and descriptions beyond it are refused before anything is allocated.
constexpr int32_t kMaxCodecSide = 16384;

// Format flags of a codec (CodecInfo::formatFlags): the depths it decodes
// from and compresses to, and what a sample of it is.
constexpr uint32_t codecInfoDepth1 = 1u << 0;
constexpr uint32_t codecInfoDepth8 = 1u << 3;
constexpr uint32_t codecInfoDepth16 = 1u << 4;
constexpr uint32_t codecInfoDepth24 = 1u << 6;
constexpr uint32_t codecInfoDepth32 = 1u << 5;
// Bit 10: every sample of this codec is complete in itself (no sample
// depends on another one), so a sample can be handed on compressed, without
// decoding it, to anything that takes the same codec. DV, JPEG and raw set
// it; a codec with temporal compression never does.
constexpr uint32_t codecInfoSelfContainedSamples = 1u << 10;

// Compression flags (CodecInfo::compressFlags).
constexpr uint32_t codecInfoDoesCompress = 1u << 0;
constexpr uint32_t codecInfoDoesTemporal = 1u << 3;  // key frames and difference frames
constexpr uint32_t codecInfoDoesRateConstrain = 1u << 4;
// Decompression flags (CodecInfo::decompressFlags).
constexpr uint32_t codecInfoDoesDecompress = 1u << 0;
constexpr uint32_t codecInfoDoesShrink = 1u << 1;   // draws smaller than the frame
constexpr uint32_t codecInfoDoesStretch = 1u << 2;  // draws larger than the frame

struct CodecInfo {
  unsigned char typeName[32] = {};  // length-prefixed
  int16_t version = 0;
  int16_t revisionLevel = 0;
  OSType vendor = 0;
  uint32_t decompressFlags = 0;
  uint32_t compressFlags = 0;
  uint32_t formatFlags = 0;
  uint8_t compressionAccuracy = 0;
  uint8_t decompressionAccuracy = 0;
  uint16_t compressionSpeed = 0;
  uint16_t decompressionSpeed = 0;
  uint8_t compressionLevel = 0;
  uint8_t reserved = 0;
  int16_t minimumHeight = 0;
  int16_t minimumWidth = 0;
};

namespace movie {

// How the bytes of a codec's samples are made and read.
enum class CodecKind : uint8_t {
  kDV,    // libavcodec dvvideo; a fixed frame size per video standard
  kJPEG,  // libavcodec mjpeg
  kRaw,   // uncompressed pixels, converted by libswscale
  kRLE,   // libavcodec qtrle, every frame a key frame
};

struct CodecDescriptor {
  CodecType type = 0;
  const char* name = "";  // the codec's name as lists show it
  CodecKind kind = CodecKind::kRaw;
  uint32_t formatFlags = 0;
  uint32_t compressFlags = 0;
  uint32_t decompressFlags = 0;
  int16_t defaultDepth = 24;  // the depth an image description of it carries
  // DV only: which standard the type stands for (0 = decided by the frame
  // size, 1 = PAL) and whether it is the 16:9 variant.
  int8_t pal = 0;
  bool wide = false;
};

// The row of a codec type, or null.
const CodecDescriptor* FindCodec(CodecType type);
// All rows, in table order.
const CodecDescriptor* CodecTableBegin();
const CodecDescriptor* CodecTableEnd();

bool IsDVCodecType(CodecType type);

}  // namespace movie

// Fills info for a codec type (codec may be null or anything: every type
// has one codec here). noCodecErr for a type we do not have.
OSErr GetCodecInfo(CodecInfo* info, CodecType cType, CodecComponent codec);
