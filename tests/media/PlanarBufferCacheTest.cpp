// The planar-buffer cache: exact-size reuse, eviction of the oldest buffer
// by the seventh, and buffers that wait purgeable.
#include <memory>
#include <vector>

#include "foundation/NLHandle.h"
#include "media/PlanarBufferCache.h"

namespace {

class PlanarBufferCacheTest : public ::testing::Test {
 protected:
  // The cache outlives a single test, so it is emptied before the test as well as after it. A
  // buffer left by another test would otherwise fill a slot or satisfy a request.
  void SetUp() override { ClearPlanarBufferCache(); }
  void TearDown() override { ClearPlanarBufferCache(); }

  // The sizes the slots hold, front first (0 for an empty slot).
  static std::vector<long> Sizes() {
    std::vector<long> out;
    for (int i = 0; i < kPlanarBufferCacheSlots; ++i) {
      const NLHandle* h = PlanarBufferCacheSlot(i);
      out.push_back(h ? h->GetSize() : 0);
    }
    return out;
  }
};

TEST_F(PlanarBufferCacheTest, TheSeventhReleasedBufferDeletesTheOldest) {
  const long before = MemoryLiveHandleCount();
  // No size repeats, so each request makes a new buffer and each release adds it behind the
  // others. The six sizes fill the six slots.
  for (long size = 100; size <= 600; size += 100) ReleasePlanarBuffer(TakePlanarBuffer(size));
  EXPECT_EQ(Sizes(), (std::vector<long>{100, 200, 300, 400, 500, 600}));
  ReleasePlanarBuffer(TakePlanarBuffer(700));
  EXPECT_EQ(Sizes(), (std::vector<long>{200, 300, 400, 500, 600, 700}));
  // Seven buffers were made and one was deleted, which leaves six handles above the starting
  // count.
  EXPECT_EQ(MemoryLiveHandleCount(), before + 6) << "the oldest one is gone, not leaked";
  ClearPlanarBufferCache();
  EXPECT_EQ(MemoryLiveHandleCount(), before);
}

TEST_F(PlanarBufferCacheTest, ARequestTakesTheFirstBufferOfExactlyItsSize) {
  std::vector<std::unique_ptr<NLHandle>> held;
  // All four are held at once, so the second 300 has to be a buffer of its own and not the first
  // one reused.
  for (long size : {300, 100, 300, 200}) held.push_back(TakePlanarBuffer(size));
  const NLHandle* firstOf300 = held[0].get();
  for (auto& h : held) ReleasePlanarBuffer(std::move(h));

  std::unique_ptr<NLHandle> taken = TakePlanarBuffer(300);
  // The address tells the two buffers of 300 apart; the size alone could not show which one was
  // taken.
  EXPECT_EQ(taken.get(), firstOf300);
  EXPECT_EQ(Sizes(), (std::vector<long>{100, 300, 200, 0, 0, 0})) << "the others move down";

  std::unique_ptr<NLHandle> fresh = TakePlanarBuffer(150);  // no buffer of that size
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->GetSize(), 150);
  EXPECT_EQ(Sizes(), (std::vector<long>{100, 300, 200, 0, 0, 0}));
}

TEST_F(PlanarBufferCacheTest, BuffersWaitPurgeableAndComeBackWithMemory) {
  std::unique_ptr<NLHandle> buffer = TakePlanarBuffer(64);
  ASSERT_NE(buffer, nullptr);
  // The handle is noted before the release moves the buffer away. It stays valid because the cache
  // keeps the buffer.
  const Handle h = buffer->GetHandle();
  ReleasePlanarBuffer(std::move(buffer));
  EXPECT_NE(HGetState(h) & kHandlePurgeableBit, 0);
  EXPECT_EQ(HGetState(h) & kHandleLockedBit, 0);

  // Emptying frees the memory but keeps the handle, so the next request must get the same handle
  // back with 64 new bytes behind it.
  EmptyHandle(h);  // memory ran short while it waited
  std::unique_ptr<NLHandle> again = TakePlanarBuffer(64);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetHandle(), h);
  ASSERT_NE(*h, nullptr);
  EXPECT_EQ(GetHandleSize(h), 64);
  EXPECT_EQ(HGetState(h) & kHandlePurgeableBit, 0) << "a buffer in use cannot be purged";
}

}  // namespace
