#pragma once
// What the import of the project editor asks of the file system: shortcuts
// (symbolic links on this system), the files of one folder, the file
// records (FSSpec) of paths, and whether a file is a still image rather than
// a movie.
#include <string>
#include <vector>

#include "toolbox/FileSpec.h"

namespace projectimport {

// The path a shortcut leads to, made absolute; the path itself when it is
// no shortcut. A shortcut that leads nowhere (its target is gone, or links
// go round in a circle) is also given back as it is: what uses it then
// meets a missing file and reports that.
std::string FollowShortcut(const std::string& path);

// A folder (after following a shortcut).
bool IsFolder(const std::string& path);

// The last component of a path, without the slashes after it.
std::string LastPathComponent(const std::string& path);

// The file record (FSSpec) of the path: 0 or -43 (the file is not there,
// the record is still made) keep it; any other answer is an error of the
// path itself.
OSErr MakeFileSpec(const std::string& path, FSSpec* spec);

// The files of the folder, in name order, shortcuts followed, sub-folders
// left out (they are not entered). A file specification that cannot be made
// fails through the failure routine; a folder that cannot be read answers
// no files.
std::vector<FSSpec> CollectFolderFiles(const std::string& folder);

// Whether the file starts as a still image does (PNG, JPEG, GIF, BMP or
// TIFF): those are pictures, not movies.
bool IsStillImageFile(const std::string& path);
// The same test over the first bytes of a file.
bool IsStillImageSignature(const unsigned char* bytes, size_t size);

}  // namespace projectimport
