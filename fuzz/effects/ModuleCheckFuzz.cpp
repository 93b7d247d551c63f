// A module file's bytes as the effect scan checks them before offering the
// module: its resources, its exported names and its controls pages.
#include <cstddef>
#include <cstdint>

#include "effects/ModuleCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)effects::ModuleDamageOfElf(data, size);
  return 0;
}
