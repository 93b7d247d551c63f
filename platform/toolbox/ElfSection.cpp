#include "toolbox/ElfSection.h"

#include <cstring>
#include <fstream>

namespace toolbox {
namespace {

// The ELF64 fields we read, at their offsets (little-endian only).
constexpr size_t kElfHeaderSize = 64;
constexpr size_t kSectionHeaderSize = 64;
constexpr uint16_t kMachineX8664 = 62;
constexpr uint32_t kSectionNoBits = 8;  // SHT_NOBITS: no bytes in the file

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint64_t U64(const uint8_t* p) { return uint64_t(U32(p)) | (uint64_t(U32(p + 4)) << 32); }

// [offset, offset + length) lies inside size, without overflow.
bool Inside(uint64_t offset, uint64_t length, size_t size) {
  return offset <= size && length <= size - offset;
}

struct Section {
  uint32_t name = 0;
  uint32_t type = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
};

Section SectionAt(const uint8_t* p) {
  Section s;
  s.name = U32(p);
  s.type = U32(p + 4);
  s.offset = U64(p + 24);
  s.size = U64(p + 32);
  return s;
}

// Finds the named section of an image of `size` bytes that `read` gives a
// part of at a time: read(offset, length, to) fills `to` with the bytes at
// [offset, offset + length), which the caller has checked lie inside the
// image, and answers false when it cannot. Only the header, the section
// table, the name table and the section found are read.
template <typename ReadAt>
OSErr FindSection(uint64_t size, const ReadAt& read, std::string_view name,
                  std::vector<uint8_t>* out, OSErr readFailure) {
  if (out) out->clear();
  if (size < kElfHeaderSize || !out) return resNotFound;
  uint8_t header[kElfHeaderSize];
  if (!read(0, kElfHeaderSize, header)) return readFailure;
  static const uint8_t kIdent[] = {0x7F, 'E', 'L', 'F', 2 /* 64-bit */, 1 /* little-endian */,
                                   1 /* version */};
  if (std::memcmp(header, kIdent, sizeof kIdent) != 0) return resNotFound;
  if (U16(header + 18) != kMachineX8664) return resNotFound;
  const uint64_t tableOffset = U64(header + 40);
  const uint16_t entrySize = U16(header + 58);
  const uint16_t count = U16(header + 60);
  const uint16_t namesIndex = U16(header + 62);
  // Files with 0xFF00 sections or more keep the count elsewhere; no module
  // of ours has that many.
  if (entrySize != kSectionHeaderSize || count == 0 || count >= 0xFF00 || namesIndex >= count)
    return resNotFound;
  const uint64_t tableSize = uint64_t(count) * kSectionHeaderSize;
  if (!Inside(tableOffset, tableSize, size)) return resNotFound;
  std::vector<uint8_t> table(static_cast<size_t>(tableSize));
  if (!read(tableOffset, table.size(), table.data())) return readFailure;

  const Section names = SectionAt(table.data() + uint64_t(namesIndex) * kSectionHeaderSize);
  if (names.type == kSectionNoBits || !Inside(names.offset, names.size, size)) return resNotFound;
  std::vector<char> nameTable(static_cast<size_t>(names.size));
  if (!read(names.offset, nameTable.size(), reinterpret_cast<uint8_t*>(nameTable.data())))
    return readFailure;

  for (uint16_t i = 0; i < count; ++i) {
    const Section s = SectionAt(table.data() + uint64_t(i) * kSectionHeaderSize);
    if (s.name >= names.size) continue;
    // The name runs to its terminator, which must lie inside the table.
    const size_t room = size_t(names.size - s.name);
    const void* end = std::memchr(nameTable.data() + s.name, 0, room);
    if (!end) continue;
    std::string_view sectionName(nameTable.data() + s.name,
                                 static_cast<const char*>(end) - (nameTable.data() + s.name));
    if (sectionName != name) continue;
    if (s.type == kSectionNoBits || !Inside(s.offset, s.size, size)) return resNotFound;
    out->resize(static_cast<size_t>(s.size));
    if (!read(s.offset, out->size(), out->data())) {
      out->clear();
      return readFailure;
    }
    return noErr;
  }
  return resNotFound;
}

}  // namespace

OSErr ReadElfSection(const uint8_t* bytes, size_t size, std::string_view name,
                     std::vector<uint8_t>* out) {
  if (out) out->clear();
  if (!bytes) return resNotFound;
  auto read = [bytes](uint64_t offset, size_t length, uint8_t* to) {
    if (length > 0) std::memcpy(to, bytes + offset, length);
    return true;
  };
  return FindSection(size, read, name, out, resNotFound);
}

OSErr ReadElfSectionFromFile(const std::string& path, std::string_view name,
                             std::vector<uint8_t>* out) {
  if (out) out->clear();
  // Only the parts the search needs: a module is mostly code and data the
  // listing of effects never looks at.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return fnfErr;
  const std::streamoff length = in.tellg();
  if (length < 0) return fnfErr;
  if (uint64_t(length) > kMaxModuleFileSize) return resNotFound;
  auto read = [&in](uint64_t offset, size_t count, uint8_t* to) {
    if (count == 0) return true;
    in.clear();
    in.seekg(std::streamoff(offset));
    return bool(in.read(reinterpret_cast<char*>(to), std::streamsize(count)));
  };
  return FindSection(uint64_t(length), read, name, out, fnfErr);
}

}  // namespace toolbox
