/*
 * Works out the user's data and cache folders from the XDG variables or the home folder, makes
 * such folders on request, and finds the shipped data from where the executable lies, with the
 * program folder as the fallback.
 */
#include "system/UserFolders.h"
#include "system/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "system/Files.h"
#include "system/ProgramFolder.h"

namespace sys {

namespace {

std::string HomeFolder() {
  if (const char* v = std::getenv("HOME"); v && *v) return v;
  if (struct passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return {};
}

// $<variable>/montaq, or <home>/<fallback>/montaq. The base directory rules
// ignore a relative value.
std::string XdgFolder(const char* variable, const char* fallback) {
  if (const char* v = std::getenv(variable); v && v[0] == '/') {
    std::string base = v;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // A base of "/" is dropped so the answer is "/montaq", not "//montaq"; "/data//" gives
    // "/data/montaq".
    return (base == "/" ? "" : base) + "/montaq";
  }
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  return home + "/" + fallback + "/montaq";
}

// The executable's own folder (ProgramFolder may name the library folder).
std::string ExecutableFolder() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  const std::string folder = FolderOrEmpty(std::string(buffer, size_t(n)));
  return folder == "/" ? std::string() : folder;
}

}  // namespace

std::string UserDataFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

std::string UserCacheFolder() { return XdgFolder("XDG_CACHE_HOME", ".cache"); }

bool MakeUserFolder(const std::string& folder) {
  if (folder.empty()) return false;
  // Makes each prefix in turn, parents first: "/a/b" makes "/a", then "/a/b". Starting at 1 passes
  // over the root slash.
  for (size_t i = 1; i <= folder.size(); ++i) {
    if (i != folder.size() && folder[i] != '/') continue;
    const std::string part = folder.substr(0, i);
    // EEXIST also comes up when a plain file has the name, so the check after the loop decides.
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return FolderExists(folder);
}

std::string ShippedDataFolder() {
  const std::string exe = ExecutableFolder();
  if (!exe.empty()) {
    const std::string installed = exe + "/" + kInstalledDataFolder;
    if (FolderExists(installed)) return installed;
  }
  return ProgramFolder();
}

}  // namespace sys
