#pragma once
// The check of an effect module before the program offers it, over the
// module's resources and exported names only (its code is never loaded
// for it). Depends on the toolbox alone, so fuzzing builds it by itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/ResourceModule.h"

namespace effects {

// Why a module cannot be offered, or empty when it can: every component
// names an entry among the module's exported names (its dynamic string
// table), every controls page reads and holds only known widgets with
// control ids 1..255.
std::string ModuleDamage(const toolbox::ResourceModule& module, const std::vector<uint8_t>& names);
// The same over a module file's bytes (tests and fuzzing).
std::string ModuleDamageOfElf(const uint8_t* bytes, size_t size);

}  // namespace effects
