// A file written behind its appender: whatever the sizes of the appends,
// the file holds their bytes in order; a write that fails is the error of
// every append and of the finish after it.
#include "system/QueuedWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "TempFolder.h"
#include "system/DirectIO.h"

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

// Whole blocks go from their memory to the disk by direct transfer where
// the file system takes them, so an export fills no page of the cache for
// them; the last block, not whole, goes the ordinary way. Where direct
// transfers are refused, every block is written the ordinary way. The
// bytes are the same either way.
TEST(QueuedWriter, WholeBlocksGoStraightToTheDiskWhereTheFileSystemTakesThem) {
  TempFolder folder("queued-writer-direct");
  const std::string path = folder.path() + "/out.dv";
  {
    sys::DirectIOFile probe;
    ASSERT_EQ(probe.Open(folder.path() + "/probe", sys::kFileReadWrite,
                         sys::FileDisposition::CreateAlways),
              0u);
    if (!probe.IsDirect()) GTEST_SKIP() << "the file system takes no direct transfers";
  }
  const size_t block = sys::QueuedWriter::kBlockBytes;
  const auto bytes = Pattern(3 * block + 777, 5);
  for (const bool refused : {false, true}) {
    sys::SetDirectIORefusedForTests(refused);
    sys::QueuedWriter writer;
    ASSERT_EQ(writer.Create(path), 0u);
    // In frames, as an export appends them.
    for (size_t at = 0; at < bytes.size(); at += 120000)
      ASSERT_EQ(writer.Append(bytes.data() + at, std::min<size_t>(120000, bytes.size() - at)), 0u);
    ASSERT_EQ(writer.Finish(), 0u);
    sys::SetDirectIORefusedForTests(false);
    EXPECT_EQ(writer.DirectBlocks(), refused ? 0 : 3) << "refused " << refused;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> got{std::istreambuf_iterator<char>(in), {}};
    EXPECT_TRUE(got == bytes) << "refused " << refused;
  }
}

}  // namespace
