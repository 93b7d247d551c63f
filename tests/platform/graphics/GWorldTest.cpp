/*
 * Exercises offscreen graphics worlds, the drawing and copying done in them, and the rectangle and
 * region helpers. The fixture makes worlds and keeps them for disposal, while small helpers read
 * and write pixels directly in memory, so that results are checked without going through the
 * drawing calls under test. Drawing uses a current port, which SetGWorld selects and which carries
 * its own colours. Much of this state is global, so the fixture resets it around each test. Rect
 * literals are written top, left, bottom, right.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/GWorld.h"

namespace {

// Owns the worlds in worlds_ and disposes of them before the graphics state is reset. A test that
// disposes of such a world itself must take it off the list first, or it would be disposed of
// twice.
class GWorldTest : public ::testing::Test {
 protected:
  void SetUp() override { GraphicsResetForTests(); }
  void TearDown() override {
    for (GWorldPtr w : worlds_) DisposeGWorld(w);
    GraphicsResetForTests();
  }

  // Takes width before height, the reverse of the order in the Rect it fills. On failure it
  // records a test failure and returns null, and nothing is added to the list.
  GWorldPtr Make(int16_t depth, int16_t width, int16_t height, CTabHandle table = nullptr) {
    Rect r{0, 0, height, width};
    GWorldPtr w = nullptr;
    EXPECT_EQ(NewGWorld(&w, depth, &r, table, nullptr, 0), noErr) << "depth " << depth;
    if (w) worlds_.push_back(w);
    return w;
  }

  std::vector<GWorldPtr> worlds_;
};

// Address of a pixel, with x counted in the world's own coordinates and y in rows from the first
// one. At 1 bit per pixel the byte width comes out as 0, so x has no effect and the result is the
// first byte of the row, which holds pixels 0 to 7.
uint8_t* Pixel(GWorldPtr w, int x, int y) {
  PixMapHandle pm = GetGWorldPixMap(w);
  int bytes = (*pm)->pixelSize / 8;
  return reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm)) + y * GetPixRowBytes(pm) +
         (x - (*pm)->bounds.left) * bytes;
}

// Writes four bytes, so the world must have 32-bit pixels. Alpha is 0 unless given.
void SetBGRA(GWorldPtr w, int x, int y, uint8_t b, uint8_t g, uint8_t r, uint8_t a = 0) {
  uint8_t* p = Pixel(w, x, y);
  p[0] = b;
  p[1] = g;
  p[2] = r;
  p[3] = a;
}

// Packs the bytes with blue lowest, so a pixel reads as 0xAARRGGBB: opaque red with alpha 0 is
// 0x00FF0000. Needs a 32-bit world.
uint32_t BGRA(GWorldPtr w, int x, int y) {
  uint8_t* p = Pixel(w, x, y);
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

const BitMap* Bits(GWorldPtr w) { return GetPortBitMapForCopyBits(w); }

// Depths 2 and 4 are stored as 8-bit pixels but keep the colour table of the depth asked for,
// which the seed shows. Depths 0 and 24 become 32-bit. Depths above 32 are grey: 33 has 1-bit
// pixels, 36 and 40 have 8-bit ones.
TEST_F(GWorldTest, WorldsAtEachDepth) {
  struct Case {
    int16_t depth;
    int16_t pixelSize;
    OSType format;
    int32_t seed;  // -1: no table
  } cases[] = {
      {1, 1, k1MonochromePixelFormat, 1},   {2, 8, k8IndexedPixelFormat, 2},
      {4, 8, k8IndexedPixelFormat, 4},      {8, 8, k8IndexedPixelFormat, 8},
      {16, 16, k16LE555PixelFormat, -1},    {24, 32, k32BGRAPixelFormat, -1},
      {32, 32, k32BGRAPixelFormat, -1},     {0, 32, k32BGRAPixelFormat, -1},
      {33, 1, k1MonochromePixelFormat, 33}, {36, 8, k8IndexedPixelFormat, 36},
      {40, 8, k8IndexedPixelFormat, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    Rect r{10, 20, 70, 101};  // 81 x 60, not at the origin
    GWorldPtr w = nullptr;
    ASSERT_EQ(NewGWorld(&w, c.depth, &r, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(w);
    const PixMap& p = **pm;
    EXPECT_EQ(p.pixelSize, c.pixelSize);
    EXPECT_EQ(p.pixelFormat, c.format);
    EXPECT_TRUE(uint16_t(p.rowBytes) & kPixMapFlag);
    int32_t rb = GetPixRowBytes(pm);
    // A row must hold 81 pixels and is rounded up to 16 bytes: at 1 bit, 81 pixels need 11 bytes
    // and take 16.
    EXPECT_GE(rb * 8, 81 * c.pixelSize);
    EXPECT_EQ(rb % 16, 0);
    // The rowBytes field also carries the pixel map flag in its high bits, so it must be masked
    // before it is used as a length.
    EXPECT_EQ(rb, int32_t(uint16_t(p.rowBytes) & kRowBytesMask));
    EXPECT_TRUE(EqualRect(&p.bounds, &r));
    Rect portBounds;
    EXPECT_TRUE(EqualRect(GetPortBounds(w, &portBounds), &r));
    if (c.seed < 0) {
      EXPECT_EQ(p.pmTable, nullptr);
    } else {
      ASSERT_NE(p.pmTable, nullptr);
      EXPECT_EQ((*p.pmTable)->ctSeed, c.seed);
    }
    // Compares whole rows, so the padding after the last pixel must be cleared as well.
    std::vector<uint8_t> zero(size_t(rb) * 60, 0);
    EXPECT_EQ(std::memcmp(GetPixBaseAddr(pm), zero.data(), zero.size()), 0);
    EXPECT_NE(GetGWorldDevice(w), nullptr);
    DisposeGWorld(w);
  }
}

TEST_F(GWorldTest, WorldsByPixelFormatAndOverCallerPixels) {
  Rect r{0, 0, 4, 3};
  GWorldPtr w = nullptr;
  EXPECT_EQ(QTNewGWorld(&w, k16LE555PixelFormat, &r, nullptr, nullptr, 0), noErr);
  EXPECT_EQ((*GetGWorldPixMap(w))->pixelSize, 16);
  DisposeGWorld(w);
  // At this point w still holds the address of the world just disposed of; the refused call must
  // overwrite it with null.
  EXPECT_EQ(QTNewGWorld(&w, FOUR_CHAR("ARGB"), &r, nullptr, nullptr, 0), cDepthErr);
  EXPECT_EQ(w, nullptr);

  // Four rows of 20 bytes, where three 32-bit pixels need 12. The caller's row length is kept as
  // it is, not rounded to 16.
  std::vector<uint8_t> pixels(4 * 20, 0);
  ASSERT_EQ(NewGWorldFromPtr(&w, k32BGRAPixelFormat, &r, nullptr, nullptr, 0,
                             reinterpret_cast<Ptr>(pixels.data()), 20),
            noErr);
  EXPECT_EQ(GetPixBaseAddr(GetGWorldPixMap(w)), reinterpret_cast<Ptr>(pixels.data()));
  EXPECT_EQ(GetPixRowBytes(GetGWorldPixMap(w)), 20);
  DisposeGWorld(w);  // the caller's pixels stay
  EXPECT_EQ(NewGWorldFromPtr(&w, k32BGRAPixelFormat, &r, nullptr, nullptr, 0,
                             reinterpret_cast<Ptr>(pixels.data()), 11),
            paramErr);  // rows shorter than 3 pixels
}

// A frame-sized world made after one of its size went may be given that
// one's pixel block again: it still starts cleared, and the block is its
// own while it lives.
TEST_F(GWorldTest, AFrameSizedWorldStartsClearedAfterOneOfItsSizeWent) {
  Rect r{0, 0, 480, 720};
  GWorldPtr first = nullptr;
  ASSERT_EQ(QTNewGWorld(&first, k32BGRAPixelFormat, &r, nullptr, nullptr, 0), noErr);
  PixMapHandle pm = GetGWorldPixMap(first);
  const size_t bytes = size_t(GetPixRowBytes(pm)) * 480;
  // Dirties the block, so that a reused one shows up if it is not cleared.
  std::memset(GetPixBaseAddr(pm), 0xAB, bytes);
  DisposeGWorld(first);
  GWorldPtr a = Make(32, 720, 480);
  // Both worlds are alive at once, so at most one of them may get the released block.
  GWorldPtr b = Make(32, 720, 480);
  ASSERT_TRUE(a && b);
  for (GWorldPtr w : {a, b}) {
    const auto* p = reinterpret_cast<const uint8_t*>(GetPixBaseAddr(GetGWorldPixMap(w)));
    EXPECT_TRUE(std::all_of(p, p + bytes, [](uint8_t v) { return v == 0; }));
  }
  EXPECT_NE(GetPixBaseAddr(GetGWorldPixMap(a)), GetPixBaseAddr(GetGWorldPixMap(b)));
}

TEST_F(GWorldTest, RefusedWorlds) {
  Rect ok{0, 0, 10, 10}, empty{5, 5, 5, 9}, inverted{10, 10, 0, 0}, tooWide{0, 0, 2, 4096};
  struct Case {
    int16_t depth;
    const Rect* bounds;
    OSErr err;
  } cases[] = {
      {3, &ok, cDepthErr},     {12, &ok, cDepthErr},     {41, &ok, cDepthErr},
      {-1, &ok, cDepthErr},    {32, &empty, paramErr},   {32, &inverted, paramErr},
      {32, nullptr, paramErr}, {32, &tooWide, paramErr},  // a row of 16384 bytes does not fit the
                                                          // row-bytes field
  };
  for (const Case& c : cases) {
    // Starts from a non-null value, so the null check below proves that the refused call wrote to
    // w.
    GWorldPtr w = reinterpret_cast<GWorldPtr>(this);
    EXPECT_EQ(NewGWorld(&w, c.depth, c.bounds, nullptr, nullptr, 0), c.err) << c.depth;
    EXPECT_EQ(QDError(), c.err);
    EXPECT_EQ(w, nullptr);
  }
  // 4092 pixels take 16368 bytes, already a multiple of 16. One pixel more would need 16372, which
  // rounds up to the refused 16384.
  Rect wide{0, 0, 2, 4092};
  GWorldPtr w = nullptr;
  EXPECT_EQ(NewGWorld(&w, 32, &wide, nullptr, nullptr, 0), noErr);  // the widest that fits
  DisposeGWorld(w);
}

TEST_F(GWorldTest, OutOfMemoryLeavesNothingBehind) {
  Make(32, 2, 2);  // the screen port and friends exist before counting
  Rect r{0, 0, 8, 8};
  long before = MemoryLiveHandleCount();
  for (long n = 0; n < 6; ++n) {
    // Lets n allocations succeed before one fails, so each pass stops the construction one step
    // later. An indexed depth is used so that the colour table is among the things to be undone.
    MemoryTestFailAllocationsAfter(n);
    GWorldPtr w = nullptr;
    OSErr err = NewGWorld(&w, 8, &r, nullptr, nullptr, 0);
    // Allocation must work again before anything else runs; -1 switches the failures off.
    MemoryTestFailAllocationsAfter(-1);
    if (err == noErr) {
      DisposeGWorld(w);
      continue;
    }
    EXPECT_EQ(err, memFullErr);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(MemoryLiveHandleCount(), before) << n;
  }
}

TEST_F(GWorldTest, TheWorldKeepsItsOwnColourTable) {
  CTabHandle grey = GetCTable(40);
  ASSERT_NE(grey, nullptr);
  GWorldPtr w = Make(8, 4, 4, grey);
  DisposeCTable(grey);  // as the callers do once the world has its copy
  CTabHandle t = (*GetGWorldPixMap(w))->pmTable;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ((*t)->ctSeed, 40);
  // HandToHand replaces the variable with a duplicate of the handle it held, so t itself stays
  // with the world and only the copy is disposed of. The duplicate must hold the full table:
  // ctSize is the last index, 255.
  Handle copy = reinterpret_cast<Handle>(t);
  ASSERT_EQ(HandToHand(&copy), noErr);
  EXPECT_EQ(reinterpret_cast<CTabHandle>(copy)[0]->ctSize, 255);
  DisposeHandle(copy);
}

TEST_F(GWorldTest, PixelLockState) {
  Rect r{0, 0, 2, 2};
  GWorldPtr w = nullptr;
  // pixPurge makes the pixels purgeable from the start, which gives a state other than 0 to save
  // and restore.
  ASSERT_EQ(NewGWorld(&w, 32, &r, nullptr, nullptr, pixPurge), noErr);
  worlds_.push_back(w);
  PixMapHandle pm = GetGWorldPixMap(w);
  EXPECT_EQ(GetPixelsState(pm), pixelsPurgeable);
  GWorldFlags saved = GetPixelsState(pm);
  EXPECT_TRUE(LockPixels(pm));
  NoPurgePixels(pm);
  // Lock and purge are separate bits: NoPurgePixels clears one and leaves the other, so just the
  // lock remains.
  EXPECT_EQ(GetPixelsState(pm), pixelsLocked);
  SetPixelsState(pm, saved);
  EXPECT_EQ(GetPixelsState(pm), pixelsPurgeable);
  LockPixels(pm);
  UnlockPixels(pm);
  AllowPurgePixels(pm);
  EXPECT_EQ(GetPixelsState(pm), pixelsPurgeable);
  // A null pixel map yields state 0, which is also a valid state, so QDError is what tells the two
  // apart.
  EXPECT_EQ(GetPixelsState(nullptr), 0u);
  EXPECT_EQ(QDError(), paramErr);
}

TEST_F(GWorldTest, ColourTables) {
  struct Case {
    int16_t id;
    int entries;
    RGBColor first, last;
  } cases[] = {
      {1, 2, {0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0}},    {2, 4, {0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0}},
      {4, 16, {0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0}},   {8, 256, {0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0}},
      {33, 2, {0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0}},   {34, 4, {0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0}},
      {40, 256, {0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    CTabHandle t = GetCTable(c.id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ((*t)->ctSeed, c.id);
    // ctSize holds the last index, not the number of entries, so a 256 entry table says 255.
    EXPECT_EQ((*t)->ctSize, c.entries - 1);
    EXPECT_EQ((*t)->ctTable[0].rgb.red, c.first.red);
    EXPECT_EQ((*t)->ctTable[c.entries - 1].rgb.blue, c.last.blue);
    DisposeCTable(t);
  }
  CTabHandle grey = GetCTable(40);
  // Grey tables run from white down to black. Multiplying by 257 repeats a byte in both halves of
  // 16 bits: 255 - 0x40 is 0xBF, which becomes 0xBFBF.
  EXPECT_EQ((*grey)->ctTable[0x40].rgb.green, (255 - 0x40) * 257);
  DisposeCTable(grey);
  CTabHandle std8 = GetCTable(8);
  // The colour cube has six levels per channel, 0x3333 apart, starting from white, so one step of
  // blue gives 0xCCCC. Its black corner would be entry 215; the ramps start there instead and
  // black is the last entry, 255.
  EXPECT_EQ((*std8)->ctTable[1].rgb.blue, 0xCCCC);   // the cube, blue fastest
  EXPECT_EQ((*std8)->ctTable[215].rgb.red, 0xEEEE);  // the red ramp after the cube
  EXPECT_EQ((*std8)->ctTable[215].rgb.green, 0);
  DisposeCTable(std8);
  // 16 and 32 are valid depths for a world but have no table, as their pixels hold colours
  // directly.
  for (int16_t id : {0, 3, 16, 32, 41}) {
    EXPECT_EQ(GetCTable(id), nullptr);
    EXPECT_EQ(QDError(), resNotFound);
  }
}

// CopyBits between depths and sizes, checked pixel by pixel.
TEST_F(GWorldTest, CopyBitsSameDepthKeepsEveryByte) {
  // Each source pixel gets an alpha from 0x80 up, so a copy that dropped or cleared the fourth
  // byte would be caught.
  GWorldPtr src = Make(32, 3, 2), dst = Make(32, 3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      SetBGRA(src, x, y, uint8_t(x), uint8_t(y), uint8_t(x + y * 3), uint8_t(0x80 + x));
  Rect r{0, 0, 2, 3};
  CopyBits(Bits(src), Bits(dst), &r, &r, srcCopy, nullptr);
  EXPECT_EQ(QDError(), noErr);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(BGRA(dst, x, y), BGRA(src, x, y));
}

// Doubling turns each source pixel into a 2 by 2 block, so x / 2 and y / 2 find its origin.
// Halving then meets four equal pixels per result, which give the exact colour back whether they
// are averaged or one is picked.
TEST_F(GWorldTest, CopyBitsScales) {
  GWorldPtr src = Make(32, 2, 2), big = Make(32, 4, 4), back = Make(32, 2, 2);
  uint32_t colours[2][2] = {{0x00112233, 0x00445566}, {0x00778899, 0x00AABBCC}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) std::memcpy(Pixel(src, x, y), &colours[y][x], 4);
  Rect small{0, 0, 2, 2}, large{0, 0, 4, 4};
  CopyBits(Bits(src), Bits(big), &small, &large, srcCopy, nullptr);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(BGRA(big, x, y), colours[y / 2][x / 2]) << x << "," << y;
  CopyBits(Bits(big), Bits(back), &large, &small, ditherCopy, nullptr);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(BGRA(back, x, y), colours[y][x]);
}

// Each channel keeps 5 of its 8 bits, so up to 7 may be lost in the lower three. Red falls as x *
// y grows, so the three channels vary differently and a mix-up between them would show.
TEST_F(GWorldTest, CopyBitsThroughSixteenBitsKeepsColoursWithinPrecision) {
  GWorldPtr src = Make(32, 16, 16), mid = Make(16, 16, 16), back = Make(32, 16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      SetBGRA(src, x, y, uint8_t(x * 17), uint8_t(y * 16), uint8_t(255 - x * y));
  Rect r{0, 0, 16, 16};
  CopyBits(Bits(src), Bits(mid), &r, &r, srcCopy, nullptr);
  CopyBits(Bits(mid), Bits(back), &r, &r, srcCopy, nullptr);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(Pixel(back, x, y)[c], Pixel(src, x, y)[c], 7);
  // 'L555' is little-endian x1r5g5b5: pure red is 0x7C00.
  SetBGRA(src, 0, 0, 0, 0, 255);
  CopyBits(Bits(src), Bits(mid), &r, &r, srcCopy, nullptr);
  // Red alone is 31 << 10 = 0x7C00, stored low byte first as 00 7C.
  EXPECT_EQ(Pixel(mid, 0, 0)[0], 0x00);
  EXPECT_EQ(Pixel(mid, 0, 0)[1], 0x7C);
}

TEST_F(GWorldTest, CopyBitsFromIndexedWorlds) {
  GWorldPtr grey = Make(40, 4, 1), out = Make(32, 4, 1);
  uint8_t values[4] = {0, 0x40, 0xC0, 0xFF};
  std::memcpy(Pixel(grey, 0, 0), values, 4);
  Rect r{0, 0, 1, 4};
  CopyBits(Bits(grey), Bits(out), &r, &r, srcCopy, nullptr);
  for (int x = 0; x < 4; ++x) {
    uint8_t level = uint8_t(255 - values[x]);  // index 0 is white
    // Indexed pixels have no alpha, and the copy leaves that byte 0. Index 0x40 gives level 0xBF
    // in all three channels.
    EXPECT_EQ(BGRA(out, x, 0), uint32_t(level) | uint32_t(level) << 8 | uint32_t(level) << 16) << x;
  }
  // And back: the table's own colours find their own index again.
  GWorldPtr again = Make(40, 4, 1);
  CopyBits(Bits(out), Bits(again), &r, &r, srcCopy, nullptr);
  EXPECT_EQ(std::memcmp(Pixel(again, 0, 0), values, 4), 0);
  // Into the standard 8-bit table: pure colours land on their cube entries.
  GWorldPtr std8 = Make(8, 4, 1);
  SetBGRA(out, 0, 0, 0, 0, 0xFF);  // red
  SetBGRA(out, 1, 0, 0xFF, 0, 0);  // blue
  SetBGRA(out, 2, 0, 0xFF, 0xFF, 0xFF);
  SetBGRA(out, 3, 0, 0x10, 0x10, 0x10);  // nearly black
  CopyBits(Bits(out), Bits(std8), &r, &r, srcCopy, nullptr);
  uint8_t* idx = Pixel(std8, 0, 0);
  // Counting steps down from full, a cube entry is 36 * r + 6 * g + b: red gives 0 + 30 + 5 = 35
  // and blue gives 180 + 30 + 0 = 210.
  EXPECT_EQ(idx[0], 35);   // FF 00 00: r step 0, g step 5, b step 5
  EXPECT_EQ(idx[1], 210);  // 00 00 FF
  EXPECT_EQ(idx[2], 0);
  // The grey 0x11 is 1 away in each channel and black is 0x10 away, so the ramp wins over entry
  // 255.
  EXPECT_EQ(idx[3], 254);  // the darkest grey of the ramp (11 11 11)
}

TEST_F(GWorldTest, CopyBitsColoursOneBitSourcesWithThePortColours) {
  // One byte holds all eight pixels, leftmost in the top bit: 0xA0 is 10100000. Set bits take the
  // foreground colour, clear ones the background.
  GWorldPtr mono = Make(1, 8, 1), out = Make(32, 8, 1);
  *Pixel(mono, 0, 0) = 0xA0;  // pixels 0 and 2 black
  Rect r{0, 0, 1, 8};
  // The colours come from the current port, so the destination must be made current before the
  // copy. A new port has black on white.
  SetGWorld(out, nullptr);
  CopyBits(Bits(mono), Bits(out), &r, &r, srcCopy, nullptr);
  EXPECT_EQ(BGRA(out, 0, 0), 0x000000u);
  EXPECT_EQ(BGRA(out, 1, 0), 0xFFFFFFu);
  RGBColor red{0xFFFF, 0, 0}, blue{0, 0, 0xFFFF};
  RGBForeColor(&red);
  RGBBackColor(&blue);
  CopyBits(Bits(mono), Bits(out), &r, &r, srcCopy, nullptr);
  EXPECT_EQ(BGRA(out, 0, 0), 0xFF0000u);
  EXPECT_EQ(BGRA(out, 1, 0), 0x0000FFu);
  EXPECT_EQ(BGRA(out, 2, 0), 0xFF0000u);
  // transparent: background-coloured (here blue) source pixels leave the destination.
  GWorldPtr other = Make(32, 8, 1);
  SetBGRA(other, 0, 0, 0xFF, 0, 0);  // blue
  SetBGRA(other, 1, 0, 0, 0xFF, 0);  // green
  // Fills all eight pixels, alpha included, with a pattern neither source colour contains, so an
  // untouched pixel can be told from a written one.
  std::memset(Pixel(out, 0, 0), 0x55, 32);
  CopyBits(Bits(other), Bits(out), &r, &r, transparent, nullptr);
  EXPECT_EQ(BGRA(out, 0, 0), 0x55555555u);
  EXPECT_EQ(BGRA(out, 1, 0), 0x0000FF00u);
  // notSrcCopy inverts.
  CopyBits(Bits(other), Bits(out), &r, &r, notSrcCopy, nullptr);
  // Green 00FF00 inverts to FF00FF. The mask leaves alpha out of the comparison.
  EXPECT_EQ(BGRA(out, 1, 0) & 0xFFFFFF, 0xFF00FFu);
}

TEST_F(GWorldTest, CopyBitsHonoursTheMaskRegion) {
  GWorldPtr src = Make(32, 6, 6), dst = Make(32, 6, 6);
  std::memset(Pixel(src, 0, 0), 0xFF, size_t(GetPixRowBytes(GetGWorldPixMap(src))) * 6);
  RgnHandle mask = NewRgn(), second = NewRgn();
  SetRectRgn(mask, 1, 1, 3, 3);
  // SetRectRgn takes left, top, right, bottom, unlike a Rect literal: this is columns 4 and 5 of
  // row 4.
  SetRectRgn(second, 4, 4, 6, 5);
  // The union leaves a gap between the two parts, so copying through the bounding box alone would
  // fail at a pixel such as 3,3.
  UnionRgn(mask, second, mask);
  Rect r{0, 0, 6, 6};
  CopyBits(Bits(src), Bits(dst), &r, &r, srcCopy, mask);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      bool inside = (x >= 1 && x < 3 && y >= 1 && y < 3) || (x >= 4 && y == 4);
      EXPECT_EQ(BGRA(dst, x, y), inside ? 0xFFFFFFFFu : 0u) << x << "," << y;
    }
  // An empty region differs from a null one: null means no mask at all, as in the other copies.
  SetEmptyRgn(mask);  // an empty mask lets nothing through
  std::memset(Pixel(dst, 0, 0), 0, size_t(GetPixRowBytes(GetGWorldPixMap(dst))) * 6);
  CopyBits(Bits(src), Bits(dst), &r, &r, srcCopy, mask);
  EXPECT_EQ(BGRA(dst, 1, 1), 0u);
  DisposeRgn(mask);
  DisposeRgn(second);
}

TEST_F(GWorldTest, CopyBitsClipsAndCopiesWithinOneWorld) {
  GWorldPtr w = Make(32, 4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) SetBGRA(w, x, y, uint8_t(y * 4 + x), 0, 0);
  // Scroll down by one row inside the same world: rows come from the old picture.
  Rect from{0, 0, 3, 4}, to{1, 0, 4, 4};
  // Source and destination overlap. Copying rows in place from the top would repeat row 0 all the
  // way down; here row 3 must end up with the old row 2, values 8 to 11.
  CopyBits(Bits(w), Bits(w), &from, &to, srcCopy, nullptr);
  for (int y = 1; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel(w, x, y)[0], (y - 1) * 4 + x);
  // Rectangles reaching past either map copy only what lies inside both.
  GWorldPtr small = Make(32, 2, 2);
  // A 4 by 4 rectangle around a 2 by 2 world. Row and column -1 lie outside both maps and have to
  // be cut from source and destination alike, so that pixel 1,1 still lands on 1,1.
  Rect past{-1, -1, 3, 3};
  CopyBits(Bits(w), Bits(small), &past, &past, srcCopy, nullptr);
  EXPECT_EQ(QDError(), noErr);
  EXPECT_EQ(Pixel(small, 0, 0)[0], Pixel(w, 0, 0)[0]);
  EXPECT_EQ(Pixel(small, 1, 1)[0], Pixel(w, 1, 1)[0]);
}

TEST_F(GWorldTest, CopyBitsRefusesWhatItCannotRead) {
  GWorldPtr a = Make(32, 2, 2), b = Make(32, 2, 2);
  Rect r{0, 0, 2, 2};
  CopyBits(Bits(a), Bits(b), &r, &r, 1 /* srcOr */, nullptr);
  EXPECT_EQ(QDError(), paramErr);
  CopyBits(nullptr, Bits(b), &r, &r, srcCopy, nullptr);
  EXPECT_EQ(QDError(), paramErr);
  // Copies just the header; the pixels are still those of the world, which keeps its own header
  // intact while this one is altered.
  PixMap odd = **GetGWorldPixMap(a);
  odd.pixelSize = 24;  // says 'BGRA' but 24 bits
  CopyBits(&odd, Bits(b), &r, &r, srcCopy, nullptr);
  EXPECT_EQ(QDError(), paramErr);
  odd = **GetGWorldPixMap(a);
  // Two 32-bit pixels need 8 bytes and the row claims 4. The flag stays set so that the structure
  // is still taken for a pixel map.
  odd.rowBytes = int16_t(kPixMapFlag | 4);  // rows too short for two pixels
  CopyBits(&odd, Bits(b), &r, &r, srcCopy, nullptr);
  EXPECT_EQ(QDError(), paramErr);
}

TEST_F(GWorldTest, PaintEraseAndFrameAtEachDepth) {
  RGBColor blue{0, 0, 0xFFFF};
  for (int16_t depth : {1, 8, 16, 32}) {
    SCOPED_TRACE(depth);
    GWorldPtr w = Make(depth, 6, 6), check = Make(32, 6, 6);
    SetGWorld(w, nullptr);
    RGBForeColor(&blue);
    // After clipping, r covers columns 2 to 5 of rows 0 to 2.
    Rect all{0, 0, 6, 6}, r{-2, 2, 3, 100};  // clipped to the world
    EraseRect(&all);
    PaintRect(&r);
    // Covers columns 1 to 3 of rows 4 and 5, clear of the painted area, so the frame's black
    // cannot hide a painting error.
    Rect box{4, 1, 6, 4};
    RGBColor black{};
    RGBForeColor(&black);
    FrameRect(&box);
    // Copying into 32 bits lets the same checks serve each depth. The check world becomes current
    // first, because a 1-bit source is coloured by the current port, and this one still has black
    // and white.
    SetGWorld(check, nullptr);
    CopyBits(Bits(w), Bits(check), &all, &all, srcCopy, nullptr);
    uint32_t painted = depth == 1 ? 0x000000u : 0x0000FFu;  // dark blue turns black in 1 bit
    EXPECT_EQ(BGRA(check, 3, 0), painted);
    EXPECT_EQ(BGRA(check, 5, 2), painted);
    EXPECT_EQ(BGRA(check, 1, 0), 0xFFFFFFu);
    EXPECT_EQ(BGRA(check, 2, 3), 0xFFFFFFu);
    EXPECT_EQ(BGRA(check, 1, 4), 0x000000u);  // the frame's corner
    EXPECT_EQ(BGRA(check, 2, 5), 0x000000u);
  }
}

// LineTo continues from where the last line ended: a diagonal to 4,4, then column 4 up to the top.
// Both end points are painted, and the new world is black, so white stands out.
TEST_F(GWorldTest, LinesDrawBothEnds) {
  GWorldPtr w = Make(32, 5, 5);
  SetGWorld(w, nullptr);
  RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
  RGBForeColor(&white);
  MoveTo(0, 0);
  LineTo(4, 4);
  LineTo(4, 0);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(BGRA(w, i, i), 0xFFFFFFu);
    EXPECT_EQ(BGRA(w, 4, i), 0xFFFFFFu);
  }
  EXPECT_EQ(BGRA(w, 1, 0), 0u);
}

TEST_F(GWorldTest, PortStackSavesAndRestores) {
  CGrafPtr screen = nullptr;
  GDHandle mainDevice = nullptr;
  GetGWorld(&screen, &mainDevice);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(mainDevice, GetMainDevice());

  // The callers keep a stack of saved ports (100 deep) and unwind it.
  struct Saved {
    CGrafPtr port;
    GDHandle device;
  };
  std::vector<GWorldPtr> made;
  std::vector<Saved> stack;
  for (int i = 0; i < 100; ++i) {
    Saved s{};
    GetGWorld(&s.port, &s.device);
    stack.push_back(s);
    // Each world is made while the previous one is current, and making it must not change the
    // current port. Depths alternate between 32 and 8.
    made.push_back(Make(i % 2 ? 8 : 32, 2, 2));
    SetGWorld(made.back(), nullptr);
    CGrafPtr now = nullptr;
    GDHandle dev = nullptr;
    GetGWorld(&now, &dev);
    ASSERT_EQ(now, made.back());
    ASSERT_EQ(dev, GetGWorldDevice(made.back()));
  }
  while (!stack.empty()) {
    CGrafPtr now = nullptr;
    GetGWorld(&now, nullptr);
    // With n saved ports left, the current world is the one made in round n, at index n - 1.
    // Restoring the first saved entry brings back the screen.
    EXPECT_EQ(now, made[stack.size() - 1]);
    SetGWorld(stack.back().port, stack.back().device);
    stack.pop_back();
  }
  CGrafPtr now = nullptr;
  GDHandle dev = nullptr;
  GetGWorld(&now, &dev);
  EXPECT_EQ(now, screen);
  EXPECT_EQ(dev, mainDevice);

  // Colours belong to the port; disposing the current world falls back to the screen.
  RGBColor red{0xFFFF, 0, 0}, got;
  SetGWorld(made[0], nullptr);
  RGBForeColor(&red);
  SetGWorld(made[1], nullptr);
  GetForeColor(&got);
  // The second world still has its own black foreground, so red set in the first has not leaked
  // into it.
  EXPECT_EQ(got.red, 0);
  SetGWorld(made[0], nullptr);
  GetForeColor(&got);
  EXPECT_EQ(got.red, 0xFFFF);
  GWorldPtr doomed = Make(32, 2, 2);
  SetGWorld(doomed, nullptr);
  // The world is disposed of here while it is current, so it leaves the fixture's list first.
  worlds_.pop_back();
  DisposeGWorld(doomed);
  GetGWorld(&now, &dev);
  EXPECT_EQ(now, screen);
  EXPECT_EQ(dev, mainDevice);
}

TEST(Rects, Helpers) {
  struct Sect {
    Rect a, b;
    bool meets;
    Rect out;
  } sects[] = {
      {{0, 0, 10, 10}, {5, 5, 15, 15}, true, {5, 5, 10, 10}},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {0, 0, 0, 0}},  // touching edges share no pixel
      {{0, 0, 10, 10}, {2, 3, 4, 5}, true, {2, 3, 4, 5}},
      {{0, 0, 0, 10}, {0, 0, 10, 10}, false, {0, 0, 0, 0}},
  };
  for (const Sect& s : sects) {
    // Starts non-zero, so a rectangle of zeros after a miss proves that SectRect cleared it.
    Rect out{1, 1, 1, 1};
    EXPECT_EQ(bool(SectRect(&s.a, &s.b, &out)), s.meets);
    EXPECT_TRUE(EqualRect(&out, &s.out));
  }
  Rect r;
  // From here r is top 20, left 10, bottom 60, right 30. OffsetRect and InsetRect take the
  // horizontal amount first, so -10, 5 moves it to 25, 0, 65, 20.
  SetRect(&r, 10, 20, 30, 60);  // left, top, right, bottom
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right, 30);
  OffsetRect(&r, -10, 5);
  Rect moved{25, 0, 65, 20};
  EXPECT_TRUE(EqualRect(&r, &moved));
  InsetRect(&r, 2, 4);
  Rect want{29, 2, 61, 18};
  EXPECT_TRUE(EqualRect(&r, &want));
  // Moving both sides in by 9 would put left at 11 and right at 9. The result is all zeros, not an
  // inverted rectangle.
  InsetRect(&r, 9, 0);  // nothing left: the empty rectangle
  Rect zero{};
  EXPECT_TRUE(EqualRect(&r, &zero));
  Rect box{0, 0, 10, 10};
  // A Point is written vertical first. The top and left edges belong to the rectangle, the bottom
  // and right ones do not.
  EXPECT_TRUE(PtInRect(Point{0, 0}, &box));
  EXPECT_FALSE(PtInRect(Point{10, 5}, &box));
  EXPECT_FALSE(PtInRect(Point{5, 10}, &box));
  EXPECT_TRUE(EmptyRect(&zero));
  // The right edge would come to 32777, past the 16-bit range, and is held at 32767.
  OffsetRect(&box, 32767, 0);  // no wrap into negative coordinates
  EXPECT_EQ(box.right, 32767);

  struct Map {
    Point in;
    Rect from, to;
    Point out;
  } maps[] = {
      {{0, 0}, {0, 0, 480, 720}, {0, 0, 60, 80}, {0, 0}},
      {{479, 719}, {0, 0, 480, 720}, {0, 0, 60, 80}, {59, 79}},
      {{5, 5}, {0, 0, 10, 10}, {100, 100, 120, 120}, {110, 110}},
      {{-1, -1}, {0, 0, 10, 10}, {0, 0, 5, 5}, {-1, -1}},  // rounded down, not toward zero
      {{7, 7}, {0, 0, 0, 0}, {0, 0, 5, 5}, {7, 7}},        // an empty source leaves the point
  };
  for (const Map& m : maps) {
    Point p = m.in;
    // Scales the offset from one rectangle's origin and adds the other's: 479 * 60 / 480 is 59.875
    // and gives 59, and 5 * 20 / 10 + 100 gives 110.
    MapPt(&p, &m.from, &m.to);
    EXPECT_EQ(p.v, m.out.v);
    EXPECT_EQ(p.h, m.out.h);
  }
}

TEST(Rects, Regions) {
  RgnHandle a = NewRgn();
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(EmptyRgn(a));
  SetRectRgn(a, 0, 0, 4, 4);
  RgnHandle b = NewRgn();
  SetRectRgn(b, 10, 10, 12, 12);
  UnionRgn(a, b, a);
  Rect box{0, 0, 12, 12};
  // The bounding box spans the gap between the squares, yet point 6,6 in that gap is not in the
  // region.
  EXPECT_TRUE(EqualRect(&(*a)->rgnBBox, &box));
  EXPECT_TRUE(PtInRgn(Point{3, 3}, a));
  EXPECT_TRUE(PtInRgn(Point{11, 11}, a));
  EXPECT_FALSE(PtInRgn(Point{6, 6}, a));
  OffsetRgn(a, 1, 2);
  EXPECT_FALSE(PtInRgn(Point{0, 0}, a));
  // Moved 1 across and 2 down, the first square now has its top left corner at row 2, column 1.
  EXPECT_TRUE(PtInRgn(Point{2, 1}, a));
  Rect empty{5, 5, 5, 5};
  // Replaces what b held before, so an empty rectangle leaves an empty region and not the old
  // square.
  RectRgn(b, &empty);
  EXPECT_TRUE(EmptyRgn(b));
  DisposeRgn(a);
  DisposeRgn(b);
}

}  // namespace
