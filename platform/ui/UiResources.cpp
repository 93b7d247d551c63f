/*
 * Looks up raw resource bytes, dialog templates and strings, and notes each failed look-up once in
 * a list shared by the whole process. The Find functions hand on the optional they got; LoadString
 * flattens it, so after it only the list tells a missing string from an empty one.
 */
#include "ui/UiResources.h"

#include <algorithm>

#include "toolbox/ResourceModule.h"

namespace ui {
namespace {

std::vector<ResourceMiss>& MissList() {
  // Allocated on first use and never freed, so a look-up made while other statics are being
  // destroyed still finds a live list.
  static auto* list = new std::vector<ResourceMiss>();
  return *list;
}

void Record(ResType type, int32_t id) {
  std::vector<ResourceMiss>& list = MissList();
  const ResourceMiss miss{type, id};
  if (std::find(list.begin(), list.end(), miss) == list.end()) list.push_back(miss);
}

}  // namespace

std::optional<std::vector<uint8_t>> FindResourceData(ResType type, int32_t id) {
  const toolbox::ResourceModule* source = toolbox::CurrentResourceSource();
  std::optional<std::vector<uint8_t>> data = source ? source->Data(type, id) : std::nullopt;
  if (!data) Record(type, id);
  return data;
}

std::optional<toolbox::DialogTemplate> FindDialogTemplate(int32_t id) {
  std::optional<toolbox::DialogTemplate> t = toolbox::LoadDialogTemplate(id);
  if (!t) Record(toolbox::kDialogType, id);
  return t;
}

std::optional<std::string> FindResourceString(int32_t id) {
  std::optional<std::string> text = toolbox::LoadResourceString(id);
  if (!text) Record(toolbox::kStringType, id);
  return text;
}

std::vector<ResourceMiss> Misses() { return MissList(); }
void ClearMisses() { MissList().clear(); }

std::string DescribeMiss(const ResourceMiss& miss) {
  std::string type;
  // Writes the four bytes from the highest down: 0x4D454E55 gives "MENU".
  for (int shift = 24; shift >= 0; shift -= 8) type += char((miss.type >> shift) & 0xFF);
  return type + " " + std::to_string(miss.id);
}

}  // namespace ui

std::string LoadString(UINT id) {
  return ui::FindResourceString(int32_t(id)).value_or(std::string());
}
