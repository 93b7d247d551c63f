/*
 * Tests a handle wrapper with counted locks, and a cache that hands out handles, takes them back
 * for reuse and drops those left idle too long. The cache tests run on a simulated clock, so idle
 * time passes only when a test advances it. Simulated allocation failures reach the error paths,
 * and the count of live handles shows whether blocks are given back.
 */
#include <gtest/gtest.h>

#include "foundation/NLHandle.h"
#include "foundation/NLHandleCache.h"
#include "system/Clock.h"
#include "toolbox/Memory.h"

namespace {

bool IsLocked(Handle h) { return (HGetState(h) & kHandleLockedBit) != 0; }
bool IsPurgeable(Handle h) { return (HGetState(h) & kHandlePurgeableBit) != 0; }

// ---- NLHandle

TEST(NLHandleTest, NestedLocksRestoreTheSavedStateOnlyAtTheLastUnlock) {
  NLHandle buffer;
  ASSERT_EQ(buffer.SetSize(100), noErr);
  Handle h = buffer.GetHandle();
  // Made purgeable before the first lock, so that the last unlock has a visible state to bring
  // back. Three locks need three unlocks; the first two only lower the depth.
  HPurge(h);

  for (int i = 0; i < 3; ++i) buffer.Lock();
  EXPECT_TRUE(IsLocked(h));
  EXPECT_FALSE(IsPurgeable(h));
  buffer.Unlock();
  buffer.Unlock();
  EXPECT_TRUE(IsLocked(h));
  EXPECT_EQ(buffer.GetLockDepth(), 1);
  buffer.Unlock();
  EXPECT_FALSE(IsLocked(h));
  EXPECT_TRUE(IsPurgeable(h));  // the state before the first lock is back
  buffer.Unlock();              // one too many changes nothing
  EXPECT_EQ(buffer.GetLockDepth(), 0);
  EXPECT_TRUE(IsPurgeable(h));
}

TEST(NLHandleTest, SetSizeOnALockedHandleUnlocksItCompletelyFirst) {
  NLHandle buffer;
  ASSERT_EQ(buffer.SetSize(64), noErr);
  buffer.Lock();
  buffer.Lock();
  // A locked block could not move to grow; after the full unlock it can.
  EXPECT_EQ(buffer.SetSize(1 << 20), noErr);
  EXPECT_EQ(buffer.GetLockDepth(), 0);
  EXPECT_FALSE(IsLocked(buffer.GetHandle()));
  EXPECT_EQ(buffer.GetSize(), 1 << 20);
  EXPECT_EQ(GetHandleSize(buffer.GetHandle()), 1 << 20);
}

TEST(NLHandleTest, SameSizeMakesTheBlockUnpurgeable) {
  NLHandle buffer;
  ASSERT_EQ(buffer.SetSize(32), noErr);
  // Asking for the size the block already has still claims it: the purgeable state goes although
  // the size stays at 32.
  HPurge(buffer.GetHandle());
  EXPECT_EQ(buffer.SetSize(32), noErr);
  EXPECT_FALSE(IsPurgeable(buffer.GetHandle()));
}

TEST(NLHandleTest, ReallocateBringsAPurgedBlockBackAtItsSize) {
  NLHandle buffer;
  ASSERT_EQ(buffer.SetSize(500), noErr);
  Handle h = buffer.GetHandle();
  // Emptying frees the block but keeps the handle, so *h is null. Reallocate must fill the same
  // handle, so that copies of its value stay good, and must take the 500 from the remembered size.
  EmptyHandle(h);
  ASSERT_EQ(*h, nullptr);
  EXPECT_EQ(buffer.Reallocate(), noErr);
  EXPECT_EQ(buffer.GetHandle(), h);
  EXPECT_NE(*h, nullptr);
  EXPECT_EQ(buffer.GetSize(), 500);
  EXPECT_EQ(GetHandleSize(h), 500);
}

TEST(NLHandleTest, FailuresLeaveSizeZeroAndReturnTheMemoryError) {
  {
    NLHandle buffer;
    MemoryTestFailAllocationsAfter(0);
    EXPECT_EQ(buffer.SetSize(100), memFullErr);
    MemoryTestFailAllocationsAfter(-1);
    EXPECT_EQ(buffer.GetHandle(), nullptr);
    EXPECT_EQ(buffer.GetSize(), 0);
    // It recovers once memory is there again.
    EXPECT_EQ(buffer.SetSize(100), noErr);
    EXPECT_EQ(buffer.GetSize(), 100);
  }
  {
    NLHandle buffer;
    ASSERT_EQ(buffer.SetSize(100), noErr);
    // A refused size also drops the old one: GetSize falls from 100 to 0.
    EXPECT_EQ(buffer.SetSize(-1), paramErr);
    EXPECT_EQ(buffer.GetSize(), 0);
  }
}

TEST(NLHandleTest, DestructorDisposesOfTheBlock) {
  const long before = MemoryLiveHandleCount();
  {
    NLHandle buffer;
    ASSERT_EQ(buffer.SetSize(10), noErr);
    EXPECT_EQ(MemoryLiveHandleCount(), before + 1);
  }
  EXPECT_EQ(MemoryLiveHandleCount(), before);
}

// ---- NLHandleCache

class HandleCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { sys::SetClock(&clock_); }
  void TearDown() override {
    // The installed clock is a member of this fixture, so it is taken out before the fixture is
    // destroyed.
    sys::ResetClock();
    MemoryTestFailAllocationsAfter(-1);
  }
  // Moves virtual time on by whole ticks of 1/60 s.
  void AdvanceTicks(uint64_t ticks) { clock_.Advance(ticks * 1000 / 60 + 1); }

  sys::SimClock clock_{0};
};

TEST_F(HandleCacheTest, ReusesAFreeHandleOfTheSameSizeThenResizesItForAnother) {
  NLHandleCache cache;
  Handle first = nullptr;
  ASSERT_EQ(cache.GetHandle(&first, 1000), noErr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetHandleSize(first), 1000);
  ASSERT_EQ(cache.ReleaseHandle(first), noErr);

  Handle again = nullptr;
  ASSERT_EQ(cache.GetHandle(&again, 1000), noErr);
  EXPECT_EQ(again, first);
  ASSERT_EQ(cache.ReleaseHandle(again), noErr);

  // No free handle has 2000 bytes, so the free one of 1000 is resized and the cache still has a
  // single entry.
  Handle bigger = nullptr;
  ASSERT_EQ(cache.GetHandle(&bigger, 2000), noErr);
  EXPECT_EQ(bigger, first);
  EXPECT_EQ(GetHandleSize(bigger), 2000);
  EXPECT_EQ(cache.CountEntries(), 1);
}

TEST_F(HandleCacheTest, PrefersAnExactSizeOverTheFirstFreeHandle) {
  NLHandleCache cache;
  Handle a = nullptr, b = nullptr, c = nullptr;
  ASSERT_EQ(cache.GetHandle(&a, 100), noErr);
  ASSERT_EQ(cache.GetHandle(&b, 300), noErr);
  EXPECT_NE(a, b);  // a block in use is never handed out twice
  cache.ReleaseHandle(a);
  cache.ReleaseHandle(b);
  ASSERT_EQ(cache.GetHandle(&c, 300), noErr);
  EXPECT_EQ(c, b);
  // Its size shows that a was left alone instead of being resized to 300.
  EXPECT_EQ(GetHandleSize(a), 100);
}

TEST_F(HandleCacheTest, ReleaseUnlocksAndIgnoresHandlesItNeverGaveOut) {
  NLHandleCache cache;
  Handle h = nullptr;
  ASSERT_EQ(cache.GetHandle(&h, 64), noErr);
  HLock(h);
  EXPECT_EQ(cache.ReleaseHandle(h), noErr);
  EXPECT_FALSE(IsLocked(h));

  Handle foreign = NewHandle(64);
  HLock(foreign);
  // An unknown handle is no error, but it is left as it was: still locked and not added to the
  // cache.
  EXPECT_EQ(cache.ReleaseHandle(foreign), noErr);
  EXPECT_TRUE(IsLocked(foreign));
  EXPECT_EQ(cache.CountEntries(), 1);
  EXPECT_EQ(cache.CountFree(), 1);
  DisposeHandle(foreign);

  EXPECT_EQ(cache.ReleaseHandle(nullptr), paramErr);
  EXPECT_EQ(cache.GetHandle(nullptr, 10), paramErr);
}

TEST_F(HandleCacheTest, ReleasesAfterTheTenthTrimHandlesIdleLongerThanTheLimit) {
  NLHandleCache cache;
  Handle idle = nullptr, busy = nullptr;
  ASSERT_EQ(cache.GetHandle(&idle, 10), noErr);
  ASSERT_EQ(cache.GetHandle(&busy, 20), noErr);
  cache.ReleaseHandle(idle);
  // AdvanceTicks passes 3601 * 1000 / 60 + 1 = 60017 ms, which makes 3601 whole ticks, one over
  // the limit of 3600. Without the added 1 the division would leave 60016 ms, only 3600 whole
  // ticks.
  AdvanceTicks(3601);

  // Releases 2 to 11 do not trim: the counter is not yet above 10.
  for (int i = 0; i < 10; ++i) cache.ReleaseHandle(busy);
  EXPECT_EQ(cache.CountEntries(), 2);

  // Re-take busy so that it is in use while the twelfth release trims.
  Handle h = nullptr;
  ASSERT_EQ(cache.GetHandle(&h, 20), noErr);
  ASSERT_EQ(h, busy);
  Handle stranger = NewHandle(1);
  // A handle the cache does not know still counts as a release, so it sets off the trim without
  // freeing busy.
  cache.ReleaseHandle(stranger);
  DisposeHandle(stranger);
  EXPECT_EQ(cache.CountEntries(), 1);  // idle is gone, busy (in use) stays
  EXPECT_EQ(cache.CountFree(), 0);
}

TEST_F(HandleCacheTest, TrimKeepsRecentAndInUseHandlesAndDoesNotWrapEarlyAfterStart) {
  NLHandleCache cache;
  Handle a = nullptr, b = nullptr;
  ASSERT_EQ(cache.GetHandle(&a, 10), noErr);
  ASSERT_EQ(cache.GetHandle(&b, 10), noErr);
  cache.ReleaseHandle(a);  // at tick 0, while the tick count is below the limit
  // Tick 30 is below the limit, so an unsigned 30 - 3600 would wrap to a huge number and make a
  // look long idle.
  AdvanceTicks(30);
  cache.Trim();
  EXPECT_EQ(cache.CountEntries(), 2);

  AdvanceTicks(3600 - 30);  // exactly the limit: not more than it
  cache.Trim();
  EXPECT_EQ(cache.CountEntries(), 2);
  AdvanceTicks(2);
  cache.Trim();
  EXPECT_EQ(cache.CountEntries(), 1);  // b is in use
}

TEST_F(HandleCacheTest, FailedAllocationHalvesTheLimitAndAddsNothing) {
  NLHandleCache cache;
  const long before = MemoryLiveHandleCount();
  MemoryTestFailAllocationsAfter(1);  // the entry block succeeds, both handle tries fail
  // A value other than null, to show that a failed call sets the result to null.
  Handle h = reinterpret_cast<Handle>(1);
  EXPECT_EQ(cache.GetHandle(&h, 100), memFullErr);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(cache.GetIdleLimit(), 1800);
  EXPECT_EQ(cache.CountEntries(), 0);
  EXPECT_EQ(MemoryLiveHandleCount(), before);

  MemoryTestFailAllocationsAfter(0);  // not even the entry block
  // Failing at the entry block does not halve the limit again; it stays at 1800.
  EXPECT_EQ(cache.GetHandle(&h, 100), memFullErr);
  EXPECT_EQ(cache.GetIdleLimit(), 1800);
}

TEST_F(HandleCacheTest, DestructorDisposesOfEveryHandle) {
  const long before = MemoryLiveHandleCount();
  {
    NLHandleCache cache;
    Handle a = nullptr, b = nullptr;
    cache.GetHandle(&a, 10);
    cache.GetHandle(&b, 10);
    cache.ReleaseHandle(a);
    // One handle is free and the other still in use when the cache goes; both are disposed of.
    EXPECT_EQ(MemoryLiveHandleCount(), before + 2);
  }
  EXPECT_EQ(MemoryLiveHandleCount(), before);
}

}  // namespace
