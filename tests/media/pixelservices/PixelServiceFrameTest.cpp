// The frame every pixel service shares: the guard around the body, failures
// turned into result codes, the overlap and role exchange of two maps, the
// chroma groups of planar regions and percent levels.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

#include "graphics/GWorld.h"
#include "media/MediaErrors.h"
#include "media/pixelservices/PixelServiceFrame.h"
#include "toolbox/ComponentRegistry.h"

namespace {

class RecordingGuard : public PixelServiceGuard {
 public:
  int32_t refuse = 0;
  int entered = 0;
  std::vector<int32_t> left;
  int32_t Enter() override {
    ++entered;
    return refuse;
  }
  void Leave(int32_t result) override { left.push_back(result); }
};

class PixelServiceFrameTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetPixelServiceGuard(nullptr);
    GraphicsResetForTests();
  }
};

TEST_F(PixelServiceFrameTest, FailuresBecomeResultCodesAndTheGuardSeesEachCall) {
  RecordingGuard guard;
  SetPixelServiceGuard(&guard);
  EXPECT_EQ(RunPixelService([] {}), 0);
  EXPECT_EQ(RunPixelService([] { FailWithError(paramErr); }), -50);
  EXPECT_EQ(RunPixelService([] { throw std::bad_alloc(); }), -108);
  EXPECT_EQ(RunPixelService([] { FailWithError(invalidComponentID); }), -3000);
  EXPECT_EQ(RunPixelService([] { FailWithError(-9999); }), -9999);  // passed through
  EXPECT_EQ(RunPixelService([] { throw std::runtime_error("x"); }), -50);
  EXPECT_EQ(guard.entered, 6);
  EXPECT_EQ(guard.left, (std::vector<int32_t>{0, -50, -108, -3000, -9999, -50}));

  // A refusal answers the guard's code without running the body or leaving.
  guard.refuse = -108;
  bool ran = false;
  EXPECT_EQ(RunPixelService([&] { ran = true; }), -108);
  EXPECT_FALSE(ran);
  EXPECT_EQ(guard.left.size(), 6u);
}

TEST_F(PixelServiceFrameTest, TheDefaultGuardPutsBackThePortABodyChanged) {
  CGrafPtr before = nullptr;
  GDHandle beforeDevice = nullptr;
  GetGWorld(&before, &beforeDevice);
  NLPixMap map(8, 8, 32);
  EXPECT_EQ(RunPixelService([&] {
              SetGWorld(map.GetWorld(), nullptr);
              FailWithError(paramErr);
            }),
            -50);
  CGrafPtr after = nullptr;
  GDHandle afterDevice = nullptr;
  GetGWorld(&after, &afterDevice);
  EXPECT_EQ(after, before);
  EXPECT_EQ(afterDevice, beforeDevice);
}

TEST_F(PixelServiceFrameTest, RolesExchangeOnlyWhenTheSourceIsLargerBothWays) {
  struct Case {
    int32_t dw, dh, sw, sh;
    int32_t w, h;
    int16_t holder;
  } cases[] = {
      {360, 240, 720, 480, 360, 240, 2},  // source larger both ways: it is written
      {720, 480, 360, 240, 360, 240, 1},
      {720, 480, 720, 480, 720, 480, 1},  // equal: not strictly larger
      {360, 480, 720, 240, 360, 240, 1},  // larger one way only
      {360, 240, 720, 240, 360, 240, 1},
  };
  for (const Case& c : cases) {
    PixelView d, s;
    d.width = c.dw;
    d.height = c.dh;
    s.width = c.sw;
    s.height = c.sh;
    const Overlap o = OverlapOf(d, s);
    EXPECT_EQ(o.width, c.w);
    EXPECT_EQ(o.height, c.h);
    EXPECT_EQ(o.ResultHolder(), c.holder) << c.dw << "x" << c.dh << " under " << c.sw;
  }
}

TEST_F(PixelServiceFrameTest, RaggedRegionsAreCoveredByWholeGroups) {
  // 'N411', 6 pixels wide: two groups, the second with two pixels inside.
  const PlanarGroups n411 = GroupsOf(WorkerFormat::kN411, 6, 3, {});
  EXPECT_EQ(n411.columns, 2);
  EXPECT_EQ(n411.rows, 3);
  const PlanarGroups::Pixels p = n411.Of(1, 2);
  EXPECT_TRUE(p.real[0] && p.real[1]);
  EXPECT_FALSE(p.real[2] || p.real[3]);
  EXPECT_EQ(p.x[2], 5);  // repeats the last inside pixel
  EXPECT_EQ(p.y[3], 2);
  // 'N420', 3 x 3: 2 x 2 blocks, the last row and column half inside.
  const PlanarGroups n420 = GroupsOf(WorkerFormat::kN420, 3, 3, {});
  EXPECT_EQ(n420.columns, 2);
  EXPECT_EQ(n420.rows, 2);
  const PlanarGroups::Pixels q = n420.Of(1, 1);
  EXPECT_TRUE(q.real[0]);
  EXPECT_FALSE(q.real[1] || q.real[2] || q.real[3]);
  EXPECT_EQ(q.x[3], 2);
  EXPECT_EQ(q.y[3], 2);
}

TEST_F(PixelServiceFrameTest, PercentLevelsRoundAndStayInRange) {
  struct Case {
    float percent;
    int32_t level;
  } cases[] = {{0.f, 0}, {50.f, 128}, {100.f, 256}, {12.5f, 32}, {0.2f, 1}, {0.19f, 0},
               {-5.f, -1}, {250.f, 257}, {1e30f, 257}};
  for (const Case& c : cases) EXPECT_EQ(LevelFromPercent(&c.percent), c.level) << c.percent;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(LevelFromPercent(&nan), 0);
  EXPECT_EQ(RunPixelService([] { LevelFromPercent(nullptr); }), -50);
}

}  // namespace
