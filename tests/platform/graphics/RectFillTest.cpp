// Rectangle fills at every depth, checked pixel by pixel against what a
// copy of the same colour gives: every pixel inside the (clipped) rectangle
// takes the colour, every other pixel and every other bit of a shared byte
// keeps what it held.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/GWorld.h"

namespace {

class RectFillTest : public ::testing::Test {
 protected:
  void SetUp() override { GraphicsResetForTests(); }
  void TearDown() override { GraphicsResetForTests(); }
};

// The raw value of a pixel (bit, byte, little-endian word or BGRA bytes).
uint32_t Raw(PixMapHandle pm, int x, int y) {
  const PixMap& p = **pm;
  const uint8_t* row = reinterpret_cast<const uint8_t*>(p.baseAddr) +
                       size_t(y - p.bounds.top) * size_t(GetPixRowBytes(pm));
  const int i = x - p.bounds.left;
  switch (p.pixelSize) {
    case 1:
      return (row[i >> 3] >> (7 - (i & 7))) & 1u;
    case 8:
      return row[i];
    case 16:
      return uint32_t(row[2 * i]) | uint32_t(row[2 * i + 1]) << 8;
    default: {
      uint32_t v = 0;
      std::memcpy(&v, row + 4 * i, 4);
      return v;
    }
  }
}

// The value a colour takes in a map of this depth, by way of a copy from a
// 32-bit pixel (alpha 0, as fills write it).
uint32_t ValueOf(int16_t depth, const RGBColor& c) {
  Rect one{0, 0, 1, 1};
  GWorldPtr src = nullptr, dst = nullptr;
  EXPECT_EQ(NewGWorld(&src, 32, &one, nullptr, nullptr, 0), noErr);
  EXPECT_EQ(NewGWorld(&dst, depth, &one, nullptr, nullptr, 0), noErr);
  uint8_t* p = reinterpret_cast<uint8_t*>(GetPixBaseAddr(GetGWorldPixMap(src)));
  p[0] = uint8_t(c.blue >> 8);
  p[1] = uint8_t(c.green >> 8);
  p[2] = uint8_t(c.red >> 8);
  p[3] = 0;
  CopyBits(GetPortBitMapForCopyBits(src), GetPortBitMapForCopyBits(dst), &one, &one, srcCopy,
           nullptr);
  const uint32_t v = Raw(GetGWorldPixMap(dst), 0, 0);
  DisposeGWorld(src);
  DisposeGWorld(dst);
  return v;
}

TEST_F(RectFillTest, FillsMatchTheCopiedColourAndLeaveEverythingElse) {
  const RGBColor colours[] = {
      {0, 0, 0}, {0xFFFF, 0xFFFF, 0xFFFF}, {0x1234, 0x8000, 0xFFFF}, {0xCCCC, 0, 0x3333}};
  // A world of 45 x 7 pixels at (20, 10): rows of 1-bit pixels share bytes
  // with their neighbours and end in a partial byte.
  const Rect bounds{10, 20, 17, 65};
  const Rect rects[] = {
      {10, 20, 17, 65},   // all of it
      {11, 23, 15, 60},   // starts and ends inside a byte
      {12, 21, 13, 26},   // within one byte
      {10, 27, 17, 37},   // byte-aligned start, partial end
      {0, 0, 100, 30},    // past the top and left edges
      {16, 64, 40, 200},  // the last pixel, past the bottom and right
      {13, 40, 14, 41},   // one pixel
      {13, 40, 13, 50},   // empty
      {30, 20, 40, 65},   // outside
  };
  for (int16_t depth : {1, 8, 16, 32}) {
    for (const RGBColor& c : colours) {
      const uint32_t want = ValueOf(depth, c);
      for (const Rect& r : rects) {
        for (bool erase : {false, true}) {
          SCOPED_TRACE(testing::Message()
                       << "depth " << depth << " colour " << c.red << "," << c.green << ","
                       << c.blue << " rect " << r.left << "," << r.top << "," << r.right << ","
                       << r.bottom << (erase ? " erase" : " paint"));
          GWorldPtr w = nullptr;
          ASSERT_EQ(NewGWorld(&w, depth, &bounds, nullptr, nullptr, 0), noErr);
          PixMapHandle pm = GetGWorldPixMap(w);
          uint8_t* base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm));
          const size_t bytes = size_t(GetPixRowBytes(pm)) * 7;
          for (size_t i = 0; i < bytes; ++i) base[i] = uint8_t(i * 37 + 11);
          const std::vector<uint8_t> before(base, base + bytes);
          std::vector<uint32_t> old;
          for (int y = bounds.top; y < bounds.bottom; ++y)
            for (int x = bounds.left; x < bounds.right; ++x) old.push_back(Raw(pm, x, y));

          SetGWorld(w, nullptr);
          const RGBColor other{0x4444, 0x5555, 0x6666};
          RGBForeColor(erase ? &other : &c);
          RGBBackColor(erase ? &c : &other);
          if (erase)
            EraseRect(&r);
          else
            PaintRect(&r);
          EXPECT_EQ(QDError(), noErr);

          size_t i = 0;
          int wrong = 0;
          for (int y = bounds.top; y < bounds.bottom; ++y)
            for (int x = bounds.left; x < bounds.right; ++x, ++i) {
              const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
              if (Raw(pm, x, y) != (inside ? want : old[i]) && wrong++ < 3)
                ADD_FAILURE() << "pixel " << x << "," << y << (inside ? " inside" : " outside");
            }
          // Row padding past the last pixel is never touched.
          const size_t usedBits = size_t(bounds.right - bounds.left) * size_t(depth);
          for (int y = 0; y < 7; ++y)
            for (size_t b = (usedBits + 7) / 8; b < size_t(GetPixRowBytes(pm)); ++b) {
              const size_t at = size_t(y) * size_t(GetPixRowBytes(pm)) + b;
              EXPECT_EQ(base[at], before[at]) << "padding byte " << at;
            }
          SetGWorld(nullptr, nullptr);
          DisposeGWorld(w);
        }
      }
    }
  }
}

// Rows a caller lays out need not be aligned to the pixel size.
TEST_F(RectFillTest, UnalignedCallerRows) {
  for (OSType format : {k16LE555PixelFormat, k32BGRAPixelFormat}) {
    SCOPED_TRACE(format);
    const int bpp = format == k32BGRAPixelFormat ? 4 : 2;
    const int32_t rowBytes = 5 * bpp + 3;
    std::vector<uint8_t> buffer(size_t(rowBytes) * 4 + 1, 0xAB);
    Rect r{0, 0, 4, 5};
    GWorldPtr w = nullptr;
    ASSERT_EQ(NewGWorldFromPtr(&w, format, &r, nullptr, nullptr, 0,
                               reinterpret_cast<Ptr>(buffer.data() + 1), rowBytes),
              noErr);
    SetGWorld(w, nullptr);
    const RGBColor c{0xFFFF, 0x0000, 0x8080};
    RGBForeColor(&c);
    Rect part{1, 1, 4, 5};
    PaintRect(&part);
    const uint32_t want = ValueOf(bpp * 8, c);
    PixMapHandle pm = GetGWorldPixMap(w);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) {
        const bool inside = y >= 1 && x >= 1;
        const uint32_t old = bpp == 4 ? 0xABABABABu : 0xABABu;
        EXPECT_EQ(Raw(pm, x, y), inside ? want : old) << x << "," << y;
      }
    EXPECT_EQ(buffer[0], 0xAB);
    for (int y = 0; y < 4; ++y)
      for (int b = 5 * bpp; b < rowBytes; ++b)
        EXPECT_EQ(buffer[1 + size_t(y) * rowBytes + b], 0xAB);
    SetGWorld(nullptr, nullptr);
    DisposeGWorld(w);
  }
}

// Fills into worlds with their own colour tables follow each world's table,
// also when the table's colours change in place.
TEST_F(RectFillTest, FillsFollowEachWorldsTableAsItChanges) {
  const RGBColor red{0xFFFF, 0, 0}, blue{0, 0, 0xFFFF};
  Handle h = NewHandleClear(Size(sizeof(ColorTable) + sizeof(ColorSpec)));
  ASSERT_NE(h, nullptr);
  auto table = reinterpret_cast<CTabHandle>(h);
  (*table)->ctSeed = 1000;
  (*table)->ctSize = 1;
  (*table)->ctTable[0] = ColorSpec{0, red};
  (*table)->ctTable[1] = ColorSpec{1, blue};
  Rect r{0, 0, 2, 3};
  GWorldPtr own = nullptr, standard = nullptr;
  ASSERT_EQ(NewGWorld(&own, 8, &r, table, nullptr, 0), noErr);
  ASSERT_EQ(NewGWorld(&standard, 8, &r, nullptr, nullptr, 0), noErr);
  DisposeHandle(h);
  const uint32_t standardRed = ValueOf(8, red);
  ASSERT_GT(standardRed, 1u);

  auto paint = [&](GWorldPtr w, const RGBColor& c) {
    SetGWorld(w, nullptr);
    RGBForeColor(&c);
    PaintRect(&r);
    return Raw(GetGWorldPixMap(w), 2, 1);
  };
  EXPECT_EQ(paint(own, red), 0u);
  EXPECT_EQ(paint(standard, red), standardRed);
  EXPECT_EQ(paint(own, blue), 1u);
  CTabHandle mine = (*GetGWorldPixMap(own))->pmTable;
  (*mine)->ctTable[0].rgb = blue;
  (*mine)->ctTable[1].rgb = red;
  EXPECT_EQ(paint(own, red), 1u);
  EXPECT_EQ(paint(own, blue), 0u);
  EXPECT_EQ(paint(standard, red), standardRed);
  SetGWorld(nullptr, nullptr);
  DisposeGWorld(own);
  DisposeGWorld(standard);
}

}  // namespace
