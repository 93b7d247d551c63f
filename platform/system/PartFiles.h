#pragma once
// Files written under a temporary name beside their own and renamed onto it
// once complete, and what a killed write leaves of them.
//
// Every temporary file the program makes in a folder of the user's is named
//   .montaq-<name>.<pid>-<random>.mqtmp
// (<name> the leaf of the file it becomes, cut short where the whole would
// pass the folder's limit on names; <pid> the process that made it; <random>
// ten letters and digits), and a render's side files add ".#Res" or
// ".#Res.new" to such a name, a capture's index ".#Cix" or ".#Cix.new".
// Nothing else is ever taken for a leftover: a file the program did not
// make, whatever its name, is left alone. A temporary file with a capture's
// index beside it, or that begins as a capture does (a 'free' atom: one cut
// short before its first index), is a capture cut short: the sweep leaves
// it to the capture's recovery, which makes a movie of it.
//
// A writer holds its temporary file while it writes: an advisory lock
// (flock) on the file says that a live process is at it. A sweep removes a
// temporary file only when the process named in it is gone and no process
// holds it; so a write of this program, or of another copy of it still
// running, is never taken, even once its file is complete and unlocked.
#include <string>
#include <vector>

namespace sys {

class HeldFile {
 public:
  HeldFile() = default;
  ~HeldFile() { Release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Sweeps the folder of `target`, then makes a new temporary file beside it
  // (TempPathFor) and holds it; its name is Path() then. False with errno set
  // when it cannot.
  bool HoldBeside(const std::string& target);
  // Sweeps the folder of `path`, then creates `path` (when missing; its
  // bytes are kept) and holds it. False with errno set when it cannot.
  bool Hold(const std::string& path);
  // Holds the file already open as `fd`; the descriptor stays the caller's.
  // False when a sweep took the file before the lock was had: the caller
  // makes another.
  bool HoldOpen(int fd);
  // Lets go (the file stays).
  void Release();
  bool IsHeld() const { return fd_ >= 0 || borrowed_; }
  // The file HoldBeside made ("" before).
  const std::string& Path() const { return path_; }

 private:
  int fd_ = -1;
  bool borrowed_ = false;
  std::string path_;
};

// A new temporary name beside `target`, in its folder (see above). Each call
// answers another name.
std::string TempPathFor(const std::string& target);

// Makes a new file under a temporary name beside `target` (readable and
// writable as the user's umask lets them, as any program makes a file),
// locks it and answers its descriptor (closing it lets go),
// the name put in `name`; -1 with errno set when it cannot.
int CreateTempBeside(const std::string& target, std::string* name);

// Whether `leaf` (a name without folder) is one of the program's temporary
// names (a side file's too); the process that made it is put in `maker`.
bool IsTempName(const std::string& leaf, long* maker = nullptr);

// What a capture adds to its temporary file's name for its index.
constexpr const char kCaptureIndexTail[] = ".#Cix";
// A side file (an empty one) that marks a temporary file for its writer's
// own recovery: the sweep leaves such a file, which is whole up to what was
// last synced (a log of a killed run, say), and takes the mark once the
// file is gone.
constexpr const char kRecoverTail[] = ".#Rcv";

// The <name> in a temporary file's leaf (not a side file's): the leaf of
// the file it becomes, as far as the name kept it; "" for any other leaf.
std::string TempTargetName(const std::string& leaf);

// Whether the file at `path` is a temporary file of the program whose maker
// is gone and that no process holds (a leftover of a killed write).
bool IsLeftover(const std::string& path);
// Whether the file at `path` is a temporary file of the program that no
// process holds, whatever process number its name bears: for a file whose
// writer holds it all the time it writes (a capture, a batch's log), the
// lock the system drops with the process is what tells that the writer is
// gone; the number in the name may belong to another process by now (after
// a restart, say).
bool IsUnheld(const std::string& path);

// The program's temporary files in `folder`, whoever made them (leaves,
// sorted).
std::vector<std::string> TempFilesIn(const std::string& folder);

// Removes from `folder` the temporary files of the program whose maker is
// gone and that no process holds; answers how many went.
int RemoveLeftovers(const std::string& folder);

// Makes the bytes of the file at `path` reach the disk; false with errno set
// when they cannot.
bool SyncFile(const std::string& path);
// Makes a folder's entries reach the disk. A file system that cannot sync a
// folder counts as done.
bool SyncFolder(const std::string& folder);

// Makes `from` reach the disk, then renames it onto `to` and syncs their
// folder. Answers 0, or the errno of the sync or the rename (`from` is then
// still there, `to` untouched). Once the rename is done the new file is in
// place: a failed folder sync after it is not a failed write.
int SyncAndRename(const std::string& from, const std::string& to);
// The same, but never onto a file that is there: EEXIST (`from` still
// there) when `to` is taken.
int SyncAndRenameNew(const std::string& from, const std::string& to);
// Renames `from` onto `to` unless a file is there (EEXIST), and syncs their
// folder; `from` is not synced first. Answers 0 or the errno.
int RenameNew(const std::string& from, const std::string& to);

// "<folder>/<name><extension>" when no file has that name, else the first
// free of "<name>-1<extension>", "<name>-2<extension>" ... A name longer
// than the folder's limit on names is cut short (on a character's
// boundary) so that the whole, number and extension kept, fits.
std::string FreeName(const std::string& folder, const std::string& name,
                     const std::string& extension);

// Moves `from` onto the FreeName of its arguments with SyncAndRenameNew,
// looking again when a file took that name meanwhile: no file there is
// ever replaced. The new path, or "" (`from` left where it was, errno set)
// when it cannot be moved.
std::string SyncAndRenameToFreeName(const std::string& from, const std::string& folder,
                                    const std::string& name, const std::string& extension);
// The same without syncing `from` first (a file the disk failed to take,
// kept as it is); the folder is synced after.
std::string RenameToFreeName(const std::string& from, const std::string& folder,
                             const std::string& name, const std::string& extension);

}  // namespace sys
