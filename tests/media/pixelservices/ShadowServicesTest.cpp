// The drop shadow: hand-computed composites under opaque, transparent and
// partly transparent picture pixels, the opacity and offset rules, the
// refusals, and a soft shadow pinned as a kept picture.
#include <gtest/gtest.h>

#include "PixelServiceFixtures.h"
#include "media/MediaErrors.h"
#include "media/pixelservices/ShadowServices.h"
#include "toolbox/ComponentRegistry.h"

namespace {

using namespace pixtest;

class ShadowServicesTest : public ::testing::Test {
 protected:
  void TearDown() override { GraphicsResetForTests(); }
};

HostColorRecord Red() {
  HostColorRecord c;
  c.format = kFormatCode32Bit;
  c.component[0] = 0xFF00;
  return c;
}

std::unique_ptr<NLPixMap> Picture() {
  const uint8_t alpha[4] = {255, 0, 128, 0};
  auto m = Make32(4, 1, [](int, int) { return Pixel{10, 20, 30, 0}; });
  SetAlpha(*m, [&](int x, int) { return alpha[x]; });
  return m;
}

TEST_F(ShadowServicesTest, TheShadowShowsWhereThePictureIsNotOpaque) {
  auto shape = MakeGrey(4, 1, [](int x, int) { return uint8_t(x == 3 ? 0 : 200); });
  const HostColorRecord red = Red();
  struct Case {
    float opacity;
    int x;
    Pixel colour;  // B, G, R; byte 3 as it was
    int alpha;
  } cases[] = {
      {100, 0, {10, 20, 30, 0}, 255},  // an opaque picture pixel stays
      // Shadow alpha 200 (widened 201) under alpha 0: 255 x 201 >> 8 = 200.
      {100, 1, {0, 0, 255, 0}, 200},
      // Under alpha 128: 128 + (127 x 201 >> 8) = 227; the picture's share
      // (128 x 256 + 113) / 227 = 144 moves red 255 towards 30: 128.
      {100, 2, {5, 11, 128, 0}, 227},
      {100, 3, {0, 0, 255, 0}, 0},  // no shape there: the colour, fully clear
      // At 50 %: level 128, shadow alpha 100: 255 x 100 >> 8 = 99.
      {50, 1, {0, 0, 255, 0}, 99},
  };
  for (const Case& c : cases) {
    auto m = Picture();
    ASSERT_EQ(HostShadow(m.get(), shape.get(), 0, 0, &red, nullptr, &c.opacity), 0);
    EXPECT_EQ(PixelOf(*m, c.x, 0), c.colour) << c.opacity << "% at " << c.x;
    EXPECT_EQ(AlphaOf(*m, c.x, 0), c.alpha) << c.opacity << "% at " << c.x;
  }
}

TEST_F(ShadowServicesTest, NothingIsDrawnForAFaintShadowAMissedMapOrAnOpaquePicture) {
  auto shape = MakeGrey(4, 1, [](int, int) { return uint8_t(200); });
  const HostColorRecord red = Red();
  struct Case {
    const char* what;
    int dx, dy;
    float opacity;
  } cases[] = {
      {"below one level", 0, 0, 0.3f},
      {"moved off the right", 4, 0, 100},
      {"moved off the top", 0, -1, 100},
      {"moved far away", 2000000000, 0, 100},
  };
  for (const Case& c : cases) {
    auto m = Picture();
    ASSERT_EQ(HostShadow(m.get(), shape.get(), c.dx, c.dy, &red, nullptr, &c.opacity), 0)
        << c.what;
    EXPECT_EQ(PixelOf(*m, 1, 0), (Pixel{10, 20, 30, 0})) << c.what;
    EXPECT_EQ(AlphaOf(*m, 1, 0), 0) << c.what;
  }
  auto opaque = Make32(4, 1, [](int, int) { return Pixel{1, 2, 3, 4}; });
  const float full = 100;
  ASSERT_EQ(HostShadow(opaque.get(), shape.get(), 0, 0, &red, nullptr, &full), 0);
  EXPECT_EQ(PixelOf(*opaque, 1, 0), (Pixel{1, 2, 3, 4}));
}

TEST_F(ShadowServicesTest, FormatsColoursAndSizesAreChecked) {
  auto m = Picture();
  auto shape = MakeGrey(4, 1);
  auto wrongShape = Make32(4, 1);
  auto grey = MakeGrey(4, 1);
  const HostColorRecord red = Red();
  HostColorRecord planar;
  planar.format = kPlanarFormatN411;
  const float full = 100, negative = -1;
  EXPECT_EQ(HostShadow(m.get(), wrongShape.get(), 0, 0, &red, nullptr, &full), paramErr);
  EXPECT_EQ(HostShadow(grey.get(), shape.get(), 0, 0, &red, nullptr, &full), paramErr);
  EXPECT_EQ(HostShadow(m.get(), shape.get(), 0, 0, &planar, nullptr, &full), invalidComponentID)
      << "a Y/Cb/Cr colour needs the codec";
  EXPECT_EQ(HostShadow(m.get(), shape.get(), 0, 0, nullptr, nullptr, &full), paramErr);
  EXPECT_EQ(HostShadow(m.get(), shape.get(), 0, 0, &red, nullptr, nullptr), paramErr);
  EXPECT_EQ(HostShadow(m.get(), shape.get(), 0, 0, &red, &negative, &full), paramErr);
  EXPECT_EQ(HostShadow(nullptr, shape.get(), 0, 0, &red, nullptr, &full), memFullErr);
  EXPECT_EQ(AlphaOf(*m, 1, 0), 0) << "nothing was drawn";

  // A Y/Cb/Cr colour of the engine's codec is converted: a neutral one
  // gives a grey shadow; one of another planar format is refused.
  PlanarCodec codec(kDVCNTSCCodecType);
  HostColorRecord neutral;
  neutral.format = kPlanarFormatN411;
  neutral.component[0] = 0x8000;
  neutral.component[1] = 0x8000;
  neutral.component[2] = 0x8000;
  ASSERT_EQ(HostShadow(m.get(), shape.get(), 0, 0, &neutral, nullptr, &full), 0);
  const Pixel shadow = PixelOf(*m, 1, 0);
  EXPECT_EQ(shadow[0], shadow[1]);
  EXPECT_EQ(shadow[1], shadow[2]);
  neutral.format = kPlanarFormatN420;
  EXPECT_EQ(HostShadow(m.get(), shape.get(), 0, 0, &neutral, nullptr, &full), paramErr);
}

TEST_F(ShadowServicesTest, ASoftShadowMatchesItsKeptPicture) {
  // A card with a half-transparent band, its shadow down and to the right.
  const auto inCard = [](int x, int y) { return x >= 8 && x < 26 && y >= 5 && y < 19; };
  auto m = Make32(40, 30, [&](int x, int y) {
    return inCard(x, y) ? Pixel{uint8_t(40 + 4 * x), 180, uint8_t(200 - 5 * y), 0}
                        : Pixel{0, 0, 0, 0};
  });
  SetAlpha(*m, [&](int x, int y) {
    return uint8_t(!inCard(x, y) ? 0 : (y >= 11 && y < 14) ? 128 : 255);
  });
  auto shape = MakeGrey(40, 30, [&](int x, int y) { return uint8_t(inCard(x, y) ? 255 : 0); });
  HostColorRecord slate;
  slate.format = kFormatCode32Bit;
  slate.component[0] = 0x3000;
  slate.component[1] = 0x3800;
  slate.component[2] = 0x5000;
  const float softness = 2.5f, opacity = 70;
  ASSERT_EQ(HostShadow(m.get(), shape.get(), 4, 3, &slate, &softness, &opacity), 0);
  ExpectGolden(ImageOf32(*m, true), "drop-shadow");
}

}  // namespace
