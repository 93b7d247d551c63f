#pragma once
// The settings that belong to one project: the video format it was made
// for, its media folder and the folders searched for media, the layouts of
// the project and sequencer windows, and a small render block.
//
// The 892-byte settings block is stored as it is. Its media folder (bytes
// 84 to 345) holds, in our encoding: a 16-bit little-endian tag at 84 (1
// when a folder is set, else 0), the 16-bit little-endian byte length of the
// folder's absolute path at 86, and the path's bytes from 88 on (at most 258,
// zero-filled after it). A folder whose path is longer is not kept in the
// block; the alias stored beside it carries it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/NLOMFObject.h"
#include "model/NLPreset.h"
#include "toolbox/FileSpec.h"

constexpr size_t kSequencerBlockSize = 48;
constexpr size_t kProjectWindowBlockSize = 38;
constexpr size_t kRenderBlockSize = 12;
constexpr size_t kMediaFolderOffset = 84;
constexpr size_t kMediaFolderSize = 262;
constexpr size_t kMediaFolderPathMax = kMediaFolderSize - 4;
constexpr long kStrPreferencesSection = 19021;

class NLProjectPreferences : public NLOMFObject {
 public:
  NLProjectPreferences();

  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;

  void SetFormat(const uint8_t (&format)[84]);
  void GetFormat(uint8_t (&format)[84]) const;
  void SetRenderPrefs(const uint8_t (&block)[kRenderBlockSize]);
  void GetRenderPrefs(uint8_t (&block)[kRenderBlockSize]) const;
  // False when the folder does not exist (or its path does not fit).
  bool SetMediaFolder(const std::string& folder);
  // The own folder when it exists, else the program's work folder, else the
  // current folder.
  std::string GetMediaFolder() const;
  std::string GetStoredMediaFolder() const;
  bool HasMediaFolder() const;
  void SetSpecList(const std::vector<std::string>& folders) { specList_ = folders; }
  const std::vector<std::string>& GetSpecList() const { return specList_; }
  bool SetMediaFolderFromAlias(const std::vector<uint8_t>& alias);
  // An alias record of the media folder; empty when none can be made.
  std::vector<uint8_t> MakeMediaFolderAlias() const;
  void SetFrameRecord(const uint8_t (&record)[20]);
  void GetFrameRecord(uint8_t (&record)[20]) const;
  void ClearFrameRecord();
  void SetFirstName(const char* name);
  std::string GetFirstName() const;
  void SetSecondName(const char* name);
  std::string GetSecondName() const;
  // Keeps the media folder set by the user.
  void SetSettings(const uint8_t (&settings)[kSettingsBlockSize]);
  void GetSettings(uint8_t (&settings)[kSettingsBlockSize]) const;
  const uint8_t* Settings() const { return settings_; }
  void SetTail(const uint8_t (&tail)[12]);
  void GetTail(uint8_t (&tail)[12]) const;
  std::unique_ptr<NLPreset> MakePreset() const;
  void SetFromPreset(const NLPreset& preset);
  void SettingsChanged();

  void GetSequencerBlock(uint8_t (&block)[kSequencerBlockSize]) const;
  void SetSequencerBlock(const uint8_t (&block)[kSequencerBlockSize]);
  void GetProjectWindowBlock(uint8_t (&block)[kProjectWindowBlockSize]) const;
  void SetProjectWindowBlock(const uint8_t (&block)[kProjectWindowBlockSize]);
  void SetSequencerDefaults();
  void SetProjectWindowDefaults();
  void SetRenderDefaults();
  bool MediaFolderSet() const { return mediaFolderSet_; }

  // 32-bit little-endian words of the settings block.
  int32_t SettingsWord(size_t offset) const;
  void SetSettingsWord(size_t offset, int32_t value);

 private:
  uint8_t settings_[kSettingsBlockSize] = {};
  std::vector<std::string> specList_;
  uint8_t sequencer_[kSequencerBlockSize] = {};
  uint8_t projectWindow_[kProjectWindowBlockSize] = {};
  uint8_t render_[kRenderBlockSize] = {};
  bool mediaFolderSet_ = false;
};
