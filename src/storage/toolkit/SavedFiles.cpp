#include "storage/toolkit/SavedFiles.h"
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

constexpr char kSaveSuffix[] = ".saving-XXXXXX";
constexpr size_t kRandomPart = 6;

void SplitPath(const std::string& path, std::string* folder, std::string* leaf) {
  *leaf = sys::NameOf(path);
  *folder = path.substr(0, path.size() - leaf->size());  // with its separator
}

}  // namespace

std::string SaveTarget(const std::string& path) {
  std::string target = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    ssize_t n = ::readlink(target.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return target;
    std::string link(buffer.data(), static_cast<size_t>(n));
    if (link[0] == '/') {
      target = link;
    } else {
      std::string folder, leaf;
      SplitPath(target, &folder, &leaf);
      target = folder + link;
    }
  }
  return target;
}

int RefuseReplacing(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;  // nothing to replace
  if ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) return EACCES;
  return 0;
}

std::string NameBeside(const std::string& path, const char* prefix, const char* suffix) {
  std::string folder, leaf;
  SplitPath(path, &folder, &leaf);
  long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;
  size_t around = std::strlen(prefix) + std::strlen(suffix);
  size_t room = static_cast<size_t>(limit) > around ? static_cast<size_t>(limit) - around : 1;
  if (leaf.size() > room) {
    leaf.resize(room);
    // Never cut a character of several bytes in two.
    while (!leaf.empty() && (static_cast<unsigned char>(leaf.back()) & 0xC0) == 0x80)
      leaf.pop_back();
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
  const std::string pattern = NameBeside(target, "", kSaveSuffix);
  for (int attempt = 0; attempt < 10; ++attempt) {
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // The lock says the save is alive; a cleaner that took the file in the
    // moment before the lock has unlinked it, and another name is tried.
    struct stat st {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
      *name = buffer.data();
      return fd;
    }
    ::close(fd);
  }
  errno = EAGAIN;
  return -1;
}

void RemoveStaleSaves(const std::string& target) {
  const std::string pattern = NameBeside(target, "", kSaveSuffix);
  std::string folder, stem;
  SplitPath(pattern, &folder, &stem);
  stem.resize(stem.size() - kRandomPart);
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    size_t length = std::strlen(entry->d_name);
    if (length != stem.size() + kRandomPart ||
        std::strncmp(entry->d_name, stem.c_str(), stem.size()))
      continue;
    const std::string path = folder + entry->d_name;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat held {
    }, named{};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        ::lstat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev)
      ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(dir);
}

}  // namespace omtk
