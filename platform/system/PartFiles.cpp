#include "system/PartFiles.h"
#include "system/Paths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

namespace {

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

bool AllDigits(const std::string& s, size_t from, size_t to) {
  if (from >= to) return false;
  for (size_t i = from; i < to; ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

bool AllNameChars(const std::string& s, size_t from, size_t to) {
  if (from >= to) return false;
  for (size_t i = from; i < to; ++i)
    if (!std::isalnum(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// The extensions of the files the program writes through a ".part" name.
bool IsOwnExtension(const std::string& ext) {
  static const char* const kOwn[] = {"mov", "dv", "dif", "wav", "wave", "aif", "aiff",
                                     "aifc", "txt", "edl", "mtq", "mtp", "ini"};
  std::string lower = ext;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  return std::any_of(std::begin(kOwn), std::end(kOwn), [&](const char* e) { return lower == e; });
}

// "<name>.<ext>" or "<name>.<ext>.<digits>" with an extension of ours.
bool IsOwnPartStem(const std::string& stem) {
  size_t dot = stem.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  if (AllDigits(stem, dot + 1, stem.size())) {
    const size_t before = stem.rfind('.', dot - 1);
    if (before == std::string::npos || before == 0) return false;
    return IsOwnExtension(stem.substr(before + 1, dot - before - 1));
  }
  return IsOwnExtension(stem.substr(dot + 1));
}

// "<stem><marker>" + six letters and digits, as mkstemp makes.
bool HasRandomTail(const std::string& leaf, const char* marker) {
  const size_t n = std::strlen(marker);
  if (leaf.size() < n + 6 + 1) return false;
  const size_t at = leaf.size() - 6 - n;
  return leaf.compare(at, n, marker) == 0 && AllNameChars(leaf, at + n, leaf.size());
}

// The render's side files: "<part>.#Res" and "<part>.#Res.new".
bool SideFileOf(const std::string& leaf, std::string* part) {
  for (const char* tail : {".#Res", ".#Res.new"}) {
    if (!EndsWith(leaf, tail)) continue;
    *part = leaf.substr(0, leaf.size() - std::strlen(tail));
    return EndsWith(*part, ".part") && IsLeftoverName(*part);
  }
  return false;
}

// Opens the file and takes its lock without waiting. -1 when the file is
// gone, is no plain file, or a live process holds it.
int TakeUnheld(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat held {}, named{};
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
      ::lstat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
      named.st_dev == held.st_dev)
    return fd;
  ::close(fd);
  return -1;
}

}  // namespace

bool HeldFile::Hold(const std::string& path) {
  Release();
  RemoveLeftovers(FolderOf(path));
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    fd_ = fd;
    if (HoldOpen(fd)) {
      borrowed_ = false;
      return true;
    }
    ::close(fd);
    fd_ = -1;
  }
  errno = EAGAIN;
  return false;
}

bool HeldFile::HoldOpen(int fd) {
  struct stat st {};
  // A sweep that took the file in the moment before the lock has unlinked
  // it: the file is not ours to write then.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
    errno = EAGAIN;
    return false;
  }
  if (fd_ != fd) borrowed_ = true;
  return true;
}

void HeldFile::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  borrowed_ = false;
}

bool IsLeftoverName(const std::string& leaf) {
  if (leaf.empty() || leaf.find('/') != std::string::npos) return false;
  if (EndsWith(leaf, ".part")) return IsOwnPartStem(leaf.substr(0, leaf.size() - 5));
  if (HasRandomTail(leaf, ".saving-") || HasRandomTail(leaf, ".tmp-")) return true;
  // "<name>.saving-<pid>-<n>"
  if (const size_t at = leaf.rfind(".saving-"); at != std::string::npos && at > 0) {
    const size_t dash = leaf.find('-', at + 8);
    return dash != std::string::npos && AllDigits(leaf, at + 8, dash) &&
           AllDigits(leaf, dash + 1, leaf.size());
  }
  // "TempFile-<n>.mov"
  if (leaf.rfind("TempFile-", 0) == 0 && EndsWith(leaf, ".mov"))
    return AllDigits(leaf, 9, leaf.size() - 4);
  return false;
}

int RemoveLeftovers(const std::string& folder) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return 0;
  std::string base = folder.empty() ? std::string() : folder;
  if (!base.empty() && base.back() != '/') base += '/';
  std::vector<std::string> parts, sides;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string leaf = entry->d_name;
    std::string part;
    if (SideFileOf(leaf, &part))
      sides.push_back(leaf);
    else if (IsLeftoverName(leaf))
      parts.push_back(leaf);
  }
  ::closedir(dir);
  int removed = 0;
  for (const std::string& leaf : parts) {
    const std::string path = base + leaf;
    const int fd = TakeUnheld(path);
    if (fd < 0) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
    ::close(fd);
  }
  // A side file goes with its render: when no part file of that name is
  // there any more (a live render holds its part file the whole time).
  for (const std::string& leaf : sides) {
    std::string part;
    SideFileOf(leaf, &part);
    struct stat st {};
    if (::lstat((base + part).c_str(), &st) == 0) continue;
    if (::unlink((base + leaf).c_str()) == 0) ++removed;
  }
  return removed;
}

bool SyncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  const int e = errno;
  ::close(fd);
  errno = e;
  return ok;
}

bool SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const int rc = ::fsync(fd);
  const int e = errno;
  ::close(fd);
  errno = e;
  return rc == 0 || e == EINVAL || e == EROFS;
}

int SyncAndRename(const std::string& from, const std::string& to) {
  if (!SyncFile(from)) return errno ? errno : EIO;
  if (::rename(from.c_str(), to.c_str()) != 0) return errno;
  (void)SyncFolder(FolderOf(to));
  return 0;
}

}  // namespace sys
