// The JPEG codec: each sample a JFIF image (or two, one a field) in the
// ImageData of a JPEG object, found through a frame index of their start
// offsets. Frames move compressed as they are ("pass-through", when the
// media's compression argument is non-zero) or as interleaved 8-bit R, G, B
// pixels, compressed and decompressed by the system's JPEG library.
//
// The library reports a fatal error by calling its error exit, which jumps
// back to the call that started the work. The functions that call into it
// hold only plain data, so the jump leaves no object half-destroyed, and no
// exception ever crosses the library's frames.
#include "interchange/OMProps.h"
#include "interchange/OMCodec.h"
#include "interchange/OMJpegLib.h"
#include "interchange/OMJpegRange.h"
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
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <jpeglib.h>

// The codec's operations are named as every codec names its own, so they
// stand in a namespace of their own.
namespace {
namespace jpeg {

using namespace omfx::prop;

constexpr omfx::Source kJpegCodecSource{"omcJPEG.cpp"};
// Offsets below this go to FrameIndex, the rest to FrameIndexExt.
constexpr omfInt64 kIndex32Limit = omfInt64(1) << 32;
// The quality of frames written without tables of the caller's.
constexpr int kQuality = 75;
// The two array codes are given both when the index properties are registered and at every read or
// write of an index entry, so the registration and the accesses have to change together.
enum : omfType_t { kTypeColorSiting = 42, kTypePosition32Array = 46, kTypePosition64Array = 52 };
// Opcodes of the items in a video format list, which ends at opcode 0. GetInfo answers all of
// them; PutInfo takes no pixel size, will-transfer or is-compressed item, since those are derived
// or fixed answers, and refuses a list that holds one.
enum : omfInt32 {
  kVfItem1 = 1,
  kVfFrameLayout = 2,
  kVfCode3 = 3,
  kVfStoredRect = 4,
  kVfPixelSize = 7,
  kVfAspect = 8,
  kVfLineMap = 12,
  kVfWillTransfer = 13,
  kVfIsCompressed = 14,
  kVfComponentWidth = 21,
  kVfSubsampling = 22,
  kVfBlackLevel = 24,
  kVfWhiteLevel = 25,
  kVfColorRange = 26
};
enum : omfInt32 { kPixelComponent = 2 };

// The property codes given out when the codec is initialized. One set is filled by the init
// message and Setup copies it into the state of each media, so the operations can reach the codes
// without the parameter block.
struct Props {
  omfProperty_t componentWidth = 0, subsampling = 0, colorSiting = 0, blackLevel = 0,
                whiteLevel = 0, colorRange = 0, paddingBits = 0, frameIndex = 0, frameIndexExt = 0;
};

// What one open media needs between calls. Setup attaches it, Of finds it again, and Close, or an
// Open that fails, detaches it. Width and height stay 0 in a new media until PutInfo sets them,
// and uncompressed writes are refused until then.
struct State {
  Props props;
  omfInt32 width = 0, height = 0, layout = 3, code3 = 2;
  omfInt32 lineMap[2] = {0, 0};
  omfRational_t rate = {0, 1}, aspect = {4, 3};
  // A subsampling of 2 means chroma at half the width of luma, 1 means chroma at full width; the
  // other values are refused by Open and PutInfo.
  omfInt32 componentWidth = 8, subsampling = 2;
  // Tables of the caller's, one set for luminance (0) and one for
  // chrominance (1); lengths 0 where none was given.
  struct Tables {
    // One byte an entry. Both Huffman arrays are sized for the largest table HuffmanFits lets
    // through, 32 and 272 bytes, so PutInfo can copy by length once that check has passed.
    uint8_t quant[64] = {};
    uint8_t dc[16 + 16] = {};   // 16 counts, then at most 16 values
    uint8_t ac[16 + 256] = {};  // 16 counts, then at most 256 values
    omfInt16 quantLength = 0, dcLength = 0, acLength = 0;
  } tables[2];
  bool customTables = false;
  // Holds one entry more than there are frames. It starts as a single 0 so that the first write
  // has an end to add to: frames of 100 and 150 bytes make it 0, 100, 250. Entries must never
  // decrease.
  std::vector<omfInt64> index{0};  // start of every frame, then the end of the last
  omfInt64 next = 0;               // the frame (from 0) read or written next
  omfInt32 privateWord = 0;
  omfx::JpegLevels levels;  // stored luma and chroma range
};

// Gives null for a null handle, a handle with the wrong cookie and a media with no state attached.
// Operations that get null answer OM_ERR_BAD_MEDIA_HDL before they touch anything else.
State* Of(omfMediaHdl_t media) {
  return media != nullptr && media->cookie == omfx::kMediaMagic
             ? static_cast<State*>(media->userData)
             : nullptr;
}

// Layouts 2 and 4 store two images a frame, and the stored height is then that of one field. A 720
// x 240 media of layout 2 therefore takes 720 * 240 * 3 * 2 = 1,036,800 bytes for each decoded
// frame.
omfInt32 Fields(const State* s) { return s->layout == 2 || s->layout == 4 ? 2 : 1; }

// A Huffman table is 16 counts and as many values as they add up to; the
// values must fit the slot, whatever the lengths say.
bool HuffmanFits(const uint8_t* table, omfInt32 length, omfInt32 maxValues) {
  // The length is tested before the counts are read, because a shorter table does not have all 16
  // of them.
  if (length < 16 || table == nullptr) return false;
  omfInt32 values = 0;
  for (int i = 0; i < 16; i++) values += table[i];
  // The length must match exactly, not just suffice: counts that add up to 12 need a length of 28.
  // The sum is at most 16 * 255, so it cannot overflow.
  return values <= maxValues && length == 16 + values;
}

// The standard tables (quantization unscaled, Huffman as published), one
// set for luminance and one for chrominance, in the layout callers see:
// quantization in zigzag order, Huffman tables as 16 counts then values.
State::Tables gDefaultTables[2];
// Stays false until both sets are filled. Before that the standard lengths are 0, and GetInfo then
// reports no table where the caller has given none.
bool gDefaultTablesReady = false;

// Decoded frames are three bytes a pixel whatever the stored sampling.
omfInt64 RgbFrameBytes(const State* s) { return omfInt64(s->width) * s->height * 3 * Fields(s); }

// ---- the library calls: plain data only between setjmp and longjmp ----

using ErrorJump = omfx::JpegErrorJump;

// Puts the caller's tables (luminance, chrominance) into the library's slots.
void InstallTables(jpeg_compress_struct* cinfo, const void* given) {
  // The pointer comes through the compressor untyped and must be the array of two sets that Encode
  // was given, not a single set.
  const auto* tables = static_cast<const State::Tables*>(given);
  auto common = reinterpret_cast<j_common_ptr>(cinfo);
  for (int c = 0; c < 2; c++) {
    const State::Tables& t = tables[c];
    // Each table is looked at separately: a length of 0 leaves the library's slot as it stands, so
    // a caller may replace the quantization alone and keep the other tables.
    if (t.quantLength == 64) cinfo->quant_tbl_ptrs[c] = omfx::JpegQuantTable(common, t.quant);
    if (t.dcLength != 0)
      cinfo->dc_huff_tbl_ptrs[c] = omfx::JpegHuffmanTable(common, t.dc, t.dcLength);
    if (t.acLength != 0)
      cinfo->ac_huff_tbl_ptrs[c] = omfx::JpegHuffmanTable(common, t.ac, t.acLength);
  }
}

// Compresses one RGB image; the caller frees *out with free().
// 4:2:2 is Y sampled twice across, once down; chroma once each way.
omfErr_t Encode(const uint8_t* rgb, int width, int height, int hSampling,
                const State::Tables* tables, uint8_t** out, unsigned long* outSize,
                bool ycc = false) {
  // With no tables of the caller's the callback is null and the tables for the quality stand. The
  // fixed 1 is the vertical sampling: chroma is never halved in height.
  return omfx::JpegCompress(rgb, width, height, ycc, kQuality, hSampling, 1,
                            tables != nullptr ? InstallTables : nullptr, tables, out, outSize);
}

// Decompresses one image into `out` (room for `outSize` bytes) as RGB; the
// image must be width x height. *used is where the image's data ended.
omfErr_t Decode(const uint8_t* data, size_t size, int width, int height, uint8_t* out,
                size_t outSize, size_t* used, bool* ycc = nullptr) {
  // Both structures live in this frame, which is still active whenever the library jumps, so the
  // jump target stays valid for all the calls below.
  jpeg_decompress_struct cinfo;
  ErrorJump jerr;
  *used = 0;
  // The error handler has to be in place before the decompressor is created, since creation can
  // already report an error through it.
  cinfo.err = omfx::JpegJumpingErrors(&jerr);
  // setjmp gives 0 on the way in and a non-zero value after a jump, so this block runs when the
  // library has met a fatal error. It has to release the decompressor itself because the rest of
  // the function was left. Some rows of the output may have been written by then.
  if (setjmp(jerr.target)) {
    jpeg_destroy_decompress(&cinfo);
    return OM_ERR_DECOMPRESS_FAILED;
  }
  jpeg_create_decompress(&cinfo);
  // The library reads the bytes where they are and makes no copy, so the data must stay in place
  // until decompression ends.
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  // TRUE makes a stream that holds tables but no image an error, which comes back through the
  // jump.
  jpeg_read_header(&cinfo, TRUE);
  // Progressive frames are not the baseline frames this media holds.
  if (cinfo.progressive_mode || cinfo.image_width != JDIMENSION(width) ||
      cinfo.image_height != JDIMENSION(height)) {
    jpeg_destroy_decompress(&cinfo);
    return OM_ERR_DECOMPRESS_FAILED;
  }
  // Grey images come out with their one component in all three places.
  // Pictures of a stored range come out as Y, Cb, Cr when asked (*ycc).
  cinfo.out_color_space =
      ycc != nullptr && *ycc && cinfo.jpeg_color_space == JCS_YCbCr ? JCS_YCbCr : JCS_RGB;
  // The flag goes both ways: in, it asks for Y, Cb, Cr; out, it says what was delivered. A grey
  // image asked for as Y, Cb, Cr comes out as R, G, B with the flag cleared, so the caller must
  // look at it again before converting levels.
  if (ycc != nullptr) *ycc = cinfo.out_color_space == JCS_YCbCr;
  // The output colour space has to be set after the header is read, which picks a default, and
  // before this call, which fixes it. The output width, height and component count used below are
  // valid from here on.
  jpeg_start_decompress(&cinfo);
  size_t row = size_t(cinfo.output_width) * 3;
  // Checked before the first row is written, since the rows go straight into the caller's buffer.
  // At 720 x 240 a row is 2,160 bytes and the image needs 518,400.
  if (cinfo.output_components != 3 || row * cinfo.output_height > outSize) {
    jpeg_destroy_decompress(&cinfo);
    return OM_ERR_SMALL_BUFFER;
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    // The library moves output_scanline on by the rows it delivers, so the place is worked out
    // anew each time and the rows follow each other without padding.
    JSAMPROW at = out + size_t(cinfo.output_scanline) * row;
    jpeg_read_scanlines(&cinfo, &at, 1);
  }
  // Finishing reads on to the end-of-image marker, so the bytes left are counted after it; they
  // must also be counted before the destroy call, which frees the source record. With 1,000 bytes
  // given and 400 left, *used is 600, where the search for a second field goes on.
  jpeg_finish_decompress(&cinfo);
  *used = size - cinfo.src->bytes_in_buffer;
  jpeg_destroy_decompress(&cinfo);
  return OM_ERR_NONE;
}

}  // namespace jpeg
}  // namespace

namespace omfx {
// Without a flag the picture comes out as R, G, B whatever range it was stored in; callers that
// handle stored levels use the other function.
omfErr_t JpegDecodeFrame(const uint8_t* data, size_t size, int width, int height, uint8_t* out,
                         size_t outSize, size_t* used) {
  return jpeg::Decode(data, size, width, height, out, outSize, used);
}
omfErr_t JpegDecodeFrameAs(const uint8_t* data, size_t size, int width, int height, uint8_t* out,
                           size_t outSize, size_t* used, bool* ycc) {
  return jpeg::Decode(data, size, width, height, out, outSize, used, ycc);
}
}  // namespace omfx

namespace {
namespace jpeg {

// ---- operations ----

omfErr_t OpenStream(omfMediaHdl_t media) {
  return omfx::OpenDataStream(media, kPropImageData, omtk::kTypeDataValue);
}

// Rebuilds the single ascending list from its two arrays. The narrow array is read first because
// it holds the smaller offsets, so appending the wide one keeps the order. The initial 0 is
// dropped first, as the file has its own first entry.
omfErr_t ReadIndex(omfHdl_t file, omfObject_t data, State* s) {
  s->index.clear();
  struct {
    omfProperty_t prop;
    omfType_t type;
    omfInt32 size;
  } const arrays[] = {{s->props.frameIndex, kTypePosition32Array, 4},
                      {s->props.frameIndexExt, kTypePosition64Array, 8}};
  for (const auto& a : arrays) {
    omfInt32 count = 0;
    // An array that cannot be measured is passed over and is no error by itself: media whose
    // offsets are all below 4 GiB has nothing in the second one.
    if (omfsGetArrayLength(file, data, a.prop, a.type, a.size, &count) != OM_ERR_NONE) continue;
    for (omfInt32 i = 1; i <= count; i++) {
      omfInt64 offset = 0;
      omfUInt32 narrow = 0;
      omfInt64 wide = 0;
      // Elements count from 1. This call finds where the element lies in the property, and the
      // read after it needs that offset.
      omfErr_t status = OMGetNthPropHdr(file, data, a.prop, i, a.type, a.size, &offset);
      if (status == OM_ERR_NONE)
        status = OMReadProp(file, data, a.prop, offset, OMSwab, a.type, a.size,
                            a.size == 4 ? static_cast<void*>(&narrow) : &wide);
      if (status != OM_ERR_NONE) return status;
      // Offsets are unsigned: media past 2 GiB keeps its frames.
      s->index.push_back(a.size == 4 ? omfInt64(narrow) : wide);
    }
  }
  // Both arrays were absent or empty. A single entry is accepted and means media with no frames.
  if (s->index.empty()) return OM_ERR_JPEG_NO_FRAME_INDEX;
  // A decreasing pair would give a negative frame size. Equal neighbours pass here, and
  // ReadSamples refuses such an empty frame when it is reached.
  for (size_t i = 1; i < s->index.size(); i++)
    if (s->index[i] < s->index[i - 1]) return OM_ERR_JPEG_NO_FRAME_INDEX;
  return OM_ERR_NONE;
}

// Writes the whole list from its first entry, also after an append, where Open has read the old
// entries into it. It depends on the ascending order: ReadIndex puts the arrays back together
// narrow first.
omfErr_t WriteIndex(omfHdl_t file, omfObject_t data, const State* s) {
  omfErr_t status = OM_ERR_NONE;
  omfInt32 n32 = 0, n64 = 0;
  for (omfInt64 entry : s->index) {
    // The choice is made by value for each entry: 4,294,967,295 still goes to FrameIndex and
    // 4,294,967,296 is the first to go to FrameIndexExt.
    bool wide = entry >= kIndex32Limit;
    omfProperty_t prop = wide ? s->props.frameIndexExt : s->props.frameIndex;
    omfType_t type = wide ? kTypePosition64Array : kTypePosition32Array;
    omfInt32 size = wide ? 8 : 4;
    // Each array has its own count from 1, so the first wide entry is element 1 of its array
    // however many narrow ones came before.
    omfInt32 n = wide ? ++n64 : ++n32;
    omfInt64 offset = 0;
    omfUInt32 narrow = omfUInt32(entry);
    // The header call makes room for the element and gives the offset at which the value is then
    // written, so the two cannot change places.
    if ((status = OMPutNthPropHdr(file, data, prop, n, type, size, &offset)) != OM_ERR_NONE ||
        (status = OMWriteProp(file, data, prop, offset, type, size,
                              wide ? static_cast<const void*>(&entry) : &narrow)) != OM_ERR_NONE)
      return status;
  }
  return status;
}

// The state may be used only when this succeeds; both Open and Create return at once otherwise.
omfErr_t Setup(omfCodecParms_t* parms, omfMediaHdl_t media, State** out) {
  omfErr_t status = omfx::AttachState(media, out);
  if (status == OM_ERR_NONE) (*out)->props = *static_cast<const Props*>(parms->pers);
  return status;
}

omfErr_t Open(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file) {
  State* s = nullptr;
  omfErr_t status = Setup(parms, media, &s);
  if (status != OM_ERR_NONE) return kJpegCodecSource.Raise(file, status, __LINE__);
  omfObject_t mdes = media->mdes;
  omfLength_t length = 0;
  omfUInt32 subsampling = 0;
  // These properties are required: the chain stops at the first that fails and its error is kept,
  // so the index is read only when all of them were found.
  if ((status = omfsReadRational(file, mdes, kPropSampleRate, &s->rate)) == OM_ERR_NONE &&
      (status = omfsReadInt32(file, mdes, kPropStoredWidth, &s->width)) == OM_ERR_NONE &&
      (status = omfsReadInt32(file, mdes, kPropStoredHeight, &s->height)) == OM_ERR_NONE &&
      (status = omfsReadLayoutType(file, mdes, kPropFrameLayout, &s->layout)) == OM_ERR_NONE &&
      (status = omfsReadUInt32(file, mdes, s->props.subsampling, &subsampling)) == OM_ERR_NONE)
    status = ReadIndex(file, media->dataObj, s);
  // From here the results do not decide the open: media without an aspect ratio, length, component
  // width or levels still opens. The length is taken over only if its read succeeded.
  omfsReadRational(file, mdes, kPropAspectRatio, &s->aspect);
  if (omfsReadLength(file, mdes, kPropMDFLLength, &length) == OM_ERR_NONE)
    media->channels[0].numSamples = length;
  omfsReadInt32(file, mdes, s->props.componentWidth, &s->componentWidth);
  s->levels = omfx::ReadJpegLevels(file, mdes, s->props.blackLevel, s->props.whiteLevel,
                                   s->props.colorRange);
  // Sizes from a file: 8-bit components only (what the library holds),
  // dimensions a frame buffer can be made for.
  if (status == OM_ERR_NONE &&
      (s->componentWidth != 8 || (subsampling != 1 && subsampling != 2) || s->width <= 0 ||
       s->height <= 0 || s->width > 16384 || s->height > 16384 || s->layout < 1 || s->layout > 4))
    status = OM_ERR_BAD_VIDEO_INFO;
  s->subsampling = omfInt32(subsampling);
  // The data stream is opened after the checks, so media with unusable sizes or a broken index
  // never gets that far.
  if (status == OM_ERR_NONE) status = OpenStream(media);
  // Any failure since Setup ends here, so a media that did not open keeps no state.
  if (status != OM_ERR_NONE) omfx::DetachState(media, s);
  return kJpegCodecSource.Raise(file, status, __LINE__);
}

// Starts a media with no frames: the state's index is already the single 0 and the sample count is
// cleared. The descriptor must hold a sample rate; the picture size comes later through PutInfo.
omfErr_t Create(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file) {
  State* s = nullptr;
  omfErr_t status = Setup(parms, media, &s);
  if (status != OM_ERR_NONE) return kJpegCodecSource.Raise(file, status, __LINE__);
  if (omfsReadRational(file, media->mdes, kPropSampleRate, &s->rate) != OM_ERR_NONE)
    return kJpegCodecSource.Raise(file, OM_ERR_DESCRIPTOR_SAMPLE_RATE, __LINE__);
  omfUInt32 subsampling = 2;
  omfsReadUInt32(file, media->mdes, s->props.subsampling, &subsampling);
  // Anything but 1 becomes 2, where Open refuses it: a new media has no stored frames that the
  // value could contradict.
  s->subsampling = subsampling == 1 ? 1 : 2;
  media->channels[0].numSamples = 0;
  return kJpegCodecSource.Raise(file, OpenStream(media), __LINE__);
}

// A copy of a table for the caller, who frees it with omfsFree.
uint8_t* CopyOut(const uint8_t* table, omfInt16 length) {
  // Null with a length of 0 means there is no table. GetInfo relies on this to tell a missing
  // table from a failed allocation, which gives null with a length above 0.
  if (length <= 0) return nullptr;
  auto* copy = static_cast<uint8_t*>(omfsMalloc(size_t(length)));
  if (copy != nullptr) std::memcpy(copy, table, size_t(length));
  return copy;
}

// The third argument says what is asked, the first is the caller's buffer and the second its size.
// Several answers also read from the buffer, such as the opcodes to fill, the table component or
// the frame number.
omfErr_t GetInfo(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file) {
  State* s = Of(media);
  if (s == nullptr) return OM_ERR_BAD_MEDIA_HDL;
  bool passThrough = media->compEnable != 0;
  switch (parms->args[2].num) {
    case kMediaVideoFormat:
      for (auto* op = static_cast<omfVideoMemOp_t*>(parms->args[0].ptr); op && op->opcode != 0;
           op++) {
        // Clearing first means that parts an item does not set read as 0, among them the first two
        // numbers of the stored rectangle and everything in an item with an unknown opcode.
        std::memset(op->operand, 0, sizeof op->operand);
        switch (op->opcode) {
          case kVfItem1:
            op->operand[0] = kPixelComponent;
            break;
          case kVfFrameLayout:
            op->operand[0] = s->layout;
            break;
          case kVfCode3:
            op->operand[0] = s->code3;
            break;
          case kVfStoredRect:
            op->operand[2] = s->width;
            op->operand[3] = s->height;
            break;
          case kVfPixelSize:
            // Bits a pixel as stored, averaged over the sampling: 8 * 3 = 24 with full chroma, and
            // 8 * 2 = 16 when two pixels share one pair of chroma samples.
            op->operand[0] = s->componentWidth * (s->subsampling == 1 ? 3 : 2);
            break;
          case kVfAspect:
            op->operand[0] = s->aspect.numerator;
            op->operand[1] = s->aspect.denominator;
            break;
          case kVfLineMap:
            op->operand[0] = s->lineMap[0];
            op->operand[1] = s->lineMap[1];
            break;
          case kVfWillTransfer:
            op->operand[0] = 0;
            break;
          case kVfIsCompressed:
            op->operand[0] = 1;
            break;
          case kVfComponentWidth:
            op->operand[0] = s->componentWidth;
            break;
          case kVfSubsampling:
            op->operand[0] = s->subsampling;
            break;
          case kVfBlackLevel:
            op->operand[0] = omfInt32(s->levels.black);
            break;
          case kVfWhiteLevel:
            op->operand[0] = omfInt32(s->levels.white);
            break;
          case kVfColorRange:
            op->operand[0] = omfInt32(s->levels.range);
            break;
          default:
            break;  // unknown tags are passed over
        }
      }
      return OM_ERR_NONE;
    case kCodecPrivateData:
      if (parms->args[1].num != 4 || parms->args[0].ptr == nullptr)
        return kJpegCodecSource.Raise(file, OM_ERR_SMALL_BUFFER, __LINE__);
      std::memcpy(parms->args[0].ptr, &s->privateWord, 4);
      return OM_ERR_NONE;
    case kJPEGTables: {
      auto* r = static_cast<omfJPEGTables_t*>(parms->args[0].ptr);
      if (r == nullptr || parms->args[1].num < omfInt64(sizeof(omfJPEGTables_t)))
        return kJpegCodecSource.Raise(file, OM_ERR_SMALL_BUFFER, __LINE__);
      // The component is read from the caller's record: 0 asks for luminance, and every other
      // value for chrominance.
      int c = r->component == 0 ? 0 : 1;
      const State::Tables& own = s->tables[c];
      const State::Tables& std = gDefaultTables[c];
      // The fallback is made table by table, so a caller who has set just a quantization table
      // gets it back together with the standard Huffman tables.
      const State::Tables& q = own.quantLength != 0 ? own : std;
      const State::Tables& dc = own.dcLength != 0 ? own : std;
      const State::Tables& ac = own.acLength != 0 ? own : std;
      r->quantLength = q.quantLength;
      r->dcLength = dc.dcLength;
      r->acLength = ac.acLength;
      r->quantTable = CopyOut(q.quant, q.quantLength);
      r->dcTable = CopyOut(dc.dc, dc.dcLength);
      r->acTable = CopyOut(ac.ac, ac.acLength);
      // A null copy matters only where the length says there is a table.
      if ((r->quantLength != 0 && r->quantTable == nullptr) ||
          (r->dcLength != 0 && r->dcTable == nullptr) ||
          (r->acLength != 0 && r->acTable == nullptr))
        return kJpegCodecSource.Raise(file, OM_ERR_NO_MEMORY, __LINE__);
      return OM_ERR_NONE;
    }
    case kMaxSampleSize: {
      auto* words = omfx::InfoWords(parms, 16);
      if (words == nullptr) return OM_ERR_SMALL_BUFFER;
      omfInt64 largest = 0;
      // Compressed frames differ in size, so the largest gap between neighbours is wanted: 0, 100,
      // 250 gives 150. The loop is skipped for decoded transfers, and the size of an RGB frame is
      // answered then, as it is for media with no frames yet.
      for (size_t i = 1; passThrough && i < s->index.size(); i++)
        largest = std::max(largest, s->index[i] - s->index[i - 1]);
      words[1] = largest > 0 ? largest : RgbFrameBytes(s);
      return OM_ERR_NONE;
    }
    case kSampleFrameSize: {
      auto* words = omfx::InfoWords(parms, 24);
      if (words == nullptr) return OM_ERR_SMALL_BUFFER;
      // The second word brings the frame number, counted from 1, and the third takes the answer.
      // With the index 0, 100, 250, frame 2 gives 150 and frame 3 is out of range. The size is the
      // stored one even when frames are transferred decoded.
      omfInt64 n = words[1];
      if (n < 1 || n >= omfInt64(s->index.size()))
        return kJpegCodecSource.Raise(file, OM_ERR_FRAME_INDEX_RANGE, __LINE__);
      words[2] = s->index[size_t(n)] - s->index[size_t(n - 1)];
      return OM_ERR_NONE;
    }
    case kMediaIsContiguous:
      return omfx::DataIsContiguous(parms, media, kPropImageData, omtk::kTypeDataValue);
    default:
      return OM_ERR_CODEC_OP_INVALID;
  }
}

// Items of a format list take effect one after another, so those before a refused item stay set.
// Tables are different: all three are checked before any is stored.
omfErr_t PutInfo(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file) {
  State* s = Of(media);
  if (s == nullptr) return OM_ERR_BAD_MEDIA_HDL;
  switch (parms->args[2].num) {
    case kMediaVideoFormat: {
      bool code3 = false, lineMap = false;
      for (auto* op = static_cast<omfVideoMemOp_t*>(parms->args[0].ptr); op && op->opcode != 0;
           op++) {
        switch (op->opcode) {
          case kVfItem1:
            break;
          case kVfFrameLayout:
            if (op->operand[0] < 1 || op->operand[0] > 4)
              return kJpegCodecSource.Raise(file, OM_ERR_UNKNOWN_FRAME_LAYOUT, __LINE__);
            s->layout = op->operand[0];
            break;
          case kVfCode3:
            s->code3 = op->operand[0];
            code3 = true;
            break;
          case kVfStoredRect:
            if (op->operand[2] <= 0 || op->operand[3] <= 0 || op->operand[2] > 16384 ||
                op->operand[3] > 16384)
              return kJpegCodecSource.Raise(file, OM_ERR_BAD_VIDEO_INFO, __LINE__);
            // With both sides at most 16384, even a decoded frame of two fields is at most
            // 1,610,612,736 bytes, which still fits the 32-bit byte counts of a transfer. Open
            // keeps the same limit for sizes from a file.
            s->width = op->operand[2];
            s->height = op->operand[3];
            break;
          case kVfAspect:
            s->aspect = {op->operand[0], op->operand[1]};
            break;
          case kVfLineMap:
            s->lineMap[0] = op->operand[0];
            s->lineMap[1] = op->operand[1];
            lineMap = true;
            break;
          case kVfComponentWidth:
            // Widths of 10 and 16 bits are valid JPEG, but not for the 8-bit
            // library here: refused now rather than at the first frame.
            if (op->operand[0] != 8)
              return kJpegCodecSource.Raise(file, OM_ERR_UNKNOWN_PIXEL_FORMAT_IN_FILE, __LINE__);
            s->componentWidth = op->operand[0];
            break;
          case kVfSubsampling:
            if (op->operand[0] != 1 && op->operand[0] != 2)
              return kJpegCodecSource.Raise(file, OM_ERR_UNKNOWN_PIXEL_FORMAT_IN_FILE, __LINE__);
            s->subsampling = op->operand[0];
            break;
          case kVfBlackLevel:
            s->levels.black = omfUInt32(op->operand[0]);
            break;
          case kVfWhiteLevel:
            s->levels.white = omfUInt32(op->operand[0]);
            break;
          case kVfColorRange:
            s->levels.range = omfUInt32(op->operand[0]);
            break;
          default:
            // An unknown item is refused here although GetInfo passes over it, so a caller is not
            // left believing that a setting was taken.
            return kJpegCodecSource.Raise(file, OM_ERR_BAD_FILE_FORMAT, __LINE__);
        }
      }
      // These two items must come together or not at all. The test is made after the list has
      // ended, so their order does not matter.
      if (code3 != lineMap) return kJpegCodecSource.Raise(file, OM_ERR_BAD_FILE_FORMAT, __LINE__);
      return OM_ERR_NONE;
    }
    case kCodecPrivateData:
      if (parms->args[1].num != 4 || parms->args[0].ptr == nullptr)
        return kJpegCodecSource.Raise(file, OM_ERR_SMALL_BUFFER, __LINE__);
      std::memcpy(&s->privateWord, parms->args[0].ptr, 4);
      return OM_ERR_NONE;
    case kJPEGTables: {
      const auto* r = static_cast<const omfJPEGTables_t*>(parms->args[0].ptr);
      if (r == nullptr || parms->args[1].num < omfInt64(sizeof(omfJPEGTables_t)))
        return kJpegCodecSource.Raise(file, OM_ERR_SMALL_BUFFER, __LINE__);
      // Lengths come from the caller: each table must fit its slot, and the
      // Huffman tables must hold what their counts say.
      if (r->quantLength != 0 && (r->quantLength != 64 || r->quantTable == nullptr))
        return kJpegCodecSource.Raise(file, OM_ERR_JPEG_QUANT_TABLE, __LINE__);
      if (r->dcLength != 0 && !HuffmanFits(r->dcTable, r->dcLength, 16))
        return kJpegCodecSource.Raise(file, OM_ERR_JPEG_DC_TABLE, __LINE__);
      if (r->acLength != 0 && !HuffmanFits(r->acTable, r->acLength, 256))
        return kJpegCodecSource.Raise(file, OM_ERR_JPEG_AC_TABLE, __LINE__);
      State::Tables& t = s->tables[r->component == 0 ? 0 : 1];
      // The lengths are stored even when 0, so a later call that leaves a table out removes the
      // one given before, and the library's own is used again.
      t.quantLength = r->quantLength;
      t.dcLength = r->dcLength;
      t.acLength = r->acLength;
      if (r->quantLength != 0) std::memcpy(t.quant, r->quantTable, 64);
      if (r->dcLength != 0) std::memcpy(t.dc, r->dcTable, size_t(r->dcLength));
      if (r->acLength != 0) std::memcpy(t.ac, r->acTable, size_t(r->acLength));
      // From now on Encode hands both sets to InstallTables, which passes over the tables with
      // length 0.
      s->customTables = true;
      return OM_ERR_NONE;
    }
    case kVideoMemFormat:
      return OM_ERR_NONE;
    default:
      return OM_ERR_CODEC_OP_INVALID;
  }
}

// The checks a read or a write of frames starts with: a live media and one
// transfer, of the picture channel, into a buffer; its counts are cleared.
omfErr_t StartTransfer(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file, State** s,
                       omfmMultiXfer_t** xfer) {
  if ((*s = Of(media)) == nullptr) return OM_ERR_BAD_MEDIA_HDL;
  auto* x = static_cast<omfmMultiXfer_t*>(parms->args[0].ptr);
  if (x == nullptr || x->buffer == nullptr)
    return kJpegCodecSource.Raise(file, OM_ERR_NULL_BUFFER, __LINE__);
  // The picture is the one channel this codec has, and it is numbered from 1.
  if (x->subTrackNum != 1)
    return kJpegCodecSource.Raise(file, OM_ERR_CODEC_CHANNEL_RANGE, __LINE__);
  x->bytesXfered = x->samplesXfered = 0;
  *xfer = x;
  return OM_ERR_NONE;
}

// Adds frames at the position of the stream and their ends to the index. The two agree only while
// the stream stands at the last index entry, as it does after earlier writes or after SetFrameNum
// with the number one past the last frame.
omfErr_t WriteSamples(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file) {
  State* s = nullptr;
  omfmMultiXfer_t* x = nullptr;
  if (omfErr_t e = StartTransfer(parms, media, file, &s, &x)) return e;
  omfErr_t status = OM_ERR_NONE;
  if (media->compEnable != 0) {
    // Compressed frames as they are: one a call, since their sizes differ.
    if (x->numSamples != 1)
      return kJpegCodecSource.Raise(file, OM_ERR_ONE_SAMPLE_COMPRESSED_WRITE, __LINE__);
    if ((status = omfmStreamWrite(media->stream, x->buflen, x->buffer)) != OM_ERR_NONE)
      return kJpegCodecSource.Raise(file, status, __LINE__);
    x->bytesXfered = x->buflen;
    // The whole buffer counts as one frame, so its length is the frame's size: after 0, 100 a
    // write of 150 bytes adds 250. The bytes are not looked at, and a frame of two fields has to
    // hold both images.
    s->index.push_back(s->index.back() + x->buflen);
  } else {
    if (s->width <= 0 || s->height <= 0)
      return kJpegCodecSource.Raise(file, OM_ERR_BAD_VIDEO_INFO, __LINE__);
    // Each frame is three bytes a pixel in memory: the buffer must hold all.
    omfInt64 frameBytes = RgbFrameBytes(s);
    // The product is made in 64 bits so that a large frame count cannot wrap past the test. Two
    // 720 x 480 frames of one field need 2,073,600 bytes.
    if (omfInt64(x->numSamples) * frameBytes > omfInt64(x->buflen))
      return kJpegCodecSource.Raise(file, OM_ERR_SMALL_BUFFER, __LINE__);
    const auto* p = static_cast<const uint8_t*>(x->buffer);
    const omfx::JpegRange range = omfx::MakeJpegRange(s->levels);
    // Kept outside the loops so that its memory can serve every field and frame of the call.
    std::vector<uint8_t> scratch;
    for (omfInt32 f = 0; f < x->numSamples; f++) {
      // Grows by the compressed size of each field, so both images of a frame lie under one index
      // entry: fields of 60 and 50 bytes after an end of 100 add just 210.
      omfInt64 start = s->index.back();
      for (omfInt32 field = 0; field < Fields(s); field++) {
        uint8_t* jpeg = nullptr;
        unsigned long size = 0;
        const uint8_t* in =
            omfx::InStoredRange(range, p, size_t(s->width) * size_t(s->height), &scratch);
        // When a stored range is in force the pixels go in as Y, Cb, Cr rather than R, G, B, and
        // the last argument tells the compressor so.
        if ((status = Encode(in, s->width, s->height, s->subsampling,
                             s->customTables ? s->tables : nullptr, &jpeg, &size, range.inForce)) ==
            OM_ERR_NONE)
          status = omfmStreamWrite(media->stream, omfUInt32(size), jpeg);
        // The buffer is the library's malloc memory and is freed before the status is looked at,
        // so a failed write does not leak it; it is null if nothing was compressed.
        std::free(jpeg);
        if (status != OM_ERR_NONE) return kJpegCodecSource.Raise(file, status, __LINE__);
        start += omfInt64(size);
        p += size_t(s->width) * size_t(s->height) * 3;
      }
      s->index.push_back(start);
      x->bytesXfered += omfUInt32(frameBytes);
    }
  }
  // Set once every frame is written. A call that fails partway leaves it 0, although the byte
  // count already includes the frames that were finished.
  x->samplesXfered = omfUInt32(x->numSamples);
  media->channels[0].numSamples += x->numSamples;
  s->next += x->numSamples;
  return OM_ERR_NONE;
}

// Reads from the frame in s->next, which SetFrameNum chooses and each frame read moves on. A call
// for 0 samples succeeds and gives nothing.
omfErr_t ReadSamples(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file) {
  State* s = nullptr;
  omfmMultiXfer_t* x = nullptr;
  if (omfErr_t e = StartTransfer(parms, media, file, &s, &x)) return e;
  bool passThrough = media->compEnable != 0;
  if (passThrough && x->numSamples > 1)
    return kJpegCodecSource.Raise(file, OM_ERR_ONE_SAMPLE_COMPRESSED_READ, __LINE__);
  omfInt64 frameBytes = RgbFrameBytes(s);
  if (!passThrough && omfInt64(x->numSamples) * frameBytes > omfInt64(x->buflen))
    return kJpegCodecSource.Raise(file, OM_ERR_SMALL_BUFFER, __LINE__);
  auto* out = static_cast<uint8_t*>(x->buffer);
  std::vector<uint8_t> jpeg;
  for (omfInt32 f = 0; f < x->numSamples; f++) {
    // The last entry is an end and not a start, so a frame needs the entry after its own: with 0,
    // 100, 250 the positions 0 and 1 can be read and 2 cannot.
    if (s->next + 1 >= omfInt64(s->index.size()))
      return kJpegCodecSource.Raise(file, OM_ERR_FRAME_INDEX_RANGE, __LINE__);
    omfInt64 start = s->index[size_t(s->next)];
    omfInt64 size = s->index[size_t(s->next) + 1] - start;
    // The size comes from the file's index. An upper limit of 1 GiB keeps a damaged entry from
    // asking for a huge buffer, and lets the size fit the 32-bit count of the stream read.
    if (size <= 0 || size > (omfInt64(1) << 30))
      return kJpegCodecSource.Raise(file, OM_ERR_DECOMPRESS_FAILED, __LINE__);
    if (passThrough && size > omfInt64(x->buflen))
      return kJpegCodecSource.Raise(file, OM_ERR_SMALL_BUFFER, __LINE__);
    jpeg.resize(size_t(size));
    omfUInt32 got = 0;
    // Each frame is sought by its index entry, so padding or an earlier partial read does not put
    // the following frames out of step.
    omfErr_t status = omfmStreamSeek(media->stream, start);
    if (status == OM_ERR_NONE)
      status = omfmStreamRead(media->stream, omfUInt32(size), jpeg.data(), &got);
    if (status != OM_ERR_NONE) return kJpegCodecSource.Raise(file, status, __LINE__);
    if (passThrough) {
      std::memcpy(out, jpeg.data(), size_t(size));
      x->bytesXfered = omfUInt32(size);
    } else {
      // The position inside this frame's bytes. Each decoded field moves it on by what the library
      // used, which is where the search for the next one begins.
      size_t at = 0;
      const omfx::JpegRange range = omfx::MakeJpegRange(s->levels);
      for (omfInt32 field = 0; field < Fields(s); field++) {
        // A second field follows after fill bytes or markers: its own SOI.
        while (field > 0 && at + 1 < jpeg.size() && !(jpeg[at] == 0xFF && jpeg[at + 1] == 0xD8))
          at++;
        size_t used = 0;
        size_t fieldBytes = size_t(s->width) * size_t(s->height) * 3;
        // Set anew for each field, because Decode overwrites it with what it delivered.
        bool ycc = range.inForce;
        // If the first image used up all the bytes there is no second one. The status is still
        // OM_ERR_NONE then, so the error is chosen below instead of being passed on.
        if (at >= jpeg.size() ||
            (status = Decode(jpeg.data() + at, jpeg.size() - at, s->width, s->height, out,
                             fieldBytes, &used, &ycc)) != OM_ERR_NONE)
          return kJpegCodecSource.Raise(
              file, status != OM_ERR_NONE ? status : OM_ERR_DECOMPRESS_FAILED, __LINE__);
        // Levels are converted only for pixels that did come out as Y, Cb, Cr; the others are
        // already R, G, B.
        if (ycc) omfx::FromStoredRange(range, out, size_t(s->width) * size_t(s->height));
        at += used;
        out += fieldBytes;
      }
      x->bytesXfered += omfUInt32(frameBytes);
    }
    // Counted frame by frame, so after a failure the caller knows how many complete frames the
    // buffer holds and s->next stands at the one that failed.
    x->samplesXfered++;
    s->next++;
  }
  return OM_ERR_NONE;
}

omfErr_t SetFrameNum(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file) {
  State* s = Of(media);
  if (s == nullptr) return OM_ERR_BAD_MEDIA_HDL;
  // The frame asked for, not where the media stands, decides: frames 1 to
  // the count, and the one after the last for appending.
  omfInt64 n = parms->args[0].num;
  // The index has one entry more than there are frames, which is what makes the appending position
  // valid: with 0, 100, 250, number 3 sets s->next to 2 and seeks to byte 250.
  if (n < 1 || n > omfInt64(s->index.size()))
    return kJpegCodecSource.Raise(file, OM_ERR_FRAME_INDEX_RANGE, __LINE__);
  s->next = n - 1;
  return kJpegCodecSource.Raise(file, omfmStreamSeek(media->stream, s->index[size_t(n - 1)]),
                                __LINE__);
}

// The stream is closed before the descriptor is written, and a failure there keeps the rest from
// being written. Media opened just for reading changes nothing in the file.
omfErr_t Close(omfCodecParms_t*, omfMediaHdl_t media, omfHdl_t file) {
  State* s = Of(media);
  if (s == nullptr) return OM_ERR_BAD_MEDIA_HDL;
  omfErr_t status = omfx::CloseDataStream(media, OM_ERR_NONE);
  if (status == OM_ERR_NONE &&
      (media->openType == kMediaCreated || media->openType == kMediaOpenAppend)) {
    omfObject_t mdes = media->mdes;
    // The properties are written in one chain that stops at the first failure, with the index
    // last. The count and sizes replace the zeros and defaults that InitDescriptor put there.
    if ((status = omfsWriteLength(file, mdes, kPropMDFLLength, media->channels[0].numSamples)) ==
            OM_ERR_NONE &&
        (status = omfsWriteInt32(file, mdes, kPropStoredWidth, s->width)) == OM_ERR_NONE &&
        (status = omfsWriteInt32(file, mdes, kPropStoredHeight, s->height)) == OM_ERR_NONE &&
        (status = omfsWriteLayoutType(file, mdes, kPropFrameLayout, s->layout)) == OM_ERR_NONE &&
        (status = omfsWriteRational(file, mdes, kPropAspectRatio, s->aspect)) == OM_ERR_NONE &&
        (status = omfsWriteInt32(file, mdes, s->props.componentWidth, s->componentWidth)) ==
            OM_ERR_NONE &&
        (status = omfsWriteUInt32(file, mdes, s->props.subsampling, omfUInt32(s->subsampling))) ==
            OM_ERR_NONE &&
        (status = omfsWriteString(file, mdes, kPropCompression, "JPEG")) == OM_ERR_NONE &&
        (status = omfx::WriteJpegLevels(file, mdes, s->props.blackLevel, s->props.whiteLevel,
                                        s->props.colorRange, s->levels)) == OM_ERR_NONE)
      status = WriteIndex(file, media->dataObj, s);
  }
  // Done whatever the status, and last, because the writes above still need the property codes and
  // the index in the state.
  omfx::DetachState(media, s);
  return kJpegCodecSource.Raise(file, status, __LINE__);
}

// Writes a starting value for properties that Open later requires, so the descriptor is complete
// before the picture's format is known. Layout 3, width 8 and subsampling 2 match the defaults of
// State. The file comes from the arguments, as no media is used here.
omfErr_t InitDescriptor(omfCodecParms_t* parms, omfMediaHdl_t, omfHdl_t) {
  auto* file = static_cast<omfHdl_t>(parms->args[0].ptr);
  auto mdes = static_cast<omfObject_t>(parms->args[1].ptr);
  const auto* props = static_cast<const Props*>(parms->pers);
  omfErr_t status = omfsWriteInt32(file, mdes, kPropStoredHeight, 0);
  if (status == OM_ERR_NONE) status = omfsWriteInt32(file, mdes, kPropStoredWidth, 0);
  if (status == OM_ERR_NONE) status = omfsWriteLayoutType(file, mdes, kPropFrameLayout, 3);
  if (status == OM_ERR_NONE) status = omfsWriteRational(file, mdes, kPropAspectRatio, {0, 1});
  if (status == OM_ERR_NONE) status = omfsWriteInt32(file, mdes, props->componentWidth, 8);
  if (status == OM_ERR_NONE) status = omfsWriteUInt32(file, mdes, props->subsampling, 2);
  if (status == OM_ERR_NONE) status = omfsWriteString(file, mdes, kPropCompression, "JPEG");
  return status;
}

omfErr_t SelectInfo(omfCodecParms_t* parms, omfMediaHdl_t, omfHdl_t) {
  auto* file = static_cast<omfHdl_t>(parms->args[0].ptr);
  auto mdes = static_cast<omfObject_t>(parms->args[1].ptr);
  auto* info = static_cast<omfCodecSelectInfo_t*>(parms->args[2].ptr);
  if (info == nullptr) return OM_ERR_NULL_PARAM;
  *info = {};
  // Room for 15 characters and the end. The comparison is exact, so a descriptor with no
  // compression name, or with one in another case, is not claimed by this codec.
  char compression[16] = {};
  info->isNative = 1;
  info->willHandleMDES = omfsReadString(file, mdes, kPropCompression, compression,
                                        sizeof compression) == OM_ERR_NONE &&
                         std::strcmp(compression, "JPEG") == 0;
  info->relativeLoss = 10;
  return OM_ERR_NONE;
}

}  // namespace jpeg
}  // namespace

// Fills the standard tables from the library's own (quality 50 leaves the
// published quantization tables unscaled).
extern "C" omfErr_t omfmInitJPEGTables(void) {
  using namespace jpeg;
  // The tables are filled once and shared by all media, so later calls return at once.
  if (gDefaultTablesReady) return OM_ERR_NONE;
  omfx::JpegStdTables std;
  if (!omfx::JpegLibraryTables(50, &std)) return OM_ERR_JPEG_PROBLEM;
  for (int c = 0; c < 2; c++) {
    State::Tables& t = gDefaultTables[c];
    std::memcpy(t.quant, std.quant[c], 64);
    t.quantLength = 64;
    // The standard DC tables hold 12 values: they fit the slot of 16.
    t.dcLength = std::min<omfInt16>(std.dcLength[c], omfInt16(sizeof t.dc));
    std::memcpy(t.dc, std.dc[c], size_t(t.dcLength));
    // The standard AC tables have 162 values, 178 bytes with their counts, and fit the slot of
    // 272.
    t.acLength = std.acLength[c];
    std::memcpy(t.ac, std.ac[c], size_t(t.acLength));
  }
  // Set last, so a call that could not get the library's tables leaves it false and a later call
  // tries again.
  gDefaultTablesReady = true;
  return OM_ERR_NONE;
}

// The codec's single entry point. The init message registers the properties and makes the Props
// record, another describes the codec, and a third hands out the operations, which afterwards are
// called directly through that table.
extern "C" omfErr_t omfCodecJPEG(omfInt32 message, omfCodecParms_t* parms) {
  using namespace jpeg;
  switch (message) {
    case kCodecMsgInit: {
      auto* session = static_cast<omfSessionHdl_t>(parms->args[0].ptr);
      // The property codes are written into this record by the registrations below, through the
      // pointers in the table, so it has to exist before the table is built.
      auto* p = static_cast<Props*>(omfsMalloc(sizeof(Props)));
      if (p == nullptr) return OM_ERR_NO_MEMORY;
      *p = Props();
      struct {
        const char* name;
        const char* cls;
        omfType_t type;
        omfInt32 optional;
        omfProperty_t* code;
      } const props[] = {{"ComponentWidth", "CDCI", omtk::kTypeInt32, 0, &p->componentWidth},
                         {"HorizontalSubsampling", "CDCI", omtk::kTypeUInt32, 0, &p->subsampling},
                         {"ColorSiting", "CDCI", kTypeColorSiting, 1, &p->colorSiting},
                         {"BlackReferenceLevel", "CDCI", omtk::kTypeUInt32, 1, &p->blackLevel},
                         {"WhiteReferenceLevel", "CDCI", omtk::kTypeUInt32, 1, &p->whiteLevel},
                         {"ColorRange", "CDCI", omtk::kTypeUInt32, 1, &p->colorRange},
                         {"FrameIndex", "JPEG", kTypePosition32Array, 0, &p->frameIndex},
                         {"FrameIndexExt", "JPEG", kTypePosition64Array, 0, &p->frameIndexExt},
                         {"PaddingBits", "CDCI", omtk::kTypeInt16, 1, &p->paddingBits}};
      omfErr_t status = OM_ERR_NONE;
      // After the first failure the remaining entries are passed over, so the status returned is
      // that of the property that failed.
      for (const auto& d : props)
        if (status == OM_ERR_NONE)
          status = omfsRegisterDynamicProp(session, kOmfTstRev2x, d.name, d.cls, d.type, d.optional,
                                           d.code);
      if (status != OM_ERR_NONE) {
        omfsFree(p);
        return status;
      }
      // Handed over only when every property is registered. The record must outlive the open
      // media's Setup calls, which find it again as parms->pers.
      parms->args[1].ptr = p;
      return OM_ERR_NONE;
    }
    case kCodecMsgGetInfo:
      return omfx::CodecAnswerInfo(
          parms, "JPEG Codec (Compressed ONLY)",
          {"CDCI", "JPEG", "JPEG", kCodecInterfaceVersion, "omfi:data:Picture", kOmfRev2x, 0, 0});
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
