#pragma once
// A named set of project settings a user picks when making a project, and
// the file that holds one.
#include <cstdint>
#include <memory>
#include <string>

#include "model/NLOMFFile.h"
#include "model/NLOMFObject.h"

constexpr size_t kSettingsBlockSize = 892;
constexpr uint32_t kPresetType = 0x4E4C5032;  // 'NLP2'
constexpr long kStrDefaultPresetName = 19001;

class NLPreset : public NLOMFObject {
 public:
  NLPreset();
  explicit NLPreset(uint32_t typeCode);
  // Copies the preset's parts of a project settings block.
  explicit NLPreset(const uint8_t (&settings)[kSettingsBlockSize]);

  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;

  void SetTypeCode(uint32_t type) { typeCode_ = type; }
  uint32_t GetTypeCode() const { return typeCode_; }
  // From a settings block into this preset.
  void CopyFromProjectSettings(const uint8_t (&settings)[kSettingsBlockSize]);
  // From this preset into a settings block.
  void CopyToProjectSettings(uint8_t (&settings)[kSettingsBlockSize]) const;
  void CopyRenderOptions(uint8_t (&out)[84]) const;

  const char* GetPresetName() const { return presetName_; }
  void SetPresetName(const char* name);
  const char* GetDescription() const { return description_; }
  const char* GetUserDescription() const { return userDescription_; }

 private:
  uint8_t renderOptions_[84] = {};
  char description_[256] = {};
  char presetName_[64] = {};
  char userDescription_[256] = {};
  uint8_t studioSettings_[12] = {};
  uint8_t sizeSettings_[20] = {};
  uint32_t typeCode_ = kPresetType;
};

class NLPresetFile : public NLOMFFile {
 public:
  explicit NLPresetFile(const std::string& path) { SetFileName(path); }
  // Writes a new preset file (replacing one of that name).
  void SavePreset(NLPreset& preset);
  std::unique_ptr<NLPreset> LoadPreset();
};
