#pragma once
// The resources of a module (an effect plug-in or host effect file): its
// compiled resource table, read from the module's ELF section without
// loading it, and the records the program needs before any of its code
// runs: the components it holds ('thng'), their names ('STR '), its version.
//
// 'thng' (little-endian; four-character codes in character order):
//   0  type   4  subtype   8  maker   12 u32 flags   16 u32 flags mask
//   20 i32 name string id ('STR ')   24 u16 ABI major   26 u16 ABI minor
//   28 i32 effect source count (-1: not a host effect; 0, 1 or 2)
//   32 entry symbol: the exported name, terminated, [A-Za-z0-9_], 1..255 bytes
// 'STR ': a length byte and at most 255 bytes of UTF-8.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolbox/ComponentRegistry.h"
#include "toolbox/ResourceModule.h"

namespace toolbox {

constexpr ResType kModuleStringType = FOUR_CHAR("STR ");
constexpr ResType kComponentRecordType = FOUR_CHAR("thng");
constexpr ResType kModuleVersionType = FOUR_CHAR("vers");
constexpr int32_t kModuleNameId = 128;  // the name of the module's first component
constexpr int32_t kFirstComponentRecord = 128;
constexpr size_t kComponentRecordFixedSize = 32;

// resNotFound when the file has no resource section or its table is damaged;
// fnfErr when it cannot be read.
std::unique_ptr<ResourceModule> OpenModuleResources(const std::string& path, OSErr* err = nullptr);
// The same over a module's bytes held in memory (tests and fuzzing).
std::unique_ptr<ResourceModule> ModuleResourcesFromElf(const uint8_t* bytes, size_t size,
                                                       OSErr* err = nullptr);

// A length-prefixed 'STR ' string; nullopt when missing or its length byte
// runs past its bytes.
std::optional<std::string> ModuleString(const ResourceModule& module, int32_t id);

// One 'thng' record; its name comes from the module's 'STR ' of the record's
// name id. nullopt for a short or damaged record or a missing name.
std::optional<ComponentResource> DecodeComponentRecord(const std::vector<uint8_t>& bytes,
                                                       const ResourceModule& module);
std::vector<uint8_t> EncodeComponentRecord(const ComponentResource& resource, int32_t nameId);

// Every readable component record of the module, in id order (damaged ones
// are left out).
std::vector<ComponentResource> ModuleComponents(const ResourceModule& module);

}  // namespace toolbox
