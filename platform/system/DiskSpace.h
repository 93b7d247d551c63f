#pragma once
// Space on the volume that holds a path. Free space is read through a
// replaceable source so that tests can stage a nearly full disk.
#include <cstdint>
#include <string>

#include "system/Files.h"  // the result codes

namespace sys {

struct VolumeSpace {
  uint64_t totalBytes = 0;
  uint64_t freeBytes = 0;   // free to this user (reserved blocks excluded)
  uint32_t sectorSize = 0;  // the unit of direct transfers on this volume
};

class FreeSpaceSource {
 public:
  virtual ~FreeSpaceSource() = default;
  // Fills *out for the volume of `path`; answers a result code of Files.h.
  virtual uint32_t Query(const std::string& path, VolumeSpace* out) = 0;
};

// The real answer: statvfs for the sizes, the kernel's direct-transfer
// alignment for the sector size (512 when it gives none).
uint32_t QuerySystemVolumeSpace(const std::string& path, VolumeSpace* out);

// What the program reads: the current source, by default the real one.
uint32_t GetVolumeSpace(const std::string& path, VolumeSpace* out);
void SetFreeSpaceSource(FreeSpaceSource* source);  // null = the real one
void ResetFreeSpaceSource();

}  // namespace sys
