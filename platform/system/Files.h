#pragma once
// Ordinary files with the result codes of the host the editor was first
// written for: callers compare against these numbers (38 at the end of a
// file, 87 for a bad argument, 112 when the disk is full ...), so every
// failure is reported as one of them, never as an errno value.
#include <cstddef>
#include <cstdint>
#include <string>

namespace sys {

// Result codes. 0 is success.
enum : uint32_t {
  kNoError = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,  // a folder on the way does not exist
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,   // also: the path is a folder
  kInvalidHandle = 6,  // the file is not open
  kNotEnoughMemory = 8,
  kInvalidData = 13,
  kWriteProtect = 19,  // read-only file system
  kGeneralFailure = 31,
  kSharingViolation = 32,
  kHandleEof = 38,
  kFileExists = 80,
  kInvalidParameter = 87,
  kDiskFull = 112,
  kNegativeSeek = 131,
  kBadPathname = 161,
  kFilenameTooLong = 206,
  kIoDevice = 1117,
};

// Maps an errno value to a result code. With a path, a missing entry is
// told apart: kFileNotFound when its folder exists, kPathNotFound otherwise.
uint32_t ErrorFromErrno(int err, const char* path = nullptr);

// Access bits.
enum : uint32_t { kFileRead = 1, kFileWrite = 2, kFileReadWrite = 3 };

enum class FileDisposition {
  OpenExisting,  // kFileNotFound when missing
  CreateNew,     // kFileExists when present
  CreateAlways,  // created or emptied
  OpenAlways,    // opened, or created when missing
};

enum class SeekFrom { Begin, Current, End };

// One open file with its own 64-bit position. Move-only; closes itself.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // `extraFlags` are further open(2) flags for the layers above (O_SYNC ...).
  uint32_t Open(const std::string& path, uint32_t access,
                FileDisposition disposition = FileDisposition::OpenExisting, int extraFlags = 0);
  // Creates or empties the file, open for reading and writing.
  uint32_t Create(const std::string& path) {
    return Open(path, kFileReadWrite, FileDisposition::CreateAlways);
  }

  // Transfers at the position and moves it by the bytes done. At the end of
  // the file a read succeeds with *done = 0 (the caller decides whether that
  // is an error). `done` may be null.
  uint32_t Read(void* buffer, size_t count, size_t* done);
  uint32_t Write(const void* buffer, size_t count, size_t* done);
  // Transfers at an offset; the position does not move.
  uint32_t ReadAt(uint64_t offset, void* buffer, size_t count, size_t* done) const;
  uint32_t WriteAt(uint64_t offset, const void* buffer, size_t count, size_t* done);

  uint32_t Seek(int64_t offset, SeekFrom from, uint64_t* newPosition = nullptr);
  uint64_t Position() const { return position_; }
  uint32_t GetSize(uint64_t* size) const;
  // Forces the file's data (and the size that reaches it) to the disk.
  uint32_t Flush();
  uint32_t Close();

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }

 private:
  int fd_ = -1;
  uint64_t position_ = 0;
};

uint32_t DeleteFile(const std::string& path);  // a folder gives kAccessDenied
bool FileExists(const std::string& path);      // exists and is not a folder
bool FolderExists(const std::string& path);

}  // namespace sys
