/*
 * Answers resource lookups from three maps that the owner fills directly. A lookup returns a copy,
 * so changing the result leaves the map as it was, and an absent id gives nullopt.
 */
#include "ui/MemoryResources.h"

namespace ui {

std::optional<std::vector<uint8_t>> MemoryResources::Data(ResType type, int32_t id) const {
  auto it = data.find({type, id});
  if (it == data.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> MemoryResources::String(int32_t id) const {
  auto it = strings.find(id);
  if (it == strings.end()) return std::nullopt;
  return it->second;
}

std::optional<toolbox::DialogTemplate> MemoryResources::Dialog(int32_t id) const {
  auto it = dialogs.find(id);
  if (it == dialogs.end()) return std::nullopt;
  return it->second;
}

// Strings and dialogs are listed from their own maps, so bytes stored in `data` under those two
// types do not appear here. The maps are sorted, so ids come out in ascending order.
std::vector<int32_t> MemoryResources::Ids(ResType type) const {
  std::vector<int32_t> ids;
  if (type == toolbox::kStringType) {
    for (const auto& [id, s] : strings) ids.push_back(id);
  } else if (type == toolbox::kDialogType) {
    for (const auto& [id, d] : dialogs) ids.push_back(id);
  } else {
    for (const auto& [key, bytes] : data)
      if (key.first == type) ids.push_back(key.second);
  }
  return ids;
}

toolbox::DialogItem MakeDialogItem(int32_t id, std::string className, std::string text, int32_t x,
                                   int32_t y, int32_t cx, int32_t cy, uint32_t style) {
  toolbox::DialogItem i;
  i.id = id;
  i.className = std::move(className);
  i.text = std::move(text);
  i.x = x;
  i.y = y;
  i.cx = cx;
  i.cy = cy;
  i.style = style;
  return i;
}

}  // namespace ui
