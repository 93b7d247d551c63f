#include "effects/ModuleCheck.h"

#include <algorithm>
#include <iterator>

#include "effects/EffectsText.h"
#include "toolbox/ElfSection.h"
#include "toolbox/ModuleResources.h"

namespace effects {
namespace {

// The widget kinds a controls page may hold (names without case).
bool IsWidgetClass(const std::string& name) {
  static const char* const kinds[] = {
      "widgetcheckbox",      "widgetslider",          "widgetfloatslider",
      "widgetcolorpicker",   "widgetdualcolorpicker", "widgetdualopacitypicker",
      "widgetfloatdial",     "widgetcombobox",        "widgetnumberedit",
      "widgetfloatnumberedit", "widgetbitmapbutton",  "widgetrichtextedit"};
  const std::string lower = Lower(name);
  return std::any_of(std::begin(kinds), std::end(kinds), [&](const char* k) { return lower == k; });
}

// Whether the dynamic names of a module hold the symbol.
bool ExportsName(const std::vector<uint8_t>& names, const std::string& symbol) {
  for (size_t at = 0; at < names.size();) {
    size_t end = at;
    while (end < names.size() && names[end] != 0) ++end;
    if (end - at == symbol.size() &&
        std::equal(symbol.begin(), symbol.end(), names.begin() + std::ptrdiff_t(at)))
      return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

// Each of its components must name an entry the file exports (looked up in
// its dynamic names, without loading it), and each controls page must read.
// Checked at the scan so that a damaged file is refused there, with its
// name, instead of failing the first time a user drops its effect.
std::string ModuleDamage(const toolbox::ResourceModule& module, const std::vector<uint8_t>& names) {
  for (const auto& component : toolbox::ModuleComponents(module))
    if (!ExportsName(names, component.entrySymbol)) return "no entry " + component.entrySymbol;
  for (int32_t id : module.Ids(toolbox::kDialogType)) {
    auto page = module.Dialog(id);
    if (!page) return "damaged controls page " + std::to_string(id);
    for (const auto& item : page->items) {
      if (Lower(item.className).rfind("widget", 0) != 0) continue;
      if (!IsWidgetClass(item.className))
        return "unknown widget " + item.className + " on page " + std::to_string(id);
      // A control id is page x 256 + control: the control needs one byte.
      if (item.id < 1 || item.id > 255)
        return "widget id " + std::to_string(item.id) + " on page " + std::to_string(id);
    }
  }
  return {};
}

std::string ModuleDamageOfElf(const uint8_t* bytes, size_t size) {
  auto module = toolbox::ModuleResourcesFromElf(bytes, size);
  if (!module) return "no readable resources";
  std::vector<uint8_t> names;
  if (toolbox::ReadElfSection(bytes, size, ".dynstr", &names) != noErr) return "no exported names";
  return ModuleDamage(*module, names);
}

}  // namespace effects
