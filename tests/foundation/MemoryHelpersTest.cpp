/*
 * Exercises the memory helpers through their visible results: zeroed blocks, variables reset to
 * null, flag words and overlapping moves. Each test builds its own data and shares no state with
 * the others, though the handle test reads a live-handle count and so compares it with a value
 * taken at its start. The move test works out the right answer with a separate staging buffer and
 * then compares whole buffers, so a stray write outside the destination fails too.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "foundation/MemoryHelpers.h"

namespace {

TEST(MemoryHelpersTest, NewClearedBlockIsZeroEvenWhereTheHeapHeldOtherBytes) {
  for (size_t size : {size_t(0), size_t(1), size_t(24), size_t(4096), size_t(1) << 20}) {
    // Dirty a block of the same size first, so a reused chunk would show.
    void* dirty = ::operator new(size + 1);
    // The extra byte gives the size 0 case something to fill as well.
    std::memset(dirty, 0xA5, size + 1);
    ::operator delete(dirty);

    auto* block = static_cast<unsigned char*>(NewClearedBlock(size, __FILE__, __LINE__));
    // A request for zero bytes must also give a non-null block.
    ASSERT_NE(block, nullptr);
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(block[i], 0) << "size " << size << " byte " << i;
    DisposeClearedBlock(block);
  }
}

TEST(MemoryHelpersTest, DisposeAndClearHelpersClearTheVariableAndAcceptNull) {
  const long before = MemoryLiveHandleCount();
  Handle h = NewHandle(16);
  // Disposal has to work on a handle that is still locked.
  HLock(h);
  DisposeHandleAndClear(&h);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(MemoryLiveHandleCount(), before);
  // h is null by now, so this is the repeated call; the next line passes no variable at all.
  DisposeHandleAndClear(&h);
  DisposeHandleAndClear(nullptr);

  Ptr p = NewPtr(16);
  DisposePtrAndClear(&p);
  EXPECT_EQ(p, nullptr);
  DisposePtrAndClear(&p);

  struct Counted {
    explicit Counted(int* n) : deaths(n) {}
    virtual ~Counted() { ++*deaths; }
    int* deaths = nullptr;
  };
  int deaths = 0;
  auto* object = new Counted(&deaths);
  DeletePointee(&object);
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(object, nullptr);
  // The first call nulled the pointer, so a second one must not run the destructor again: deaths
  // stays 1.
  DeletePointee(&object);
  EXPECT_EQ(deaths, 1);
}

TEST(MemoryHelpersTest, FlagWordsAndMinMax) {
  uint16_t flags = 0x0101;
  EXPECT_EQ(SetFlagBits(&flags, 0x8000), &flags);
  EXPECT_EQ(flags, 0x8101);
  EXPECT_EQ(ClearFlagBits(&flags, 0x0100), &flags);
  EXPECT_EQ(flags, 0x8001);
  EXPECT_TRUE(TestFlagBits(flags, 0x8000));
  // One shared bit is enough: 0x8001 and 0x0F01 have only 0x0001 in common.
  EXPECT_TRUE(TestFlagBits(flags, 0x0F01));
  EXPECT_FALSE(TestFlagBits(flags, 0x0100));

  EXPECT_EQ(MaxLong(-5, 3), 3);
  EXPECT_EQ(MinLong(-5, 3), -5);
  EXPECT_EQ(MinUShort(65535, 2), 2);  // unsigned: 65535 is not -1
}

// Moves within one buffer, checked against a copy made through a separate buffer.
TEST(MemoryHelpersTest, MovesAreOverlapSafeInBothDirections) {
  struct Case {
    // Counted in elements of the width under test, not bytes.
    long from, to, count;
  };
  const Case cases[] = {
      {0, 5, 40},   // destination inside the source range: must copy backward
      {5, 0, 40},   // forward overlap
      {0, 60, 30},  // disjoint
      {3, 3, 20},   // same place: nothing
      {0, 10, 0},   // nothing
      {0, 10, -4},  // nothing
  };
  for (size_t width : {1, 4, 8}) {
    for (const Case& c : cases) {
      // The furthest case ends at element 90 (60 + 30), inside the 100.
      std::vector<unsigned char> buffer(100 * width);
      std::iota(buffer.begin(), buffer.end(), 0);
      std::vector<unsigned char> expected = buffer;
      // A negative count would give staging a reversed range, so expected stays the untouched
      // copy.
      if (c.count > 0) {
        std::vector<unsigned char> staging(buffer.begin() + c.from * width,
                                           buffer.begin() + (c.from + c.count) * width);
        std::copy(staging.begin(), staging.end(), expected.begin() + c.to * width);
      }
      const void* src = buffer.data() + c.from * width;
      void* dst = buffer.data() + c.to * width;
      if (width == 1) MoveBytes(src, dst, c.count);
      if (width == 4) MoveLongs(src, dst, c.count);
      if (width == 8) MoveQuads(src, dst, c.count);
      EXPECT_EQ(buffer, expected) << "width " << width << " from " << c.from << " to " << c.to
                                  << " count " << c.count;
    }
  }
}

}  // namespace
