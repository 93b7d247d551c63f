#pragma once
// The preset files of the program's preset folder: their names, loaded on
// demand, the preset chosen for a new project, and the default preset
// (NTSC 4:3 DV) that stands when there is none.
#include <memory>
#include <string>
#include <vector>

#include "app/ProjectSettings.h"
#include "model/NLPreset.h"

// String ids.
constexpr unsigned kStrPresetNTSC = 519;
constexpr unsigned kStrPresetPAL = 520;
constexpr unsigned kStrPresetFPS = 521;
constexpr unsigned kStrPresetField1 = 522;
constexpr unsigned kStrPresetField2 = 523;
constexpr unsigned kStrPresetNoFields = 524;
constexpr unsigned kStrPresetAudio = 525;
constexpr unsigned kStrPresetKHz = 526;
constexpr unsigned kStrPresetReplace = 530;
constexpr unsigned kStrPresetBadName = 531;
constexpr unsigned kStrPresetBadChars = 532;
constexpr unsigned kStrPresetExtension = 533;
constexpr unsigned kStrPresetFolder = 536;
constexpr unsigned kStrPresetPattern = 537;
constexpr unsigned kPrefLastPreset = 540;

constexpr uint32_t kDefaultPresetKind = 0x4E4C5033;  // 'NLP3'

// The fields a preset holds, as the dialogs see them.
struct PresetFormat {
  uint32_t codecType = project_settings::kCodecDVNTSC;
  int16_t depth = 24;
  int32_t spatialQuality = 0x3FF;
  uint32_t sampleRate = 0x7D000000;  // 16.16 Hz
  int16_t sampleSize = 16;
  int16_t channels = 2;
  int32_t rateNumerator = 2997;
  int32_t rateDenominator = 100;
  int32_t width = 720;
  int32_t height = 480;
  int16_t fieldSetting = 0;
  uint32_t flags = 0;  // bit 0 PAL, bit 1 16:9
};

PresetFormat ReadPresetFormat(const NLPreset& preset);
void WritePresetFormat(NLPreset& preset, const PresetFormat& format);
// A preset's description text (a copy of at most 255 bytes is kept).
void SetPresetDescription(NLPreset& preset, const std::string& text);
std::unique_ptr<NLPreset> MakeDefaultPreset();

// The description of a new preset: standard and size, frame rate and
// fields, compressor name (when known), sound.
std::string BuildPresetDescription(const PresetFormat& format, const std::string& codecName);

// The presets listed are the user's own (in `folder`, where new ones are
// saved) followed by the ones the program ships (in `shippedFolder`, read
// only) whose names the user has none of.
class CPresetsUtils {
 public:
  // Without a folder: the user's preset folder and the shipped one.
  explicit CPresetsUtils(std::string folder = {}, std::string shippedFolder = {});
  virtual ~CPresetsUtils();

  virtual void LoadPresetList();
  // Reads one preset file; false (nothing shown) when it cannot be read.
  virtual bool LoadPreset(std::unique_ptr<NLPreset>* out, const std::string& fileName,
                          const std::string& folder);
  // Lists the folder again; names not listed yet are loaded and, when they
  // load, appended.
  virtual void RescanPresetFolder();
  // The current preset into the settings block.
  virtual void ApplyPreset(ProjectSettingsBlock& settings);
  // Keeps the preset (not owned) and hands its compression settings on.
  virtual void SetCurrentPreset(NLPreset* preset);
  NLPreset* GetCurrentPreset() const { return current_; }
  const std::vector<std::string>& GetNames() const { return names_; }
  // The preset of a name (loaded now when it was not); null when it cannot
  // be read.
  NLPreset* GetPreset(size_t index);
  // The user's preset folder, where presets are saved.
  const std::string& GetFolderPath() const { return folder_; }
  // The user's preset folder: Presets under the user's data folder.
  static std::string GetPresetFolder();
  // The presets the program ships: Presets in its shipped data folder.
  static std::string GetShippedPresetFolder();
  static std::string Extension();

 private:
  // Appends the names of `folder` not listed yet; answers how many.
  size_t AddFolder(const std::string& folder, bool loadNow);

  NLPreset* current_ = nullptr;
  std::vector<std::string> names_;
  std::vector<std::string> folders_;  // each name's folder
  std::vector<std::unique_ptr<NLPreset>> presets_;
  std::string folder_;
  std::string shipped_;
  std::vector<std::unique_ptr<NLPreset>> retired_;
};
