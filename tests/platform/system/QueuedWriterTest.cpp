// A file written behind its appender: whatever the sizes of the appends,
// the file holds their bytes in order; a write or a sync along the way that
// fails is the error of every append and of the finish after it.
#include "system/QueuedWriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "TempFolder.h"

namespace {

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> v(size);
  for (size_t i = 0; i < size; ++i) v[i] = uint8_t((seed * 131 + i * 7 + (i >> 11)) & 0xFF);
  return v;
}

TEST(QueuedWriter, AppendsOfAnySizeLandInOrder) {
  TempFolder folder("queued-writer");
  const std::string path = folder.path() + "/out.dv";
  // Frames, pieces across blocks, more blocks than are ever in hand, and
  // nothing at all.
  const size_t block = sys::QueuedWriter::kBlockBytes;
  struct Case {
    std::vector<size_t> sizes;
  };
  for (const Case& c : {Case{{120000, 144000, 1, block - 7, 3 * block + 5, 0, 120000}},
                        Case{std::vector<size_t>(90, 144000)}, Case{{}}, Case{{block}}}) {
    sys::QueuedWriter writer;
    ASSERT_EQ(writer.Create(path), 0u);
    std::vector<uint8_t> want;
    uint32_t seed = 0;
    for (const size_t size : c.sizes) {
      const auto bytes = Pattern(size, ++seed);
      ASSERT_EQ(writer.Append(bytes.data(), bytes.size()), 0u);
      want.insert(want.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(writer.Size(), want.size());
    ASSERT_EQ(writer.Finish(), 0u);
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> got{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
  }
}

TEST(QueuedWriter, AFailedWriteIsTheErrorOfEveryAppendAndTheFinishAfterIt) {
  // Every write to this device finds the disk full.
  sys::QueuedWriter writer;
  ASSERT_EQ(writer.Create("/dev/full"), 0u);
  const auto frame = Pattern(144000, 1);
  uint32_t err = 0;
  int appends = 0;
  while (err == 0 && appends < 1000) {
    err = writer.Append(frame.data(), frame.size());
    ++appends;
  }
  EXPECT_EQ(err, uint32_t(sys::kDiskFull));
  EXPECT_EQ(writer.Append(frame.data(), frame.size()), uint32_t(sys::kDiskFull));
  EXPECT_EQ(writer.Finish(), uint32_t(sys::kDiskFull));

  // A failure in the last block alone is the finish's.
  sys::QueuedWriter small;
  ASSERT_EQ(small.Create("/dev/full"), 0u);
  EXPECT_EQ(small.Append(frame.data(), 100), 0u);
  EXPECT_EQ(small.Finish(), uint32_t(sys::kDiskFull));
}

// The file is synced as it grows and its synced pages leave the cache: after
// an export of some blocks' worth of syncs, the first pages are no longer
// held (an export does not push out what the user's other work reads).
TEST(QueuedWriter, WhatIsSyncedAlongTheWayLeavesThePageCache) {
  TempFolder folder("queued-writer-sync");
  const std::string path = folder.path() + "/out.dv";
  const size_t synced = size_t(sys::QueuedWriter::kSyncBytes);
  const auto bytes = Pattern(2 * synced + 777, 5);
  sys::QueuedWriter writer;
  ASSERT_EQ(writer.Create(path), 0u);
  for (size_t at = 0; at < bytes.size(); at += 120000)
    ASSERT_EQ(writer.Append(bytes.data() + at, std::min<size_t>(120000, bytes.size() - at)), 0u);
  ASSERT_EQ(writer.Finish(), 0u);
  // Where the folder is memory (tmpfs) the cache is the file itself.
  struct statfs where {};
  const bool inMemory = ::statfs(folder.path().c_str(), &where) == 0 && where.f_type == TMPFS_MAGIC;
  if (!inMemory) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    void* map = ::mmap(nullptr, synced, PROT_READ, MAP_SHARED, fd, 0);
    ASSERT_NE(map, MAP_FAILED);
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> held(synced / page);
    ASSERT_EQ(::mincore(map, synced, held.data()), 0);
    ::munmap(map, synced);
    ::close(fd);
    const auto resident =
        std::count_if(held.begin(), held.end(), [](unsigned char c) { return (c & 1) != 0; });
    EXPECT_EQ(resident, 0) << "of " << held.size() << " pages synced";
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> got{std::istreambuf_iterator<char>(in), {}};
  EXPECT_TRUE(got == bytes);
}

// A sync along the way that fails is the writer's error, as a failed write
// is: the sync at the end may not hear of it again, and the file would be
// taken for whole.
TEST(QueuedWriter, AFailedSyncAlongTheWayIsTheErrorOfTheAppendsAndTheFinish) {
  TempFolder folder("queued-writer-sync-fails");
  sys::QueuedWriter writer;
  ASSERT_EQ(writer.Create(folder.path() + "/out.dv"), 0u);
  sys::QueuedWriter::SetSyncFailureForTests(EIO);
  const auto frame = Pattern(144000, 1);
  uint32_t err = 0;
  for (int i = 0; err == 0 && i < 1000; ++i) err = writer.Append(frame.data(), frame.size());
  const uint32_t finished = writer.Finish();
  sys::QueuedWriter::SetSyncFailureForTests(0);
  EXPECT_EQ(err, uint32_t(sys::kIoDevice));
  EXPECT_EQ(finished, uint32_t(sys::kIoDevice));

  // A file under a sync's size is left to the sync at the end.
  sys::QueuedWriter small;
  ASSERT_EQ(small.Create(folder.path() + "/small.dv"), 0u);
  sys::QueuedWriter::SetSyncFailureForTests(EIO);
  EXPECT_EQ(small.Append(frame.data(), frame.size()), 0u);
  EXPECT_EQ(small.Finish(), 0u);
  sys::QueuedWriter::SetSyncFailureForTests(0);
}

}  // namespace
