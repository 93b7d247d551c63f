/*
 * Checks the volume size query against the operating system's own figures, then checks that
 * callers of GetVolumeSpace() can be given a staged answer instead. The staged source is installed
 * by pointer and stays in force until it is reset.
 */
#include "system/DiskSpace.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include "TempFolder.h"
#include "system/Files.h"

namespace {

TEST(DiskSpace, RealVolumeAnswersSizesAndSector) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.ok());
  sys::VolumeSpace v;
  ASSERT_EQ(sys::QuerySystemVolumeSpace(tmp.path(), &v), sys::kNoError);
  EXPECT_GT(v.totalBytes, 0u);
  EXPECT_LE(v.freeBytes, v.totalBytes);
  EXPECT_GE(v.sectorSize, 512u);
  EXPECT_EQ(v.sectorSize & (v.sectorSize - 1), 0u);

  // Free space is what an ordinary user may still write (reserved blocks
  // excluded), in bytes, as `df` reports it; allow for other writers.
  struct statvfs vs {};
  ASSERT_EQ(statvfs(tmp.path().c_str(), &vs), 0);
  const uint64_t dfAvail = uint64_t(vs.f_bavail) * vs.f_frsize;
  const uint64_t slack = 64ull << 20;
  // The larger value has the smaller taken from it, because an unsigned difference the other way
  // would wrap. Up to 64 MiB of change between the two queries is tolerated; the total has to
  // match exactly.
  EXPECT_LT(v.freeBytes > dfAvail ? v.freeBytes - dfAvail : dfAvail - v.freeBytes, slack);
  EXPECT_EQ(v.totalBytes, uint64_t(vs.f_blocks) * vs.f_frsize);

  sys::VolumeSpace gone;
  // The preset 5 shows that a failed query clears the result and leaves no stale figures.
  gone.totalBytes = 5;
  EXPECT_EQ(sys::QuerySystemVolumeSpace(tmp / "absent/deeper", &gone), sys::kPathNotFound);
  EXPECT_EQ(gone.totalBytes, 0u);
  EXPECT_EQ(sys::QuerySystemVolumeSpace("", &gone), sys::kInvalidParameter);
  EXPECT_EQ(sys::QuerySystemVolumeSpace(tmp.path(), nullptr), sys::kInvalidParameter);
}

// Tests of "disk short" conditions stage the answer.
class StagedVolume : public sys::FreeSpaceSource {
 public:
  uint32_t Query(const std::string& path, sys::VolumeSpace* out) override {
    // Recording the path lets a test confirm that the caller's path arrives unchanged.
    lastPath = path;
    out->totalBytes = 5ull << 40;
    out->freeBytes = 4096;
    out->sectorSize = 4096;
    return sys::kNoError;
  }
  std::string lastPath;
};

TEST(DiskSpace, FreeSpaceSourceCanBeStaged) {
  StagedVolume staged;
  sys::SetFreeSpaceSource(&staged);
  sys::VolumeSpace v;
  EXPECT_EQ(sys::GetVolumeSpace("/some/where", &v), sys::kNoError);
  EXPECT_EQ(staged.lastPath, "/some/where");
  EXPECT_EQ(v.freeBytes, 4096u);
  EXPECT_EQ(v.totalBytes, 5ull << 40);
  // staged is a local, so it must be uninstalled before the test returns.
  sys::ResetFreeSpaceSource();
  EXPECT_EQ(sys::GetVolumeSpace("/", &v), sys::kNoError);
  EXPECT_NE(v.freeBytes, 4096u);
}

}  // namespace
