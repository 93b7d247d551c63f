// The resampling services: into a float rectangle, through per-pixel
// coordinate maps, and the field-aware stretch of a rectangle, with
// hand-computed bilinear bytes ((sum of p x w) + 512) >> 10.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PixelServiceFixtures.h"
#include "media/MediaErrors.h"
#include "media/pixelservices/ResampleServices.h"

namespace {

using namespace pixtest;

class ResampleServicesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetDraftRender(false);
    GraphicsResetForTests();
  }
};

const Pixel kStale{9, 9, 9, 9};
Pixel CodedForResample(int x, int y) {
  return {uint8_t(10 * x), uint8_t(y), uint8_t(x + 10 * y), 200};
}

TEST_F(ResampleServicesTest, ARectangleOfTheSourcesSizeCopiesItExactly) {
  auto src = Make32(5, 3, CodedForResample);
  auto dst = Make32(5, 3, [](int, int) { return kStale; });
  const HostFloatRect r{0, 0, 5, 3};
  ASSERT_EQ(HostResample(dst.get(), src.get(), &r), 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(PixelOf(*dst, x, y), CodedForResample(x, y)) << x << "," << y;
}

TEST_F(ResampleServicesTest, EveryByteOfAMixedPixelIsWrittenEvenWhenItsBlueIsZero) {
  // Two pixels side by side, both without blue, doubled: the pixel between
  // them mixes half and half, and its green, red and alpha are written.
  auto src = Make32(2, 2, [](int x, int) { return x ? Pixel{0, 100, 50, 255} : Pixel{0, 0, 0, 0}; });
  auto dst = Make32(6, 6, [](int, int) { return kStale; });
  const HostFloatRect r{0, 0, 4, 4};
  ASSERT_EQ(HostResample(dst.get(), src.get(), &r), 0);
  struct Case {
    int x, y;
    Pixel want;
  } cases[] = {
      {0, 0, {0, 0, 0, 0}},       // weights 0: the source pixel
      {1, 0, {0, 50, 25, 128}},   // (100 x 512 + 512) >> 10 = 50, (255 x 512 + 512) >> 10 = 128
      {1, 1, {0, 50, 25, 128}},   // four weights of 256
      {2, 0, {0, 100, 50, 255}},  // the source's last column is copied
      {3, 0, {0, 100, 50, 255}},  // fx 1.5: still the last column
      {1, 3, {0, 0, 0, 0}},       // fy 1.5: the last row, nearest pixel
      {4, 0, kStale},             // fx 2 is off the source
      {5, 5, kStale},             // beyond the rectangle's margin
  };
  for (const Case& c : cases) EXPECT_EQ(PixelOf(*dst, c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST_F(ResampleServicesTest, SizesAndRectanglesAreCheckedBeforeAnythingIsWritten) {
  auto src = Make32(2, 2, CodedForResample);
  const HostFloatRect ok{0, 0, 2, 2};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    int w, h;
    HostFloatRect rect;
    int32_t result;
  } cases[] = {
      {"as wide as the tables", kResampleTableEntries, 2, ok, 0},
      {"wider than the tables", kResampleTableEntries + 1, 2, ok, paramErr},
      {"taller than the tables", 2, kResampleTableEntries + 1, ok, paramErr},
      {"no width", 4, 4, {1, 0, 1, 2}, paramErr},
      {"negative height", 4, 4, {0, 2, 2, 0}, paramErr},
      {"not a number", 4, 4, {nan, 0, 2, 2}, paramErr},
      {"infinite", 4, 4, {0, 0, inf, 2}, paramErr},
      {"far outside", 4, 4, {-1e30f, -1e30f, -1e29f, -1e29f}, 0},
      {"a sliver", 4, 4, {0, 0, 1e-30f, 1e-30f}, 0},
  };
  for (const Case& c : cases) {
    auto dst = Make32(c.w, c.h, [](int, int) { return kStale; });
    EXPECT_EQ(HostResample(dst.get(), src.get(), &c.rect), c.result) << c.what;
    if (c.result != 0) {
      EXPECT_EQ(PixelOf(*dst, 1, 1), kStale) << c.what;
    }
  }
  auto dst = Make32(2, 2);
  auto grey = MakeGrey(2, 2);
  EXPECT_EQ(HostResample(dst.get(), src.get(), nullptr), paramErr);
  EXPECT_EQ(HostResample(grey.get(), src.get(), &ok), paramErr);
  EXPECT_EQ(HostResample(dst.get(), nullptr, &ok), memFullErr);
}

TEST_F(ResampleServicesTest, WarpsSampleWhereTheMapsSayAndCarryAlpha) {
  // Source 3 x 3: blue 0, 100 / 200, 40 in the top-left square.
  const uint8_t blue[3][3] = {{0, 100, 7}, {200, 40, 7}, {7, 7, 70}};
  auto src = Make32(3, 3, [&](int x, int y) { return Pixel{blue[y][x], 1, 2, 3}; });
  SetAlpha(*src, [&](int x, int y) { return uint8_t(blue[y][x] + 1); });
  struct Case {
    const char* what;
    float x, y;
    bool bilinear, draft;
    int blue, alpha;  // -1: left as it was
  } cases[] = {
      {"the middle of four", 0.5f, 0.5f, true, false, 85, 86},  // (340 x 256 + 512) >> 10
      // ix 1, iy 0, fractions 256 and 768: weights 192, 64, 576, 192.
      {"a quarter across", 1.25f, 0.75f, true, false, 43, 44},
      {"nearest by the flag", 0.5f, 0.5f, false, false, 0, 1},
      {"nearest in a draft render", 0.5f, 0.5f, true, true, 0, 1},
      {"the last column", 2.5f, 2.0f, true, false, 70, 71},
      {"left of the source", -0.5f, 1.0f, true, false, -1, -1},
      {"below the source", 1.0f, 3.0f, true, false, -1, -1},
      {"not a number", std::nanf(""), 1.0f, true, false, -1, -1},
  };
  for (const Case& c : cases) {
    SetDraftRender(c.draft);
    auto dst = Make32(1, 1, [](int, int) { return kStale; });
    SetAlpha(*dst, [](int, int) { return uint8_t(9); });
    ASSERT_EQ(HostWarpByCoordinateMaps(&c.y, &c.x, -1, -1, c.bilinear, 0, src.get(), dst.get()), 0)
        << c.what;
    EXPECT_EQ(PixelOf(*dst, 0, 0)[0], c.blue < 0 ? 9 : c.blue) << c.what;
    EXPECT_EQ(AlphaOf(*dst, 0, 0), c.alpha < 0 ? 9 : c.alpha) << c.what;
  }
  SetDraftRender(false);

  // One row, one column, or all: the arrays are read in visiting order.
  auto dst = Make32(2, 2, [](int, int) { return kStale; });
  const float ys[4] = {0, 0, 1, 1}, xs[4] = {1, 0, 1, 0};
  ASSERT_EQ(HostWarpByCoordinateMaps(ys, xs, -1, -1, 0, 0, src.get(), dst.get()), 0);
  EXPECT_EQ(PixelOf(*dst, 0, 0)[0], 100);
  EXPECT_EQ(PixelOf(*dst, 1, 1)[0], 200);
  EXPECT_EQ(AlphaOf(*dst, 1, 1), 201) << "a destination without alpha gets an alpha map";
  ASSERT_EQ(HostWarpByCoordinateMaps(ys, xs, 1, -1, 0, 0, src.get(), dst.get()), 0);
  EXPECT_EQ(PixelOf(*dst, 0, 1)[0], 100) << "row 1 took the first entries";
  const float columnYs[2] = {1, 0}, columnXs[2] = {0, 0};
  ASSERT_EQ(HostWarpByCoordinateMaps(columnYs, columnXs, -1, 1, 0, 0, src.get(), dst.get()), 0);
  EXPECT_EQ(PixelOf(*dst, 1, 0)[0], 200);
  EXPECT_EQ(PixelOf(*dst, 1, 1)[0], 0);

  EXPECT_EQ(HostWarpByCoordinateMaps(ys, xs, 2, -1, 0, 0, src.get(), dst.get()), paramErr);
  EXPECT_EQ(HostWarpByCoordinateMaps(ys, xs, -1, -2, 0, 0, src.get(), dst.get()), paramErr);
  EXPECT_EQ(HostWarpByCoordinateMaps(nullptr, xs, -1, -1, 0, 0, src.get(), dst.get()), paramErr);
  auto grey = MakeGrey(2, 2);
  EXPECT_EQ(HostWarpByCoordinateMaps(ys, xs, -1, -1, 0, 0, src.get(), grey.get()), paramErr);
}

TEST_F(ResampleServicesTest, TheStretchMixesColoursClearsByteThreeAndKeepsToTheDestination) {
  auto src = Make32(2, 1, [](int x, int) { return x ? Pixel{200, 100, 50, 99} : Pixel{0, 0, 0, 77}; });
  auto dst = Make32(4, 2, [](int, int) { return kStale; });
  const Rect from{0, 0, 1, 2}, to{0, 0, 1, 4};
  ASSERT_EQ(HostStretchRect(src.get(), dst.get(), &from, &to), 0);
  EXPECT_EQ(PixelOf(*dst, 0, 0), (Pixel{0, 0, 0, 77}));      // no fraction: copied whole
  EXPECT_EQ(PixelOf(*dst, 1, 0), (Pixel{100, 50, 25, 0}));   // half and half
  EXPECT_EQ(PixelOf(*dst, 2, 0), (Pixel{200, 100, 50, 99}));
  EXPECT_EQ(PixelOf(*dst, 3, 0), (Pixel{200, 100, 50, 0}));  // the right neighbour clamps
  EXPECT_EQ(PixelOf(*dst, 0, 1), kStale);

  // A destination rectangle hanging off the map: its mapping holds, only
  // the inside is written.
  auto narrow = Make32(2, 1, [](int, int) { return kStale; });
  const Rect off{0, -2, 1, 2};
  ASSERT_EQ(HostStretchRect(src.get(), narrow.get(), &from, &off), 0);
  EXPECT_EQ(PixelOf(*narrow, 0, 0), (Pixel{200, 100, 50, 99}));

  // A destination in field mode 2 gets odd rows only and keeps its mode.
  auto tall = Make32(2, 4, CodedForResample);
  auto frame = Make32(2, 4, [](int, int) { return kStale; });
  frame->SetFieldMode(kSecondField);
  const Rect all{0, 0, 4, 2};
  ASSERT_EQ(HostStretchRect(tall.get(), frame.get(), &all, &all), 0);
  EXPECT_EQ(frame->GetFieldMode(), kSecondField);
  frame->SetFieldMode(kWholeFrame);
  EXPECT_EQ(PixelOf(*frame, 1, 1), CodedForResample(1, 1));
  EXPECT_EQ(PixelOf(*frame, 1, 3), CodedForResample(1, 3));
  EXPECT_EQ(PixelOf(*frame, 1, 2), kStale);

  // Alpha goes along when both have it; a source with alpha needs a
  // destination with alpha.
  SetAlpha(*src, [](int x, int) { return uint8_t(x ? 201 : 1); });
  auto bare = Make32(4, 1);
  EXPECT_EQ(HostStretchRect(src.get(), bare.get(), &from, &to), memFullErr);
  SetAlpha(*bare, [](int, int) { return uint8_t(0); });
  ASSERT_EQ(HostStretchRect(src.get(), bare.get(), &from, &to), 0);
  EXPECT_EQ(AlphaOf(*bare, 1, 0), 101);
  EXPECT_EQ(AlphaOf(*bare, 2, 0), 201);

  auto grey = MakeGrey(4, 1);
  EXPECT_EQ(HostStretchRect(src.get(), grey.get(), &from, &to), paramErr);
  EXPECT_EQ(HostStretchRect(src.get(), dst.get(), nullptr, &to), paramErr);
  const Rect empty{0, 0, 0, 0};
  EXPECT_EQ(HostStretchRect(src.get(), bare.get(), &from, &empty), 0);
}

}  // namespace
