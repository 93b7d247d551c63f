// Temporary movie files: "r-tempMovie<n>.tmp" in the folder "Nordix Temp
// Items" of the work folder, numbered by one counter for the whole process
// and deleted together when rendering ends. Each process keeps its files in
// a folder of its own there (named by its process number): two programs
// sharing a work folder (two editors, or a tool beside one) would otherwise
// write, and delete, each other's "r-tempMovie1.tmp".
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/CPSPreferences.h"
#include "foundation/Failure.h"
#include "media/movie/MovieUtilities.h"

namespace {

constexpr const char* kTempFolderName = "Nordix Temp Items";
constexpr OSType kCreator = FOUR_CHAR("MNTQ");

// The number the next file takes; 1 while none exists.
int16_t gTempCounter = 1;
std::string gTempFolder;

std::string TempFileName(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "r-tempMovie%d.tmp", n);
  return name;
}

// The work folder the settings name (the system's temporary folder when
// the program has no preferences, as in tools and tests).
std::string WorkFolder() {
  if (gPreferences) {
    FSSpec spec;
    gPreferences->GetWorkFolderSpec(&spec);
    std::string path;
    const OSErr err = FSSpecToPath(spec, &path);
    if (err != noErr && err != fnfErr) FailWithError(err);
    return path;
  }
  std::error_code ec;
  const std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
  if (ec) FailWithError(dirNFErr);
  return tmp.string();
}

}  // namespace

std::string TempItemsFolder() {
  const std::filesystem::path folder =
      std::filesystem::path(WorkFolder()) / kTempFolderName / std::to_string(long(getpid()));
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder, ec)) FailWithError(dirNFErr);
  return folder.string();
}

Movie MakeTempMovieFile(FSSpec* spec, int16_t* refNum) {
  if (gTempCounter <= 1 || gTempFolder.empty()) gTempFolder = TempItemsFolder();
  if (gTempCounter == INT16_MAX) FailWithError(tmfoErr);
  const int n = gTempCounter++;
  FSSpec file;
  // The file is not there yet: "not found" still gives its file record.
  const OSErr specErr =
      PathToFSSpec((std::filesystem::path(gTempFolder) / TempFileName(n)).string(), &file);
  if (specErr != noErr && specErr != fnfErr) FailWithError(specErr);
  int16_t ref = 0;
  Movie movie = nullptr;
  FailIfError(CreateMovieFile(&file, kCreator, 0, createMovieFileDeleteCurFile, &ref, &movie));
  if (spec) *spec = file;
  if (refNum) {
    *refNum = ref;
  } else {
    // The movie writes its samples to the file by name; the reference is
    // only needed to store its movie atom.
    CloseMovieFile(ref);
  }
  return movie;
}

void DeleteTempMovieFiles() {
  if (gTempCounter <= 1) return;
  OSErr first = noErr;
  while (gTempCounter > 1) {
    --gTempCounter;
    FSSpec file;
    OSErr err =
        PathToFSSpec((std::filesystem::path(gTempFolder) / TempFileName(gTempCounter)).string(),
                     &file);
    if (err == noErr || err == fnfErr) err = DeleteMovieFile(&file);
    // One file already gone does not keep the others.
    if (err != noErr && err != fnfErr && first == noErr) first = err;
  }
  std::error_code ec;
  std::filesystem::remove(gTempFolder, ec);
  // The shared folder goes with the last process's files (not while
  // another's are in it).
  std::filesystem::remove(std::filesystem::path(gTempFolder).parent_path(), ec);
  gTempFolder.clear();
  FailIfError(first);
}
