// Compositing and mixing services: 'over' with every combination of alpha
// maps in 32-bit and planar maps, role exchange, blends through masks,
// cross-mixes, mixes with a colour and alpha scaling, against pixels worked
// out by hand from the arithmetic of each service.
#include "media/pixelservices/CompositeServices.h"

#include "media/MediaErrors.h"
#include "media/pixelservices/PixelServiceMaps.h"
#include "media/pixelservices/PixelServiceMaps.h"
#include "toolbox/ComponentRegistry.h"

namespace {

using namespace pixmaps;

// HostCompositeOver and HostBlendThroughMask choose which map to write and report it through
// holder: 1 for the first argument, 2 for the second. The tests therefore check holder as well as
// the pixels. A plain Map counts as opaque until AlphaOf is used on it, so tests that need an
// opaque map look at it through GetAlphaMap(kAlphaOnlyValid), which gives null when there is no
// alpha.
class CompositeServicesTest : public PixelServiceTest {};

// One pixel of 'over': destination and source values with their alphas, then the expected result.
// A primed alpha is widened by one above 127, so 128 weighs 129 and 255 weighs 256, while 60 stays
// 60.
struct OverCase {
  uint8_t d, ad, s, as;
  // First row: outA' = 129 + 129 - (129 x 129 >> 8) = 193, and the colour is (200 x 129 + (100 x
  // 129 x 127 >> 8)) / 193 = 166. The stored alpha is outA' less one.
  uint8_t out, outAlpha;
};
// Worked from the 'over' rules: as 0 keeps; as 255 or ad 0 takes the
// source; an opaque destination mixes by as'; otherwise the general form.
const OverCase kOver[] = {
    {100, 128, 200, 128, 166, 192},  // both 128: outA' 193, stored 192
    {0, 255, 200, 128, 100, 255},    {200, 255, 0, 128, 99, 255},  // arithmetic shift
    {50, 0, 90, 100, 90, 100},       {10, 60, 250, 200, 235, 213},
    {250, 200, 10, 30, 214, 207},    {77, 90, 10, 0, 77, 90},      {1, 90, 222, 255, 222, 255},
};

TEST_F(CompositeServicesTest, OverWithBothAlphasFollowsTheWorkedPixels32Bit) {
  const int n = int(std::size(kOver));
  auto dst = Map(n, 1), src = Map(n, 1);
  for (int x = 0; x < n; ++x) {
    const OverCase& c = kOver[x];
    // Only byte 0 is compared with the table. Byte 3 starts at 9 so that the later check for 0 can
    // tell a written pixel from one left alone.
    Put(*dst, x, 0, {c.d, uint8_t(c.d + 1), uint8_t(c.d + 2), 9});
    Put(*src, x, 0, {c.s, uint8_t(c.s + 1), uint8_t(c.s + 2), 9});
    *At(AlphaOf(*dst), x, 0) = c.ad;
    *At(AlphaOf(*src), x, 0) = c.as;
  }
  int16_t holder = 0;
  ASSERT_EQ(HostCompositeOver(dst.get(), src.get(), &holder), noErr);
  EXPECT_EQ(holder, 1);
  for (int x = 0; x < n; ++x) {
    const OverCase& c = kOver[x];
    SCOPED_TRACE(x);
    EXPECT_EQ(Get(*dst, x, 0)[0], c.out);
    EXPECT_EQ(Byte(*dst->GetAlphaMap(kAlphaOnlyValid), x, 0), c.outAlpha);
    // With a source alpha of 0 the pixel is kept, so its byte 3 is left out of this check.
    if (c.as != 0) {
      EXPECT_EQ(Get(*dst, x, 0)[3], 0) << "written pixels keep alpha in the map only";
    }
  }
}

TEST_F(CompositeServicesTest, OverWithBothAlphasInPlanarMapsMixesYPerPixelAndChromaPerGroup) {
  for (OSType format : {kPlanarFormatN411, kPlanarFormatN420}) {
    SCOPED_TRACE(format == kPlanarFormatN411 ? "N411" : "N420");
    // The codec has to match the format of the maps built below, so it is opened again on each
    // pass.
    OpenCodec(format);
    const bool n411 = format == kPlanarFormatN411;
    // One chroma group: four pixels of a row, or a 2 x 2 block.
    const int w = n411 ? 4 : 2, h = n411 ? 1 : 2;
    auto dst = PlanarMap(w, h, 100, 100, 200), src = PlanarMap(w, h, 200, 200, 40);
    const uint8_t as[4] = {128, 128, 60, 0}, ad[4] = {128, 128, 200, 255};
    const uint8_t dY[4] = {100, 100, 16, 50}, sY[4] = {200, 200, 235, 90};
    // The same four pixels form one group in either format, along a row or as a block, so a single
    // set of expected values serves both.
    for (int i = 0; i < 4; ++i) {
      const int x = n411 ? i : i % 2, y = n411 ? 0 : i / 2;
      Y(*dst, x, y) = dY[i];
      Y(*src, x, y) = sY[i];
      *At(AlphaOf(*dst), x, y) = ad[i];
      *At(AlphaOf(*src), x, y) = as[i];
    }
    int16_t holder = 0;
    ASSERT_EQ(HostCompositeOver(dst.get(), src.get(), &holder), noErr);
    // Third pixel: weights 60 and 201 give outA' = 261 - (60 x 201 >> 8) = 214, stored as 213, and
    // Y = (235 x 60 + (16 x 201 x 196 >> 8)) / 214 = 77. The fourth has source alpha 0 and keeps
    // its Y and alpha.
    const uint8_t wantY[4] = {166, 166, 77, 50}, wantA[4] = {192, 192, 213, 255};
    for (int i = 0; i < 4; ++i) {
      const int x = n411 ? i : i % 2, y = n411 ? 0 : i / 2;
      EXPECT_EQ(Y(*dst, x, y), wantY[i]) << i;
      EXPECT_EQ(Byte(AlphaOf(*dst), x, y), wantA[i]) << i;
    }
    // Group alphas (sum + 2) >> 2: As 79, Ad 178.
    EXPECT_EQ(U(*dst, 0, 0), 138);
    // Chroma is mixed as an offset from 128. As 79 stays and Ad 178 widens to 179, so outA' = 79 +
    // 179 - 55 = 203. For V the offsets are -88 and 72: (-88 x 79 + 72 x 179 x 177 / 256) / 203 is
    // 9 after truncation, giving 137.
    EXPECT_EQ(V(*dst, 0, 0), 137);
  }
}

TEST_F(CompositeServicesTest, ARaggedPlanarEdgeIsProcessedAsAWholeGroup) {
  OpenCodec(kPlanarFormatN411);
  // Six pixels: the second group has two pixels inside the map.
  auto dst = PlanarMap(6, 1, 50, 60, 70), src = PlanarMap(6, 1, 150, 160, 170);
  // An opaque destination leaves the source alpha as the sole weight: 0 keeps the first group,
  // while the two 255s set below replace the second.
  FillBytes(AlphaOf(*dst), 255);
  FillBytes(AlphaOf(*src), 0);
  *At(AlphaOf(*src), 4, 0) = 255;
  *At(AlphaOf(*src), 5, 0) = 255;
  // The plane rows hold a byte for the ragged group (rows are whole words).
  U(*dst, 1, 0) = 60, V(*dst, 1, 0) = 70, U(*src, 1, 0) = 160, V(*src, 1, 0) = 170;
  ASSERT_EQ(HostCompositeOver(dst.get(), src.get(), nullptr), noErr);
  EXPECT_EQ(Y(*dst, 3, 0), 50);
  EXPECT_EQ(Y(*dst, 4, 0), 150);
  EXPECT_EQ(Y(*dst, 5, 0), 150);
  EXPECT_EQ(U(*dst, 0, 0), 60);
  // If the two absent pixels were averaged in as alpha 0, the group weight would be (255 + 255 +
  // 2) >> 2 = 128 and U would stop at 60 + (100 x 129 >> 8) = 110.
  EXPECT_EQ(U(*dst, 1, 0), 160) << "the ragged group's chroma follows its two pixels";
  EXPECT_EQ(V(*dst, 1, 0), 170);
}

TEST_F(CompositeServicesTest, ALargerSourceHoldsTheSameResult) {
  // The source strictly larger both ways is written; the numbers are those
  // of the destination written.
  auto small = Map(4, 3), large = Map(8, 6);
  PaintAll(*small, {100, 100, 100, 0});
  PaintAll(*large, {200, 200, 200, 0});
  FillBytes(AlphaOf(*small), 128);
  FillBytes(AlphaOf(*large), 128);
  int16_t holder = 0;
  ASSERT_EQ(HostCompositeOver(small.get(), large.get(), &holder), noErr);
  EXPECT_EQ(holder, 2);
  // The result lands in the source map, but the source must still lie on top. Swapping the two
  // maps without also reversing the formula would give 133, the value of the opposite order
  // checked below.
  EXPECT_EQ(Get(*large, 3, 2)[0], 166);
  EXPECT_EQ(Byte(AlphaOf(*large), 3, 2), 192);
  EXPECT_EQ(Get(*large, 4, 2)[0], 200) << "outside the overlap nothing changes";
  EXPECT_EQ(Get(*small, 0, 0)[0], 100);

  auto a = Map(4, 3), b = Map(8, 6);
  PaintAll(*a, {100, 100, 100, 0});
  PaintAll(*b, {200, 200, 200, 0});
  FillBytes(AlphaOf(*a), 128);
  FillBytes(AlphaOf(*b), 128);
  ASSERT_EQ(HostCompositeOver(b.get(), a.get(), &holder), noErr);
  EXPECT_EQ(holder, 1);
  // (100 x 129 + (200 x 129 x 127 >> 8)) / 193 = 133. Here the destination is the larger map, so
  // it is written in place and holder stays 1.
  EXPECT_EQ(Get(*b, 0, 0)[0], 133);  // 100 over 200 at 128 each
}

TEST_F(CompositeServicesTest, AnOpaqueSourceOverADestinationWithAlphaGivesTheSource) {
  auto dst = Map(3, 1), src = Map(3, 1);
  PaintAll(*dst, {10, 20, 30, 0});
  PaintAll(*src, {200, 210, 220, 0});
  // The pointer is kept so that the end of the test can tell the same alpha map from a replacement
  // with equal bytes.
  NLPixMap* held = &AlphaOf(*dst);
  *At(*held, 0, 0) = 0;
  *At(*held, 1, 0) = 128;
  *At(*held, 2, 0) = 255;
  ASSERT_EQ(HostCompositeOver(dst.get(), src.get(), nullptr), noErr);
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(Get(*dst, x, 0), (Px{200, 210, 220, 0})) << x;
    EXPECT_EQ(Byte(*held, x, 0), 255) << x;
  }
  EXPECT_EQ(dst->GetAlphaMap(kAlphaOnlyValid), held) << "the destination keeps its alpha map";
  EXPECT_EQ(src->GetAlphaMap(kAlphaOnlyValid), nullptr) << "the source is not given one";
}

TEST_F(CompositeServicesTest, ASourceWithAlphaOverAnOpaqueDestinationMixesOnceByItsAlpha) {
  auto dst = Map(3, 1), src = Map(3, 1);
  // A black destination makes the result equal to the source's share alone.
  PaintAll(*dst, {0, 0, 0, 0});
  PaintAll(*src, {200, 200, 200, 0});
  NLPixMap* held = &AlphaOf(*src);
  *At(*held, 0, 0) = 0;
  *At(*held, 1, 0) = 128;
  *At(*held, 2, 0) = 255;
  int16_t holder = 0;
  ASSERT_EQ(HostCompositeOver(dst.get(), src.get(), &holder), noErr);
  EXPECT_EQ(holder, 1);
  EXPECT_EQ(Get(*dst, 0, 0)[0], 0);    // keep at 0
  EXPECT_EQ(Get(*dst, 1, 0)[0], 100);  // 200 x 129 >> 8, as over an opaque destination alpha
  EXPECT_EQ(Get(*dst, 2, 0)[0], 200);  // copy at 255
  // The source's alpha was taken as a copy the service owned.
  ASSERT_EQ(src->GetAlphaMap(kAlphaOnlyValid), held);
  EXPECT_EQ(Byte(*held, 1, 0), 128);
  EXPECT_EQ(dst->GetAlphaMap(kAlphaOnlyValid), nullptr) << "the destination stays opaque";
}

TEST_F(CompositeServicesTest, WithoutAlphaTheSourceIsCopiedAndSizesMustAgree) {
  auto dst = Map(2, 2), src = Map(2, 2);
  PaintAll(*src, {1, 2, 3, 4});
  int16_t holder = 0;
  ASSERT_EQ(HostCompositeOver(dst.get(), src.get(), &holder), noErr);
  EXPECT_EQ(holder, 1);
  // A plain copy carries byte 3 across, unlike a mixed pixel, where it is set to 0.
  EXPECT_EQ(Get(*dst, 1, 1), (Px{1, 2, 3, 4}));
  auto other = Map(3, 2);
  // Neither map has alpha here, so this is the plain copy, which refuses a larger destination. The
  // 'over' with alpha accepts one, as the previous size test shows.
  EXPECT_EQ(HostCompositeOver(other.get(), src.get(), &holder), paramErr);
  // A missing map is reported as memFullErr, not as the paramErr used for a mismatch.
  EXPECT_EQ(HostCompositeOver(nullptr, src.get(), &holder), memFullErr);
  auto grey = Map(2, 2, 8);
  FillBytes(AlphaOf(*src), 100);
  // The sizes agree and the source now has alpha, so it is the 8-bit depth of the destination that
  // is refused.
  EXPECT_EQ(HostCompositeOver(grey.get(), src.get(), &holder), paramErr);
}

TEST_F(CompositeServicesTest, BlendThroughMaskWeightsByTheMaskAndTheSourceAlpha) {
  // The mask is widened from 127 upwards, one step earlier than the alphas of 'over': 127 weighs
  // 128 and gives 255 x 128 >> 8 = 127, while 126 stays and gives 125. The last case shows the
  // shift rounding down: -10 x 129 >> 8 is -6, so 20 becomes 14.
  struct Case {
    uint8_t m, d, s;
    uint8_t out;
  } cases[] = {{0, 10, 20, 10}, {255, 10, 20, 20}, {128, 10, 20, 15}, {127, 0, 255, 127},
               {126, 0, 255, 125}, {128, 20, 10, 14}};
  const int n = int(std::size(cases));
  auto dst = Map(n, 1), src = Map(n, 1), mask = Map(n, 1, 8);
  for (int x = 0; x < n; ++x) {
    Put(*dst, x, 0, {cases[x].d, 0, 0, 7});
    Put(*src, x, 0, {cases[x].s, 0, 0, 7});
    *At(*mask, x, 0) = cases[x].m;
  }
  int16_t holder = 0;
  ASSERT_EQ(HostBlendThroughMask(dst.get(), src.get(), mask.get(), &holder), noErr);
  EXPECT_EQ(holder, 1);
  for (int x = 0; x < n; ++x) EXPECT_EQ(Get(*dst, x, 0)[0], cases[x].out) << x;
  EXPECT_EQ(Get(*dst, 2, 0)[3], 0);
  EXPECT_EQ(Get(*dst, 0, 0)[3], 7) << "a kept pixel is not written";

  // With alpha maps: w = (sa' x m) >> 8 = (129 x 255) >> 8 = 128, widened 129.
  auto d2 = Map(1, 1), s2 = Map(1, 1), m2 = Map(1, 1, 8);
  PaintAll(*d2, {0, 0, 0, 0});
  PaintAll(*s2, {200, 0, 0, 0});
  FillBytes(AlphaOf(*d2), 255);
  FillBytes(AlphaOf(*s2), 128);
  FillBytes(*m2, 255);
  ASSERT_EQ(HostBlendThroughMask(d2.get(), s2.get(), m2.get(), &holder), noErr);
  EXPECT_EQ(Get(*d2, 0, 0)[0], 100);
  // The alpha is mixed towards the source's by the same weight as the colour, not combined as in
  // 'over', so an opaque destination can lose opacity.
  EXPECT_EQ(Byte(AlphaOf(*d2), 0, 0), 191);  // 255 + ((128 - 255) x 129 >> 8)
}

TEST_F(CompositeServicesTest, BlendRefusesMasksThatAreNotEightBitOrTooSmall) {
  auto dst = Map(4, 4), src = Map(4, 4);
  auto wide = Map(4, 4), small = Map(3, 4, 8);
  int16_t holder = 0;
  // This mask has the right size but is a 32-bit map, so depth alone causes the refusal; the next
  // one is 8-bit but a column short.
  EXPECT_EQ(HostBlendThroughMask(dst.get(), src.get(), wide.get(), &holder), paramErr);
  EXPECT_EQ(HostBlendThroughMask(dst.get(), src.get(), small.get(), &holder), paramErr);
  EXPECT_EQ(HostBlendThroughMask(dst.get(), src.get(), nullptr, &holder), memFullErr);
}

TEST_F(CompositeServicesTest, ABlendIntoALargerSourceReadsTheMaskInverted) {
  auto dst = Map(2, 2), src = Map(4, 4), mask = Map(4, 4, 8);
  PaintAll(*dst, {0, 0, 0, 0});
  PaintAll(*src, {200, 0, 0, 0});
  FillBytes(*mask, 64);
  *At(*mask, 1, 1) = 0;
  int16_t holder = 0;
  ASSERT_EQ(HostBlendThroughMask(dst.get(), src.get(), mask.get(), &holder), noErr);
  EXPECT_EQ(holder, 2);
  // The destination's weight is the mask turned round: 255 - 64 = 191, widened to 192.
  EXPECT_EQ(Get(*src, 0, 0)[0], 50) << "200 + (-200 x 192 >> 8): as 0 + 200 x 64 >> 8";
  EXPECT_EQ(Get(*src, 1, 1)[0], 0) << "a mask of 0 keeps the destination";
  EXPECT_EQ(Get(*src, 2, 2)[0], 200);
}

TEST_F(CompositeServicesTest, ABlendWithAlphaIntoALargerSourceGivesTheSameResult) {
  // As into the destination: w = (129 x 255) >> 8 = 128, widened 129:
  // colour 100, alpha 255 + ((128 - 255) x 129 >> 8) = 191.
  auto dst = Map(2, 2), src = Map(4, 4), mask = Map(4, 4, 8);
  PaintAll(*dst, {0, 0, 0, 0});
  PaintAll(*src, {200, 0, 0, 0});
  FillBytes(AlphaOf(*dst), 255);
  FillBytes(AlphaOf(*src), 128);
  FillBytes(*mask, 255);
  int16_t holder = 0;
  ASSERT_EQ(HostBlendThroughMask(dst.get(), src.get(), mask.get(), &holder), noErr);
  EXPECT_EQ(holder, 2);
  // Turning the mask round alone would give weight 0 and leave 200 here. The source alpha must
  // still enter the weight for the result to match a blend into the destination.
  EXPECT_EQ(Get(*src, 1, 1)[0], 100);
  EXPECT_EQ(Byte(AlphaOf(*src), 1, 1), 191);
  EXPECT_EQ(Byte(AlphaOf(*src), 3, 3), 128);
}

TEST_F(CompositeServicesTest, AMapShowingOneFieldIsCompositedOnThatFieldOnly) {
  OpenCodec(kPlanarFormatN411);
  auto dst = PlanarMap(8, 4, 50, 60, 70), src = PlanarMap(8, 4, 150, 160, 170);
  FillBytes(AlphaOf(*dst), 255);
  FillBytes(AlphaOf(*src), 255);
  dst->SetFieldMode(kSecondField);
  src->SetFieldMode(kSecondField);
  ASSERT_EQ(HostCompositeOver(dst.get(), src.get(), nullptr), noErr);
  // Whole-frame mode is restored before reading, so that the loop counts frame rows and sees the
  // untouched field as well.
  dst->SetFieldMode(kWholeFrame);
  for (int row = 0; row < 4; ++row) {
    const bool field = row % 2 == 1;
    EXPECT_EQ(Y(*dst, 7, row), field ? 150 : 50) << row;
    // In this format each luma row has its own chroma row, so chroma alternates between the fields
    // just as Y does.
    EXPECT_EQ(U(*dst, 1, row), field ? 160 : 60) << row;
  }
}

TEST_F(CompositeServicesTest, PlanarBlendClampsYAndMixesChromaByTheGroupWeight) {
  OpenCodec(kPlanarFormatN420);
  auto dst = PlanarMap(2, 2, 10, 100, 100), src = PlanarMap(2, 2, 255, 200, 0);
  auto mask = Map(2, 2, 8);
  const uint8_t m[4] = {255, 255, 128, 0};
  // The mask runs along the top row, then the bottom one: the top two pixels are copied, the lower
  // left is mixed and the lower right is kept.
  for (int i = 0; i < 4; ++i) *At(*mask, i % 2, i / 2) = m[i];
  ASSERT_EQ(HostBlendThroughMask(dst.get(), src.get(), mask.get(), nullptr), noErr);
  EXPECT_EQ(Y(*dst, 0, 0), 255) << "a copy is not clamped";
  EXPECT_EQ(Y(*dst, 0, 1), 133);  // 10 + (245 x 129 >> 8)
  EXPECT_EQ(Y(*dst, 1, 1), 10);
  // W = (255 + 255 + 128 + 0 + 2) >> 2 = 160, widened 161.
  EXPECT_EQ(U(*dst, 0, 0), 162);  // 100 + (100 x 161 >> 8)
  EXPECT_EQ(V(*dst, 0, 0), 37);   // 100 + (-100 x 161 >> 8), rounded down
}

TEST_F(CompositeServicesTest, MixingTwoMapsByALevel) {
  auto a = Map(2, 1), b = Map(2, 1), out = Map(2, 1);
  Put(*a, 0, 0, {10, 20, 200, 5});
  Put(*b, 0, 0, {20, 10, 0, 6});
  Put(*a, 1, 0, {0, 0, 0, 0});
  Put(*b, 1, 0, {255, 255, 255, 255});
  const float half = 50, all = 100, none = 0;
  ASSERT_EQ(HostMixPixMaps(a.get(), b.get(), &half, out.get()), noErr);
  // The level is a percentage turned into 256ths: 50 becomes 128, so 10 + (10 x 128 >> 8) = 15 and
  // 255 x 128 >> 8 = 127. A mixed pixel gets byte 3 set to 0, while levels 0 and 100 copy a whole
  // source pixel, byte 3 included.
  EXPECT_EQ(Get(*out, 0, 0), (Px{15, 15, 100, 0}));
  EXPECT_EQ(Get(*out, 1, 0), (Px{127, 127, 127, 0}));
  ASSERT_EQ(HostMixPixMaps(a.get(), b.get(), &all, out.get()), noErr);
  EXPECT_EQ(Get(*out, 0, 0), (Px{20, 10, 0, 6})) << "the second copied exactly";
  ASSERT_EQ(HostMixPixMaps(a.get(), b.get(), &none, out.get()), noErr);
  EXPECT_EQ(Get(*out, 0, 0), (Px{10, 20, 200, 5}));
  // Into one of the sources, and in 8-bit maps.
  ASSERT_EQ(HostMixPixMaps(a.get(), b.get(), &half, a.get()), noErr);
  // The first source has now been overwritten, so nothing after this may rely on its earlier
  // pixels; the refusals below depend only on shapes and the missing level.
  EXPECT_EQ(Get(*a, 0, 0)[0], 15);
  auto g1 = Map(3, 1, 8), g2 = Map(3, 1, 8);
  FillBytes(*g1, 10);
  FillBytes(*g2, 20);
  ASSERT_EQ(HostMixPixMaps(g1.get(), g2.get(), &half, g1.get()), noErr);
  EXPECT_EQ(Byte(*g1, 2, 0), 15);
  // Shapes must agree.
  auto odd = Map(3, 1);
  EXPECT_EQ(HostMixPixMaps(a.get(), odd.get(), &half, out.get()), paramErr);
  EXPECT_EQ(HostMixPixMaps(a.get(), b.get(), nullptr, out.get()), paramErr);
}

TEST_F(CompositeServicesTest, MixingPlanarMapsMixesEveryPlane) {
  OpenCodec(kPlanarFormatN411);
  auto a = PlanarMap(8, 2, 10, 100, 20), b = PlanarMap(8, 2, 20, 200, 10);
  auto out = PlanarMap(8, 2, 0, 0, 0);
  const float half = 50;
  ASSERT_EQ(HostMixPixMaps(a.get(), b.get(), &half, out.get()), noErr);
  EXPECT_EQ(Y(*out, 7, 1), 15);
  EXPECT_EQ(U(*out, 1, 1), 150);
  EXPECT_EQ(V(*out, 1, 1), 15);
  auto rgb = Map(8, 2);
  // The sizes match, so the differing pixel format is what is refused.
  EXPECT_EQ(HostMixPixMaps(a.get(), rgb.get(), &half, out.get()), paramErr);
}

TEST_F(CompositeServicesTest, MixingMapsWithAlphaScalesBothAlphasAndComposites) {
  auto a = Map(1, 1), b = Map(1, 1), out = Map(1, 1);
  PaintAll(*a, {10, 100, 0, 0});
  PaintAll(*b, {20, 200, 0, 0});
  FillBytes(AlphaOf(*a), 255);
  FillBytes(AlphaOf(*b), 255);
  const float half = 50;
  ASSERT_EQ(HostMixPixMaps(a.get(), b.get(), &half, out.get()), noErr);
  // Both alphas become 127; 127 over 127 gives outA' 191, stored 190.
  EXPECT_EQ(Byte(AlphaOf(*a), 0, 0), 127);
  // The scaling is done in the caller's own alpha maps, 255 x 128 >> 8 = 127, and stays there
  // after the call. Mixing the same pair again would scale them a second time.
  EXPECT_EQ(Byte(AlphaOf(*b), 0, 0), 127);
  // The second map lies over the first: (20 x 127 + (10 x 127 x 129 >> 8)) / 191 = 16. The other
  // order would give 13.
  EXPECT_EQ(Get(*out, 0, 0)[0], 16);
  EXPECT_EQ(Get(*out, 0, 0)[1], 166);
  EXPECT_EQ(Byte(*out->GetAlphaMap(kAlphaOnlyValid), 0, 0), 190);
}

TEST_F(CompositeServicesTest, MixingWithAColour) {
  auto src = Map(1, 1), out = Map(1, 1);
  PaintAll(*src, {100, 100, 100, 9});
  const HostColorRecord red{kFormatCode32Bit, {0xFFFF, 0, 0}};
  const float half = 50, all = 100, none = 0;
  ASSERT_EQ(HostMixWithColor(src.get(), out.get(), &red, 0, &half), noErr);
  EXPECT_EQ(Get(*out, 0, 0)[0], 50);
  EXPECT_EQ(Get(*out, 0, 0)[1], 50);
  // Red sits in byte 2 of the pixel: 100 + (155 x 128 >> 8) = 177.
  EXPECT_EQ(Get(*out, 0, 0)[2], 177);
  ASSERT_EQ(HostMixWithColor(src.get(), out.get(), &red, 0, &all), noErr);
  // At 100 the colour replaces the pixel and brings byte 3 as 255; at 0 the source is copied with
  // its own byte 3.
  EXPECT_EQ(Get(*out, 0, 0), (Px{0, 0, 255, 255}));
  ASSERT_EQ(HostMixWithColor(src.get(), out.get(), &red, 0, &none), noErr);
  EXPECT_EQ(Get(*out, 0, 0), (Px{100, 100, 100, 9}));

  // Laid over a source with alpha: a = 255 x 128 >> 8 = 127, outA' 192.
  FillBytes(AlphaOf(*src), 255);
  ASSERT_EQ(HostMixWithColor(src.get(), out.get(), &red, 1, &half), noErr);
  // These values fit a source weight that is halved too, to 128: outA' = 127 + 128 - (127 x 128 >>
  // 8) = 192, red (255 x 127 + (100 x 128 x 129 >> 8)) / 192 = 202, and the other two 6450 / 192 =
  // 33.
  EXPECT_EQ(Get(*out, 0, 0), (Px{33, 33, 202, 0}));
  EXPECT_EQ(Byte(*out->GetAlphaMap(kAlphaOnlyValid), 0, 0), 191);

  auto odd = Map(2, 1);
  EXPECT_EQ(HostMixWithColor(src.get(), odd.get(), &red, 0, &half), paramErr);
}

TEST_F(CompositeServicesTest, MixingAPlanarMapWithAColourConvertsTheColourFirst) {
  const HostColorRecord red{kFormatCode32Bit, {0xFFFF, 0, 0}};  // Y 77, Cb 84, Cr 254
  const float half = 50;
  OpenCodec(kPlanarFormatN420);
  auto src = PlanarMap(4, 2, 100, 128, 128), out = PlanarMap(4, 2, 0, 0, 0);
  ASSERT_EQ(HostMixWithColor(src.get(), out.get(), &red, 0, &half), noErr);
  // 100 + (-23 x 128 >> 8): the shift rounds -11.5 down to -12.
  EXPECT_EQ(Y(*out, 3, 1), 88);
  EXPECT_EQ(U(*out, 1, 0), 106);
  EXPECT_EQ(V(*out, 1, 0), 191);

  // Over a planar source with alpha: Y'' 39, a 127, outA' 192; chroma from
  // the premultiplied Cb'' 106 and Cr'' 191.
  FillBytes(AlphaOf(*src), 255);
  ASSERT_EQ(HostMixWithColor(src.get(), out.get(), &red, 1, &half), noErr);
  EXPECT_EQ(Y(*out, 2, 1), 84);
  EXPECT_EQ(U(*out, 1, 0), 99);  // -5632 / 192 truncated towards zero
  // (191 - 128) x 256 / 192 = 84, added to 128. The source's chroma of 128 is neutral and adds
  // nothing.
  EXPECT_EQ(V(*out, 1, 0), 212);
  EXPECT_EQ(Byte(*out->GetAlphaMap(kAlphaOnlyValid), 3, 1), 191);
  // The same call succeeded above; without the codec the planar colour mix fails. This comes last
  // because the earlier mixes need the codec open.
  DisposeEngineDVCodec();
  EXPECT_EQ(HostMixWithColor(src.get(), out.get(), &red, 0, &half), invalidComponentID);
}

TEST_F(CompositeServicesTest, ScalingAlpha) {
  auto m = Map(2, 1);
  *At(AlphaOf(*m), 0, 0) = 255;
  *At(AlphaOf(*m), 1, 0) = 1;
  const float all = 100, half = 50;
  ASSERT_EQ(HostScaleAlpha(m.get(), &all), noErr);
  EXPECT_EQ(Byte(AlphaOf(*m), 0, 0), 255);
  EXPECT_EQ(Byte(AlphaOf(*m), 1, 0), 1);
  ASSERT_EQ(HostScaleAlpha(m.get(), &half), noErr);
  // 255 x 128 >> 8 = 127, whereas a level of 100 left both bytes exact above.
  EXPECT_EQ(Byte(AlphaOf(*m), 0, 0), 127);
  // Small alphas vanish, since 1 x 128 >> 8 is 0, and scaling up afterwards could not bring them
  // back.
  EXPECT_EQ(Byte(AlphaOf(*m), 1, 0), 0);
  // An 8-bit map scales its own bytes; a map without alpha gets one.
  auto grey = Map(1, 1, 8);
  FillBytes(*grey, 200);
  ASSERT_EQ(HostScaleAlpha(grey.get(), &half), noErr);
  EXPECT_EQ(Byte(*grey, 0, 0), 100);
  auto opaque = Map(1, 1);
  ASSERT_EQ(HostScaleAlpha(opaque.get(), &half), noErr);
  // The new alpha counts as fully opaque before scaling, hence 127 rather than 0.
  EXPECT_EQ(Byte(*opaque->GetAlphaMap(kAlphaOnlyValid), 0, 0), 127);
}

}  // namespace
