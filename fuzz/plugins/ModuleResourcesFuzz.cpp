// A module file's bytes: the ELF section reader, the resource table in the
// section, and every record the program reads from it before loading the
// module (component records, names, controls pages).
#include <cstddef>
#include <cstdint>

#include "toolbox/ElfSection.h"
#include "toolbox/ModuleResources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> section;
  if (toolbox::ReadElfSection(data, size, toolbox::kModuleResourceSection, &section) == noErr) {
    // The section lies inside the file: its bytes were read from it.
    if (section.size() > size) __builtin_trap();
  }
  OSErr err = noErr;
  std::unique_ptr<toolbox::ResourceModule> module =
      toolbox::ModuleResourcesFromElf(data, size, &err);
  if (!module) return 0;
  for (const toolbox::ComponentResource& c : toolbox::ModuleComponents(*module)) {
    if (c.name.empty() || c.entrySymbol.empty() || c.entrySymbol.size() > 255) __builtin_trap();
    if (c.sourceCount < -1 || c.sourceCount > 2) __builtin_trap();
  }
  for (int32_t id : module->Ids(toolbox::kModuleStringType))
    (void)toolbox::ModuleString(*module, id);
  for (int32_t id : module->Ids(toolbox::kDialogType)) (void)module->Dialog(id);
  return 0;
}
