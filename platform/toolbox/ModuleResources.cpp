/*
 * Gets component descriptions out of a module's resource table and writes such records back to
 * bytes. An ELF section, from memory or from a path, goes through ReadResourceTable and becomes a
 * ResourceModule; ModuleComponents then walks the record ids and decodes each record, and the
 * decoder turns to the same module again for the name. The encoder and the decoder have to agree
 * on order and width field by field, because a record carries no tags.
 */
#include "toolbox/ModuleResources.h"

#include "toolbox/ElfSection.h"

namespace toolbox {
namespace {

uint16_t ResU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t ResU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// Takes the first byte as the highest, the reverse of ResU32: the bytes 't' 'h' 'n' 'g' give
// 0x74686E67. PutCode writes in the same order.
uint32_t Code(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  PutU16(out, uint16_t(v));
  PutU16(out, uint16_t(v >> 16));
}
void PutCode(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

bool SymbolChar(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::unique_ptr<ResourceModule> ModuleResourcesFromElf(const uint8_t* bytes, size_t size,
                                                       OSErr* err) {
  std::vector<uint8_t> section;
  OSErr result = ReadElfSection(bytes, size, kModuleResourceSection, &section);
  // The section reader's own error is passed on unchanged, and err may be null.
  if (result != noErr) {
    if (err) *err = result;
    return nullptr;
  }
  return ReadResourceTable(section.data(), section.size(), err);
}

std::unique_ptr<ResourceModule> OpenModuleResources(const std::string& path, OSErr* err) {
  std::vector<uint8_t> section;
  OSErr result = ReadElfSectionFromFile(path, kModuleResourceSection, &section);
  if (result != noErr) {
    if (err) *err = result;
    return nullptr;
  }
  return ReadResourceTable(section.data(), section.size(), err);
}

std::optional<std::string> ModuleString(const ResourceModule& module, int32_t id) {
  std::optional<std::vector<uint8_t>> data = module.Data(kModuleStringType, id);
  // The empty test has to come first, since size() - 1 would wrap on an empty vector. A length
  // byte of 5 with only 4 bytes after it is refused; bytes beyond the counted text are ignored.
  if (!data || data->empty() || size_t((*data)[0]) > data->size() - 1) return std::nullopt;
  return std::string(data->begin() + 1, data->begin() + 1 + (*data)[0]);
}

std::optional<ComponentResource> DecodeComponentRecord(const std::vector<uint8_t>& bytes,
                                                       const ResourceModule& module) {
  // This bound also covers the fixed reads below, the last of which takes bytes 28 to 31.
  if (bytes.size() < kComponentRecordFixedSize + 2)
    return std::nullopt;  // a symbol of one byte and its end
  const uint8_t* p = bytes.data();
  ComponentResource r;
  r.type = Code(p);
  r.subtype = Code(p + 4);
  r.manufacturer = Code(p + 8);
  r.flags = ResU32(p + 12);
  r.flagsMask = ResU32(p + 16);
  const int32_t nameId = int32_t(ResU32(p + 20));
  r.abiMajor = ResU16(p + 24);
  r.abiMinor = ResU16(p + 26);
  r.sourceCount = int32_t(ResU32(p + 28));
  // A count of -1 is stored as 0xFFFFFFFF and becomes negative again through the signed cast.
  if (r.sourceCount < -1 || r.sourceCount > 2) return std::nullopt;
  size_t i = kComponentRecordFixedSize;
  for (; i < bytes.size() && bytes[i] != 0; ++i)
    if (!SymbolChar(bytes[i])) return std::nullopt;
  const size_t length = i - kComponentRecordFixedSize;
  // Reaching the end of the bytes means the loop met no terminator. Anything after the terminator
  // is ignored.
  if (i == bytes.size() || length == 0 || length > 255) return std::nullopt;
  r.entrySymbol.assign(bytes.begin() + kComponentRecordFixedSize, bytes.begin() + i);
  std::optional<std::string> name = ModuleString(module, nameId);
  if (!name || name->empty()) return std::nullopt;
  r.name = *name;
  return r;
}

// Only the id of the name is written, not r.name, so the module must hold a non-empty string under
// nameId for the record to decode again.
std::vector<uint8_t> EncodeComponentRecord(const ComponentResource& r, int32_t nameId) {
  std::vector<uint8_t> out;
  PutCode(out, r.type);
  PutCode(out, r.subtype);
  PutCode(out, r.manufacturer);
  PutU32(out, r.flags);
  PutU32(out, r.flagsMask);
  PutU32(out, uint32_t(nameId));
  PutU16(out, r.abiMajor);
  PutU16(out, r.abiMinor);
  PutU32(out, uint32_t(r.sourceCount));
  out.insert(out.end(), r.entrySymbol.begin(), r.entrySymbol.end());
  out.push_back(0);
  return out;
}

std::vector<ComponentResource> ModuleComponents(const ResourceModule& module) {
  std::vector<ComponentResource> out;
  // Records that do not decode are skipped, so a position in the result does not tell the record's
  // id.
  for (int32_t id : module.Ids(kComponentRecordType)) {
    std::optional<std::vector<uint8_t>> data = module.Data(kComponentRecordType, id);
    if (!data) continue;
    if (std::optional<ComponentResource> r = DecodeComponentRecord(*data, module))
      out.push_back(std::move(*r));
  }
  return out;
}

}  // namespace toolbox
