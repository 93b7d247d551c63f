#pragma once
// The effects the program offers: the effect modules found in the bins of
// the effects folder (each subfolder is a bin; a bin also holds saved effect
// settings), and the three built-in bins that list the host's own effects.
// The catalog is made by the start-up scan and lives as long as the effects
// director. No window here: the lists' contents, the file kinds and the drag
// kinds are plain data, so the windows above stay thin.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/toolkit/DragPlugin.h"
#include "effects/ModuleCheck.h"
#include "toolbox/AtomContainer.h"
#include "toolbox/ToolboxTypes.h"

namespace effects {

// Effect modules register components of this type and maker; the subtype
// tells the kind.
constexpr OSType kPluginType = FOUR_CHAR("NLFI");
constexpr OSType kPluginMaker = FOUR_CHAR("MNTQ");
constexpr OSType kVideoFilter = FOUR_CHAR("1INP");
constexpr OSType kAudioFilter = FOUR_CHAR("1INS");
constexpr OSType kVideoTransition = FOUR_CHAR("TRNS");
constexpr OSType kAudioTransition = FOUR_CHAR("STRN");
// The window's own codes for the host's effects.
constexpr OSType kHostFilter = FOUR_CHAR("QTFF");
constexpr OSType kHostTransition = FOUR_CHAR("QTFT");
// Saved settings files.
constexpr OSType kSavedVideoFilter = FOUR_CHAR("NLCF");
constexpr OSType kSavedAudioFilter = FOUR_CHAR("CANS");
constexpr OSType kSavedVideoTransition = FOUR_CHAR("CANT");
constexpr OSType kSavedAudioTransition = FOUR_CHAR("CNTS");
constexpr OSType kSavedHostFilter = FOUR_CHAR("QTFI");
constexpr OSType kSavedHostTransition = FOUR_CHAR("QTTR");

// One kind of saved settings file: its string ids (resource library) and
// the extension filled in from its string at start-up (at most four
// characters and a terminating zero).
struct EffectFileTypeRecord {
  OSType typeCode;
  int32_t extensionId;
  int32_t titleId;
  int32_t filterId;
  int32_t iconId;
  int32_t typeNameId;
  int32_t descriptionId;
  char extension[8];
};
static_assert(sizeof(EffectFileTypeRecord) == 36);

// The six records, in their fixed order (NLCF, CANS, CANT, CNTS, QTFI,
// QTTR), with empty extensions.
const std::array<EffectFileTypeRecord, 6>& DefaultTypeRecords();

// The list icon of an effect (images of the effects list's bitmap); -1 for
// a code that is not listed.
int ImageIndexForCode(OSType code, bool isTitle);

// The drag a listed effect starts, by its type code.
using EffectDragKind = DragPluginKind;
struct EffectDragClass {
  EffectDragKind kind;
  bool audio;
};
// nullopt for a code that cannot be dragged.
std::optional<EffectDragClass> DragClassForCode(OSType code);

// The record type of a saved effect's settings, from what the effect is.
struct EffectTraits {
  bool hostFilter = false;      // a host effect used as a filter
  bool hostTransition = false;  // a host effect used as a transition
  bool transition = false;
  uint16_t type = 1;  // 1 video, else audio
};
OSType TypeRecordForEffect(const EffectTraits& effect);

// The proposed file name of saved settings: the effect's name when it
// differs (without case) from its module's name, else the formatted default
// ("%s" stands for the module's name).
std::string DefaultSettingsName(const std::string& effectName, const std::string& pluginName,
                                const std::string& defaultFormat);

// A host effect of a built-in bin.
struct HostEffect {
  std::string name;
  OSType type = 0;
};
using HostEffectList = std::vector<HostEffect>;

// Reads an effects list ('name' and 'type' atoms of the same index). An
// entry without a readable 4-byte type is left out; names are cut at 255
// bytes.
HostEffectList ReadHostEffectList(QTAtomContainer list);
// Whether the type names a title ('Tl00'..'Tl09', 'Tl10'..'Tl13').
bool IsTitleType(OSType type);
// Moves the titles of the filters' list to the titles' list, in order.
void MoveTitleEffects(HostEffectList* filters, HostEffectList* titles);

// The texts the scan needs, loaded from the resource library by the caller.
struct CatalogTexts {
  std::string pluginExtension;                // without the dot
  std::array<std::string, 3> builtinBinNames;  // filters, transitions, titles
  std::array<std::string, 6> recordExtensions;  // in record order
};

// One listed effect of the effects pane.
struct EffectItem {
  std::string text;      // file name without folder and extension, or the host effect's name
  std::string fileName;  // the file in the bin (empty for host effects)
  OSType typeCode = 0;
  OSType code = 0;     // 'TRNS' or 'NLFI' for files; the effect type for host effects
  int16_t value = 0;   // 2 for host effects
  bool isTitle = false;
  int image = -1;
};

class EffectCatalog {
 public:
  // Reports go to status (the splash: each file's name) and to problems
  // (a file that was skipped, with its path). Either may be empty.
  using Report = std::function<void(const std::string&)>;

  // The start-up scan: the host effects lists (the titles moved to the
  // third), then every module file in the bins of folder registered. A file
  // that cannot be read, names no component or whose component is not
  // found after registering is skipped and reported: one bad file never
  // stops the scan. Answers how many files were registered.
  int Scan(const std::string& folder, const CatalogTexts& texts,
           std::array<HostEffectList, 3> hostLists, const Report& status = {},
           const Report& problems = {});
  // The host's own lists, as the program has them (0..1 and 2 sources).
  static std::array<HostEffectList, 3> ProgramHostLists();
  void Release();

  const std::string& Folder() const { return folder_; }
  const std::vector<std::string>& PluginFiles() const { return pluginFiles_; }
  const std::vector<std::string>& SkippedFiles() const { return skippedFiles_; }
  const std::array<EffectFileTypeRecord, 6>& TypeRecords() const { return records_; }
  const EffectFileTypeRecord* RecordFor(OSType code) const;

  // By extension, without case: a record's code, the subtype of the
  // registered component a module file names, else 0.
  OSType TypeCodeForFile(const std::string& path) const;
  // With the dot; empty for codes that have no file.
  std::string ExtensionForTypeCode(OSType code) const;
  bool IsBuiltinBinName(const std::string& name) const;
  // i in 0..2, else empty / null.
  std::string BuiltinBinName(int i) const;
  const HostEffectList* BuiltinEffectList(int i) const;

  // The bins in list order: first and second (the two named bins of the
  // resource library), the built-in bins, then the subfolders of the folder
  // in name order, each name listed once without regard to case.
  std::vector<std::string> BinNames(const std::string& first, const std::string& second) const;
  // The effects of a bin: a built-in bin lists its host effects (without
  // the ones the window leaves out), any other bin its recognised,
  // non-empty files.
  std::vector<EffectItem> EffectsOfBin(const std::string& binName) const;

 private:
  std::string folder_;
  CatalogTexts texts_;
  std::array<EffectFileTypeRecord, 6> records_ = DefaultTypeRecords();
  std::array<HostEffectList, 3> hostLists_;
  std::vector<std::string> pluginFiles_;
  std::vector<std::string> skippedFiles_;
};

}  // namespace effects
