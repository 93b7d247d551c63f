/*
 * Checks the planar block layout and the picture conversions that use it. The layout test compares
 * strides, chroma rows and total size with worked tables. The converter tests send a pattern
 * picture through a conversion and back, then measure the loss with Psnr. The round trip sizes its
 * block from the same layout, so layout and converter must agree on where the picture ends.
 */
#include "movie/CodecPicture.h"

#include <gtest/gtest.h>

#include <vector>

#include "CodecTestSupport.h"
#include "graphics/PixMap.h"

namespace {

using movie::ComputePlanarLayout;
using movie::PlanarLayout;

// The expected strides are multiples of 4, and chroma widths are divided rounding down before
// that. For 17 x 3 in 4:1:1, luma takes 20 bytes a row and chroma 17 / 4 = 4, giving 20 * 3 + 2 *
// 4 * 3 = 84. At 1 x 1 no chroma is left and the block is 4 luma bytes.
TEST(PlanarLayout, StridesRowsAndSizes) {
  struct Case {
    OSType format;
    int w, h;
    int yStride, chromaStride, chromaRows, total;
  } cases[] = {
      {kN411PixelFormat, 720, 480, 720, 180, 480, 720 * 480 + 2 * 180 * 480},
      {kN420PixelFormat, 720, 576, 720, 360, 288, 720 * 576 + 2 * 360 * 288},
      {kN420PixelFormat, 720, 480, 720, 360, 240, 720 * 480 + 2 * 360 * 240},
      {kN411PixelFormat, 721, 480, 724, 180, 480, 724 * 480 + 2 * 180 * 480},
      {kN411PixelFormat, 17, 3, 20, 4, 3, 20 * 3 + 2 * 4 * 3},
      {kN420PixelFormat, 5, 5, 8, 4, 2, 8 * 5 + 2 * 4 * 2},
      {kN420PixelFormat, 1, 1, 4, 0, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    PlanarLayout l;
    ASSERT_TRUE(ComputePlanarLayout(c.format, c.w, c.h, &l));
    EXPECT_EQ(l.yStride, c.yStride);
    EXPECT_EQ(l.chromaStride, c.chromaStride);
    EXPECT_EQ(l.chromaRows, c.chromaRows);
    EXPECT_EQ(l.totalSize, c.total);
  }
  PlanarLayout l;
  EXPECT_FALSE(ComputePlanarLayout(k32BGRAPixelFormat, 10, 10, &l));
  EXPECT_FALSE(ComputePlanarLayout(kN411PixelFormat, 0, 10, &l));
  // A 10 x 100000 block would take 2,000,000 bytes, which an int holds, so the height is refused
  // for itself and not for an overflowing total.
  EXPECT_FALSE(ComputePlanarLayout(kN411PixelFormat, 10, 100000, &l));
}

// 32-bit to planar and back keeps the picture, for every size, including
// those whose chroma libswscale rounds differently from the block (the
// conversion must stay inside the block: guard bytes after it stay put).
TEST(PictureConverter, PlanarRoundTripsStayInsideTheBlock) {
  struct Case {
    OSType format;
    int w, h;
    double minPsnr;
  } cases[] = {
      {kN411PixelFormat, 720, 480, 28}, {kN420PixelFormat, 720, 576, 30},
      {kN411PixelFormat, 17, 9, 14},    {kN420PixelFormat, 33, 17, 18},
      {kN420PixelFormat, 3, 3, 10},     {kN411PixelFormat, 6, 2, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    GWorldPtr world = codectest::MakePatternWorld(c.w, c.h);
    ASSERT_NE(world, nullptr);
    PixMapHandle pm = GetGWorldPixMap(world);
    movie::CodecPicture rgb = movie::BGRAPicture(reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm)),
                                                 GetPixRowBytes(pm), c.w, c.h);
    PlanarLayout l;
    ASSERT_TRUE(ComputePlanarLayout(c.format, c.w, c.h, &l));
    // At 17 x 9 a chroma row has 4 bytes where rounding up would give 5 samples; a fifth one on
    // the last row of the last plane would land in these 64 guard bytes.
    std::vector<uint8_t> block(size_t(l.totalSize) + 64, 0xEE);
    movie::CodecPicture planar = movie::PlanarPicture(c.format, block.data(), c.w, c.h);
    movie::PictureConverter conv;
    ASSERT_EQ(conv.Convert(rgb, planar), noErr);
    for (size_t i = size_t(l.totalSize); i < block.size(); ++i) ASSERT_EQ(block[i], 0xEE) << i;
    std::vector<uint8_t> back(size_t(c.w) * c.h * 4);
    ASSERT_EQ(conv.Convert(planar, movie::BGRAPicture(back.data(), c.w * 4, c.w, c.h)), noErr);
    EXPECT_GE(codectest::Psnr(codectest::WorldPixels(world), back), c.minPsnr);
    DisposeGWorld(world);
  }
}

TEST(PictureConverter, ScalesBetweenSizes) {
  GWorldPtr world = codectest::MakePatternWorld(64, 48);
  PixMapHandle pm = GetGWorldPixMap(world);
  movie::CodecPicture src = movie::BGRAPicture(reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm)),
                                               GetPixRowBytes(pm), 64, 48);
  std::vector<uint8_t> small(32 * 24 * 4), big(64 * 48 * 4);
  movie::PictureConverter conv;
  ASSERT_EQ(conv.Convert(src, movie::BGRAPicture(small.data(), 32 * 4, 32, 24)), noErr);
  ASSERT_EQ(conv.Convert(movie::BGRAPicture(small.data(), 32 * 4, 32, 24),
                         movie::BGRAPicture(big.data(), 64 * 4, 64, 48)),
            noErr);
  // 18 dB allows a root mean square error of about 32 per colour byte, since halving the size
  // loses detail that scaling up cannot restore.
  EXPECT_GE(codectest::Psnr(codectest::WorldPixels(world), big), 18);
  EXPECT_EQ(conv.Convert(src, movie::CodecPicture{}), paramErr);
  DisposeGWorld(world);
}

}  // namespace
