// The container's record arena: freed records come back for the next record
// of their size, zeroed; records of many slabs never overlap; a record's
// 32-bit name leads back to it and its slab to its container; and under the
// address sanitizer a freed record stays poisoned until it is handed out.
#include "ContainerFixture.h"

#include <algorithm>

#if defined(__SANITIZE_ADDRESS__)
#define MQ_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MQ_TEST_ASAN 1
#endif
#endif
#ifdef MQ_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

using namespace cmtest;
using namespace cm;

namespace {

class RecordArenaTest : public ContainerTest {
 protected:
  void SetUp() override {
    ContainerTest::SetUp();
    c_ = Create(Path("arena"));
    ASSERT_NE(c_, nullptr);
  }
  void TearDown() override {
    if (c_) CMCloseContainer(c_);
    ContainerTest::TearDown();
  }
  CMContainer c_ = nullptr;
};

TEST_F(RecordArenaTest, AFreedRecordIsTheNextOfItsSizeAndComesBackZeroed) {
  ChainedSegment* segment = New<ChainedSegment>(c_);
  ASSERT_NE(segment, nullptr);
  segment->offset = 1234;
  segment->flags = 0xF;
  Delete(c_, segment);

  static_assert(sizeof(ValueExtras) != sizeof(ChainedSegment));
  ValueExtras* other = New<ValueExtras>(c_);  // another size: not the freed segment
  EXPECT_NE(static_cast<void*>(other), static_cast<void*>(segment));
  ChainedSegment* again = New<ChainedSegment>(c_);
  EXPECT_EQ(again, segment);
  EXPECT_EQ(again->offset, 0u);
  EXPECT_EQ(again->flags, 0);
  EXPECT_EQ(again->next, nullptr);
  Delete(c_, again);
  Delete(c_, other);
}

TEST_F(RecordArenaTest, RecordsOfManySlabsNeverOverlap) {
  // Mixed sizes, enough for several slabs, each filled with its own pattern;
  // on the way every seventh segment is freed and the next one takes its place.
  std::vector<std::pair<uint8_t*, size_t>> records;
  std::vector<ChainedSegment*> segments;
  for (int i = 0; i < 6000; ++i) {
    uint8_t* p = nullptr;
    size_t size = 0;
    switch (i % 3) {
      case 0: {
        ChainedSegment* segment = New<ChainedSegment>(c_);
        if (i % 7 == 0 && !segments.empty()) {
          ChainedSegment* old = segments[segments.size() / 2];
          Delete(c_, old);
          ChainedSegment* reused = New<ChainedSegment>(c_);
          EXPECT_EQ(reused, old);
        }
        segments.push_back(segment);
        p = reinterpret_cast<uint8_t*>(segment);
        size = sizeof(ChainedSegment);
        break;
      }
      case 1:
        p = reinterpret_cast<uint8_t*>(New<TOCValueHdr>(c_));
        size = sizeof(TOCValueHdr);
        break;
      default:
        p = reinterpret_cast<uint8_t*>(New<ValueExtras>(c_));
        size = sizeof(ValueExtras);
    }
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    records.emplace_back(p, size);
  }
  for (size_t i = 0; i < records.size(); ++i)
    std::memset(records[i].first, static_cast<int>(i % 251), records[i].second);
  for (size_t i = 0; i < records.size(); ++i)
    for (size_t k = 0; k < records[i].second; ++k)
      ASSERT_EQ(records[i].first[k], i % 251) << "record " << i << " byte " << k;
  std::sort(records.begin(), records.end());
  for (size_t i = 1; i < records.size(); ++i)
    ASSERT_GE(records[i].first, records[i - 1].first + records[i - 1].second);
  // Closing hands the slabs back whole; the sanitizer build checks nothing leaks.
}

TEST_F(RecordArenaTest, RecordsOfTwoContainersNameTheirOwnAndEachOther) {
  // Enough records for several chunks of slabs, the large ones of a big
  // container among them, from two containers in turn; each keeps its 32-bit
  // name through a closed container's slabs going back.
  CMContainer other = Create(Path("other"));
  ASSERT_NE(other, nullptr);
  std::vector<std::pair<TOCValueHdr*, uint32_t>> mine;
  constexpr size_t kSmallChunksBytes =
      RecordArena::kSmallChunks * RecordArena::kSlabsPerChunk * RecordArena::kSlabBytes;
  const int records = int(2 * (kSmallChunksBytes + RecordArena::kLargePage) / sizeof(TOCValueHdr));
  for (int i = 0; i < records; ++i) {
    CMContainer c = i % 2 ? other : c_;
    TOCValueHdr* v = New<TOCValueHdr>(c);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(SlabOf(v)->container, c);
    ASSERT_EQ(v->Container(), c);
    uint32_t ref = RecordRef(v);
    ASSERT_NE(ref, 0u);
    ASSERT_EQ(RecordAt(ref), v);
    if (c == c_) mine.emplace_back(v, ref);
  }
  EXPECT_EQ(RecordRef(nullptr), 0u);
  EXPECT_EQ(RecordAt(0), nullptr);
  CMCloseContainer(other);  // its slab numbers go back, and may be taken again
  CMContainer third = Create(Path("third"));
  ASSERT_NE(third, nullptr);
  for (int i = 0; i < 20000; ++i) ASSERT_NE(New<TOCSegment>(third), nullptr);
  for (auto [v, ref] : mine) {
    ASSERT_EQ(RecordAt(ref), v);
    ASSERT_EQ(v->Container(), c_);
  }
  CMCloseContainer(third);
}

#ifdef MQ_TEST_ASAN
TEST_F(RecordArenaTest, AFreedRecordIsPoisonedUntilHandedOutAgain) {
  TOCValueHdr* value = New<TOCValueHdr>(c_);
  ASSERT_NE(value, nullptr);
  EXPECT_FALSE(__asan_address_is_poisoned(&value->flags));
  Delete(c_, value);
  EXPECT_TRUE(__asan_address_is_poisoned(&value->flags));
  EXPECT_TRUE(__asan_address_is_poisoned(&value->extras));
  TOCValueHdr* again = New<TOCValueHdr>(c_);
  ASSERT_EQ(again, value);
  EXPECT_FALSE(__asan_address_is_poisoned(&again->flags));
  Delete(c_, again);
}

TEST_F(RecordArenaTest, RecordsOfAClosedContainerArePoisoned) {
  // The memory is kept for the next container, but using a record of a
  // closed one is still an error the sanitizer reports.
  TOCSegment* segment = New<TOCSegment>(c_);
  ASSERT_NE(segment, nullptr);
  CMCloseContainer(c_);
  c_ = nullptr;
  EXPECT_TRUE(__asan_address_is_poisoned(&segment->offset));
}
#endif

}  // namespace
