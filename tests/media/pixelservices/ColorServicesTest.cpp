// Colour records between RGB and Y/Cb/Cr, maps brought into a format,
// channel tables, and the broadcast limiter reading blue, green and red
// where the 'BGRA' pixels keep them.
#include "media/pixelservices/ColorServices.h"

#include "media/MediaErrors.h"
#include "media/pixelservices/PixelServiceFixtures.h"
#include "toolbox/ComponentRegistry.h"

namespace {

using namespace pixtest;

// Puts 8-bit values in the high bytes of the 16-bit components, so 255 becomes 0xFF00. The order
// is red, green, blue or Y, Cb, Cr, depending on the format.
HostColorRecord Record(uint32_t format, int a, int b, int c) {
  HostColorRecord r;
  r.format = format;
  r.component[0] = uint16_t(a << 8);
  r.component[1] = uint16_t(b << 8);
  r.component[2] = uint16_t(c << 8);
  return r;
}

class ColorServicesTest : public ::testing::Test {
 protected:
  // The engine's codec and the planar buffers outlast a test body, so they are dropped here. Two
  // tests have already disposed the codec themselves by then, so a second disposal has to be
  // harmless.
  void TearDown() override {
    DisposeEngineDVCodec();
    ClearPlanarBufferCache();
    GraphicsResetForTests();
  }
};

TEST_F(ColorServicesTest, RecordsConvertByTheIntegerFormulas) {
  // Converting between RGB and Y/Cb/Cr needs an open codec even for a single record with no
  // pixels, and the codec decides which planar format is accepted.
  PlanarCodec codec(kDVCNTSCCodecType);
  struct Case {
    int r, g, b;
    // Expected bytes stay within 1 to 254: black has a Y of 1, not 0, and the Cr of pure red stops
    // at 254.
    int y, cb, cr;
  } toYcc[] = {
      {0, 0, 0, 1, 128, 128},     {255, 255, 255, 254, 128, 128},  // 255 clamped to 254
      {255, 0, 0, 77, 84, 254},   {0, 0, 255, 29, 254, 107},
  };
  for (const Case& c : toYcc) {
    const HostColorRecord in = Record(kFormatCode32Bit, c.r, c.g, c.b);
    HostColorRecord out;
    // The caller names the wanted format in the output record before the call; the conversion
    // reads it from there.
    out.format = kPlanarFormatN411;
    ASSERT_EQ(HostConvertColorRecord(&in, &out), noErr);
    EXPECT_EQ(out.format, kPlanarFormatN411);
    // Compares all 16 bits, so the low byte of a converted component has to be zero.
    EXPECT_EQ(out.component[0], c.y << 8) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(out.component[1], c.cb << 8);
    EXPECT_EQ(out.component[2], c.cr << 8);
  }
  // The way back is not exact: pure red became 77, 84, 254 above and returns as 250, 4, 1. Only
  // the high byte counts, so a Y of 0x00FF reads as 0 and is raised to 1.
  struct Back {
    HostColorRecord in;
    int r, g, b;
  } toRgb[] = {
      {Record(kPlanarFormatN411, 1, 128, 128), 1, 1, 1},
      {Record(kPlanarFormatN411, 77, 84, 254), 250, 4, 1},
      {HostColorRecord{kPlanarFormatN411, {0x00FF, 0x8000, 0x8000}}, 1, 1, 1},  // Y below 256
      {Record(kPlanarFormatN411, 255, 0, 255), 255, 209, 34},  // clamped to 254, 1, 254
  };
  for (const Back& c : toRgb) {
    HostColorRecord out;
    out.format = kFormatCode32Bit;
    ASSERT_EQ(HostConvertColorRecord(&c.in, &out), noErr);
    EXPECT_EQ(out.component[0], c.r << 8);
    EXPECT_EQ(out.component[1], c.g << 8);
    EXPECT_EQ(out.component[2], c.b << 8);
  }
}

TEST_F(ColorServicesTest, RecordsOfTheSameFormatCopyAndOthersAreRefused) {
  PlanarCodec codec(kDVCNTSCCodecType);
  const HostColorRecord in{kFormatCode32Bit, {0x1234, 0x5678, 0x9ABC}};
  HostColorRecord out;
  out.format = kFormatCode32Bit;
  ASSERT_EQ(HostConvertColorRecord(&in, &out), noErr);
  // A plain copy keeps the low byte too (0xBC here), which a conversion would have cleared.
  EXPECT_EQ(out.component[2], 0x9ABC);
  out.format = kFormatCode8Bit;
  EXPECT_EQ(HostConvertColorRecord(&in, &out), paramErr);
  out.format = kPlanarFormatN420;  // not the open codec's format
  EXPECT_EQ(HostConvertColorRecord(&in, &out), paramErr);
  EXPECT_EQ(HostConvertColorRecord(&in, nullptr), paramErr);
  // Without a codec the error changes: a request for the codec's own format now gives
  // invalidComponentID, where an unsupported format gave paramErr.
  DisposeEngineDVCodec();
  out.format = kPlanarFormatN411;
  EXPECT_EQ(HostConvertColorRecord(&in, &out), invalidComponentID);
}

TEST_F(ColorServicesTest, MapsAreBroughtIntoTheWantedFormat) {
  PlanarCodec codec(kDVCNTSCCodecType);
  auto m = Make32(8, 2, [](int, int) { return Pixel{90, 90, 90, 0}; });
  MQBufferDescriptor wanted{};
  wanted.format = int32_t(kPlanarFormatN411);
  ASSERT_EQ(HostSetPixMapFormat(m.get(), &wanted), noErr);
  MQBufferDescriptor d;
  m->GetBufferDescriptor(d);
  EXPECT_EQ(uint32_t(d.format), kPlanarFormatN411);
  ASSERT_EQ(HostSetPixMapFormat(m.get(), &wanted), noErr) << "already there: nothing happens";
  // A null descriptor asks for 32-bit pixels.
  ASSERT_EQ(HostSetPixMapFormat(m.get(), nullptr), noErr);  // back to 32-bit
  m->GetBufferDescriptor(d);
  EXPECT_EQ(d.format, kFormatCode32Bit);
  // The trip through Y/Cb/Cr rounds, so the grey may come back up to 2 steps off.
  EXPECT_NEAR(PixelOf(*m, 3, 1)[1], 90, 2);
  // No map counts as nothing to do and not as an error, unlike a null output record.
  EXPECT_EQ(HostSetPixMapFormat(nullptr, &wanted), noErr);
  wanted.format = int32_t(kPlanarFormatN420);
  EXPECT_EQ(HostSetPixMapFormat(m.get(), &wanted), paramErr);

  // Matching: the map not in the given format is converted.
  auto a = Make32(8, 2), b = Make32(8, 2);
  // The third argument matters only when the two maps differ. Both are 32-bit here, so neither
  // becomes planar although a planar format is asked for.
  ASSERT_EQ(HostMatchPixMapFormat(a.get(), b.get(), int32_t(kPlanarFormatN411)), noErr);
  b->GetBufferDescriptor(d);
  EXPECT_EQ(d.format, kFormatCode32Bit) << "same formats: nothing happens";
  a->RGBToPlanar();
  // Now a is planar and b is 32-bit; with 32-bit asked for, a is the one that changes.
  ASSERT_EQ(HostMatchPixMapFormat(a.get(), b.get(), kFormatCode32Bit), noErr);
  a->GetBufferDescriptor(d);
  EXPECT_EQ(d.format, kFormatCode32Bit);
  b->RGBToPlanar();
  // The reverse: b is planar and already as asked, so the 32-bit a is converted.
  ASSERT_EQ(HostMatchPixMapFormat(a.get(), b.get(), int32_t(kPlanarFormatN411)), noErr);
  a->GetBufferDescriptor(d);
  EXPECT_EQ(uint32_t(d.format), kPlanarFormatN411);
  DisposeEngineDVCodec();
  // The map was brought back to 32-bit above, so there is nothing to convert, yet the missing
  // codec is still reported.
  EXPECT_EQ(HostSetPixMapFormat(m.get(), nullptr), invalidComponentID);
}

TEST_F(ColorServicesTest, ChannelTablesMapEachByteThroughItsOwnTable) {
  uint8_t invert[256], half[256];
  for (int i = 0; i < 256; ++i) {
    invert[i] = uint8_t(255 - i);
    half[i] = uint8_t(i / 2);
  }
  auto src = Make32(2, 1, [](int, int) { return Pixel{10, 20, 30, 40}; });
  auto dst = Make32(3, 1, [](int, int) { return Pixel{1, 2, 3, 4}; });
  // The tables come in the order red, green, blue, alpha, while the pixel bytes run blue, green,
  // red, alpha. A null table leaves the destination's byte as it was, not the source's: blue is
  // 255 - 10 = 245, green stays 2, red is 30 / 2 = 15 and alpha stays 4.
  ASSERT_EQ(HostApplyChannelTables(src.get(), half, nullptr, invert, nullptr, dst.get()), noErr);
  EXPECT_EQ(PixelOf(*dst, 1, 0), (Pixel{245, 2, 15, 4})) << "blue byte 0, red byte 2";
  // The destination is one pixel wider than the source; the column beyond it is not touched.
  EXPECT_EQ(PixelOf(*dst, 2, 0), (Pixel{1, 2, 3, 4}));
  // Source and destination may be the same map: green 20 becomes 10 and alpha 40 becomes 215,
  // while blue and red keep their values.
  ASSERT_EQ(HostApplyChannelTables(src.get(), nullptr, half, nullptr, invert, src.get()), noErr);
  EXPECT_EQ(PixelOf(*src, 0, 0), (Pixel{10, 10, 30, 215}));
  // 8-bit maps go through the bit-inverted red table.
  auto grey = MakeGrey(2, 1, [](int x, int) { return uint8_t(x ? 255 : 0); });
  // The byte is inverted before and after the lookup: 0 looks up half[255] = 127 and is stored as
  // 128, and 255 looks up half[0] = 0 and is stored as 255.
  ASSERT_EQ(HostApplyChannelTables(grey.get(), half, nullptr, nullptr, nullptr, grey.get()),
            noErr);
  EXPECT_EQ(ByteOf(*grey, 0, 0), 128);  // 255 - half[255]
  EXPECT_EQ(ByteOf(*grey, 1, 0), 255);  // 255 - half[0]
  // An 8-bit map uses the red table alone, so leaving that one out is an error even with the other
  // three given.
  EXPECT_EQ(HostApplyChannelTables(grey.get(), nullptr, half, half, half, grey.get()), paramErr);
  // The destination holds the source, in its pixel size.
  auto small = Make32(1, 1);
  EXPECT_EQ(HostApplyChannelTables(src.get(), half, half, half, half, small.get()), paramErr);
  // This map is as large as the source but has 8-bit pixels, so it is refused for its depth and
  // not for its size.
  EXPECT_EQ(HostApplyChannelTables(src.get(), half, half, half, half, grey.get()), paramErr);
}

TEST_F(ColorServicesTest, TheLimiterLeavesLegalPixelsAndTheAlphaByteAlone) {
  // Greys and black lie inside any limit whatever their alpha byte: the
  // colour is read from bytes 0..2, never from the alpha byte.
  const Pixel legal[] = {{0, 0, 0, 0},         {100, 100, 100, 0}, {100, 100, 100, 255},
                         {128, 128, 128, 255}, {60, 60, 60, 180},  {30, 40, 50, 255}};
  const int n = int(std::size(legal));
  auto m = Make32(n, 1, [&](int x, int) { return legal[x]; });
  ASSERT_EQ(HostLimitToBroadcastLevels(m.get(), 20, 100), noErr);
  for (int x = 0; x < n; ++x) EXPECT_EQ(PixelOf(*m, x, 0), legal[x]) << x;

  // Saturated colours are pulled in; their alpha byte stays.
  const Pixel loud[] = {{0, 0, 255, 77}, {255, 0, 0, 0}, {0, 255, 255, 200}, {0, 0, 255, 77}};
  auto c = Make32(4, 1, [&](int x, int) { return loud[x]; });
  ASSERT_EQ(HostLimitToBroadcastLevels(c.get(), 20, 100), noErr);
  for (int x = 0; x < 4; ++x) {
    const Pixel p = PixelOf(*c, x, 0);
    EXPECT_NE(p, loud[x]) << x;
    EXPECT_EQ(p[3], loud[x][3]) << x;
    // Limiting only lowers colour bytes; none may end up above its starting value.
    for (int i = 0; i < 3; ++i) EXPECT_LE(p[size_t(i)], loud[x][size_t(i)]) << x;
  }
  EXPECT_EQ(PixelOf(*c, 3, 0), PixelOf(*c, 0, 0)) << "the same colour gives the same result";
  EXPECT_GT(PixelOf(*c, 0, 0)[2], 0) << "red stays red";
  // Limits below zero leave no scale: an out-of-range colour becomes black.
  auto red = Make32(1, 1, [](int, int) { return Pixel{0, 0, 255, 9}; });
  // The alpha byte, 9, survives even when the colour goes all the way to black.
  ASSERT_EQ(HostLimitToBroadcastLevels(red.get(), -20, -100), noErr);
  EXPECT_EQ(PixelOf(*red, 0, 0), (Pixel{0, 0, 0, 9}));
  auto grey = MakeGrey(2, 2);
  EXPECT_EQ(HostLimitToBroadcastLevels(grey.get(), 20, 100), paramErr);
}

TEST_F(ColorServicesTest, TheLimitedHueSweepMatchesTheKeptPicture) {
  // Hues around the circle at full and half saturation (rows), limited to
  // 20 IRE of chroma and 100 IRE of luma.
  auto m = Make32(48, 4, [](int x, int y) {
    const QColor c = QColor::fromHsv(x * 360 / 48, y < 2 ? 255 : 128, 255 - 60 * (y & 1));
    return Pixel{uint8_t(c.blue()), uint8_t(c.green()), uint8_t(c.red()), uint8_t(x * 5)};
  });
  ASSERT_EQ(HostLimitToBroadcastLevels(m.get(), 20, 100), noErr);
  ExpectGolden(ImageOf32(*m, false), "limiter_hue_sweep");
}

}  // namespace
