/*
 * Opens, reads and writes project and effect files through one toolkit handle, handle_. Saves go
 * through SaveRoot, which writes a temporary file beside the target, makes it durable, keeps a
 * backup if asked and only then renames it over the target, so a failure before the rename leaves
 * the old file under its name. Loads open the file, hand its head object to a reader and close it
 * again. The toolkit's error variables and the legacy property names are global state, so they are
 * reset around these operations.
 */
#include "model/NLOMFFile.h"

#include "system/PartFiles.h"

#include "foundation/Failure.h"
#include "model/ModelErrors.h"
#include "model/NLFilter.h"
#include "model/NLHeader.h"
#include "model/ObjectFactory.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/SavedFiles.h"
#include "system/DiskSpace.h"
#include "system/Paths.h"
#include "toolbox/FileSpec.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

SaveFaultHook gFaultHook;
bool gLoadInProgress = false;

void Step(SaveStep step) {
  // A nonzero number from the hook is raised as a failure at this point of the save. Without a
  // hook the step does nothing.
  if (gFaultHook)
    if (long error = gFaultHook(step)) Failure(error, 0);
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link counts as existing. It would occupy the backup
  // name just as a file does.
  return ::lstat(path.c_str(), &st) == 0;
}

bool SyncPath(const std::string& path, bool folder) {
  int fd = ::open(path.c_str(), folder ? O_RDONLY | O_DIRECTORY : O_RDONLY);
  if (fd < 0) return false;
  // The error number is examined before the descriptor is closed, because close may change errno.
  int rc = ::fsync(fd);
  // Some file systems cannot sync a folder; the rename has happened anyway.
  bool ok = rc == 0 || (folder && (errno == EINVAL || errno == EBADF));
  ::close(fd);
  return ok;
}

// The project becomes the backup while it keeps its own name: a second name
// for the same file, or, where the file system has no such names, a copy
// made durable.
bool KeepAsBackup(const std::string& project, const std::string& backup) {
  // A hard link fails if the backup name is taken, which is why SaveRoot removes an old backup
  // first. Once the new file is renamed over the project, this second name still leads to the old
  // contents.
  if (::link(project.c_str(), backup.c_str()) == 0) return true;
  std::error_code ec;
  if (!std::filesystem::copy_file(project, backup,
                                  std::filesystem::copy_options::overwrite_existing, ec))
    return false;
  return SyncPath(backup, false);
}

// The new file takes the mode, owner and group of the project it replaces.
bool KeepModeAndOwner(const std::string& project, const std::string& saving) {
  struct stat st {};
  if (::stat(project.c_str(), &st) != 0) return true;  // a new project
  int fd = ::open(saving.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = omtk::TakeModeAndOwner(fd, st);
  ::close(fd);
  return ok;
}

void TurnOffSemanticChecks(omfObject_t head) {
  if (omfHdl_t file = omfsCompatFindFile(head)) file->semanticCheckEnable = 0;
}

}  // namespace

void SetSaveFaultHookForTests(SaveFaultHook hook) { gFaultHook = std::move(hook); }

void ResetOMFFileGlobals() {
  omfsCompatLastError = OM_ERR_NONE;
  omfsCompatBentoErrorFlag = 0;
  omfsCompatBentoErrorNumber = 0;
}

bool LoadInProgress() { return gLoadInProgress; }

std::string BackupNameFor(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t leaf = slash == std::string::npos ? 0 : slash + 1;
  // A dot in a folder name or at the start of the leaf is no extension: "/v1.2/film" and
  // "/p/.film" get ".old" at the end. For "/p/film.prj" the base is "/p/film" and the suffix
  // ".old.prj", so the extension survives.
  size_t dot = path.rfind('.');
  // Cut short where need be, as the name the save writes first is.
  if (dot == std::string::npos || dot <= leaf) return omtk::NameBeside(path, "", ".old");
  return omtk::NameBeside(path.substr(0, dot), "", (".old" + path.substr(dot)).c_str());
}

std::string SavingNameFor(const std::string& path) { return sys::TempPathFor(path); }

// The quiet close is needed because an exception leaving a destructor would end the program.
NLOMFFile::~NLOMFFile() { CloseQuietly(); }

void NLOMFFile::Open(int) {
  ResetOMFFileGlobals();
  // What killed writes of the program left in its folder goes.
  sys::RemoveLeftovers(sys::FolderOf(omtk::SaveTarget(name_)));
  handle_ = omfsCompatOpenFile(name_.c_str());
  FailIfFalse(handle_ != nullptr, kErrFileOpen);
  TurnOffSemanticChecks(handle_);
}

// Without an open handle this does nothing, so it may be called twice. The handle is cleared
// before a failure is raised, so a later CloseQuietly does not close the same file again.
void NLOMFFile::Close() {
  if (!handle_) return;
  ResetOMFFileGlobals();
  bool ok = omfsCompatCloseFile(handle_);
  // The toolkit lets go of the file whether or not closing succeeded.
  handle_ = nullptr;
  FailIfFalse(ok, kErrFileClose);
}

void NLOMFFile::CloseQuietly() {
  try {
    Close();
  } catch (const CTCLException&) {
    // The failure being handled is the one to report.
  }
}

void NLOMFFile::Create(uint32_t, uint32_t) { CreateAt(name_); }

void NLOMFFile::CreateAt(const std::string& path) {
  ResetOMFFileGlobals();
  // Creating over an open handle is refused, as the first file could then no longer be closed.
  // SaveRoot closes any open file beforehand for this reason.
  FailIfFalse(handle_ == nullptr, kErrFileCreate);
  handle_ = omfsCompatCreateFile(path.c_str());
  FailIfFalse(handle_ != nullptr, kErrFileCreate);
}

std::unique_ptr<NLHeader> NLOMFFile::Load(NLModelDocument* document) {
  gLoadInProgress = true;
  ResetOMFFileGlobals();
  std::unique_ptr<NLHeader> header;
  try {
    Open(1);
    // The header is built while the file is open. The handle is closed right after, so it must not
    // be used later.
    header = std::make_unique<NLHeader>(document, handle_);
    Close();
  } catch (...) {
    // Reading may have switched the legacy names on. They are switched off on failure as well, or
    // later work would inherit them.
    SetLegacyPropertyNames(false);
    ResetOMFFileGlobals();
    CloseQuietly();
    gLoadInProgress = false;
    throw;
  }
  SetLegacyPropertyNames(false);
  gLoadInProgress = false;
  return header;
}

void NLOMFFile::Save(NLOMFObject* root) {
  // A write error of 0 lets the original failure through unchanged, and the last argument asks for
  // a backup.
  SaveRoot(
      [&](omfObject_t head) {
        omfObject_t none = nullptr;
        root->Write(head, &none);
      },
      0, true);
}

void NLOMFFile::SaveRoot(const std::function<void(omfObject_t)>& write, long writeError,
                         bool keepBackup) {
  SetLegacyPropertyNames(false);
  ResetOMFFileGlobals();
  CloseQuietly();
  FSSpec spec{};
  OSErr specError = PathToFSSpec(name_, &spec);
  // A file that is not found is acceptable, since a new project does not exist yet.
  if (specError != noErr && specError != fnfErr) Failure(specError, 0);
  // A folder that takes no new file (a read-only disk, no permission)
  // says so: its free space says nothing.
  if (::access(sys::FolderOf(name_).c_str(), W_OK) != 0 &&
      (errno == EROFS || errno == EACCES || errno == EPERM))
    Failure(kErrFolderNotWritable, 0);
  sys::VolumeSpace space;
  // If the free space cannot be determined, the save goes ahead; only a known shortage stops it.
  if (sys::GetVolumeSpace(sys::FolderOf(name_), &space) == 0 && space.freeBytes < kSaveFreeSpace)
    Failure(dskFulErr, 0);

  RegisterPrivateProperties();
  // A link is followed: the file it names is saved, beside itself.
  const std::string target = omtk::SaveTarget(name_);
  if (omtk::RefuseReplacing(target) != 0) Failure(kErrFileCreate, 0);
  const std::string saving = SavingNameFor(target);
  // What killed writes left in the folder, of this or other files.
  sys::RemoveLeftovers(sys::FolderOf(target));
  // Set only once CreateAt has succeeded, so the cleanup below never deletes a file this save did
  // not create.
  bool created = false;
  try {
    Step(SaveStep::Create);
    CreateAt(saving);
    created = true;
    TurnOffSemanticChecks(handle_);
    try {
      write(handle_);
    } catch (const CTCLException&) {
      // Only a CTCLException from the callback is replaced by the caller's error number; other
      // exceptions pass as they are.
      if (writeError) Failure(writeError, 0);
      throw;
    }
    Step(SaveStep::Write);
    Step(SaveStep::Close);
    // This close must report failure, unlike CloseQuietly, or an incomplete file could be renamed
    // over the project. It also comes before the sync, so what the toolkit writes on closing is
    // covered.
    Close();
    // Done before the rename, so the project never appears under its name with the wrong mode or
    // owner.
    FailIfFalse(KeepModeAndOwner(target, saving), ioErr);
    Step(SaveStep::Sync);
    FailIfFalse(SyncPath(saving, false), ioErr);
    if (keepBackup && Exists(target)) {
      const std::string backup = BackupNameFor(target);
      if (Exists(backup)) {
        Step(SaveStep::DeleteBackup);
        FailIfFalse(::unlink(backup.c_str()) == 0, kErrBackup);
      }
      Step(SaveStep::Backup);
      FailIfFalse(KeepAsBackup(target, backup), kErrBackup);
    }
    Step(SaveStep::Rename);
    // The rename replaces the target in one step. The folder sync after it is not checked, because
    // the new file is already in place.
    FailIfFalse(::rename(saving.c_str(), target.c_str()) == 0, ioErr);
    SyncPath(sys::FolderOf(target), true);
  } catch (...) {
    ResetOMFFileGlobals();
    CloseQuietly();
    if (created) ::unlink(saving.c_str());
    throw;
  }
}

void NLOMFFile::ReadRoot(const std::function<void(omfObject_t)>& read) {
  ResetOMFFileGlobals();
  try {
    Open(1);
    // The callback must take what it needs from the objects now, as the file is closed next.
    read(handle_);
    Close();
  } catch (...) {
    CloseQuietly();
    SetLegacyPropertyNames(false);
    ResetOMFFileGlobals();
    throw;
  }
  SetLegacyPropertyNames(false);
}

// ---- saved effects ----

void NLCannedFilterFile::SaveEffect(NLFilter& effect) {
  SaveRoot(
      [&](omfObject_t head) {
        SetLegacyPropertyNames(false);
        // OpenAndReadHeader takes 1.0 as the version with legacy names, so 1.1 is read back with
        // the current ones.
        const uint8_t version[2] = {1, 1};
        // Both bytes are equal, so the value reads the same in either byte order.
        int16_t order = 0x4949;
        ModelCheck(WritePrivateBytes(head, kPrjpFileVersion, version, 2) &&
                       omfsCompatWriteByteOrder(head, &order),
                   kErrEffectFileWrite);
        // The order of the two spine entries matters: the readers expect this object, with length
        // and rate, at index 1 and the effect at index 2.
        omfObject_t filn = omfsCompatObjectNew(head, "FILN");
        omfRational_t rate = {effect.GetEditRate().numerator, effect.GetEditRate().denominator};
        ModelCheck(filn && WritePrivateInt32(filn, kCpntLength, effect.GetLengthCount()) &&
                       omfsCompatWriteEditRate(filn, &rate) &&
                       omfsCompatAppendObjectSpine(head, filn),
                   kErrEffectFileWrite);
        omfObject_t object = nullptr;
        effect.Write(head, &object);
        ModelCheck(object && omfsCompatAppendObjectSpine(head, object), kErrEffectFileWrite);
      },
      kErrEffectFileWrite, false);
}

omfObject_t NLCannedFilterFile::OpenAndReadHeader(omfObject_t head) {
  uint8_t version[2] = {};
  ModelCheck(ReadPrivateBytes(head, kPrjpFileVersion, version, 2), kErrEffectFileRead);
  // This must happen before anything named by version is read. Version 1.0 turns legacy names on,
  // 1.1 turns them off; ReadRoot turns them off again at the end.
  SetLegacyPropertyNames(version[0] == 1 && version[1] == 0);
  omfObject_t filn = nullptr;
  ModelCheck(omfsCompatGetNthObjectSpine(head, 1, &filn) && filn, kErrEffectFileRead);
  return filn;
}

void NLCannedFilterFile::ReadLength(NLEffectLength* out) {
  // Only the first spine entry is read, so the length is known without building the effect.
  ReadRoot([&](omfObject_t head) {
    omfObject_t filn = OpenAndReadHeader(head);
    omfRational_t rate = {};
    int32_t length = 0;
    ModelCheck(omfsCompatReadEditRate(filn, &rate) && ReadPrivateInt32(filn, kCpntLength, &length),
               kErrEffectFileRead);
    out->length = length;
    out->rateNumerator = rate.numerator;
    out->rateDenominator = rate.denominator;
  });
}

std::unique_ptr<NLFilter> NLCannedFilterFile::LoadEffect(NLHeader* context) {
  std::unique_ptr<NLFilter> effect;
  ReadRoot([&](omfObject_t head) {
    // The returned object is not needed, but the call is: it checks the header and selects the
    // property names for the effect's Read.
    OpenAndReadHeader(head);
    omfObject_t element = nullptr;
    ModelCheck(omfsCompatGetNthObjectSpine(head, 2, &element) && element, kErrEffectFileRead);
    // If reading fails, the exception destroys the partly read effect, so a caller never receives
    // one.
    effect = CreateStoredObject<NLFilter>(context, element, kErrEffectFileRead);
    effect->Read(context, element);
  });
  return effect;
}
