// The copy and field services: whole-map and rectangle copies with their
// alpha on 32-bit, 8-bit and planar maps, de-interlacing and field copies,
// the field-dominance swap and rectangles in field lines.
#include <gtest/gtest.h>

#include "PixelServiceFixtures.h"
#include "media/pixelservices/CopyServices.h"
#include "media/MediaErrors.h"
#include "media/pixelservices/PixelServiceFrame.h"

namespace {

using namespace pixtest;

class CopyServicesTest : public ::testing::Test {
 protected:
  void TearDown() override { GraphicsResetForTests(); }
};

Pixel Coded(int x, int y) { return {uint8_t(x), uint8_t(y), uint8_t(x + 10 * y), 7}; }

TEST_F(CopyServicesTest, WholeCopiesMovePixelsAndAlphaOrMakeTheDestinationOpaque) {
  auto src = Make32(5, 3, Coded);
  auto dst = Make32(5, 3);
  SetAlpha(*src, [](int x, int y) { return uint8_t(x * 40 + y); });
  ASSERT_EQ(HostCopyPixMapContents(src.get(), dst.get()), 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(PixelOf(*dst, x, y), Coded(x, y));
      EXPECT_EQ(AlphaOf(*dst, x, y), x * 40 + y);
    }

  // A source without alpha leaves a destination that kept alpha opaque.
  auto plain = Make32(5, 3, [](int, int) { return Pixel{1, 2, 3, 4}; });
  ASSERT_EQ(HostCopyPixMapContents(plain.get(), dst.get()), 0);
  EXPECT_EQ(PixelOf(*dst, 4, 2), (Pixel{1, 2, 3, 4}));
  EXPECT_EQ(AlphaOf(*dst, 4, 2), 255);

  // Grey maps copy byte for byte.
  auto g1 = MakeGrey(3, 2, [](int x, int y) { return uint8_t(x + 3 * y); });
  auto g2 = MakeGrey(3, 2);
  ASSERT_EQ(HostCopyPixMapContents(g1.get(), g2.get()), 0);
  EXPECT_EQ(ByteOf(*g2, 2, 1), 5);

  // Refusals: another size, another format, a missing map; one map is a no-op.
  auto small = Make32(4, 3);
  EXPECT_EQ(HostCopyPixMapContents(src.get(), small.get()), paramErr);
  auto grey = MakeGrey(5, 3);
  EXPECT_EQ(HostCopyPixMapContents(src.get(), grey.get()), paramErr);
  EXPECT_EQ(HostCopyPixMapContents(nullptr, dst.get()), memFullErr);
  EXPECT_EQ(HostCopyPixMapContents(src.get(), src.get()), 0);
}

TEST_F(CopyServicesTest, RectangleCopiesClipScaleAndCarryAlphaWithinTheRectangle) {
  auto src = Make32(6, 6, Coded);
  SetAlpha(*src, [](int x, int) { return uint8_t(100 + x); });
  struct Case {
    const char* what;
    Rect from, to;
    int dx, dy;      // a destination pixel checked
    int sx, sy;      // the source pixel it holds
  } cases[] = {
      {"equal rectangles copy rows", {1, 2, 3, 5}, {0, 0, 2, 3}, 2, 1, 4, 2},
      {"clipped at the source's edge", {4, 4, 9, 9}, {0, 0, 2, 2}, 1, 1, 5, 5},
      {"doubled by the bit copy", {0, 0, 2, 2}, {2, 2, 6, 6}, 5, 5, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto dst = Make32(6, 6, [](int, int) { return Pixel{9, 9, 9, 9}; });
    SetAlpha(*dst, [](int, int) { return uint8_t(3); });
    ASSERT_EQ(HostCopyPixMapRect(src.get(), dst.get(), &c.from, &c.to), 0);
    const Pixel got = PixelOf(*dst, c.dx, c.dy), want = Coded(c.sx, c.sy);
    EXPECT_EQ(got[0], want[0]);
    EXPECT_EQ(got[1], want[1]);
    EXPECT_EQ(got[2], want[2]);
    EXPECT_EQ(AlphaOf(*dst, c.dx, c.dy), 100 + c.sx);
    EXPECT_EQ(PixelOf(*dst, 0, 5), (Pixel{9, 9, 9, 9})) << "outside the rectangle";
    EXPECT_EQ(AlphaOf(*dst, 0, 5), 3);
  }

  // Without source alpha the destination's alpha becomes 255 in the rectangle only.
  auto plain = Make32(6, 6, Coded);
  auto dst = Make32(6, 6);
  SetAlpha(*dst, [](int, int) { return uint8_t(3); });
  const Rect r{1, 1, 3, 3};
  ASSERT_EQ(HostCopyPixMapRect(plain.get(), dst.get(), &r, &r), 0);
  EXPECT_EQ(AlphaOf(*dst, 2, 2), 255);
  EXPECT_EQ(AlphaOf(*dst, 3, 3), 3);
  EXPECT_EQ(HostCopyPixMapRect(plain.get(), dst.get(), nullptr, &r), paramErr);

  // Within one map, overlapping rectangles copy as if read first.
  auto strip = Make32(5, 1, [](int x, int) { return Pixel{uint8_t(x), 0, 0, 0}; });
  const Rect left{0, 0, 1, 4}, right{0, 1, 1, 5};
  ASSERT_EQ(HostCopyPixMapRect(strip.get(), strip.get(), &left, &right), 0);
  for (int x = 1; x < 5; ++x) EXPECT_EQ(PixelOf(*strip, x, 0)[0], x - 1);
  // Scaled within one map: the same as from a separate map (shrunk to the
  // right, a copy that wrote as it read would read its own output).
  const auto tens = [](int x, int) { return Pixel{uint8_t(10 * (x + 1)), 0, 0, 0}; };
  auto row = Make32(5, 1, tens), apart = Make32(5, 1, tens), expected = Make32(5, 1, tens);
  const Rect all5{0, 0, 1, 5}, inner{0, 1, 1, 4};
  ASSERT_EQ(HostCopyPixMapRect(apart.get(), expected.get(), &all5, &inner), 0);
  ASSERT_EQ(HostCopyPixMapRect(row.get(), row.get(), &all5, &inner), 0);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelOf(*row, x, 0), PixelOf(*expected, x, 0)) << x;

  // Another depth goes through the bit copy's conversion: grey stays grey.
  auto greySource = MakeGrey(2, 2, [](int x, int) { return uint8_t(x ? 200 : 30); });
  auto colour = Make32(2, 2, [](int, int) { return Pixel{1, 2, 3, 4}; });
  const Rect square{0, 0, 2, 2};
  ASSERT_EQ(HostCopyPixMapRect(greySource.get(), colour.get(), &square, &square), 0);
  const Pixel dark = PixelOf(*colour, 0, 0), light = PixelOf(*colour, 1, 0);
  EXPECT_EQ(dark[0], dark[1]);
  EXPECT_EQ(dark[1], dark[2]);
  EXPECT_NE(dark[0], light[0]);

  // A destination in field mode receives the rows of its field only.
  auto frame = Make32(4, 4, [](int, int) { return Pixel{0, 0, 0, 0}; });
  auto two = Make32(4, 2, [](int, int) { return Pixel{50, 60, 70, 80}; });
  frame->SetFieldMode(kSecondField);
  const Rect all{0, 0, 2, 4}, half{0, 0, 1, 2};
  ASSERT_EQ(HostCopyPixMapRect(two.get(), frame.get(), &half, &all), 0);  // scaled: bit copy
  frame->SetFieldMode(kWholeFrame);
  EXPECT_EQ(PixelOf(*frame, 3, 1)[2], 70);
  EXPECT_EQ(PixelOf(*frame, 3, 3)[2], 70);
  EXPECT_EQ(PixelOf(*frame, 3, 0)[2], 0);
  EXPECT_EQ(PixelOf(*frame, 3, 2)[2], 0);
}

TEST_F(CopyServicesTest, PlanarCopiesMoveEveryPlaneAndReconcileChromaRectangles) {
  {
    PlanarCodec codec(kDVCNTSCCodecType);
    auto src = MakePlanar(
        8, 4, [](int x, int y) { return uint8_t(10 * y + x); },
        [](int x, int y) { return uint8_t(100 + 10 * y + x); },
        [](int x, int y) { return uint8_t(200 + 10 * y + x); });
    auto dst = MakePlanar(
        8, 4, [](int, int) { return uint8_t(1); }, [](int, int) { return uint8_t(2); },
        [](int, int) { return uint8_t(3); });
    ASSERT_EQ(HostCopyPixMapContents(src.get(), dst.get()), 0);
    EXPECT_EQ(PlaneByte(*dst, PlaneId::kY, 7, 3), 37);
    EXPECT_EQ(PlaneByte(*dst, PlaneId::kU, 1, 3), 131);
    EXPECT_EQ(PlaneByte(*dst, PlaneId::kV, 1, 2), 221);

    // Luma columns 0..3 onto 2..5: the chroma spans come to [0, 1) and
    // [1, 1); the longer starts at the plane's edge, so the shorter grows.
    auto dst2 = MakePlanar(
        8, 4, [](int, int) { return uint8_t(1); }, [](int, int) { return uint8_t(2); },
        [](int, int) { return uint8_t(3); });
    const Rect from{0, 0, 4, 3}, to{0, 2, 4, 5};
    ASSERT_EQ(HostCopyPixMapRect(src.get(), dst2.get(), &from, &to), 0);
    EXPECT_EQ(PlaneByte(*dst2, PlaneId::kY, 4, 1), 12);
    EXPECT_EQ(PlaneByte(*dst2, PlaneId::kU, 1, 1), 110);
    EXPECT_EQ(PlaneByte(*dst2, PlaneId::kU, 0, 1), 2);

    // Planar rectangles of different sizes are not scaled.
    const Rect big{0, 0, 4, 8};
    EXPECT_EQ(HostCopyPixMapRect(src.get(), dst2.get(), &from, &big), paramErr);
    auto rgb = Make32(8, 4);
    EXPECT_EQ(HostCopyPixMapContents(src.get(), rgb.get()), paramErr);
  }
  {
    PlanarCodec codec(kDVCPALCodecType);
    auto src = MakePlanar(
        4, 4, [](int x, int y) { return uint8_t(10 * y + x); },
        [](int x, int y) { return uint8_t(100 + 10 * y + x); },
        [](int x, int y) { return uint8_t(200 + 10 * y + x); });
    auto dst = MakePlanar(
        4, 4, [](int, int) { return uint8_t(1); }, [](int, int) { return uint8_t(2); },
        [](int, int) { return uint8_t(3); });
    const Rect from{2, 2, 4, 4}, to{0, 0, 2, 2};
    ASSERT_EQ(HostCopyPixMapRect(src.get(), dst.get(), &from, &to), 0);
    EXPECT_EQ(PlaneByte(*dst, PlaneId::kY, 1, 1), 33);
    EXPECT_EQ(PlaneByte(*dst, PlaneId::kU, 0, 0), 111);
    EXPECT_EQ(PlaneByte(*dst, PlaneId::kV, 0, 0), 211);
    EXPECT_EQ(PlaneByte(*dst, PlaneId::kU, 1, 1), 2);
  }
}

// Rows of a one-column grey map, as bytes.
std::vector<int> ColumnBytes(NLPixMap& m) {
  std::vector<int> out;
  const Rect b = m.GetBounds();
  for (int y = 0; y < b.bottom; ++y) out.push_back(ByteOf(m, 0, y));
  return out;
}

std::unique_ptr<NLPixMap> Column(std::vector<int> rows) {
  return MakeGrey(2, int(rows.size()), [rows](int, int y) { return uint8_t(rows[size_t(y)]); });
}

TEST_F(CopyServicesTest, DeinterlacingKeepsOneFieldAndRebuildsTheOther) {
  struct Case {
    int32_t flag;
    std::vector<int> in, out;
  } cases[] = {
      {1, {10, 99, 30, 77}, {10, 20, 30, 30}},
      {2, {10, 20, 30, 40}, {20, 20, 30, 40}},
      {1, {10, 99, 30, 77, 50}, {10, 20, 30, 40, 50}},
      {2, {10, 20, 31, 40, 50}, {20, 20, 30, 40, 50}},
      {1, {10}, {10}},
  };
  for (const Case& c : cases) {
    auto src = Column(c.in);
    auto dst = Column(std::vector<int>(c.in.size(), 0));
    ASSERT_EQ(HostDeinterlaceCopy(src.get(), dst.get(), c.flag), 0);
    EXPECT_EQ(ColumnBytes(*dst), c.out) << "flag " << c.flag << " into another map";
    ASSERT_EQ(HostDeinterlaceCopy(src.get(), src.get(), c.flag), 0);
    EXPECT_EQ(ColumnBytes(*src), c.out) << "flag " << c.flag << " in place";
  }

  // Alpha is de-interlaced alike; a map left in field mode ends in mode 0.
  auto src = Make32(1, 4);
  SetAlpha(*src, [](int, int y) { return uint8_t(y % 2 ? 0 : 100); });
  auto dst = Make32(1, 4);
  dst->SetFieldMode(kFirstField);
  ASSERT_EQ(HostDeinterlaceCopy(src.get(), dst.get(), 1), 0);
  EXPECT_EQ(dst->GetFieldMode(), kWholeFrame);
  EXPECT_EQ(AlphaOf(*dst, 0, 1), 100);
  EXPECT_EQ(AlphaOf(*dst, 0, 3), 100);
}

TEST_F(CopyServicesTest, FieldCopiesMoveTheRowsOfOneFieldOnly) {
  struct Case {
    int32_t from, to;
    std::vector<int> in, out;
    int32_t result;
  } cases[] = {
      {1, 2, {1, 2, 3, 4, 5}, {1, 1, 3, 3, 5}, 0},
      {2, 1, {1, 2, 3, 4, 5}, {2, 2, 4, 4, 5}, 0},  // field 2 has two rows of five
      {1, 1, {1, 2, 3}, {1, 2, 3}, 0},              // one map, one field: nothing
      {3, 1, {1, 2, 3}, {1, 2, 3}, paramErr},
      {1, 0, {1, 2, 3}, {1, 2, 3}, paramErr},
  };
  for (const Case& c : cases) {
    auto m = Column(c.in);
    EXPECT_EQ(HostCopyField(m.get(), m.get(), c.from, c.to), c.result);
    EXPECT_EQ(ColumnBytes(*m), c.out) << c.from << " -> " << c.to;
  }

  // Between maps, 32-bit words and alpha; a destination alpha stays opaque
  // in the field written when the source has none.
  auto src = Make32(2, 4, Coded);
  auto dst = Make32(2, 4, [](int, int) { return Pixel{0, 0, 0, 0}; });
  SetAlpha(*dst, [](int, int) { return uint8_t(9); });
  ASSERT_EQ(HostCopyField(src.get(), dst.get(), 2, 2), 0);
  EXPECT_EQ(PixelOf(*dst, 1, 3), Coded(1, 3));
  EXPECT_EQ(PixelOf(*dst, 1, 2), (Pixel{0, 0, 0, 0}));
  EXPECT_EQ(AlphaOf(*dst, 1, 3), 255);
  EXPECT_EQ(AlphaOf(*dst, 1, 2), 9);
  EXPECT_EQ(HostCopyField(nullptr, dst.get(), 1, 1), paramErr);
  auto other = Make32(2, 6);
  EXPECT_EQ(HostCopyField(src.get(), other.get(), 1, 1), paramErr);

  // 'N420' chroma rows alternate between the fields as luma rows do.
  PlanarCodec codec(kDVCPALCodecType);
  auto p = MakePlanar(
      4, 8, [](int, int y) { return uint8_t(y); }, [](int, int y) { return uint8_t(100 + y); },
      [](int, int y) { return uint8_t(200 + y); });
  ASSERT_EQ(HostCopyField(p.get(), p.get(), 1, 2), 0);
  EXPECT_EQ(PlaneByte(*p, PlaneId::kY, 0, 5), 4);
  EXPECT_EQ(PlaneByte(*p, PlaneId::kU, 1, 3), 102);
  EXPECT_EQ(PlaneByte(*p, PlaneId::kV, 1, 2), 202);
}

TEST_F(CopyServicesTest, TheFieldSwapGivesEachFieldTheOtherOnesInterpolation) {
  // Rows 10, 20, 30, 40: field 1 from field 2 is 20 (row 1 copied), 30
  // (the mean of 20 and 40); field 2 from field 1 is 20 (10 and 30), 30 (the
  // last row repeats the one above).
  const std::vector<int> in{10, 20, 30, 40}, want{20, 20, 30, 30};
  auto a = Column(in), b = Column({0, 0, 0, 0});
  ASSERT_EQ(HostSwapFieldDominance(a.get(), b.get()), 0);
  EXPECT_EQ(ColumnBytes(*b), want);
  auto same = Column(in);
  ASSERT_EQ(HostSwapFieldDominance(same.get(), same.get()), 0);
  EXPECT_EQ(ColumnBytes(*same), want);
  EXPECT_EQ(HostSwapFieldDominance(nullptr, b.get()), memFullErr);

  // A planar map swaps in place through a planar copy of itself.
  PlanarCodec codec(kDVCNTSCCodecType);
  auto planar = MakePlanar(
      4, 4, [&](int, int y) { return uint8_t(in[size_t(y)]); },
      [&](int, int y) { return uint8_t(in[size_t(y)] + 100); },
      [&](int, int y) { return uint8_t(in[size_t(y)] + 1); });
  ASSERT_EQ(HostSwapFieldDominance(planar.get(), planar.get()), 0);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(PlaneByte(*planar, PlaneId::kY, 3, y), want[size_t(y)]) << y;
    EXPECT_EQ(PlaneByte(*planar, PlaneId::kU, 0, y), want[size_t(y)] + 100) << y;
  }
}

TEST_F(CopyServicesTest, RectanglesBecomeFieldLinesByTheMapsFieldMode) {
  struct Case {
    int32_t mode;
    Rect in, out;
  } cases[] = {
      {kFirstField, {1, 0, 480, 720}, {1, 0, 240, 720}},
      {kSecondField, {1, 0, 480, 720}, {0, 0, 240, 720}},
      {kSecondField, {2, 5, 7, 9}, {1, 5, 3, 9}},
      {kFirstField, {-3, 0, -1, 4}, {-1, 0, 0, 4}},
      {kWholeFrame, {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  auto m = Make32(4, 4);
  for (const Case& c : cases) {
    m->SetFieldMode(c.mode);
    Rect out{};
    ASSERT_EQ(HostRectToFieldLines(m.get(), &c.in, &out), 0);
    EXPECT_EQ(out.top, c.out.top) << c.mode;
    EXPECT_EQ(out.bottom, c.out.bottom) << c.mode;
    EXPECT_EQ(out.left, c.out.left);
    EXPECT_EQ(out.right, c.out.right);
  }
  EXPECT_EQ(HostRectToFieldLines(m.get(), nullptr, nullptr), paramErr);
}

TEST_F(CopyServicesTest, TheMatrixResamplerTakesNearestPixelsFromEvenRows) {
  auto src = Make32(4, 4, Coded);
  auto dst = Make32(2, 2);
  ASSERT_EQ(MatrixResamplePixMap(dst.get(), src.get()), 0);
  EXPECT_EQ(PixelOf(*dst, 1, 1), Coded(2, 2));
  auto tall = Make32(1, 4);
  ASSERT_EQ(MatrixResamplePixMap(tall.get(), src.get()), 0);
  EXPECT_EQ(PixelOf(*tall, 0, 1), Coded(0, 0)) << "row 1 snaps to row 0";

  // Grey sources become 255 - value, weighted by their alpha (widened above 127).
  auto grey = MakeGrey(2, 2, [](int x, int) { return uint8_t(x ? 55 : 0); });
  SetAlpha(*grey, [](int x, int) { return uint8_t(x ? 128 : 255); });
  auto out = Make32(2, 2);
  ASSERT_EQ(MatrixResamplePixMap(out.get(), grey.get()), 0);
  EXPECT_EQ(PixelOf(*out, 0, 0)[1], 255);
  EXPECT_EQ(PixelOf(*out, 1, 0)[1], (129 * 200) >> 8);
  EXPECT_EQ(MatrixResamplePixMap(grey.get(), src.get()), paramErr);
}

}  // namespace
