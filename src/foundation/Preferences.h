#pragma once
// Preference values by string id, kept in the user's settings store under
//   Software \ <registry key> \ <profile name> \ <section>
// The name of a value is the text of a string id. Reads try three sections
// in turn (the current one, then those named by strings kStrPrefSectionOlder and
// kStrPrefSectionOldest), so values that earlier versions wrote under older section names are still
// found; writes always go to the current section.
#include <string>

#include "system/SettingsStore.h"

// Older section names, tried after the current one.
constexpr unsigned kStrPrefSectionOlder = 19101;
constexpr unsigned kStrPrefSectionOldest = 19100;

// Where the profile lives. The application sets this once at start-up;
// until then the maker's key and the program's name are used.
void SetPreferenceProfile(const std::string& registryKey, const std::string& profileName);
std::string PreferenceRegistryKey();
std::string PreferenceProfileName();

// Loads the three section names: the text of sectionId, then those of
// kStrPrefSectionOlder and kStrPrefSectionOldest. A section whose string is missing is the profile
// key itself.
void InitPreferenceSections(unsigned sectionId);

// The integer named by the text of nameId in the first section that holds
// it as an integer; defaultValue when none does.
long GetPrefInt(unsigned nameId, long defaultValue);
// The same for texts; empty when no section holds one.
void GetPrefString(std::string* out, unsigned nameId);
void GetPrefStringByName(std::string* out, const char* name);
inline std::string GetPrefString(unsigned nameId) {
  std::string s;
  GetPrefString(&s, nameId);
  return s;
}

// The text shown when a preference cannot be saved (%s: its name).
constexpr unsigned kStrPrefNotSaved = 19105;

// Writes to the current section (created when missing). A preference that
// cannot be stored keeps its old value, and the user is told: once, for the
// first of a run of failed writes (a write that succeeds ends the run).
void WritePrefInt(unsigned nameId, long value);
void WritePrefString(unsigned nameId, const char* text);
void WritePrefStringByName(const char* name, const char* text);
void DeletePrefValue(const char* name);

// The key of a section of the profile, created with the keys above it when
// `create` is set; a key that is not open (IsOpen() false) when it cannot be
// had. An empty section name stands for the profile key itself.
sys::SettingsKey OpenPrefSectionKey(const char* section, bool create = true);

// Forgets the sections and the profile location (for tests).
void ResetPreferenceState();
