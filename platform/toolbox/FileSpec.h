#pragma once
// File specifications: a volume, a folder and a leaf name, over POSIX paths.
//
// The folder is a folder id handed out by this process: each folder path
// met gets one id for the life of the process, so two file specs of the
// same file compare equal field by field. The root folder "/" is fsRtDirID;
// a file spec of "/" itself has parent fsRtParID and an empty name. The
// volume is a small negative number per file system (device) met. Ids are
// not stable across runs: store paths (or alias records), never raw specs.
//
// Results: noErr; fnfErr (-43) when only the leaf is missing (the file spec is
// still filled in, as a file about to be created needs); dirNFErr (-120)
// when the folder is missing or is not a folder; bdNamErr (-37) for an empty
// path, an embedded NUL or a name of more than 255 bytes; ioErr for other
// failures of the file system; paramErr for a null out argument.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "toolbox/PString.h"
#include "toolbox/ToolboxTypes.h"

constexpr int32_t fsRtParID = 1;  // the parent of the root folder
constexpr int32_t fsRtDirID = 2;  // the root folder "/"

struct FSSpec {
  int16_t vRefNum = 0;
  int32_t parID = 0;
  Str255 name;  // the leaf name, at most 255 bytes
};
// Lists of file specs move them as bytes.
static_assert(std::is_trivially_copyable_v<FSSpec>);

// From a path; a relative path is taken from the current folder. "." and
// ".." are resolved on the text of the path, trailing slashes are ignored.
OSErr PathToFSSpec(std::string_view path, FSSpec* spec);

// From a folder id and a name, which may be a partial path ("a/b.mov") taken
// from that folder, or a full path starting with '/'. dirID 0 means the
// current folder; the volume argument is not needed and is ignored. A null
// or empty name names the folder itself.
OSErr FSMakeFSSpec(int16_t vRefNum, int32_t dirID, ConstStringPtr fileName, FSSpec* spec);

// Back to a path (dirNFErr for a folder id this process never handed out,
// bdNamErr for a name holding '/').
OSErr FSSpecToPath(const FSSpec& spec, std::string* path);
std::string FSSpecPath(const FSSpec& spec);  // empty when it cannot be made

// The folder id of a file spec that names a folder (dirNFErr when it
// is missing or not a folder), for FSMakeFSSpec of names inside it.
OSErr FSSpecDirID(const FSSpec& folder, int32_t* dirID);

// The file spec of the folder that holds spec.
OSErr FSSpecParent(const FSSpec& spec, FSSpec* parent);

bool FSSpecExists(const FSSpec& spec);               // a file or a folder is there
bool FSSpecIsFolder(const FSSpec& spec);             // there, and a folder
bool FSSpecEqual(const FSSpec& a, const FSSpec& b);  // volume, folder and name (bytes)

namespace toolbox {
// The absolute path with "." and ".." resolved on its text and no trailing
// slash; relative paths are taken from the current folder. Empty for an
// empty path or when the current folder cannot be read.
std::string NormalizePath(std::string_view path);
}  // namespace toolbox
