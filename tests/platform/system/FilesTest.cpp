/*
 * Checks ordinary file access: opening, positioned and sequential transfers, moving, deleting and
 * existence tests. Errors come back as numeric result codes rather than exceptions or errno, and
 * much of the work here is pinning down which code each failure gives. Transfers also report
 * through an out parameter how many bytes got through, which has to be right on failure too. Each
 * test works in a temporary folder of its own.
 */
#include "system/Files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "TempFolder.h"

namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tmp.ok()); }
  void Touch(const std::string& path, const std::string& bytes = "") {
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before the caller opens it.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  TempFolder tmp;
};

TEST_F(FilesTest, OpenFailuresUseTheOldResultCodes) {
  Touch(tmp / "present");
  std::filesystem::create_directory(tmp / "folder");
  // A missing last component gives kFileNotFound, while a missing folder, or a plain file used as
  // one, gives kPathNotFound. Opening a folder counts as denied access. CreateAlways needs write
  // access, yet OpenAlways may create a file with read access alone. The name of 300 characters
  // exceeds the usual limit of 255.
  struct Case {
    std::string path;
    uint32_t access;
    sys::FileDisposition disposition;
    uint32_t expected;
  } cases[] = {
      {tmp / "absent", sys::kFileRead, sys::FileDisposition::OpenExisting, sys::kFileNotFound},
      {tmp / "no-folder/absent", sys::kFileRead, sys::FileDisposition::OpenExisting,
       sys::kPathNotFound},
      {tmp / "no-folder/new", sys::kFileReadWrite, sys::FileDisposition::CreateAlways,
       sys::kPathNotFound},
      {tmp / "present/below", sys::kFileRead, sys::FileDisposition::OpenExisting,
       sys::kPathNotFound},
      {tmp / "folder", sys::kFileRead, sys::FileDisposition::OpenExisting, sys::kAccessDenied},
      {tmp / "folder", sys::kFileWrite, sys::FileDisposition::OpenExisting, sys::kAccessDenied},
      {tmp / "present", sys::kFileWrite, sys::FileDisposition::CreateNew, sys::kFileExists},
      {tmp / "present", 0, sys::FileDisposition::OpenExisting, sys::kInvalidParameter},
      {tmp / "present", 7, sys::FileDisposition::OpenExisting, sys::kInvalidParameter},
      {tmp / "present", sys::kFileRead, sys::FileDisposition::CreateAlways, sys::kInvalidParameter},
      {"", sys::kFileRead, sys::FileDisposition::OpenExisting, sys::kInvalidParameter},
      {tmp / std::string(300, 'n'), sys::kFileRead, sys::FileDisposition::OpenExisting,
       sys::kFilenameTooLong},
      {tmp / "present", sys::kFileRead, sys::FileDisposition::OpenExisting, sys::kNoError},
      {tmp / "made", sys::kFileWrite, sys::FileDisposition::CreateNew, sys::kNoError},
      {tmp / "made-too", sys::kFileRead, sys::FileDisposition::OpenAlways, sys::kNoError},
  };
  // The cases share one folder and run in order, so a file made by one case is there for those
  // after it.
  for (const auto& k : cases) {
    sys::File f;
    EXPECT_EQ(f.Open(k.path, k.access, k.disposition), k.expected) << k.path;
    EXPECT_EQ(f.IsOpen(), k.expected == sys::kNoError) << k.path;
  }
  EXPECT_TRUE(sys::FileExists(tmp / "made-too"));
}

TEST_F(FilesTest, ReadWriteSeekAndSizeWith64BitPositions) {
  sys::File f;
  ASSERT_EQ(f.Create(tmp / "data"), sys::kNoError);
  size_t done = 99;
  ASSERT_EQ(f.Write("hello world", 11, &done), sys::kNoError);
  EXPECT_EQ(done, 11u);
  EXPECT_EQ(f.Position(), 11u);

  uint64_t pos = 0;
  // Five bytes back from the end at 11 is position 6, where "world" begins. The read below asks
  // for 16 bytes and gets the 5 that remain.
  ASSERT_EQ(f.Seek(-5, sys::SeekFrom::End, &pos), sys::kNoError);
  EXPECT_EQ(pos, 6u);
  char buf[16] = {};
  ASSERT_EQ(f.Read(buf, sizeof buf, &done), sys::kNoError);
  EXPECT_EQ(done, 5u);
  EXPECT_EQ(std::string(buf, 5), "world");
  // At the end a read succeeds with nothing.
  ASSERT_EQ(f.Read(buf, sizeof buf, &done), sys::kNoError);
  EXPECT_EQ(done, 0u);

  // 11 - 12 would be -1, so the seek is refused and the position stays at 11. The seek after it
  // would overflow a signed 64-bit position and gets a different code.
  EXPECT_EQ(f.Seek(-12, sys::SeekFrom::Current), sys::kNegativeSeek);
  EXPECT_EQ(f.Position(), 11u);
  EXPECT_EQ(f.Seek(INT64_MAX, sys::SeekFrom::Current), sys::kInvalidParameter);

  // Past 4 GiB: sizes and offsets must not be cut to 32 bits (the file is sparse).
  const uint64_t far = (uint64_t(1) << 32) + 3;
  ASSERT_EQ(f.Seek(int64_t(far), sys::SeekFrom::Begin), sys::kNoError);
  ASSERT_EQ(f.Write("!", 1, &done), sys::kNoError);
  uint64_t size = 0;
  ASSERT_EQ(f.GetSize(&size), sys::kNoError);
  // The one byte at 4294967299 makes the size 4294967300. Cut to 32 bits, the offset would be 3
  // and the write would land inside the text.
  EXPECT_EQ(size, far + 1);
  ASSERT_EQ(f.ReadAt(far, buf, 4, &done), sys::kNoError);
  EXPECT_EQ(done, 1u);
  EXPECT_EQ(buf[0], '!');
  EXPECT_EQ(f.Flush(), sys::kNoError);
  EXPECT_EQ(f.Close(), sys::kNoError);

  // A closed file refuses everything with the invalid-handle code.
  EXPECT_EQ(f.Read(buf, 1, &done), sys::kInvalidHandle);
  EXPECT_EQ(f.Write(buf, 1, &done), sys::kInvalidHandle);
  EXPECT_EQ(f.Seek(0, sys::SeekFrom::Begin), sys::kInvalidHandle);
  EXPECT_EQ(f.GetSize(&size), sys::kInvalidHandle);
  EXPECT_EQ(f.Flush(), sys::kInvalidHandle);
}

TEST_F(FilesTest, TransfersAgainstTheAccessAndTheDisk) {
  Touch(tmp / "ro", "abc");
  sys::File reader;
  ASSERT_EQ(reader.Open(tmp / "ro", sys::kFileRead), sys::kNoError);
  // A nonzero start proves that the refused write sets the count to 0 itself.
  size_t done = 7;
  EXPECT_EQ(reader.Write("x", 1, &done), sys::kAccessDenied);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(reader.Read(nullptr, 1, &done), sys::kInvalidParameter);

  sys::File writer;
  ASSERT_EQ(writer.Open(tmp / "ro", sys::kFileWrite), sys::kNoError);
  char c;
  EXPECT_EQ(writer.Read(&c, 1, &done), sys::kAccessDenied);

  // A full disk answers 112 and says how much got through.
  sys::File full;
  // Writes to this Linux device fail as if the disk were full. Where it can't be opened, the check
  // is passed over.
  if (full.Open("/dev/full", sys::kFileWrite) == sys::kNoError) {
    char block[4096] = {};
    EXPECT_EQ(full.Write(block, sizeof block, &done), sys::kDiskFull);
    EXPECT_EQ(done, 0u);
  }
}

TEST_F(FilesTest, MovedFileKeepsItsDescriptorOnce) {
  sys::File a;
  ASSERT_EQ(a.Create(tmp / "m"), sys::kNoError);
  int fd = a.Descriptor();
  sys::File b(std::move(a));
  EXPECT_FALSE(a.IsOpen());
  EXPECT_EQ(b.Descriptor(), fd);
  sys::File c;
  // c owns another file before the assignment, so this covers replacing an open descriptor as well
  // as filling an empty object.
  ASSERT_EQ(c.Create(tmp / "n"), sys::kNoError);
  c = std::move(b);
  EXPECT_EQ(c.Descriptor(), fd);
  // The write works only if neither move closed the descriptor. A null count pointer is accepted.
  EXPECT_EQ(c.Write("z", 1, nullptr), sys::kNoError);
}

TEST_F(FilesTest, DeleteAndExistence) {
  Touch(tmp / "f");
  std::filesystem::create_directory(tmp / "d");
  EXPECT_TRUE(sys::FileExists(tmp / "f"));
  EXPECT_FALSE(sys::FileExists(tmp / "d"));
  EXPECT_TRUE(sys::FolderExists(tmp / "d"));
  EXPECT_FALSE(sys::FolderExists(tmp / "f"));
  EXPECT_FALSE(sys::FileExists(""));

  EXPECT_EQ(sys::DeleteFile(tmp / "f"), sys::kNoError);
  EXPECT_FALSE(sys::FileExists(tmp / "f"));
  // The second delete finds the folder but not the file, whereas the next one lacks the folder
  // itself, which gives a different code.
  EXPECT_EQ(sys::DeleteFile(tmp / "f"), sys::kFileNotFound);
  EXPECT_EQ(sys::DeleteFile(tmp / "gone/f"), sys::kPathNotFound);
  // Deleting is for files only; a folder is refused even when it is empty.
  EXPECT_EQ(sys::DeleteFile(tmp / "d"), sys::kAccessDenied);
  EXPECT_EQ(sys::DeleteFile(""), sys::kInvalidParameter);
}

}  // namespace
