// The toolkit's handler package: the label and its byte order, field
// conversion, buffered streams with remembered positions, the small-block
// pool and where reported errors are recorded.
#include "../container/ContainerFixture.h"
#include "support/TestPaths.h"

#include <random>

using namespace cmtest;

namespace {

// Asks the container metahandler for the routine behind an operation name and casts it to F. The
// cast accepts any F, so a caller must pair the type with its operation, such as
// CMReadStreamHandler with CMReadOpType; a call through the wrong function type is undefined
// behaviour.
template <class F>
F Handler(const char* op) {
  return reinterpret_cast<F>(omfsContainerMetaHandler(nullptr, op));
}
// The same lookup through the session's metahandler, which the pool tests use to reach the
// allocator and its free. The pairing rule is the same.
template <class F>
F SessionHandler(const char* op) {
  return reinterpret_cast<F>(omfsSessionMetaHandler(nullptr, op));
}

class ContainerHandlersTest : public ContainerTest {
 protected:
  // A record on `bytes` written to a file and opened with `mode`.
  omfsStreamRefCon* OpenBytes(const Bytes& bytes, const char* mode = "rb") {
    // The running number keeps several streams of one test apart. The first is "stream0", a name
    // that BytesPatchedBehindAWriteLandWhereTheyBelong relies on to find its file again.
    std::string path = Path("stream" + std::to_string(count_++));
    WriteFile(path, bytes);
    omfsStreamRefCon* r = omfsCreateRefCon(session_, path.c_str(), nullptr, nullptr);
    // A successful open answers with the record itself. A failure here is noted but the record is
    // still returned, and the caller has to close it with omfsCloseRefCon.
    EXPECT_EQ(Handler<CMOpenStreamHandler>(CMOpenOpType)(r, mode), r);
    return r;
  }
  int count_ = 0;
};

// Builds a 24-byte label by hand, independent of the code under test: 8 magic bytes, four 16-bit
// fields at 8 to 14, then the 32-bit offset at 16 and size at 20. bigEndian turns round the
// numbers but not the magic, which is a plain byte sequence.
Bytes Label(uint16_t flags, uint16_t buffer, uint16_t major, uint16_t minor, uint32_t offset,
            uint32_t size, bool bigEndian) {
  Bytes b(24);
  const uint8_t magic[8] = {0xA4, 0x43, 0x4D, 0xA5, 0x48, 0x64, 0x72, 0xD7};
  std::memcpy(b.data(), magic, 8);
  Put16(b, 8, flags, bigEndian);
  Put16(b, 10, buffer, bigEndian);
  Put16(b, 12, major, bigEndian);
  Put16(b, 14, minor, bigEndian);
  Put32(b, 16, offset, bigEndian);
  Put32(b, 20, size, bigEndian);
  return b;
}

// The 0xEEEE defaults mark fields the reader did not touch, which zeros could not show. The
// damaged-label test depends on this.
struct LabelRead {
  uint8_t magic[8] = {};
  uint16_t flags = 0xEEEE, buffer = 0xEEEE, major = 0xEEEE, minor = 0xEEEE;
  CMSize offset = 0xEEEE, size = 0xEEEE;
};

// Reading a label also changes the record: r->swap and r->labelRead are set on the way, so tests
// look at them after this call.
LabelRead ReadLabel(omfsStreamRefCon* r) {
  LabelRead l;
  omfsReadContainerLabel(r, l.magic, &l.flags, &l.buffer, &l.major, &l.minor, &l.offset, &l.size);
  return l;
}

TEST_F(ContainerHandlersTest, TheLabelAloneDecidesTheByteOrder) {
  struct Case {
    const char* what;
    uint16_t flags, major;
    bool writtenBigEndian;
    uint8_t swap;
    // The value a little-endian machine gets for major. A 1 written big-endian is the bytes 00 01,
    // which read unswapped give 0x0100, or 256.
    uint16_t majorRead;
  } cases[] = {
      {"version 1, little-endian", 0, 1, false, 0, 1},
      {"version 1 bytes the other way round: still the machine's order", 0, 1, true, 0, 256},
      {"version 2 with the byte-order bits", 0x0101, 2, false, 0, 2},
      {"version 2 without them: big-endian", 0, 2, true, 1, 2},
      {"either flags byte odd is enough", 0x0001, 2, false, 0, 2},
  };
  for (const Case& c : cases) {
    // With 100 filler bytes in front, the label has to be found from the end of the file. The
    // offset 40 and size 60 describe a TOC that ends at byte 100, just where the label starts.
    Bytes file(100, 0x11);
    Bytes label = Label(c.flags, 1, c.major, 0, 40, 60, c.writtenBigEndian);
    file.insert(file.end(), label.begin(), label.end());
    omfsStreamRefCon* r = OpenBytes(file);
    LabelRead l = ReadLabel(r);
    EXPECT_EQ(r->swap, c.swap) << c.what;
    EXPECT_EQ(l.major, c.majorRead) << c.what;
    // Where major came back turned round, offset and size did too, so comparing them with 40 and
    // 60 would make no sense.
    if (c.majorRead == c.major) {
      EXPECT_EQ(l.offset, 40u) << c.what;
      EXPECT_EQ(l.size, 60u) << c.what;
    }
    EXPECT_EQ(std::memcmp(l.magic, label.data(), 8), 0);
    EXPECT_TRUE(r->labelRead);
    omfsCloseRefCon(r);
  }
}

TEST_F(ContainerHandlersTest, TheBufferSizeIsMendedToFitTheTOC) {
  struct Case {
    uint16_t stored;
    uint32_t tocSize;
    // The stored size stands if it is small enough for the TOC, as 4 does for 5000 bytes. A stored
    // 0 or a larger 8 gives way to the 5 that this TOC calls for, and an empty TOC still gives 1,
    // so the result here is not zero.
    uint16_t read;
  } cases[] = {{0, 5000, 5}, {8, 5000, 5}, {4, 5000, 4}, {1, 88, 1}, {0, 0, 1}};
  for (const Case& c : cases) {
    Bytes file = Label(0x0101, c.stored, 2, 0, 0, c.tocSize, false);
    omfsStreamRefCon* r = OpenBytes(file);
    EXPECT_EQ(ReadLabel(r).buffer, c.read) << c.stored << " for " << c.tocSize;
    omfsCloseRefCon(r);
  }
}

TEST_F(ContainerHandlersTest, LabelsAreWrittenInTheOrderTheyAreRead) {
  // The last four columns are what a fresh reader should find. In the 4 GiB case 0xFFFFFF00 +
  // 0x200 is 0x100000100, past what 32 bits hold, although offset and size would each fit on their
  // own.
  struct Case {
    const char* what;
    int revision;
    uint8_t swap;
    CMSize offset, size;
    size_t written;
    uint16_t flags, minor;
  } cases[] = {
      {"project file", 0, 0, 0, 120, 24, 0x0000, 0},
      {"other files are marked little-endian", 1, 0, 8, 88, 24, 0x0101, 0},
      {"a big-endian container stays big-endian", 1, 1, 8, 88, 24, 0x0000, 0},
      {"a TOC ending beyond 4 GiB adds the extended label", 0, 0, 0xFFFFFF00ull, 0x200, 48, 0, 1},
  };
  for (const Case& c : cases) {
    std::string path = Path(std::string("label-") + std::to_string(count_++));
    TestFile* file = File(c.revision);
    omfsStreamRefCon* r = omfsCreateRefCon(session_, path.c_str(), nullptr, file);
    ASSERT_EQ(Handler<CMOpenStreamHandler>(CMOpenOpType)(r, "wb+"), r);
    // Nothing has been read from this new file, so no label has settled the byte order; the test
    // sets it before the label is written.
    r->swap = c.swap;
    const uint8_t magic[8] = {0xA4, 0x43, 0x4D, 0xA5, 0x48, 0x64, 0x72, 0xD7};
    // Flags and minor are passed as 0. The 0x0101 and the minor version 1 expected in the table
    // are therefore put in by the writer itself.
    omfsWriteContainerLabel(r, magic, 0, 1, c.revision == 0 ? 1 : 2, 0, c.offset, c.size);
    omfsCloseRefCon(r);
    Bytes bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), c.written) << c.what;

    // A new record without a file behind it knows nothing of the revision or of the swap used for
    // writing, so what it reports comes from the bytes on disk.
    r = omfsCreateRefCon(session_, path.c_str(), nullptr, nullptr);
    Handler<CMOpenStreamHandler>(CMOpenOpType)(r, "rb");
    LabelRead l = ReadLabel(r);
    EXPECT_EQ(r->swap, c.swap) << c.what;
    EXPECT_EQ(l.flags, c.flags) << c.what;
    EXPECT_EQ(l.minor, c.minor) << c.what;
    EXPECT_EQ(l.offset, c.offset) << c.what;
    EXPECT_EQ(l.size, c.size) << c.what;
    omfsCloseRefCon(r);
    // 48 bytes are two labels of 24. The extended one comes first and starts with 0xA5 where the
    // ordinary one has 0xA4; the last 8 bytes are the ordinary label's offset and size.
    if (c.written == 48) {
      EXPECT_EQ(bytes[0], 0xA5);
      EXPECT_EQ(Bytes(bytes.end() - 8, bytes.end()), Bytes(8, 0)) << "label fields are 0";
    }
  }
}

TEST_F(ContainerHandlersTest, ADamagedExtendedLabelIsReportedInItsOwnWords) {
  // Minor version 1 with offset and size 0 announces an extended label in the 24 bytes before.
  // Those are zeros here, so the ordinary label is accepted and the check of the second magic
  // fails.
  Bytes file(24, 0);
  Bytes label = Label(0, 1, 1, 1, 0, 0, false);
  file.insert(file.end(), label.begin(), label.end());
  omfsStreamRefCon* r = OpenBytes(file);
  LabelRead l = ReadLabel(r);
  EXPECT_EQ(l.offset, 0xEEEEu);  // left as it was
  ASSERT_EQ(FirstError(), 0);
  EXPECT_EQ(Reports().front().message, "Incorrect extended magic byte sequence!");
  omfsCloseRefCon(r);
}

TEST_F(ContainerHandlersTest, WritingAFieldIsTheInverseOfReadingIt) {
  // The file "x" is never opened: the conversions work on memory and take just the byte order from
  // the record.
  omfsStreamRefCon* r = omfsCreateRefCon(session_, "x", nullptr, nullptr);
  for (uint8_t swap : {0, 1}) {
    r->swap = swap;
    uint64_t value = 0x0102030405060708ull;
    for (int size : {1, 2, 4, 8}) {
      uint8_t bytes[8] = {};
      omfsFormatData(r, bytes, size, &value);
      // Starting from 0 keeps the bytes above the field's size clear, so the comparison with the
      // masked value is exact.
      uint64_t back = 0;
      omfsExtractData(r, bytes, size, &back);
      // Size 8 needs its own branch, because shifting a 64-bit value by 64 is undefined. For size
      // 2 the mask is 0xFFFF, leaving 0x0708.
      uint64_t mask = size == 8 ? ~0ull : (1ull << (8 * size)) - 1;
      EXPECT_EQ(back, value & mask) << "swap " << int(swap) << " size " << size;
      // A round trip alone would also pass if neither direction swapped. This pins the stored
      // bytes: the low half 0x05060708 with its highest byte first.
      if (swap && size == 4) {
        EXPECT_EQ(Bytes(bytes, bytes + 4), (Bytes{0x05, 0x06, 0x07, 0x08}));
      }
    }
  }
  omfsCloseRefCon(r);
}

TEST_F(ContainerHandlersTest, StreamsRememberWhereTheyStand) {
  // A random mix of seeks, reads, writes and size queries on one "rb+"
  // stream, checked against a model of the file; some reads and writes are
  // bigger than the stream's buffer.
  Bytes model(3000);
  // Steps of 7 run through 256 different values before they repeat, so data taken from a slightly
  // wrong position does not match.
  for (size_t i = 0; i < model.size(); ++i) model[i] = static_cast<uint8_t>(i * 7);
  omfsStreamRefCon* r = OpenBytes(model, "rb+");
  auto seek = Handler<CMSetPosStreamHandler>(CMSeekOpType);
  auto read = Handler<CMReadStreamHandler>(CMReadOpType);
  auto write = Handler<CMWriteStreamHandler>(CMWriteOpType);
  auto size = Handler<CMSizeStreamHandler>(CMSizeOpType);
  auto tell = Handler<CMGetPosStreamHandler>(CMTellOpType);
  // The fixed seed gives the same sequence of steps on each run, so a failing step number can be
  // reproduced.
  std::mt19937 rng(5);
  size_t position = 0;
  for (int step = 0; step < 3000; ++step) {
    switch (rng() % 4) {
      case 0:
        // The + 1 lets a seek land exactly at the end, where a read gives 0 bytes and a write
        // appends. No seek goes beyond it, which keeps position <= model.size().
        position = rng() % (model.size() + 1);
        ASSERT_EQ(seek(r, position, 0), 0);
        break;
      case 1: {
        // About one read in 16 may be up to twice the buffer size; the others stay below 200
        // bytes. Length 0 can occur as well.
        size_t n = rng() % 16 == 0 ? rng() % (2 * kStreamBufferSize) : rng() % 200;
        Bytes got(n);
        // A read that meets the end is cut short: at position 2950 of 3000, asking for 100 gives
        // 50. The subtraction cannot wrap, because position never passes the model's size.
        size_t expected = std::min(n, model.size() - position);
        ASSERT_EQ(read(r, got.data(), 1, n), expected) << step;
        ASSERT_TRUE(std::equal(got.begin(), got.begin() + static_cast<long>(expected),
                               model.begin() + static_cast<long>(position)))
            << step;
        position += expected;
        break;
      }
      case 2: {
        // The leading 1 rules out empty writes, which treat the position flags differently and
        // have a test of their own.
        size_t n = 1 + (rng() % 16 == 0 ? rng() % (2 * kStreamBufferSize) : rng() % 100);
        Bytes data(n, static_cast<uint8_t>(step));
        ASSERT_EQ(write(r, data.data(), 1, n), n);
        // A write may overlap the old end, so the model grows before the copy and the bytes in
        // front of position are kept.
        if (position + n > model.size()) model.resize(position + n);
        std::copy(data.begin(), data.end(), model.begin() + static_cast<long>(position));
        position += n;
        break;
      }
      default:
        ASSERT_EQ(size(r), model.size());
        // Asking for the size moves the stream to its end. Code that goes on reading afterwards
        // has to seek back first.
        position = model.size();
    }
    ASSERT_EQ(tell(r), position) << step;
  }
  omfsCloseRefCon(r);
}

// Writing a long run in pieces while patching bytes behind it (a count at
// the head of an array written piece by piece), and rewriting a stretch
// behind it a few bytes at a time: what the file and the stream read back
// is what was written last at each place, however the buffer took it.
TEST_F(ContainerHandlersTest, BytesPatchedBehindAWriteLandWhereTheyBelong) {
  omfsStreamRefCon* r = OpenBytes(Bytes{}, "wb+");
  auto seek = Handler<CMSetPosStreamHandler>(CMSeekOpType);
  auto read = Handler<CMReadStreamHandler>(CMReadOpType);
  auto write = Handler<CMWriteStreamHandler>(CMWriteOpType);
  Bytes model;
  // Writes the same bytes to the stream and to the model. A failed ASSERT leaves just this lambda,
  // not the whole test.
  auto put = [&](size_t at, const Bytes& data) {
    ASSERT_EQ(seek(r, at, 0), 0);
    ASSERT_EQ(write(r, data.data(), 1, data.size()), data.size());
    // Growing fills gaps with zeros. Bytes 0, 1 and 4 to 7 are never written, so the file must
    // read back as zero there too.
    if (at + data.size() > model.size()) model.resize(at + data.size());
    std::copy(data.begin(), data.end(), model.begin() + static_cast<long>(at));
  };
  // The odd 1234 bytes beyond three buffers, and steps of 900, keep the pieces from ending neatly
  // where a buffer ends.
  const size_t run = 3 * kStreamBufferSize + 1234;
  for (size_t at = 8, n = 0; at < run; at += 900, ++n) {
    put(at, Bytes(900, static_cast<uint8_t>(n)));
    put(2, Bytes{static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)});  // the count
    // This first happens at n = 6, where at is 8 + 6 * 900 = 5408, so the stretch starts at 3408
    // and at - 2000 cannot fall below zero.
    if (n % 7 == 6) {  // and a stretch behind, rewritten one byte after another
      for (size_t i = 0; i < 40; ++i) put(at - 2000 + i, Bytes{static_cast<uint8_t>(i)});
    }
  }
  // Reads from the head, from the patched count, from the middle and from the last 10 bytes, each
  // time through to the end.
  for (size_t at : {size_t{0}, size_t{2}, run / 2, model.size() - 10}) {
    Bytes got(model.size() - at);
    ASSERT_EQ(seek(r, at, 0), 0);
    ASSERT_EQ(read(r, got.data(), 1, got.size()), got.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), model.begin() + static_cast<long>(at))) << at;
  }
  ASSERT_EQ(Handler<CMFlushStreamHandler>(CMFlushOpType)(r), 0);
  omfsCloseRefCon(r);
  // Compared after closing, so this checks what reached the disk and not what the stream still
  // held in its buffer.
  EXPECT_TRUE(ReadFile(Path("stream0")) == model);
}

TEST_F(ContainerHandlersTest, AnUpdateStartsAtTheStartOfItsCopy) {
  std::string path = Path("copied");
  WriteFile(path, Bytes{1, 2, 3, 4, 5});
  omfsStreamRefCon* r = omfsCreateRefCon(session_, path.c_str(), nullptr, nullptr);
  // Has to be set before the open, which then works on a copy of the file; the commit puts the
  // result in the original's place.
  r->replaceOnCommit = 1;
  ASSERT_EQ(Handler<CMOpenStreamHandler>(CMOpenOpType)(r, "rb+"), r);
  EXPECT_EQ(Handler<CMGetPosStreamHandler>(CMTellOpType)(r), 0u);
  Bytes got(3);
  EXPECT_EQ(Handler<CMReadStreamHandler>(CMReadOpType)(r, got.data(), 1, 3), 3u);
  EXPECT_EQ(got, (Bytes{1, 2, 3}));
  // There is no seek between the read and this write. Three bytes were read, so the 'x' goes to
  // index 3 and replaces the 4.
  EXPECT_EQ(Handler<CMWriteStreamHandler>(CMWriteOpType)(r, "x", 1, 1), 1u);
  ASSERT_EQ(Handler<CMCommitStreamHandler>(CMCommitOpType)(r), 0);
  omfsCloseRefCon(r);
  EXPECT_EQ(ReadFile(path), (Bytes{1, 2, 3, 'x', 5}));
}

// A seek sets seekKnown and a write that moves data clears it. A write of length 0 moves nothing,
// so it must leave the flag at 1.
TEST_F(ContainerHandlersTest, AnEmptyWriteLeavesThePositionFlags) {
  omfsStreamRefCon* r = OpenBytes(Bytes(10, 1), "rb+");
  Handler<CMSetPosStreamHandler>(CMSeekOpType)(r, 4, 0);
  ASSERT_EQ(r->seekKnown, 1);
  EXPECT_EQ(Handler<CMWriteStreamHandler>(CMWriteOpType)(r, "x", 1, 0), 0u);
  EXPECT_EQ(r->seekKnown, 1);
  Handler<CMWriteStreamHandler>(CMWriteOpType)(r, "x", 1, 1);
  EXPECT_EQ(r->seekKnown, 0);
  omfsCloseRefCon(r);
}

TEST_F(ContainerHandlersTest, AFileThatCannotBeOpenedIsReported) {
  // The directory "missing" does not exist, so the system's reason is ENOENT, whose text the
  // report has to carry after the path.
  std::string path = Path("missing/none");
  omfsStreamRefCon* r = omfsCreateRefCon(session_, path.c_str(), nullptr, nullptr);
  EXPECT_EQ(Handler<CMOpenStreamHandler>(CMOpenOpType)(r, "rb"), nullptr);
  ASSERT_EQ(FirstError(), 0);
  EXPECT_EQ(Reports().front().message,
            "Cannot open \"" + path + "\"!\n    " + std::strerror(ENOENT));
  // A failed open does not release the record; the caller still owns it and closes it.
  omfsCloseRefCon(r);
}

TEST_F(ContainerHandlersTest, SmallBlocksComeFromTheContainersPool) {
  CMContainer c = Create(Path("pool"));
  auto alloc = SessionHandler<CMAllocHandler>(CMAllocOpType);
  auto free = SessionHandler<CMFreeHandler>(CMFreeOpType);
  // Mirrors the header in front of the memory handed out: the block's full size and the pool it
  // belongs to. Stepping back one Header from the pointer works just as long as this layout
  // matches the allocator's.
  struct Header {
    uint64_t total;
    void* link;
  };
  auto header = [](void* p) { return static_cast<Header*>(p) - 1; };
  // The limit counts the header. This request comes to kPoolBlockLimit - 1 in total and is still
  // pooled; one byte more reaches the limit and goes to the heap, which a null link shows.
  const size_t largestPooled = kPoolBlockLimit - kPoolBlockHeaderSize - 1;

  void* pooled = alloc(c, largestPooled);
  EXPECT_EQ(header(pooled)->total, kPoolBlockLimit - 1);
  EXPECT_EQ(header(pooled)->link, *CMGetContainerPoolSlot(c));
  void* heap = alloc(c, largestPooled + 1);
  EXPECT_EQ(header(heap)->total, kPoolBlockLimit);
  EXPECT_EQ(header(heap)->link, nullptr);
  // Without a container there is no pool to draw on, so even 8 bytes come from the heap.
  void* unowned = alloc(nullptr, 8);
  EXPECT_EQ(header(unowned)->link, nullptr);

  free(c, pooled);
  EXPECT_EQ(alloc(c, largestPooled), pooled);  // reused from its size's free list
  free(nullptr, pooled);                       // not the heap's: left for the pool
  free(c, heap);
  free(c, unowned);  // a heap block freed with a container goes back to the heap
  CMCloseContainer(c);
}

TEST_F(ContainerHandlersTest, MemoryOfClosedContainersIsKeptForTheNextOnes) {
  // Kept memory belongs to no single container and outlasts them, so blocks from earlier work are
  // dropped to start the count at 0.
  omfsReleasePoolMemory();
  ASSERT_EQ(omfsPoolMemoryKept(), 0u);
  auto populate = [&](const std::string& name) {
    CMContainer c = Create(Path(name));
    CMProperty p = CMRegisterProperty(c, "p");
    CMType t = CMRegisterType(c, "t");
    for (int i = 0; i < 3000; ++i) {
      CMValue v = CMNewValue(CMNewObject(c), p, t);
      CMWriteValueData(v, "0123456789", 0, 10);
    }
    return c;
  };
  CMCloseContainer(populate("first"));
  size_t kept = omfsPoolMemoryKept();
  // Three thousand objects, each with a value of 10 bytes, are expected to need more than 100
  // bytes apiece.
  EXPECT_GT(kept, 3000u * 100);  // the records of 3000 objects at least

  CMContainer second = populate("second");
  EXPECT_LT(omfsPoolMemoryKept(), kept);  // taken up again
  CMCloseContainer(second);
  // Holds because both containers are filled by the same steps: the second finds what it needs
  // among the kept blocks, and closing it returns as much as before.
  EXPECT_EQ(omfsPoolMemoryKept(), kept);  // the same blocks, back again

  omfsReleasePoolMemory();
  EXPECT_EQ(omfsPoolMemoryKept(), 0u);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ContainerHandlersTest, LargeBlocksAreKeptBySizeWithinTheLimits) {
  omfsReleasePoolMemory();
  auto alloc = SessionHandler<CMAllocHandler>(CMAllocOpType);
  auto free = SessionHandler<CMFreeHandler>(CMFreeOpType);
  const size_t page = 4096;
  // Sizes are compared after rounding up to whole pages. The minimum plus 100 plus the header
  // becomes the minimum plus one page, and 50 bytes less still rounds to the same.
  const size_t size = kKeptBlockMinimum + 100;  // with its header, within five pages

  void* block = alloc(nullptr, size);
  std::memset(block, 1, size);
  free(nullptr, block);
  EXPECT_EQ(omfsPoolMemoryKept(), kKeptBlockMinimum + page);
  void* other = alloc(nullptr, size + page);  // another size: a block of its own
  EXPECT_NE(other, block);
  void* again = alloc(nullptr, size - 50);  // the same pages
  EXPECT_EQ(again, block);
  // A block handed out again no longer counts as kept.
  EXPECT_EQ(omfsPoolMemoryKept(), 0u);
  free(nullptr, again);
  free(nullptr, other);

  // Smaller and bigger heap blocks go back to the system; beyond the number
  // of sizes kept, blocks of yet another size do too.
  omfsReleasePoolMemory();
  free(nullptr, alloc(nullptr, kKeptBlockMinimum / 2));
  free(nullptr, alloc(nullptr, kKeptBlockMaximum));
  EXPECT_EQ(omfsPoolMemoryKept(), 0u);
  size_t expected = 0;
  // Runs one size further than can be kept. Taking the header off the request makes each block
  // exactly `bytes` long, and the last one is left out of the expected sum.
  for (int i = 0; i <= kKeptBlockSizes; ++i) {
    size_t bytes = kKeptBlockMinimum + static_cast<size_t>(i) * page;
    free(nullptr, alloc(nullptr, bytes - kPoolBlockHeaderSize));
    if (i < kKeptBlockSizes) expected += bytes;
  }
  EXPECT_EQ(omfsPoolMemoryKept(), expected);
  omfsReleasePoolMemory();
}

// Errors go to the record of the file whose container raised them.
class Host : public ContainerSessionHost {
 public:
  ContainerErrorState& ContainerError() override { return error; }
  // Null means that no file is known for the container, and the error then goes to the session's
  // record. Changing `known` lets one test take both routes.
  ContainerFileHost* FileOfContainer(CMContainer c) override {
    return c == known ? &file : nullptr;
  }
  ContainerErrorState error;
  TestFile file{1};
  CMContainer known = nullptr;
};

TEST(ContainerErrorRecords, GoToTheFileOrElseTheSession) {
  // The session and the stream record hold pointers to this host and its file, so it is declared
  // first and outlives them.
  Host host;
  CMSession s = CMStartSession(omfsSessionMetaHandler, &host);
  ASSERT_NE(s, nullptr);
  // Must come before the container is opened, since the name "OMFI" given there is looked up among
  // the registered metahandlers.
  CMSetMetaHandler(s, "OMFI", omfsContainerMetaHandler);
  std::string dir = std::string(testsupport::TestTmp()) + "/records";
  std::filesystem::create_directories(dir);
  omfsStreamRefCon* r = omfsCreateRefCon(s, (dir + "/a").c_str(), nullptr, &host.file);
  CMContainer c = CMOpenNewContainer(s, r, "OMFI", kCMWriting, 1, 0);
  ASSERT_NE(c, nullptr);
  host.known = c;
  CMObject o = CMNewObject(c);
  CMReleaseObject(o);
  // The first release is valid; the second meets an object already given up and raises error 130.
  // With `known` set, it is recorded at the file and the session's record stays clear.
  CMReleaseObject(o);  // 130
  EXPECT_TRUE(host.file.ContainerError().flag);
  EXPECT_EQ(host.file.ContainerError().number, 130);
  EXPECT_FALSE(host.error.flag);
  host.known = nullptr;
  CMReleaseObject(o);
  EXPECT_EQ(host.error.number, 130);
  // rfind with position 0 can match just at the start, so this checks how the text begins and
  // leaves the rest open.
  EXPECT_EQ(host.error.text.rfind("Attempting to release an object already completely released", 0),
            0u);
  CMEndSession(s, 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
