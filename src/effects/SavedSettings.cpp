/*
 * Saves an effect's settings to a file in a bin. The effect's class and type pick a catalog
 * record, the record fills in a request, and the installed asker or the save dialog turns that
 * request into a path to write. A drop repeats this for each effect it carries. The asker is
 * shared state: one that is set stays in use until it is replaced.
 */
#include "effects/SavedSettings.h"

#include <filesystem>

#include "app/toolkit/DragTask.h"
#include "dialogs/DialogLayer.h"
#include "effects/EffectsText.h"
#include "model/NLOMFFile.h"
#include "model/NLQTFilter.h"
#include "model/NLTransition.h"
#include "toolbox/ResourceModule.h"

namespace effects {
namespace {

// Built on first use and empty until set, which selects the dialog.
SettingsPathAsker& Asker() {
  static SettingsPathAsker asker;
  return asker;
}

std::optional<std::string> AskWithDialog(const SettingsSaveRequest& request) {
  CCustomFileDialog dialog(false, request.defaultExtension.c_str(), request.proposedPath.c_str(),
                           OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, request.filter.c_str());
  dialog.m_ofn.title = request.title;
  if (dialog.DoModal() != IDOK) return std::nullopt;
  return dialog.GetPathName();
}

// "%s Settings": the name a saved setting is offered under.
constexpr long kStrSettingsName = 23512;

}  // namespace

void SetSettingsPathAsker(SettingsPathAsker asker) { Asker() = std::move(asker); }

EffectTraits TraitsOf(const NLFilter& effect) {
  EffectTraits traits;
  // The casts are tested independently, so related classes can set several flags at once.
  traits.hostFilter = dynamic_cast<const NLQTFilter*>(&effect) != nullptr;
  traits.hostTransition = dynamic_cast<const NLQTTransition*>(&effect) != nullptr;
  traits.transition = dynamic_cast<const NLTransition*>(&effect) != nullptr;
  traits.type = effect.GetType();
  return traits;
}

bool SaveCannedSettings(const EffectCatalog& catalog, NLFilter& effect, const std::string& binFolder,
                        std::string* chosenPath) {
  // With ec passed, a failure does not throw here, and an existing folder is no error.
  std::error_code ec;
  std::filesystem::create_directories(binFolder, ec);
  const EffectFileTypeRecord* record = catalog.RecordFor(TypeRecordForEffect(TraitsOf(effect)));
  if (record == nullptr) return false;
  SettingsSaveRequest request;
  request.defaultExtension = record->extension;
  // Folder /bins/A, name N and extension ext propose /bins/A/N.ext.
  request.proposedPath =
      binFolder + "/" +
      DefaultSettingsName(effect.GetDisplayName(), effect.GetPlugInName(), Text(kStrSettingsName)) +
      "." + record->extension;
  request.filter = Text(record->filterId);
  request.title = Text(record->titleId);
  std::optional<std::string> path = Asker() ? Asker()(request) : AskWithDialog(request);
  if (!path) return false;
  NLCannedFilterFile file(*path);
  file.SaveEffect(effect);
  // Set only after the write returns, so a cancelled or failed save leaves the caller's string
  // untouched.
  if (chosenPath) *chosenPath = *path;
  return true;
}

int SaveDroppedEffects(const EffectCatalog& catalog, const CDragObjectList& list,
                       const std::string& binFolder) {
  int saved = 0;
  // List positions start at 1. An object without a filter is skipped, and a cancelled dialog does
  // not stop the rest.
  for (long i = 1; i <= list.GetCount(); ++i) {
    auto* effect = dynamic_cast<NLFilter*>(list.GetAt(i)->GetEffectComponent());
    if (effect && SaveCannedSettings(catalog, *effect, binFolder)) ++saved;
  }
  return saved;
}

}  // namespace effects
