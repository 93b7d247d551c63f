/*
 * Checks a file layer that holds a buffered and an unbuffered handle on one file and picks one for
 * each transfer by alignment. The fixture creates an empty file in a scratch folder and installs a
 * volume source that reports 512-byte sectors. Tests then compare the chosen handle, the file
 * position and the callback values, and read contents back through a separate sys::File, outside
 * the layer being tested. The volume source and the refusal of direct transfers are global
 * settings, so TearDown restores both.
 */
#include "foundation/DirectFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "FoundationTestSupport.h"
#include "system/DiskSpace.h"

namespace {

// A volume with 512-byte sectors, whatever the test disk reports.
class SmallSectorVolume : public sys::FreeSpaceSource {
 public:
  uint32_t Query(const std::string& path, sys::VolumeSpace* out) override {
    // The real query still fills in the other values and supplies the error; only the sector size
    // is replaced.
    uint32_t err = sys::QuerySystemVolumeSpace(path, out);
    out->sectorSize = 512;
    return err;
  }
};

class DirectFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = scratch.path();
    // An empty folder would turn the path into /capture.dv at the root, so setup stops here.
    ASSERT_FALSE(folder.empty());
    path = folder + "/capture.dv";
    sys::File f;
    ASSERT_EQ(f.Create(path), sys::kNoError);
    // The source is a member of the fixture, so TearDown has to uninstall it before the fixture is
    // destroyed.
    sys::SetFreeSpaceSource(&volume);
  }
  void TearDown() override {
    sys::ResetFreeSpaceSource();
    sys::SetDirectIORefusedForTests(false);
  }
  // Answers an empty vector when the file can't be opened or measured, so such a failure shows up
  // as a mismatch in the caller.
  std::vector<uint8_t> Contents() {
    std::vector<uint8_t> bytes;
    sys::File f;
    uint64_t size = 0;
    if (f.Open(path, sys::kFileRead) || f.GetSize(&size)) return bytes;
    bytes.resize(size);
    size_t done = 0;
    f.ReadAt(0, bytes.data(), bytes.size(), &done);
    // Trimmed to what was really read, so a short read shows as a wrong size rather than as
    // trailing zeros.
    bytes.resize(done);
    return bytes;
  }

  SmallSectorVolume volume;
  ScratchFolder scratch{"directfile"};
  std::string folder, path;
};

TEST_F(DirectFileTest, OnlyFullyAlignedTransfersGoUnbuffered) {
  // Starts at a value that isn't success, to prove that a successful open writes the error too.
  uint32_t err = 99;
  DirectFile* f = DirectFileOpen(path.c_str(), kDirectFileRead | kDirectFileWrite, &err);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(err, sys::kNoError);
  // The larger of the unbuffered handle's sector size and the volume's 512 applies, so the cases
  // below are written in multiples of s.
  ASSERT_EQ(f->sectorSize, f->unbuffered.SectorSize() > 512 ? f->unbuffered.SectorSize() : 512u);
  EXPECT_STREQ(f->rootPath, "/");
  const uint32_t s = f->sectorSize;

  sys::AlignedBuffer buf(64 * 1024);
  // Bytes 1 apart differ by 13 and bytes 8 apart by 104, so data taken from the wrong buffer shift
  // can't pass the comparison.
  for (size_t i = 0; i < buf.size(); ++i) buf.data()[i] = uint8_t(i * 13 + 1);
  // The expected file, kept in memory. Gaps between writes are zero here, just as unwritten ranges
  // read back as zero from the file.
  std::vector<uint8_t> model;
  struct Case {
    const char* what;
    uint64_t position;
    uint32_t count;
    // Moves only the source address off its alignment. With position and count still whole
    // sectors, a shift of 1 or 8 is enough to require the buffered handle.
    size_t bufferShift;
    // The handle the rule must pick. With s = 512, one sector at 4096 is aligned throughout, while
    // 4096 bytes at 4196 are not, because 4196 is eight sectors plus 100.
    DirectFileHandle handle;
  } cases[] = {
      {"4096 B at 0", 0, 4096, 0, DirectFileHandle::Unbuffered},
      {"100 B", 4096, 100, 0, DirectFileHandle::Buffered},
      {"sector count at an odd position", 4196, 8 * s, 0, DirectFileHandle::Buffered},
      {"one sector", 8 * s, s, 0, DirectFileHandle::Unbuffered},
      {"aligned position and count, unaligned buffer", 16 * s, 4 * s, 1,
       DirectFileHandle::Buffered},
      {"aligned position and count, buffer off by 8", 24 * s, 4 * s, 8, DirectFileHandle::Buffered},
      {"big block", 32 * s, 32 * s, 0, DirectFileHandle::Unbuffered},
      {"overwrite inside a buffered span", 0, 2 * s, 0, DirectFileHandle::Unbuffered},
  };
  for (const auto& k : cases) {
    const uint8_t* src = buf.data() + k.bufferShift;
    ASSERT_EQ(
        DirectFileWrite(f, src, k.count, kDirectSeekBegin, int64_t(k.position), nullptr, nullptr),
        sys::kNoError)
        << k.what;
    EXPECT_EQ(f->lastHandle, k.handle) << k.what;
    // The unbuffered handle is chosen even where direct transfers are unavailable, so the path is
    // checked only when the handle is direct.
    if (k.handle == DirectFileHandle::Unbuffered && f->unbuffered.IsDirect()) {
      EXPECT_EQ(f->unbuffered.LastPath(), sys::TransferPath::Direct) << k.what;
    }
    EXPECT_EQ(f->position, k.position + k.count) << k.what;
    // Grows but never shrinks, so the last case, which overwrites the start, leaves the rest of
    // the expected bytes in place.
    if (model.size() < k.position + k.count) model.resize(k.position + k.count);
    std::memcpy(model.data() + k.position, src, k.count);
  }
  // Both handles see one file.
  EXPECT_EQ(Contents(), model);
  // One sector longer than the file, so the read asks for more than exists and count must come
  // back as the true length.
  sys::AlignedBuffer back(model.size() + s);
  uint32_t count = uint32_t(back.size());
  ASSERT_EQ(DirectFileRead(f, back.data(), &count, kDirectSeekBegin, 0, nullptr, nullptr),
            sys::kNoError);
  EXPECT_EQ(count, model.size());
  EXPECT_EQ(std::memcmp(back.data(), model.data(), model.size()), 0);
  EXPECT_EQ(DirectFileClose(f), sys::kNoError);
}

TEST_F(DirectFileTest, ReadsSeeksAndCallbacks) {
  DirectFile* f = DirectFileOpen(path.c_str(), kDirectFileRead | kDirectFileWrite, nullptr);
  ASSERT_NE(f, nullptr);
  const char text[] = "0123456789";
  ASSERT_EQ(DirectFileWrite(f, text, 10, kDirectSeekBegin, 0, nullptr, nullptr), sys::kNoError);

  // The rows run in order, each starting where the last one ended: 4, then 4 + 3 = 7, then 7 - 7 =
  // 0. The file holds 10 bytes, so -2 and 6 from the end give 8 and 16.
  struct Seek {
    uint32_t mode;
    int64_t offset;
    uint32_t expected;
    // A refused seek leaves the position at 16: 16 - 17 is below zero, and 16 + INT64_MAX doesn't
    // fit a signed 64-bit offset. Going past the end is allowed.
    uint64_t position;
  } seeks[] = {
      {kDirectSeekBegin, 4, sys::kNoError, 4},
      {kDirectSeekCurrent, 3, sys::kNoError, 7},
      {kDirectSeekCurrent, -7, sys::kNoError, 0},
      {kDirectSeekEnd, -2, sys::kNoError, 8},
      {kDirectSeekEnd, 6, sys::kNoError, 16},
      {kDirectSeekBegin, -1, sys::kNegativeSeek, 16},
      {kDirectSeekCurrent, -17, sys::kNegativeSeek, 16},
      {3, 0, sys::kInvalidParameter, 16},
      {kDirectSeekCurrent, INT64_MAX, sys::kInvalidParameter, 16},
      {kDirectSeekBegin, int64_t(5) << 32, sys::kNoError, uint64_t(5) << 32},
  };
  for (const auto& k : seeks) {
    EXPECT_EQ(DirectFileSeek(f, k.mode, k.offset), k.expected) << k.mode << " " << k.offset;
    EXPECT_EQ(f->position, k.position) << k.mode << " " << k.offset;
  }

  // calls is never reset, so a callback that ran once too often or not at all shows in the running
  // count.
  struct Seen {
    int calls = 0;
    uint32_t bytes = 0, error = 0;
    void* buffer = nullptr;
    DirectFile* file = nullptr;
  } seen;
  // It captures nothing, so it can be passed as a plain function pointer; its state comes in
  // through refcon.
  auto note = [](DirectFile* file, void* buffer, uint32_t bytes, uint32_t error, void* refcon) {
    auto* s = static_cast<Seen*>(refcon);
    ++s->calls;
    s->file = file;
    s->buffer = buffer;
    s->bytes = bytes;
    s->error = error;
  };
  char buf[32] = {};
  uint32_t count = 4;
  // The seek from the start also brings the position back from far past the end: 3 plus 4 bytes
  // read gives 7.
  ASSERT_EQ(DirectFileRead(f, buf, &count, kDirectSeekBegin, 3, note, &seen), sys::kNoError);
  EXPECT_EQ(std::string(buf, 4), "3456");
  EXPECT_EQ(f->position, 7u);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.file, f);
  EXPECT_EQ(seen.buffer, buf);
  EXPECT_EQ(seen.bytes, 4u);
  EXPECT_EQ(seen.error, sys::kNoError);

  count = 32;  // more than is left: the rest comes back
  ASSERT_EQ(DirectFileRead(f, buf, &count, kDirectSeekCurrent, 0, note, &seen), sys::kNoError);
  // The position was 7 in a file of 10 bytes, so 3 remain. A short read counts as success.
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(std::string(buf, 3), "789");

  count = 32;  // nothing is left: end of file, and the callback hears it
  EXPECT_EQ(DirectFileRead(f, buf, &count, kDirectSeekCurrent, 0, note, &seen), sys::kHandleEof);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(seen.calls, 3);
  EXPECT_EQ(seen.error, sys::kHandleEof);

  // Bad arguments change nothing and call nobody.
  count = 0;
  EXPECT_EQ(DirectFileRead(f, buf, &count, kDirectSeekBegin, 0, note, &seen),
            sys::kInvalidParameter);
  // Made valid again, so that the null buffer is the only thing wrong with the next call.
  count = 4;
  EXPECT_EQ(DirectFileRead(f, nullptr, &count, kDirectSeekBegin, 0, note, &seen),
            sys::kInvalidParameter);
  EXPECT_EQ(DirectFileRead(f, buf, nullptr, kDirectSeekBegin, 0, note, &seen),
            sys::kInvalidParameter);
  EXPECT_EQ(DirectFileRead(nullptr, buf, &count, kDirectSeekBegin, 0, note, &seen),
            sys::kInvalidParameter);
  EXPECT_EQ(DirectFileRead(f, buf, &count, 9, 0, note, &seen), sys::kInvalidParameter);
  EXPECT_EQ(DirectFileWrite(f, nullptr, 4, kDirectSeekBegin, 0, note, &seen),
            sys::kInvalidParameter);
  EXPECT_EQ(DirectFileWrite(nullptr, buf, 4, kDirectSeekBegin, 0, note, &seen),
            sys::kInvalidParameter);
  EXPECT_EQ(DirectFileWrite(f, buf, 4, kDirectSeekBegin, -4, note, &seen), sys::kNegativeSeek);
  // Still the 3 calls and the position left by the reads, so the refused calls neither reported
  // nor moved anything.
  EXPECT_EQ(seen.calls, 3);
  EXPECT_EQ(f->position, 10u);

  // A write reports through the callback as well.
  ASSERT_EQ(DirectFileWrite(f, "ab", 2, kDirectSeekEnd, 0, note, &seen), sys::kNoError);
  EXPECT_EQ(seen.calls, 4);
  EXPECT_EQ(seen.bytes, 2u);
  EXPECT_EQ(DirectFileFlush(f), sys::kNoError);
  EXPECT_EQ(DirectFileClose(f), sys::kNoError);
  // Ten bytes plus the two appended ones: seeking far past the end earlier did not lengthen the
  // file.
  const std::vector<uint8_t> bytes = Contents();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789ab");
}

TEST_F(DirectFileTest, AccessIsEnforced) {
  DirectFile* r = DirectFileOpen(path.c_str(), kDirectFileRead, nullptr);
  ASSERT_NE(r, nullptr);
  sys::AlignedBuffer buf(4096);
  // Tried with 4096 aligned bytes and then with 10, so that the unbuffered and the buffered handle
  // each have to refuse.
  EXPECT_EQ(DirectFileWrite(r, buf.data(), 4096, kDirectSeekBegin, 0, nullptr, nullptr),
            sys::kAccessDenied);
  EXPECT_EQ(DirectFileWrite(r, buf.data(), 10, kDirectSeekBegin, 0, nullptr, nullptr),
            sys::kAccessDenied);
  EXPECT_EQ(DirectFileClose(r), sys::kNoError);

  DirectFile* w = DirectFileOpen(path.c_str(), kDirectFileWrite, nullptr);
  ASSERT_NE(w, nullptr);
  // Puts data in the file first, so the refused read below can't be mistaken for reaching the end
  // of an empty file.
  ASSERT_EQ(DirectFileWrite(w, buf.data(), 4096, kDirectSeekBegin, 0, nullptr, nullptr),
            sys::kNoError);
  uint32_t count = 4096;
  EXPECT_EQ(DirectFileRead(w, buf.data(), &count, kDirectSeekBegin, 0, nullptr, nullptr),
            sys::kAccessDenied);
  EXPECT_EQ(DirectFileClose(w), sys::kNoError);
}

TEST_F(DirectFileTest, OpenFailuresAndFileOperations) {
  // A missing file and a missing folder must give different errors, and a folder can't be opened
  // as a file. Access 0 and a bit that is neither read nor write are bad parameters.
  struct Case {
    std::string path;
    uint32_t access;
    uint32_t expected;
  } cases[] = {
      {folder + "/absent.dv", kDirectFileRead, sys::kFileNotFound},
      {folder + "/gone/absent.dv", kDirectFileRead, sys::kPathNotFound},
      {folder, kDirectFileRead, sys::kAccessDenied},
      {path, 0, sys::kInvalidParameter},
      {path, 0x1, sys::kInvalidParameter},
      {"", kDirectFileRead, sys::kInvalidParameter},
  };
  for (const auto& k : cases) {
    uint32_t err = 0;
    EXPECT_EQ(DirectFileOpen(k.path.c_str(), k.access, &err), nullptr) << k.path;
    EXPECT_EQ(err, k.expected) << k.path;
  }
  uint32_t err = 0;
  EXPECT_EQ(DirectFileOpen(nullptr, kDirectFileRead, &err), nullptr);
  EXPECT_EQ(err, sys::kInvalidParameter);
  // The error pointer is optional on failure too.
  EXPECT_EQ(DirectFileOpen(nullptr, kDirectFileRead, nullptr), nullptr);
  EXPECT_EQ(DirectFileClose(nullptr), sys::kInvalidParameter);
  EXPECT_EQ(DirectFileFlush(nullptr), sys::kInvalidParameter);
  EXPECT_EQ(DirectFileSeek(nullptr, 0, 0), sys::kInvalidParameter);

  // Sizes past 4 GiB come back whole (the file is sparse).
  {
    sys::File f;
    ASSERT_EQ(f.Open(path, sys::kFileWrite), sys::kNoError);
    // 3 << 31 is 6 GiB, so one byte at 6 GiB + 5 makes the size 6 GiB + 6. A size cut to 32 bits
    // would come back as 2 GiB + 6.
    ASSERT_EQ(f.WriteAt((uint64_t(3) << 31) + 5, "x", 1, nullptr), sys::kNoError);
  }
  uint64_t size = 0;
  EXPECT_EQ(DirectFileGetSize(path.c_str(), &size), sys::kNoError);
  EXPECT_EQ(size, (uint64_t(3) << 31) + 6);
  EXPECT_EQ(DirectFileGetSize((folder + "/absent.dv").c_str(), &size), sys::kFileNotFound);
  EXPECT_EQ(DirectFileGetSize(nullptr, &size), sys::kInvalidParameter);
  EXPECT_EQ(DirectFileGetSize(path.c_str(), nullptr), sys::kInvalidParameter);

  EXPECT_EQ(DirectFileDelete(path.c_str()), sys::kNoError);
  // The second delete fails because the first one really removed the file.
  EXPECT_EQ(DirectFileDelete(path.c_str()), sys::kFileNotFound);
  EXPECT_EQ(DirectFileDelete(nullptr), sys::kInvalidParameter);
}

TEST_F(DirectFileTest, FileSystemWithoutDirectTransfersStillWorks) {
  // Set before the open, since the handle already reports that it isn't direct right afterwards.
  sys::SetDirectIORefusedForTests(true);
  DirectFile* f = DirectFileOpen(path.c_str(), kDirectFileRead | kDirectFileWrite, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->unbuffered.IsDirect());
  sys::AlignedBuffer buf(8192);
  std::memset(buf.data(), 0x42, buf.size());
  ASSERT_EQ(DirectFileWrite(f, buf.data(), 8192, kDirectSeekBegin, 0, nullptr, nullptr),
            sys::kNoError);
  // Alignment alone picks the handle, so it is still Unbuffered; only the path taken inside it
  // changes to Buffered.
  EXPECT_EQ(f->lastHandle, DirectFileHandle::Unbuffered);
  EXPECT_EQ(f->unbuffered.LastPath(), sys::TransferPath::Buffered);
  // Goes on from where the block ended: 8192 + 4 gives the 8196 bytes checked below, with the
  // block's last byte intact before the tail.
  ASSERT_EQ(DirectFileWrite(f, "tail", 4, kDirectSeekCurrent, 0, nullptr, nullptr), sys::kNoError);
  EXPECT_EQ(DirectFileClose(f), sys::kNoError);
  std::vector<uint8_t> bytes = Contents();
  ASSERT_EQ(bytes.size(), 8196u);
  EXPECT_EQ(bytes[8191], 0x42);
  EXPECT_EQ(std::string(bytes.end() - 4, bytes.end()), "tail");
}

}  // namespace
