/*
 * Keeps one open descriptor per file in a table keyed by normalized path, and does reads, writes
 * and appends through it. Each public call that touches bytes goes through Open, which finds,
 * opens or upgrades the entry. Appends build up one 'mdat' atom whose state lives in the entry,
 * and Finish writes its size once the stretch ends. A DataFile pointer holds only until its entry
 * is erased, which an Open of another path can do.
 */
#include "movie/DataFiles.h"

#include <map>

#include <unistd.h>

#include "movie/Movies.h"
#include "system/Files.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/FileSpec.h"

namespace movie {

namespace {

// Files kept open only for reading are closed, oldest first, beyond this.
constexpr size_t kMaxIdleReaders = 32;

// While mdatOpen is set, mdatAt and dataEnd describe the atom being filled; otherwise they are
// leftovers that nothing reads.
struct DataFile {
  sys::File file = {};
  bool writable = false;
  bool mdatOpen = false;
  uint64_t mdatAt = 0;   // where the 8-byte 'wide' placeholder of the open atom sits
  uint64_t dataEnd = 0;  // the end of the bytes appended so far
  uint64_t lastUse = 0;
};

// Built at first use, so it is ready even for a caller that runs during static initialization.
std::map<std::string, DataFile>& Files() {
  static std::map<std::string, DataFile> files;
  return files;
}

// A running count rather than a clock: the entry with the smallest lastUse is the one unused
// longest.
uint64_t gUseCounter = 0;

std::string Key(const std::string& path) { return toolbox::NormalizePath(path); }

// Idle here means having no open 'mdat', so a file opened for writing counts too. An entry with an
// open atom is passed over, because erasing it would lose the position where its size has to go.
void CloseIdleReaders() {
  auto& files = Files();
  size_t idle = 0;
  for (auto& [path, f] : files) idle += !f.mdatOpen;
  while (idle > kMaxIdleReaders) {
    auto oldest = files.end();
    for (auto it = files.begin(); it != files.end(); ++it) {
      if (!it->second.mdatOpen &&
          (oldest == files.end() || it->second.lastUse < oldest->second.lastUse))
        oldest = it;
    }
    if (oldest == files.end()) break;
    files.erase(oldest);
    --idle;
  }
}

OSErr Open(const std::string& path, bool write, DataFile** out) {
  const std::string key = Key(path);
  if (key.empty()) return bdNamErr;
  auto& files = Files();
  auto it = files.find(key);
  // A writable entry also serves reads, but a read-only one has to be reopened before the first
  // write.
  if (it != files.end() && (it->second.writable || !write)) {
    it->second.lastUse = ++gUseCounter;
    *out = &it->second;
    return noErr;
  }
  // Opened into a local first, so when an upgrade to writing fails the read-only entry stays
  // usable.
  sys::File file;
  if (uint32_t err = file.Open(key, write ? sys::kFileReadWrite : sys::kFileRead))
    return OSErrFromSystem(err);
  if (it == files.end()) {
    // Runs before the new entry exists, so the newcomer cannot be the one closed. With 33 idle
    // files one is closed, and the new one brings the count back to 33.
    CloseIdleReaders();
    it = files.emplace(key, DataFile()).first;
  }
  it->second.file = std::move(file);
  it->second.writable = write;
  it->second.lastUse = ++gUseCounter;
  *out = &it->second;
  return noErr;
}

OSErr Finish(DataFile& f) {
  if (!f.mdatOpen) return noErr;
  f.mdatOpen = false;
  uint8_t header[16];
  // The size counts the atom's own 8-byte header but not the placeholder. With mdatAt 100 and 1000
  // data bytes, dataEnd is 1116 and the size is 1008.
  const uint64_t atomSize = f.dataEnd - (f.mdatAt + 8);
  size_t done = 0;
  if (atomSize <= 0xFFFFFFFFu) {
    toolbox::WriteU32BE(header, uint32_t(atomSize));
    if (uint32_t err = f.file.WriteAt(f.mdatAt + 8, header, 4, &done)) return OSErrFromSystem(err);
    return noErr;
  }
  // Past 4 GiB the placeholder becomes the first half of a 16-byte header.
  const uint64_t wide = f.dataEnd - f.mdatAt;
  // A 32-bit size of 1 says that the real size follows the type as 64 bits. The header now starts
  // at mdatAt, so the placeholder's 8 bytes count in it and the sample data stays where it is.
  toolbox::WriteU32BE(header, 1);
  toolbox::WriteU32BE(header + 4, FOUR_CHAR("mdat"));
  toolbox::WriteU32BE(header + 8, uint32_t(wide >> 32));
  toolbox::WriteU32BE(header + 12, uint32_t(wide));
  if (uint32_t err = f.file.WriteAt(f.mdatAt, header, 16, &done)) return OSErrFromSystem(err);
  return noErr;
}

OSErr WriteAll(DataFile& f, uint64_t offset, const void* src, size_t size) {
  size_t done = 0;
  if (uint32_t err = f.file.WriteAt(offset, src, size, &done)) return OSErrFromSystem(err);
  // A short write without a system error is reported as a full disk.
  return done == size ? noErr : OSErr(dskFulErr);
}

// Appends at the file's end; a write that fails part way (a full disk)
// leaves nothing of itself behind, so the file reads as it did and what is
// written after it (the movie's own atom, say) follows on from its atoms.
OSErr AppendAll(DataFile& f, uint64_t offset, const void* src, size_t size) {
  const OSErr err = WriteAll(f, offset, src, size);
  // The truncation's own result is dropped so that the caller gets the error that caused it.
  if (err) (void)ftruncate(f.file.Descriptor(), off_t(offset));
  return err;
}

}  // namespace

// Codes without a closer match become ioErr, so an unfamiliar failure still comes back as an
// error.
OSErr OSErrFromSystem(uint32_t sysErr) {
  switch (sysErr) {
    case sys::kNoError:
      return noErr;
    case sys::kFileNotFound:
      return fnfErr;
    case sys::kPathNotFound:
      return dirNFErr;
    case sys::kTooManyOpenFiles:
      return tmfoErr;
    case sys::kAccessDenied:
    case sys::kSharingViolation:
      return permErr;
    case sys::kWriteProtect:
      return wrPermErr;
    case sys::kNotEnoughMemory:
      return memFullErr;
    case sys::kDiskFull:
      return dskFulErr;
    case sys::kHandleEof:
      return eofErr;
    case sys::kInvalidParameter:
    case sys::kNegativeSeek:
      return paramErr;
    case sys::kBadPathname:
    case sys::kFilenameTooLong:
      return bdNamErr;
    default:
      return ioErr;
  }
}

OSErr ReadFileData(const std::string& path, uint64_t offset, void* dst, size_t size) {
  DataFile* f = nullptr;
  if (OSErr err = Open(path, false, &f)) return err;
  size_t done = 0;
  if (uint32_t err = f->file.ReadAt(offset, dst, size, &done)) return OSErrFromSystem(err);
  return done == size ? noErr : OSErr(endOfDataReached);
}

OSErr AppendFileData(const std::string& path, const void* src, size_t size, uint64_t* offset) {
  DataFile* f = nullptr;
  if (OSErr err = Open(path, true, &f)) return err;
  uint64_t end = 0;
  if (uint32_t err = f->file.GetSize(&end)) return OSErrFromSystem(err);
  if (f->mdatOpen && end != f->dataEnd) {
    // Someone else wrote past our atom: close it and begin another.
    if (OSErr err = Finish(*f)) return err;
  }
  if (!f->mdatOpen) {
    uint8_t header[16];
    toolbox::WriteU32BE(header, 8);
    toolbox::WriteU32BE(header + 4, FOUR_CHAR("wide"));
    toolbox::WriteU32BE(header + 8, 0);  // to the end of the file, until finished
    toolbox::WriteU32BE(header + 12, FOUR_CHAR("mdat"));
    // The entry's fields are set only after the header is written, so a failure here leaves no
    // atom marked open.
    if (OSErr err = AppendAll(*f, end, header, sizeof header)) return err;
    f->mdatOpen = true;
    f->mdatAt = end;
    f->dataEnd = end + sizeof header;
  }
  if (OSErr err = AppendAll(*f, f->dataEnd, src, size)) return err;
  *offset = f->dataEnd;
  // Moves on only after a full write; after a failure the next append lands at the same offset.
  f->dataEnd += size;
  return noErr;
}

// Leaves dataEnd alone: if this write lengthens the file, the next append sees the different size
// and starts a new atom.
OSErr WriteFileData(const std::string& path, uint64_t offset, const void* src, size_t size) {
  DataFile* f = nullptr;
  if (OSErr err = Open(path, true, &f)) return err;
  return WriteAll(*f, offset, src, size);
}

OSErr DataFileSize(const std::string& path, uint64_t* size) {
  DataFile* f = nullptr;
  if (OSErr err = Open(path, false, &f)) return err;
  return OSErrFromSystem(f->file.GetSize(size));
}

OSErr OpenDataFileForWriting(const std::string& path) {
  DataFile* f = nullptr;
  return Open(path, true, &f);
}

// A file not in the table has no open atom, so it is not opened just to be finished.
OSErr FinishDataFile(const std::string& path) {
  auto it = Files().find(Key(path));
  return it == Files().end() ? noErr : Finish(it->second);
}

OSErr CloseDataFile(const std::string& path) {
  auto it = Files().find(Key(path));
  if (it == Files().end()) return noErr;
  OSErr err = Finish(it->second);
  // The entry goes even when Finish failed; the caller still gets that error.
  Files().erase(it);
  return err;
}

void ForgetDataFile(const std::string& path) { Files().erase(Key(path)); }

void CloseAllDataFiles() {
  for (auto& [path, f] : Files()) Finish(f);
  Files().clear();
}

}  // namespace movie
