#pragma once
// What the import of the project editor asks of the file system: shortcuts
// (symbolic links on this system), the files of one folder, the file
// records (FSSpec) of paths, and whether a file is a still image rather than
// a movie.
#include <cstdint>
#include <functional>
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

// What a file's bytes say of why it did not open. A file that begins as a
// movie, sound or picture of a kind this program reads is cut short when
// what it begins with promises more bytes than it has (its structure runs
// past its end, a picture lacks its end marker), else damaged. One that
// begins as a sound of a kind not read (another sample format) or as
// anything else is unreadable.
enum class RefusedFile { kUnreadable, kDamaged, kCutShort };
// read(at, out, n) copies up to n bytes from offset at and answers how many.
using ByteReader = std::function<size_t(uint64_t at, uint8_t* out, size_t n)>;
RefusedFile ClassifyRefusedFile(const ByteReader& read, uint64_t fileSize);

// The reason the user is told for a file of the import that failed with
// error: one of the three import errors when the failure came from the
// file's content (judged by its bytes), else the error itself (a missing
// file, a full memory, the user's cancel).
long ImportRefusalReason(const std::string& path, long error);

}  // namespace projectimport
