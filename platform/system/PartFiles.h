#pragma once
// Files written under a temporary name beside their own and renamed onto it
// once complete, and what a killed write leaves of them.
//
// A writer holds its temporary file for as long as it writes: an advisory
// lock (flock) on the file says that a live process is at it. Whenever the
// program is about to write into a folder it sweeps the folder first: every
// temporary file of the program's that no live process holds is what a
// killed write left, and goes. The names the program writes under:
//   <name>.part, .<name>.<pid>.part     exports, renders, stills, logs
//   <name>.part.#Res, <name>.part.#Res.new   a render's side file
//   <name>.saving-XXXXXX               a save of the project file layer
//   <name>.saving-<pid>-<n>            edit lists
//   <name>.tmp-XXXXXX                  the settings store
//   TempFile-<n>.mov                   a still's movie (temporary folder)
// A ".part" name counts only where the name under it ends in an extension
// of a file the program writes, so another program's partial download in
// the same folder is left alone.
#include <string>

namespace sys {

class HeldFile {
 public:
  HeldFile() = default;
  ~HeldFile() { Release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Sweeps the folder of `path`, then creates `path` (when missing; its
  // bytes are kept) and holds it. False with errno set when it cannot.
  bool Hold(const std::string& path);
  // Holds the file already open as `fd` under `path` (made by mkstemp, say);
  // the descriptor stays the caller's. False when a sweep took the file
  // before the lock was had: the caller makes another.
  bool HoldOpen(int fd);
  // Lets go (the file stays).
  void Release();
  bool IsHeld() const { return fd_ >= 0 || borrowed_; }

 private:
  int fd_ = -1;
  bool borrowed_ = false;
};

// Whether `leaf` (a name without folder) is one the program writes under
// while writing (see above).
bool IsLeftoverName(const std::string& leaf);

// Removes from `folder` the leftovers of killed writes that no live process
// holds; answers how many went.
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

}  // namespace sys
