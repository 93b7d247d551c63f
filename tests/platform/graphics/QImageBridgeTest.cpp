/*
 * Checks the ways pixels pass between a GWorld and a QImage: a wrap that shares the world's
 * memory, a copy that converts other depths, and a world laid over an image's own pixels. Each
 * test puts pixels in on one side, by raw bytes or by drawing, and reads them back on the other.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/QImageBridge.h"

namespace {

class QImageBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override { GraphicsResetForTests(); }
  void TearDown() override { GraphicsResetForTests(); }
};

// Counts y from the first row in memory, which equals the world's own y because the bounds here
// start at 0.
uint8_t* Row(GWorldPtr w, int y) {
  PixMapHandle pm = GetGWorldPixMap(w);
  return reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm)) + y * GetPixRowBytes(pm);
}

TEST_F(QImageBridgeTest, WrapSharesTheWorldsPixels) {
  Rect r{0, 0, 2, 3};
  GWorldPtr w = nullptr;
  ASSERT_EQ(NewGWorld(&w, 32, &r, nullptr, nullptr, 0), noErr);
  uint8_t bgra[4] = {0x10, 0x20, 0x30, 0x80};
  // Pixel (2, 1) starts at byte 8 of the second row. Its bytes run blue, green, red, alpha, so
  // 0x30 is the red that qRgb takes first.
  std::memcpy(Row(w, 1) + 2 * 4, bgra, 4);
  QImage opaque = WrapGWorldAsQImage(w);
  ASSERT_FALSE(opaque.isNull());
  EXPECT_EQ(opaque.size(), QSize(3, 2));
  EXPECT_EQ(opaque.format(), QImage::Format_RGB32);
  EXPECT_EQ(opaque.pixel(2, 1), qRgb(0x30, 0x20, 0x10));
  QImage withAlpha = WrapGWorldAsQImage(w, false);
  EXPECT_EQ(withAlpha.format(), QImage::Format_ARGB32);
  EXPECT_EQ(withAlpha.pixel(2, 1), qRgba(0x30, 0x20, 0x10, 0x80));
  Row(w, 0)[2] = 0xFF;  // no copy: the image sees later drawing
  EXPECT_EQ(qRed(opaque.pixel(0, 0)), 0xFF);
  DisposeGWorld(w);

  ASSERT_EQ(NewGWorld(&w, 8, &r, nullptr, nullptr, 0), noErr);
  EXPECT_TRUE(WrapGWorldAsQImage(w).isNull());  // only 32-bit worlds are images as they are
  DisposeGWorld(w);
}

TEST_F(QImageBridgeTest, CopyConvertsOtherDepths) {
  Rect r{0, 0, 1, 2};
  GWorldPtr grey = nullptr;
  // At depth 40 the scale runs from white at 0x00 to black at 0xFF, the reverse of the usual grey.
  ASSERT_EQ(NewGWorld(&grey, 40, &r, nullptr, nullptr, 0), noErr);
  Row(grey, 0)[0] = 0x00;
  Row(grey, 0)[1] = 0xFF;
  for (bool opaque : {true, false}) {
    QImage img = CopyGWorldToQImage(grey, opaque);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.pixel(0, 0), qRgb(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(img.pixel(1, 0), qRgb(0, 0, 0));  // opaque black, also as ARGB32
  }
  DisposeGWorld(grey);
}

TEST_F(QImageBridgeTest, DrawingIntoAnImage) {
  QImage img(4, 3, QImage::Format_RGB888);  // converted to a 32-bit layout first
  img.fill(Qt::white);
  GWorldPtr w = nullptr;
  ASSERT_EQ(NewGWorldFromQImage(&w, &img), noErr);
  EXPECT_EQ(img.format(), QImage::Format_ARGB32);
  SetGWorld(w, nullptr);
  RGBColor red{0xFFFF, 0, 0};
  RGBForeColor(&red);
  Rect r{1, 1, 2, 3};
  PaintRect(&r);
  EXPECT_EQ(qRed(img.pixel(1, 1)), 0xFF);
  EXPECT_EQ(qGreen(img.pixel(1, 1)), 0);
  // The mask drops alpha, so just the colour must still be white outside the painted rectangle.
  EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
  DisposeGWorld(w);
  EXPECT_EQ(NewGWorldFromQImage(&w, nullptr), paramErr);
}

}  // namespace
