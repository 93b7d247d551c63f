/*
 * Scans a folder of bins for effect modules, registers them, and then answers what the bins hold
 * and what kind a file is. Scan comes first: it stores the folder, the texts and the extensions
 * that BinNames, EffectsOfBin and TypeCodeForFile compare against. Modules live in the shared
 * ComponentRegistry, so a module's kind is looked up there by the name read from its file. The
 * bins are read from disk again at each query, so a settings file saved after the scan turns up in
 * the next listing.
 */
#include "effects/EffectCatalog.h"

#include "base/Assert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "effects/EffectsText.h"
#include "movie/EffectSequence.h"
#include "toolbox/ComponentRegistry.h"
#include "toolbox/ElfSection.h"
#include "toolbox/ModuleResources.h"

namespace effects {
namespace {

namespace fs = std::filesystem;

bool SameText(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// The extension of a path without the dot ("" when none).
std::string ExtensionOf(const std::string& path) {
  // The dot comes with extension(), so it is cut off; only the last one counts, and "a.b.xyz"
  // gives "xyz".
  std::string ext = fs::path(path).extension().string();
  return ext.empty() ? ext : ext.substr(1);
}

bool IsNonEmptyFile(const fs::directory_entry& entry) {
  std::error_code ec;
  // The last test of ec matters: on failure file_size returns the largest value, which would pass
  // as non-empty.
  return entry.is_regular_file(ec) && !ec && entry.file_size(ec) > 0 && !ec;
}

// The entries of a folder in name order (a listing's own order is the file
// system's, which would make the lists differ from machine to machine).
std::vector<fs::directory_entry> SortedEntries(const std::string& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  // The error code form keeps a folder that cannot be opened from throwing; the listing is then
  // empty, or ends where the error came.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(*it);
  // This order is case-sensitive, unlike the name matching elsewhere. BinNames shows it as it is,
  // while EffectsOfBin sorts its files again by their text.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  return entries;
}

// Host effects the window leaves out: transitions the timeline draws itself
// and filters it has its own means for.
bool LeftOut(int list, OSType type) {
  // The list number is the index into hostLists_: 1 holds the transitions, so filters (0) and
  // titles (2) share the second test.
  if (list == 1)
    return type == FOUR_CHAR("blnd") || type == FOUR_CHAR("ckey") || type == FOUR_CHAR("slid");
  return type == FOUR_CHAR("gain") || type == FOUR_CHAR("ripl");
}

}  // namespace

// The order must match CatalogTexts::recordExtensions, because Scan pairs the two by index. This
// table is shared and constant; a catalog fills the extensions in its own copy.
const std::array<EffectFileTypeRecord, 6>& DefaultTypeRecords() {
  static const std::array<EffectFileTypeRecord, 6> records = {{
      {kSavedVideoFilter, 23516, 23510, 23513, 131, 23515, 23514, {}},
      {kSavedAudioFilter, 23520, 23510, 23517, 131, 23519, 23518, {}},
      {kSavedVideoTransition, 23524, 23511, 23521, 132, 23523, 23522, {}},
      {kSavedAudioTransition, 23528, 23511, 23525, 132, 23527, 23526, {}},
      {kSavedHostFilter, 23538, 23510, 23535, 133, 23537, 23536, {}},
      {kSavedHostTransition, 23542, 23511, 23539, 134, 23541, 23540, {}},
  }};
  return records;
}

// The title flag matters for host filters only. A result of -1 makes EffectsOfBin leave the file
// out, so a new type code needs a case here before its files are listed.
int ImageIndexForCode(OSType code, bool isTitle) {
  switch (code) {
    case kVideoFilter:
    case kAudioFilter: return 0;
    case kVideoTransition:
    case kAudioTransition: return 1;
    case kSavedVideoFilter:
    case kSavedAudioFilter: return 2;
    case kSavedVideoTransition:
    case kSavedAudioTransition: return 3;
    case kHostFilter: return isTitle ? 4 : 6;
    case kHostTransition: return 7;
    case kSavedHostFilter: return 8;
    case kSavedHostTransition: return 9;
    default: return -1;
  }
}

// Saved settings of host effects drag as the same custom kinds as those of modules; only unsaved
// host effects get the host kinds, for which MakeEffectDragSource adds a record.
std::optional<EffectDragClass> DragClassForCode(OSType code) {
  switch (code) {
    case kVideoFilter: return EffectDragClass{EffectDragKind::FilterPlugin, false};
    case kAudioFilter: return EffectDragClass{EffectDragKind::FilterPlugin, true};
    case kVideoTransition: return EffectDragClass{EffectDragKind::TransitionPlugin, false};
    case kAudioTransition: return EffectDragClass{EffectDragKind::TransitionPlugin, true};
    case kSavedVideoFilter:
    case kSavedHostFilter: return EffectDragClass{EffectDragKind::CustomFilter, false};
    case kSavedAudioFilter: return EffectDragClass{EffectDragKind::CustomFilter, true};
    case kSavedVideoTransition:
    case kSavedHostTransition: return EffectDragClass{EffectDragKind::CustomTransition, false};
    case kSavedAudioTransition: return EffectDragClass{EffectDragKind::CustomTransition, true};
    case kHostFilter: return EffectDragClass{EffectDragKind::HostFilter, false};
    case kHostTransition: return EffectDragClass{EffectDragKind::HostTransition, false};
    default: return std::nullopt;
  }
}

// The host flags are tested first, so transition and type have no say for a host effect; if both
// host flags are set, the filter wins.
OSType TypeRecordForEffect(const EffectTraits& effect) {
  if (effect.hostFilter) return kSavedHostFilter;
  if (effect.hostTransition) return kSavedHostTransition;
  if (!effect.transition) return effect.type == 1 ? kSavedVideoFilter : kSavedAudioFilter;
  return effect.type == 1 ? kSavedVideoTransition : kSavedAudioTransition;
}

std::string DefaultSettingsName(const std::string& effectName, const std::string& pluginName,
                                const std::string& defaultFormat) {
  // With the format "My %s", an effect "Blur" of module "blur" counts as unnamed and gives "My
  // blur", while "Soft" stays "Soft". Only the first "%s" is replaced, and a format without one
  // gets the module's name appended.
  if (!effectName.empty() && !SameText(effectName, pluginName)) return effectName;
  std::string name = defaultFormat;
  size_t at = name.find("%s");
  if (at == std::string::npos) return name + pluginName;
  return name.replace(at, 2, pluginName);
}

HostEffectList ReadHostEffectList(QTAtomContainer list) {
  HostEffectList effects;
  if (!list) return effects;
  // The name atoms set the count, and the type atom of the same index is paired with each. Atom
  // indexes start at 1, hence the loop bounds.
  int16_t count = QTCountChildrenOfType(list, kParentAtomIsContainer, FOUR_CHAR("name"));
  for (int16_t i = 1; i <= count; ++i) {
    QTAtom nameAtom = QTFindChildByIndex(list, kParentAtomIsContainer, FOUR_CHAR("name"), i, nullptr);
    QTAtom typeAtom = QTFindChildByIndex(list, kParentAtomIsContainer, FOUR_CHAR("type"), i, nullptr);
    int32_t nameSize = 0, typeSize = 0;
    Ptr name = nullptr;
    Ptr type = nullptr;
    if (!nameAtom || !typeAtom || QTGetAtomDataPtr(list, nameAtom, &nameSize, &name) != noErr ||
        QTGetAtomDataPtr(list, typeAtom, &typeSize, &type) != noErr || typeSize != 4)
      continue;
    HostEffect effect;
    // The bytes are copied into the string, so the result does not depend on the container, which
    // ProgramHostLists disposes right after reading.
    effect.name.assign(name, size_t(std::clamp<int32_t>(nameSize, 0, 255)));
    // A name atom may carry its terminating zero.
    effect.name.resize(strnlen(effect.name.c_str(), effect.name.size()));
    const auto* b = reinterpret_cast<const uint8_t*>(type);
    // The type is stored with its first character first, so it is put together byte by byte
    // whatever the machine's byte order: 'T' 'l' '0' '1' becomes 0x546C3031.
    effect.type = OSType(b[0]) << 24 | OSType(b[1]) << 16 | OSType(b[2]) << 8 | b[3];
    effects.push_back(std::move(effect));
  }
  return effects;
}

bool IsTitleType(OSType type) {
  // Two ranges are needed because codes compare as numbers: a single one from 'Tl00' to 'Tl13'
  // would also take in codes such as 'Tl0A'.
  return (type >= FOUR_CHAR("Tl00") && type <= FOUR_CHAR("Tl09")) ||
         (type >= FOUR_CHAR("Tl10") && type <= FOUR_CHAR("Tl13"));
}

void MoveTitleEffects(HostEffectList* filters, HostEffectList* titles) {
  // The partition is stable, so both the filters that stay and the titles that go keep their
  // order. The titles must be copied out before the erase.
  auto firstOther = std::stable_partition(filters->begin(), filters->end(),
                                          [](const HostEffect& e) { return !IsTitleType(e.type); });
  titles->insert(titles->end(), firstOther, filters->end());
  filters->erase(firstOther, filters->end());
}

// Fills lists 0 and 1 only; the third stays empty until Scan moves the titles there out of the
// filters. A failed request leaves its list empty.
std::array<HostEffectList, 3> EffectCatalog::ProgramHostLists() {
  std::array<HostEffectList, 3> lists;
  const int16_t ranges[2][2] = {{0, 1}, {2, 2}};
  for (int i = 0; i < 2; ++i) {
    QTAtomContainer list = nullptr;
    if (movie::NewEffectsList(ranges[i][0], ranges[i][1], &list) == noErr) {
      lists[size_t(i)] = ReadHostEffectList(list);
    }
    if (list) QTDisposeAtomContainer(list);
  }
  return lists;
}

int EffectCatalog::Scan(const std::string& folder, const CatalogTexts& texts,
                        std::array<HostEffectList, 3> hostLists, const Report& status,
                        const Report& problems) {
  // Clears the results of an earlier scan, so that files are not listed twice.
  Release();
  folder_ = folder;
  texts_ = texts;
  hostLists_ = std::move(hostLists);
  MoveTitleEffects(&hostLists_[0], &hostLists_[2]);
  records_ = DefaultTypeRecords();
  for (size_t i = 0; i < records_.size(); ++i) {
    // At most four characters: the record keeps room for them and a zero.
    std::string ext = texts.recordExtensions[i].substr(0, 4);
    MQ_ASSERT(ext.size() < sizeof records_[i].extension);
    std::memcpy(records_[i].extension, ext.c_str(), ext.size() + 1);
  }
  // Every rejected file goes through here, so it is remembered, written to stderr and reported
  // alike; the caller then continues with the next file.
  auto skip = [&](const std::string& path, const std::string& why) {
    skippedFiles_.push_back(path);
    std::string message = "Effect file skipped (" + why + "): " + path;
    std::fprintf(stderr, "%s\n", message.c_str());
    if (problems) problems(message);
  };

  auto& registry = toolbox::ComponentRegistry::Instance();
  // Only one level is searched: modules lying directly in the folder, or deeper than a bin, are
  // not picked up.
  for (const auto& bin : SortedEntries(folder)) {
    std::error_code ec;
    if (!bin.is_directory(ec) || ec) continue;
    for (const auto& entry : SortedEntries(bin.path().string())) {
      const std::string path = entry.path().string();
      if (!IsNonEmptyFile(entry) || !SameText(ExtensionOf(path), texts.pluginExtension)) continue;
      // Reported before the module is opened, so the name shown is that of the file being worked
      // on.
      if (status) status(entry.path().filename().string());
      auto module = toolbox::OpenModuleResources(path);
      if (!module) {
        skip(path, "no readable resources");
        continue;
      }
      auto name = toolbox::ModuleString(*module, toolbox::kModuleNameId);
      if (!name) {
        skip(path, "no component name");
        continue;
      }
      std::vector<uint8_t> names;
      if (toolbox::ReadElfSectionFromFile(path, ".dynstr", &names) != noErr) {
        skip(path, "no exported names");
        continue;
      }
      // The check needs both the resources and the exported names, and it comes before
      // registration so that a module found damaged does not reach the registry.
      if (std::string damage = ModuleDamage(*module, names); !damage.empty()) {
        skip(path, damage);
        continue;
      }
      if (registry.RegisterModule(*module, path) == 0) {
        skip(path, "no component registered");
        continue;
      }
      // The file's own effect must be among what it registered; a file whose
      // name and records disagree is left out, and the scan goes on.
      if (!registry.FindByName(kPluginType, kPluginMaker, *name)) {
        skip(path, "no effect named \"" + *name + "\"");
        continue;
      }
      pluginFiles_.push_back(path);
    }
  }
  // The host effects are reported too, including those that EffectsOfBin later leaves out; they do
  // not count in the result.
  if (status)
    for (const auto& list : hostLists_)
      for (const auto& effect : list) status(effect.name);
  return int(pluginFiles_.size());
}

void EffectCatalog::Release() {
  // The folder, the texts and the records are kept, so the file queries go on working after a
  // release; only the built-in bins become empty.
  pluginFiles_.clear();
  skippedFiles_.clear();
  for (auto& list : hostLists_) list.clear();
}

const EffectFileTypeRecord* EffectCatalog::RecordFor(OSType code) const {
  // Only saved settings have records; the codes of modules and of unsaved host effects give null.
  for (const auto& record : records_)
    if (record.typeCode == code) return &record;
  return nullptr;
}

OSType EffectCatalog::TypeCodeForFile(const std::string& path) const {
  const std::string ext = ExtensionOf(path);
  if (ext.empty()) return 0;
  // The records come first because they need the extension alone; a module has to be read for its
  // name. A record whose extension is empty is passed over.
  for (const auto& record : records_)
    if (record.extension[0] && SameText(ext, record.extension)) return record.typeCode;
  if (texts_.pluginExtension.empty() || !SameText(ext, texts_.pluginExtension)) return 0;
  auto name = GetPluginComponentName(path);
  if (!name) return 0;
  auto& registry = toolbox::ComponentRegistry::Instance();
  // A module that was not registered, such as one skipped by the scan, is normally not found by
  // name here; it gets 0 and so does not appear in its bin.
  Component component = registry.FindByName(kPluginType, kPluginMaker, *name);
  ComponentDescription description;
  if (!component || registry.GetInfo(component, &description, nullptr) != noErr) return 0;
  return description.componentSubType;
}

std::string EffectCatalog::ExtensionForTypeCode(OSType code) const {
  // The four module kinds share one extension, so the way back from a file to its code goes
  // through the registry.
  switch (code) {
    case kVideoFilter:
    case kAudioFilter:
    case kVideoTransition:
    case kAudioTransition: return "." + texts_.pluginExtension;
    default: break;
  }
  const EffectFileTypeRecord* record = RecordFor(code);
  return record && record->extension[0] ? std::string(".") + record->extension : std::string();
}

bool EffectCatalog::IsBuiltinBinName(const std::string& name) const {
  for (const auto& builtin : texts_.builtinBinNames)
    if (SameText(name, builtin)) return true;
  return false;
}

std::string EffectCatalog::BuiltinBinName(int i) const {
  return i >= 0 && i < 3 ? texts_.builtinBinNames[size_t(i)] : std::string();
}

// The pointer leads into the catalog itself: a later Scan or Release changes the list behind it.
const HostEffectList* EffectCatalog::BuiltinEffectList(int i) const {
  return i >= 0 && i < 3 ? &hostLists_[size_t(i)] : nullptr;
}

std::vector<std::string> EffectCatalog::BinNames(const std::string& first,
                                                 const std::string& second) const {
  std::vector<std::string> names;
  // The first spelling added wins: with a built-in bin "Titles", a subfolder "titles" adds no
  // second row.
  auto listed = [&](const std::string& name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return SameText(n, name); });
  };
  // Empty names are dropped, so a text that could not be loaded leaves no blank row.
  auto add = [&](const std::string& name) {
    if (!name.empty() && !listed(name)) names.push_back(name);
  };
  add(first);
  add(second);
  for (const auto& builtin : texts_.builtinBinNames) add(builtin);
  for (const auto& entry : SortedEntries(folder_)) {
    std::error_code ec;
    if (entry.is_directory(ec) && !ec) add(entry.path().filename().string());
  }
  return names;
}

std::vector<EffectItem> EffectCatalog::EffectsOfBin(const std::string& binName) const {
  std::vector<EffectItem> items;
  for (int i = 0; i < 3; ++i) {
    // The built-in names are tried before the disk, so a subfolder of the same name does not have
    // its files listed. Host effects keep the host's order, as this branch returns before the
    // sort.
    if (!SameText(binName, texts_.builtinBinNames[size_t(i)])) continue;
    for (const auto& effect : hostLists_[size_t(i)]) {
      if (LeftOut(i, effect.type)) continue;
      EffectItem item;
      item.text = effect.name;
      item.typeCode = i == 1 ? kHostTransition : kHostFilter;
      item.code = effect.type;
      item.value = 2;
      item.isTitle = i == 2;
      item.image = ImageIndexForCode(item.typeCode, item.isTitle);
      items.push_back(std::move(item));
    }
    return items;
  }
  // Without this test an empty name would list the effects folder itself as if it were a bin.
  if (binName.empty()) return items;
  for (const auto& entry : SortedEntries(folder_ + "/" + binName)) {
    if (!IsNonEmptyFile(entry)) continue;
    const std::string path = entry.path().string();
    EffectItem item;
    item.typeCode = TypeCodeForFile(path);
    item.image = ImageIndexForCode(item.typeCode, false);
    // Drops files of unknown extension and modules whose subtype has no icon.
    if (!item.typeCode || item.image < 0) continue;
    item.fileName = entry.path().filename().string();
    // Two files that differ only in extension show the same text; the stable sort below then keeps
    // them in file name order.
    item.text = entry.path().stem().string();
    // The first field marks the video transitions (plug-in, saved and host
    // ones); nothing reads it back for files, so sound transitions keep the
    // plain mark as they always have.
    const bool transition = item.typeCode == kVideoTransition ||
                            item.typeCode == kSavedVideoTransition ||
                            item.typeCode == kSavedHostTransition;
    item.code = transition ? kVideoTransition : kPluginType;
    items.push_back(std::move(item));
  }
  // The effects pane is sorted.
  std::stable_sort(items.begin(), items.end(),
                   [](const EffectItem& a, const EffectItem& b) { return Lower(a.text) < Lower(b.text); });
  return items;
}

}  // namespace effects
