/*
 * Opens a file through two handles and picks one of them for each transfer. DirectFileOpen fixes
 * the sector size that GoesUnbuffered later tests against. DirectFileRead and DirectFileWrite
 * first let DirectFileSeek set the stored position, then transfer at that offset and advance the
 * position by the bytes moved. That position is shared by both handles, so switching between them
 * needs no further step.
 */
#include "foundation/DirectFile.h"

#include <algorithm>

namespace {

// Zero or an unknown bit is refused and leaves *access untouched. Both bits together, 0xC0000000,
// give read-write.
bool AccessFromBits(uint32_t bits, uint32_t* access) {
  const uint32_t known = kDirectFileRead | kDirectFileWrite;
  if (bits == 0 || (bits & ~known)) return false;
  *access = (bits == known) ? sys::kFileReadWrite
                            : (bits == kDirectFileRead ? sys::kFileRead : sys::kFileWrite);
  return true;
}

// The unbuffered handle takes a transfer only when everything about it is
// aligned; the buffer address matters as much as position and count.
bool GoesUnbuffered(const DirectFile* f, uint64_t position, uint64_t count, const void* buffer) {
  // With a sector of 4096, position 8192 and count 4096 pass these tests, while count 4000 fails
  // and goes buffered.
  return position % f->sectorSize == 0 && count % f->sectorSize == 0 &&
         f->unbuffered.IsAligned(position, size_t(count), buffer);
}

}  // namespace

DirectFile* DirectFileOpen(const char* path, uint32_t access, uint32_t* error) {
  uint32_t dummy = 0;
  uint32_t& err = error ? *error : dummy;
  // The error is cleared first, so a successful open leaves 0 in the caller's variable.
  err = sys::kNoError;
  uint32_t mode = 0;
  if (!path || !*path || !AccessFromBits(access, &mode)) {
    err = sys::kInvalidParameter;
    return nullptr;
  }
  auto* f = new DirectFile;
  f->path = path;
  f->runtimeLibrary = LoadRuntimeLibrary();
  GetRootPath(path, f->rootPath, sizeof f->rootPath);  // relative paths simply have none

  // The volume is asked about the file itself: any path on a volume names
  // it, while the root "/" may lie on another volume altogether.
  VolumeSpaceRecord space;
  if ((err = GetVolumeSpaceInfo(path, &space))) {
    delete f;
    return nullptr;
  }
  if ((err = f->unbuffered.Open(path, mode))) {
    delete f;
    return nullptr;
  }
  if ((err = f->buffered.Open(path, mode))) {
    delete f;
    return nullptr;
  }
  // Both sizes are powers of two, so the larger is a multiple of the other
  // and satisfies the volume and the kernel alike.
  uint32_t volumeSector =
      space.bytesPerSector && !(space.bytesPerSector & (space.bytesPerSector - 1))
          ? space.bytesPerSector
          : 512;
  // A volume reporting 512 and a kernel asking for 4096 give 4096. A reported 0 or 520 has already
  // become 512, so the modulus tests never divide by zero.
  f->sectorSize = std::max(volumeSector, f->unbuffered.SectorSize());
  return f;
}

// A failure of the first close does not stop the second, and if both fail the buffered handle's
// code is returned. The object is freed either way, so the pointer is dead even after an error.
uint32_t DirectFileClose(DirectFile* file) {
  if (!file) return sys::kInvalidParameter;
  uint32_t last = sys::kNoError;
  if (uint32_t e = file->unbuffered.Close()) last = e;
  if (uint32_t e = file->buffered.Close()) last = e;
  delete file;
  return last;
}

uint32_t DirectFileDelete(const char* path) {
  if (!path || !*path) return sys::kInvalidParameter;
  return sys::DeleteFile(path);
}

uint32_t DirectFileGetSize(const char* path, uint64_t* size) {
  // Zeroed before the checks, so a refused path or a failed open does not leave an old size
  // behind.
  if (size) *size = 0;
  if (!path || !*path || !size) return sys::kInvalidParameter;
  sys::File f;
  if (uint32_t err = f.Open(path, sys::kFileRead)) return err;
  return f.GetSize(size);
}

// Changes only the stored position, and leaves it alone on failure. In a file of 1000 bytes, -100
// from the end gives 900 and -1001 fails with kNegativeSeek; a target past the end is accepted.
uint32_t DirectFileSeek(DirectFile* file, uint32_t mode, int64_t offset) {
  if (!file) return sys::kInvalidParameter;
  int64_t base = 0;
  switch (mode) {
    case kDirectSeekBegin:
      base = 0;
      break;
    case kDirectSeekCurrent:
      base = int64_t(file->position);
      break;
    case kDirectSeekEnd: {
      uint64_t size = 0;
      if (uint32_t err = file->buffered.GetSize(&size)) return err;
      base = int64_t(size);
      break;
    }
    default:
      return sys::kInvalidParameter;
  }
  int64_t target = 0;
  // Signed overflow is undefined in C++, so the sum is checked before it is used.
  if (__builtin_add_overflow(base, offset, &target)) return sys::kInvalidParameter;
  if (target < 0) return sys::kNegativeSeek;
  // Transfers name their offsets, so moving the handles themselves is not
  // needed: the stored position is all there is.
  file->position = uint64_t(target);
  return sys::kNoError;
}

uint32_t DirectFileRead(DirectFile* file, void* buffer, uint32_t* count, uint32_t mode,
                        int64_t offset, DirectFileCallback callback, void* refcon) {
  if (!file || !buffer || !count || *count == 0) return sys::kInvalidParameter;
  // The seek stays in effect even if the transfer after it fails.
  if (uint32_t err = DirectFileSeek(file, mode, offset)) return err;
  size_t done = 0;
  uint32_t err;
  if (GoesUnbuffered(file, file->position, *count, buffer)) {
    file->lastHandle = DirectFileHandle::Unbuffered;
    err = file->unbuffered.ReadAt(file->position, buffer, *count, &done);
  } else {
    file->lastHandle = DirectFileHandle::Buffered;
    err = file->buffered.ReadAt(file->position, buffer, *count, &done);
  }
  file->position += done;
  *count = uint32_t(done);
  // Only an empty read counts as end of file. A short one succeeds, and the caller sees it by the
  // smaller *count.
  if (!err && done == 0) err = sys::kHandleEof;
  // Runs before the function returns, with the position already advanced. Refused arguments and
  // failed seeks return earlier without calling it.
  if (callback) callback(file, buffer, uint32_t(done), err, refcon);
  return err;
}

uint32_t DirectFileWrite(DirectFile* file, const void* buffer, uint32_t count, uint32_t mode,
                         int64_t offset, DirectFileCallback callback, void* refcon) {
  if (!file || (!buffer && count)) return sys::kInvalidParameter;
  if (uint32_t err = DirectFileSeek(file, mode, offset)) return err;
  size_t done = 0;
  uint32_t err = sys::kNoError;
  // A count of 0 would pass the modulus test, so it is sent to the buffered handle explicitly; the
  // buffer may then be null.
  if (count && GoesUnbuffered(file, file->position, count, buffer)) {
    file->lastHandle = DirectFileHandle::Unbuffered;
    err = file->unbuffered.WriteAt(file->position, buffer, count, &done);
  } else {
    file->lastHandle = DirectFileHandle::Buffered;
    err = file->buffered.WriteAt(file->position, buffer, count, &done);
  }
  file->position += done;
  // The callback type is shared with reads and takes a plain pointer, hence the cast; the callback
  // must treat the data as read-only.
  if (callback) callback(file, const_cast<void*>(buffer), uint32_t(done), err, refcon);
  return err;
}

uint32_t DirectFileFlush(DirectFile* file) {
  if (!file) return sys::kInvalidParameter;
  return file->buffered.Flush();
}
