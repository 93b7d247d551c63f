#pragma once
// How an export puts its files on the disk. Every file is written whole
// beside its final name and renamed onto it when complete, so a file is
// always either its old self or the new one.
//
// The files of one export change together. When a rename fails, the files
// already renamed get their old contents back. Against a kill between the
// renames, the whole new set is first written into one commit record
// beside the first file ("<name>.unfinished"), which lives only while the
// renames run: a record still there is an export that stopped half way, and
// the next export into that folder completes it before it starts its own,
// but only while every file is still as the killed export left it (the
// ones it renamed hold its bytes, the others what they held before it) and
// only in the record's own folder, not in a copy of it; else the record is
// dropped and no file changes. The record never takes the name of another
// program's file.
//
// A name that is a symbolic link stays one: the file it points to is the
// one replaced.
#include <string>
#include <utility>
#include <vector>

// Writes bytes to a new file beside path and renames it to path when
// complete; kErrFileAccess when any step fails (path is left as it was).
void WriteFileReplacing(const std::string& path, const std::string& bytes);
// The same for several files at once (see above).
void WriteFilesReplacing(std::vector<std::pair<std::string, std::string>> files);
// Completes the exports in folder that stopped between their renames (every
// file of each then holds what that export wrote) and drops the records
// that can no longer be completed (see above); answers how many completed.
int FinishUnfinishedWrites(const std::string& folder);
// Called after each rename of a set, with how many are done; tests stop the
// process there as a kill would.
void SetEdlRenameHookForTests(void (*hook)(size_t renamed));
// The path of a file named `name` in path's folder, and path's name without
// folder and extension.
std::string SiblingOf(const std::string& path, const std::string& name);
std::string BaseNameOf(const std::string& path);
