#include "foundation/CPSPreferences.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>

#include "foundation/AppStrings.h"
#include "foundation/Failure.h"
#include "foundation/Preferences.h"
#include "foundation/Utilities.h"
#include "system/Files.h"
#include "system/UserFolders.h"

CPSPreferences* gPreferences = nullptr;

namespace {

CPSPreferences::WorkFolderChooser& WorkFolderChooserSlot() {
  static CPSPreferences::WorkFolderChooser chooser;
  return chooser;
}

// The value name of the media-folder entry n: the text of kPrefMediaFolderEntry followed by n.
std::string FolderEntryName(long n) {
  return LoadAppString(long(kPrefMediaFolderEntry)) + std::to_string(n);
}

// The length of the stored media-folder list; a damaged count is not
// trusted further than kMaxMediaFolderEntries.
long StoredFolderCount() {
  return std::min(GetPrefInt(kPrefMediaFolderCount, 0), kMaxMediaFolderEntries);
}

}  // namespace

CPSPreferences::CPSPreferences() : itsFolderList(std::make_unique<NLFSSpecArray>()) {}

CPSPreferences::~CPSPreferences() = default;

void CPSPreferences::SetLiveOutputMode(long mode) {
  itsMode = int32_t(mode);
  switch (mode) {
    case 0:
      itsModeFlagA = 0;
      itsModeFlagB = 0;
      break;
    case 1:
      itsModeFlagA = 0;
      itsModeFlagB = 1;
      break;
    case 2:
      itsModeFlagA = 1;
      itsModeFlagB = 0;
      break;
    default:  // not a mode the page offers: the flags stay as they are
      break;
  }
}

void CPSPreferences::SetCaptureSound(long mode) {
  itsCaptureSound = mode >= 1 && mode <= 9 ? int32_t(mode) : 2;
}

void CPSPreferences::Load() {
  itsPlaybackA = int32_t(GetPrefInt(kPrefPlaybackA, itsPlaybackA));
  itsPlaybackC = int32_t(GetPrefInt(kPrefPlaybackC, itsPlaybackC));
  itsPlaybackD = int32_t(GetPrefInt(kPrefPlaybackD, itsPlaybackD));
  itsPlaybackB = int16_t(GetPrefInt(kPrefPlaybackB, itsPlaybackB));
  itsPlaybackFlag = uint8_t(GetPrefInt(kPrefPlaybackFlag, itsPlaybackFlag));
  itsLiveOutput1 = uint8_t(GetPrefInt(kPrefLiveOutput1, itsLiveOutput1));
  itsLiveOutput2 = uint8_t(GetPrefInt(kPrefLiveOutput2, itsLiveOutput2));
  itsLiveOutput3 = uint8_t(GetPrefInt(kPrefLiveOutput3, itsLiveOutput3));
  itsDraftFrameSkip = int32_t(GetPrefInt(kPrefDraftFrameSkip, itsDraftFrameSkip));
  itsCaptureChoice1 = int32_t(GetPrefInt(kPrefCaptureChoice1, itsCaptureChoice1));
  itsCaptureChoice2 = int32_t(GetPrefInt(kPrefCaptureChoice2, itsCaptureChoice2));
  itsCaptureChoice3 = int32_t(GetPrefInt(kPrefCaptureChoice3, itsCaptureChoice3));
  itsCaptureNumber1 = int32_t(GetPrefInt(kPrefCaptureNumber1, itsCaptureNumber1));
  itsCaptureNumber2 = int32_t(GetPrefInt(kPrefCaptureNumber2, itsCaptureNumber2));
  itsCaptureFlag = uint8_t(GetPrefInt(kPrefCaptureFlag, itsCaptureFlag));
  itsCaptureLevel = int32_t(GetPrefInt(kPrefCaptureLevel, itsCaptureLevel));
  itsCaptureCheck = int32_t(GetPrefInt(kPrefCaptureCheck, itsCaptureCheck));
  SetCaptureSound(GetPrefInt(kPrefCaptureSound, itsCaptureSound));
  SetLiveOutputMode(GetPrefInt(kPrefLiveOutputMode, itsMode));

  GetPrefString(&itsWorkFolder, kPrefWorkFolder);
  try {
    CheckWorkFolder();
  } catch (const CTCLException&) {
    itsWorkFolder.clear();
  }
  LoadFolderList();
}

void CPSPreferences::Save() {
  WritePrefInt(kPrefPlaybackA, itsPlaybackA);
  WritePrefInt(kPrefPlaybackC, itsPlaybackC);
  WritePrefInt(kPrefPlaybackD, itsPlaybackD);
  WritePrefInt(kPrefPlaybackB, itsPlaybackB);
  WritePrefInt(kPrefPlaybackFlag, itsPlaybackFlag);
  WritePrefInt(kPrefLiveOutput1, itsLiveOutput1);
  WritePrefInt(kPrefLiveOutput2, itsLiveOutput2);
  WritePrefInt(kPrefLiveOutput3, itsLiveOutput3);
  WritePrefInt(kPrefDraftFrameSkip, itsDraftFrameSkip);
  WritePrefInt(kPrefCaptureChoice1, itsCaptureChoice1);
  WritePrefInt(kPrefCaptureChoice2, itsCaptureChoice2);
  WritePrefInt(kPrefCaptureChoice3, itsCaptureChoice3);
  WritePrefInt(kPrefCaptureNumber1, itsCaptureNumber1);
  WritePrefInt(kPrefCaptureNumber2, itsCaptureNumber2);
  WritePrefInt(kPrefCaptureFlag, itsCaptureFlag);
  WritePrefInt(kPrefCaptureLevel, itsCaptureLevel);
  WritePrefInt(kPrefCaptureCheck, itsCaptureCheck);
  WritePrefInt(kPrefCaptureSound, itsCaptureSound);
  WritePrefInt(kPrefLiveOutputMode, itsMode);

  if (sys::FolderExists(itsWorkFolder)) WritePrefString(kPrefWorkFolder, itsWorkFolder.c_str());
  SaveFolderList();
}

void CPSPreferences::LoadFolderList() {
  itsFolderList = std::make_unique<NLFSSpecArray>();
  GetPrefString(&itsMediaFolder, kPrefMediaFolder);
  if (LoadAppString(long(kPrefMediaFolderEntry)).empty()) return;  // no names for the entries
  const long count = StoredFolderCount();
  for (long i = 1; i <= count; ++i) {
    std::string path;
    GetPrefStringByName(&path, FolderEntryName(i).c_str());
    // A folder that is gone is dropped from the list. Its stored entry
    // stays until the next save renumbers the list: a program that ends
    // without saving must not lose the user's folders.
    if (path.empty() || PathExists(path.c_str()) != 0) continue;
    FSSpec spec;
    MakeFileSpecFromPath(path, &spec);
    itsFolderList->AddSpec(spec);
  }
}

void CPSPreferences::SaveFolderList() {
  WritePrefString(kPrefMediaFolder, itsMediaFolder.c_str());
  if (LoadAppString(long(kPrefMediaFolderEntry)).empty()) return;  // no names for the entries
  const long stored = StoredFolderCount();

  const long count = itsFolderList->GetCount();
  for (long i = 1; i <= count; ++i) {
    FSSpec spec;
    itsFolderList->GetSpec(i, &spec);
    WritePrefStringByName(FolderEntryName(i).c_str(), FSSpecPath(spec).c_str());
  }
  // Entries of a longer list saved before are removed, so the stored list
  // is exactly this one.
  for (long i = count + 1; i <= stored; ++i) DeletePrefValue(FolderEntryName(i).c_str());
  WritePrefInt(kPrefMediaFolderCount, count);
}

void CPSPreferences::SetFolderList(const NLFSSpecArray* list) {
  itsFolderList = list ? std::make_unique<NLFSSpecArray>(*list) : std::make_unique<NLFSSpecArray>();
}

void CPSPreferences::CheckWorkFolder() {
  if (sys::FolderExists(itsWorkFolder)) return;

  // The work folder of renders and captures is the user's, under the
  // user's data folder: the program's own folder may not be writable.
  const std::string dataFolder = sys::UserDataFolder();
  const std::string name = LoadAppString(long(kStrWorkFolderName));
  const std::string folder = dataFolder + "/" + (name.empty() ? std::string("Work") : name);
  int error = ENOENT;
  if (!dataFolder.empty()) {
    if (sys::MakeUserFolder(folder)) {
      itsWorkFolder = folder;
      return;
    }
    error = errno ? errno : EIO;
  }
  // The user is told, and chooses where renders and captures go.
  if (WorkFolderChooserSlot()) {
    const std::string chosen = WorkFolderChooserSlot()(folder, error);
    if (!chosen.empty() && sys::FolderExists(chosen)) {
      itsWorkFolder = chosen;
      return;
    }
  }
  Failure(kErrNoWorkFolder, 0);
}

void CPSPreferences::SetWorkFolderChooser(WorkFolderChooser chooser) {
  WorkFolderChooserSlot() = std::move(chooser);
}

bool CPSPreferences::GetWorkFolderSpec(FSSpec* spec) {
  CheckWorkFolder();
  MakeFileSpecFromPath(itsWorkFolder, spec);
  return true;
}

void CPSPreferences::SetWorkFolderFromSpec(const FSSpec* spec) {
  if (spec) itsWorkFolder = FSSpecPath(*spec);
}

long CPSPreferences::PathExists(const char* path) {
  struct stat st {};
  return (path && *path && ::stat(path, &st) == 0) ? 0 : -1;
}
