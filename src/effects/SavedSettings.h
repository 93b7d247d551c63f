#pragma once
// Saving a timeline effect's settings as a file in a bin: the file's kind
// from what the effect is, the proposed name, the save dialog, the write.
// Effects dropped from the timeline on the effects window are saved one by
// one, each with its own dialog.
#include <functional>
#include <optional>
#include <string>

#include "effects/EffectCatalog.h"

class NLFilter;
class CDragObjectList;

namespace effects {

// What the save dialog is asked with.
struct SettingsSaveRequest {
  std::string proposedPath;
  std::string defaultExtension;  // without the dot
  std::string filter;
  std::string title;
};
// The chosen path, or nullopt when the user cancelled. The program's asks
// with the save dialog; tests give their own (an empty function puts the
// dialog back).
using SettingsPathAsker = std::function<std::optional<std::string>(const SettingsSaveRequest&)>;
void SetSettingsPathAsker(SettingsPathAsker asker);

EffectTraits TraitsOf(const NLFilter& effect);

// Creates the bin folder when missing, asks for the path and writes the
// file beside it first (the failure of the write, kErrEffectFileWrite, passes on). Answers
// whether a file was written, with its path in *chosenPath.
bool SaveCannedSettings(const EffectCatalog& catalog, NLFilter& effect, const std::string& binFolder,
                        std::string* chosenPath = nullptr);

// Saves every effect the dragged list carries into the bin; answers how
// many files were written.
int SaveDroppedEffects(const EffectCatalog& catalog, const CDragObjectList& list,
                       const std::string& binFolder);

}  // namespace effects
