#pragma once
// What the effects' sources share inside the library: a text of the
// program's resource strings by its id (empty when there is none), and a
// name in lower case, as names are compared without case.
#include <cctype>
#include <cstdint>
#include <string>

#include "toolbox/ResourceModule.h"

namespace effects {

inline std::string Text(int32_t id) { return toolbox::LoadResourceString(id).value_or(std::string()); }

inline std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace effects
