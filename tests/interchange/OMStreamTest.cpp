/*
 * Runs the buffered stream layer over callbacks that keep their bytes in a vector, so a test can
 * compare the stream's own position and buffering with what has reached the storage. The fixture
 * fills in session and file records by hand, installs the callbacks on the file and opens a single
 * stream, whose open callback picks the storage up from a file-wide pointer set beforehand. Later
 * tests turn to the list of open media, the standard callbacks on a property value in a scratch
 * file, and the split of frame counts into timecode fields.
 */
#include "interchange/OMMedia.h"
#include "interchange/OMStream.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Storage in memory behind the stream callbacks, with its own position, as a
// property value or a raw file would have.
struct Storage {
  std::vector<char> bytes;
  // Where the next callback reads or writes; after a buffered read it is ahead of the position the
  // stream reports.
  omfInt64 position = 0;
  int reads = 0;
  int writes = 0;
};
// The open callback has no argument that carries the storage, so SetUp must point this at the
// test's own before a stream opens.
Storage* gStorage = nullptr;

omfErr_t MemOpen(omfStream_t s, omfObject_t, omfProperty_t, omfType_t) {
  s->procData = gStorage;
  return OM_ERR_NONE;
}
omfErr_t MemWrite(omfStream_t s, omfUInt32 n, const void* data) {
  auto* st = static_cast<Storage*>(s->procData);
  // A write grows the vector to its own end and does not shrink it; a position beyond the old end
  // leaves zero bytes in between.
  if (st->bytes.size() < static_cast<size_t>(st->position) + n)
    st->bytes.resize(static_cast<size_t>(st->position) + n);
  std::memcpy(st->bytes.data() + st->position, data, n);
  st->position += n;
  st->writes++;
  return OM_ERR_NONE;
}
omfErr_t MemRead(omfStream_t s, omfUInt32 n, void* data, omfUInt32* got) {
  auto* st = static_cast<Storage*>(s->procData);
  // This goes negative beyond the end (60 bytes at position 500 give -440), so it is tested before
  // the cast to unsigned.
  omfInt64 left = static_cast<omfInt64>(st->bytes.size()) - st->position;
  *got = left <= 0 ? 0 : static_cast<omfUInt32>(left < n ? left : n);
  if (*got > 0) std::memcpy(data, st->bytes.data() + st->position, *got);
  st->position += *got;
  st->reads++;
  // A short read still copies its bytes and moves the position; just the answer differs.
  return *got < n ? OM_ERR_END_OF_DATA : OM_ERR_NONE;
}
omfErr_t MemSeek(omfStream_t s, omfInt64 pos) {
  static_cast<Storage*>(s->procData)->position = pos;
  return OM_ERR_NONE;
}
omfErr_t MemLength(omfStream_t s, omfInt64* length) {
  *length = static_cast<omfInt64>(static_cast<Storage*>(s->procData)->bytes.size());
  return OM_ERR_NONE;
}
omfErr_t MemTruncate(omfStream_t, omfInt64) { return OM_ERR_NONE; }
omfErr_t MemClose(omfStream_t s) {
  s->procData = nullptr;
  return OM_ERR_NONE;
}

// Entries match the struct's fields by position, so their order must follow its declaration.
const omfStreamCallbacks kMemory = {{nullptr, nullptr, nullptr},
                                    MemOpen,
                                    MemWrite,
                                    MemRead,
                                    MemSeek,
                                    MemLength,
                                    MemTruncate,
                                    MemClose,
                                    nullptr,
                                    nullptr,
                                    nullptr};

class OMStreamTest : public testing::Test {
 protected:
  void SetUp() override {
    session.magic = kOmfSessionMagic;
    // Without this flag, installing the callbacks answers OM_ERR_MEDIA_NOT_INIT.
    session.mediaLayerReady = 1;
    file.magic = kOmfFileMagic;
    file.session = &session;
    gStorage = &storage;
    ASSERT_EQ(omfsSetStreamCallbacks(&file, &kMemory), OM_ERR_NONE);
  }
  void TearDown() override {
    // The cookie is nonzero while the stream is open. A test that closed its stream itself must
    // not have it closed again, which would be an error.
    if (stream.cookie != 0) omfmStreamClose(&stream);
    omfmFileRecordReleaseForTest();
  }
  void Open() { ASSERT_EQ(omfmStreamOpen(&file, &file, &stream, nullptr, 0, 0), OM_ERR_NONE); }
  // Byte i is the letter at i % 26, so a byte read back shows which offset it came from.
  void Fill(size_t n) {
    storage.bytes.resize(n);
    for (size_t i = 0; i < n; i++) storage.bytes[i] = static_cast<char>('a' + i % 26);
  }
  void omfmFileRecordReleaseForTest();
  omfSessionRec session;
  omfFileRec file;
  Storage storage;
  omfStreamRec stream;
};

}  // namespace

#include "interchange/OMInterchangeFile.h"
#include "OMTestSupport.h"

namespace {

void OMStreamTest::omfmFileRecordReleaseForTest() { omfmFileRecordRelease(&file); }

TEST_F(OMStreamTest, ReadingPastTheEndDeliversWhatThereIsAndKeepsThePosition) {
  Fill(60);
  Open();
  char buffer[100];
  omfUInt32 got = 0;
  EXPECT_EQ(omfmStreamRead(&stream, 100, buffer, &got), OM_ERR_END_OF_FILE);
  EXPECT_EQ(got, 60u);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  // Though 60 bytes were delivered, the short read must leave the stream at 0, not at 60.
  omfInt64 pos = -1;
  omfmStreamGetPosition(&stream, &pos);
  EXPECT_EQ(pos, 0);
  // Positioned beyond the end there is nothing to read, and nothing breaks.
  ASSERT_EQ(omfmStreamSeek(&stream, 500), OM_ERR_NONE);
  EXPECT_EQ(omfmStreamRead(&stream, 10, buffer, &got), OM_ERR_END_OF_FILE);
  EXPECT_EQ(got, 0u);
}

TEST_F(OMStreamTest, SmallReadsComeFromTheBufferUntilASeekLeavesIt) {
  Fill(40000);
  Open();
  char buffer[100];
  ASSERT_EQ(omfmStreamRead(&stream, 100, buffer, nullptr), OM_ERR_NONE);
  ASSERT_EQ(omfmStreamRead(&stream, 100, buffer, nullptr), OM_ERR_NONE);
  // The first read fills the buffer and does not count; the second, at 100, is served from it and
  // does. The seek to 5000 stays within the read-ahead and makes it 2, the one to 20000 leaves it,
  // and the count stays at 2.
  EXPECT_EQ(stream.numBufferedReads, 1u);
  EXPECT_EQ(std::string(buffer, 2),
            std::string(1, static_cast<char>('a' + 100 % 26)) + static_cast<char>('a' + 101 % 26));
  ASSERT_EQ(omfmStreamSeek(&stream, 5000), OM_ERR_NONE);  // inside: kept
  ASSERT_EQ(omfmStreamRead(&stream, 100, buffer, nullptr), OM_ERR_NONE);
  EXPECT_EQ(stream.numBufferedReads, 2u);
  ASSERT_EQ(omfmStreamSeek(&stream, 20000), OM_ERR_NONE);  // outside: refilled
  ASSERT_EQ(omfmStreamRead(&stream, 100, buffer, nullptr), OM_ERR_NONE);
  EXPECT_EQ(stream.numBufferedReads, 2u);
  EXPECT_EQ(buffer[0], static_cast<char>('a' + 20000 % 26));
  // More than the buffer holds goes straight to the storage.
  std::vector<char> big(12000);
  ASSERT_EQ(omfmStreamRead(&stream, 12000, big.data(), nullptr), OM_ERR_NONE);
  // The read before this one moved the stream from 20000 to 20100, so the direct read must start
  // there and not where the read-ahead ended.
  EXPECT_EQ(big[0], static_cast<char>('a' + 20100 % 26));
}

// After a buffered read the storage stands past the read-ahead; the bytes
// written next must still land at the stream's own position.
TEST_F(OMStreamTest, AWriteAfterAReadLandsWhereTheStreamStands) {
  Fill(1000);
  Open();
  char buffer[10];
  ASSERT_EQ(omfmStreamRead(&stream, 10, buffer, nullptr), OM_ERR_NONE);
  ASSERT_EQ(omfmStreamWrite(&stream, 4, "WXYZ"), OM_ERR_NONE);
  std::vector<char> big(11000, 'Q');  // straight through, also at the position
  ASSERT_EQ(omfmStreamWrite(&stream, static_cast<omfUInt32>(big.size()), big.data()), OM_ERR_NONE);
  ASSERT_EQ(omfmStreamClose(&stream), OM_ERR_NONE);
  // Offsets 8 and 9 keep the filled letters, 10 to 13 take the small write and the large one
  // starts at 14, so neither write may use the storage's read-ahead position.
  EXPECT_EQ(std::string(storage.bytes.data() + 8, 8), "ijWXYZQQ");
  EXPECT_EQ(storage.bytes.size(), 14u + 11000u);
}

TEST_F(OMStreamTest, LengthCountsBytesStillInTheWriteBuffer) {
  Open();
  ASSERT_EQ(omfmStreamWrite(&stream, 10, "0123456789"), OM_ERR_NONE);
  // The ten bytes are still buffered, so the storage's own length of 0 would be the wrong answer
  // below.
  EXPECT_TRUE(storage.bytes.empty());
  omfInt64 length = 0;
  ASSERT_EQ(omfmStreamGetLength(&stream, &length), OM_ERR_NONE);
  EXPECT_EQ(length, 10);
  EXPECT_TRUE(omfmStreamPosBeforeEnd(&stream, 9));
  EXPECT_FALSE(omfmStreamPosBeforeEnd(&stream, 10));
}

TEST_F(OMStreamTest, BlockingGrowsTheDataInBlocksAndTheBytesLandAtTheirPosition) {
  Open();
  stream.blockingSize = 4096;
  ASSERT_EQ(omfmStreamWrite(&stream, 10, "0123456789"), OM_ERR_NONE);
  ASSERT_EQ(omfmStreamWrite(&stream, 5, "abcde"), OM_ERR_NONE);  // inside the block
  ASSERT_EQ(omfmStreamClose(&stream), OM_ERR_NONE);
  // Ten bytes grow the data to one block of 4096, and the next five land at 10 to 14 inside it.
  // Closing does not cut the block back to 15, and the byte after the data is zero.
  ASSERT_EQ(storage.bytes.size(), 4096u);
  EXPECT_EQ(std::string(storage.bytes.data(), 15), "0123456789abcde");
  EXPECT_EQ(storage.bytes[15], 0);
}

TEST_F(OMStreamTest, OpenAndCloseRules) {
  Open();
  // The refusal leaves the open stream as it was, since the close after it succeeds.
  EXPECT_EQ(omfmStreamOpen(&file, &file, &stream, nullptr, 0, 0), OM_ERR_STREAM_REOPENED);
  ASSERT_EQ(omfmStreamClose(&stream), OM_ERR_NONE);
  char b[4];
  EXPECT_EQ(omfmStreamRead(&stream, 4, b, nullptr), OM_ERR_STREAM_NOT_OPEN);
  EXPECT_EQ(omfmStreamClose(&stream), OM_ERR_STREAM_NOT_OPEN);
  Open();  // a closed record opens again
  EXPECT_EQ(omfmStreamRead(&stream, 4, nullptr, nullptr), OM_ERR_NULL_BUFFER);
  session.mediaLayerReady = 0;
  EXPECT_EQ(omfsSetStreamCallbacks(&file, &kMemory), OM_ERR_MEDIA_NOT_INIT);
}

// A codec whose close fails still leaves the file's list of open media, so
// closing the file, which closes media until the list is empty, ends.
omfErr_t FailingCodecClose(omfMediaHdl_t) { return OM_ERR_CODEC_OP_INVALID; }

TEST_F(OMStreamTest, MediaLeaveTheOpenListWhateverTheirCodecAnswers) {
  omfMediaHdl_t first = nullptr, second = nullptr, third = nullptr;
  ASSERT_EQ(omfmMediaSetup(&file, nullptr, &first), OM_ERR_NONE);
  ASSERT_EQ(omfmMediaSetup(&file, nullptr, &second), OM_ERR_NONE);
  ASSERT_EQ(omfmMediaSetup(&file, nullptr, &third), OM_ERR_NONE);
  // New media go to the head of the list, so closing from the head takes the newest first.
  EXPECT_EQ(file.topMedia, third);
  EXPECT_EQ(file.closeMediaProc, omfmMediaClose);
  first->pvt->interfaceVersion = 1;
  first->pvt->close = FailingCodecClose;
  second->openType = kMediaCreated;
  EXPECT_TRUE(omfmFileHasWriteMedia(&file));
  // A create that fails after the set-up takes its handle off the list.
  omfmMediaAbandon(second);
  EXPECT_FALSE(omfmFileHasWriteMedia(&file));
  int closes = 0;
  omfErr_t last = OM_ERR_NONE;
  // The bound makes a handle that stays on the list fail the count instead of looping for ever.
  while (file.topMedia != nullptr && closes < 10) {
    last = file.closeMediaProc(file.topMedia);
    closes++;
  }
  // With the second abandoned, the third and then the first are closed. The first has the failing
  // codec, so its error is the last one seen.
  EXPECT_EQ(closes, 2);
  EXPECT_EQ(last, OM_ERR_CODEC_OP_INVALID);
  EXPECT_EQ(omfmMediaClose(nullptr), OM_ERR_BAD_MEDIA_HDL);
}

// The standard package keeps a stream's bytes in a property value of the
// file: written, read back, measured and cut through the property layer.
TEST(OMStandardStreamTest, APropertyValueIsWrittenReadAndCut) {
  omtest::ScratchSession scratch;
  ASSERT_NO_FATAL_FAILURE(scratch.Start(omtest::ScratchPath("std-stream"), kOmfRev1x));
  omfHdl_t& file = scratch.file;
  omfObject_t tiff = nullptr;
  ASSERT_EQ(omfsObjectNew(file, "TIFF", &tiff), OM_ERR_NONE);
  constexpr omfProperty_t kData = 233, kOther = 238;
  constexpr omfType_t kVarLenBytes = 24;

  omfStreamRec stream;
  ASSERT_EQ(omfmStreamOpen(file, file, &stream, tiff, kData, kVarLenBytes), OM_ERR_NONE);
  ASSERT_EQ(omfmStreamWrite(&stream, 10, "0123456789"), OM_ERR_NONE);
  ASSERT_EQ(omfmStreamClose(&stream), OM_ERR_NONE);
  EXPECT_EQ(omfsLengthVarLenBytes(file, tiff, kData), 10);

  ASSERT_EQ(omfmStreamOpen(file, file, &stream, tiff, kData, kVarLenBytes), OM_ERR_NONE);
  // Four bytes are read into five zeroed ones, so the text is terminated.
  char bytes[5] = {};
  omfUInt32 got = 0;
  ASSERT_EQ(omfmStreamRead(&stream, 4, bytes, &got), OM_ERR_NONE);
  EXPECT_STREQ(bytes, "0123");
  omfInt64 length = 0;
  ASSERT_EQ(omfmStreamGetLength(&stream, &length), OM_ERR_NONE);
  EXPECT_EQ(length, 10);
  // Ten bytes are cut to 6; the longer request after it succeeds and leaves them at 6.
  EXPECT_EQ(stream.cb.truncate(&stream, 6), OM_ERR_NONE);
  EXPECT_EQ(stream.cb.truncate(&stream, 20), OM_ERR_NONE);  // nothing past the end to cut
  ASSERT_EQ(omfmStreamClose(&stream), OM_ERR_NONE);
  EXPECT_EQ(omfsLengthVarLenBytes(file, tiff, kData), 6);

  ASSERT_EQ(omfmStreamOpen(file, file, &stream, tiff, kOther, kVarLenBytes), OM_ERR_NONE);
  // Nothing was written to this property. The open accepts that, but a cut needs the value to
  // exist.
  EXPECT_EQ(stream.cb.truncate(&stream, 0), OM_ERR_PROP_NOT_PRESENT);
  ASSERT_EQ(omfmStreamClose(&stream), OM_ERR_NONE);
  EXPECT_EQ(omfsCloseFile(file), OM_ERR_NONE);
  // This is a reference to the scratch session's own handle, so clearing it keeps End from closing
  // the file twice.
  file = nullptr;
  EXPECT_EQ(scratch.End(), OM_ERR_NONE);
}

TEST(OMTimecodeFieldsTest, DropFrameFieldsAndWrapping) {
  // Drop-frame counting at 30 skips labels 0 and 1 in every minute not divisible by ten. Frame
  // 1800 is therefore 0:01:00:02, ten minutes hold 18000 - 18 = 17982 frames, and an hour 6 *
  // 17982 = 107892. Hours wrap at 24: the plain count of 49 hours and 30 frames gives hour 1,
  // second 1.
  const struct {
    omfUInt32 frames;
    omfBool drop;
    omfUInt16 h, m, s, f;
  } cases[] = {
      {1800, 1, 0, 1, 0, 2},
      {17982, 1, 0, 10, 0, 0},
      {1799, 1, 0, 0, 59, 29},
      {107892 * 24, 1, 0, 0, 0, 0},
      {107892 * 48 + 1800, 1, 0, 1, 0, 2},
      {108000 * 49 + 30, 0, 1, 0, 1, 0},
  };
  for (const auto& c : cases) {
    // No case expects a 9, so a field left unwritten fails.
    omfUInt16 h = 9, m = 9, s = 9, f = 9;
    ASSERT_EQ(omfmFramesToTimecodeFields(c.frames, 30, c.drop, &h, &m, &s, &f), OM_ERR_NONE);
    EXPECT_EQ(h, c.h) << c.frames;
    EXPECT_EQ(m, c.m) << c.frames;
    EXPECT_EQ(s, c.s) << c.frames;
    EXPECT_EQ(f, c.f) << c.frames;
  }
}

}  // namespace
