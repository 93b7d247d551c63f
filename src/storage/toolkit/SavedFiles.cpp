/*
 * Works out which file a save really replaces, whether it may, and how the new file is named and
 * given its attributes. Names are split at the last separator with the separator kept on the
 * folder part, so folder and leaf can be joined again by plain concatenation, and a bare name has
 * an empty folder. The functions share no state; results depend on the file system at the moment
 * of the call.
 */
#include "storage/toolkit/SavedFiles.h"
#include "system/PartFiles.h"
#include "system/Paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace omtk {

namespace {

void SplitPath(const std::string& path, std::string* folder, std::string* leaf) {
  *leaf = sys::NameOf(path);
  *folder = path.substr(0, path.size() - leaf->size());  // with its separator
}

}  // namespace

std::string SaveTarget(const std::string& path) {
  std::string target = path;
  // The bound ends a cycle of links; after 40 steps the name reached so far is returned.
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    // Some file systems report size 0 for a link, hence PATH_MAX. The extra byte lets a completely
    // filled buffer be recognised below as a possibly truncated read.
    std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    ssize_t n = ::readlink(target.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return target;
    std::string link(buffer.data(), static_cast<size_t>(n));
    if (link[0] == '/') {
      target = link;
    } else {
      std::string folder, leaf;
      SplitPath(target, &folder, &leaf);
      // A relative link counts from the folder holding it, not the working directory: "/a/link"
      // naming "../b" becomes "/a/../b".
      target = folder + link;
    }
  }
  return target;
}

int RefuseReplacing(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;  // nothing to replace
  // The mode bits are tested separately because a privileged process can pass access() on a file
  // with no write bits.
  if ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) return EACCES;
  return 0;
}

std::string NameBeside(const std::string& path, const char* prefix, const char* suffix) {
  std::string folder, leaf;
  SplitPath(path, &folder, &leaf);
  long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;
  size_t around = std::strlen(prefix) + std::strlen(suffix);
  // The comparison keeps the unsigned subtraction from wrapping when prefix and suffix alone fill
  // the limit.
  size_t room = static_cast<size_t>(limit) > around ? static_cast<size_t>(limit) - around : 1;
  if (leaf.size() > room) {
    leaf.resize(room);
    // Never cut a character of several bytes in two.
    while (!leaf.empty() && (static_cast<unsigned char>(leaf.back()) & 0xC0) == 0x80)
      leaf.pop_back();
    // A lead byte left at the end goes too: "abcdé" cut to 5 bytes ends in 0xC3 and becomes
    // "abcd".
    if (!leaf.empty() && (static_cast<unsigned char>(leaf.back()) & 0xC0) == 0xC0) leaf.pop_back();
  }
  return folder + prefix + leaf + suffix;
}

bool TakeModeAndOwner(int fd, const struct stat& from) {
  // An owner not ours to give: the group at least, where we may.
  if (::fchown(fd, from.st_uid, from.st_gid) != 0)
    (void)!::fchown(fd, static_cast<uid_t>(-1), from.st_gid);
  // After the owner: changing it may clear the set-id bits.
  return ::fchmod(fd, from.st_mode & 07777) == 0;
}

int CreateSaveFile(const std::string& target, std::string* name) {
  return sys::CreateTempBeside(target, name);
}

void RemoveStaleSaves(const std::string& target) { sys::RemoveLeftovers(sys::FolderOf(target)); }

}  // namespace omtk
