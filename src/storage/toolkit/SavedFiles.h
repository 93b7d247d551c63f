// What a save needs to know of the file it replaces, shared by the toolkit's
// streams and the project file. A save writes a new file beside the one it
// replaces and renames it over that one when it is complete:
// - a symbolic link is followed: the file it names is the one replaced, and
//   the link stays a link;
// - a file with other (hard) names is replaced under the name saved; its
//   other names keep the previous bytes (the project's backup is such a
//   name);
// - the new file keeps the mode of the one it replaces, and its owner and
//   group where the process may give them;
// - a file without write permission is not replaced.
#pragma once

#include <string>

#include <sys/stat.h>

namespace omtk {

// The file a save of `path` replaces: symbolic links followed (a link that
// names no file yet: the name it holds).
std::string SaveTarget(const std::string& path);

// 0 when a save may replace the file at `path` (or there is none), else the
// errno it refuses with: EACCES for a file with no write permission for
// anyone, or none for this process.
int RefuseReplacing(const std::string& path);

// `prefix` + the leaf of `path` + `suffix` in the same folder; the leaf is
// cut short where the whole would pass the folder's limit on names.
std::string NameBeside(const std::string& path, const char* prefix, const char* suffix);

// Gives the file open as `fd` the mode of `from`, and its owner and group
// where the process may; false when the mode cannot be set.
bool TakeModeAndOwner(int fd, const struct stat& from);

// Opens a new file under a temporary name of the program's beside `target`
// and marks it as a live save for as long as it is open; the name is put in
// `name`. Answers the descriptor, or -1 with errno set.
int CreateSaveFile(const std::string& target, std::string* name);

// Removes the temporary files of the program beside `target` whose maker is
// gone and that no one holds: what killed saves left.
void RemoveStaleSaves(const std::string& target);

}  // namespace omtk
