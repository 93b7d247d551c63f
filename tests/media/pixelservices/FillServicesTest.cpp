// Fill, ramp, matte and channel services on 32-bit, 8-bit and planar maps,
// against pixels worked out by hand; every size a caller passes is checked.
#include "media/pixelservices/FillServices.h"

#include "media/MediaErrors.h"
#include "media/pixelservices/PixelServiceMaps.h"

namespace {

using namespace pixmaps;

// Runs each service on small maps and compares single pixels with hand-worked values, read back
// through Get for 32-bit maps, Byte for 8-bit maps and Y, U and V for planes. A Px lists blue,
// green, red, alpha, the reverse of the order in which colours are passed. Planar tests call
// OpenCodec before they make a map, since PlanarMap itself is told no format.
class FillServicesTest : public PixelServiceTest {};

// Record components hold 16 bits of which the high byte counts, so 0xFFFF gives 255 and a 0x4400
// further down gives 0x44.
const HostColorRecord kRed{kFormatCode32Bit, {0xFFFF, 0, 0}};  // Y 77, Cb 84, Cr 254

// An argument of -1 leaves its component alone. Colours given without an alpha also set byte 3 to
// 255, but only while the map has no alpha map, which the first two maps here tell apart.
TEST_F(FillServicesTest, FillColorWritesTheGivenComponentsAndTheAlpha) {
  auto m = Map(2, 2);
  PaintAll(*m, {1, 2, 3, 4});
  ASSERT_EQ(HostFillColor(m.get(), 255, 0, 0, -1), noErr);
  EXPECT_EQ(Get(*m, 1, 1), (Px{0, 0, 255, 255})) << "opaque red, 0xFFFF0000";

  // With an alpha map, byte 3 and the alpha map are left.
  auto held = Map(2, 2);
  PaintAll(*held, {1, 2, 3, 4});
  FillBytes(AlphaOf(*held), 77);
  ASSERT_EQ(HostFillColor(held.get(), 255, 0, 0, -1), noErr);
  EXPECT_EQ(Get(*held, 0, 0), (Px{0, 0, 255, 4}));
  EXPECT_EQ(Byte(AlphaOf(*held), 0, 0), 77);

  // Alpha alone: colours kept, byte 3 and a new alpha map set.
  ASSERT_EQ(HostFillColor(m.get(), -1, -1, -1, 128), noErr);
  EXPECT_EQ(Get(*m, 0, 1), (Px{0, 0, 255, 128}));
  ASSERT_NE(m->GetAlphaMap(kAlphaOnlyValid), nullptr);
  EXPECT_EQ(Byte(*m->GetAlphaMap(kAlphaOnlyValid), 1, 1), 128);

  // One component.
  ASSERT_EQ(HostFillColor(m.get(), -1, 9, -1, -1), noErr);
  // Byte 3 stays 128 instead of turning 255, because the call before gave this map an alpha map.
  EXPECT_EQ(Get(*m, 1, 0), (Px{0, 9, 255, 128}));

  auto grey = Map(3, 1, 8);
  ASSERT_EQ(HostFillColor(grey.get(), -1, -1, -1, 33), noErr);
  EXPECT_EQ(Byte(*grey, 2, 0), 33);
  auto bits = Map(8, 1, 1);
  EXPECT_EQ(HostFillColor(bits.get(), 1, 1, 1, 1), noErr);
  EXPECT_EQ(HostFillColor(nullptr, 1, 1, 1, 1), memFullErr);
}

TEST_F(FillServicesTest, FillColorOnPlanarMapsFillsEachGivenPlane) {
  OpenCodec(kPlanarFormatN420);
  auto m = PlanarMap(6, 4, 50, 60, 70);
  ASSERT_EQ(HostFillColor(m.get(), 16, -1, 200, -1), noErr);
  EXPECT_EQ(Y(*m, 5, 3), 16);
  EXPECT_EQ(U(*m, 2, 1), 60);
  EXPECT_EQ(V(*m, 2, 1), 200);
}

// Luma is filled over exactly the given pixels, while the chroma edges are rounded to a coarser
// grid: in the first format only columns are divided, by 4, in the second both directions, by 2.
// Columns 3..5 thus give (3 + 2) >> 2 = 1 and (5 + 2) >> 2 = 1, an empty span, and the old chroma
// stays.
TEST_F(FillServicesTest, FillRectConvertsTheColourAndScalesTheChromaRectangle) {
  struct Case {
    OSType format;
    Rect rect;  // top, left, bottom, right
    int chromaFrom, chromaTo, chromaRowFrom, chromaRowTo;
  } cases[] = {
      {kPlanarFormatN411, {0, 1, 2, 7}, 0, 2, 0, 2},  // (1 + 2) >> 2 .. (7 + 2) >> 2
      {kPlanarFormatN411, {1, 3, 2, 5}, 1, 1, 1, 2},  // no whole chroma byte
      {kPlanarFormatN420, {1, 1, 3, 3}, 1, 2, 1, 2},  // (v + 1) >> 1 on every side
      {kPlanarFormatN420, {-5, -5, 30, 30}, 0, 4, 0, 2},  // clipped to the map
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top);
    // Opened anew for each case and before its map, because the two formats divide the chroma
    // planes differently.
    OpenCodec(c.format);
    const bool n411 = c.format == kPlanarFormatN411;
    auto m = PlanarMap(8, 4, 0, 0, 0);
    ASSERT_EQ(HostFillRect(m.get(), &kRed, &c.rect), noErr);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool inside = x >= c.rect.left && x < c.rect.right && y >= c.rect.top &&
                            y < c.rect.bottom;
        EXPECT_EQ(Y(*m, x, y), inside ? 77 : 0) << x << "," << y;
      }
    const int cw = n411 ? 2 : 4, ch = n411 ? 4 : 2;
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x) {
        const bool inside =
            x >= c.chromaFrom && x < c.chromaTo && y >= c.chromaRowFrom && y < c.chromaRowTo;
        EXPECT_EQ(U(*m, x, y), inside ? 84 : 0) << x << "," << y;
        EXPECT_EQ(V(*m, x, y), inside ? 254 : 0) << x << "," << y;
      }
  }
}

TEST_F(FillServicesTest, FillRectOn32And8BitMaps) {
  auto m = Map(3, 2);
  const Rect r{0, 1, 1, 9};
  ASSERT_EQ(HostFillRect(m.get(), &kRed, &r), noErr);
  EXPECT_EQ(Get(*m, 0, 0), (Px{0, 0, 0, 0}));
  EXPECT_EQ(Get(*m, 2, 0), (Px{0, 0, 255, 255}));
  EXPECT_EQ(Get(*m, 2, 1), (Px{0, 0, 0, 0}));
  // A planar record is converted to RGB.
  OpenCodec(kPlanarFormatN411);
  const HostColorRecord ycc{kPlanarFormatN411, {77 << 8, 84 << 8, 254 << 8}};
  ASSERT_EQ(HostFillRect(m.get(), &ycc, &r), noErr);
  // The way through Y, Cb and Cr does not lead back exactly: the 77, 84, 254 that kRed turns into
  // on a planar map give red 250, green 4 and blue 1.
  EXPECT_EQ(Get(*m, 1, 0), (Px{1, 4, 250, 255}));
  // 8-bit maps take a format-3 record only.
  auto grey = Map(3, 1, 8);
  const HostColorRecord value{kFormatCode8Bit, {0x4400, 0, 0}};
  ASSERT_EQ(HostFillRect(grey.get(), &value, &r), noErr);
  EXPECT_EQ(Byte(*grey, 1, 0), 0x44);
  EXPECT_EQ(HostFillRect(grey.get(), &kRed, &r), paramErr);
  EXPECT_EQ(HostFillRect(grey.get(), nullptr, &r), paramErr);
}

// Modes 0 and 1 run along the row, 2 and 3 down the column, the odd one of each pair reversed. The
// corner modes equal the larger of one horizontal and one vertical ramp: in mode 4, column 1 of
// row 2 is max(100, 200) = 200.
TEST_F(FillServicesTest, AlphaRampsByMode) {
  // start 0, end 200 over 3 x 3; rows of the expected map.
  struct Case {
    int mode;
    uint8_t v[3][3];
  } cases[] = {
      {0, {{0, 100, 200}, {0, 100, 200}, {0, 100, 200}}},
      {1, {{200, 100, 0}, {200, 100, 0}, {200, 100, 0}}},
      {2, {{0, 0, 0}, {100, 100, 100}, {200, 200, 200}}},
      {3, {{200, 200, 200}, {100, 100, 100}, {0, 0, 0}}},
      {4, {{0, 100, 200}, {100, 100, 200}, {200, 200, 200}}},
      {5, {{200, 200, 200}, {200, 100, 100}, {200, 100, 0}}},
      {6, {{200, 200, 200}, {100, 100, 200}, {0, 100, 200}}},
      {7, {{200, 100, 0}, {200, 100, 100}, {200, 200, 200}}},
  };
  for (const Case& c : cases) {
    auto m = Map(5, 5, 8);
    // The ramp is merged into what the map holds, so the bytes must start at 0 for the ramp values
    // to appear unchanged.
    FillBytes(*m, 0);
    const Rect r{1, 1, 4, 4};
    ASSERT_EQ(HostFillAlphaRamp(m.get(), &r, 0, 200, c.mode), noErr);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(Byte(*m, x + 1, y + 1), c.v[y][x]) << "mode " << c.mode << " at " << x << "," << y;
    EXPECT_EQ(Byte(*m, 0, 0), 0);
    EXPECT_EQ(Byte(*m, 4, 4), 0);
  }
}

TEST_F(FillServicesTest, AlphaRampsMergeAsTheUnionOfCoverages) {
  auto m = Map(256, 2, 8);
  FillBytes(*m, 0);
  const Rect all{0, 0, 2, 256};
  ASSERT_EQ(HostFillAlphaRamp(m.get(), &all, 0, 255, 0), noErr);
  for (int x : {0, 1, 2, 128, 254, 255}) EXPECT_EQ(Byte(*m, x, 1), x);
  FillBytes(*m, 255);
  ASSERT_EQ(HostFillAlphaRamp(m.get(), &all, 0, 255, 0), noErr);
  // A full pixel stays full. Taken literally, the formula below gives 255 - (255 x 7 >> 8) + 7 =
  // 256 here, which would wrap to 0 in a byte.
  EXPECT_EQ(Byte(*m, 7, 0), 255);
  FillBytes(*m, 100);  // 100 - (100 x 100 >> 8) + 100
  ASSERT_EQ(HostFillAlphaRamp(m.get(), &all, 100, 100, 2), noErr);
  EXPECT_EQ(Byte(*m, 9, 1), 161);
  // Bad modes and formats write nothing.
  FillBytes(*m, 5);
  EXPECT_EQ(HostFillAlphaRamp(m.get(), &all, 0, 255, 8), paramErr);
  EXPECT_EQ(HostFillAlphaRamp(m.get(), &all, 0, 255, -1), paramErr);
  EXPECT_EQ(Byte(*m, 200, 1), 5);
  auto rgb = Map(4, 4);
  EXPECT_EQ(HostFillAlphaRamp(rgb.get(), &all, 0, 255, 0), paramErr);
  // Values clamp to 0..255.
  ASSERT_EQ(HostFillAlphaRamp(m.get(), &all, 900, 900, 0), noErr);
  EXPECT_EQ(Byte(*m, 3, 0), 255);
}

TEST_F(FillServicesTest, InvertingTwiceRestoresTheMap) {
  auto m = Map(3, 2);
  PaintAll(*m, {0x12, 0x34, 0x56, 0x78});
  ASSERT_EQ(HostInvertPixMap(m.get()), noErr);
  EXPECT_EQ(Get(*m, 2, 1), (Px{0xED, 0xCB, 0xA9, 0x87}));
  ASSERT_EQ(HostInvertPixMap(m.get()), noErr);
  EXPECT_EQ(Get(*m, 2, 1), (Px{0x12, 0x34, 0x56, 0x78}));
  auto grey = Map(5, 1, 8);
  FillBytes(*grey, 0x0F);
  ASSERT_EQ(HostInvertPixMap(grey.get()), noErr);
  EXPECT_EQ(Byte(*grey, 4, 0), 0xF0);
  OpenCodec(kPlanarFormatN411);
  auto planar = PlanarMap(4, 1, 1, 2, 3);
  EXPECT_EQ(HostInvertPixMap(planar.get()), paramErr);
}

// A matte byte is widened so that 255 multiplies by 256 and leaves a value whole, where 200 x 255
// >> 8 would give 199. With the invert flag 100 counts as 155, widened 156, and 200 x 156 >> 8 =
// 121.
TEST_F(FillServicesTest, MultiplyingByAMatte) {
  struct Case {
    uint8_t m;
    bool invert;
    uint8_t out;
  } cases[] = {{255, false, 200}, {100, false, 78}, {100, true, 121}, {0, false, 0}};
  for (const Case& c : cases) {
    auto grey = Map(1, 1, 8), rgb = Map(1, 1), matte = Map(1, 1, 8);
    FillBytes(*grey, 200);
    PaintAll(*rgb, {200, 200, 200, 200});
    FillBytes(*matte, c.m);
    ASSERT_EQ(HostMultiplyByMatte(matte.get(), grey.get(), c.invert), noErr);
    ASSERT_EQ(HostMultiplyByMatte(matte.get(), rgb.get(), c.invert), noErr);
    EXPECT_EQ(Byte(*grey, 0, 0), c.out) << int(c.m);
    EXPECT_EQ(Get(*rgb, 0, 0), (Px{c.out, c.out, c.out, 0})) << int(c.m);
  }
  // The map's own alpha serves, and is gone afterwards: premultiplied.
  auto own = Map(1, 1);
  PaintAll(*own, {200, 100, 50, 0});
  FillBytes(AlphaOf(*own), 128);
  ASSERT_EQ(HostMultiplyByMatte(nullptr, own.get(), 0), noErr);
  EXPECT_EQ(Get(*own, 0, 0), (Px{100, 50, 25, 0}));
  // Had the alpha map stayed, the next call without a matte would multiply the same pixels again
  // and darken them.
  EXPECT_EQ(own->GetAlphaMap(kAlphaOnlyValid), nullptr);
  // Neither matte nor alpha: nothing, or black when inverted.
  ASSERT_EQ(HostMultiplyByMatte(nullptr, own.get(), 0), noErr);
  EXPECT_EQ(Get(*own, 0, 0), (Px{100, 50, 25, 0}));
  ASSERT_EQ(HostMultiplyByMatte(nullptr, own.get(), 1), noErr);
  EXPECT_EQ(Get(*own, 0, 0), (Px{0, 0, 0, 255}));
  // The matte has the map's size.
  auto big = Map(2, 1, 8);
  EXPECT_EQ(HostMultiplyByMatte(big.get(), own.get(), 0), paramErr);
}

TEST_F(FillServicesTest, MultiplyingAPlanarMapByAMatte) {
  OpenCodec(kPlanarFormatN411);
  auto m = PlanarMap(4, 1, 200, 228, 28);
  auto matte = Map(4, 1, 8);
  const uint8_t v[4] = {255, 255, 0, 0};
  for (int x = 0; x < 4; ++x) *At(*matte, x, 0) = v[x];
  // Four luma pixels share one chroma sample here, so chroma uses the rounded mean of their matte
  // bytes, 510 / 4 = 127.5, taken as 128. It shrinks towards 128, the neutral value, and not
  // towards 0.
  ASSERT_EQ(HostMultiplyByMatte(matte.get(), m.get(), 0), noErr);
  EXPECT_EQ(Y(*m, 0, 0), 200);
  EXPECT_EQ(Y(*m, 3, 0), 1) << "Y is kept in 1..254";
  EXPECT_EQ(U(*m, 0, 0), 178);  // M = 128, widened 129: (100 x 129 >> 8) + 128
  // 28 lies 100 below neutral, and -100 x 129 >> 8 rounds down to -51, giving 77; truncating
  // towards zero would give 78.
  EXPECT_EQ(V(*m, 0, 0), 77);
  auto planar = PlanarMap(4, 1, 0, 0, 0);
  ASSERT_EQ(HostMultiplyByMatte(nullptr, planar.get(), 1), noErr);
  EXPECT_EQ(Y(*planar, 2, 0), 1);
  EXPECT_EQ(U(*planar, 0, 0), 128);
}

// Source byte b holds 10 x (b + 1), and only the byte with the same place may change in the
// destination. Numbers 4 to 6 reach the same bytes as 1 to 3, and 0 reaches alpha.
TEST_F(FillServicesTest, ChannelNumbersNameComponentsInTheBGRAPixels) {
  struct Case {
    int32_t channel;
    int byte;  // where the component lies in B, G, R, A
  } cases[] = {{0, 3}, {1, 2}, {2, 1}, {3, 0}, {4, 2}, {5, 1}, {6, 0}};
  for (const Case& c : cases) {
    auto src = Map(2, 1), dst = Map(3, 2);
    PaintAll(*src, {10, 20, 30, 40});
    PaintAll(*dst, {0, 0, 0, 0});
    ASSERT_EQ(HostCopyChannel(src.get(), c.channel, dst.get()), noErr);
    Px want{0, 0, 0, 0};
    want[size_t(c.byte)] = uint8_t(10 * (c.byte + 1));
    EXPECT_EQ(Get(*dst, 1, 0), want) << "channel " << c.channel;
    EXPECT_EQ(Get(*dst, 2, 0), (Px{0, 0, 0, 0})) << "only the source's width";
  }
  // An 8-bit source writes its inverted bytes.
  auto grey = Map(1, 1, 8), dst = Map(1, 1);
  FillBytes(*grey, 0x0F);
  PaintAll(*dst, {0, 0, 0, 0});
  ASSERT_EQ(HostCopyChannel(grey.get(), 1, dst.get()), noErr);
  EXPECT_EQ(Get(*dst, 0, 0), (Px{0, 0, 0xF0, 0}));
  // Channels beyond 6 and destinations that cannot hold the source.
  auto src = Map(2, 2), small = Map(1, 2), eight = Map(2, 2, 8);
  EXPECT_EQ(HostCopyChannel(src.get(), 7, dst.get()), paramErr);
  EXPECT_EQ(HostCopyChannel(src.get(), -1, dst.get()), paramErr);
  EXPECT_EQ(HostCopyChannel(src.get(), 1, small.get()), paramErr);
  EXPECT_EQ(HostCopyChannel(src.get(), 1, eight.get()), paramErr);
}

// The matte weighs the colour against the source: 128, widened 129, gives 100 + (155 x 129 >> 8) =
// 178 for red and 100 + (-100 x 129 >> 8) = 49 for the other two. At matte 0 the source pixel
// comes through whole, its byte 3 included.
TEST_F(FillServicesTest, TintingThroughAMatte) {
  auto src = Map(3, 1), dst = Map(3, 1), matte = Map(3, 1, 8);
  PaintAll(*src, {100, 100, 100, 9});
  const uint8_t m[3] = {0, 255, 128};
  for (int x = 0; x < 3; ++x) *At(*matte, x, 0) = m[x];
  ASSERT_EQ(HostTintThroughMatte(src.get(), dst.get(), matte.get(), &kRed, 0), noErr);
  EXPECT_EQ(Get(*dst, 0, 0), (Px{100, 100, 100, 9}));
  EXPECT_EQ(Get(*dst, 1, 0), (Px{0, 0, 255, 0}));
  EXPECT_EQ(Get(*dst, 2, 0), (Px{49, 49, 178, 0}));
  // Over a source with alpha, the matte is the colour's alpha:
  // m' 129, a = (127 x 255) >> 8 = 126, outA' 192.
  FillBytes(AlphaOf(*src), 255);
  ASSERT_EQ(HostTintThroughMatte(src.get(), dst.get(), matte.get(), &kRed, 1), noErr);
  EXPECT_EQ(Get(*dst, 2, 0), (Px{32, 32, 203, 0}));
  EXPECT_EQ(Byte(*dst->GetAlphaMap(kAlphaOnlyValid), 2, 0), 191);
  EXPECT_EQ(Byte(*dst->GetAlphaMap(kAlphaOnlyValid), 0, 0), 255);
  auto small = Map(2, 1, 8);
  EXPECT_EQ(HostTintThroughMatte(src.get(), dst.get(), small.get(), &kRed, 0), paramErr);
}

TEST_F(FillServicesTest, TintingAPlanarMapThroughAMatte) {
  OpenCodec(kPlanarFormatN411);
  auto src = PlanarMap(4, 1, 100, 128, 128), dst = PlanarMap(4, 1, 0, 0, 0);
  auto matte = Map(4, 1, 8);
  const uint8_t m[4] = {255, 255, 128, 0};
  for (int x = 0; x < 4; ++x) *At(*matte, x, 0) = m[x];
  ASSERT_EQ(HostTintThroughMatte(src.get(), dst.get(), matte.get(), &kRed, 0), noErr);
  const uint8_t y[4] = {77, 77, 88, 100};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(Y(*dst, x, 0), y[x]) << x;
  // The chroma weight is the rounded mean of the four matte bytes, 638 / 4 = 159.5. That gives 128
  // + (-44 x 161 >> 8) = 100 for U and 128 + (126 x 161 >> 8) = 207 for V.
  EXPECT_EQ(U(*dst, 0, 0), 100);  // M 160, widened 161
  EXPECT_EQ(V(*dst, 0, 0), 207);
}

// The matte chooses between the two sources: 0 shows a, 255 shows b, and 51, a fifth of 255, moves
// the colour a fifth of the way, from 10 towards 110 to 30. Byte 3 of the result is b's in each
// case.
TEST_F(FillServicesTest, CopyingThroughAMatte) {
  auto a = Map(2, 1), b = Map(2, 1), matte = Map(2, 1, 8), dst = Map(2, 1);
  Put(*a, 0, 0, {10, 20, 30, 40});
  Put(*a, 1, 0, {10, 20, 30, 204});
  Put(*b, 0, 0, {110, 120, 130, 140});
  Put(*b, 1, 0, {110, 120, 130, 141});
  struct Case {
    uint8_t m;
    Px out;
  } cases[] = {{255, {110, 120, 130, 140}}, {0, {10, 20, 30, 140}}, {51, {30, 40, 50, 140}}};
  for (const Case& c : cases) {
    FillBytes(*matte, c.m);
    ASSERT_EQ(HostCopyThroughMatte(a.get(), b.get(), matte.get(), dst.get(), 0, 0, nullptr), noErr);
    EXPECT_EQ(Get(*dst, 0, 0), c.out) << int(c.m);
  }
  // Without a matte a's alpha decides: 255 keeps a, 0 takes b, 204 weighs
  // b by 51 as a matte of 51 does.
  Put(*a, 0, 0, {10, 20, 30, 0});
  ASSERT_EQ(HostCopyThroughMatte(a.get(), b.get(), nullptr, dst.get(), 0, 0, nullptr), noErr);
  EXPECT_EQ(Get(*dst, 0, 0), (Px{110, 120, 130, 140}));
  EXPECT_EQ(Get(*dst, 1, 0), (Px{30, 40, 50, 141}));
  Put(*a, 0, 0, {10, 20, 30, 255});
  ASSERT_EQ(HostCopyThroughMatte(a.get(), b.get(), nullptr, dst.get(), 0, 0, nullptr), noErr);
  EXPECT_EQ(Get(*dst, 0, 0), (Px{10, 20, 30, 140}));
}

// The point moves the whole result, and all of it must fit: 2 x 2 pixels at column 2, row 1 just
// reach the right edge of the 4 x 4 map. The second source and the matte must also match the size
// of the first.
TEST_F(FillServicesTest, CopyingThroughAMatteStaysInsideTheDestination) {
  auto a = Map(2, 2), b = Map(2, 2), big = Map(4, 4);
  // Byte 3 of a is 255, so a's colours win without a matte, and the 2 in byte 3 of the results is
  // b's.
  PaintAll(*a, {1, 1, 1, 255});
  PaintAll(*b, {2, 2, 2, 2});
  PaintAll(*big, {0, 0, 0, 0});
  const Point at{1, 2};  // v, h
  ASSERT_EQ(HostCopyThroughMatte(a.get(), b.get(), nullptr, big.get(), 0, 0, &at), noErr);
  EXPECT_EQ(Get(*big, 2, 1), (Px{1, 1, 1, 2}));
  EXPECT_EQ(Get(*big, 3, 2), (Px{1, 1, 1, 2}));
  EXPECT_EQ(Get(*big, 1, 1), (Px{0, 0, 0, 0}));
  for (Point p : {Point{3, 3}, Point{0, -1}, Point{-1, 0}}) {
    EXPECT_EQ(HostCopyThroughMatte(a.get(), b.get(), nullptr, big.get(), 0, 0, &p), paramErr);
  }
  auto smallB = Map(1, 2), matte = Map(1, 1, 8);
  EXPECT_EQ(HostCopyThroughMatte(a.get(), smallB.get(), nullptr, big.get(), 0, 0, nullptr),
            paramErr);
  EXPECT_EQ(HostCopyThroughMatte(a.get(), b.get(), matte.get(), big.get(), 0, 0, nullptr),
            paramErr);
}

}  // namespace
