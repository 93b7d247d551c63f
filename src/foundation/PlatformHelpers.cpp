#include "foundation/PlatformHelpers.h"

#include <cstring>
#include <string>

#include "system/Clock.h"
#include "system/DiskSpace.h"
#include "system/Files.h"
#include "toolbox/ResourceModule.h"

namespace {

// Joins stem and tail within the length limit. When they do not fit, the
// stem is cut so the whole is exactly the limit and its last three
// characters become "..." (all of it, when less than three remain).
std::string FitSeriesName(std::string stem, std::string tail) {
  const size_t limit = kMaxSeriesNameLength;
  if (tail.size() > limit) {
    // Only a tail of absurd length gets here; keep its last characters,
    // which hold the part of a number that changes.
    tail.erase(0, tail.size() - limit);
  }
  if (stem.size() + tail.size() > limit) {
    stem.resize(limit - tail.size());
    size_t dots = stem.size() < 3 ? stem.size() : 3;
    for (size_t i = stem.size() - dots; i < stem.size(); ++i) stem[i] = '.';
  }
  return stem + tail;
}

// Adds one to a run of decimal digits as text, so a run of any length is
// safe; a carry out of the top digit widens the run ("999" -> "1000").
std::string IncrementDigits(std::string digits) {
  size_t i = digits.size();
  while (i > 0) {
    --i;
    if (digits[i] != '9') {
      ++digits[i];
      return digits;
    }
    digits[i] = '0';
  }
  return "1" + digits;
}

}  // namespace

void BumpNameNumber(unsigned char* name) {
  if (!name) return;
  std::string text(reinterpret_cast<const char*>(name + 1), name[0]);
  size_t start = text.size();
  while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;

  std::string result;
  if (start == text.size()) {
    std::string suffix =
        toolbox::LoadResourceString(kSeriesNameSuffixString).value_or(std::string());
    result = FitSeriesName(text, suffix);
  } else {
    std::string digits = IncrementDigits(text.substr(start));
    // A run too long for the name loses leading zeros first, which keeps its value.
    while (digits.size() > size_t(kMaxSeriesNameLength) && digits[0] == '0') digits.erase(0, 1);
    result = FitSeriesName(text.substr(0, start), digits);
  }
  name[0] = static_cast<unsigned char>(result.size());
  std::memcpy(name + 1, result.data(), result.size());
}

uint32_t GetRootPath(const char* path, char* root, uint32_t size) {
  if (!root || size == 0) return sys::kInvalidParameter;
  std::memset(root, 0, size);
  if (!path || path[0] != '/') return sys::kInvalidParameter;
  if (size < 2) return sys::kInvalidParameter;
  root[0] = '/';
  return sys::kNoError;
}

uint32_t GetVolumeSpaceInfo(const char* path, VolumeSpaceRecord* out) {
  if (!out) return sys::kInvalidParameter;
  *out = VolumeSpaceRecord{};
  if (!path || !*path) return sys::kInvalidParameter;
  sys::VolumeSpace space;
  if (uint32_t err = sys::GetVolumeSpace(path, &space)) return err;
  out->totalBytesHigh = uint32_t(space.totalBytes >> 32);
  out->totalBytesLow = uint32_t(space.totalBytes);
  out->freeBytesHigh = uint32_t(space.freeBytes >> 32);
  out->freeBytesLow = uint32_t(space.freeBytes);
  out->bytesPerSector = space.sectorSize;
  return sys::kNoError;
}

RuntimeLibrary LoadRuntimeLibrary() { return nullptr; }

bool IsRuntimeLibraryAvailable() { return LoadRuntimeLibrary() != nullptr; }

int GetDiskFreeSpaceViaRuntime(RuntimeLibrary module, const char* root, uint64_t* freeBytes,
                               uint64_t* totalBytes, uint64_t* third) {
  if (freeBytes) *freeBytes = 0;
  if (totalBytes) *totalBytes = 0;
  if (third) *third = 0;
  // No module can be loaded here, so there is never an entry to ask.
  (void)module;
  (void)root;
  return 0;
}

uint32_t GetMilliseconds() { return sys::CurrentClock()->Milliseconds(); }

int64_t Add64(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
int64_t Sub64(int64_t a, int64_t b) { return int64_t(uint64_t(a) - uint64_t(b)); }

bool FileExists(const char* path) { return path && sys::FileExists(path); }
