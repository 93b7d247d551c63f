#include "system/PartFiles.h"
#include "system/Paths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

namespace {

constexpr char kPrefix[] = ".montaq-";
constexpr char kSuffix[] = ".mqtmp";
constexpr size_t kRandomLength = 10;
// What a render adds to its temporary name for its side files, and a
// capture for its index and the one being written.
constexpr const char* kSideTails[] = {".#Res.new", ".#Res", ".#Cix.new", ".#Cix",
                                      kRecoverTail};

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

bool AllOf(const std::string& s, size_t from, size_t to, int (*is)(int)) {
  if (from >= to) return false;
  for (size_t i = from; i < to; ++i)
    if (!is(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

std::string RandomPart() {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 engine = [] {
    std::random_device seed;
    std::seed_seq seq{seed(), seed(), seed(), seed(), unsigned(::getpid())};
    return std::mt19937_64(seq);
  }();
  std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
  std::string s(kRandomLength, 'x');
  for (char& c : s) c = kChars[pick(engine)];
  return s;
}

// The name of `leaf` without a side file's tail: "" when it has none.
std::string WithoutSideTail(const std::string& leaf) {
  for (const char* tail : kSideTails)
    if (EndsWith(leaf, tail)) return leaf.substr(0, leaf.size() - std::strlen(tail));
  return {};
}

// Whether the process `pid` may still be alive (it is, or it is another
// user's).
bool MakerAlive(long pid) {
  if (pid <= 0 || pid > INT_MAX) return true;  // not ours to judge
  if (pid == ::getpid()) return true;
  return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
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

// Whether the file begins as a capture's does: a 'free' atom over the
// room for its first frames (no other file of the program begins so).
bool BegunAsCapture(int fd) {
  char head[8];
  return ::pread(fd, head, sizeof head, 0) == ssize_t(sizeof head) &&
         std::memcmp(head + 4, "free", 4) == 0;
}

}  // namespace

std::string TempPathFor(const std::string& target) {
  const std::string leafOf = NameOf(target);
  const std::string folder = target.substr(0, target.size() - leafOf.size());  // with its '/'
  const std::string tail = "." + std::to_string(::getpid()) + "-" + RandomPart() + kSuffix;
  long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;
  // Room for a render's longest side-file tail as well.
  const size_t around = std::strlen(kPrefix) + tail.size() + std::strlen(".#Res.new");
  const size_t room = size_t(limit) > around ? size_t(limit) - around : 0;
  std::string leaf = leafOf;
  if (leaf.size() > room) {
    leaf.resize(room);
    // Never cut a character of several bytes in two.
    while (!leaf.empty() && (static_cast<unsigned char>(leaf.back()) & 0xC0) == 0x80)
      leaf.pop_back();
    if (!leaf.empty() && (static_cast<unsigned char>(leaf.back()) & 0xC0) == 0xC0) leaf.pop_back();
  }
  return folder + kPrefix + leaf + tail;
}

int CreateTempBeside(const std::string& target, std::string* name) {
  RemoveLeftovers(FolderOf(target));
  for (int attempt = 0; attempt < 10; ++attempt) {
    const std::string path = TempPathFor(target);
    // As any program makes a file: what the user's umask lets others do.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    struct stat st {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
      *name = path;
      return fd;
    }
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

bool HeldFile::HoldBeside(const std::string& target) {
  Release();
  path_.clear();
  std::string name;
  const int fd = CreateTempBeside(target, &name);
  if (fd < 0) return false;
  fd_ = fd;
  path_ = name;
  return true;
}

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

bool IsTempName(const std::string& leaf, long* maker) {
  if (leaf.find('/') != std::string::npos) return false;
  std::string name = WithoutSideTail(leaf);
  if (name.empty()) name = leaf;
  const size_t prefix = std::strlen(kPrefix);
  if (name.compare(0, prefix, kPrefix) != 0 || !EndsWith(name, kSuffix)) return false;
  // ".<pid>-<random>" before the suffix.
  const size_t end = name.size() - std::strlen(kSuffix);
  if (end < prefix + kRandomLength + 3) return false;
  const size_t random = end - kRandomLength;
  if (name[random - 1] != '-' || !AllOf(name, random, end, ::isalnum)) return false;
  const size_t dot = name.rfind('.', random - 1);
  if (dot == std::string::npos || dot < prefix || !AllOf(name, dot + 1, random - 1, ::isdigit))
    return false;
  if (random - 1 - (dot + 1) > 9) return false;
  if (maker) *maker = std::stol(name.substr(dot + 1, random - 1 - (dot + 1)));
  return true;
}

std::vector<std::string> TempFilesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir))
    if (IsTempName(entry->d_name)) names.push_back(entry->d_name);
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::string TempTargetName(const std::string& leaf) {
  if (!IsTempName(leaf) || !WithoutSideTail(leaf).empty()) return {};
  const size_t end = leaf.size() - std::strlen(kSuffix) - kRandomLength - 1;  // at the '-'
  const size_t dot = leaf.rfind('.', end - 1);
  return leaf.substr(std::strlen(kPrefix), dot - std::strlen(kPrefix));
}

bool IsUnheld(const std::string& path) {
  if (!IsTempName(NameOf(path))) return false;
  const int fd = TakeUnheld(path);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool IsLeftover(const std::string& path) {
  long maker = 0;
  if (!IsTempName(NameOf(path), &maker) || MakerAlive(maker)) return false;
  const int fd = TakeUnheld(path);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

int RemoveLeftovers(const std::string& folder) {
  std::string base = folder.empty() ? std::string() : folder;
  if (!base.empty() && base.back() != '/') base += '/';
  std::vector<std::string> files, sides;
  for (const std::string& leaf : TempFilesIn(folder)) {
    long maker = 0;
    if (!IsTempName(leaf, &maker) || MakerAlive(maker)) continue;
    (WithoutSideTail(leaf).empty() ? files : sides).push_back(leaf);
  }
  int removed = 0;
  for (const std::string& leaf : files) {
    const std::string path = base + leaf;
    // A capture cut short keeps its file while an index is beside it, or
    // once it has begun as a capture does (killed before its first index):
    // the capture's recovery makes a movie of it; so does a file its writer
    // marked for its own recovery.
    struct stat index {};
    if (::lstat((path + kCaptureIndexTail).c_str(), &index) == 0 ||
        ::lstat((path + kCaptureIndexTail + ".new").c_str(), &index) == 0 ||
        ::lstat((path + kRecoverTail).c_str(), &index) == 0)
      continue;
    const int fd = TakeUnheld(path);
    if (fd < 0) continue;
    if (!BegunAsCapture(fd) && ::unlink(path.c_str()) == 0) ++removed;
    ::close(fd);
  }
  // A side file goes with its render: when its temporary file is gone.
  for (const std::string& leaf : sides) {
    struct stat st {};
    if (::lstat((base + WithoutSideTail(leaf)).c_str(), &st) == 0) continue;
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

int RenameNew(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system that cannot rename without replacing: a second link
    // fails just the same on a name that is taken.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
  }
  (void)SyncFolder(FolderOf(to));
  return 0;
}

int SyncAndRenameNew(const std::string& from, const std::string& to) {
  if (!SyncFile(from)) return errno ? errno : EIO;
  return RenameNew(from, to);
}

namespace {

// `name` cut on a character's boundary to at most `room` bytes.
std::string CutName(std::string name, size_t room) {
  if (name.size() <= room) return name;
  name.resize(room);
  while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80)
    name.pop_back();
  if (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0xC0) name.pop_back();
  return name;
}

}  // namespace

std::string FreeName(const std::string& folder, const std::string& name,
                     const std::string& extension) {
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  long limit = ::pathconf(base.empty() ? "." : base.c_str(), _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;
  // A name longer than the folder takes is cut short, its extension and
  // its number kept.
  const auto leaf = [&](const std::string& number) {
    const size_t tail = extension.size() + number.size();
    return CutName(name, size_t(limit) > tail ? size_t(limit) - tail : 0) + number + extension;
  };
  struct stat st {};
  std::string path = base + leaf("");
  for (long n = 1; ::lstat(path.c_str(), &st) == 0 || errno != ENOENT; ++n) {
    path = base + leaf("-" + std::to_string(n));
    if (n > 100000) break;  // a folder that cannot be looked at: the write tells
  }
  return path;
}

namespace {

// Renames `from` onto a free name (FreeName), never onto a file that is
// there: a name taken between the look and the rename is looked for again.
std::string RenameToFree(const std::string& from, const std::string& folder,
                         const std::string& name, const std::string& extension,
                         int (*rename)(const std::string&, const std::string&)) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    const std::string target = FreeName(folder, name, extension);
    const int err = rename(from, target);
    if (err == 0) return target;
    errno = err;
    if (err != EEXIST) return {};
  }
  return {};
}

}  // namespace

std::string SyncAndRenameToFreeName(const std::string& from, const std::string& folder,
                                    const std::string& name, const std::string& extension) {
  return RenameToFree(from, folder, name, extension, SyncAndRenameNew);
}

std::string RenameToFreeName(const std::string& from, const std::string& folder,
                             const std::string& name, const std::string& extension) {
  return RenameToFree(from, folder, name, extension, RenameNew);
}

}  // namespace sys
