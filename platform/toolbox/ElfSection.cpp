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

}  // namespace

OSErr ReadElfSection(const uint8_t* bytes, size_t size, std::string_view name,
                     std::vector<uint8_t>* out) {
  if (out) out->clear();
  if (!bytes || size < kElfHeaderSize || !out) return resNotFound;
  static const uint8_t kIdent[] = {0x7F, 'E', 'L', 'F', 2 /* 64-bit */, 1 /* little-endian */,
                                   1 /* version */};
  if (std::memcmp(bytes, kIdent, sizeof kIdent) != 0) return resNotFound;
  if (U16(bytes + 18) != kMachineX8664) return resNotFound;
  const uint64_t tableOffset = U64(bytes + 40);
  const uint16_t entrySize = U16(bytes + 58);
  const uint16_t count = U16(bytes + 60);
  const uint16_t namesIndex = U16(bytes + 62);
  // Files with 0xFF00 sections or more keep the count elsewhere; no module
  // of ours has that many.
  if (entrySize != kSectionHeaderSize || count == 0 || count >= 0xFF00 || namesIndex >= count)
    return resNotFound;
  if (!Inside(tableOffset, uint64_t(count) * kSectionHeaderSize, size)) return resNotFound;

  const Section names = SectionAt(bytes + tableOffset + uint64_t(namesIndex) * kSectionHeaderSize);
  if (names.type == kSectionNoBits || !Inside(names.offset, names.size, size)) return resNotFound;
  const char* nameTable = reinterpret_cast<const char*>(bytes + names.offset);

  for (uint16_t i = 0; i < count; ++i) {
    const Section s = SectionAt(bytes + tableOffset + uint64_t(i) * kSectionHeaderSize);
    if (s.name >= names.size) continue;
    // The name runs to its terminator, which must lie inside the table.
    const size_t room = size_t(names.size - s.name);
    const void* end = std::memchr(nameTable + s.name, 0, room);
    if (!end) continue;
    std::string_view sectionName(nameTable + s.name,
                                 static_cast<const char*>(end) - (nameTable + s.name));
    if (sectionName != name) continue;
    if (s.type == kSectionNoBits || !Inside(s.offset, s.size, size)) return resNotFound;
    out->assign(bytes + s.offset, bytes + s.offset + s.size);
    return noErr;
  }
  return resNotFound;
}

OSErr ReadElfSectionFromFile(const std::string& path, std::string_view name,
                             std::vector<uint8_t>* out) {
  if (out) out->clear();
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return fnfErr;
  const std::streamoff length = in.tellg();
  if (length < 0) return fnfErr;
  if (uint64_t(length) > kMaxModuleFileSize) return resNotFound;
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), length)) return fnfErr;
  return ReadElfSection(bytes.data(), bytes.size(), name, out);
}

}  // namespace toolbox
