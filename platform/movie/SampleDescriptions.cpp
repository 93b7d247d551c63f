/*
 * Converts sample descriptions between their stored big-endian form and native records, and edits
 * the atoms that trail an image description. Both directions copy the whole description first,
 * then rewrite its fixed part from a table of field widths, so trailing bytes pass through
 * untouched. The extension calls work on a handle in the native form: they take its valid length
 * from DescriptionLength, walk the atoms behind the 86-byte record, and keep the native size field
 * in step when atoms come or go.
 */
#include "movie/SampleDescriptions.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "movie/MovieErrors.h"
#include "toolbox/ByteOrder.h"

namespace movie {

namespace {

// The fixed part of each kind as a list of field widths, front to back:
// 2, 4 and 8 are big-endian numbers in a file and native numbers in memory;
// a negative width is that many bytes kept as they are.
constexpr int kGenericFields[] = {4, 4, 4, 2, 2};
constexpr int kImageFields[] = {4, 4, 4, 2, 2, 2, 2, 4, 4, 4, 2, 2, 4, 4, 4, 2, -32, 2, 2};
constexpr int kSoundFields[] = {4, 4, 4, 2, 2, 2, 2, 4, 2, 2, 2, 2, 4};
constexpr int kSoundV1Fields[] = {4, 4, 4, 4};
// The 8 is the double audioSampleRate, whose bytes are reversed as one unit like an integer's.
constexpr int kSoundV2Fields[] = {4, 8, 4, 4, 4, 4, 4, 4};
constexpr int kTimeCodeFields[] = {4, 4, 4, 2, 2, 4, 4, 4, 4, -1, -1};

template <size_t N>
constexpr size_t FieldBytes(const int (&fields)[N]) {
  size_t n = 0;
  for (int f : fields) n += size_t(f < 0 ? -f : f);
  return n;
}
// These asserts tie each table's total to its packed struct. They don't check order, so a field
// moved in a struct has to be moved in its table by hand.
static_assert(FieldBytes(kGenericFields) == sizeof(SampleDescription));
static_assert(FieldBytes(kImageFields) == sizeof(ImageDescription));
static_assert(FieldBytes(kSoundFields) == sizeof(SoundDescription));
static_assert(FieldBytes(kSoundFields) + FieldBytes(kSoundV1Fields) == sizeof(SoundDescriptionV1));
static_assert(FieldBytes(kSoundV2Fields) == sizeof(SoundDescriptionV2Fields));
static_assert(FieldBytes(kTimeCodeFields) == sizeof(TimeCodeDescription));

// Turns big-endian fields into native ones, or native ones into big-endian:
// on either side a number's bytes are reversed when this machine is
// little-endian, which is the same operation both ways. `in` and `out` hold
// at least the fields' bytes.
template <size_t N>
void SwapFields(const int (&fields)[N], const uint8_t* in, uint8_t* out) {
  // `in` and `out` must be separate buffers, because reverse_copy can't work in place. On a
  // little-endian machine the stored bytes 00 00 00 56 become 56 00 00 00, which reads natively as
  // 86.
  size_t at = 0;
  for (int f : fields) {
    const size_t n = size_t(f < 0 ? -f : f);
    if (f < 0 || std::endian::native == std::endian::big) {
      std::memcpy(out + at, in + at, n);
    } else {
      std::reverse_copy(in + at, in + at + n, out + at);
    }
    at += n;
  }
}

// Runs `op` over the fixed fields of a description of this kind; the sound
// version decides how far the fixed part reaches. Returns the fixed size,
// or 0 when the bytes are too short for it.
template <typename Op>
size_t ForFixedParts(DescriptionKind kind, int16_t soundVersion, size_t size, Op op) {
  // `op` gets a width table and the byte offset where it applies. It must be generic, since tables
  // of different lengths are different array types.
  switch (kind) {
    case DescriptionKind::Generic:
      if (size < sizeof(SampleDescription)) return 0;
      op(kGenericFields, 0);
      return sizeof(SampleDescription);
    case DescriptionKind::Image:
      if (size < sizeof(ImageDescription)) return 0;
      op(kImageFields, 0);
      return sizeof(ImageDescription);
    case DescriptionKind::TimeCode:
      if (size < sizeof(TimeCodeDescription)) return 0;
      op(kTimeCodeFields, 0);
      return sizeof(TimeCodeDescription);
    case DescriptionKind::Sound: {
      if (size < sizeof(SoundDescription)) return 0;
      op(kSoundFields, 0);
      size_t fixed = sizeof(SoundDescription);
      // A version 1 record needs 36 + 16 = 52 bytes and a version 2 record 36 + 36 = 72. A shorter
      // one isn't refused: only its first 36 bytes are converted and the rest stays as it was.
      if (soundVersion == 1 && size >= fixed + FieldBytes(kSoundV1Fields)) {
        op(kSoundV1Fields, fixed);
        fixed += FieldBytes(kSoundV1Fields);
      } else if (soundVersion == 2 && size >= fixed + FieldBytes(kSoundV2Fields)) {
        op(kSoundV2Fields, fixed);
        fixed += FieldBytes(kSoundV2Fields);
      }
      return fixed;
    }
  }
  return 0;
}

}  // namespace

DescriptionKind DescriptionKindForMedia(OSType mediaType) {
  if (mediaType == FOUR_CHAR("vide")) return DescriptionKind::Image;
  if (mediaType == FOUR_CHAR("soun")) return DescriptionKind::Sound;
  if (mediaType == FOUR_CHAR("tmcd")) return DescriptionKind::TimeCode;
  // Other media get only the common 16 bytes converted; what follows stays in stored order.
  return DescriptionKind::Generic;
}

OSErr DescriptionFromStored(DescriptionKind kind, const uint8_t* bytes, size_t size,
                            std::vector<uint8_t>* native) {
  if (!bytes || !native || size < sizeof(SampleDescription) || size > 0x7FFFFFFF) return paramErr;
  if (toolbox::ReadU32BE(bytes) != size) return paramErr;
  native->assign(bytes, bytes + size);
  // The sound version sits at offset 16, just past the common header, so reading it takes 18
  // bytes. Here it is still big-endian, whereas DescriptionToStored reads it natively.
  const int16_t version = size >= 18 ? toolbox::ReadI16BE(bytes + 16) : 0;
  const size_t fixed = ForFixedParts(kind, version, size, [&](const auto& fields, size_t at) {
    SwapFields(fields, bytes + at, native->data() + at);
  });
  return fixed ? noErr : paramErr;
}

OSErr DescriptionToStored(DescriptionKind kind, const uint8_t* native, size_t size,
                          std::vector<uint8_t>* stored) {
  if (!native || !stored || size < sizeof(SampleDescription) || size > 0x7FFFFFFF) return paramErr;
  stored->assign(native, native + size);
  int16_t version = 0;
  if (size >= 18) std::memcpy(&version, native + 16, 2);
  const size_t fixed = ForFixedParts(kind, version, size, [&](const auto& fields, size_t at) {
    SwapFields(fields, native + at, stored->data() + at);
  });
  if (!fixed) return paramErr;
  // Written after the swap, which has just stored the record's own size field here. The stored
  // size thus comes from `size`, whatever the native field held.
  toolbox::WriteU32BE(stored->data(), uint32_t(size));
  return noErr;
}

size_t DescriptionLength(Handle desc) {
  if (!desc || !*desc) return 0;
  const size_t handleSize = size_t(GetHandleSize(desc));
  if (handleSize < sizeof(SampleDescription)) return 0;
  int32_t declared = 0;
  std::memcpy(&declared, *desc, 4);
  // The signed comparison comes first, so a negative size is rejected before the cast. In a
  // 100-byte handle, a declared 86 gives 86, while 200 or 4 gives 100.
  if (declared >= int32_t(sizeof(SampleDescription)) && size_t(declared) <= handleSize)
    return size_t(declared);
  return handleSize;
}

}  // namespace movie

namespace {

// The extension atoms of an image description: [begin, end) of its bytes.
bool ExtensionSpan(ImageDescriptionHandle desc, size_t* end) {
  if (!desc || !*desc) return false;
  const size_t length = movie::DescriptionLength(reinterpret_cast<Handle>(desc));
  if (length < sizeof(ImageDescription)) return false;
  *end = length;
  return true;
}

// Finds the index-th (from 1) extension of a type; its offset and size.
bool FindExtension(ImageDescriptionHandle desc, OSType type, long index, size_t* at,
                   size_t* atomSize, long* count) {
  size_t end = 0;
  // Returns false only for an unusable description. When no atom matches, it still returns true
  // and leaves `at` and `atomSize` alone, so callers preset the size to 0, which no real atom can
  // have.
  if (!ExtensionSpan(desc, &end)) return false;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*desc);
  long seen = 0;
  size_t pos = sizeof(ImageDescription);
  while (pos + 8 <= end) {
    const uint32_t size = toolbox::ReadU32BE(p + pos);
    // The loop condition ensures pos + 8 <= end, so end - pos can't wrap. The minimum of 8 covers
    // the atom's header and also keeps the walk moving forward.
    if (size < 8 || size > end - pos) break;  // damaged: nothing past it counts
    // The walk goes on after a match so that `count` covers the whole list. `seen` rises only for
    // atoms of the wanted type.
    if (toolbox::ReadU32BE(p + pos + 4) == type && ++seen == index) {
      *at = pos;
      *atomSize = size;
    }
    pos += size;
  }
  if (count) *count = seen;
  return true;
}

}  // namespace

OSErr AddImageDescriptionExtension(ImageDescriptionHandle desc, Handle extension, OSType idType) {
  size_t end = 0;
  if (!ExtensionSpan(desc, &end) || !extension) return paramErr;
  const Size extSize = GetHandleSize(extension);
  // Bounds the new total at 0x7FFFFFF0 + 8, which still fits the signed 32-bit size field.
  if (extSize < 0 || size_t(extSize) > 0x7FFFFFF0 - end) return paramErr;
  const size_t atom = size_t(extSize) + 8;
  Handle h = reinterpret_cast<Handle>(desc);
  // The atom goes at the description's end, not the handle's, so spare bytes beyond that end are
  // overwritten or cut off.
  SetHandleSize(h, Size(end + atom));
  if (OSErr err = MemError()) return err;
  // Dereferenced only now, since resizing may move the block.
  uint8_t* p = reinterpret_cast<uint8_t*>(*h);
  toolbox::WriteU32BE(p + end, uint32_t(atom));
  toolbox::WriteU32BE(p + end + 4, idType);
  if (extSize) std::memcpy(p + end + 8, *extension, size_t(extSize));
  // The atom's header is big-endian as in a file, but the description's size field is native.
  const int32_t total = int32_t(end + atom);
  std::memcpy(p, &total, 4);
  return noErr;
}

OSErr GetImageDescriptionExtension(ImageDescriptionHandle desc, Handle* extension, OSType idType,
                                   long index) {
  if (!extension) return paramErr;
  *extension = nullptr;
  size_t at = 0, size = 0;
  if (!FindExtension(desc, idType, index, &at, &size, nullptr)) return paramErr;
  if (size == 0) return userDataItemNotFound;
  Handle h = NewHandle(Size(size - 8));
  if (!h) return memFullErr;
  // The master pointer is read after NewHandle, which may move memory; `at` is an offset and stays
  // valid. The copy skips the 8-byte atom header.
  std::memcpy(*h, reinterpret_cast<const uint8_t*>(*desc) + at + 8, size - 8);
  *extension = h;
  return noErr;
}

OSErr CountImageDescriptionExtensionType(ImageDescriptionHandle desc, OSType idType, long* count) {
  if (!count) return paramErr;
  size_t at = 0, size = 0;
  *count = 0;
  // Index -1 never equals `seen`, so no atom is picked and the walk just counts.
  return FindExtension(desc, idType, -1, &at, &size, count) ? noErr : paramErr;
}

OSErr RemoveImageDescriptionExtension(ImageDescriptionHandle desc, OSType idType, long index) {
  size_t at = 0, size = 0, end = 0;
  if (!FindExtension(desc, idType, index, &at, &size, nullptr) || !ExtensionSpan(desc, &end))
    return paramErr;
  if (size == 0) return userDataItemNotFound;
  Handle h = reinterpret_cast<Handle>(desc);
  const Size handleSize = GetHandleSize(h);
  uint8_t* p = reinterpret_cast<uint8_t*>(*h);
  // Closes the gap before the handle shrinks, while the tail is still there. With atoms of 20
  // bytes at 86 and 106 in a 126-byte handle, removing the first moves 20 bytes down and leaves
  // 106.
  std::memmove(p + at, p + at + size, size_t(handleSize) - at - size);
  SetHandleSize(h, handleSize - Size(size));
  const int32_t total = int32_t(end - size);
  std::memcpy(*h, &total, 4);
  return noErr;
}
