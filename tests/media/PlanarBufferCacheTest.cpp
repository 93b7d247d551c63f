// The planar-buffer cache: exact-size reuse, eviction of the oldest buffer
// by the seventh, and buffers that wait purgeable.
#include <memory>
#include <vector>

#include "foundation/NLHandle.h"
#include "media/NLPixMap.h"
#include "media/PlanarBufferCache.h"

namespace {

class PlanarBufferCacheTest : public ::testing::Test {
 protected:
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
  for (long size = 100; size <= 600; size += 100) ReleasePlanarBuffer(TakePlanarBuffer(size));
  EXPECT_EQ(Sizes(), (std::vector<long>{100, 200, 300, 400, 500, 600}));
  ReleasePlanarBuffer(TakePlanarBuffer(700));
  EXPECT_EQ(Sizes(), (std::vector<long>{200, 300, 400, 500, 600, 700}));
  EXPECT_EQ(MemoryLiveHandleCount(), before + 6) << "the oldest one is gone, not leaked";
  ClearPlanarBufferCache();
  EXPECT_EQ(MemoryLiveHandleCount(), before);
}

TEST_F(PlanarBufferCacheTest, ARequestTakesTheFirstBufferOfExactlyItsSize) {
  std::vector<std::unique_ptr<NLHandle>> held;
  for (long size : {300, 100, 300, 200}) held.push_back(TakePlanarBuffer(size));
  const NLHandle* firstOf300 = held[0].get();
  for (auto& h : held) ReleasePlanarBuffer(std::move(h));

  std::unique_ptr<NLHandle> taken = TakePlanarBuffer(300);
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
  const Handle h = buffer->GetHandle();
  ReleasePlanarBuffer(std::move(buffer));
  EXPECT_NE(HGetState(h) & kHandlePurgeableBit, 0);
  EXPECT_EQ(HGetState(h) & kHandleLockedBit, 0);

  EmptyHandle(h);  // memory ran short while it waited
  std::unique_ptr<NLHandle> again = TakePlanarBuffer(64);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetHandle(), h);
  ASSERT_NE(*h, nullptr);
  EXPECT_EQ(GetHandleSize(h), 64);
  EXPECT_EQ(HGetState(h) & kHandlePurgeableBit, 0) << "a buffer in use cannot be purged";
}

TEST_F(PlanarBufferCacheTest, PlanarStridesFollowTheFormat) {
  struct Case {
    OSType format;
    int32_t width, height;
    int32_t yStride, chromaStride, chromaRows;
  } cases[] = {
      {kPlanarFormatN411, 720, 480, 720, 180, 480},
      {kPlanarFormatN420, 720, 576, 720, 360, 288},
      {kPlanarFormatN420, 720, 480, 720, 360, 240},
      {kPlanarFormatN411, 721, 480, 724, 180, 480},
      {kPlanarFormatN411, 360, 240, 360, 92, 240},  // 90 chroma bytes rounded up to 92
      {kPlanarFormatN420, 10, 5, 12, 8, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    PlanarStrides s;
    ASSERT_TRUE(ComputePlanarStrides(c.format, c.width, c.height, &s));
    EXPECT_EQ(s.yStride, c.yStride);
    EXPECT_EQ(s.chromaStride, c.chromaStride);
    EXPECT_EQ(s.chromaRows, c.chromaRows);
    EXPECT_EQ(s.yPlaneSize, c.yStride * c.height);
    EXPECT_EQ(s.chromaPlaneSize, c.chromaStride * c.chromaRows);
  }
  PlanarStrides untouched;
  untouched.chromaStride = 5;
  EXPECT_FALSE(ComputePlanarStrides(FOUR_CHAR("2vuy"), 720, 480, &untouched));
  EXPECT_EQ(untouched.chromaStride, 5);
}

}  // namespace
