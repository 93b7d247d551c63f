#include "edl/NLEdlFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "foundation/Failure.h"
#include "model/ModelErrors.h"
#include "system/PartFiles.h"
#include "system/Paths.h"
#include "system/UserFolders.h"

namespace {

using FileSet = std::vector<std::pair<std::string, std::string>>;

constexpr const char kRecordSuffix[] = ".unfinished";
// Every record begins with the common part; the digit after it is its
// version. Version 1 named each file by its whole path and nothing of what
// it replaced; version 2 names a file in the record's own folder by its
// leaf, and says what each path held before the export; version 3 also
// names the new file and the second name of the old one, and puts every
// name before the bytes (see RecordOf).
constexpr const char kRecordCommon[] = "MONTAQ EDIT LIST FILES ";
constexpr const char kRecordHeader[] = "MONTAQ EDIT LIST FILES 3\n";
constexpr size_t kCommonSize = sizeof kRecordCommon - 1;
constexpr size_t kHeaderSize = sizeof kRecordHeader - 1;

void (*renameHook)(size_t) = nullptr;
void (*stepHook)() = nullptr;

// Each change an export or a repair makes on the disk (a file written
// beside, renamed, linked or removed) is a step; a test may stop the
// process after any of them.
void Step() {
  if (stepHook) stepHook();
}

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
// to the disk; its name, or "" when any step failed (nothing is left then,
// errno says why). With kept, the file stays open and locked (flock) under
// the descriptor put there, for the caller to close.
std::string WriteBeside(const std::string& path, const std::vector<std::string_view>& pieces,
                        int* kept = nullptr) {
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
  if (kept && ok) {
    *kept = fd;
    Step();
    return temp;
  }
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    const int error = errno;
    ::unlink(temp.c_str());
    errno = error;
    return {};
  }
  Step();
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
    if (::link(path.c_str(), name.c_str()) == 0) {
      Step();
      return name;
    }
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
  std::string path;      // as the record names it: a leaf in its folder, or whole
  std::string bytes;     // what the export writes there
  std::string state;     // what the path held before (StateOf); "" in version 1
  std::string newState;  // the new file's (StateOf); "" before version 3
  std::string oldLink;   // leaf of the old file's second name; "" for none
};

// What a file of the export is when its name is given (OldFile): its path,
// what it held before, and the second name of that old file ("" for none).
struct OldFile {
  bool existed = false;
  std::string link;
  std::string bytes;  // where the file system gives no second names
};

// The commit record (version 3): the identity of its folder and the count
// of files, then for every file a line with the sizes of its name, its
// bytes and its old file's second name, the states of its path before and
// of its new file, followed by the name and the second name; then the
// bytes of every file one after the other. A file in the record's folder is
// named by its leaf, so that the record names nothing outside a copy of the
// folder; the names coming first, a record whose bytes were cut short
// still tells which files to put back. Written from the files' own text
// (lines holds the lines).
std::vector<std::string_view> RecordOf(const FileSet& files, const std::string& record,
                                       const std::vector<std::string>& states,
                                       const std::vector<std::string>& newStates,
                                       const std::vector<OldFile>& old,
                                       std::vector<std::string>* lines) {
  const std::string folder = sys::FolderOf(record);
  lines->reserve(files.size() * 3 + 1);
  lines->push_back(FolderIdentity(folder) + "\n" + std::to_string(files.size()) + "\n");
  std::vector<std::string_view> pieces{kRecordHeader, lines->back()};
  for (size_t i = 0; i < files.size(); ++i) {
    const auto& [path, bytes] = files[i];
    const bool beside = sys::FolderOf(path) == folder;
    lines->push_back(beside ? sys::NameOf(path)
                            : std::filesystem::absolute(path).lexically_normal().string());
    const std::string& name = lines->back();
    lines->push_back(old[i].link.empty() ? std::string() : sys::NameOf(old[i].link));
    const std::string& link = lines->back();
    lines->push_back(std::to_string(name.size()) + " " + std::to_string(bytes.size()) + " " +
                     std::to_string(link.size()) + " " + states[i] + " " + newStates[i] + "\n");
    pieces.insert(pieces.end(), {lines->back(), name, link});
  }
  for (const auto& file : files) pieces.push_back(file.second);
  return pieces;
}

// The version of a record's text (1 to 3); 0 when it is no record of ours.
int RecordVersion(const std::string& text) {
  if (text.size() < kCommonSize + 2 || text.compare(0, kCommonSize, kRecordCommon) != 0 ||
      text[kCommonSize + 1] != '\n')
    return 0;
  const char v = text[kCommonSize];
  return v >= '1' && v <= '3' ? v - '0' : 0;
}

// Reads a record's files; whole says whether it holds all their bytes. False
// when not even its names can be read.
bool ParseRecord(const std::string& text, std::string* folderIdentity,
                 std::vector<RecordEntry>* files, bool* whole) {
  const int version = RecordVersion(text);
  if (version == 0) return false;
  size_t at = kHeaderSize;
  auto line = [&](std::string* out) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    *out = text.substr(at, end - at);
    at = end + 1;
    return true;
  };
  std::string l;
  if (version >= 2 && !line(folderIdentity)) return false;
  if (version == 3) {
    unsigned long count = 0;
    char tail = 0;
    if (!line(&l) || std::sscanf(l.c_str(), "%lu%c", &count, &tail) != 1 || count == 0 ||
        count > 64)
      return false;
    std::vector<size_t> sizes;
    for (unsigned long k = 0; k < count; ++k) {
      unsigned long long nameSize = 0, size = 0, linkSize = 0;
      char state[128] = {}, newState[128] = {};
      if (!line(&l) || std::sscanf(l.c_str(), "%llu %llu %llu %127s %127s%c", &nameSize, &size,
                                   &linkSize, state, newState, &tail) != 5)
        return false;
      if (nameSize == 0 || nameSize > text.size() - at || linkSize > text.size() - at - nameSize)
        return false;
      RecordEntry e;
      e.path = text.substr(at, nameSize);
      e.oldLink = text.substr(at + nameSize, linkSize);
      e.state = state;
      e.newState = newState;
      at += nameSize + linkSize;
      files->push_back(std::move(e));
      sizes.push_back(size_t(size));
    }
    *whole = true;
    for (size_t k = 0; k < files->size(); ++k) {
      if (!*whole || sizes[k] > text.size() - at) {
        *whole = false;
        break;
      }
      (*files)[k].bytes = text.substr(at, sizes[k]);
      at += sizes[k];
    }
    return true;
  }
  while (at < text.size()) {
    unsigned long long pathSize = 0, size = 0;
    char state[128] = {};
    char tail = 0;
    if (!line(&l)) return false;
    if (version == 1
            ? std::sscanf(l.c_str(), "%llu %llu%c", &pathSize, &size, &tail) != 2
            : std::sscanf(l.c_str(), "%llu %llu %127s%c", &pathSize, &size, state, &tail) != 3)
      return false;
    if (pathSize == 0 || pathSize > text.size() - at || size > text.size() - at - pathSize)
      return false;
    RecordEntry e;
    e.path = text.substr(at, pathSize);
    e.bytes = text.substr(at + pathSize, size);
    e.state = state;
    files->push_back(std::move(e));
    at += pathSize + size;
  }
  *whole = !files->empty();
  return !files->empty();
}

// Gives the written record the name record, or where a file has that name
// (another program's, or the record of an export not yet brought back
// together, which is kept for its own repair), the first free one of
// "<name>-2.unfinished", ... (link, unlike rename, replaces nothing; where
// the file system has no links, a rename onto a free name). The name taken,
// "" when none could be.
std::string PlaceRecord(const std::string& written, const std::string& record) {
  const std::string stem = record.substr(0, record.size() - (sizeof kRecordSuffix - 1));
  for (int n = 1; n < 100; ++n) {
    const std::string name = n == 1 ? record : stem + "-" + std::to_string(n) + kRecordSuffix;
    if (::link(written.c_str(), name.c_str()) == 0) {
      Step();
      return name;
    }
    const bool noLinks = errno != EEXIST;
    struct stat taken;
    if (::lstat(name.c_str(), &taken) == 0) continue;
    if (errno != ENOENT) return {};
    // A file system without second names: a rename onto the free name.
    if (noLinks) {
      if (::rename(written.c_str(), name.c_str()) != 0) return {};
      Step();
      return name;
    }
  }
  return {};
}

constexpr const char kNoteSuffix[] = ".export";
// A note while it is written, before it takes its name.
constexpr const char kNoteWrittenSuffix[] = ".export.new";

// The note of an export: a file in the user's data folder naming a folder
// it writes in, made before anything is written there and held (locked)
// while the export runs, so that a start of the program while it runs leaves it alone. It is
// written and locked under another name and only then named a note, so
// that a start never finds it empty or unlocked while the export lives.
class InFlightNote {
 public:
  explicit InFlightNote(const std::string& folder) {
    const std::string notes = UnfinishedExportsFolder();
    if (notes.empty() || !sys::MakeUserFolder(notes)) return;
    const std::string text = std::filesystem::absolute(folder.empty() ? "." : folder).string();
    std::string written;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      const std::string stem = notes + "/" + std::to_string(::getpid()) + "-" +
                               std::to_string(++count_) + "-" + std::to_string(attempt);
      path_ = stem + kNoteSuffix;
      written = stem + kNoteWrittenSuffix;
      struct stat taken;
      if (::lstat(path_.c_str(), &taken) == 0) continue;
      fd_ = ::open(written.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_EX);
    if (::write(fd_, text.data(), text.size()) != ssize_t(text.size()) || ::fsync(fd_) != 0 ||
        ::rename(written.c_str(), path_.c_str()) != 0) {
      ::unlink(written.c_str());
      ::close(fd_);
      fd_ = -1;
      return;
    }
    sys::SyncFolder(notes);
  }
  ~InFlightNote() { Drop(); }
  InFlightNote(const InFlightNote&) = delete;
  InFlightNote& operator=(const InFlightNote&) = delete;

 private:
  void Drop() {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
  }
  static inline int count_ = 0;
  std::string path_;
  int fd_ = -1;
};

// Puts the new files in place, all or none (see the header); the record
// names the commit record to write first, "" for none.
void Replace(const FileSet& files, const std::string& record) {
  // Before anything is written beside the lists, a note for each of their
  // folders: a start after a kill at any step sweeps what it left there.
  std::set<std::string> folders;
  for (const auto& file : files) folders.insert(sys::FolderOf(file.first));
  std::vector<std::unique_ptr<InFlightNote>> notes;
  for (const std::string& folder : folders) notes.push_back(std::make_unique<InFlightNote>(folder));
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
  std::vector<OldFile> old(files.size());
  auto removeLinks = [&] {
    for (const OldFile& o : old)
      if (!o.link.empty() && ::unlink(o.link.c_str()) == 0) Step();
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
  // The record stays open and locked while the renames run: an export in
  // another copy of the program, or a start, takes a record it cannot lock
  // for one still running and leaves it alone.
  int recordFd = -1;
  struct CloseRecord {
    int* fd;
    ~CloseRecord() {
      if (*fd >= 0) ::close(*fd);
    }
  } closeRecord{&recordFd};
  if (!record.empty()) {
    std::vector<std::string> states, newStates, lines;
    for (size_t i = 0; i < files.size(); ++i) {
      states.push_back(StateOf(files[i].first));
      newStates.push_back(StateOf(temps[i]));
    }
    const std::string written =
        WriteBeside(record, RecordOf(files, record, states, newStates, old, &lines), &recordFd);
    placed = written.empty() ? std::string() : PlaceRecord(written, record);
    if (!written.empty() && ::unlink(written.c_str()) == 0) Step();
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
      Step();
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
    Step();
    SyncFolderOf(placed);
  }
}

}  // namespace

void SetEdlRenameHookForTests(void (*hook)(size_t)) { renameHook = hook; }
void SetEdlStepHookForTests(void (*hook)()) { stepHook = hook; }

namespace {

// The path a record's name stands for in folder.
std::string PathIn(const std::string& folder, const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  return (std::filesystem::path(folder.empty() ? "." : folder) / name).string();
}

// What became of a record FinishRecord was given.
enum class Finished {
  kDone,     // the files are together and the record is gone
  kKept,     // they could not be brought together now: the record stays
  kNotOurs,  // no record it can read: left alone
};

// The killed export's own new file for an entry, written beside its path
// and never renamed: the temporary file that is still the one the record
// names (its state, StateOf); "" when there is none.
std::string NewFileLeftBeside(const std::string& folder, const RecordEntry& e) {
  if (e.newState.empty()) return {};
  for (const std::string& leaf : sys::TempFilesIn(folder)) {
    const std::string path = PathIn(folder, leaf);
    if (StateOf(path) == e.newState) return path;
  }
  return {};
}

// What a killed export left in folder under the record, brought back
// together (see the header). A path another program or the user wrote
// since is left as it is. The work is done step by step so that a repair
// stopped in its turn is taken up again from the same record: a file the
// repair has put in place holds the record's bytes, and one it has put
// back holds its old state again.
Finished FinishRecord(const std::string& folder, const std::string& record, NLEdlRecovery* report) {
  std::string text, identity;
  std::vector<RecordEntry> entries;
  bool whole = false;
  if (!ReadWhole(record, &text) || !ParseRecord(text, &identity, &entries, &whole))
    return Finished::kNotOurs;
  const int version = RecordVersion(text);
  struct stat recordInfo;
  if (::stat(record.c_str(), &recordInfo) != 0) return Finished::kNotOurs;
  const std::string here = FolderIdentity(folder);
  bool own = version == 1 || (!here.empty() && identity == here);
  report->folder = folder;
  std::vector<std::string> paths;
  for (const RecordEntry& e : entries) {
    paths.push_back(version == 1 ? e.path : PathIn(folder, e.path));
    report->files.push_back(sys::NameOf(paths.back()));
    // A whole path of a version 1 record: only a file of the record's own
    // folder, wherever that folder is now known by the path.
    if (version == 1 && FolderIdentity(sys::FolderOf(e.path)) != here) own = false;
  }
  // The files cannot be changed now (a folder that cannot be written): all
  // stays for a later try.
  auto kept = [&](int error) {
    report->outcome = NLEdlRecovery::kKept;
    report->error = error;
    report->changed.clear();
    report->lost.clear();
    return Finished::kKept;
  };
  auto done = [&] {
    // The killed export's new files never renamed, and the second names of
    // the old ones, go before the record: until it goes, a repair stopped
    // here is done again.
    for (const RecordEntry& e : entries) {
      const std::string left = NewFileLeftBeside(folder, e);
      if (!left.empty() && ::unlink(left.c_str()) == 0) Step();
      if (!e.oldLink.empty() && ::unlink(PathIn(folder, e.oldLink).c_str()) == 0) Step();
    }
    if (::unlink(record.c_str()) != 0 && errno != ENOENT) return kept(errno);
    Step();
    SyncFolderOf(record);
    return Finished::kDone;
  };
  if (!own) {
    report->outcome = NLEdlRecovery::kLeft;
    return done();
  }
  // Each file: renamed by the killed export (it holds the new file), put in
  // place by an earlier repair (it holds the new bytes), as it was before
  // the export, or changed since.
  enum class Is { kNew, kBefore, kChanged };
  std::vector<Is> is;
  for (size_t k = 0; k < entries.size(); ++k) {
    const RecordEntry& e = entries[k];
    const std::string& path = paths[k];
    const std::string state = StateOf(path);
    struct stat info;
    const bool exists = ::lstat(path.c_str(), &info) == 0;
    auto holdsNewBytes = [&] {
      std::string now;
      return whole && exists && S_ISREG(info.st_mode) && size_t(info.st_size) == e.bytes.size() &&
             ReadWhole(path, &now) && now == e.bytes;
    };
    if (!e.newState.empty() && state == e.newState) {
      is.push_back(Is::kNew);
    } else if (version >= 2 && state == e.state) {
      is.push_back(Is::kBefore);
    } else if (holdsNewBytes()) {
      is.push_back(Is::kNew);
    } else if (version >= 2) {
      is.push_back(Is::kChanged);
    } else {
      const bool before = !exists || (S_ISREG(info.st_mode) &&
                                      (info.st_mtim.tv_sec < recordInfo.st_mtim.tv_sec ||
                                       (info.st_mtim.tv_sec == recordInfo.st_mtim.tv_sec &&
                                        info.st_mtim.tv_nsec <= recordInfo.st_mtim.tv_nsec)));
      is.push_back(before ? Is::kBefore : Is::kChanged);
    }
  }
  const bool changed = std::find(is.begin(), is.end(), Is::kChanged) != is.end();
  const bool allNew = std::all_of(is.begin(), is.end(), [](Is i) { return i == Is::kNew; });
  if (allNew || (whole && !changed)) {
    // Each file still as it was before gets the new one: the killed
    // export's own, where it is still beside the list, else the record's
    // bytes written anew.
    for (size_t k = 0; k < entries.size(); ++k) {
      if (is[k] != Is::kBefore) continue;
      const std::string& path = paths[k];
      const std::string left = NewFileLeftBeside(folder, entries[k]);
      const std::string written = left.empty() ? WriteBeside(path, entries[k].bytes) : left;
      if (written.empty()) return kept(errno);
      if (::rename(written.c_str(), path.c_str()) != 0) {
        const int error = errno;
        if (left.empty()) ::unlink(written.c_str());
        return kept(error);
      }
      Step();
    }
    SyncFolderOf(paths.front());
    report->outcome = NLEdlRecovery::kCompleted;
    return done();
  }
  // The old files back where the export had put its new ones.
  report->outcome = NLEdlRecovery::kPutBack;
  for (size_t k = 0; k < entries.size(); ++k) {
    const RecordEntry& e = entries[k];
    const std::string& path = paths[k];
    if (is[k] == Is::kChanged) {
      report->changed.push_back(report->files[k]);
    } else if (is[k] == Is::kNew) {
      const std::string link = e.oldLink.empty() ? std::string() : PathIn(folder, e.oldLink);
      if (e.state == "-") {
        // The export made it.
        if (::unlink(path.c_str()) != 0) return kept(errno);
        Step();
      } else if (!link.empty() && StateOf(link) == e.state) {
        if (::rename(link.c_str(), path.c_str()) != 0) return kept(errno);
        Step();
      } else {
        report->lost.push_back(report->files[k]);
      }
    }
  }
  SyncFolderOf(paths.front());
  return done();
}

// The records of ours in folder (paths, sorted).
std::vector<std::string> RecordsIn(const std::string& folder) {
  std::vector<std::string> records;
  if (DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string leaf = entry->d_name;
      if (leaf.size() > sizeof kRecordSuffix - 1 && EndsWith(leaf, kRecordSuffix))
        records.push_back((std::filesystem::path(folder) / leaf).string());
    }
    ::closedir(dir);
  }
  std::sort(records.begin(), records.end());
  return records;
}

// Brings back together what the stopped exports in folder left; kept says
// whether any could not be brought together now.
std::vector<NLEdlRecovery> FinishWritesIn(const std::string& folder, bool* anyKept) {
  std::vector<NLEdlRecovery> reports;
  *anyKept = false;
  for (const std::string& record : RecordsIn(folder)) {
    // Not a record of ours: left alone, unread past its first line.
    char head[kHeaderSize];
    const int fd = ::open(record.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    const bool ours = ::read(fd, head, sizeof head) == ssize_t(sizeof head) &&
                      RecordVersion(std::string(head, sizeof head)) != 0;
    // Held: an export that is still running, here or in another copy of
    // the program, which puts its own files in place. Else this repair
    // holds it, so that no other takes it up at the same time; a record
    // gone in the moment before is no more to finish.
    bool mine = ours;
    if (mine && ::flock(fd, LOCK_EX | LOCK_NB) != 0) mine = errno != EWOULDBLOCK;
    struct stat held, named;
    if (mine && (::fstat(fd, &held) != 0 || ::stat(record.c_str(), &named) != 0 ||
                 held.st_dev != named.st_dev || held.st_ino != named.st_ino))
      mine = false;
    NLEdlRecovery report;
    const Finished finished = mine ? FinishRecord(folder, record, &report) : Finished::kNotOurs;
    ::close(fd);
    if (finished == Finished::kNotOurs) continue;
    if (finished == Finished::kKept) *anyKept = true;
    reports.push_back(std::move(report));
  }
  return reports;
}

}  // namespace

std::string UnfinishedExportsFolder() {
  const std::string data = sys::UserDataFolder();
  return data.empty() ? std::string() : data + "/unfinished exports";
}

std::vector<NLEdlRecovery> FinishUnfinishedWrites(const std::string& folder) {
  bool anyKept = false;
  return FinishWritesIn(folder, &anyKept);
}

std::vector<NLEdlRecovery> FinishUnfinishedExports() {
  std::vector<NLEdlRecovery> reports;
  const std::string notes = UnfinishedExportsFolder();
  std::vector<std::string> names, written;
  if (DIR* dir = notes.empty() ? nullptr : ::opendir(notes.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      if (EndsWith(entry->d_name, kNoteSuffix)) names.push_back(entry->d_name);
      if (EndsWith(entry->d_name, kNoteWrittenSuffix)) written.push_back(entry->d_name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  // Whether each folder is whole again, once this start has been at it.
  std::map<std::string, bool> folders;
  for (const std::string& name : names) {
    const std::string note = notes + "/" + name;
    const int fd = ::open(note.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    // Held: an export of a running program, which brings back its own.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      ::close(fd);
      continue;
    }
    std::string folder;
    if (!ReadWhole(note, &folder)) {
      ::close(fd);
      continue;
    }
    auto seen = folders.find(folder);
    if (!folder.empty() && seen == folders.end()) {
      bool whole = false;
      if (DIR* dir = ::opendir(folder.c_str())) {
        ::closedir(dir);
        bool anyKept = false;
        for (NLEdlRecovery& r : FinishWritesIn(folder, &anyKept)) reports.push_back(std::move(r));
        whole = !anyKept;
        // What the stopped export, and a repair stopped before this one,
        // had written beside the lists goes too.
        if (whole) sys::RemoveLeftovers(folder);
      } else {
        // A disk not mounted, say: the note stays for a later start.
        NLEdlRecovery r;
        r.outcome = NLEdlRecovery::kUnreached;
        r.folder = folder;
        r.error = errno;
        reports.push_back(std::move(r));
      }
      seen = folders.emplace(folder, whole).first;
    }
    // The note goes only once its folder is whole again.
    if (folder.empty() || seen->second) {
      if (::unlink(note.c_str()) == 0) Step();
      sys::SyncFolder(notes);
    }
    ::close(fd);
  }
  // A note that its export never finished writing names no record.
  for (const std::string& name : written) {
    const std::string note = notes + "/" + name;
    const int fd = ::open(note.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(note.c_str());
    ::close(fd);
  }
  return reports;
}

std::vector<NLEdlRecovery> WriteFileReplacing(const std::string& path, const std::string& bytes) {
  return WriteFilesReplacing({{path, bytes}});
}

std::vector<NLEdlRecovery> WriteFilesReplacing(FileSet files) {
  std::vector<NLEdlRecovery> reports;
  if (files.empty()) return reports;
  for (auto& file : files) file.first = FollowLinks(file.first);
  std::set<std::string> folders;
  for (const auto& file : files) folders.insert(sys::FolderOf(file.first));
  // Exports killed half way finish first; then what killed writes left in
  // the folders goes. The files of this export are made after.
  for (const std::string& folder : folders) {
    for (NLEdlRecovery& r : FinishUnfinishedWrites(folder)) reports.push_back(std::move(r));
    sys::RemoveLeftovers(folder);
  }
  Replace(files, files.size() > 1 ? files.front().first + kRecordSuffix : std::string());
  return reports;
}

std::string SiblingOf(const std::string& path, const std::string& name) {
  return std::filesystem::path(path).replace_filename(name).string();
}

std::string BaseNameOf(const std::string& path) {
  return std::filesystem::path(path).stem().string();
}
