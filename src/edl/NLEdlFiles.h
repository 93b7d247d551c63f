#pragma once
// How an export puts its files on the disk. Every file is written whole
// beside its final name and renamed onto it when complete, so a file is
// always either its old self or the new one.
//
// The files of one export change together. When a rename fails, the files
// already renamed get their old contents back. Against a kill between the
// renames, the whole new set is first written into one commit record
// beside the first file ("<name>.unfinished"), which lives only while the
// renames run, with the second names under which the old files wait; and
// a note in the user's data folder, made before anything is written beside
// the files, says which folder the export writes in. A
// record still there is an export that stopped half way; one that is
// running holds its record and its note locked (flock), which the kernel
// lets go when its process ends, and is left to itself. The next start of
// the program, and the next export into that folder before it starts its
// own, bring a stopped export's files back together: they complete it from
// its record when every file holds the new file already or the record holds
// every new file whole and every file is still as the stopped export left
// it (the ones it renamed hold its bytes, the others what they held before
// it); else the files it renamed get their old contents back (one it made
// anew goes), and a file changed since is left as it is. Either way the
// user is told (EdlRecoveryText). The record goes last, so that a repair
// stopped in its turn is taken up again at the next start; the note goes
// only once its folder is whole. A folder that cannot be reached or
// written keeps its record and its note, and the user is told so. Only in
// the record's own folder: a record found in a copy of it is dropped and
// no file changes. The record never takes the name of another program's
// file.
//
// A name that is a symbolic link stays one: the file it points to is the
// one replaced.
#include <string>
#include <utility>
#include <vector>

// What became of an export that stopped between its renames.
struct NLEdlRecovery {
  enum Outcome {
    kCompleted,  // every file holds what the export wrote
    kPutBack,    // the files it had renamed hold again what they held before
    kLeft,       // a record in a copy of its folder: no file changed
    kKept,       // the folder could not be written now: tried again later
    kUnreached,  // the folder cannot be reached (a disk not mounted): tried
                 // again at the next start; no files are known
  };
  Outcome outcome = kCompleted;
  int error = 0;  // kKept, kUnreached: why (an errno)
  std::string folder;
  std::vector<std::string> files;    // the export's files, by name in the folder
  std::vector<std::string> changed;  // put back: left as they are, changed since
  std::vector<std::string> lost;     // put back: their old contents could not be had
};

// Writes bytes to a new file beside path and renames it to path when
// complete; kErrFileAccess when any step fails (path is left as it was).
// Answers what became of the exports found unfinished in path's folder.
std::vector<NLEdlRecovery> WriteFileReplacing(const std::string& path, const std::string& bytes);
// The same for several files at once (see above).
std::vector<NLEdlRecovery> WriteFilesReplacing(
    std::vector<std::pair<std::string, std::string>> files);
// Brings back together the files of the exports in folder that stopped
// between their renames (see above); one report for each.
std::vector<NLEdlRecovery> FinishUnfinishedWrites(const std::string& folder);
// The same for every folder that the notes of the user's data folder name,
// as the program does at its start; an export still running in another
// copy of the program is left to it.
std::vector<NLEdlRecovery> FinishUnfinishedExports();
// Where those notes are kept: "<user data folder>/unfinished exports"; ""
// when there is no user data folder (no note is made then).
std::string UnfinishedExportsFolder();
// Called after each rename of a set, with how many are done; tests stop the
// process there as a kill would.
void SetEdlRenameHookForTests(void (*hook)(size_t renamed));
// Called after each change an export or a bringing back together makes on
// the disk (a file written, linked, renamed or removed, a note removed).
void SetEdlStepHookForTests(void (*hook)());
// The path of a file named `name` in path's folder, and path's name without
// folder and extension.
std::string SiblingOf(const std::string& path, const std::string& name);
std::string BaseNameOf(const std::string& path);
