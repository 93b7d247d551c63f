/*
 * Wraps POSIX descriptors and turns their failures into result codes, mostly through
 * ErrorFromErrno. Read and Write are ReadAt and WriteAt at position_, which they then advance; the
 * offset versions use pread and pwrite and leave position_ alone. A File owns its descriptor, with
 * fd_ at -1 while closed, and both Open and move assignment close the earlier one first. Nothing
 * locks position_, so threads sharing a File must keep to the offset transfers.
 */
#include "system/Files.h"
#include "system/Paths.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

namespace {

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ParentOf(const char* path) {
  // A folder's path may end in '/': its parent is still the one above.
  std::string p(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return FolderOf(p);
}

// A transfer may not reach past the largest offset the kernel takes.
bool RangeFits(uint64_t offset, size_t count) {
  // The first test keeps the subtraction from wrapping. At offset INT64_MAX - 10 a count of 10
  // fits and 11 does not.
  return offset <= uint64_t(INT64_MAX) && uint64_t(count) <= uint64_t(INT64_MAX) - offset;
}

}  // namespace

uint32_t ErrorFromErrno(int err, const char* path) {
  switch (err) {
    case 0:
      return kNoError;
    case ENOENT:
      // ENOENT alone does not say which part is missing, so the parent is looked up: for "/a/b/c"
      // the answer is kFileNotFound when "/a/b" is a folder, else kPathNotFound. Without a path it
      // is kFileNotFound.
      if (path && *path && !IsFolder(ParentOf(path))) return kPathNotFound;
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kAccessDenied;
    case EROFS:
      return kWriteProtect;
    case EEXIST:
      return kFileExists;
    case EBADF:
      return kInvalidHandle;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case ENOMEM:
      return kNotEnoughMemory;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EINVAL:
    case EOVERFLOW:
    case EFAULT:
      return kInvalidParameter;
    case ENAMETOOLONG:
      return kFilenameTooLong;
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:
      return kSharingViolation;
    case EIO:
      return kIoDevice;
    case ELOOP:
      return kBadPathname;
    default:
      return kGeneralFailure;
  }
}

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(other.fd_), position_(other.position_) {
  // The source must end up closed, or its destructor would close the descriptor now owned here.
  other.fd_ = -1;
  other.position_ = 0;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    position_ = other.position_;
    other.fd_ = -1;
    other.position_ = 0;
  }
  return *this;
}

uint32_t File::Open(const std::string& path, uint32_t access, FileDisposition disposition,
                    int extraFlags) {
  // Closing comes before the argument checks, so a refused call also leaves the object closed.
  Close();
  // A null byte inside the path would end it early at c_str(), and another file would be opened.
  if (path.empty() || path.find('\0') != std::string::npos) return kInvalidParameter;
  int flags = O_CLOEXEC | extraFlags;
  switch (access) {
    case kFileRead:
      flags |= O_RDONLY;
      break;
    case kFileWrite:
      flags |= O_WRONLY;
      break;
    case kFileReadWrite:
      flags |= O_RDWR;
      break;
    default:
      return kInvalidParameter;
  }
  switch (disposition) {
    case FileDisposition::OpenExisting:
      break;
    case FileDisposition::CreateNew:
      flags |= O_CREAT | O_EXCL;
      break;
    case FileDisposition::CreateAlways:
      flags |= O_CREAT | O_TRUNC;
      break;
    case FileDisposition::OpenAlways:
      flags |= O_CREAT;
      break;
  }
  // Emptying a file needs write access, as it did on the old host.
  if ((flags & O_TRUNC) && access == kFileRead) return kInvalidParameter;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return ErrorFromErrno(errno, path.c_str());
  // Opening a folder for reading works on Linux but never did on the old
  // host; callers expect a folder to be refused.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kAccessDenied;
  }
  fd_ = fd;
  position_ = 0;
  return kNoError;
}

uint32_t File::ReadAt(uint64_t offset, void* buffer, size_t count, size_t* done) const {
  if (done) *done = 0;
  if (fd_ < 0) return kInvalidHandle;
  // A count of 0 succeeds even with a null buffer, but not on a closed file.
  if (count == 0) return kNoError;
  if (!buffer || !RangeFits(offset, count)) return kInvalidParameter;
  size_t total = 0;
  auto* p = static_cast<uint8_t*>(buffer);
  // pread may deliver less than asked, so the loop goes on from what has arrived. Asked for 10000
  // bytes at offset 0 of a 6000-byte file, it ends with total at 6000 and kNoError; a short read
  // shows only in *done.
  while (total < count) {
    ssize_t n = ::pread(fd_, p + total, count - total, off_t(offset + total));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done) *done = total;
      return errno == EBADF ? kAccessDenied : ErrorFromErrno(errno);  // open, but not for reading
    }
    if (n == 0) break;  // end of file
    total += size_t(n);
  }
  if (done) *done = total;
  return kNoError;
}

uint32_t File::WriteAt(uint64_t offset, const void* buffer, size_t count, size_t* done) {
  if (done) *done = 0;
  if (fd_ < 0) return kInvalidHandle;
  if (count == 0) return kNoError;
  if (!buffer || !RangeFits(offset, count)) return kInvalidParameter;
  size_t total = 0;
  auto* p = static_cast<const uint8_t*>(buffer);
  while (total < count) {
    ssize_t n = ::pwrite(fd_, p + total, count - total, off_t(offset + total));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes written before the failure stay in the file, so their count goes out with the error.
      if (done) *done = total;
      return errno == EBADF ? kAccessDenied : ErrorFromErrno(errno);  // open, but not for writing
    }
    if (n == 0) {  // nothing written and no reason given: the disk is full
      if (done) *done = total;
      return kDiskFull;
    }
    total += size_t(n);
  }
  if (done) *done = total;
  return kNoError;
}

uint32_t File::Read(void* buffer, size_t count, size_t* done) {
  size_t got = 0;
  uint32_t err = ReadAt(position_, buffer, count, &got);
  // The position moves even when ReadAt fails, by the bytes that did arrive, so the next Read
  // carries on right after them.
  position_ += got;
  if (done) *done = got;
  return err;
}

uint32_t File::Write(const void* buffer, size_t count, size_t* done) {
  size_t put = 0;
  uint32_t err = WriteAt(position_, buffer, count, &put);
  position_ += put;
  if (done) *done = put;
  return err;
}

uint32_t File::Seek(int64_t offset, SeekFrom from, uint64_t* newPosition) {
  if (fd_ < 0) return kInvalidHandle;
  int64_t base = 0;
  switch (from) {
    case SeekFrom::Begin:
      base = 0;
      break;
    case SeekFrom::Current:
      base = int64_t(position_);
      break;
    case SeekFrom::End: {
      uint64_t size = 0;
      if (uint32_t err = GetSize(&size)) return err;
      base = int64_t(size);
      break;
    }
    default:
      return kInvalidParameter;
  }
  int64_t target = 0;
  // With a size of 1000, End and -200 give 800, while End and -1200 give -200 and kNegativeSeek. A
  // target past the end is accepted, and a refused seek leaves position_ as it was.
  if (__builtin_add_overflow(base, offset, &target)) return kInvalidParameter;
  if (target < 0) return kNegativeSeek;
  position_ = uint64_t(target);
  if (newPosition) *newPosition = position_;
  return kNoError;
}

uint32_t File::GetSize(uint64_t* size) const {
  if (!size) return kInvalidParameter;
  *size = 0;
  if (fd_ < 0) return kInvalidHandle;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return ErrorFromErrno(errno);
  *size = uint64_t(st.st_size);
  return kNoError;
}

uint32_t File::Flush() {
  if (fd_ < 0) return kInvalidHandle;
  if (::fdatasync(fd_) != 0) return ErrorFromErrno(errno);
  return kNoError;
}

uint32_t File::Close() {
  if (fd_ < 0) return kNoError;
  int fd = fd_;
  // Cleared before close() so that the object counts as closed even when an error comes back. A
  // second close could hit a descriptor number already reused for another file.
  fd_ = -1;
  position_ = 0;
  // close() must not be retried on EINTR: the descriptor is gone either way.
  if (::close(fd) != 0 && errno != EINTR) return ErrorFromErrno(errno);
  return kNoError;
}

uint32_t DeleteFile(const std::string& path) {
  if (path.empty()) return kInvalidParameter;
  // Linux refuses to unlink a folder with EISDIR, which maps to kAccessDenied. A symbolic link is
  // itself removed, not its target.
  if (::unlink(path.c_str()) != 0) return ErrorFromErrno(errno, path.c_str());
  return kNoError;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link whose target is gone counts as missing.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FolderExists(const std::string& path) { return !path.empty() && IsFolder(path); }

}  // namespace sys
