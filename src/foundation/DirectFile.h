#pragma once
// Capture files written around the page cache. Each file is open twice: an
// unbuffered handle that takes sector-aligned transfers straight to the disk,
// and an ordinary buffered handle for everything else. A transfer goes
// through the unbuffered handle only when its position, its byte count and
// its buffer address are all sector-aligned; the kernel keeps the two views
// of the file consistent. Results are the codes of system/Files.h (0 success,
// 38 end of file, 87 a bad argument ...); nothing here throws.
#include <cstdint>
#include <string>

#include "foundation/PlatformHelpers.h"
#include "system/DirectIO.h"
#include "system/Files.h"

// Access bits as the callers pass them (the old host's generic read/write).
constexpr uint32_t kDirectFileRead = 0x80000000u;
constexpr uint32_t kDirectFileWrite = 0x40000000u;

// Seek modes.
enum : uint32_t { kDirectSeekBegin = 0, kDirectSeekCurrent = 1, kDirectSeekEnd = 2 };

enum class DirectFileHandle { None, Unbuffered, Buffered };

struct DirectFile {
  std::string path = {};
  char rootPath[260] = {};
  sys::File buffered;
  sys::DirectIOFile unbuffered;
  RuntimeLibrary runtimeLibrary = nullptr;  // always null here
  uint64_t position = 0;
  uint32_t sectorSize = 512;
  // Test hook: the handle the last transfer used.
  DirectFileHandle lastHandle = DirectFileHandle::None;
};

// Called after a transfer with the bytes moved and the result.
using DirectFileCallback = void (*)(DirectFile* file, void* buffer, uint32_t bytes, uint32_t error,
                                    void* refcon);

// Opens an existing file with kDirectFileRead and/or kDirectFileWrite.
// Null on failure, with the reason in *error (which may be null).
DirectFile* DirectFileOpen(const char* path, uint32_t access, uint32_t* error);
// Closes both handles and frees the object; the last failure's code or 0.
uint32_t DirectFileClose(DirectFile* file);
uint32_t DirectFileDelete(const char* path);
uint32_t DirectFileGetSize(const char* path, uint64_t* size);
// Moves the position: kDirectSeekBegin/Current/End; 87 for another mode,
// 131 for a position before the start.
uint32_t DirectFileSeek(DirectFile* file, uint32_t mode, int64_t offset);
// Seek, then transfer. A read needs a non-zero *count and answers the bytes
// read in it; reading nothing (at the end of the file) gives 38.
uint32_t DirectFileRead(DirectFile* file, void* buffer, uint32_t* count, uint32_t mode,
                        int64_t offset, DirectFileCallback callback, void* refcon);
uint32_t DirectFileWrite(DirectFile* file, const void* buffer, uint32_t count, uint32_t mode,
                         int64_t offset, DirectFileCallback callback, void* refcon);
uint32_t DirectFileFlush(DirectFile* file);
