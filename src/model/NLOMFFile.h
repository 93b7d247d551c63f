#pragma once
// A project file on disk: an interchange file inside a container, written
// and read through the compatibility layer. The same wrapper serves the
// saved-effect file and the preset file.
//
// Saving never costs the user the project they had: the new file is written
// under a temporary name beside the project, made durable, and only then
// renamed over the project; the previous project is kept as the backup
// "<base>.old<ext>". At every moment the project's own name holds a whole
// project, the old one or the new one. A project named through a link is
// saved beside the file the link names; the new file keeps the project's
// mode, owner and group; a read-only project is not replaced.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "storage/toolkit/OMTypes.h"

class NLFilter;
class NLHeader;
class NLModelDocument;
class NLOMFObject;

constexpr uint32_t kCreatorCode = 0x4D4E5451;      // 'MNTQ'
constexpr uint32_t kProjectFileType = 0x4E4C5052;  // 'NLPR'
constexpr uint32_t kEffectFileType = 0x4E4C4346;   // 'NLCF'
constexpr uint64_t kSaveFreeSpace = 512000;

// The steps of a save, for tests that make one fail or stop there.
enum class SaveStep {
  Create,        // the temporary file is made
  Write,         // the root has written itself
  Close,         // the temporary file is closed (the container completed)
  Sync,          // its bytes are on disk
  DeleteBackup,  // the previous backup is removed
  Backup,        // the project is kept as the new backup
  Rename,        // the new file takes the project's name
};
// Answers an error to fail the step with, or 0. May also end the process
// (a test's child, to show what a crash at that moment leaves).
using SaveFaultHook = std::function<long(SaveStep)>;
void SetSaveFaultHookForTests(SaveFaultHook hook);

// The process-wide state of the file layer.
void ResetOMFFileGlobals();
bool LoadInProgress();

// "<base>.old<ext>" beside the project (the base cut short where the name
// would pass the folder's limit).
std::string BackupNameFor(const std::string& path);
// A new temporary name for a save of `path` to write first (one of the
// program's temporary names beside it).
std::string SavingNameFor(const std::string& path);

class NLOMFFile {
 public:
  NLOMFFile() = default;
  NLOMFFile(const NLOMFFile&) = delete;
  NLOMFFile& operator=(const NLOMFFile&) = delete;
  // Closes a file still open, quietly.
  virtual ~NLOMFFile();

  void SetFileName(const std::string& name) { name_ = name; }
  const std::string& GetFileName() const { return name_; }

  virtual void Open(int mode);
  // Nothing when no file is open; kErrFileClose when closing fails (the file is
  // released all the same).
  virtual void Close();
  virtual void Create(uint32_t creator, uint32_t fileType);
  omfObject_t GetFileHandle() const { return handle_; }
  // The project's root read from the file; the file is closed whatever
  // happens.
  virtual std::unique_ptr<NLHeader> Load(NLModelDocument* document);
  virtual void Save(NLOMFObject* root);

 protected:
  // Writes a new file through `write` (given the HEAD) and puts it in place
  // of the file of this name. keepBackup: keep the previous file as the
  // ".old" backup.
  void SaveRoot(const std::function<void(omfObject_t head)>& write, long writeError,
                bool keepBackup);
  // Opens the file, calls `read` with its HEAD and closes it; on failure
  // closes it too and passes the failure on.
  void ReadRoot(const std::function<void(omfObject_t head)>& read);

 private:
  void CreateAt(const std::string& path);
  void CloseQuietly();

  omfObject_t handle_ = nullptr;
  std::string name_;
};

// The saved-effect file: one effect with its length and rate, for the
// effect palette.
struct NLEffectLength {
  int32_t length = 0;
  int32_t rateNumerator = 0;
  int32_t rateDenominator = 0;
};

class NLCannedFilterFile : public NLOMFFile {
 public:
  explicit NLCannedFilterFile(const std::string& path) { SetFileName(path); }
  void SaveEffect(NLFilter& effect);
  void ReadLength(NLEffectLength* out);
  // The effect read with `context` as the reading header; the caller owns it.
  std::unique_ptr<NLFilter> LoadEffect(NLHeader* context);

 private:
  // Opens the file and reads the version (setting the legacy-name flag for
  // 1.0) and the 'FILN' object; kErrEffectFileRead when any is missing.
  omfObject_t OpenAndReadHeader(omfObject_t head);
};
