/*
 * Tries the environment first, then the link /proc/self/exe, whose folder gives way to the library
 * folder beside it when that one is there and resolves to a real path.
 */
#include "system/ProgramFolder.h"
#include "system/Paths.h"

#include "system/UserFolders.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sys {

namespace {
std::string TrimmedFolder(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}
}  // namespace

std::string ProgramFolder() {
  if (const char* env = std::getenv("MONTAQ_APP_DIR"); env && *env) return TrimmedFolder(env);
  std::vector<char> buf(4096);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    // readlink cuts a long target short without an error, so a buffer filled to the brim may hold
    // only part of it: it is doubled, up to 1 MiB, and read again.
    if (size_t(n) < buf.size()) {
      const std::string folder = FolderOrEmpty(std::string(buf.data(), size_t(n)));
      if (folder.empty() || folder == "/") return folder;
      // An installed program keeps its libraries and modules apart from
      // the executable.
      const std::string installed = folder + "/" + kInstalledLibraryFolder;
      struct stat st {};
      if (::stat(installed.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        char real[PATH_MAX];
        if (::realpath(installed.c_str(), real) != nullptr) return TrimmedFolder(real);
      }
      return folder;
    }
    if (buf.size() >= (1u << 20)) return {};
    buf.resize(buf.size() * 2);
  }
}

}  // namespace sys
