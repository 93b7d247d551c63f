#pragma once
// Small helpers the rest of the program calls where the old host had a
// system call: the next name of a numbered series, the root and space of a
// volume, the maker's runtime support library, a millisecond count, 64-bit
// sums and a file-exists test. Result codes are those of system/Files.h.
#include <cstdint>

// Names of a numbered series are at most this long.
constexpr int kMaxSeriesNameLength = 31;
// The text appended to a name that has no number yet.
constexpr int32_t kSeriesNameSuffixString = 24506;

// The next name of a numbered series, in place: the trailing number goes up
// by one and keeps at least its width ("Take007" -> "Take008", "Clip 9" ->
// "Clip 10"); a name without one gets the text of string
// kSeriesNameSuffixString appended.
// The result is at most 31 characters; when the name would be longer its
// stem is cut and ends in "...". A null name is left alone.
void BumpNameNumber(unsigned char* name);

// The root of the volume that holds `path` into root[size], which is cleared
// first. Paths are POSIX paths: the root of an absolute path is "/"; a
// relative path has none. kInvalidParameter when there is no root or it does
// not fit.
uint32_t GetRootPath(const char* path, char* root, uint32_t size);

// Space of the volume holding `path`, as the old five-word record.
struct VolumeSpaceRecord {
  uint32_t totalBytesHigh = 0;
  uint32_t totalBytesLow = 0;
  uint32_t freeBytesHigh = 0;
  uint32_t freeBytesLow = 0;
  uint32_t bytesPerSector = 0;
};
// Clears the record, then fills it (free space through the replaceable
// free-space source of system/DiskSpace.h). Any path on the volume will do.
uint32_t GetVolumeSpaceInfo(const char* path, VolumeSpaceRecord* out);

// The maker's runtime support libraries gave free space on the old host.
// None of them exists here (the choice by system version lives on, as a
// tested table, in sys::RuntimeLibraryFor): loading answers null, and the
// free-space query through a module answers 0 (no answer).
using RuntimeLibrary = void*;
RuntimeLibrary LoadRuntimeLibrary();
bool IsRuntimeLibraryAvailable();
// Clears the three outputs (each may be null), then answers non-zero when
// the module gave free and total bytes. `third` is an extra count no caller reads.
int GetDiskFreeSpaceViaRuntime(RuntimeLibrary module, const char* root, uint64_t* freeBytes,
                               uint64_t* totalBytes, uint64_t* third);

// Milliseconds from the program's clock (wraps after about 49.7 days).
uint32_t GetMilliseconds();

// Sum and difference of two 64-bit integers, wrapping around at the limits.
int64_t Add64(int64_t a, int64_t b);
int64_t Sub64(int64_t a, int64_t b);

// True when the path exists and is not a folder.
bool FileExists(const char* path);
