#pragma once
// Resources held in memory: a resource source made in code (the demo's,
// tests'), and the helpers that make template items.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "toolbox/ResourceModule.h"

namespace ui {

class MemoryResources : public toolbox::ResourceModule {
 public:
  std::map<int32_t, std::string> strings;
  std::map<int32_t, toolbox::DialogTemplate> dialogs;
  std::map<std::pair<ResType, int32_t>, std::vector<uint8_t>> data;

  std::optional<std::vector<uint8_t>> Data(ResType type, int32_t id) const override;
  std::optional<std::string> String(int32_t id) const override;
  std::optional<toolbox::DialogTemplate> Dialog(int32_t id) const override;
  std::vector<int32_t> Ids(ResType type) const override;
};

// One control of a template (rectangle in dialog units).
toolbox::DialogItem MakeDialogItem(int32_t id, std::string className, std::string text, int32_t x,
                                   int32_t y, int32_t cx, int32_t cy, uint32_t style);

}  // namespace ui
