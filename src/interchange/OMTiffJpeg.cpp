// JPEG frames of the TIFF codec's media (see OMTiffJpeg.h).
//
// The system's JPEG library writes and reads whole JPEG streams, so an
// abbreviated frame is made by cutting the entropy-coded data out of a
// stream the library wrote with exactly the tables the directory will hold,
// and read by putting the markers the frame leaves out (the directory's
// tables, the frame and scan headers) back in front of its data.
//
// The library reports a fatal error by calling its error exit, which jumps
// back to the call that started the work. The functions that run the library
// hold only plain data between the jump's set-up and the library's return,
// so the jump leaves no object half-destroyed, and no exception ever
// crosses the library's frames.
#include "interchange/OMTiffJpeg.h"

#include "interchange/OMCodec.h"
#include "interchange/OMJpegLib.h"
#include "interchange/OMJpegRange.h"
#include "interchange/OMStream.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMDictionary.h"
#include "storage/toolkit/OMErrors.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace omfx {
namespace {

// Used twice: for the default tables that Defaults() asks of the library, and as the quality given
// to JpegCompress, whose tables InstallTables supplies from the media's own set.
constexpr int kQuality = 75;
// The most compressed bytes one frame may take.
constexpr omfInt64 kMaxFrameBytes = omfInt64(1) << 30;
// Index entries are 32-bit LONGs counted from byte 8.
constexpr omfInt64 kIndexLimit = omfInt64(0xFFFFFFFF);
// The frame header of a swapped-word frame: a count, then two quantization
// tables each after one byte, then two more bytes.
constexpr size_t kSwappedHeader = 4 + 1 + 64 + 1 + 64 + 2;
// TIFF field types: 3 is a 16-bit SHORT, 4 a 32-bit LONG.
enum : omfUInt16 { kShort = 3, kLong = 4 };
// Standard TIFF tags for JPEG data. TiffJpegEntries writes them and ReadTiffJpegTags reads them
// back, so a tag added to one side needs its case on the other.
enum : omfUInt16 {
  kTagJpegProc = 512,
  kTagQTables = 519,
  kTagDCTables = 520,
  kTagACTables = 521,
  kTagSubSampling = 530
};
// The most symbols a table may list after its 16 count bytes. A symbol is one byte, so an AC table
// has at most 256 different ones. Both tables from a file and tables from a caller are held to
// these limits before their values are copied.
enum : omfInt32 { kMaxDcValues = 17, kMaxAcValues = 256 };
// The most index entries taken when the data's length is not known.
constexpr omfUInt32 kMaxIndexEntries = 1u << 24;

// ---- bytes of the directory ----

using Order = TiffOrder;

void Le16(std::vector<uint8_t>& v, omfUInt16 x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
// Low half first, so 0x12345678 goes out as 78 56 34 12. This matches the little-endian directory
// that TiffDirectory builds.
void Le32(std::vector<uint8_t>& v, omfUInt32 x) {
  Le16(v, omfUInt16(x));
  Le16(v, omfUInt16(x >> 16));
}
// JPEG marker segments are big-endian whatever the byte order of the TIFF around them. Bits above
// the low 16 are dropped, so callers must pass lengths and picture sides that fit 16 bits.
void Be16(std::vector<uint8_t>& v, omfUInt32 x) {
  v.push_back(uint8_t(x >> 8));
  v.push_back(uint8_t(x));
}

// The three offsets of a per-component table tag (count 3, LONG).
bool ThreeOffsets(const ReadAt& read, const Order& o, omfUInt32 count, const uint8_t* field,
                  omfUInt32 offsets[3]) {
  // Three LONGs take 12 bytes and cannot fit the four-byte value field, so the field is read as
  // the offset of the array.
  uint8_t bytes[12];
  if (count != 3 || !read(o.U32(field), sizeof bytes, bytes)) return false;
  for (int c = 0; c < 3; c++) offsets[c] = o.U32(bytes + 4 * c);
  return true;
}

// A Huffman table at `at`: 16 counts, then as many values as they add up
// to, which must fit the slot.
omfErr_t ReadHuffman(const ReadAt& read, omfInt64 at, uint8_t* table, omfInt32 maxValues,
                     omfInt16* length, omfErr_t tooMany) {
  // Fills the slot in the form a JPEG DHT segment uses, counts first and values straight behind.
  // The length is stored once both reads have succeeded, so a table that fails keeps its earlier
  // length.
  if (!read(at, 16, table)) return OM_ERR_TIFF_COUNT;
  omfInt32 values = 0;
  for (int i = 0; i < 16; i++) values += table[i];
  // Sixteen counts of up to 255 can add up to 4080, far more than a slot takes, so the sum is
  // checked before any value is read into the table.
  if (values > maxValues) return tooMany;
  if (values > 0 && !read(at + 16, omfUInt32(values), table + 16)) return OM_ERR_TIFF_COUNT;
  *length = omfInt16(16 + values);
  return OM_ERR_NONE;
}

// ---- the library, plain data only between setjmp and longjmp ----

// The library's standard tables at quality 75, all three components.
bool LibraryTables(TiffJpegTables* out) {
  // A variable named std does not disturb the std::memcpy calls below: in front of ::, name lookup
  // considers just namespaces and types.
  JpegStdTables std;
  if (!JpegLibraryTables(kQuality, &std)) return false;
  for (int c = 0; c < 3; c++) {
    TiffJpegTables::Component& t = out->c[c];
    // The library has one luminance and one chrominance set. Component 0 takes the first;
    // components 1 and 2 both take the second.
    int slot = c == 0 ? 0 : 1;
    std::memcpy(t.quant, std.quant[slot], 64);
    // The 16-bit copy holds the same numbers widened, not scaled, so a quantizer of 16 is 16 in
    // both forms.
    for (int i = 0; i < 64; i++) t.quant16[i] = t.quant[i];
    t.quantLength = t.quant16Length = 64;
    std::memcpy(t.dc, std.dc[slot], size_t(std.dcLength[slot]));
    std::memcpy(t.ac, std.ac[slot], size_t(std.acLength[slot]));
    t.dcLength = std.dcLength[slot];
    t.acLength = std.acLength[slot];
  }
  return true;
}

// The tables are filled once, on the first call, as a side effect of initializing the second
// static. That one must stay declared after the first, which it writes into.
const TiffJpegTables& Defaults() {
  static TiffJpegTables tables;
  static const bool ready = LibraryTables(&tables);
  (void)ready;
  return tables;
}

// Handed to JpegCompress as a callback, with the frame's TiffJpegTables as the untyped argument.
// Two slots are installed, from components 0 and 1, the same two that Headers() writes for
// decoding; the two must agree or a frame would be decoded with other tables than it was coded
// with. Keep to pointers and integers here, since a library error can jump out of these calls.
void InstallTables(jpeg_compress_struct* cinfo, const void* given) {
  const auto& t = *static_cast<const TiffJpegTables*>(given);
  auto common = reinterpret_cast<j_common_ptr>(cinfo);
  for (int slot = 0; slot < 2; slot++) {
    const TiffJpegTables::Component& c = t.c[slot];
    cinfo->quant_tbl_ptrs[slot] = JpegQuantTable(common, c.quant);
    cinfo->dc_huff_tbl_ptrs[slot] = JpegHuffmanTable(common, c.dc, c.dcLength);
    cinfo->ac_huff_tbl_ptrs[slot] = JpegHuffmanTable(common, c.ac, c.acLength);
  }
}

// ---- video range ----

// Frames of tables 1-255 at the two video widths store video range.
const JpegRange& VideoLevels() {
  // Built at first use and shared by TiffJpegEncode and TiffJpegDecode, so both directions work
  // from the same levels.
  static const JpegRange range = MakeJpegRange({16, 235, 225});
  return range;
}

// Both conditions must hold: table 1 at width 720 gives true, table 1 at width 640 or table 0 at
// width 720 gives false. TiffJpegTransfer asks once per call and passes the answer to the encoder
// or decoder.
bool VideoRange(const TiffJpeg& j, int width) {
  return j.tableID >= 1 && j.tableID <= 255 && (width == 720 || width == 352);
}

// ---- abbreviated frames ----

// Where the entropy-coded data of a frame ends: at its first marker (any
// 0xFF not followed by a stuffed 0x00).
size_t DataEnd(const uint8_t* data, size_t size) {
  // A stuffed pair is stepped over as a unit. In 12 FF 00 34 FF D1 the index goes 0, 1, 3, 4 and
  // stops at the FF of the marker, so the data is four bytes long. Data without a marker runs to
  // the full size.
  size_t i = 0;
  while (i + 1 < size && !(data[i] == 0xFF && data[i + 1] != 0x00)) i += data[i] == 0xFF ? 2 : 1;
  return i + 1 < size ? i : size;
}

// Behind the fill bytes and the one marker (a restart or end of image)
// that close a frame.
size_t SkipTrailer(const uint8_t* data, size_t size, size_t at) {
  while (at < size && data[at] == 0xFF) at++;
  // The byte counts as a marker code just when an 0xFF stands before it. Without that test, a D9
  // that directly follows the data, with no marker between, would be swallowed as the end of an
  // image.
  if (at < size && at > 0 && data[at - 1] == 0xFF &&
      ((data[at] >= 0xD0 && data[at] <= 0xD7) || data[at] == 0xD9))
    at++;
  return at;
}

// The markers an abbreviated frame leaves out, before its data.
std::vector<uint8_t> Headers(const TiffJpegTables& t, int width, int height, int hs, int vs) {
  // Builds start of image, two quantization tables, the baseline frame header, four Huffman tables
  // and the scan header, in that order. Tables must precede the scan that uses them. The tables
  // are copied as they are held, with no reordering, and the entropy-coded data must follow the
  // returned bytes directly.
  std::vector<uint8_t> v = {0xFF, 0xD8};
  for (int slot = 0; slot < 2; slot++) {
    // The segment length 0x43 is 67: two length bytes, one byte of precision and slot, and 64
    // values.
    v.insert(v.end(), {0xFF, 0xDB, 0x00, 0x43, uint8_t(slot)});
    v.insert(v.end(), t.c[slot].quant, t.c[slot].quant + 64);
  }
  // Length 0x11 is 17: eight fixed bytes and three for each of three components. The 0x08 is the
  // sample precision in bits.
  v.insert(v.end(), {0xFF, 0xC0, 0x00, 0x11, 0x08});
  Be16(v, omfUInt32(height));
  Be16(v, omfUInt32(width));
  // Each component gives its number, its sampling factors and its quantization slot. With 2, 1
  // sampling the first component's byte is 0x21; the other two are fixed at 0x11, one sample each
  // way, and share slot 1.
  v.insert(v.end(), {3, 1, uint8_t(hs << 4 | vs), 0, 2, 0x11, 1, 3, 0x11, 1});
  for (int slot = 0; slot < 2; slot++) {
    const TiffJpegTables::Component& c = t.c[slot];
    for (int ac = 0; ac < 2; ac++) {
      const uint8_t* table = ac ? c.ac : c.dc;
      omfInt16 length = ac ? c.acLength : c.dcLength;
      v.insert(v.end(), {0xFF, 0xC4});
      // The segment length counts itself (two bytes) and the class and slot byte, hence the 3. A
      // table of 16 counts and 12 values is 28 bytes long and gets the length 31.
      Be16(v, omfUInt32(length + 3));
      v.push_back(uint8_t(ac << 4 | slot));
      v.insert(v.end(), table, table + length);
    }
  }
  // Component 1 uses Huffman slot 0 for DC and AC, components 2 and 3 use slot 1. The closing 0,
  // 63, 0 is the full coefficient range that a baseline scan covers.
  v.insert(v.end(), {0xFF, 0xDA, 0x00, 0x0C, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});
  return v;
}

// Sets both forms of the quantization table and both lengths, so that neither is left over from an
// earlier table. The Huffman tables are not touched.
TiffJpegTables::Component& SetFromBytes(TiffJpegTables::Component& c, const uint8_t* q) {
  std::memcpy(c.quant, q, 64);
  for (int i = 0; i < 64; i++) c.quant16[i] = q[i];
  c.quantLength = c.quant16Length = 64;
  return c;
}

}  // namespace

// Walks the directory again for the JPEG entries, using the compression, byte order and rate
// already in the info. Mode 0 is uncompressed, 1 abbreviated JPEG, 2 swapped-word JPEG. After
// success with a JPEG mode the index holds at least one entry, which the transfer and seek
// functions rely on. After an error the output may be partly filled.
omfErr_t ReadTiffJpegTags(const ReadAt& read, omfInt64 length, const TiffInfo& info,
                          TiffJpeg* out) {
  *out = TiffJpeg();
  switch (info.compression) {
    case 1:
    case 65536:
      out->mode = 0;
      break;
    case 6:
      out->mode = 1;
      break;
    case 7:
      out->mode = 2;
      break;
    default:
      return OM_ERR_UNKNOWN_COMPRESSION;
  }
  // A rate without a denominator says nothing of the field order.
  if (out->mode == 2 && info.rate.denominator != 0) {
    // Integer division drops the fraction, so 30000/1001 gives 29 and 30/1 gives 30, and both
    // count as the 30-frame rate. A rate of 25/1 leaves code3 and the line map at their defaults.
    omfInt32 fps = info.rate.numerator / info.rate.denominator;
    if (fps == 29 || fps == 30) {
      out->code3 = 1;
      out->lineMap[0] = 17;
      out->lineMap[1] = 16;
    }
  }
  Order o;
  o.big = info.bigEndian;
  uint8_t head[4], countBytes[2];
  // Bytes 4 to 7 hold the directory's offset, and the directory begins with its two-byte entry
  // count.
  if (!read(4, 4, head) || !read(o.U32(head), 2, countBytes)) return OM_ERR_TIFF_COUNT;
  omfInt64 ifd = o.U32(head);
  omfUInt16 n = o.U16(countBytes);
  std::vector<uint8_t> entries(size_t(n) * 12);
  if (n == 0 || !read(ifd + 2, omfUInt32(entries.size()), entries.data())) return OM_ERR_TIFF_COUNT;
  for (omfUInt16 e = 0; e < n; e++) {
    const uint8_t* p = entries.data() + size_t(e) * 12;
    omfUInt16 tag = o.U16(p), type = o.U16(p + 2);
    omfUInt32 count = o.U32(p + 4);
    const uint8_t* field = p + 8;
    omfUInt32 at[3] = {};
    switch (tag) {
      case kTagJpegProc:
        // A file that declares uncompressed frames and yet carries a JPEG process entry
        // contradicts itself and is refused.
        if (out->mode == 0) return OM_ERR_JPEG_FIELDS_WITHOUT_JPEG;
        // A SHORT fills the first two bytes of the field. In a big-endian file the field 00 01 00
        // 00 reads as 1 that way, but as 65536 if taken as a LONG.
        if ((type == kShort ? o.U16(field) : o.U32(field)) != 1) return OM_ERR_JPEG_BASELINE_ONLY;
        break;
      case kTagQTables:
        if (count != 3) return OM_ERR_THREE_COMPONENT_VIDEO_ONLY;
        if (!ThreeOffsets(read, o, count, field, at)) return OM_ERR_TIFF_COUNT;
        for (int c = 0; c < 3; c++) {
          uint8_t q[64];
          if (!read(at[c], 64, q)) return OM_ERR_TIFF_COUNT;
          // This fills the 16-bit table too. The entry with true 16-bit tables has a higher tag
          // and so comes later in a directory sorted by tag, where it replaces these widened
          // values.
          SetFromBytes(out->tables.c[c], q);
        }
        // Without this flag or customTables, TiffJpegEffectiveTables ignores the stored tables and
        // gives the library's.
        out->fromFile = true;
        break;
      case kTagDCTables:
      case kTagACTables: {
        if (count != 3) return OM_ERR_THREE_COMPONENT_VIDEO_ONLY;
        if (!ThreeOffsets(read, o, count, field, at)) return OM_ERR_TIFF_COUNT;
        bool dc = tag == kTagDCTables;
        for (int c = 0; c < 3; c++) {
          TiffJpegTables::Component& t = out->tables.c[c];
          omfErr_t status =
              dc ? ReadHuffman(read, at[c], t.dc, kMaxDcValues, &t.dcLength, OM_ERR_JPEG_DC_TABLE)
                 : ReadHuffman(read, at[c], t.ac, kMaxAcValues, &t.acLength, OM_ERR_JPEG_AC_TABLE);
          if (status != OM_ERR_NONE) return status;
        }
        out->fromFile = true;
        break;
      }
      case kTagSubSampling: {
        // Two SHORTs in the value field. Media of the older writer says
        // 1, 2 for the same 4:2:2 frames that TIFF calls 2, 1.
        omfUInt16 h = o.U16(field), v = o.U16(field + 2);
        // Two SHORTs fill the four-byte field exactly, so both factors were taken from the field
        // itself; any other type or count would make them meaningless.
        if (count != 2 || type != kShort) return OM_ERR_TIFF_COUNT;
        if ((h == 1 && v == 2) || (h == 2 && v == 1)) {
          out->hSampling = 2;
          out->vSampling = 1;
        } else if ((h == 1 || h == 2) && (v == 1 || v == 2)) {
          out->hSampling = h;
          out->vSampling = v;
        } else {
          return OM_ERR_UNKNOWN_PIXEL_FORMAT_IN_FILE;
        }
        break;
      }
      case kTiffTagFrameIndex: {
        // Whole 32-bit offsets: media past 2 GiB keeps its frames.
        if (type != kLong || count == 0 || count > kMaxIndexEntries ||
            (length >= 0 && omfInt64(count) * 4 > length))
          return OM_ERR_TIFF_COUNT;
        // The checks above bound this allocation: at most 2^24 entries, thus 64 MiB, and no more
        // than the data's length where that is known.
        std::vector<uint8_t> bytes(size_t(count) * 4);
        if (count == 1)
          std::memcpy(bytes.data(), field, 4);
        else if (!read(o.U32(field), omfUInt32(bytes.size()), bytes.data()))
          return OM_ERR_TIFF_COUNT;
        // Entry k is where frame k starts and entry k + 1 where it ends, both counted from byte 8,
        // so n frames need n + 1 entries.
        out->index.clear();
        for (omfUInt32 i = 0; i < count; i++) {
          omfInt64 entry = o.U32(bytes.data() + 4 * i);
          // Offsets must not go backwards, or a frame's size, the difference of two neighbours,
          // would be negative. Equal neighbours pass here; TiffJpegTransfer refuses such an empty
          // frame when it is read.
          if (!out->index.empty() && entry < out->index.back()) return OM_ERR_TIFF_COUNT;
          out->index.push_back(entry);
        }
        break;
      }
      case kTiffTagQTables16:
        // Tables past the end of the data are left as they are.
        if (count == 3 && ThreeOffsets(read, o, count, field, at)) {
          for (int c = 0; c < 3; c++) {
            uint8_t q[128];
            // A failed read ends the loop without an error: components already read keep their
            // 16-bit tables, and the rest keep what they had.
            if (!read(at[c], sizeof q, q)) break;
            TiffJpegTables::Component& t = out->tables.c[c];
            for (int i = 0; i < 64; i++) t.quant16[i] = o.U16(q + 2 * i);
            t.quant16Length = 64;
          }
        }
        break;
      default:
        break;
    }
  }
  // Our frames are found through the index. JPEG in TIFF without it (each
  // strip or tile a JPEG stream of its own, as other writers store it) is
  // another layout, which this reader does not take.
  if (out->mode != 0 && out->index.empty()) return OM_ERR_UNKNOWN_COMPRESSION;
  return OM_ERR_NONE;
}

// Lays the media's own tables over the library's defaults, table by table. A length of zero marks
// a table that was not given, so media that supplies just quantization tables still gets usable
// Huffman tables. Encoding, decoding and the directory entries all take their tables from here.
TiffJpegTables TiffJpegEffectiveTables(const TiffJpeg& j) {
  TiffJpegTables t = Defaults();
  if (!j.customTables && !j.fromFile) return t;
  for (int c = 0; c < 3; c++) {
    const TiffJpegTables::Component& own = j.tables.c[c];
    TiffJpegTables::Component& use = t.c[c];
    if (own.quantLength == 64) {
      std::memcpy(use.quant, own.quant, 64);
      use.quantLength = 64;
    }
    if (own.quant16Length == 64) {
      std::memcpy(use.quant16, own.quant16, sizeof use.quant16);
      use.quant16Length = 64;
    } else if (own.quantLength == 64) {
      // With 8-bit values alone, the 16-bit table is made from them; otherwise the default's
      // 16-bit values would stand beside quantizers they do not match.
      for (int i = 0; i < 64; i++) use.quant16[i] = own.quant[i];
    }
    if (own.dcLength != 0) {
      std::memcpy(use.dc, own.dc, size_t(own.dcLength));
      use.dcLength = own.dcLength;
    }
    if (own.acLength != 0) {
      std::memcpy(use.ac, own.ac, size_t(own.acLength));
      use.acLength = own.acLength;
    }
  }
  return t;
}

// Gives the JPEG entries that TiffDirectory merges in tag order, so their order here is free.
// Uncompressed media gets none. Without tables, the sampling entry alone is returned, and the
// frame index is left out as well.
std::vector<TiffExtraEntry> TiffJpegEntries(const TiffJpeg& j, bool withTables) {
  std::vector<TiffExtraEntry> v;
  if (j.mode == 0) return v;
  TiffExtraEntry sub;
  sub.tag = kTagSubSampling;
  sub.type = kShort;
  sub.count = 2;
  // The two SHORTs are packed into one value that is written little-endian: sampling 2, 1 becomes
  // 0x00010002, stored as 02 00 01 00.
  sub.value = omfUInt32(j.hSampling) | omfUInt32(j.vSampling) << 16;
  v.push_back(sub);
  if (!withTables) return v;
  TiffJpegTables t = TiffJpegEffectiveTables(j);
  TiffExtraEntry proc;
  proc.tag = kTagJpegProc;
  proc.type = kShort;
  proc.count = 1;
  proc.value = 1;
  v.push_back(proc);
  for (omfUInt16 tag : {omfUInt16(kTagQTables), omfUInt16(kTagDCTables), omfUInt16(kTagACTables),
                        omfUInt16(kTiffTagQTables16)}) {
    TiffExtraEntry e;
    e.tag = tag;
    e.type = kLong;
    e.count = 3;
    // One block per component, which must match the count of 3. TiffDirectory places the blocks
    // after the directory and points the entry at an array of their offsets.
    for (const TiffJpegTables::Component& c : t.c) {
      std::vector<uint8_t> block;
      if (tag == kTagQTables)
        block.assign(c.quant, c.quant + 64);
      else if (tag == kTagDCTables)
        block.assign(c.dc, c.dc + c.dcLength);
      else if (tag == kTagACTables)
        block.assign(c.ac, c.ac + c.acLength);
      else
        for (omfUInt16 q : c.quant16) Le16(block, q);
      e.blocks.push_back(block);
    }
    v.push_back(e);
  }
  TiffExtraEntry index;
  index.tag = kTiffTagFrameIndex;
  index.type = kLong;
  index.count = omfUInt32(j.index.size());
  // A single LONG fits the value field and must be stored there, which is also where
  // ReadTiffJpegTags looks for a count of 1. More entries go after the directory.
  if (j.index.size() == 1)
    index.value = omfUInt32(j.index[0]);
  else
    for (omfInt64 entry : j.index) Le32(index.bytes, omfUInt32(entry));
  if (!j.index.empty()) v.push_back(index);
  return v;
}

omfErr_t TiffJpegPutTables(TiffJpeg* j, const omfJPEGTables_t* r) {
  if (r->component != 0 && r->component != 1) return OM_ERR_JPEG_PROBLEM;
  // All work is done on a copy that is stored at the end, so a fault in a later table does not
  // leave j->tables half changed. Tables the caller gives no length for keep their present values.
  TiffJpegTables::Component c = j->tables.c[r->component];
  if (r->quantLength != 0) {
    if (r->quantTable == nullptr || (r->quantLength != 64 && r->quantLength != 128))
      return OM_ERR_JPEG_QUANT_TABLE;
    if (r->quantLength == 64) {
      SetFromBytes(c, r->quantTable);
    } else {
      // 16-bit values, 8.8 fixed point: kept whole, and as bytes rounded
      // from their high halves.
      for (int i = 0; i < 64; i++) {
        omfUInt16 q = 0;
        // Copied bytewise because the caller's buffer need not be aligned for 16-bit access. The
        // values are in the machine's own byte order.
        std::memcpy(&q, r->quantTable + 2 * i, 2);
        c.quant16[i] = q;
        // Bit 7 is one half in 8.8 fixed point. 0x0180 (1.5) gives 2; 0x0040 (0.25) gives 0 and is
        // raised to 1, as a quantizer must not be zero; 0xFFC0 gives 256 and is lowered to 255.
        int b = (q >> 8) + ((q & 0x80) ? 1 : 0);
        c.quant[i] = uint8_t(std::clamp(b, 1, 255));
      }
      c.quantLength = c.quant16Length = 64;
      j->tables16 = true;
    }
  }
  struct {
    const uint8_t* from;
    omfInt16 length;
    uint8_t* to;
    omfInt16* toLength;
    omfInt32 most;
    omfErr_t fault;
  } const huffman[] = {
      {r->dcTable, r->dcLength, c.dc, &c.dcLength, kMaxDcValues, OM_ERR_JPEG_DC_TABLE},
      {r->acTable, r->acLength, c.ac, &c.acLength, kMaxAcValues, OM_ERR_JPEG_AC_TABLE}};
  for (const auto& h : huffman) {
    if (h.length == 0) continue;
    // The lengths are the caller's: the values must fit the slot and be
    // as many as the counts say.
    omfInt32 values = 0;
    // The loop condition keeps the counts from being read through a null pointer or out of a table
    // shorter than 16 bytes; the test below then reports either case.
    for (int i = 0; h.from != nullptr && h.length >= 16 && i < 16; i++) values += h.from[i];
    if (h.from == nullptr || h.length < 16 || values > h.most || h.length != 16 + values)
      return h.fault;
    std::memcpy(h.to, h.from, size_t(h.length));
    *h.toLength = h.length;
  }
  j->tables.c[r->component] = c;
  // The two chrominance components share their tables.
  if (r->component == 1) j->tables.c[2] = c;
  j->customTables = true;
  return OM_ERR_NONE;
}

// Components 0 and 1 give the 8-bit quantization and Huffman tables in effect, defaults included.
// Components 2 and 3 ask for the 16-bit quantization tables of components 0 and 1. The copies come
// from omfsMalloc and are handed over to the caller.
omfErr_t TiffJpegGetTables(const TiffJpeg& j, omfJPEGTables_t* r) {
  if (j.mode == 2) return OM_ERR_NOT_IMPLEMENTED;
  TiffJpegTables t = TiffJpegEffectiveTables(j);
  r->quantTable = r->acTable = r->dcTable = nullptr;
  r->quantLength = r->acLength = r->dcLength = 0;
  auto copy = [](const void* from, omfInt16 length) {
    auto* to = static_cast<omfUInt8*>(omfsMalloc(size_t(length)));
    if (to != nullptr) std::memcpy(to, from, size_t(length));
    return to;
  };
  if (r->component == 0 || r->component == 1) {
    const TiffJpegTables::Component& c = t.c[r->component];
    r->quantTable = copy(c.quant, 64);
    r->dcTable = copy(c.dc, c.dcLength);
    r->acTable = copy(c.ac, c.acLength);
    r->quantLength = 64;
    r->dcLength = c.dcLength;
    r->acLength = c.acLength;
    return r->quantTable && r->dcTable && r->acTable ? OM_ERR_NONE : OM_ERR_NO_MEMORY;
  }
  if (r->component != 2 && r->component != 3) return OM_ERR_JPEG_QUANT_TABLE;
  // Taken from the media's own tables and not from the effective ones, so media without 16-bit
  // tables reports an error here instead of the library's defaults.
  const TiffJpegTables::Component& own = j.tables.c[r->component - 2];
  if (own.quant16Length != 64) return OM_ERR_JPEG_QUANT_TABLE;
  r->quantTable = copy(own.quant16, 128);
  r->quantLength = 128;
  return r->quantTable != nullptr ? OM_ERR_NONE : OM_ERR_NO_MEMORY;
}

// Appends one picture to the output, which may already hold a first field. The position is the
// file offset where this picture will be written; it is needed to place the closing marker. The
// output is not touched unless the compressed stream has the expected shape.
omfErr_t TiffJpegEncode(const uint8_t* rgb, int width, int height, const TiffJpeg& j,
                        bool videoRange, omfInt64 position, std::vector<uint8_t>* out) {
  TiffJpegTables t = TiffJpegEffectiveTables(j);
  std::vector<uint8_t> scratch;
  const uint8_t* in =
      videoRange ? InStoredRange(VideoLevels(), rgb, size_t(width) * size_t(height), &scratch)
                 : rgb;
  uint8_t* jpeg = nullptr;
  unsigned long size = 0;
  omfErr_t status = JpegCompress(in, width, height, videoRange, kQuality, j.hSampling, j.vSampling,
                                 InstallTables, &t, &jpeg, &size);
  if (status != OM_ERR_NONE) return status;
  // The entropy-coded data: behind the scan header, up to the end of image.
  size_t at = 2, start = 0;
  // Walks the segments from behind the two-byte start of image. A segment's length counts its own
  // two bytes but not the marker's, so the next marker is at + 2 + length. The scan header's end
  // is where the coded data starts.
  while (start == 0 && at + 4 <= size_t(size) && jpeg[at] == 0xFF) {
    size_t segment = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
    if (jpeg[at + 1] == 0xDA) start = at + 2 + segment;
    at += 2 + segment;
  }
  if (start == 0 || size < start + 2) {
    std::free(jpeg);
    return OM_ERR_JPEG_PROBLEM;
  }
  size_t before = out->size();
  // The last two bytes of the stream are the end-of-image marker, which an abbreviated frame does
  // not keep.
  out->insert(out->end(), jpeg + start, jpeg + size - 2);
  std::free(jpeg);
  // Restart marker 1 closes the frame, ending on a four-byte boundary.
  omfInt64 p = position + omfInt64(out->size() - before);
  // Counts fill bytes so that the two-byte marker ends on the boundary. If the data ends at file
  // offset 1003, over is 1, three 0xFF bytes bring it to 1006 and the marker ends at 1008.
  omfInt64 over = (p - 2) % 4;
  if (over != 0) out->insert(out->end(), size_t(4 - over), 0xFF);
  out->insert(out->end(), {0xFF, 0xD1});
  return OM_ERR_NONE;
}

// Rebuilds a full JPEG stream for one picture and decodes it. On success the count of consumed
// input bytes, closing marker included, is returned so the caller can find a second field behind
// it; on failure it stays 0.
omfErr_t TiffJpegDecode(const uint8_t* data, size_t size, int width, int height, const TiffJpeg& j,
                        bool videoRange, uint8_t* rgb, size_t outSize, size_t* used) {
  *used = 0;
  TiffJpegTables t = TiffJpegEffectiveTables(j);
  std::vector<uint8_t> entropy;
  size_t end = 0;
  if (j.mode == 2) {
    // Own quantization tables in front; the words of the data reversed and
    // its 0xFF bytes not stuffed.
    if (size < kSwappedHeader) return OM_ERR_DECOMPRESS_FAILED;
    size_t count =
        size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16 | size_t(data[3]) << 24;
    // The size was checked against the header first, so this subtraction cannot wrap, and a count
    // past the end of the frame is refused before any data is read.
    if (count > size - kSwappedHeader) return OM_ERR_DECOMPRESS_FAILED;
    // The tables start at bytes 5 and 70: four count bytes and one more byte, then 64 values and
    // one more byte. They replace the quantization tables for this frame; the Huffman tables stay
    // those in effect.
    SetFromBytes(t.c[0], data + 5);
    SetFromBytes(t.c[1], data + 70);
    t.c[2] = t.c[1];
    const uint8_t* words = data + kSwappedHeader;
    entropy.reserve(count + count / 8);
    for (size_t w = 0; w < count; w += 4) {
      // A last group shorter than a word is reversed within itself.
      size_t k = std::min<size_t>(4, count - w);
      for (size_t b = 0; b < k; b++) {
        // The word 11 22 33 44 comes out as 44 33 22 11. With a count of 6, the last group has two
        // bytes and takes byte 5, then byte 4.
        uint8_t byte = words[w + k - 1 - b];
        entropy.push_back(byte);
        // The library takes a bare 0xFF as the start of a marker, so each one in the data gets the
        // 0x00 that JPEG stuffing requires.
        if (byte == 0xFF) entropy.push_back(0x00);
      }
    }
    end = SkipTrailer(data, size, kSwappedHeader + count);
  } else {
    size_t dataEnd = DataEnd(data, size);
    entropy.assign(data, data + dataEnd);
    end = SkipTrailer(data, size, dataEnd);
  }
  if (entropy.empty()) return OM_ERR_DECOMPRESS_FAILED;
  std::vector<uint8_t> stream = Headers(t, width, height, j.hSampling, j.vSampling);
  stream.insert(stream.end(), entropy.begin(), entropy.end());
  stream.insert(stream.end(), {0xFF, 0xD9});
  size_t streamUsed = 0;
  // Passed by address to the decoder; its value after the call decides whether the pixels are
  // converted from the stored range.
  bool ycc = videoRange;
  omfErr_t status = JpegDecodeFrameAs(stream.data(), stream.size(), width, height, rgb, outSize,
                                      &streamUsed, &ycc);
  if (status != OM_ERR_NONE) return OM_ERR_DECOMPRESS_FAILED;
  if (ycc) FromStoredRange(VideoLevels(), rgb, size_t(width) * size_t(height));
  *used = end;
  return OM_ERR_NONE;
}

// Moves whole frames between the caller's buffer and the stream. Writing appends after the last
// index entry; reading starts at j->next. Each finished frame updates the index or j->next at
// once, so when a later frame fails, the earlier ones stay counted. In pass-through the buffer
// holds one frame's compressed bytes instead of pixels.
omfErr_t TiffJpegTransfer(omfMediaHdl_t media, TiffJpeg* j, int width, int height, int fields,
                          bool write, bool passThrough, omfmMultiXfer_t* x) {
  size_t field = size_t(width) * size_t(height) * 3;
  omfInt64 frameBytes = omfInt64(field) * fields;
  omfInt32 n = x->numSamples < 0 ? 0 : x->numSamples;
  bool range = VideoRange(*j, width);
  // Even media without frames needs one entry, the start of the first frame, since writing
  // continues from the last entry.
  if (j->index.empty()) return OM_ERR_JPEG_NO_FRAME_INDEX;
  if (passThrough && n > 1)
    return write ? OM_ERR_ONE_SAMPLE_COMPRESSED_WRITE : OM_ERR_ONE_SAMPLE_COMPRESSED_READ;
  if (!passThrough && omfInt64(n) * frameBytes > omfInt64(x->buflen))
    return OM_ERR_SAMPLE_TOO_LARGE;
  auto* buffer = static_cast<uint8_t*>(x->buffer);
  omfErr_t status = OM_ERR_NONE;
  if (write) {
    // Swapped-word frames are read only; frames go after the last one.
    if (j->mode != 1) return OM_ERR_NOT_IMPLEMENTED;
    for (omfInt32 i = 0; i < n; i++) {
      omfInt64 start = j->index.back() + 8;
      std::vector<uint8_t> frame;
      if (passThrough) {
        frame.assign(buffer, buffer + x->buflen);
      } else {
        // The fields lie one after another in the buffer, not line by line. Each is compressed
        // separately into the same frame, at the file position that follows the field before it.
        for (int f = 0; f < fields && status == OM_ERR_NONE; f++)
          status = TiffJpegEncode(buffer + size_t(i) * size_t(frameBytes) + f * field, width,
                                  height, *j, range, start + omfInt64(frame.size()), &frame);
      }
      omfInt64 end = start + omfInt64(frame.size());
      // Index entries are stored as 32-bit values, so an end beyond that would wrap in the
      // directory. The test comes before the write, so nothing is put in the stream for such a
      // frame.
      if (status == OM_ERR_NONE && end - 8 > kIndexLimit) status = OM_ERR_FRAME_INDEX_RANGE;
      if (status == OM_ERR_NONE) status = omfmStreamSeek(media->stream, start);
      if (status == OM_ERR_NONE)
        status = omfmStreamWrite(media->stream, omfUInt32(frame.size()), frame.data());
      if (status != OM_ERR_NONE) return status;
      // The end of this frame is the start of the next. It is added after the write has succeeded,
      // so a failed write leaves the index as it was.
      j->index.push_back(end - 8);
      j->next = omfInt64(j->index.size()) - 1;
      x->bytesXfered += passThrough ? omfUInt32(frame.size()) : omfUInt32(frameBytes);
      x->samplesXfered++;
    }
    return OM_ERR_NONE;
  }
  std::vector<uint8_t> frame;
  for (omfInt32 i = 0; i < n; i++) {
    // A frame needs its start and its end. With the index 0, 5000, 9000 there are two frames, and
    // next may be 0 or 1; at 2 there is no end entry.
    if (j->next < 0 || j->next + 1 >= omfInt64(j->index.size())) return OM_ERR_FRAME_INDEX_RANGE;
    omfInt64 start = j->index[size_t(j->next)] + 8;
    omfInt64 size = j->index[size_t(j->next) + 1] + 8 - start;
    // Checked before the frame buffer is resized, because the size comes from the file's index. It
    // also keeps the size within the 32 bits that the stream read takes.
    if (size <= 0 || size > kMaxFrameBytes) return OM_ERR_DECOMPRESS_FAILED;
    if (passThrough && size > omfInt64(x->buflen)) return OM_ERR_SAMPLE_TOO_LARGE;
    frame.resize(size_t(size));
    omfUInt32 got = 0;
    if ((status = omfmStreamSeek(media->stream, start)) == OM_ERR_NONE)
      status = omfmStreamRead(media->stream, omfUInt32(size), frame.data(), &got);
    if (status == OM_ERR_NONE && got != omfUInt32(size)) status = OM_ERR_DECOMPRESS_FAILED;
    if (status != OM_ERR_NONE) return status;
    if (passThrough) {
      std::memcpy(buffer, frame.data(), frame.size());
      x->bytesXfered = got;
    } else {
      uint8_t* out = buffer + size_t(i) * size_t(frameBytes);
      size_t at = 0;
      for (int f = 0; f < fields; f++) {
        size_t used = 0;
        if (at >= frame.size() ||
            (status = TiffJpegDecode(frame.data() + at, frame.size() - at, width, height, *j, range,
                                     out + f * field, field, &used)) != OM_ERR_NONE)
          return status != OM_ERR_NONE ? status : OM_ERR_DECOMPRESS_FAILED;
        // One index entry covers both fields, so the second field is found by what decoding the
        // first consumed. If nothing remains for it, the frame counts as damaged.
        at += used;
      }
      x->bytesXfered += omfUInt32(frameBytes);
    }
    x->samplesXfered++;
    j->next++;
  }
  return OM_ERR_NONE;
}

// Frames are counted from 1 here and from 0 in j->next. With the index 0, 5000, 9000, frame 2
// seeks to byte 5008, and 3 is accepted too: it is the end, where the next frame would go.
// TiffJpegTransfer seeks for itself, so j->next is what decides the frame it reads.
omfErr_t TiffJpegSeek(omfMediaHdl_t media, TiffJpeg* j, omfInt64 n) {
  if (j->index.empty()) return OM_ERR_JPEG_NO_FRAME_INDEX;
  if (n < 1 || n > omfInt64(j->index.size())) return OM_ERR_FRAME_INDEX_RANGE;
  j->next = n - 1;
  return omfmStreamSeek(media->stream, j->index[size_t(n - 1)] + 8);
}

// The result tells whether the request was dealt with here; its outcome, good or bad, is in the
// status. A false result goes with OM_ERR_NONE and an unchanged buffer.
bool TiffJpegGetInfo(omfInt32 kind, void* buffer, omfInt64 size, omfMediaHdl_t media,
                     const TiffJpeg& j, omfErr_t* status) {
  *status = OM_ERR_NONE;
  switch (kind) {
    case kCodecPrivateData: {
      omfInt32 words[2] = {j.tableID, j.mode};
      if (size != omfInt64(sizeof words) || buffer == nullptr)
        *status = OM_ERR_SMALL_BUFFER;
      else
        std::memcpy(buffer, words, sizeof words);
      return true;
    }
    case kJPEGTables:
      if (buffer == nullptr || size < omfInt64(sizeof(omfJPEGTables_t)))
        *status = OM_ERR_SMALL_BUFFER;
      else
        *status = TiffJpegGetTables(j, static_cast<omfJPEGTables_t*>(buffer));
      return true;
    // The caller puts the frame number, from 1, in the second word and gets the byte size in the
    // third. With the index 0, 5000, 9000, frame 2 gives 4000.
    case kSampleFrameSize: {
      if (j.mode == 0) return false;
      auto* words = static_cast<omfInt64*>(buffer);
      if (words == nullptr || size < 24)
        *status = OM_ERR_SMALL_BUFFER;
      else if (words[1] < 1 || words[1] >= omfInt64(j.index.size()))
        *status = OM_ERR_FRAME_INDEX_RANGE;
      else
        words[2] = j.index[size_t(words[1])] - j.index[size_t(words[1] - 1)];
      return true;
    }
    case kMaxSampleSize: {
      if (j.mode == 0 || media->compEnable == 0) return false;
      auto* words = static_cast<omfInt64*>(buffer);
      if (words == nullptr || size < 16) {
        *status = OM_ERR_SMALL_BUFFER;
        return true;
      }
      omfInt64 largest = 0;
      for (size_t i = 1; i < j.index.size(); i++)
        largest = std::max(largest, j.index[i] - j.index[i - 1]);
      // With no frame of any size there is no maximum to report, so the request is left
      // unanswered.
      if (largest == 0) return false;
      words[1] = largest;
      return true;
    }
    default:
      return false;
  }
}

// Follows the same convention as TiffJpegGetInfo: true once the request is dealt with, the outcome
// in the status. Private data is checked in full before the table number or mode is changed.
bool TiffJpegPutInfo(omfInt32 kind, const void* buffer, omfInt64 size, omfMediaHdl_t media,
                     TiffJpeg* j, omfErr_t* status) {
  *status = OM_ERR_NONE;
  switch (kind) {
    case kCodecPrivateData: {
      omfInt32 words[2] = {};
      if (size != omfInt64(sizeof words) || buffer == nullptr) {
        *status = OM_ERR_SMALL_BUFFER;
        return true;
      }
      std::memcpy(words, buffer, sizeof words);
      if (words[1] < 0 || words[1] > 2) {
        *status = OM_ERR_UNKNOWN_PIXEL_FORMAT;
        return true;
      }
      // New media changes its coding only before its first frame; what it
      // writes is always the plain abbreviated kind.
      bool created = media->openType == kMediaCreated;
      // For media being created, mode 2 becomes mode 1, the one compressed kind TiffJpegTransfer
      // writes. For opened media the mode stays as asked and must equal the one the file was read
      // with.
      omfInt32 mode = created && words[1] == 2 ? 1 : words[1];
      if (created && mode != j->mode && media->channels[0].numSamples > 0) {
        *status = OM_ERR_NOT_IMPLEMENTED;
        return true;
      }
      if (!created && mode != j->mode) {
        *status = OM_ERR_NOT_IMPLEMENTED;
        return true;
      }
      j->tableID = words[0];
      j->mode = mode;
      // The first frame starts at byte 8, which is offset 0 in the index. TiffJpegTransfer refuses
      // to write without this entry.
      if (mode != 0 && j->index.empty()) j->index.push_back(0);
      return true;
    }
    case kJPEGTables:
      if (buffer == nullptr || size < omfInt64(sizeof(omfJPEGTables_t)))
        *status = OM_ERR_SMALL_BUFFER;
      else
        *status = TiffJpegPutTables(j, static_cast<const omfJPEGTables_t*>(buffer));
      return true;
    default:
      return false;
  }
}

// The property code is kept on the heap and handed out through the persistent pointer, for
// ReadFP16Tables and WriteFP16Tables to use. If either registration fails, it is freed here and
// the pointer stays null.
omfErr_t TiffRegisterFP16(omfSessionHdl_t session, void** persistent) {
  *persistent = nullptr;
  auto* code = static_cast<omfProperty_t*>(omfsMalloc(sizeof(omfProperty_t)));
  if (code == nullptr) return OM_ERR_NO_MEMORY;
  // One code: variable-length bytes in 1.x files, a data value in 2.x.
  omfErr_t status = omfsRegisterDynamicProp(session, kOmfTstRev1x, "FP16QTables", "TIFD",
                                            omtk::kTypeVarLenBytes, 1, code);
  if (status == OM_ERR_NONE)
    status = omfsRegisterProp(session, *code, kOmfTstRev2x, "FP16QTables", "TIFD",
                              omtk::kTypeDataValue, 1);
  if (status != OM_ERR_NONE) {
    omfsFree(code);
    return status;
  }
  *persistent = code;
  return OM_ERR_NONE;
}

void ReadFP16Tables(omfHdl_t file, omfObject_t mdes, const void* persistent, TiffJpeg* j) {
  if (persistent == nullptr) return;
  omfProperty_t code = *static_cast<const omfProperty_t*>(persistent);
  bool v1 = file->setrev != kOmfRev2x;
  // Two tables of 64 values, two bytes each: 2 * 64 * 2 = 256.
  uint8_t bytes[256];
  omfUInt32 got = 0;
  // Any other length, or a failing read, leaves the tables as they are.
  omfInt64 length =
      v1 ? omfsLengthVarLenBytes(file, mdes, code) : omfsLengthDataValue(file, mdes, code);
  if (length != omfInt64(sizeof bytes) ||
      (v1 ? omfsReadVarLenBytes(file, mdes, code, 0, sizeof bytes, bytes, &got)
          : omfsReadDataValue(file, mdes, code, nullptr, bytes, 0, sizeof bytes, &got)) !=
          OM_ERR_NONE ||
      got != sizeof bytes)
    return;
  // The values are in the file's byte order, which the write side follows as well, and not in that
  // of the TIFF data.
  Order o;
  o.big = file->byteOrder != kOmfByteOrderLittle;
  for (int c = 0; c < 2; c++) {
    TiffJpegTables::Component& t = j->tables.c[c];
    for (int i = 0; i < 64; i++) t.quant16[i] = o.U16(bytes + 128 * c + 2 * i);
    t.quant16Length = 64;
  }
  // Marks the 16-bit tables as present, so that WriteFP16Tables stores them again.
  j->tables16 = true;
}

omfErr_t WriteFP16Tables(omfHdl_t file, omfObject_t mdes, const void* persistent,
                         const TiffJpeg& j) {
  // Media that was given no 16-bit tables gets no property, and that is no error. Where there are
  // tables, a missing property code is one, since they could not be stored.
  if (!j.tables16) return OM_ERR_NONE;
  if (persistent == nullptr) return OM_ERR_JPEG_QUANT_TABLE;
  omfProperty_t code = *static_cast<const omfProperty_t*>(persistent);
  bool big = file->byteOrder != kOmfByteOrderLittle;
  std::vector<uint8_t> bytes;
  // Components 0 and 1, in the order and the 256-byte size that ReadFP16Tables expects. The third
  // component's table is not stored.
  for (int c = 0; c < 2; c++)
    for (omfUInt16 q : j.tables.c[c].quant16) big ? Be16(bytes, q) : Le16(bytes, q);
  return file->setrev != kOmfRev2x
             ? omfsWriteVarLenBytes(file, mdes, code, 0, omfInt32(bytes.size()), bytes.data())
             : omfsWriteDataValue(file, mdes, code, nullptr, bytes.data(), 0,
                                  omfUInt32(bytes.size()));
}

}  // namespace omfx
