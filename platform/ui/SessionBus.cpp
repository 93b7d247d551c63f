/*
 * Decides whether a D-Bus session bus can be found or launched, and marks it disabled in the
 * environment if not. The checks go from cheap to broad: a given address, the user's socket, then
 * a launcher program in the given folder or along the path.
 */
#include "ui/SessionBus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace ui {
namespace {

// Uses lstat, so a symbolic link does not count even if it leads to a socket.
bool UsersSocket(const std::string& file) {
  struct stat st {};
  return lstat(file.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == getuid();
}

bool Runnable(const std::string& folder) {
  if (folder.empty()) return false;
  const std::string file = folder + "/dbus-launch";
  struct stat st {};
  return stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0;
}

}  // namespace

bool SessionBusReachable(const char* address, const char* runtimeFolder, const char* path,
                         const std::string& launcherFolder) {
  if (address != nullptr) return true;
  if (runtimeFolder != nullptr && *runtimeFolder != 0 &&
      UsersSocket(std::string(runtimeFolder) + "/bus"))
    return true;
  if (Runnable(launcherFolder)) return true;
  // The launcher is looked for as the C library looks for a program.
  std::string_view folders = path != nullptr ? path : "/bin:/usr/bin";
  // For example, "/a::/b" tries "/a", then ".", then "/b"; the last entry has no colon and ends
  // the search.
  for (;;) {
    const size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    // An empty entry is the current folder.
    if (Runnable(folder.empty() ? std::string(".") : std::string(folder))) return true;
    if (colon == std::string_view::npos) return false;
    folders.remove_prefix(colon + 1);
  }
}

bool NoteUnreachableSessionBus() {
  if (SessionBusReachable(std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR"),
                          std::getenv("PATH")))
    return false;
  // True only when the variable was written here.
  return setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0) == 0;
}

}  // namespace ui
