#include "edl/NLEdlFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string_view>

#include "foundation/Failure.h"
#include "model/ModelErrors.h"
#include "system/PartFiles.h"
#include "system/Paths.h"

namespace {

using FileSet = std::vector<std::pair<std::string, std::string>>;

constexpr const char kRecordSuffix[] = ".unfinished";
// Every record begins with the common part; the digit after it is its
// version. Version 1 named each file by its whole path and nothing of what
// it replaced; version 2 names a file in the record's own folder by its
// leaf, and says what each path held before the export (see RecordOf).
constexpr const char kRecordCommon[] = "MONTAQ EDIT LIST FILES ";
constexpr const char kRecordHeader[] = "MONTAQ EDIT LIST FILES 2\n";
constexpr size_t kCommonSize = sizeof kRecordCommon - 1;
constexpr size_t kHeaderSize = sizeof kRecordHeader - 1;

void (*renameHook)(size_t) = nullptr;

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The file a path names once every symbolic link on its last part is
// followed (it may not exist yet); the path itself when it is no link.
std::string FollowLinks(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string target(size_t(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || size_t(n) >= target.size()) return path;
    target.resize(size_t(n));
    path = target[0] == '/' ? target
                            : (std::filesystem::path(sys::FolderOf(path)) / target).string();
  }
  return path;
}

// A name beside path for a file of the export's own while it works (one a
// sweep takes for a killed export's leftover, and no other program's).
std::string NameBeside(const std::string& path) { return sys::TempPathFor(path); }

// A new file beside path holding the pieces one after the other, flushed
// to the disk; its name, or "" when any step failed (nothing is left then).
std::string WriteBeside(const std::string& path, const std::vector<std::string_view>& pieces) {
  std::string temp;
  int fd = -1;
  sys::HeldFile hold;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = NameBeside(path);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
    if (fd >= 0 && !hold.HoldOpen(fd)) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) return {};
  bool ok = true;
  for (const std::string_view bytes : pieces) {
    size_t done = 0;
    while (ok && done < bytes.size()) {
      ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += size_t(n);
    }
  }
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(temp.c_str());
    return {};
  }
  return temp;
}

std::string WriteBeside(const std::string& path, std::string_view bytes) {
  return WriteBeside(path, std::vector<std::string_view>{bytes});
}

// A second name beside path for the file it names; "" when the file system
// cannot give one.
std::string LinkBeside(const std::string& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = NameBeside(path);
    if (::link(path.c_str(), name.c_str()) == 0) return name;
    if (errno != EEXIST) break;
  }
  return {};
}

// The whole of a file; false when it cannot be read.
bool ReadWhole(const std::string& path, std::string* bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  if (::fstat(fd, &info) == 0 && info.st_size > 0) bytes->reserve(size_t(info.st_size));
  char buffer[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    bytes->append(buffer, size_t(n));
  }
  ::close(fd);
  return ok;
}

void SyncFolderOf(const std::string& path) { sys::SyncFolder(sys::FolderOf(path)); }

// What a path held before an export: nothing, or a file known by its
// device, number, size and change time ("-", "D:I:S:M:N"). A file written
// anew under the name since has another number or time.
std::string StateOf(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return "-";
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" +
         std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + ":" +
         std::to_string(info.st_mtim.tv_nsec);
}

// The identity of a folder ("D:I"), so that a record tells its own folder
// from a copy of it; "" when it cannot be had.
std::string FolderIdentity(const std::string& folder) {
  struct stat info;
  if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0) return {};
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

struct RecordEntry {
  std::string path;   // as the record names it: a leaf in its folder, or whole
  std::string bytes;  // what the export writes there
  std::string state;  // what the path held before (StateOf); "" in version 1
};

// The commit record: the identity of its folder, then every file: the
// sizes of its name and bytes and the state of its path before, each on a
// line, then its name and bytes. A file in the record's folder is named by
// its leaf, so that the record names nothing outside a copy of the folder.
// Written from the files' own text (lines holds the lines).
std::vector<std::string_view> RecordOf(const FileSet& files, const std::string& record,
                                       const std::vector<std::string>& states,
                                       std::vector<std::string>* lines) {
  const std::string folder = sys::FolderOf(record);
  lines->reserve(files.size() * 2 + 1);
  lines->push_back(FolderIdentity(folder) + "\n");
  std::vector<std::string_view> pieces{kRecordHeader, lines->back()};
  for (size_t i = 0; i < files.size(); ++i) {
    const auto& [path, bytes] = files[i];
    const bool beside = sys::FolderOf(path) == folder;
    const std::string name =
        beside ? sys::NameOf(path) : std::filesystem::absolute(path).lexically_normal().string();
    lines->push_back(name);
    const std::string& kept = lines->back();
    lines->push_back(std::to_string(kept.size()) + " " + std::to_string(bytes.size()) + " " +
                     states[i] + "\n");
    pieces.insert(pieces.end(), {lines->back(), kept, bytes});
  }
  return pieces;
}

// The version of a record's text (1 or 2); 0 when it is no record of ours.
int RecordVersion(const std::string& text) {
  if (text.size() < kCommonSize + 2 || text.compare(0, kCommonSize, kRecordCommon) != 0 ||
      text[kCommonSize + 1] != '\n')
    return 0;
  const char v = text[kCommonSize];
  return v == '1' ? 1 : v == '2' ? 2 : 0;
}

bool ParseRecord(const std::string& text, std::string* folderIdentity,
                 std::vector<RecordEntry>* files) {
  const int version = RecordVersion(text);
  if (version == 0) return false;
  size_t at = kHeaderSize;
  if (version == 2) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    *folderIdentity = text.substr(at, end - at);
    at = end + 1;
  }
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    unsigned long long pathSize = 0, size = 0;
    char state[128] = {};
    char tail = 0;
    const std::string line = text.substr(at, end - at);
    if (version == 1
            ? std::sscanf(line.c_str(), "%llu %llu%c", &pathSize, &size, &tail) != 2
            : std::sscanf(line.c_str(), "%llu %llu %127s%c", &pathSize, &size, state, &tail) != 3)
      return false;
    at = end + 1;
    if (pathSize == 0 || pathSize > text.size() - at || size > text.size() - at - pathSize)
      return false;
    files->push_back({text.substr(at, pathSize), text.substr(at + pathSize, size), state});
    at += pathSize + size;
  }
  return !files->empty();
}

// Gives the written record the name record, or where another program's
// file has that name, the first free one of "<name>-2.unfinished", ...
// (link, unlike rename, replaces nothing; where the file system has no
// links, a rename onto a free name); a record of ours under the name,
// an export that could not be finished, gives way to the new one. The name
// taken, "" when none could be.
std::string PlaceRecord(const std::string& written, const std::string& record) {
  const std::string stem = record.substr(0, record.size() - (sizeof kRecordSuffix - 1));
  for (int n = 1; n < 100; ++n) {
    const std::string name = n == 1 ? record : stem + "-" + std::to_string(n) + kRecordSuffix;
    if (::link(written.c_str(), name.c_str()) == 0) return name;
    const bool noLinks = errno != EEXIST;
    struct stat taken;
    if (::lstat(name.c_str(), &taken) != 0) {
      if (errno != ENOENT) return {};
      // A file system without second names: a rename onto the free name.
      if (noLinks) return ::rename(written.c_str(), name.c_str()) == 0 ? name : std::string();
      continue;
    }
    std::string head;
    char bytes[kHeaderSize];
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
      struct stat info;
      if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
          ::read(fd, bytes, sizeof bytes) == ssize_t(sizeof bytes))
        head.assign(bytes, sizeof bytes);
      ::close(fd);
    }
    if (RecordVersion(head) != 0 && ::rename(written.c_str(), name.c_str()) == 0) return name;
  }
  return {};
}

// Puts the new files in place, all or none (see the header); the record
// names the commit record to write first, "" for none.
void Replace(const FileSet& files, const std::string& record) {
  std::vector<std::string> temps;
  auto removeTemps = [&] {
    for (const std::string& temp : temps)
      if (!temp.empty()) ::unlink(temp.c_str());
  };
  for (const auto& [path, bytes] : files) {
    temps.push_back(WriteBeside(path, bytes));
    if (temps.back().empty()) {
      removeTemps();
      FailWithError(kErrFileAccess);
    }
  }
  // What each path holds now, kept under a second name to be put back when
  // a later rename fails (a copy of its bytes where the file system has no
  // second names).
  struct Old {
    bool existed = false;
    std::string link;
    std::string bytes;
  };
  std::vector<Old> old(files.size());
  auto removeLinks = [&] {
    for (const Old& o : old)
      if (!o.link.empty()) ::unlink(o.link.c_str());
  };
  for (size_t i = 0; i < files.size(); ++i) {
    struct stat info;
    if (::lstat(files[i].first.c_str(), &info) != 0) {
      if (errno == ENOENT) continue;
      removeTemps();
      removeLinks();
      FailWithError(kErrFileAccess);
    }
    old[i].existed = true;
    if (!S_ISREG(info.st_mode)) continue;
    old[i].link = LinkBeside(files[i].first);
    if (old[i].link.empty() && !ReadWhole(files[i].first, &old[i].bytes)) {
      removeTemps();
      removeLinks();
      FailWithError(kErrFileAccess);
    }
  }
  std::string placed;  // the record's name once in place
  if (!record.empty()) {
    std::vector<std::string> states, lines;
    for (const auto& file : files) states.push_back(StateOf(file.first));
    const std::string written = WriteBeside(record, RecordOf(files, record, states, &lines));
    placed = written.empty() ? std::string() : PlaceRecord(written, record);
    if (!written.empty()) ::unlink(written.c_str());
    if (placed.empty()) {
      removeTemps();
      removeLinks();
      FailWithError(kErrFileAccess);
    }
    SyncFolderOf(placed);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (::rename(temps[i].c_str(), files[i].first.c_str()) == 0) {
      temps[i].clear();
      if (renameHook) renameHook(i + 1);
      continue;
    }
    removeTemps();
    for (size_t k = 0; k < i; ++k) {
      const std::string& path = files[k].first;
      if (!old[k].existed) {
        ::unlink(path.c_str());
      } else if (!old[k].link.empty()) {
        if (::rename(old[k].link.c_str(), path.c_str()) == 0) old[k].link.clear();
      } else {
        const std::string back = WriteBeside(path, old[k].bytes);
        if (back.empty() || ::rename(back.c_str(), path.c_str()) != 0) ::unlink(back.c_str());
      }
    }
    removeLinks();
    if (!placed.empty()) ::unlink(placed.c_str());
    FailWithError(kErrFileAccess);
  }
  removeLinks();
  for (const auto& file : files) SyncFolderOf(file.first);
  if (!placed.empty()) {
    ::unlink(placed.c_str());
    SyncFolderOf(placed);
  }
}

}  // namespace

void SetEdlRenameHookForTests(void (*hook)(size_t)) { renameHook = hook; }

namespace {

// What a killed export left in folder under the record, put in place when
// every file is still as that export left it: a file it renamed holds its
// new bytes, one it had yet to rename holds what it held when the export
// began (a file named in a version 1 record, which did not say, at least
// none changed since the record was made). A path another program or the
// user wrote since leaves the record unfinished for good: it is dropped and
// no file changes. A record found in a copy of its folder is dropped too.
// Answers whether the record is done with (finished or dropped).
bool FinishRecord(const std::string& folder, const std::string& record) {
  std::string text, identity;
  std::vector<RecordEntry> entries;
  if (!ReadWhole(record, &text) || !ParseRecord(text, &identity, &entries)) return false;
  const int version = RecordVersion(text);
  struct stat recordInfo;
  if (::stat(record.c_str(), &recordInfo) != 0) return false;
  const std::string here = FolderIdentity(folder);
  bool intact = version == 1 || (!here.empty() && identity == here);
  FileSet pending;
  for (const RecordEntry& e : entries) {
    if (!intact) break;
    std::string path;
    if (version == 2) {
      path = e.path.find('/') == std::string::npos
                 ? (std::filesystem::path(folder.empty() ? "." : folder) / e.path).string()
                 : e.path;
    } else {
      // A whole path of a version 1 record: only a file of the record's own
      // folder, wherever that folder is now known by the path.
      path = e.path;
      intact = FolderIdentity(sys::FolderOf(path)) == here;
      if (!intact) break;
    }
    struct stat info;
    const bool exists = ::lstat(path.c_str(), &info) == 0;
    std::string now;
    if (exists && S_ISREG(info.st_mode) && size_t(info.st_size) == e.bytes.size() &&
        ReadWhole(path, &now) && now == e.bytes)
      continue;  // renamed before the kill
    if (version == 2) {
      intact = StateOf(path) == e.state;
    } else {
      intact = !exists || (S_ISREG(info.st_mode) &&
                           (info.st_mtim.tv_sec < recordInfo.st_mtim.tv_sec ||
                            (info.st_mtim.tv_sec == recordInfo.st_mtim.tv_sec &&
                             info.st_mtim.tv_nsec <= recordInfo.st_mtim.tv_nsec)));
    }
    pending.emplace_back(path, e.bytes);
  }
  if (intact && !pending.empty()) {
    try {
      Replace(pending, {});
    } catch (const CTCLException&) {
      return false;  // kept for a later export to finish
    }
  }
  ::unlink(record.c_str());
  SyncFolderOf(record);
  return intact;
}

}  // namespace

int FinishUnfinishedWrites(const std::string& folder) {
  std::vector<std::string> records;
  if (DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string leaf = entry->d_name;
      if (leaf.size() > sizeof kRecordSuffix - 1 && EndsWith(leaf, kRecordSuffix))
        records.push_back((std::filesystem::path(folder) / leaf).string());
    }
    ::closedir(dir);
  }
  int finished = 0;
  for (const std::string& record : records) {
    // Not a record of ours: left alone, unread past its first line.
    char head[kHeaderSize];
    const int fd = ::open(record.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const bool ours = ::read(fd, head, sizeof head) == ssize_t(sizeof head) &&
                      RecordVersion(std::string(head, sizeof head)) != 0;
    ::close(fd);
    if (ours && FinishRecord(folder, record)) ++finished;
  }
  return finished;
}

void WriteFileReplacing(const std::string& path, const std::string& bytes) {
  WriteFilesReplacing({{path, bytes}});
}

void WriteFilesReplacing(FileSet files) {
  if (files.empty()) return;
  for (auto& file : files) file.first = FollowLinks(file.first);
  std::set<std::string> folders;
  for (const auto& file : files) folders.insert(sys::FolderOf(file.first));
  // Exports killed half way finish first; then what killed writes left in
  // the folders goes. The files of this export are made after.
  for (const std::string& folder : folders) {
    FinishUnfinishedWrites(folder);
    sys::RemoveLeftovers(folder);
  }
  Replace(files, files.size() > 1 ? files.front().first + kRecordSuffix : std::string());
}

std::string SiblingOf(const std::string& path, const std::string& name) {
  return std::filesystem::path(path).replace_filename(name).string();
}

std::string BaseNameOf(const std::string& path) {
  return std::filesystem::path(path).stem().string();
}
