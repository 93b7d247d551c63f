/*
 * Answers how much room the volume of a path has, through one process-wide source pointer that can
 * be swapped while the program runs. With no source installed, a query goes to statvfs and the
 * direct-transfer alignment lookup; otherwise the installed object answers. The pointer is not
 * owned, so a source must outlive its installation and any query still running through it.
 */
#include "system/DiskSpace.h"

#include <atomic>
#include <cerrno>
#include <sys/statvfs.h>

#include "system/DirectIO.h"
#include "system/Files.h"

namespace sys {

namespace {
std::atomic<FreeSpaceSource*> gSource{nullptr};

uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}
}  // namespace

uint32_t QuerySystemVolumeSpace(const std::string& path, VolumeSpace* out) {
  if (!out) return kInvalidParameter;
  *out = VolumeSpace{};
  if (path.empty()) return kInvalidParameter;
  struct statvfs vs {};
  int rc;
  do {
    rc = ::statvfs(path.c_str(), &vs);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return ErrorFromErrno(errno, path.c_str());
  // Both block counts are in units of f_frsize; f_bsize stands in when that is 0.
  uint64_t unit = vs.f_frsize ? vs.f_frsize : vs.f_bsize;
  out->totalBytes = SaturatingProduct(vs.f_blocks, unit);
  out->freeBytes = SaturatingProduct(vs.f_bavail, unit);
  out->sectorSize = QueryDirectAlignment(path).sectorSize;
  return kNoError;
}

uint32_t GetVolumeSpace(const std::string& path, VolumeSpace* out) {
  FreeSpaceSource* source = gSource.load(std::memory_order_acquire);
  if (!source) return QuerySystemVolumeSpace(path, out);
  if (!out) return kInvalidParameter;
  *out = VolumeSpace{};
  return source->Query(path, out);
}

void SetFreeSpaceSource(FreeSpaceSource* source) {
  gSource.store(source, std::memory_order_release);
}
void ResetFreeSpaceSource() { SetFreeSpaceSource(nullptr); }

}  // namespace sys
