/*
 * Edits presets and keeps the list of preset files. A preset's fields are read and changed by
 * copying it into a raw project settings block, working at the block's offsets and copying the
 * block back. CPresetsUtils holds names_, folders_ and presets_ as parallel vectors, where a null
 * preset means not loaded yet. A name is listed once, and the user's folder is scanned first, so
 * its files win over shipped ones. SetCurrentPreset has to come before ApplyPreset, which does
 * nothing without a current preset.
 */
#include "app/CPresetsUtils.h"

#include "app/CDirectory.h"
#include "foundation/AppStrings.h"
#include "foundation/Failure.h"
#include "model/ModelServices.h"
#include "system/UserFolders.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ps = project_settings;

namespace {

// The description takes bytes 368 to 623 of the block, the last of them kept for the terminating
// zero.
constexpr size_t kDescriptionOffset = 368;
constexpr size_t kDescriptionSize = 256;

std::string PresetStringOr(unsigned id, const char* fallback) {
  std::string s = LoadAppString(long(id));
  return s.empty() ? fallback : s;
}

}  // namespace

PresetFormat ReadPresetFormat(const NLPreset& preset) {
  ProjectSettingsBlock s{};
  preset.CopyToProjectSettings(s);
  PresetFormat f;
  f.codecType = ps::CodecType(s);
  f.depth = ps::Short(s, ps::kDepth);
  f.spatialQuality = ps::Word(s, ps::kSpatialQuality);
  // Kept as a signed word in the block; 44.1 kHz (0xAC440000) and 48 kHz (0xBB800000) come out
  // negative until cast back.
  f.sampleRate = uint32_t(ps::Word(s, ps::kSampleRate));
  f.sampleSize = ps::Short(s, ps::kSampleSize);
  f.channels = ps::Short(s, ps::kChannels);
  f.rateNumerator = ps::Word(s, ps::kRateNumerator);
  f.rateDenominator = ps::Word(s, ps::kRateDenominator);
  f.width = ps::Word(s, ps::kFrameWidth);
  f.height = ps::Word(s, ps::kFrameHeight);
  f.fieldSetting = ps::Short(s, ps::kFieldSetting);
  f.flags = ps::Flags(s);
  return f;
}

void WritePresetFormat(NLPreset& preset, const PresetFormat& f) {
  ProjectSettingsBlock s{};
  // Starts from the preset's present contents, so that block fields PresetFormat does not cover
  // survive the rewrite.
  preset.CopyToProjectSettings(s);
  ps::SetWord(s, ps::kCodecType, int32_t(f.codecType));
  ps::SetShort(s, ps::kDepth, f.depth);
  ps::SetWord(s, ps::kSpatialQuality, f.spatialQuality);
  ps::SetWord(s, ps::kSampleRate, int32_t(f.sampleRate));
  ps::SetShort(s, ps::kSampleSize, f.sampleSize);
  ps::SetShort(s, ps::kChannels, f.channels);
  ps::SetWord(s, ps::kRateNumerator, f.rateNumerator);
  ps::SetWord(s, ps::kRateDenominator, f.rateDenominator);
  ps::SetWord(s, ps::kFrameWidth, f.width);
  ps::SetWord(s, ps::kFrameHeight, f.height);
  // The project-format part holds the size a second time: the output picture.
  ps::SetWord(s, ps::kOutputWidth, f.width);
  ps::SetWord(s, ps::kOutputHeight, f.height);
  ps::SetShort(s, ps::kFieldSetting, f.fieldSetting);
  // Only the low byte of the flags is stored.
  s[ps::kFormatFlags] = uint8_t(f.flags);
  // Type and name are saved first and put back after the copy, so the block cannot change them.
  // The name is held in a string of its own, independent of the preset's storage.
  const uint32_t type = preset.GetTypeCode();
  std::string name = preset.GetPresetName();
  preset.CopyFromProjectSettings(s);
  preset.SetTypeCode(type);
  preset.SetPresetName(name.c_str());
}

void SetPresetDescription(NLPreset& preset, const std::string& text) {
  ProjectSettingsBlock s{};
  preset.CopyToProjectSettings(s);
  // Cleared first so that a shorter text leaves nothing of the old one behind; copying at most 255
  // bytes then keeps a zero at the end.
  std::memset(s + kDescriptionOffset, 0, kDescriptionSize);
  std::memcpy(s + kDescriptionOffset, text.data(), std::min(text.size(), kDescriptionSize - 1));
  const uint32_t type = preset.GetTypeCode();
  std::string name = preset.GetPresetName();
  preset.CopyFromProjectSettings(s);
  preset.SetTypeCode(type);
  preset.SetPresetName(name.c_str());
}

std::unique_ptr<NLPreset> MakeDefaultPreset() {
  auto preset = std::make_unique<NLPreset>(kDefaultPresetKind);
  // The member defaults of PresetFormat are the default format.
  WritePresetFormat(*preset, PresetFormat{});
  preset->SetTypeCode(kDefaultPresetKind);
  return preset;
}

std::string BuildPresetDescription(const PresetFormat& f, const std::string& codecName) {
  const bool pal = f.flags & ps::kFlagPAL;
  char line[300];
  std::string text = PresetStringOr(pal ? kStrPresetPAL : kStrPresetNTSC, pal ? "PAL" : "NTSC");
  std::snprintf(line, sizeof line, " (%d x %d)\n", int(f.width), int(f.height));
  text += line;

  // Works in hundredths of a frame: 2997/100 gives x = 2997, whole 29 and hundredths 97, so
  // "29.97"; PAL's 600/24 gives 2500, whole 25 and hundredths 0, so just "25". A zero denominator
  // counts as a rate of 0.
  const double x = f.rateDenominator ? double(f.rateNumerator) / f.rateDenominator * 100.0 : 0.0;
  const int whole = int((x + 0.5) * 0.01);
  const int hundredths = int(x - whole * 100 + 0.5);
  const std::string fps = PresetStringOr(kStrPresetFPS, "fps");
  if (hundredths == 0)
    std::snprintf(line, sizeof line, "%d %s,", whole, fps.c_str());
  else
    std::snprintf(line, sizeof line, "%d.%d %s,", whole, hundredths, fps.c_str());
  text += line;
  unsigned fieldId = f.fieldSetting == 1   ? kStrPresetField1
                     : f.fieldSetting == 2 ? kStrPresetField2
                                           : kStrPresetNoFields;
  text += " " + PresetStringOr(fieldId, "") + "\n";
  if (!codecName.empty()) text += codecName + "\n";
  text += PresetStringOr(kStrPresetAudio, "Audio") + "\n";

  // The shift drops the 16.16 fraction, and y is then in tenths of a kHz: 44100 gives 441, split
  // into 44 and 1 for "44.1"; 48000 gives "48.0".
  const double y = double(f.sampleRate >> 16) * 0.01;
  const int kWhole = int((y + 0.5) * 0.1);
  const int tenths = int(y - kWhole * 10 + 0.5);
  std::snprintf(line, sizeof line, "%d.%d %s\n", kWhole, tenths,
                PresetStringOr(kStrPresetKHz, "kHz").c_str());
  text += line;
  return text;
}

// shipped_ is worked out from folder_, which is declared before it and so is initialised first.
// The program's shipped folder is added only when the user's own preset folder is used; another
// folder given without a shipped one is listed alone.
CPresetsUtils::CPresetsUtils(std::string folder, std::string shippedFolder)
    : folder_(folder.empty() ? GetPresetFolder() : std::move(folder)),
      shipped_(folder_ == GetPresetFolder() && shippedFolder.empty() ? GetShippedPresetFolder()
                                                                      : std::move(shippedFolder)) {
  // Both are the same when there is no user data folder; one scan is then enough.
  if (shipped_ == folder_) shipped_.clear();
  // In a constructor a virtual call reaches this class's version, not an override in a derived
  // class.
  LoadPresetList();
}

CPresetsUtils::~CPresetsUtils() = default;

std::string CPresetsUtils::GetPresetFolder() {
  const std::string data = sys::UserDataFolder();
  // No home folder at all: the presets the program ships are all there is.
  if (data.empty()) return GetShippedPresetFolder();
  return data + "/" + PresetStringOr(kStrPresetFolder, "Presets");
}

std::string CPresetsUtils::GetShippedPresetFolder() {
  std::string base = sys::ShippedDataFolder();
  if (!base.empty() && base.back() != '/') base += '/';
  return base + PresetStringOr(kStrPresetFolder, "Presets");
}

std::string CPresetsUtils::Extension() { return PresetStringOr(kStrPresetExtension, ".mtp"); }

size_t CPresetsUtils::AddFolder(const std::string& folder, bool loadNow) {
  CDirectory dir(folder, PresetStringOr(kStrPresetPattern, "*.mtp"));
  dir.Scan();
  size_t added = 0;
  for (const std::string& name : dir.GetFileList()) {
    // The first folder to list a name keeps it, so the order of the AddFolder calls decides which
    // file stands for it.
    if (std::find(names_.begin(), names_.end(), name) != names_.end()) continue;
    std::unique_ptr<NLPreset> loaded;
    // With loadNow an unreadable file is left out; without it the file is listed unread, and
    // GetPreset finds out later.
    if (loadNow && !LoadPreset(&loaded, name, folder)) continue;
    // The three vectors grow together, since one index serves them all.
    names_.push_back(name);
    folders_.push_back(folder);
    presets_.push_back(std::move(loaded));
    ++added;
  }
  return added;
}

void CPresetsUtils::LoadPresetList() {
  names_.clear();
  folders_.clear();
  presets_.clear();
  // The user's folder is made at the first look, so that a preset can be
  // saved into it.
  sys::MakeUserFolder(folder_);
  AddFolder(folder_, false);
  if (!shipped_.empty()) AddFolder(shipped_, false);
}

bool CPresetsUtils::LoadPreset(std::unique_ptr<NLPreset>* out, const std::string& fileName,
                               const std::string& folder) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += fileName;
  // A CTCLException and a null result both come back as false; other exceptions pass through to
  // the caller.
  try {
    NLPresetFile file(path);
    *out = file.LoadPreset();
    return *out != nullptr;
  } catch (const CTCLException&) {
    return false;
  }
}

NLPreset* CPresetsUtils::GetPreset(size_t index) {
  if (index >= names_.size()) return nullptr;
  if (!presets_[index]) {
    std::unique_ptr<NLPreset> loaded;
    // A failure is not remembered, so the next call tries the file again.
    if (!LoadPreset(&loaded, names_[index], folders_[index])) return nullptr;
    presets_[index] = std::move(loaded);
  }
  return presets_[index].get();
}

void CPresetsUtils::RescanPresetFolder() {
  // A preset saved under a shipped preset's name now stands for it.
  for (size_t i = 0; i < names_.size(); ++i) {
    // Already the user's own entry; only names still standing for a shipped file can be taken
    // over.
    if (folders_[i] == folder_) continue;
    struct stat st {};
    if (::stat((folder_ + "/" + names_[i]).c_str(), &st) != 0) continue;
    std::unique_ptr<NLPreset> loaded;
    if (!LoadPreset(&loaded, names_[i], folder_)) continue;
    if (current_ == presets_[i].get()) current_ = loaded.get();
    folders_[i] = folder_;
    // Kept: a dialog may still hold the preset it showed.
    retired_.push_back(std::move(presets_[i]));
    presets_[i] = std::move(loaded);
  }
  // AddFolder skips names already listed, which is why the loop above handles the taken-over ones
  // itself.
  AddFolder(folder_, true);
}

void CPresetsUtils::ApplyPreset(ProjectSettingsBlock& settings) {
  if (current_) current_->CopyToProjectSettings(settings);
}

void CPresetsUtils::SetCurrentPreset(NLPreset* preset) {
  current_ = preset;
  // Null only clears the current preset; nothing is handed to the media engine.
  if (preset) MediaEngine().PushStandardCompressionSettings(*preset);
}
