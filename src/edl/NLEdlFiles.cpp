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
constexpr const char kRecordHeader[] = "MONTAQ EDIT LIST FILES 1\n";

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

// The commit record: every path and its bytes, each preceded by the two
// sizes. Written from the files' own text (sizes holds the lines of sizes).
std::vector<std::string_view> RecordOf(const FileSet& files, std::vector<std::string>* sizes) {
  std::vector<std::string_view> pieces{kRecordHeader};
  sizes->reserve(files.size());
  for (const auto& [path, bytes] : files) {
    sizes->push_back(std::to_string(path.size()) + " " + std::to_string(bytes.size()) + "\n");
    pieces.insert(pieces.end(), {sizes->back(), path, bytes});
  }
  return pieces;
}

bool ParseRecord(const std::string& text, FileSet* files) {
  if (text.compare(0, sizeof kRecordHeader - 1, kRecordHeader) != 0) return false;
  size_t at = sizeof kRecordHeader - 1;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    unsigned long long pathSize = 0, size = 0;
    char tail = 0;
    if (std::sscanf(text.substr(at, end - at).c_str(), "%llu %llu%c", &pathSize, &size, &tail) != 2)
      return false;
    at = end + 1;
    if (pathSize == 0 || pathSize > text.size() - at || size > text.size() - at - pathSize)
      return false;
    files->emplace_back(text.substr(at, pathSize), text.substr(at + pathSize, size));
    at += pathSize + size;
  }
  return !files->empty();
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
  if (!record.empty()) {
    std::vector<std::string> sizes;
    const std::string written = WriteBeside(record, RecordOf(files, &sizes));
    if (written.empty() || ::rename(written.c_str(), record.c_str()) != 0) {
      if (!written.empty()) ::unlink(written.c_str());
      removeTemps();
      FailWithError(kErrFileAccess);
    }
    SyncFolderOf(record);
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
    if (!record.empty()) ::unlink(record.c_str());
    FailWithError(kErrFileAccess);
  }
  removeLinks();
  for (const auto& file : files) SyncFolderOf(file.first);
  if (!record.empty()) {
    ::unlink(record.c_str());
    SyncFolderOf(record);
  }
}

}  // namespace

void SetEdlRenameHookForTests(void (*hook)(size_t)) { renameHook = hook; }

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
    char head[sizeof kRecordHeader - 1];
    const int fd = ::open(record.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const bool ours = ::read(fd, head, sizeof head) == ssize_t(sizeof head) &&
                      std::memcmp(head, kRecordHeader, sizeof head) == 0;
    ::close(fd);
    std::string text;
    FileSet files;
    if (!ours || !ReadWhole(record, &text) || !ParseRecord(text, &files)) continue;
    try {
      Replace(files, {});
    } catch (const CTCLException&) {
      continue;  // kept for a later export to finish
    }
    ::unlink(record.c_str());
    SyncFolderOf(record);
    ++finished;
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
