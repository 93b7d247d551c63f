/*
 * Keeps a tree of named integers and texts in text files, one for each top key, under a root
 * folder. A call on a key resolves its path to a file and a section, takes the parsed document
 * from gCache or the disk, and reads it or changes a copy. A change rewrites the whole file under
 * a temporary name and renames it; only then does the cache take the new document. gMutex is held
 * from load to save, so threads of this process do not lose each other's changes. A key is looked
 * up by its path at each read or write.
 */
#include "system/SettingsStore.h"

#include "system/PartFiles.h"
#include "system/Paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "system/Files.h"

namespace sys {

namespace {

constexpr size_t kMaxKeyNameLength = 255;  // one component of a key path
constexpr size_t kMaxValueNameLength = 16383;
constexpr size_t kMaxFileSize = 64u << 20;  // a settings file larger than this is not ours

// Guards the root override and gCache. It is not recursive, so a function that holds it must not
// call one that takes it.
std::mutex gMutex;
std::string gRootOverride;
// Apart from the string, since an override may itself be empty; the settings then have no root and
// loads answer kPathNotFound.
bool gHasRootOverride = false;
// Atomic because the setter stores it without gMutex.
std::atomic<SettingsCrashPoint> gCrashPoint{SettingsCrashPoint::None};

constexpr char kHexDigits[] = "0123456789abcdef";

// ---- names ----

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Only the ASCII letters fold; all other bytes, those of UTF-8 text included, must match exactly.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

// Bytes compare unsigned, so those from 0x80 up sort after the ASCII ones whether or not char is
// signed.
bool LessName(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return uint8_t(FoldCase(x)) < uint8_t(FoldCase(y));
  });
}

// Splits a key path into its components. One leading or trailing '\' is
// tolerated; an empty component in between, a control character or an
// over-long component makes the path malformed.
bool SplitKeyPath(const std::string& path, std::vector<std::string>* parts) {
  parts->clear();
  size_t begin = 0, end = path.size();
  if (begin < end && path[begin] == '\\') ++begin;
  if (end > begin && path[end - 1] == '\\') --end;
  // Catches "", "\" and "\\", which have nothing left between their ends.
  if (begin >= end) return false;
  std::string current;
  // Runs one step past the last character so that the end closes the last component as a backslash
  // does. The test of i == end comes first, so nothing is read there.
  for (size_t i = begin; i <= end; ++i) {
    if (i == end || path[i] == '\\') {
      if (current.empty() || current.size() > kMaxKeyNameLength) return false;
      parts->push_back(current);
      current.clear();
      continue;
    }
    // Taken unsigned: as a negative char, a UTF-8 byte would fall below 0x20 and be refused.
    // Control characters must stay out because Serialise writes section paths unescaped, and a
    // newline would break the header line.
    unsigned char c = uint8_t(path[i]);
    if (c < 0x20 || c == 0x7f) return false;
    current.push_back(char(c));
  }
  return true;
}

std::string JoinKeyPath(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out.push_back('\\');
    out += parts[i];
  }
  return out;
}

// Brings the tolerated spellings to one: "\App\View\" and "App\View" both give "App\View". The
// case is kept. On failure `out` is untouched, while `parts` may hold the components before the
// bad one.
bool NormaliseKeyPath(const std::string& path, std::string* out, std::vector<std::string>* parts) {
  if (!SplitKeyPath(path, parts)) return false;
  *out = JoinKeyPath(*parts);
  return true;
}

// The empty name is valid: it is stored as a line that begins with '='.
bool ValidValueName(const std::string& name) { return name.size() <= kMaxValueNameLength; }

// True when `path` is the key `key` itself or a key below it.
bool IsAtOrBelow(const std::string& path, const std::string& key) {
  const size_t n = key.size();
  // The character after the key has to be a backslash: "App\View\Zoom" is below "App\View", but
  // "App\Viewer" is not.
  return path.size() >= n && (path.size() == n || path[n] == '\\') &&
         SameName(path.substr(0, n), key);
}

// ---- the file of a top key ----

std::string FileNameForTopKey(const std::string& top) {
  // Case is folded first, so that keys equal under SameName share one file. Other characters, '%'
  // among them, become '%' and two hex digits, so different keys get different files and no '/' or
  // '.' of a key reaches the path: "My App" gives "my%20app.ini".
  std::string out;
  for (char ch : top) {
    char c = FoldCase(ch);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHexDigits[uint8_t(c) >> 4]);
      out.push_back(kHexDigits[uint8_t(c) & 15]);
    }
  }
  return out + ".ini";
}

// ---- escaping of names and texts ----

std::string Escape(const std::string& text, bool isName) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = uint8_t(text[i]);
    // Parse takes a line for a header or a comment by its first character alone, so these three
    // need hiding only there: the name ";a" is written "\x3ba". The reader takes exactly two
    // digits after the x, so the "a" stays a letter.
    bool lineStart = isName && i == 0 && (c == '[' || c == ';' || c == '#');
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (isName && c == '=')
      out += "\\=";
    else if (c < 0x20 || c == 0x7f || lineStart) {
      out += "\\x";
      out.push_back(kHexDigits[c >> 4]);
      out.push_back(kHexDigits[c & 15]);
    } else {
      out.push_back(char(c));
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads escaped text from `line` at *pos up to `stop` (or the end when stop
// is 0). False on a malformed escape or when `stop` never comes.
bool Unescape(std::string_view line, size_t* pos, char stop, std::string* out) {
  out->clear();
  size_t i = *pos;
  // Without a stop the rest of the line bounds the result, since an escape only shrinks when read.
  if (!stop && i < line.size()) out->reserve(line.size() - i);
  while (i < line.size()) {
    char c = line[i];
    // An escaped stop does not get here, as its backslash takes it along below: in "a\=b=int:1"
    // the reading ends at the second '=' with "a=b" in `out`, and *pos is put just behind that
    // '='. On failure *pos stays as it was.
    if (stop && c == stop) {
      *pos = i + 1;
      return true;
    }
    if (c != '\\') {
      out->push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= line.size()) return false;
    char e = line[i + 1];
    i += 2;
    switch (e) {
      case '\\':
        out->push_back('\\');
        break;
      case 'n':
        out->push_back('\n');
        break;
      case 'r':
        out->push_back('\r');
        break;
      case 't':
        out->push_back('\t');
        break;
      case '=':
        out->push_back('=');
        break;
      case 'x': {
        // i already stands on the first digit, so both digits are there when i + 2 does not pass
        // the end.
        if (i + 2 > line.size()) return false;
        int hi = HexDigit(line[i]), lo = HexDigit(line[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out->push_back(char(hi * 16 + lo));
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  *pos = i;
  // Without a stop the end of the line is the proper end; with one, it means that the line has no
  // '=' and is no entry.
  return stop == 0;
}

// ---- the document of one file ----

struct Entry {
  std::string name = {};
  // Tells which of `number` and `text` holds the value.
  SettingType type = SettingType::None;
  int32_t number = 0;
  std::string text = {};
};

// One key with the values directly in it. The path is the full one, top key included; keys below
// it are sections of their own in the same flat list.
struct Section {
  std::string path = {};
  std::vector<Entry> entries = {};
};

struct Document {
  std::vector<Section> sections = {};

  Section* Find(const std::string& path) {
    for (auto& s : sections)
      if (SameName(s.path, path)) return &s;
    return nullptr;
  }
  const Section* Find(const std::string& path) const {
    // The search changes nothing; the cast only lets both forms share one body.
    return const_cast<Document*>(this)->Find(path);
  }
  // A new section takes the spelling given here, an old one keeps its own. Adding can move the
  // sections in memory, so pointers to them from before the call must not be used after it.
  Section& Get(const std::string& path) {
    if (Section* s = Find(path)) return *s;
    sections.push_back(Section{path, {}});
    return sections.back();
  }
  // A key exists when it has a section or some key below it does; answers
  // the first such section.
  const Section* FindAtOrBelow(const std::string& path) const {
    for (const auto& s : sections)
      if (IsAtOrBelow(s.path, path)) return &s;
    return nullptr;
  }
};

Entry* FindEntry(Section* s, const std::string& name) {
  // Lets callers pass on the answer of Find unchecked: a key without a section has no values.
  if (!s) return nullptr;
  for (auto& e : s->entries)
    if (SameName(e.name, name)) return &e;
  return nullptr;
}
const Entry* FindEntry(const Section* s, const std::string& name) {
  return FindEntry(const_cast<Section*>(s), name);
}

bool ParseInt32(const std::string& text, int32_t* out) {
  // The longest number in range, "-2147483648", has 11 characters.
  if (text.empty() || text.size() > 12) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  // strtoll stops at the first character it cannot use, so `end` must have reached the whole
  // length: "12px" is refused rather than read as 12.
  if (errno || end != text.c_str() + text.size() || v < INT32_MIN || v > INT32_MAX) return false;
  *out = int32_t(v);
  return true;
}

// Lenient: a line that cannot be read is skipped, so a damaged file still
// gives every value that is intact.
void Parse(const std::string& bytes, Document* doc) {
  doc->sections.clear();
  Section* current = nullptr;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t nl = bytes.find('\n', start);
    // The last line may lack its newline; start then passes the end and the loop stops.
    if (nl == std::string::npos) nl = bytes.size();
    std::string_view line(bytes.data() + start, nl - start);
    start = nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      // Cleared before the header is read, so that values under a malformed header are skipped and
      // do not land in the section above it. A header that repeats a key, in whatever case,
      // carries on that key's section.
      current = nullptr;
      std::string path;
      std::vector<std::string> parts;
      if (line.size() >= 2 && line.back() == ']' &&
          NormaliseKeyPath(std::string(line.substr(1, line.size() - 2)), &path, &parts))
        current = &doc->Get(path);
      continue;
    }
    if (!current) continue;
    size_t pos = 0;
    Entry entry;
    // This leaves pos just behind the '=', where the type tag begins.
    if (!Unescape(line, &pos, '=', &entry.name) || !ValidValueName(entry.name)) continue;
    const std::string_view rest = line.substr(pos);
    if (rest.compare(0, 4, "int:") == 0) {
      if (!ParseInt32(std::string(rest.substr(4)), &entry.number)) continue;
      entry.type = SettingType::Integer;
    } else if (rest.compare(0, 4, "str:") == 0) {
      size_t p = 4;
      if (!Unescape(rest, &p, 0, &entry.text)) continue;
      entry.type = SettingType::String;
    } else {
      continue;
    }
    // A name that comes twice keeps its first place and takes its last readable value.
    if (Entry* old = FindEntry(current, entry.name))
      *old = std::move(entry);
    else
      current->entries.push_back(std::move(entry));
  }
}

// Writes only what the document holds, so comments and lines that Parse skipped are gone after the
// next save. A section without entries still gets its header, which is what keeps an empty key in
// being.
std::string Serialise(const Document& doc) {
  std::string out =
      "; Montaq settings. Written by the program; edit only while it is not running.\n";
  for (const auto& s : doc.sections) {
    out += "\n[" + s.path + "]\n";
    for (const auto& e : s.entries) {
      out += Escape(e.name, true);
      if (e.type == SettingType::Integer)
        out += "=int:" + std::to_string(e.number) + "\n";
      else
        out += "=str:" + Escape(e.text, false) + "\n";
    }
  }
  return out;
}

// The caller holds gMutex. The first source that gives a folder wins; the result is empty when
// none does.
std::string RootLocked() {
  if (gHasRootOverride) return gRootOverride;
  if (const char* v = std::getenv("MONTAQ_CONFIG_HOME"); v && *v) return v;
  // A relative path here is ignored, as the XDG base directory rules ask.
  if (const char* v = std::getenv("XDG_CONFIG_HOME"); v && v[0] == '/')
    return std::string(v) + "/montaq";
  if (const char* v = std::getenv("HOME"); v && *v) return std::string(v) + "/.config/montaq";
  if (struct passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir)
    return std::string(pw->pw_dir) + "/.config/montaq";
  return {};
}

uint32_t MakeFolders(const std::string& folder) {
  if (folder.empty()) return kPathNotFound;
  std::string partial;
  size_t i = 0;
  // Makes the folders from the top down: "/a/b" gives "", which is skipped, then "/a", then
  // "/a/b".
  while (i <= folder.size()) {
    size_t slash = folder.find('/', i);
    if (slash == std::string::npos) slash = folder.size();
    partial = folder.substr(0, slash);
    i = slash + 1;
    if (partial.empty()) continue;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
      return ErrorFromErrno(errno, partial.c_str());
  }
  // mkdir answers EEXIST for a plain file too, so the result is checked to be a folder.
  return FolderExists(folder) ? kNoError : kPathNotFound;
}

std::string FilePathFor(const std::string& topKey) {
  std::string root = RootLocked();
  if (root.empty()) return {};
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root + "/" + FileNameForTopKey(topKey);
}

// What identifies a file's contents without reading them: a file replaced
// by rename (as Save does) or rewritten in place changes at least one.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified = 0;  // nanoseconds
  int64_t changed = 0;
  // A missing file has the default stamp, which equals itself, so that a file's absence is kept in
  // the cache as well.
  bool operator==(const FileStamp&) const = default;
};

bool StampOf(const std::string& file, FileStamp* stamp) {
  *stamp = FileStamp();
  struct stat st {};
  // A missing file or folder is an answer, not a failure. On other errors errno is left for the
  // caller.
  if (::stat(file.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
  stamp->exists = true;
  stamp->device = st.st_dev;
  stamp->inode = st.st_ino;
  stamp->size = st.st_size;
  stamp->modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp->changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return true;
}

// Each settings file is read once and kept parsed; it is read again only
// when it is no longer the file that was read (changed by someone else).
struct CachedFile {
  FileStamp stamp = {};
  Document doc = {};
};
// Keyed by the full file path, so files under another root get entries of their own. Adding an
// entry can move the others, which ends the life of pointers from CacheEntry.
std::vector<std::pair<std::string, CachedFile>> gCache;
// Counts files opened for reading; a hit in the cache or a missing file adds nothing.
std::atomic<uint64_t> gFileReads{0};

CachedFile* CacheEntry(const std::string& file) {
  for (auto& [name, cached] : gCache)
    if (name == file) return &cached;
  return nullptr;
}

uint32_t ReadFile(const std::string& file, Document* doc) {
  doc->sections.clear();
  File f;
  uint32_t err = f.Open(file, kFileRead);
  if (err == kFileNotFound || err == kPathNotFound) return kNoError;  // nothing stored yet
  if (err) return err;
  gFileReads.fetch_add(1);
  uint64_t size = 0;
  if ((err = f.GetSize(&size))) return err;
  if (size > kMaxFileSize) return kInvalidData;
  std::string bytes(size_t(size), '\0');
  size_t got = 0;
  if ((err = f.ReadAt(0, bytes.data(), bytes.size(), &got))) return err;
  // The file may have shrunk since its size was taken; only the bytes read are parsed.
  bytes.resize(got);
  Parse(bytes, doc);
  return kNoError;
}

// The parsed contents of a settings file, read when not already kept; the
// caller holds gMutex and must not keep the pointer past it.
uint32_t Load(const std::string& file, const Document** doc) {
  // Taken before the reading, so that a change during it shows as a difference from the stamp
  // taken after.
  FileStamp stamp;
  if (!StampOf(file, &stamp)) return ErrorFromErrno(errno, file.c_str());
  CachedFile* cached = CacheEntry(file);
  if (cached && cached->stamp == stamp) {
    *doc = &cached->doc;
    return kNoError;
  }
  Document fresh;
  // On failure the document kept before stays in the cache, under its old stamp.
  if (uint32_t err = ReadFile(file, &fresh)) return err;
  // A file changed while it was read is kept under no stamp: the next look
  // reads it again.
  FileStamp after;
  // No real file has the size -1, so this stamp matches none that StampOf gives.
  if (!StampOf(file, &after) || after != stamp) stamp = FileStamp{true, 0, 0, -1, 0, 0};
  if (!cached) {
    gCache.emplace_back(file, CachedFile{});
    cached = &gCache.back().second;
  }
  cached->stamp = stamp;
  cached->doc = std::move(fresh);
  *doc = &cached->doc;
  return kNoError;
}

uint32_t FsyncFolder(const std::string& folder) {
  if (gCrashPoint.load() == SettingsCrashPoint::FolderSyncFails) return ErrorFromErrno(EIO);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ErrorFromErrno(errno);
  int rc = ::fsync(fd);
  // Saved at once, since close may change errno.
  int e = errno;
  ::close(fd);
  // Some file systems cannot sync a folder; the rename itself has happened.
  return (rc != 0 && e != EINVAL && e != EROFS) ? ErrorFromErrno(e) : kNoError;
}

// The caller holds gMutex. Until the rename the old file is whole and in force, and a failure
// before it leaves the cache as it was. `doc` must not lie in gCache itself, whose entries can
// move here.
uint32_t Save(const std::string& file, const Document& doc) {
  std::string folder = FolderOf(file);
  if (uint32_t err = MakeFolders(folder)) return err;

  std::string bytes = Serialise(doc);
  // What saves killed on the way left in the folder goes first; this save
  // holds its temporary file so that no other process takes it for such.
  std::string tmp;
  const int fd = CreateTempBeside(file, &tmp);
  if (fd < 0) return ErrorFromErrno(errno, file.c_str());

  SettingsCrashPoint crash = gCrashPoint.load();
  size_t toWrite = crash == SettingsCrashPoint::DuringWrite ? bytes.size() / 2 : bytes.size();
  size_t done = 0;
  uint32_t err = kNoError;
  while (done < toWrite) {
    // write may take fewer bytes than asked, so the loop goes on from `done`.
    ssize_t n = ::write(fd, bytes.data() + done, toWrite - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? ErrorFromErrno(errno) : kDiskFull;
      break;
    }
    done += size_t(n);
  }
  if (crash == SettingsCrashPoint::DuringWrite) {
    ::close(fd);
    return kGeneralFailure;  // as if the program died here: the temporary file stays
  }
  // The bytes must be on the disk before the rename; otherwise a power cut could leave the
  // settings' name on a file that is empty or cut short.
  if (!err && ::fsync(fd) != 0) err = ErrorFromErrno(errno);
  if (err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return err;
  }
  // Here the new contents are complete under the temporary name, while the old file still has the
  // real one.
  if (crash == SettingsCrashPoint::BeforeRename) {
    ::close(fd);
    return kGeneralFailure;
  }
  // The file stays open, and so held, until it has its name.
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    // Read before close and unlink, which may change errno.
    err = ErrorFromErrno(errno);
    ::close(fd);
    ::unlink(tmp.c_str());
    return err;
  }
  ::close(fd);
  // The new file is what is kept from now on.
  FileStamp stamp;
  CachedFile* cached = CacheEntry(file);
  if (!cached) {
    gCache.emplace_back(file, CachedFile{});
    cached = &gCache.back().second;
  }
  cached->doc = doc;
  // With the new file's own stamp the next Load finds its document in the cache and does not read
  // back what was just written.
  if (!StampOf(file, &stamp)) stamp = FileStamp{true, 0, 0, -1, 0, 0};
  cached->stamp = stamp;
  // The new file is in place: a folder that cannot be synced now does not
  // make the write a lost one.
  (void)FsyncFolder(folder);
  return kNoError;
}

// Resolves a key path to its file and normalised path.
struct Target {
  std::string file = {};
  std::string path = {};
};

uint32_t Resolve(const std::string& keyPath, Target* t) {
  std::vector<std::string> parts;
  if (!NormaliseKeyPath(keyPath, &t->path, &parts)) return kBadPathname;
  // parts[0] is there, as a path without components was refused above.
  t->file = FilePathFor(parts[0]);
  return t->file.empty() ? kPathNotFound : kNoError;
}

// Resolves a key path and finds its file's contents; the caller holds gMutex.
uint32_t LoadKey(const std::string& keyPath, Target* t, const Document** doc) {
  if (uint32_t err = Resolve(keyPath, t)) return err;
  return Load(t->file, doc);
}

// The same, as a copy to change and save.
uint32_t LoadKeyToChange(const std::string& keyPath, Target* t, Document* doc) {
  // Changes go to a copy, so that a save that fails leaves the cached document matching the file
  // on disk.
  const Document* kept = nullptr;
  if (uint32_t err = LoadKey(keyPath, t, &kept)) return err;
  *doc = *kept;
  return kNoError;
}

// A copy of a stored value; kFileNotFound when the key or value is missing.
uint32_t LookUpValue(const std::string& keyPath, const std::string& name, Entry* out) {
  // The value is copied out because the document may be replaced or moved once the lock is let go.
  std::lock_guard<std::mutex> lock(gMutex);
  Target t;
  const Document* doc = nullptr;
  if (uint32_t err = LoadKey(keyPath, &t, &doc)) return err;
  const Entry* e = FindEntry(doc->Find(t.path), name);
  if (!e) return kFileNotFound;
  *out = *e;
  return kNoError;
}

}  // namespace

// ---- root ----

std::string SettingsRoot() {
  std::lock_guard<std::mutex> lock(gMutex);
  return RootLocked();
}

void SetSettingsRoot(const std::string& folder) {
  std::lock_guard<std::mutex> lock(gMutex);
  // The cache needs no clearing, as its entries go by full path. Keys already open hold no file
  // name, so from now on they read and write under this root.
  gRootOverride = folder;
  gHasRootOverride = true;
}

void ResetSettingsRoot() {
  std::lock_guard<std::mutex> lock(gMutex);
  gRootOverride.clear();
  gHasRootOverride = false;
}

void SetSettingsCrashPointForTests(SettingsCrashPoint point) { gCrashPoint.store(point); }

uint64_t SettingsFileReads() { return gFileReads.load(); }

// ---- keys ----

uint32_t OpenSettingsKey(const std::string& path, SettingsKey* key) {
  if (!key) return kInvalidParameter;
  *key = SettingsKey();
  std::lock_guard<std::mutex> lock(gMutex);
  Target t;
  const Document* doc = nullptr;
  if (uint32_t err = LoadKey(path, &t, &doc)) return err;
  // A parent needs no section of its own: with only "App\View" stored, "App" opens too.
  const Section* s = doc->FindAtOrBelow(t.path);
  if (!s) return kFileNotFound;
  // Asking for "app\view" when "App\View\Zoom" is stored cuts the first 8 characters, "App\View".
  // The lengths agree because folding case does not change them.
  key->path_ = s->path.substr(0, t.path.size());  // the case the key was stored with
  return kNoError;
}

uint32_t CreateSettingsKey(const std::string& path, SettingsKey* key) {
  if (!key) return kInvalidParameter;
  *key = SettingsKey();
  {
    // The inner block lets go of gMutex before OpenSettingsKey below takes it; held over that
    // call, it would deadlock.
    std::lock_guard<std::mutex> lock(gMutex);
    Target t;
    const Document* kept = nullptr;
    if (uint32_t err = LoadKey(path, &t, &kept)) return err;
    // A key that exists, even if only through one below it, is not written again.
    if (!kept->FindAtOrBelow(t.path)) {
      Document doc = *kept;
      doc.Get(t.path);
      if (uint32_t err = Save(t.file, doc)) return err;
    }
  }
  // Opening it afresh gives the stored spelling, which may differ in case from `path`.
  return OpenSettingsKey(path, key);
}

uint32_t SettingsKey::OpenSubkey(const std::string& relativePath, SettingsKey* out) const {
  if (!IsOpen() || !out) return kInvalidParameter;
  // An empty relative path leaves a trailing backslash, which is tolerated, and so opens this key
  // again; one that begins with a backslash makes an empty component and gives kBadPathname. The
  // joined path is a string of its own, so `out` may be this very key.
  return OpenSettingsKey(path_ + "\\" + relativePath, out);
}

uint32_t SettingsKey::CreateSubkey(const std::string& relativePath, SettingsKey* out) const {
  if (!IsOpen() || !out) return kInvalidParameter;
  return CreateSettingsKey(path_ + "\\" + relativePath, out);
}

uint32_t SettingsKey::GetInt(const std::string& name, int32_t* value) const {
  if (!IsOpen() || !value || !ValidValueName(name)) return kInvalidParameter;
  Entry e;
  if (uint32_t err = LookUpValue(path_, name, &e)) return err;
  // Types are not converted: a text "5" is not read as 5, and *value stays as it was.
  if (e.type != SettingType::Integer) return kInvalidData;
  *value = e.number;
  return kNoError;
}

uint32_t SettingsKey::GetString(const std::string& name, std::string* value) const {
  if (!IsOpen() || !value || !ValidValueName(name)) return kInvalidParameter;
  Entry e;
  if (uint32_t err = LookUpValue(path_, name, &e)) return err;
  if (e.type != SettingType::String) return kInvalidData;
  *value = e.text;
  return kNoError;
}

SettingType SettingsKey::TypeOf(const std::string& name) const {
  if (!IsOpen() || !ValidValueName(name)) return SettingType::None;
  Entry e;
  // A failure to load the file looks the same here as a missing value.
  return LookUpValue(path_, name, &e) == kNoError ? e.type : SettingType::None;
}

namespace {
uint32_t StoreValue(const std::string& keyPath, const Entry& value) {
  if (!ValidValueName(value.name)) return kInvalidParameter;
  std::lock_guard<std::mutex> lock(gMutex);
  Target t;
  Document doc;
  if (uint32_t err = LoadKeyToChange(keyPath, &t, &doc)) return err;
  // Makes the section anew when the key was only implied by those below it, or has gone from the
  // file since it was opened.
  Section& s = doc.Get(t.path);
  // Name and place of an existing value stay, so setting "zoom" keeps a stored "Zoom". Type,
  // number and text are replaced together, which leaves nothing of the old type behind.
  if (Entry* old = FindEntry(&s, value.name)) {
    old->type = value.type;
    old->number = value.number;
    old->text = value.text;
  } else {
    s.entries.push_back(value);
  }
  return Save(t.file, doc);
}
}  // namespace

uint32_t SettingsKey::SetInt(const std::string& name, int32_t value) {
  if (!IsOpen()) return kInvalidParameter;
  return StoreValue(path_, Entry{name, SettingType::Integer, value, {}});
}

uint32_t SettingsKey::SetString(const std::string& name, const std::string& value) {
  if (!IsOpen()) return kInvalidParameter;
  return StoreValue(path_, Entry{name, SettingType::String, 0, value});
}

uint32_t SettingsKey::DeleteValue(const std::string& name) {
  if (!IsOpen() || !ValidValueName(name)) return kInvalidParameter;
  std::lock_guard<std::mutex> lock(gMutex);
  Target t;
  Document doc;
  if (uint32_t err = LoadKeyToChange(path_, &t, &doc)) return err;
  Section* s = doc.Find(t.path);
  // A key known only through keys below it has no section, and so no value to delete.
  if (!s) return kFileNotFound;
  auto it = std::find_if(s->entries.begin(), s->entries.end(),
                         [&](const Entry& e) { return SameName(e.name, name); });
  if (it == s->entries.end()) return kFileNotFound;
  s->entries.erase(it);  // the key itself stays, as an empty section
  return Save(t.file, doc);
}

uint32_t SettingsKey::ValueNames(std::vector<std::string>* names) const {
  if (!IsOpen() || !names) return kInvalidParameter;
  names->clear();
  std::lock_guard<std::mutex> lock(gMutex);
  Target t;
  const Document* doc = nullptr;
  if (uint32_t err = LoadKey(path_, &t, &doc)) return err;
  // A key without a section gives an empty list and no error. The names come in stored order,
  // unlike the sorted ones of SubkeyNames.
  if (const Section* s = doc->Find(t.path))
    for (const auto& e : s->entries) names->push_back(e.name);
  return kNoError;
}

uint32_t SettingsKey::SubkeyNames(std::vector<std::string>* names) const {
  if (!IsOpen() || !names) return kInvalidParameter;
  names->clear();
  std::lock_guard<std::mutex> lock(gMutex);
  Target t;
  const Document* doc = nullptr;
  if (uint32_t err = LoadKey(path_, &t, &doc)) return err;
  const size_t n = t.path.size();
  for (const auto& s : doc->sections) {
    // A subkey's path is longer by a backslash and at least one character, so n + 1 or less is
    // this key or something else.
    if (s.path.size() <= n + 1 || !IsAtOrBelow(s.path, t.path))
      continue;  // only keys below this one
    // For "App" (n = 3) and the section "App\View\Zoom" the next backslash is at 8, and 4
    // characters from 4 give "View". Without a further backslash find answers npos, and the huge
    // count takes the rest of the path.
    std::string child = s.path.substr(n + 1, s.path.find('\\', n + 1) - (n + 1));
    // Several sections can lie under one child, as "App\View" and "App\View\Zoom" do; the child is
    // listed once, in the spelling met first.
    if (std::none_of(names->begin(), names->end(),
                     [&](const std::string& x) { return SameName(x, child); }))
      names->push_back(child);
  }
  std::sort(names->begin(), names->end(), LessName);
  return kNoError;
}

}  // namespace sys
