#pragma once
// The user's settings: a tree of keys with named values (32-bit integers
// and strings), addressed by key paths with '\' separators such as
// "Software\Nordix, Inc.\DV Shared". Key and value names match without
// regard to ASCII case and keep the case they were first written with.
//
// On disk: one INI file per top key in the settings folder ("Software" ->
// software.ini), one section per key holding values, named by the key's
// whole path:
//
//   [Software\Nordix, Inc.\DV Shared]
//   NTSC=int:1
//   Capture Folder=str:/home/me/Video
//
// Each file is read once and kept; it is read again only when it is no
// longer the file that was read (another process replaced or changed it).
// Every change rewrites its file atomically (a temporary file in the same
// folder, flushed to disk, then renamed over the old one), so a crash at any
// point leaves either the old file or the new one, never a torn one.
#include <cstdint>
#include <string>
#include <vector>

#include "system/Files.h"  // the result codes

namespace sys {

// The settings folder: $MONTAQ_CONFIG_HOME, else $XDG_CONFIG_HOME/montaq,
// else ~/.config/montaq; or what SetSettingsRoot gave.
std::string SettingsRoot();
void SetSettingsRoot(const std::string& folder);
void ResetSettingsRoot();

enum class SettingType { None, Integer, String };

// An open key. Results are the codes of Files.h: kFileNotFound for a missing
// key or value, kInvalidData for a value of the other type, kBadPathname for
// a malformed key path, kInvalidParameter for a bad name.
class SettingsKey {
 public:
  SettingsKey() = default;
  bool IsOpen() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }

  uint32_t GetInt(const std::string& name, int32_t* value) const;
  uint32_t GetString(const std::string& name, std::string* value) const;
  SettingType TypeOf(const std::string& name) const;  // None when absent
  uint32_t SetInt(const std::string& name, int32_t value);
  uint32_t SetString(const std::string& name, const std::string& value);
  uint32_t DeleteValue(const std::string& name);

  // Value names in the order they were first written; subkey names sorted.
  uint32_t ValueNames(std::vector<std::string>* names) const;
  uint32_t SubkeyNames(std::vector<std::string>* names) const;

  uint32_t OpenSubkey(const std::string& relativePath, SettingsKey* out) const;
  uint32_t CreateSubkey(const std::string& relativePath, SettingsKey* out) const;

 private:
  friend uint32_t OpenSettingsKey(const std::string&, SettingsKey*);
  friend uint32_t CreateSettingsKey(const std::string&, SettingsKey*);
  std::string path_ = {};  // normalised: components joined by single '\'
};

// Opens an existing key (kFileNotFound when absent), or opens it and creates
// it (with the keys above it) when absent.
uint32_t OpenSettingsKey(const std::string& path, SettingsKey* key);
uint32_t CreateSettingsKey(const std::string& path, SettingsKey* key);

// Test hook: make the next saves stop as a crash would, leaving the
// temporary file behind and the settings file untouched; or have the sync
// of the folder after the rename fail.
enum class SettingsCrashPoint { None, DuringWrite, BeforeRename, FolderSyncFails };
void SetSettingsCrashPointForTests(SettingsCrashPoint point);

// How many times a settings file has been read from disk in this process.
uint64_t SettingsFileReads();

}  // namespace sys
