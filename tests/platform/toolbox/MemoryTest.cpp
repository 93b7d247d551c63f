/*
 * Checks handles, which are pointers to a movable block, and plain pointer blocks: sizing,
 * locking, purging, copying, and the codes given for bad input. Many of the calls return no error
 * themselves and report through MemError, which has to be read before another memory call replaces
 * it. A test hook makes allocations fail on demand, and the fixture compares the live handle count
 * before and after each test.
 */
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every test starts with the failure hook off and checks that it leaks no handle.
class MemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // -1 turns the failure hook off. The count is taken here, not assumed to be 0, so handles that
    // were alive before the test do not matter.
    MemoryTestFailAllocationsAfter(-1);
    liveAtStart_ = MemoryLiveHandleCount();
  }
  void TearDown() override {
    // Needed when a test stops early at a failed ASSERT with the hook still on; the next test
    // would otherwise inherit the failures.
    MemoryTestFailAllocationsAfter(-1);
    EXPECT_EQ(MemoryLiveHandleCount(), liveAtStart_) << "a test leaked a handle";
  }

  // Uses EXPECT because ASSERT returns without a value and cannot be used in a function that
  // returns one. The caller owns the handle and must dispose of it.
  static Handle HandleWith(const std::string& bytes) {
    Handle h = nullptr;
    EXPECT_EQ(PtrToHand(bytes.data(), &h, Size(bytes.size())), noErr);
    return h;
  }
  // Copies the block by its size, so embedded zero bytes are kept.
  static std::string Bytes(Handle h) { return std::string(*h, size_t(GetHandleSize(h))); }

  long liveAtStart_ = 0;
};

TEST_F(MemoryTest, ResizeKeepsTheBytesAndZeroesTheNewTail) {
  struct Case {
    const char* what;
    bool locked;
    Size newSize;
    OSErr err;
    std::string expect;
  };
  const std::string start = "0123456789";
  // Growing from 10 to 4000 adds 3990 zero bytes. A locked block may shrink but not move, so
  // growing it past its room fails, and a failed resize leaves the contents as they were.
  const Case cases[] = {
      {"grow unlocked", false, 4000, noErr, start + std::string(3990, '\0')},
      {"shrink unlocked", false, 4, noErr, "0123"},
      {"shrink to nothing", false, 0, noErr, ""},
      {"same size", false, 10, noErr, start},
      {"shrink locked", true, 3, noErr, "012"},
      {"grow locked past its room", true, 1 << 20, memFullErr, start},
      {"negative size", false, -1, paramErr, start},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Handle h = HandleWith(start);
    if (c.locked) HLock(h);
    char* before = *h;
    SetHandleSize(h, c.newSize);
    // Read before Bytes is called, since Bytes uses GetHandleSize, which sets MemError too.
    EXPECT_EQ(MemError(), c.err);
    EXPECT_EQ(Bytes(h), c.expect);
    if (c.locked) {
      EXPECT_EQ(*h, before) << "a locked block moved";
    }
    DisposeHandle(h);
  }
}

// The state byte holds two independent flags, locked and purgeable. Setting one leaves the other
// alone.
TEST_F(MemoryTest, StateByteRoundTripsAndLockIsABitNotACount) {
  Handle h = NewHandle(16);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(HGetState(h), 0);

  HLock(h);
  HLock(h);
  HUnlock(h);  // one unlock clears the bit however often it was set
  EXPECT_EQ(HGetState(h) & kHandleLockedBit, 0);

  for (SignedByte state : {SignedByte(0), kHandleLockedBit, kHandlePurgeableBit,
                           SignedByte(kHandleLockedBit | kHandlePurgeableBit)}) {
    HSetState(h, state);
    EXPECT_EQ(HGetState(h), state);
  }
  // 0x3F contains neither the lock bit nor the purgeable bit, so nothing of it remains.
  HSetState(h, SignedByte(0x3F));  // bits the toolbox does not keep are dropped
  EXPECT_EQ(HGetState(h), 0);

  HPurge(h);
  HLock(h);
  EXPECT_EQ(HGetState(h), SignedByte(kHandleLockedBit | kHandlePurgeableBit));
  HNoPurge(h);
  HUnlock(h);
  EXPECT_EQ(HGetState(h), 0);
  DisposeHandle(h);
}

// Emptying frees the block but keeps the handle valid, with a null master pointer and size 0.
// Either ReallocateHandle or SetHandleSize gives it a new block.
TEST_F(MemoryTest, PurgeEmptiesAndReallocateOrResizeBringsABlockBack) {
  Handle h = HandleWith("abcdef");
  HPurge(h);
  EmptyHandle(h);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(*h, nullptr);
  EXPECT_EQ(GetHandleSize(h), 0);

  ReallocateHandle(h, 32);
  EXPECT_EQ(MemError(), noErr);
  ASSERT_NE(*h, nullptr);
  EXPECT_EQ(GetHandleSize(h), 32);
  EXPECT_EQ(HGetState(h), 0) << "a fresh block is neither locked nor purgeable";

  EmptyHandle(h);
  SetHandleSize(h, 8);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(Bytes(h), std::string(8, '\0'));

  HLock(h);
  EmptyHandle(h);
  // Locking protects the block from both calls, each with its own code: memPurErr for emptying,
  // memLockedErr for reallocating. The block keeps its 8 bytes.
  EXPECT_EQ(MemError(), memPurErr);
  EXPECT_NE(*h, nullptr);
  ReallocateHandle(h, 4);
  EXPECT_EQ(MemError(), memLockedErr);
  EXPECT_EQ(GetHandleSize(h), 8);
  DisposeHandle(h);

  Handle empty = NewEmptyHandle();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(*empty, nullptr);
  EXPECT_EQ(GetHandleSize(empty), 0);
  EXPECT_EQ(MemError(), noErr);
  DisposeHandle(empty);
}

TEST_F(MemoryTest, CopiesAndAppendsAreIndependentOfTheirSource) {
  Handle original = HandleWith("abc");
  Handle copy = original;
  // Takes the address of a handle variable and replaces its value with the new copy; the original
  // handle stays valid and is still owned by the test.
  ASSERT_EQ(HandToHand(&copy), noErr);
  ASSERT_NE(copy, original);
  (*original)[0] = 'X';
  SetHandleSize(original, 1);
  EXPECT_EQ(Bytes(copy), "abc");

  ASSERT_EQ(PtrAndHand("de", copy, 2), noErr);
  EXPECT_EQ(Bytes(copy), "abcde");
  // The original was changed to start with X and cut to one byte, so only "X" is appended.
  ASSERT_EQ(HandAndHand(original, copy), noErr);
  EXPECT_EQ(Bytes(copy), "abcdeX");
  // Appending a handle to itself, and a block to itself from inside it,
  // read their source after it may have moved.
  ASSERT_EQ(HandAndHand(copy, copy), noErr);
  EXPECT_EQ(Bytes(copy), "abcdeXabcdeX");
  ASSERT_EQ(PtrAndHand(*copy + 1, copy, 3), noErr);
  // Bytes 1 to 3 of the block were "bcd".
  EXPECT_EQ(Bytes(copy), "abcdeXabcdeXbcd");

  Handle empty = NewEmptyHandle();
  Handle emptyCopy = empty;
  // A handle without a block has nothing to copy, and the variable keeps its old value.
  EXPECT_EQ(HandToHand(&emptyCopy), nilHandleErr);
  EXPECT_EQ(emptyCopy, empty);
  ASSERT_EQ(HandAndHand(original, empty), noErr) << "appending to an empty handle gives it a block";
  EXPECT_EQ(Bytes(empty), "X");

  DisposeHandle(original);
  DisposeHandle(copy);
  DisposeHandle(empty);
}

TEST_F(MemoryTest, AllocationFailuresAnswerMemFullAndChangeNothing) {
  // Created before the hook is set, so it does not use up the one allowed allocation.
  Handle h = HandleWith("keep");
  // One more allocation succeeds and those after it fail, until the hook is changed again.
  MemoryTestFailAllocationsAfter(1);
  Handle first = NewHandle(8);
  EXPECT_NE(first, nullptr) << "one allocation was still allowed";

  EXPECT_EQ(NewHandle(8), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(NewEmptyHandle(), nullptr);
  EXPECT_EQ(NewPtr(8), nullptr);
  EXPECT_EQ(MemError(), memFullErr);

  SetHandleSize(h, 100);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(Bytes(h), "keep");
  SetHandleSize(h, 2);  // shrinking needs no memory
  EXPECT_EQ(MemError(), noErr);

  Handle copy = h;
  EXPECT_EQ(HandToHand(&copy), memFullErr);
  // A failed HandToHand leaves the variable alone, whereas PtrToHand below sets it to null.
  EXPECT_EQ(copy, h);
  EXPECT_EQ(PtrAndHand("x", h, 1), memFullErr);
  EXPECT_EQ(Bytes(h), "ke");
  Handle made = h;
  EXPECT_EQ(PtrToHand("x", &made, 1), memFullErr);
  EXPECT_EQ(made, nullptr);

  MemoryTestFailAllocationsAfter(-1);
  Handle after = NewHandle(8);
  EXPECT_NE(after, nullptr);
  DisposeHandle(after);
  DisposeHandle(first);
  DisposeHandle(h);
}

// Each bad argument gives a null or zero result and its own code: paramErr for negative sizes,
// nilHandleErr for a null handle, memWZErr for a pointer that is not a live block.
TEST_F(MemoryTest, BadArgumentsAnswerTheirCodesWithoutCrashing) {
  EXPECT_EQ(NewHandle(-1), nullptr);
  EXPECT_EQ(MemError(), paramErr);
  EXPECT_EQ(NewPtrClear(-5), nullptr);
  EXPECT_EQ(MemError(), paramErr);
  // The shift is done in Size, since an int cannot hold 1 << 40. The size is positive, so the
  // answer is memFullErr and not paramErr.
  EXPECT_EQ(NewHandle(Size(1) << 40), nullptr);
  EXPECT_EQ(MemError(), memFullErr);

  EXPECT_EQ(GetHandleSize(nullptr), 0);
  EXPECT_EQ(MemError(), nilHandleErr);
  HLock(nullptr);
  EXPECT_EQ(MemError(), nilHandleErr);
  // Disposing of null is allowed and clears the error left by HLock.
  DisposeHandle(nullptr);
  EXPECT_EQ(MemError(), noErr);
  DisposePtr(nullptr);
  EXPECT_EQ(MemError(), noErr);

  // Pointers that are not live blocks of ours are refused, not followed.
  char* stackBytes[4] = {};
  Handle foreign = stackBytes;
  // Disposed at once, to give the loop a handle that was valid before.
  Handle disposed = NewHandle(4);
  DisposeHandle(disposed);
  for (Handle bad : {foreign, disposed}) {
    EXPECT_EQ(GetHandleSize(bad), 0);
    EXPECT_EQ(MemError(), memWZErr);
    SetHandleSize(bad, 10);
    EXPECT_EQ(MemError(), memWZErr);
    EXPECT_EQ(HGetState(bad), 0);
    EXPECT_EQ(MemError(), memWZErr);
    DisposeHandle(bad);
    EXPECT_EQ(MemError(), memWZErr);
  }
  char local[8] = {};
  EXPECT_EQ(GetPtrSize(local), 0);
  EXPECT_EQ(MemError(), memWZErr);
  DisposePtr(local);
  EXPECT_EQ(MemError(), memWZErr);

  Handle h = NewHandle(4);
  EXPECT_EQ(PtrAndHand(nullptr, h, 3), paramErr);
  EXPECT_EQ(PtrAndHand("abc", h, -1), paramErr);
  EXPECT_EQ(PtrToHand("abc", nullptr, 3), paramErr);
  EXPECT_EQ(HandToHand(nullptr), paramErr);
  ReallocateHandle(h, -2);
  EXPECT_EQ(MemError(), paramErr);
  // The refused reallocation kept the old block.
  EXPECT_EQ(GetHandleSize(h), 4);
  DisposeHandle(h);
}

TEST_F(MemoryTest, PointerBlocksKnowTheirSizeAndClearOnRequest) {
  Ptr p = NewPtrClear(300);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetPtrSize(p), 300);
  EXPECT_EQ(std::vector<char>(p, p + 300), std::vector<char>(300, 0));
  // A zero-size block is still a real, non-null pointer, so null always means failure here, and it
  // must be disposed of like any other.
  Ptr none = NewPtr(0);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(GetPtrSize(none), 0);
  DisposePtr(p);
  DisposePtr(none);
  EXPECT_EQ(MemError(), noErr);

  Handle h = NewHandleClear(64);
  EXPECT_EQ(Bytes(h), std::string(64, '\0'));
  DisposeHandle(h);
}

// Moving 5 bytes from 0 to 2 gives "ab" + "abcde" + "h". A plain front-to-back copy would read
// bytes it had already overwritten and give "abababah".
TEST_F(MemoryTest, BlockMoveHandlesOverlapBothWays) {
  char forward[] = "abcdefgh";
  BlockMove(forward, forward + 2, 5);
  EXPECT_STREQ(forward, "ababcdeh");
  char backward[] = "abcdefgh";
  BlockMove(backward + 2, backward, 5);
  EXPECT_STREQ(backward, "cdefgfgh");
  BlockMove(nullptr, backward, 3);  // nothing to copy from
  // A negative count copies nothing, just like the null source before it.
  BlockMove(backward, backward + 1, -4);
  EXPECT_STREQ(backward, "cdefgfgh");
}

// An empty handle counts as live although it has no block, so the leak check in TearDown covers
// those too.
TEST_F(MemoryTest, LiveHandleCountFollowsNewAndDispose) {
  const long before = MemoryLiveHandleCount();
  Handle a = NewHandle(1);
  Handle b = NewEmptyHandle();
  EXPECT_EQ(MemoryLiveHandleCount(), before + 2);
  DisposeHandle(a);
  DisposeHandle(b);
  EXPECT_EQ(MemoryLiveHandleCount(), before);
}

}  // namespace
