#pragma once
// What the monitor's sources share inside the library: a text of the
// program's resource strings by its id, empty when there is no such string.
#include <cstdint>
#include <string>

#include "toolbox/ResourceFormat.h"

inline std::string Text(long id) { return toolbox::FormatResource(static_cast<int32_t>(id)); }
