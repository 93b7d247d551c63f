// The filter services: the box filter's window, edges, rectangle and
// division with hand-computed bytes; the counting modes and the feathered
// matte pinned by kept pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "PixelServiceFixtures.h"
#include "media/pixelservices/FilterServices.h"
#include "media/MediaErrors.h"

namespace {

using namespace pixtest;

// Feeds small maps to the filters and compares the whole result. Grid turns rows of numbers into
// an 8-bit map and BytesOf reads a filtered map back into the same form, so that a case can list
// input and output side by side. The graphics reset runs after each test, also after one that
// stopped at a failed ASSERT.
class FilterServicesTest : public ::testing::Test {
 protected:
  void TearDown() override { GraphicsResetForTests(); }
};

// The width comes from the first row, so there must be at least one row and the others must be as
// long. Values are cut to a byte: 256 would become 0.
std::unique_ptr<NLPixMap> Grid(std::vector<std::vector<int>> rows) {
  return MakeGrey(int(rows[0].size()), int(rows.size()),
                  [rows](int x, int y) { return uint8_t(rows[size_t(y)][size_t(x)]); });
}

// step is no stride: 1 reads an 8-bit map, and another value reads the first byte of each 32-bit
// pixel.
std::vector<std::vector<int>> BytesOf(NLPixMap& m, int step = 1) {
  const Rect b = m.GetBounds();
  std::vector<std::vector<int>> out;
  for (int y = 0; y < b.bottom; ++y) {
    out.emplace_back();
    for (int x = 0; x < b.right; ++x)
      out.back().push_back(step == 1 ? ByteOf(m, x, y) : PixelOf(m, x, y)[0]);
  }
  return out;
}

using Rows = std::vector<std::vector<int>>;

// A size of r spans 2r + 1 pixels each way, and the divisor is the full window area even at an
// edge. For 90, 0, 0 the first pixel sees 90 twice in each of three equal rows: 540 / 9 = 60.
TEST_F(FilterServicesTest, TheBoxFilterAveragesItsWindowWithEdgesRepeated) {
  const Rows spot{{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 90, 0, 0}, {0, 0, 0, 0, 0},
                  {0, 0, 0, 0, 0}};
  struct Case {
    const char* what;
    Rows in;
    float size;
    int32_t halfVertical;
    Rows out;
  } cases[] = {
      {"size 0: a window of one pixel", spot, 0.0f, 0, spot},
      {"size 1: 3 x 3, divisor 9", spot, 1.0f, 0,
       {{0, 0, 0, 0, 0}, {0, 10, 10, 10, 0}, {0, 10, 10, 10, 0}, {0, 10, 10, 10, 0},
        {0, 0, 0, 0, 0}}},
      {"size 0.6 rounds up to 1", {{0, 0, 90, 0, 0}}, 0.6f, 0, {{0, 30, 30, 30, 0}}},
      {"half height for fields: 5 wide, 3 high, divisor 15", spot, 2.0f, 1,
       {{0, 0, 0, 0, 0}, {6, 6, 6, 6, 6}, {6, 6, 6, 6, 6}, {6, 6, 6, 6, 6}, {0, 0, 0, 0, 0}}},
      {"edge rows repeat: a uniform map stays", Rows(4, std::vector<int>(6, 77)), 3.0f, 0,
       Rows(4, std::vector<int>(6, 77))},
      {"an edge pixel counts once more for each position beyond it", {{90, 0, 0}}, 1.0f, 0,
       {{60, 30, 0}}},
  };
  for (const Case& c : cases) {
    auto m = Grid(c.in);
    ASSERT_EQ(HostMatteFilter(m.get(), &c.size, 0, kFilterPlain, c.halfVertical, nullptr), 0)
        << c.what;
    EXPECT_EQ(BytesOf(*m), c.out) << c.what;
  }
}

// For 200, 100, 0 the first pixel adds the repeated edge, 200 + 200 + 100 = 500, and is held at
// 255, where a byte would wrap to 244. The size is truncated here, so 1.9 counts as 1, whereas
// HostMatteFilter takes 0.6 as 1.
TEST_F(FilterServicesTest, TheSumFilterAddsOneRowWithoutDividingAndStopsAt255) {
  struct Case {
    Rows in;
    float size;
    Rows out;
  } cases[] = {
      {{{0, 0, 90, 0, 0}, {1, 1, 1, 1, 1}}, 1.0f, {{0, 90, 90, 90, 0}, {3, 3, 3, 3, 3}}},
      {{{200, 100, 0}}, 1.0f, {{255, 255, 100}}},
      {{{200, 100, 0}}, 1.9f, {{255, 255, 100}}},  // truncated: still 1
      {{{5, 6, 7}}, 0.0f, {{5, 6, 7}}},
  };
  for (const Case& c : cases) {
    auto m = Grid(c.in);
    ASSERT_EQ(HostBoxFilterSum(m.get(), &c.size, 0, kFilterPlain, 0, nullptr), 0);
    EXPECT_EQ(BytesOf(*m), c.out);
  }
}

TEST_F(FilterServicesTest, ARectangleLimitsTheFilterAndIsWidenedToHoldTheWindow) {
  const Rows in{{0, 0, 0, 0, 0, 0}, {0, 0, 0, 90, 0, 0}, {0, 0, 0, 0, 0, 0}};
  // Columns 3..4 only, widened to 2..5 by a window of 3: rows clip to the map.
  auto m = Grid(in);
  const float size = 1.0f;
  const Rect r{0, 3, 3, 4};  // top, left, bottom, right: one column
  ASSERT_EQ(HostMatteFilter(m.get(), &size, 0, kFilterPlain, 0, &r), 0);
  EXPECT_EQ(BytesOf(*m), (Rows{{0, 0, 10, 10, 10, 0}, {0, 0, 10, 10, 10, 0}, {0, 0, 10, 10, 10, 0}}));

  // A rectangle off the map changes nothing.
  auto n = Grid(in);
  const Rect off{10, 10, 20, 20};
  ASSERT_EQ(HostMatteFilter(n.get(), &size, 0, kFilterPlain, 0, &off), 0);
  EXPECT_EQ(BytesOf(*n), in);

  // 32-bit maps: only the first byte of each pixel is filtered.
  auto wide = Make32(3, 1, [](int x, int) { return Pixel{uint8_t(x == 0 ? 90 : 0), 7, 8, 9}; });
  ASSERT_EQ(HostMatteFilter(wide.get(), &size, 0, kFilterPlain, 0, nullptr), 0);
  EXPECT_EQ(PixelOf(*wide, 0, 0), (Pixel{60, 7, 8, 9}));
  EXPECT_EQ(PixelOf(*wide, 1, 0), (Pixel{30, 7, 8, 9}));
}

TEST_F(FilterServicesTest, SizesAndMapsAreCheckedBeforeAnythingIsFiltered) {
  auto m = Grid({{1, 2, 3}});
  // Comparing NaN for less or greater is false either way, so a check that asks only whether a
  // size is too small or too large would let it pass.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float sizes[] = {-1.0f, nan, 40000.0f, std::numeric_limits<float>::infinity()};
  for (float s : sizes) {
    EXPECT_EQ(HostMatteFilter(m.get(), &s, 0, kFilterPlain, 0, nullptr), paramErr) << s;
    EXPECT_EQ(HostBoxFilterSum(m.get(), &s, 0, kFilterPlain, 0, nullptr), paramErr) << s;
    EXPECT_EQ(HostMatteFilter(m.get(), &s, 0, kFilterFeathered, 0, nullptr), paramErr) << s;
  }
  // After twelve refused calls the bytes are unchanged, so the size is checked before the map is
  // touched, in the feathered mode as well.
  EXPECT_EQ(BytesOf(*m), (Rows{{1, 2, 3}}));
  EXPECT_EQ(HostMatteFilter(m.get(), nullptr, 0, kFilterPlain, 0, nullptr), paramErr);
  const float one = 1.0f;
  EXPECT_EQ(HostMatteFilter(nullptr, &one, 0, kFilterPlain, 0, nullptr), memFullErr);
  auto sixteen = std::make_unique<NLPixMap>(int16_t(4), int16_t(4), int16_t(16));
  EXPECT_EQ(HostMatteFilter(sixteen.get(), &one, 0, kFilterPlain, 0, nullptr), paramErr);
  // Declared before the planar map and alive until the test ends, so the codec object spans both
  // the making of the map and the refused call.
  PlanarCodec codec(kDVCNTSCCodecType);
  auto planar = MakePlanar(
      8, 2, [](int, int) { return uint8_t(1); }, [](int, int) { return uint8_t(2); },
      [](int, int) { return uint8_t(3); });
  EXPECT_EQ(HostMatteFilter(planar.get(), &one, 0, kFilterPlain, 0, nullptr), paramErr);
}

// The value singled out is replaced before the window is averaged, and the division drops the
// remainder: 600 / 9 gives 66.
TEST_F(FilterServicesTest, CountingModesSingleOutOneValueOfAMatte) {
  struct Case {
    const char* what;
    int32_t mode, value;
    Rows in, out;
  } cases[] = {
      // 1s count as 255: (255 + 255 + 0) x 3 / 9 = 170.
      {"matching", kFilterCountMatching, 1, {{1, 0, 0}}, {{170, 85, 0}}},
      // 1s count as 0: (0 + 200 + 0) x 3 / 9 = 66.
      {"differing", kFilterCountDiffering, 1, {{1, 200, 1}}, {{66, 66, 66}}},
      // 255 and 0 single out nothing: the plain average.
      {"matching 255", kFilterCountMatching, 255, {{255, 0, 0}}, {{170, 85, 0}}},
      {"differing 0", kFilterCountDiffering, 0, {{0, 90, 0}}, {{30, 30, 30}}},
  };
  const float size = 1.0f;
  for (const Case& c : cases) {
    auto m = Grid(c.in);
    ASSERT_EQ(HostMatteFilter(m.get(), &size, c.value, c.mode, 0, nullptr), 0) << c.what;
    EXPECT_EQ(BytesOf(*m), c.out) << c.what;
  }

  // A matte of three values, each mode pinned as a picture.
  const auto matte = [](int x, int y) {
    // A disc of 1s with radius 8 around (16, 12), on a board of 4-pixel squares holding 0 and 2.
    // The calls below single out the 1, and so the disc.
    const int dx = x - 16, dy = y - 12;
    return uint8_t(dx * dx + dy * dy < 64 ? 1 : (x / 4 + y / 4) % 2 ? 2 : 0);
  };
  for (int32_t mode : {kFilterCountMatching, kFilterCountDiffering}) {
    auto m = MakeGrey(32, 24, matte);
    const float two = 2.0f;
    ASSERT_EQ(HostMatteFilter(m.get(), &two, 1, mode, 0, nullptr), 0);
    ExpectGolden(ImageOfGrey(*m), mode == kFilterCountMatching ? "box-count-matching"
                                                               : "box-count-differing");
  }
}

// The matte comes from the map's size and not from its contents: each map starts as an even 123,
// yet its centre must end at exactly 0 or 255 and its halves must mirror each other.
TEST_F(FilterServicesTest, TheFeatheredMatteFallsOffAtEveryBorderAlike) {
  struct Case {
    const char* name;
    bool eightBit;
    int w, h;
    float size;
  } cases[] = {
      {"feathered-matte-8bit", true, 40, 30, 2.0f},
      {"feathered-matte-32bit", false, 48, 32, 3.0f},
      {"feathered-matte-narrow", true, 12, 40, 9.0f},  // the size shrinks to fit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = c.eightBit ? MakeGrey(c.w, c.h, [](int, int) { return uint8_t(123); })
                        : Make32(c.w, c.h, [](int, int) { return Pixel{123, 5, 6, 7}; });
    ASSERT_EQ(HostMatteFilter(m.get(), &c.size, 0, kFilterFeathered, 0, nullptr), 0);
    const Rows got = BytesOf(*m, c.eightBit ? 1 : 4);
    // The two depths use opposite values: inside is 0 in an 8-bit map but 255 in the first byte of
    // a 32-bit pixel. The checks below measure the distance from outside, so one set serves both.
    const int inside = c.eightBit ? 0 : 255, outside = c.eightBit ? 255 : 0;
    // Mirror images at the four corners and edges.
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        ASSERT_EQ(got[size_t(y)][size_t(x)], got[size_t(y)][size_t(c.w - 1 - x)]) << x << "," << y;
        ASSERT_EQ(got[size_t(y)][size_t(x)], got[size_t(c.h - 1 - y)][size_t(x)]) << x << "," << y;
      }
    EXPECT_EQ(got[size_t(c.h / 2)][size_t(c.w / 2)], inside);
    EXPECT_LT(std::abs(got[0][0] - outside), 40) << "the corner is nearly outside";
    EXPECT_LT(std::abs(got[size_t(c.h / 2)][0] - outside), 128) << "the border leans outside";
    if (!c.eightBit) {
      EXPECT_EQ(PixelOf(*m, 0, 0)[1], 5) << "only the first byte is the matte";
    }
    // The picture is built from the bytes gathered above, so a 32-bit map is pinned by its first
    // bytes alone.
    ExpectGolden(ImageOfGrey(*MakeGrey(c.w, c.h, [&](int x, int y) {
                   return uint8_t(got[size_t(y)][size_t(x)]);
                 })),
                 c.name);
  }

  // Size 0: inside everywhere.
  auto m = MakeGrey(6, 6, [](int, int) { return uint8_t(9); });
  const float zero = 0.0f;
  ASSERT_EQ(HostMatteFilter(m.get(), &zero, 0, kFilterFeathered, 0, nullptr), 0);
  EXPECT_EQ(BytesOf(*m), Rows(6, std::vector<int>(6, 0)));
}

}  // namespace
