/*
 * Checks page-aligned buffers, the pool that recycles them, and files whose transfers go around
 * the page cache where the file system allows it. The file tests write known bytes, read them
 * back, and ask LastPath() which way the transfer went; some also ask the kernel which pages are
 * cached, so the answer doesn't rest on the class's own word. Direct transfer depends on the file
 * system under the test folder, so tests that need it skip when IsDirect() is false. A
 * process-wide switch forces the buffered fallback, and it has to be set before Open() to take
 * effect on that file.
 */
#include "system/DirectIO.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "TempFolder.h"

namespace {

// Pages of the file that sit in the page cache.
size_t CachedPages(const std::string& path, size_t length) {
  // The file is mapped but its bytes are never touched, so the probe itself brings no page into
  // the cache. SIZE_MAX stands for a failed probe and can't be mistaken for a count of 0.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SIZE_MAX;
  void* map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return SIZE_MAX;
  // A partly filled last page counts as a page, since mincore() writes one byte for each page the
  // length reaches into.
  const size_t pages = (length + sys::kPageSize - 1) / sys::kPageSize;
  std::vector<unsigned char> resident(pages);
  size_t count = SIZE_MAX;
  if (::mincore(map, length, resident.data()) == 0) {
    count = 0;
    // Only the lowest bit of each byte tells whether the page is resident; the other bits carry no
    // promised meaning.
    for (unsigned char r : resident) count += r & 1;
  }
  ::munmap(map, length);
  return count;
}

class DirectIOTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tmp.ok()); }
  // The refusal switch outlives the test that sets it. Clearing it here, which happens after a
  // failed or skipped test as well, keeps later tests from running buffered by accident.
  void TearDown() override { sys::SetDirectIORefusedForTests(false); }
  TempFolder tmp;
};

TEST(AlignedBuffer, PageAlignedZeroedAndMovable) {
  // The size is deliberately not a whole number of pages, and size() must still report exactly
  // what was asked for.
  sys::AlignedBuffer b(10000);
  ASSERT_EQ(b.size(), 10000u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data()) % sys::kPageSize, 0u);
  for (size_t i = 0; i < b.size(); ++i) ASSERT_EQ(b.data()[i], 0) << i;
  uint8_t* p = b.data();
  sys::AlignedBuffer c(std::move(b));
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(b.data(), nullptr);
  EXPECT_EQ(c.data(), p);
  // Asking for nothing succeeds and drops the block held so far, while an impossible size fails.
  // Both leave the buffer empty.
  EXPECT_EQ(c.Allocate(0), sys::kNoError);
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(c.Allocate(SIZE_MAX), sys::kNotEnoughMemory);
  EXPECT_TRUE(c.empty());
}

// A resident buffer is the same to its users, with its pages all present
// from the start; moved, it is released the way it was made.
TEST(AlignedBuffer, ResidentIsPageAlignedZeroedPresentAndMovable) {
  sys::AlignedBuffer b;
  // Five whole pages and 100 bytes reach into a sixth page, hence the six entries handed to
  // mincore() below.
  const size_t size = 5 * sys::kPageSize + 100;
  ASSERT_EQ(b.AllocateResident(size), sys::kNoError);
  ASSERT_EQ(b.size(), size);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data()) % sys::kPageSize, 0u);
  for (size_t i = 0; i < b.size(); ++i) ASSERT_EQ(b.data()[i], 0) << i;
  std::vector<unsigned char> present(6, 0);
  ASSERT_EQ(::mincore(b.data(), size, present.data()), 0);
  for (size_t i = 0; i < present.size(); ++i) EXPECT_TRUE(present[i] & 1) << "page " << i;
  uint8_t* p = b.data();
  sys::AlignedBuffer c;
  // The target of the move already owns a block, so this covers assignment over held memory and
  // not just into an empty buffer.
  ASSERT_EQ(c.Allocate(100), sys::kNoError);
  c = std::move(b);
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(c.data(), p);
  // Writing the last byte and finding it again through d shows that the second move hands over the
  // same memory in full length.
  c.data()[size - 1] = 7;
  sys::AlignedBuffer d(std::move(c));
  EXPECT_EQ(d.data()[size - 1], 7);
  EXPECT_EQ(d.Allocate(64), sys::kNoError);  // the mapping goes, heap memory comes
  EXPECT_EQ(d.size(), 64u);
  // A failed request doesn't keep the 64 bytes held before it; the buffer ends up empty.
  EXPECT_EQ(d.AllocateResident(SIZE_MAX), sys::kNotEnoughMemory);
  EXPECT_TRUE(d.empty());
}

// A block given back to the pool is the one taken next for any size it
// holds without wasting more than half of it, with its bytes as they were or
// cleared when asked; a block too small or too large is not given, and the
// pool keeps no more than its limit.
TEST(BufferPool, AGivenBlockIsTakenAgainWhereItFitsAndClearedWhenAsked) {
  // With a kept block of 1 MiB, a request for 524288 bytes uses exactly half and gets the block,
  // while 524287 would waste more than half and gets a fresh one. A request for one byte more than
  // 1 MiB can't fit.
  const size_t kept = size_t{1} << 20;
  struct Case {
    size_t ask;
    bool zeroed;
    bool same;  // the kept block comes back
  };
  for (const Case& c : {Case{kept, false, true}, Case{kept / 2, false, true},
                        Case{kept, true, true}, Case{kept / 2 - 1, false, false},
                        Case{kept + 1, false, false}, Case{kept + 1, true, false}}) {
    SCOPED_TRACE(testing::Message() << c.ask << (c.zeroed ? " zeroed" : ""));
    // Each case starts from an empty pool, so the counts below depend on this case's single block
    // and not on what an earlier one left behind.
    sys::BufferPool::Clear();
    sys::AlignedBuffer b;
    ASSERT_EQ(sys::BufferPool::Take(kept, false, &b), sys::kNoError);
    ASSERT_EQ(b.size(), kept);
    // A nonzero fill lets the checks below tell an untouched block from a cleared one.
    std::memset(b.data(), 0xAB, b.size());
    const uint8_t* was = b.data();
    sys::BufferPool::Give(&b);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(sys::BufferPool::KeptBytes(), kept);
    ASSERT_EQ(sys::BufferPool::Take(c.ask, c.zeroed, &b), sys::kNoError);
    // Comparing addresses is sound here: when the block isn't reused the pool still owns it, so a
    // new allocation can't land at the same place.
    EXPECT_EQ(b.data() == was, c.same);
    EXPECT_GE(b.size(), c.ask);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data()) % sys::kPageSize, 0u);
    EXPECT_EQ(sys::BufferPool::KeptBytes(), c.same ? 0u : kept);
    // A fresh block that wasn't asked to be cleared has no promised contents, so that case goes
    // unchecked.
    if (c.same) {
      const uint8_t want = c.zeroed ? 0 : 0xAB;
      EXPECT_EQ(std::count(b.data(), b.data() + b.size(), want), long(b.size()));
    } else if (c.zeroed) {
      EXPECT_EQ(std::count(b.data(), b.data() + b.size(), 0), long(b.size()));
    }
  }
  // Past the limit a block given back is freed.
  sys::BufferPool::Clear();
  // Either block fits the limit alone, but two together exceed it by two pages. The second one
  // given back is therefore released, yet its buffer still comes out empty, as after any Give().
  // The second pass starts with a block already in the pool and must end at the same count.
  const size_t big = sys::BufferPool::kMostBytes / 2 + sys::kPageSize;
  for (int i = 0; i < 2; ++i) {
    sys::AlignedBuffer b;
    ASSERT_EQ(sys::BufferPool::Take(big, false, &b), sys::kNoError);
    sys::AlignedBuffer other;
    ASSERT_EQ(sys::BufferPool::Take(big, false, &other), sys::kNoError);
    sys::BufferPool::Give(&b);
    sys::BufferPool::Give(&other);
    EXPECT_TRUE(other.empty());
    EXPECT_EQ(sys::BufferPool::KeptBytes(), big);
  }
  sys::BufferPool::Clear();
  EXPECT_EQ(sys::BufferPool::KeptBytes(), 0u);
}

TEST_F(DirectIOTest, DirectWritesBypassThePageCache) {
  const std::string path = tmp / "direct.bin";
  sys::DirectIOFile f;
  ASSERT_EQ(f.Open(path, sys::kFileReadWrite, sys::FileDisposition::CreateAlways), sys::kNoError);
  if (!f.IsDirect()) GTEST_SKIP() << "the test folder's file system refuses direct transfers";
  // Asks the kernel for the open flags, independent of what IsDirect() reports.
  EXPECT_TRUE(::fcntl(f.Descriptor(), F_GETFL) & O_DIRECT);

  const size_t length = 256 * 1024;
  sys::AlignedBuffer data(length);
  for (size_t i = 0; i < length; ++i) data.data()[i] = uint8_t(i * 7 + 3);
  size_t done = 0;
  ASSERT_EQ(f.WriteAt(0, data.data(), length, &done), sys::kNoError);
  EXPECT_EQ(done, length);
  EXPECT_EQ(f.LastPath(), sys::TransferPath::Direct);
  // The probe opens the file by its path while f is still open, so the result describes the state
  // the direct write left, before anything is read back.
  EXPECT_EQ(CachedPages(path, length), 0u);

  // The same bytes written the ordinary way do land in the cache, which
  // shows the probe itself sees cached pages.
  const std::string control = tmp / "buffered.bin";
  {
    sys::File b;
    ASSERT_EQ(b.Create(control), sys::kNoError);
    ASSERT_EQ(b.Write(data.data(), length, &done), sys::kNoError);
  }
  EXPECT_GT(CachedPages(control, length), 0u);

  sys::AlignedBuffer back(length);
  ASSERT_EQ(f.ReadAt(0, back.data(), length, &done), sys::kNoError);
  EXPECT_EQ(done, length);
  EXPECT_EQ(std::memcmp(back.data(), data.data(), length), 0);
  EXPECT_EQ(f.LastPath(), sys::TransferPath::Direct);
}

// A span whose every page is cached is copied from the cache; one that is
// not is read directly, and the cache does not take it in.
TEST_F(DirectIOTest, ASpanInThePageCacheIsReadFromItAndAnotherIsNot) {
  const std::string path = tmp / "source.bin";
  const size_t length = 512 * 1024;
  sys::AlignedBuffer data(length);
  for (size_t i = 0; i < length; ++i) data.data()[i] = uint8_t(i * 13 + 5);
  size_t done = 0;
  {
    sys::File b;
    ASSERT_EQ(b.Create(path), sys::kNoError);
    ASSERT_EQ(b.Write(data.data(), length, &done), sys::kNoError);
    // The advice to drop pages works only on clean ones, so the data must reach the disk first.
    ASSERT_EQ(::fsync(b.Descriptor()), 0);
    // Out of the cache, then the first half read back into it.
    ASSERT_EQ(::posix_fadvise(b.Descriptor(), 0, 0, POSIX_FADV_DONTNEED), 0);
    sys::AlignedBuffer half(length / 2);
    ASSERT_EQ(b.ReadAt(0, half.data(), length / 2, &done), sys::kNoError);
    // Reading the first half may make the kernel read ahead past the middle. Dropping everything
    // from the middle on (a length of 0 means to the end) restores the half and half state the
    // cases rely on.
    ASSERT_EQ(::posix_fadvise(b.Descriptor(), off_t(length / 2), 0, POSIX_FADV_DONTNEED), 0);
  }
  sys::DirectIOFile f;
  ASSERT_EQ(f.Open(path, sys::kFileRead), sys::kNoError);
  if (!f.IsDirect()) GTEST_SKIP() << "the test folder's file system refuses direct transfers";
  // The kernel is free to ignore the advice or to evict pages, so the starting state is measured
  // rather than assumed.
  if (CachedPages(path, length) != length / 2 / sys::kPageSize)
    GTEST_SKIP() << "the page cache does not hold just the first half";
  struct Case {
    size_t offset, count;
    sys::TransferPath path;
  };
  // The last case straddles the middle: it begins 4096 bytes before it and ends 4096 bytes after
  // it. Part of the span is cached and part isn't, so the whole span must go direct.
  for (const Case& c : {Case{0, length / 2, sys::TransferPath::Buffered},
                        Case{4096, 8192, sys::TransferPath::Buffered},
                        Case{length / 2, length / 2, sys::TransferPath::Direct},
                        Case{length / 2 - 4096, 8192, sys::TransferPath::Direct}}) {
    sys::AlignedBuffer back(c.count);
    ASSERT_EQ(f.ReadAtCachedFirst(c.offset, back.data(), c.count, &done), sys::kNoError);
    EXPECT_EQ(done, c.count);
    EXPECT_EQ(std::memcmp(back.data(), data.data() + c.offset, c.count), 0) << c.offset;
    EXPECT_EQ(f.LastPath(), c.path) << c.offset;
  }
  // The count is unchanged, so the direct reads above left no pages of the second half behind.
  EXPECT_EQ(CachedPages(path, length), length / 2 / sys::kPageSize);
  // Misaligned spans are refused as ReadAt refuses them.
  sys::AlignedBuffer back(8192);
  EXPECT_EQ(f.ReadAtCachedFirst(100, back.data(), 4096, &done), sys::kInvalidParameter);
}

TEST_F(DirectIOTest, MisalignedRequestsAreRefused) {
  sys::DirectIOFile f;
  ASSERT_EQ(f.Open(tmp / "a.bin", sys::kFileReadWrite, sys::FileDisposition::CreateAlways),
            sys::kNoError);
  // Cases are built from the sector size found at run time, since it differs between file systems.
  const uint32_t sector = f.SectorSize();
  ASSERT_GE(sector, 512u);
  sys::AlignedBuffer buf(4 * sys::kPageSize);
  struct Case {
    const char* what;
    uint64_t offset;
    size_t count;
    size_t bufferShift;
    uint32_t expected;
  } cases[] = {
      {"aligned", 0, sector, 0, sys::kNoError},
      {"aligned, later", 2ull * sector, 2 * sector, 0, sys::kNoError},
      {"offset", 100, sector, 0, sys::kInvalidParameter},
      {"size", 0, 100, 0, sys::kInvalidParameter},
      {"size", 0, sector + 1, 0, sys::kInvalidParameter},
      {"buffer", 0, sector, 1, sys::kInvalidParameter},
  };
  for (const auto& k : cases) {
    // Starting at 99 means a later 0 must have been written by a refused call, not left over.
    size_t done = 99;
    // The write comes before the read so that the accepted cases have data in the file to read
    // back.
    EXPECT_EQ(f.WriteAt(k.offset, buf.data() + k.bufferShift, k.count, &done), k.expected)
        << "write " << k.what;
    EXPECT_EQ(f.ReadAt(k.offset, buf.data() + k.bufferShift, k.count, &done), k.expected)
        << "read " << k.what;
    if (k.expected) {
      EXPECT_EQ(done, 0u);
    }
  }
  size_t done = 0;
  EXPECT_EQ(f.WriteAt(0, nullptr, sector, &done), sys::kInvalidParameter);
  // Reading past the end is not an error: nothing comes back.
  EXPECT_EQ(f.ReadAt(64ull * sector, buf.data(), sector, &done), sys::kNoError);
  EXPECT_EQ(done, 0u);
}

TEST_F(DirectIOTest, RefusingFileSystemFallsBackToCheckedBufferedTransfers) {
  // This has to come before Open(), where the file settles whether it is direct.
  sys::SetDirectIORefusedForTests(true);
  sys::DirectIOFile f;
  ASSERT_EQ(f.Open(tmp / "fallback.bin", sys::kFileReadWrite, sys::FileDisposition::CreateAlways),
            sys::kNoError);
  EXPECT_FALSE(f.IsDirect());
  EXPECT_FALSE(::fcntl(f.Descriptor(), F_GETFL) & O_DIRECT);

  sys::AlignedBuffer data(8192);
  std::memset(data.data(), 0x5a, data.size());
  size_t done = 0;
  ASSERT_EQ(f.WriteAt(4096, data.data(), 8192, &done), sys::kNoError);
  EXPECT_EQ(f.LastPath(), sys::TransferPath::Buffered);
  // The fallback keeps the alignment rules of direct transfers, so a caller's misaligned buffer is
  // refused here too and doesn't go unnoticed until a direct file system is used.
  EXPECT_EQ(f.WriteAt(4096, data.data() + 1, 4096, &done), sys::kInvalidParameter);
  uint64_t size = 0;
  ASSERT_EQ(f.GetSize(&size), sys::kNoError);
  // 8192 bytes written at 4096 end at 12288, and the refused write added nothing.
  EXPECT_EQ(size, 12288u);
  ASSERT_EQ(f.ReadAt(0, data.data(), 8192, &done), sys::kNoError);
  // The first 4096 bytes of the file were never written and read as zeros. The buffer held 0x5a
  // throughout before the read, so the 0 must have come from the file.
  EXPECT_EQ(data.data()[0], 0);
  EXPECT_EQ(data.data()[4096], 0x5a);
}

TEST_F(DirectIOTest, MemoryFileSystemWorksEitherWay) {
  if (!sys::FolderExists("/dev/shm")) GTEST_SKIP() << "no memory file system";
  TempFolder shm("sys", "/dev/shm");
  ASSERT_TRUE(shm.ok());
  sys::DirectIOFile f;
  ASSERT_EQ(f.Open(shm / "x.bin", sys::kFileReadWrite, sys::FileDisposition::CreateAlways),
            sys::kNoError);
  sys::AlignedBuffer data(sys::kPageSize);
  std::memset(data.data(), 0x11, data.size());
  size_t done = 0;
  ASSERT_EQ(f.WriteAt(0, data.data(), data.size(), &done), sys::kNoError);
  // Whether a memory file system accepts direct transfers depends on the kernel, so the test only
  // asks that the path taken agree with what the file says of itself.
  EXPECT_EQ(f.LastPath(), f.IsDirect() ? sys::TransferPath::Direct : sys::TransferPath::Buffered);
  sys::AlignedBuffer back(sys::kPageSize);
  ASSERT_EQ(f.ReadAt(0, back.data(), back.size(), &done), sys::kNoError);
  EXPECT_EQ(std::memcmp(back.data(), data.data(), data.size()), 0);
}

// One open file serves transfers from several threads at once (a render's
// source reads beside a writer's worker reading the same file): each
// transfer moves its own bytes and says which way it went.
TEST_F(DirectIOTest, OneFileTakesTransfersFromSeveralThreadsAtOnce) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "buffered" : "direct where the file system allows");
    sys::SetDirectIORefusedForTests(refused);
    sys::DirectIOFile f;
    ASSERT_EQ(f.Open(tmp / "shared.bin", sys::kFileReadWrite, sys::FileDisposition::CreateAlways),
              sys::kNoError);
    constexpr int kThreads = 4, kRounds = 200;
    constexpr size_t kBlock = 8192;
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < kThreads; ++t) {
      // The thread number is captured by value because the loop changes t while threads are
      // running.
      threads.emplace_back([&, t] {
        sys::AlignedBuffer mine(kBlock), back(kBlock);
        std::memset(mine.data(), 0x20 + t, kBlock);
        size_t done = 0;
        for (int round = 0; round < kRounds; ++round) {
          // Blocks don't overlap: thread 0 owns bytes 0 to 8191 and thread 3 starts at 24576. Any
          // foreign byte read back therefore means that transfers got mixed up.
          const uint64_t at = uint64_t(t) * kBlock;
          if (f.WriteAt(at, mine.data(), kBlock, &done) != sys::kNoError || done != kBlock ||
              f.ReadAt(at, back.data(), kBlock, &done) != sys::kNoError || done != kBlock ||
              std::memcmp(back.data(), mine.data(), kBlock) != 0 ||
              f.LastPath() == sys::TransferPath::None)
            ++wrong;
        }
      });
    }
    // Joining comes before the count is read and before f, which the threads use by reference,
    // goes out of scope.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
  }
}

TEST_F(DirectIOTest, OpenFailuresAndAlignmentQuery) {
  sys::DirectIOFile f;
  EXPECT_EQ(f.Open(tmp / "missing", sys::kFileRead), sys::kFileNotFound);
  EXPECT_FALSE(f.IsOpen());
  size_t done = 0;
  char c;
  // The closed file is reported even for an empty transfer, ahead of any complaint about the
  // arguments.
  EXPECT_EQ(f.ReadAt(0, &c, 0, &done), sys::kInvalidHandle);

  sys::DirectAlignment a = sys::QueryDirectAlignment(tmp.path());
  EXPECT_GE(a.sectorSize, 512u);
  // A power of two shares no bits with the number below it, as in 4096 & 4095 = 0.
  EXPECT_EQ(a.sectorSize & (a.sectorSize - 1), 0u);
  // A path that can't be queried still yields a usable sector size, the smallest one accepted
  // here.
  EXPECT_EQ(sys::QueryDirectAlignment("").sectorSize, 512u);
}

}  // namespace
