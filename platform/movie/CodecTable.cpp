/*
 * Holds the fixed table of codecs and answers questions from it. FindCodec is the single lookup:
 * IsDVCodecType and GetCodecInfo both go through it, and CodecTableBegin and CodecTableEnd expose
 * the same rows for walking. GetCodecInfo turns a row into the caller's CodecInfo, adding values
 * that are the same for all codecs or follow from the codec's kind. The table is constant, so row
 * pointers stay valid for the life of the program.
 */
#include "movie/CodecTable.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace movie {
namespace {

constexpr uint32_t kDVFormat = codecInfoDepth24 | codecInfoDepth32 | codecInfoSelfContainedSamples;
constexpr uint32_t kDVCompress = codecInfoDoesCompress;
constexpr uint32_t kDecompress =
    codecInfoDoesDecompress | codecInfoDoesShrink | codecInfoDoesStretch;

// Columns follow the field order of CodecDescriptor, ending with depth, pal and wide. The wide DV
// rows differ from their plain ones in type, name and the last flag. No row sets
// codecInfoDoesTemporal.
const CodecDescriptor kCodecs[] = {
    {kDVCNTSCCodecType, "DV - NTSC", CodecKind::kDV, kDVFormat, kDVCompress, kDecompress, 24, 0,
     false},
    {kDVCPALCodecType, "DV - PAL", CodecKind::kDV, kDVFormat, kDVCompress, kDecompress, 24, 1,
     false},
    {kDVCWideNTSCCodecType, "DV - NTSC 16:9", CodecKind::kDV, kDVFormat, kDVCompress, kDecompress,
     24, 0, true},
    {kDVCWidePALCodecType, "DV - PAL 16:9", CodecKind::kDV, kDVFormat, kDVCompress, kDecompress, 24,
     1, true},
    {kJPEGCodecType, "Photo - JPEG", CodecKind::kJPEG,
     codecInfoDepth24 | codecInfoDepth32 | codecInfoSelfContainedSamples, codecInfoDoesCompress,
     kDecompress, 24, 0, false},
    {kAnimationCodecType, "Animation", CodecKind::kRLE,
     codecInfoDepth24 | codecInfoDepth32 | codecInfoSelfContainedSamples, codecInfoDoesCompress,
     kDecompress, 24, 0, false},
    {kRawCodecType, "None", CodecKind::kRaw,
     codecInfoDepth24 | codecInfoDepth32 | codecInfoSelfContainedSamples, codecInfoDoesCompress,
     kDecompress, 32, 0, false},
};

}  // namespace

const CodecDescriptor* FindCodec(CodecType type) {
  for (const CodecDescriptor& c : kCodecs)
    if (c.type == type) return &c;
  return nullptr;
}

const CodecDescriptor* CodecTableBegin() { return std::begin(kCodecs); }
const CodecDescriptor* CodecTableEnd() { return std::end(kCodecs); }

bool IsDVCodecType(CodecType type) {
  const CodecDescriptor* c = FindCodec(type);
  return c && c->kind == CodecKind::kDV;
}

}  // namespace movie

OSErr GetCodecInfo(CodecInfo* info, CodecType cType, CodecComponent /*codec*/) {
  if (!info) return paramErr;
  const movie::CodecDescriptor* c = movie::FindCodec(cType);
  // An unknown type leaves info untouched; a known one clears it first, so fields not set below
  // read as zero.
  if (!c) return noCodecErr;
  *info = CodecInfo{};
  // typeName has 32 bytes and the first is the length, so at most 31 characters fit. "DV - NTSC"
  // stores 9, then its nine characters, with no terminator needed.
  const size_t n = std::min<size_t>(std::strlen(c->name), 31);
  info->typeName[0] = static_cast<unsigned char>(n);
  std::memcpy(info->typeName + 1, c->name, n);
  info->version = 1;
  info->revisionLevel = 1;
  info->vendor = FOUR_CHAR("MNTQ");
  info->formatFlags = c->formatFlags;
  info->compressFlags = c->compressFlags;
  info->decompressFlags = c->decompressFlags;
  info->compressionAccuracy = 128;
  info->decompressionAccuracy = 128;
  info->compressionSpeed = 100;
  info->decompressionSpeed = 100;
  info->compressionLevel = c->kind == movie::CodecKind::kRaw   ? 0
                           : c->kind == movie::CodecKind::kRLE ? 64
                                                               : 128;
  info->minimumHeight = 1;
  info->minimumWidth = 1;
  // The four DV types, PAL ones included, report 720 by 480 in place of the 1 by 1 set above.
  if (c->kind == movie::CodecKind::kDV) {
    info->minimumWidth = 720;
    info->minimumHeight = 480;
  }
  return noErr;
}
