#include "foundation/Preferences.h"

#include <climits>
#include <cstdint>

#include "foundation/AppStrings.h"
#include "foundation/Failure.h"

namespace {

const char kDefaultRegistryKey[] = "Nordix, Inc.";
const char kDefaultProfileName[] = "Montaq";

std::string gRegistryKey = kDefaultRegistryKey;
std::string gProfileName = kDefaultProfileName;

// The current section, then the two older ones.
constexpr int kSectionCount = 3;
std::string gSections[kSectionCount] = {};

std::string ProfilePath() { return "Software\\" + gRegistryKey + "\\" + gProfileName; }

// The settings store keeps 32-bit integers; a wider value keeps its low
// 32 bits, as the registry's 4-byte values did.
int32_t ToStored(long value) { return int32_t(uint32_t(static_cast<unsigned long>(value))); }

}  // namespace

void SetPreferenceProfile(const std::string& registryKey, const std::string& profileName) {
  gRegistryKey = registryKey;
  gProfileName = profileName;
}

std::string PreferenceRegistryKey() { return gRegistryKey; }
std::string PreferenceProfileName() { return gProfileName; }

void InitPreferenceSections(unsigned sectionId) {
  gSections[0] = LoadAppString(long(sectionId));
  gSections[1] = LoadAppString(long(kStrPrefSectionOlder));
  gSections[2] = LoadAppString(long(kStrPrefSectionOldest));
}

sys::SettingsKey OpenPrefSectionKey(const char* section, bool create) {
  std::string path = ProfilePath();
  if (section && *section) path += std::string("\\") + section;
  sys::SettingsKey key;
  const uint32_t err =
      create ? sys::CreateSettingsKey(path, &key) : sys::OpenSettingsKey(path, &key);
  if (err != sys::kNoError) return sys::SettingsKey();
  return key;
}

long GetPrefInt(unsigned nameId, long defaultValue) {
  const std::string name = LoadAppString(long(nameId));
  if (name.empty()) return defaultValue;
  for (const std::string& section : gSections) {
    // Reading never creates keys: a missing section simply has no value.
    const sys::SettingsKey key = OpenPrefSectionKey(section.c_str(), false);
    int32_t value = 0;
    if (key.IsOpen() && key.GetInt(name, &value) == sys::kNoError) return value;
  }
  return defaultValue;
}

void GetPrefStringByName(std::string* out, const char* name) {
  if (!out) return;
  out->clear();
  if (!name || !*name) return;
  for (const std::string& section : gSections) {
    const sys::SettingsKey key = OpenPrefSectionKey(section.c_str(), false);
    if (key.IsOpen() && key.GetString(name, out) == sys::kNoError) return;
    out->clear();
  }
}

void GetPrefString(std::string* out, unsigned nameId) {
  if (!out) return;
  const std::string name = LoadAppString(long(nameId));
  GetPrefStringByName(out, name.c_str());
}

namespace {

// Set once a failed write has been shown, until a write succeeds again: a
// full disk at the end of a session costs the user one box, not one for
// every preference.
bool gFailureShown = false;

// Notes how a write of the preference `name` went; a failure is shown.
void NoteWrite(uint32_t error, const std::string& name) {
  if (error == sys::kNoError) {
    gFailureShown = false;
    return;
  }
  if (gFailureShown) return;
  gFailureShown = true;
  std::string format = LoadAppString(long(kStrPrefNotSaved));
  if (format.empty()) format = "The preference \"%s\" could not be saved.";
  CurrentErrorAlertSink()->ShowErrorBox(FormatWithOneString(format, name), long(error), 1, false);
}

// The current section's key, made when missing; the store's error, if any.
uint32_t CurrentSectionKey(sys::SettingsKey* key) {
  std::string path = ProfilePath();
  if (!gSections[0].empty()) path += "\\" + gSections[0];
  return sys::CreateSettingsKey(path, key);
}

}  // namespace

void WritePrefInt(unsigned nameId, long value) {
  const std::string name = LoadAppString(long(nameId));
  if (name.empty()) return;
  sys::SettingsKey key;
  uint32_t error = CurrentSectionKey(&key);
  if (error == sys::kNoError) error = key.SetInt(name, ToStored(value));
  NoteWrite(error, name);
}

void WritePrefStringByName(const char* name, const char* text) {
  if (!name || !*name) return;
  sys::SettingsKey key;
  uint32_t error = CurrentSectionKey(&key);
  if (error == sys::kNoError) error = key.SetString(name, text ? text : "");
  NoteWrite(error, name);
}

void WritePrefString(unsigned nameId, const char* text) {
  const std::string name = LoadAppString(long(nameId));
  WritePrefStringByName(name.c_str(), text);
}

void DeletePrefValue(const char* name) {
  if (!name || !*name) return;
  sys::SettingsKey key = OpenPrefSectionKey(gSections[0].c_str(), false);
  if (!key.IsOpen()) return;
  const uint32_t error = key.DeleteValue(name);
  // A value that was not there is deleted all the same.
  NoteWrite(error == sys::kFileNotFound ? sys::kNoError : error, name);
}

void ResetPreferenceState() {
  gRegistryKey = kDefaultRegistryKey;
  gProfileName = kDefaultProfileName;
  for (std::string& s : gSections) s.clear();
  gFailureShown = false;
}
