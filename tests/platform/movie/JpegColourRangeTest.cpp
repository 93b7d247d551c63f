// JPEG frames keep their colours whatever was compressed before them: the
// picture converter may make its context again at the same address for
// another size or source depth, and must then give it the full range of
// JPEG again.
#include <gtest/gtest.h>

#include <vector>

#include "movie/ImageCompression.h"

namespace {

TEST(JpegColourRange, HoldsAcrossSizesAndDepths) {
  struct Case {
    int16_t depth, width, height;
  };
  // The order matters: from one case to the next the size, the depth or both change, and sizes
  // come back after another was used. The last two cases differ in depth alone.
  const Case cases[] = {{16, 80, 60}, {32, 64, 48}, {32, 80, 60}, {16, 64, 48}, {32, 64, 48}};
  const RGBColor orange{0xFFFF, 0x8000, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.depth << "-bit " << c.width << "x" << c.height);
    Rect bounds{0, 0, c.height, c.width};
    GWorldPtr src = nullptr, dst = nullptr;
    ASSERT_EQ(NewGWorld(&src, c.depth, &bounds, nullptr, nullptr, 0), noErr);
    ASSERT_EQ(NewGWorld(&dst, 32, &bounds, nullptr, nullptr, 0), noErr);
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    // Drawing goes to the current port, so it is switched to src and put back before src is
    // disposed of.
    GetGWorld(&port, &device);
    SetGWorld(src, nullptr);
    RGBForeColor(&orange);
    PaintRect(&bounds);
    SetGWorld(port, device);

    PixMapHandle spm = GetGWorldPixMap(src);
    long maxSize = 0;
    ASSERT_EQ(GetMaxCompressionSize(spm, nullptr, 0, codecNormalQuality, kJPEGCodecType, nullptr,
                                    &maxSize),
              noErr);
    std::vector<char> data(static_cast<size_t>(maxSize));
    auto desc = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
    ASSERT_EQ(CompressImage(spm, nullptr, codecNormalQuality, kJPEGCodecType, desc, data.data()),
              noErr);
    PixMapHandle dpm = GetGWorldPixMap(dst);
    // The length passed is the real one from the description, not that of the buffer, which is
    // sized for the worst case.
    ASSERT_EQ(movie::DecompressImageSized(reinterpret_cast<const uint8_t*>(data.data()),
                                          size_t((**desc).dataSize), desc, dpm, nullptr, &bounds,
                                          srcCopy, nullptr),
              noErr);
    const uint8_t* pixel = reinterpret_cast<const uint8_t*>(GetPixBaseAddr(dpm)) +
                           (c.height / 2) * GetPixRowBytes(dpm) + (c.width / 2) * 4;
    // The tolerance allows for JPEG loss and 16-bit colour, where half green, 16 of 31, returns as
    // about 132. Colours squeezed to video range but read as full range would fail: red would come
    // out near 237.
    EXPECT_NEAR(pixel[2], 255, 8);  // BGRA
    EXPECT_NEAR(pixel[1], 128, 8);
    EXPECT_NEAR(pixel[0], 0, 8);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    DisposeGWorld(src);
    DisposeGWorld(dst);
  }
}

}  // namespace
