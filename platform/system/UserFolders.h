#pragma once
// Where the program keeps the user's files on this system, and where the
// files it ships with lie.
//
// - The user's data folder ($XDG_DATA_HOME/montaq, by default
//   ~/.local/share/montaq) holds the presets the user makes and the work
//   folder of renders and captures.
// - The user's cache folder ($XDG_CACHE_HOME/montaq, by default
//   ~/.cache/montaq) holds temporary files.
// - The shipped data folder holds what the program comes with (the ready
//   presets), read-only: share/montaq beside the install tree's bin folder,
//   or the program folder itself when the program runs from its build.
#include <string>

namespace sys {

// The relative way from the executable's folder of an installed program to
// the folder of its libraries and modules, and to its shipped data.
constexpr char kInstalledLibraryFolder[] = "../lib/montaq";
constexpr char kInstalledDataFolder[] = "../share/montaq";

// No trailing '/'. Empty when neither the variable nor a home folder is
// known. The folders are not made here.
std::string UserDataFolder();
std::string UserCacheFolder();

// Makes `folder` with the folders on its way (mode 0700 for new ones, as
// the user's private folders are); true when it is there afterwards.
bool MakeUserFolder(const std::string& folder);

// The folder of shipped data (see above); no trailing '/'.
std::string ShippedDataFolder();

}  // namespace sys
