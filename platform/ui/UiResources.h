#pragma once
// The window framework's view of the resource library: raw look-ups that
// record what was asked for and missing, so smoke tests can check that
// every id the program uses resolves.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolbox/ResourceModule.h"
#include "toolbox/ToolboxTypes.h"
#include "ui/UiTypes.h"

namespace ui {

struct ResourceMiss {
  ResType type = 0;
  int32_t id = 0;
  friend bool operator==(const ResourceMiss&, const ResourceMiss&) = default;
};

// The bytes of a resource of the current source; nullopt (and a miss
// recorded) when there is none.
std::optional<std::vector<uint8_t>> FindResourceData(ResType type, int32_t id);
// A dialog template; nullopt (and a miss) when there is none.
std::optional<toolbox::DialogTemplate> FindDialogTemplate(int32_t id);
// A string resource; nullopt (and a miss) when there is none.
std::optional<std::string> FindResourceString(int32_t id);

// Every look-up that missed since the last ClearMisses, in order, each
// (type, id) once.
std::vector<ResourceMiss> Misses();
void ClearMisses();
// "MENU 512" for a report.
std::string DescribeMiss(const ResourceMiss& miss);

}  // namespace ui

// The text of a string resource; empty (and a miss) when there is none.
std::string LoadString(UINT id);
