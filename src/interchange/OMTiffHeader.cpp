#include "interchange/OMTiffHeader.h"

#include <algorithm>
#include <cstring>

namespace omfx {
namespace {

enum : omfUInt16 { kTiffShort = 3, kTiffLong = 4, kTiffRational = 5, kTiffSLong = 9 };

using Order = TiffOrder;

// A SHORT held in an entry's value field: the first two bytes of the field
// in the file's order.
omfUInt32 Inline(const Order& o, omfUInt16 type, const uint8_t* field) {
  return type == kTiffShort ? o.U16(field) : o.U32(field);
}

void Put16(std::vector<uint8_t>& v, omfUInt16 x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, omfUInt32 x) {
  for (int i = 0; i < 4; i++) v.push_back(uint8_t(x >> (8 * i)));
}

// Places an added entry's values after the directory (whose values start
// at `base`), each on a word boundary, and gives what the entry holds.
omfUInt32 PlaceAdded(const TiffExtraEntry& x, omfInt64 base, std::vector<uint8_t>& tail) {
  auto put = [&](const std::vector<uint8_t>& bytes) {
    omfUInt32 at = omfUInt32(base + omfInt64(tail.size()));
    tail.insert(tail.end(), bytes.begin(), bytes.end());
    if (tail.size() & 1) tail.push_back(0);
    return at;
  };
  if (!x.blocks.empty()) {
    std::vector<uint8_t> offsets;
    for (const std::vector<uint8_t>& block : x.blocks) Put32(offsets, put(block));
    return put(offsets);
  }
  return x.bytes.empty() ? x.value : put(x.bytes);
}

// Where a directory entry keeps an array of strip values.
struct StripArray {
  omfUInt16 type = 0;
  omfUInt32 count = 0;
  const uint8_t* field = nullptr;
};

// The SHORT or LONG values of a strip array: in the entry's field when they
// fit its four bytes, else at the offset it holds.
bool ReadStripArray(const ReadAt& read, const Order& o, omfInt64 length, const StripArray& a,
                    std::vector<omfInt64>* out) {
  omfUInt32 size = a.type == kTiffShort ? 2 : 4;
  if (a.count > omfUInt32(kMaxTiffSide) * 2) return false;
  omfInt64 total = omfInt64(a.count) * size;
  std::vector<uint8_t> bytes(size_t(total), 0);
  if (total <= 4) {
    std::memcpy(bytes.data(), a.field, size_t(total));
  } else {
    omfInt64 at = o.U32(a.field);
    if ((length >= 0 && at + total > length) || !read(at, omfUInt32(total), bytes.data()))
      return false;
  }
  out->resize(a.count);
  for (omfUInt32 k = 0; k < a.count; k++)
    (*out)[k] = size == 4 ? o.U32(&bytes[k * 4]) : o.U16(&bytes[k * 2]);
  return true;
}

}  // namespace

omfErr_t ReadTiffHeader(const ReadAt& read, omfInt64 length, TiffInfo* out) {
  *out = TiffInfo();
  uint8_t head[8];
  if (!read(0, sizeof head, head)) return OM_ERR_TIFF_VERSION;
  Order o;
  if (head[0] == 'M' && head[1] == 'M')
    o.big = true;
  else if (head[0] != 'I' || head[1] != 'I')
    return OM_ERR_TIFF_VERSION;
  if (o.U16(head + 2) != 42) return OM_ERR_TIFF_VERSION;
  out->bigEndian = o.big;
  omfInt64 ifd = o.U32(head + 4);
  uint8_t countBytes[2];
  if (ifd < 8 || (length >= 0 && ifd + 2 > length) || !read(ifd, 2, countBytes))
    return OM_ERR_TIFF_COUNT;
  omfUInt16 n = o.U16(countBytes);
  if (n == 0) return OM_ERR_TIFF_COUNT;
  std::vector<uint8_t> entries(size_t(n) * 12);
  if (!read(ifd + 2, omfUInt32(entries.size()), entries.data())) return OM_ERR_TIFF_COUNT;
  bool haveBits = false;
  StripArray offsets, counts;
  for (omfUInt16 i = 0; i < n; i++) {
    const uint8_t* e = entries.data() + size_t(i) * 12;
    omfUInt16 tag = o.U16(e), type = o.U16(e + 2);
    omfUInt32 count = o.U32(e + 4);
    const uint8_t* field = e + 8;
    if (count == 0) return OM_ERR_TIFF_COUNT;
    switch (tag) {
      case 256:
        out->width = omfInt32(Inline(o, type, field));
        break;
      case 257:
        out->height = omfInt32(Inline(o, type, field));
        break;
      case 258: {
        if (count != 3) return OM_ERR_THREE_COMPONENT_VIDEO_ONLY;
        // Three SHORTs do not fit the field: they are at its offset.
        uint8_t bits[6];
        if (type != kTiffShort || !read(o.U32(field), sizeof bits, bits)) return OM_ERR_TIFF_COUNT;
        for (int c = 0; c < 3; c++)
          if (o.U16(bits + 2 * c) != 8) return OM_ERR_VIDEO_24_BIT_ONLY;
        out->bitsPerPixel = 24;
        haveBits = true;
        break;
      }
      case 259:
        out->compression = omfInt32(Inline(o, type, field));
        break;
      case 262:
        out->photometric = omfInt32(Inline(o, type, field));
        break;
      case 273:
        offsets = {type, count, field};
        break;
      case 279:
        counts = {type, count, field};
        break;
      // Frames are read as rows of interleaved pixels: colours in planes of
      // their own, or pixels in tiles, would come out scrambled.
      case 284:
        if (Inline(o, type, field) != 1) return OM_ERR_UNKNOWN_PIXEL_FORMAT_IN_FILE;
        break;
      case 322:
      case 323:
      case 324:
      case 325:
        return OM_ERR_UNKNOWN_FRAME_LAYOUT_IN_FILE;
      case kTiffTagFrameLayout:
        out->tiffLayout = omfInt32(Inline(o, type, field));
        break;
      case kTiffTagSampleRate: {
        uint8_t rate[8];
        if (type == kTiffRational && read(o.U32(field), sizeof rate, rate))
          out->rate = {omfInt32(o.U32(rate)), omfInt32(o.U32(rate + 4))};
        break;
      }
      default:
        break;
    }
  }
  if (!haveBits) out->bitsPerPixel = 24;
  // Frames are read from where the first strip starts, as one run of bytes:
  // strips with gaps between them or out of order would be read wrongly.
  if (offsets.count > 0) {
    std::vector<omfInt64> at, bytes;
    if (!ReadStripArray(read, o, length, offsets, &at)) return OM_ERR_TIFF_COUNT;
    out->dataOffset = at[0];
    if (at.size() > 1) {
      if (counts.count != offsets.count || !ReadStripArray(read, o, length, counts, &bytes))
        return OM_ERR_TIFF_COUNT;
      for (size_t k = 0; k + 1 < at.size(); k++)
        if (at[k] + bytes[k] != at[k + 1]) return OM_ERR_UNKNOWN_FRAME_LAYOUT_IN_FILE;
    }
  }
  if (counts.count == 1) out->stripBytes = Inline(o, counts.type, counts.field);
  // Sizes from a file: positive, and small enough that a frame's byte
  // count cannot overflow.
  if (out->width <= 0 || out->height <= 0 || out->width > kMaxTiffSide ||
      out->height > kMaxTiffSide || out->dataOffset < 8 ||
      (length >= 0 && out->dataOffset > length))
    return OM_ERR_BAD_VIDEO_INFO;
  return OM_ERR_NONE;
}

std::vector<uint8_t> TiffDirectory(const TiffInfo& info, omfInt64 ifdOffset, omfInt64 frames,
                                   const std::vector<TiffExtraEntry>& more) {
  struct Entry {
    omfUInt16 tag, type;
    omfUInt32 count, value;
    const TiffExtraEntry* added = nullptr;
  };
  omfInt32 fields = info.tiffLayout == 4 ? 2 : 1;
  omfUInt32 frameBytes = omfUInt32(omfInt64(info.width) * info.height * 3 * fields);
  std::vector<Entry> entries = {
      {256, kTiffLong, 1, omfUInt32(info.width)},
      {257, kTiffLong, 1, omfUInt32(info.height)},
      {258, kTiffShort, 3, 0},  // at an offset: 8, 8, 8
      {259, kTiffShort, 1, omfUInt32(info.compression)},
      {262, kTiffShort, 1, omfUInt32(info.photometric)},
      {273, kTiffLong, 1, omfUInt32(info.dataOffset)},
      {277, kTiffShort, 1, 3},
      {278, kTiffLong, 1, omfUInt32(info.height * fields)},
      {279, kTiffLong, 1, frameBytes},
      // The resolutions keep the picture's 4:3 shape; a zero denominator
      // would make them no numbers at all.
      {282, kTiffRational, 1, 0},
      {283, kTiffRational, 1, 0},
      {296, kTiffShort, 1, 2},
      {kTiffTagFrameLayout, kTiffShort, 1, omfUInt32(info.tiffLayout)},
  };
  if (frames > 1) entries.push_back({kTiffTagSampleRate, kTiffRational, 1, 0});
  for (const TiffExtraEntry& x : more) entries.push_back({x.tag, x.type, x.count, x.value, &x});
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  omfInt64 extra = ifdOffset + 2 + 12 * omfInt64(entries.size()) + 4;
  std::vector<uint8_t> tail;
  auto place = [&](const std::vector<omfUInt32>& words16or32, bool shorts) {
    omfUInt32 at = omfUInt32(extra + omfInt64(tail.size()));
    for (omfUInt32 w : words16or32) shorts ? Put16(tail, omfUInt16(w)) : Put32(tail, w);
    return at;
  };
  for (Entry& e : entries) {
    if (e.tag == 258)
      e.value = place({8, 8, 8}, true);
    else if (e.tag == 282)
      e.value = place({4, 1}, false);
    else if (e.tag == 283)
      e.value = place({3, 1}, false);
    else if (e.tag == kTiffTagSampleRate)
      e.value = place({omfUInt32(info.rate.numerator), omfUInt32(info.rate.denominator)}, false);
    else if (e.added != nullptr)
      e.value = PlaceAdded(*e.added, extra, tail);
  }
  std::vector<uint8_t> v;
  Put16(v, omfUInt16(entries.size()));
  for (const Entry& e : entries) {
    Put16(v, e.tag);
    Put16(v, e.type);
    Put32(v, e.count);
    if (e.type == kTiffShort && e.count == 1) {
      Put16(v, omfUInt16(e.value));
      Put16(v, 0);
    } else {
      Put32(v, e.value);
    }
  }
  Put32(v, 0);
  v.insert(v.end(), tail.begin(), tail.end());
  return v;
}

}  // namespace omfx
