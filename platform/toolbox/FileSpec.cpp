/*
 * Converts between POSIX paths and file specs by working on the path text and asking stat what
 * exists. A path is first made absolute and normalized, then split into folder and leaf. The
 * folder text is swapped for an id from a process-wide table, and the way back looks that id up
 * and joins the name on. Equal normalized folder texts therefore share an id, while symbolic links
 * are not resolved into one spelling.
 */
#include "toolbox/FileSpec.h"
#include "system/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

constexpr size_t kMaxName = 255;

// Folder ids and volume numbers handed out so far. Only ever grows, so a
// file spec made earlier stays valid for the life of the process.
struct Tables {
  // Guards all three containers. The helpers below each take it themselves and it is not
  // recursive, so none may call another while holding it.
  std::mutex lock;
  // The map and the vector mirror each other and must grow together. Three slots are taken at the
  // start, so the first new folder gets id 3.
  std::unordered_map<std::string, int32_t> folderIds{{"/", fsRtDirID}};
  std::vector<std::string> folderPaths{"", "", "/"};  // indexed by id; 0 and 1 unused
  std::unordered_map<uint64_t, int16_t> volumes;
};

Tables& tables() {
  static Tables* t = new Tables;  // never destroyed: specs may be used during teardown
  return *t;
}

int32_t FolderId(const std::string& folderPath) {
  Tables& t = tables();
  std::lock_guard<std::mutex> guard(t.lock);
  // The id offered is the index the path will occupy if it is new; for a known path emplace
  // changes nothing and the old id is answered.
  auto [it, added] = t.folderIds.emplace(folderPath, int32_t(t.folderPaths.size()));
  if (added) t.folderPaths.push_back(folderPath);
  return it->second;
}

bool FolderPath(int32_t id, std::string* path) {
  Tables& t = tables();
  std::lock_guard<std::mutex> guard(t.lock);
  // The lower bound comes first: it turns away the unused slots 0 and 1, and negative ids before
  // the cast to size_t.
  if (id < fsRtDirID || size_t(id) >= t.folderPaths.size()) return false;
  *path = t.folderPaths[size_t(id)];
  return true;
}

int16_t VolumeNumber(dev_t device) {
  Tables& t = tables();
  std::lock_guard<std::mutex> guard(t.lock);
  auto [it, added] = t.volumes.emplace(uint64_t(device), int16_t(0));
  // The size already counts the new entry: the first device gets -1, the second -2, the 32767th
  // -32767, and the next starts again at -1. The result always fits int16_t and is never 0.
  if (added) it->second = int16_t(-1 - int((t.volumes.size() - 1) % 32767));
  return it->second;
}

// Checks every component of a normalized path: none longer than a name may be.
bool NamesFit(const std::string& path) {
  size_t start = 1;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end - start > kMaxName) return false;
    start = end + 1;
  }
  return true;
}

OSErr FromErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return fnfErr;
    case ENAMETOOLONG:
      return bdNamErr;
    default:
      return ioErr;
  }
}

}  // namespace

namespace toolbox {

std::string NormalizePath(std::string_view path) {
  if (path.empty()) return {};
  std::string base;
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return {};
    base = cwd;
  }
  std::vector<std::string_view> parts;
  // Splits text at slashes and applies each part to the stack. The parts are views into base and
  // path, so both must live until out is built.
  auto take = [&parts](std::string_view text) {
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('/', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view part = text.substr(start, end - start);
      if (part == "..") {
        // A ".." at the root is dropped, so "/../a" becomes "/a".
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      start = end + 1;
    }
  };
  // The current folder goes in first so that ".." can climb out of it: "../w/./x/" from /u/v gives
  // /u/w/x.
  take(base);
  take(path);
  std::string out;
  for (std::string_view part : parts) {
    out += '/';
    out += part;
  }
  return out.empty() ? "/" : out;
}

}  // namespace toolbox

OSErr PathToFSSpec(std::string_view path, FSSpec* spec) {
  if (!spec) return paramErr;
  if (path.empty() || path.find('\0') != std::string_view::npos) return bdNamErr;
  const std::string full = toolbox::NormalizePath(path);
  if (full.empty()) return ioErr;
  if (!NamesFit(full)) return bdNamErr;

  struct stat st {};
  // The root has no folder above it to look up, so it is built apart from the split below.
  if (full == "/") {
    if (stat("/", &st) != 0) return ioErr;
    *spec = FSSpec{VolumeNumber(st.st_dev), fsRtParID, Str255()};
    return noErr;
  }

  const std::string folder = sys::FolderOf(full);
  const std::string leaf = sys::NameOf(full);
  // The volume is taken from the holding folder, so it is known even when the leaf is missing. A
  // mount point thus carries the volume of its parent folder.
  if (stat(folder.c_str(), &st) != 0) {
    const OSErr err = FromErrno(errno);
    return err == fnfErr ? dirNFErr : err;
  }
  if (!S_ISDIR(st.st_mode)) return dirNFErr;

  FSSpec made;
  made.vRefNum = VolumeNumber(st.st_dev);
  made.parID = FolderId(folder);
  made.name = Str255(leaf);
  *spec = made;

  // The leaf is tested only after the spec is stored, which is how fnfErr can come with a usable
  // spec. stat follows links, so a dangling link also answers fnfErr.
  if (stat(full.c_str(), &st) != 0) return FromErrno(errno);
  return noErr;
}

OSErr FSMakeFSSpec(int16_t vRefNum, int32_t dirID, ConstStringPtr fileName, FSSpec* spec) {
  if (!spec) return paramErr;
  const std::string name = fileName ? PStrToString(fileName) : std::string();
  if (!name.empty() && name[0] == '/') return PathToFSSpec(name, spec);

  std::string folder;
  // Must be tested before FolderPath, which refuses id 0.
  if (dirID == 0) {
    folder = toolbox::NormalizePath(".");
    if (folder.empty()) return ioErr;
  } else if (!FolderPath(dirID, &folder)) {
    return dirNFErr;
  }
  // A doubled slash from the root folder ("/" + "/" + name) disappears when PathToFSSpec
  // normalizes the path.
  return PathToFSSpec(name.empty() ? folder : folder + "/" + name, spec);
}

OSErr FSSpecToPath(const FSSpec& spec, std::string* path) {
  if (!path) return paramErr;
  const std::string_view name = spec.name.view();
  if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
    return bdNamErr;
  std::string folder;
  // FolderPath refuses this id, so the root's parent is handled here as empty text; with an empty
  // name the result is "/".
  if (spec.parID == fsRtParID) {
    folder = "";
  } else if (!FolderPath(spec.parID, &folder)) {
    return dirNFErr;
  }
  if (name.empty()) {
    *path = folder.empty() ? "/" : folder;
  } else {
    *path = (folder == "/" ? "" : folder) + "/" + std::string(name);
  }
  return noErr;
}

std::string FSSpecPath(const FSSpec& spec) {
  std::string path;
  return FSSpecToPath(spec, &path) == noErr ? path : std::string();
}

OSErr FSSpecDirID(const FSSpec& folder, int32_t* dirID) {
  if (!dirID) return paramErr;
  std::string path;
  if (OSErr err = FSSpecToPath(folder, &path)) return err;
  struct stat st {};
  // An id is handed out only once the path is known to be a folder, so failed lookups add nothing
  // to the tables.
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dirNFErr;
  *dirID = FolderId(path);
  return noErr;
}

OSErr FSSpecParent(const FSSpec& spec, FSSpec* parent) {
  if (!parent) return paramErr;
  std::string path;
  if (OSErr err = FSSpecToPath(spec, &path)) return err;
  // The root is its own parent, so a loop that climbs must stop when the path is "/".
  if (path == "/") {
    *parent = spec;
    return noErr;
  }
  return PathToFSSpec(sys::FolderOf(path), parent);
}

bool FSSpecExists(const FSSpec& spec) {
  std::string path;
  struct stat st {};
  return FSSpecToPath(spec, &path) == noErr && stat(path.c_str(), &st) == 0;
}

bool FSSpecIsFolder(const FSSpec& spec) {
  std::string path;
  struct stat st {};
  return FSSpecToPath(spec, &path) == noErr && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Compares fields only and never touches the disk, so one file reached through two linked folders
// compares unequal.
bool FSSpecEqual(const FSSpec& a, const FSSpec& b) {
  return a.vRefNum == b.vRefNum && a.parID == b.parID && EqualPString(a.name, b.name);
}
