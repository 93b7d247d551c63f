// Pixel maps: formats by depth, the buffer descriptor and pixel-map record in
// each field mode, counted locks and the drawing bracket, the alpha state
// machine, resampling, the de-interlacing copy and nearest-pixel merge,
// drawing to and from images.
#include <QImage>
#include <QPainter>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/Failure.h"
#include "support/FailureCode.h"
#include "graphics/GWorld.h"
#include "media/pixelservices/CopyServices.h"
#include "media/pixelservices/FillServices.h"
#include "media/NLPixMap.h"

namespace {

using Px = std::array<uint8_t, 4>;  // B, G, R, A

// The address is built from the pixel map's own row bytes, not from width times pixel size,
// because rows may carry padding. The division by 8 makes this usable for pixels of whole bytes;
// at depth 1 it would give 0 and x would have no effect. Nothing checks x and y, so the caller
// must stay inside the bounds.
uint8_t* PixelAt(NLPixMap& m, int x, int y) {
  PixMapHandle pm = m.GetPixMapHandle();
  const int bytes = m.GetDepth() / 8;
  return reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm)) + ptrdiff_t(y) * GetPixRowBytes(pm) +
         ptrdiff_t(x) * bytes;
}

// Reads four bytes from the pixel's address, so it belongs to 32-bit maps. On an 8-bit map it
// would also return the three bytes to the right, and near the end of the last row it could run
// past the pixels. Byte() serves those maps.
Px Get(NLPixMap& m, int x, int y) {
  const uint8_t* p = PixelAt(m, x, y);
  return Px{p[0], p[1], p[2], p[3]};
}

// Writes all four bytes including alpha and, like Get(), needs a 32-bit map. The write goes
// straight to memory, so the map's alpha state does not learn of it; a test that has an alpha map
// calls MarkAlphaDirty() afterwards.
void Put(NLPixMap& m, int x, int y, Px v) {
  uint8_t* p = PixelAt(m, x, y);
  for (int i = 0; i < 4; ++i) p[i] = v[size_t(i)];
}

// Walks row by row from 0 to right and bottom, which covers the whole map as long as its bounds
// start at 0,0.
void Paint(NLPixMap& m, const std::function<Px(int, int)>& f) {
  const Rect b = m.GetBounds();
  for (int y = 0; y < b.bottom; ++y)
    for (int x = 0; x < b.right; ++x) Put(m, x, y, f(x, y));
}

// For 8-bit maps, where one byte is the whole pixel. On a 32-bit map it would return the blue
// byte.
uint8_t Byte(NLPixMap& m, int x, int y) { return *PixelAt(m, x, y); }

using testsupport::ErrorOf;

class PixMapTest : public ::testing::Test {
 protected:
  // Runs after the test body has returned, so the maps local to that body are already destroyed
  // when the graphics state they share is reset.
  void TearDown() override { GraphicsResetForTests(); }
};

// ---------------------------------------------------------------- formats

TEST_F(PixMapTest, DepthChoosesPixelFormatAndFormatCode) {
  // pixelSize is the depth the map reports, which can differ from the one asked for: 4 becomes 8
  // and 24 becomes 32. The format code keeps that difference. A map asked for at 24 has the same
  // 32-bit pixels as one asked for at 32, but its code is kFormatCodeOther, so depth and format
  // code cannot stand in for one another.
  struct Case {
    int depth;
    OSType format;
    int pixelSize;
    int32_t code;
  } cases[] = {
      {1, k1MonochromePixelFormat, 1, kFormatCode1Bit},
      {4, k8IndexedPixelFormat, 8, kFormatCodeOther},
      {8, k8IndexedPixelFormat, 8, kFormatCode8Bit},
      {16, k16LE555PixelFormat, 16, kFormatCodeOther},
      {24, k32BGRAPixelFormat, 32, kFormatCodeOther},
      {32, k32BGRAPixelFormat, 32, kFormatCode32Bit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    NLPixMap m(8, 6, int16_t(c.depth));
    PixMap record;
    m.GetPixMapRecord(record);
    EXPECT_EQ(record.pixelFormat, c.format);
    EXPECT_EQ(m.GetDepth(), c.pixelSize);
    EXPECT_EQ(m.GetFormatCode(), c.code);
    const Rect b = m.GetBounds();
    EXPECT_EQ(b.right, 8);
    EXPECT_EQ(b.bottom, 6);
    // The user words and the copy mode start with the same values at all the depths in the table.
    EXPECT_EQ(m.GetUserWord1(), -1);
    EXPECT_EQ(m.GetUserWord2(), 7);
    EXPECT_EQ(m.GetCopyMode(), srcCopy);
  }
}

TEST_F(PixMapTest, AWorldThatCannotBeMadeThrowsItsError) {
  EXPECT_EQ(ErrorOf([] { NLPixMap m(0, 10, 32); }), paramErr);
  // A row of 8000 pixels at 4 bytes takes 32000 bytes, while 14 bits hold at most 16383. The map
  // on the line before fails earlier, on its zero width.
  EXPECT_EQ(ErrorOf([] { NLPixMap m(8000, 10, 32); }), paramErr);  // rows past 14 bits
}

TEST_F(PixMapTest, GreyMapsAreKnownByTheirTableAndColourTablesAreCopies) {
  CTabHandle grey = GetCTable(kGreyTableID);
  NLPixMap g(4, 4, 8, grey);
  // The caller's table is disposed of as soon as the map exists, so the grey test below has to
  // rest on a table the map holds for itself.
  DisposeCTable(grey);
  NLPixMap indexed(4, 4, 8);
  NLPixMap direct(4, 4, 32);
  EXPECT_TRUE(g.IsGrayscale());
  EXPECT_FALSE(indexed.IsGrayscale());
  EXPECT_FALSE(direct.IsGrayscale());

  // The caller owns the table it gets and must dispose of it. It has to be another handle than the
  // map's pmTable, or the DisposeCTable() below would take the table away from the living map. A
  // direct map has no table and gives null.
  CTabHandle copy = g.GetColorTable();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ((**copy).ctSeed, kGreyTableSeed);
  EXPECT_NE(copy, (**g.GetPixMapHandle()).pmTable);
  DisposeCTable(copy);
  EXPECT_EQ(direct.GetColorTable(), nullptr);
}

// ---------------------------------------------------------------- descriptor and record

TEST_F(PixMapTest, FieldModesDescribeHalfHeightPicturesOfA32BitMap) {
  NLPixMap m(720, 480, 32);
  PixMapHandle pm = m.GetPixMapHandle();
  uint8_t* base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm));
  const int32_t rowBytes = GetPixRowBytes(pm);
  // A row of 720 pixels takes at least 2880 bytes. A field doubles the row step to skip the other
  // field's rows and halves 480 rows to 240. The second field differs from the first in its base
  // alone, which lies one full row further down.
  struct Case {
    int32_t mode;
    int32_t bottom;
    uint8_t* base;
    int32_t rowBytes;
  } cases[] = {
      {kWholeFrame, 480, base, rowBytes},
      {kFirstField, 240, base, rowBytes * 2},
      {kSecondField, 240, base + rowBytes, rowBytes * 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    m.SetFieldMode(c.mode);
    MQBufferDescriptor d;
    m.GetBufferDescriptor(d);
    EXPECT_EQ(d.kind, kMQBufferPixels);
    EXPECT_EQ(d.format, kFormatCode32Bit);
    EXPECT_EQ(d.fieldMode, c.mode);
    EXPECT_EQ(d.left, 0);
    EXPECT_EQ(d.right, 720);
    EXPECT_EQ(d.top, 0);
    EXPECT_EQ(d.bottom, c.bottom);
    EXPECT_EQ(d.base, c.base);
    EXPECT_EQ(d.rowBytes, c.rowBytes);
    EXPECT_EQ(d.bitsPerPixel, 32);
    // A map without a planar buffer leaves the plane pointer null and the plane strides 0, so a
    // reader can tell the two kinds of picture apart.
    EXPECT_EQ(d.planeY, nullptr);
    EXPECT_EQ(d.strideY, 0);
    EXPECT_EQ(d.strideU, 0);

    PixMap record;
    m.GetPixMapRecord(record);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(record.baseAddr), c.base);
    EXPECT_EQ(record.bounds.bottom, c.bottom);
    // The 16-bit field holds flags in its top bits and the row length below them, so the length
    // has to be masked out before it is compared. The doubled row of a field must still fit in
    // those 14 bits; 720 pixels give about 5760 bytes.
    EXPECT_EQ(uint16_t(record.rowBytes) & kRowBytesMask, c.rowBytes);
    EXPECT_TRUE(uint16_t(record.rowBytes) & kPixMapFlag) << "the flag bits stay";
  }
}

// ---------------------------------------------------------------- locks and drawing

TEST_F(PixMapTest, CountedLocksNestAndTheLastUnlockRestoresThePixelState) {
  NLPixMap m(4, 4, 32);
  PixMapHandle pm = m.GetPixMapHandle();
  // The pixels must start out unlocked, otherwise the last checks could not tell a restored state
  // from one that was simply left alone.
  ASSERT_EQ(GetPixelsState(pm) & pixelsLocked, 0u);
  m.LockPixels();
  m.LockPixels();
  m.UnlockPixels();
  // Two locks less one unlock leave a count of 1, and the pixels have to stay locked until that
  // count reaches 0.
  EXPECT_NE(GetPixelsState(pm) & pixelsLocked, 0u);
  EXPECT_EQ(m.GetLockCount(), 1);
  m.UnlockPixels();
  EXPECT_EQ(GetPixelsState(pm) & pixelsLocked, 0u);
  m.UnlockPixels();  // one too many changes nothing
  EXPECT_EQ(m.GetLockCount(), 0);
}

TEST_F(PixMapTest, TheDrawingBracketMakesTheMapCurrentAndGivesThePortBack) {
  // The brackets nest: m finds outer as the current port and gives that port back when it ends.
  // They must therefore close in reverse order, m before outer.
  NLPixMap outer(4, 4, 32), m(4, 4, 32);
  outer.BeginDrawing();
  m.BeginDrawing();
  EXPECT_TRUE(m.IsCurrentPort());
  m.EndDrawing();
  EXPECT_TRUE(outer.IsCurrentPort());
  outer.EndDrawing();
  EXPECT_FALSE(outer.IsCurrentPort());

  m.EndDrawing();  // without a bracket: the current port stays
  EXPECT_FALSE(m.IsCurrentPort());
}

TEST_F(PixMapTest, DrawPictureInRectPaintsOnlyTheRectangleAndKeepsThePen) {
  NLPixMap m(6, 4, 32);
  // The fill colour belongs to the call, not to the port: the foreground colour read before the
  // call must be there again after it.
  RGBColor before;
  GetForeColor(&before);
  // A Rect lists top, left, bottom, right, with bottom and right outside the area. {1, 2, 3, 5}
  // therefore covers x 2 to 4 and y 1 to 2, six pixels in all.
  const Rect r{1, 2, 3, 5};
  m.DrawPictureInRect(r, RGBColor{0xFFFF, 0x8000, 0});
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
      const Px p = Get(m, x, y);
      // RGBColor has 16 bits per component and the pixel keeps the high byte: red 0xFFFF gives
      // 0xFF in byte 2, and green 0x8000 gives 0x80 in byte 1. Outside the rectangle the bytes are
      // still the zeros of a new map.
      EXPECT_EQ(p[2], inside ? 0xFF : 0) << x << "," << y;
      EXPECT_EQ(p[1], inside ? 0x80 : 0) << x << "," << y;
    }
  RGBColor after;
  GetForeColor(&after);
  EXPECT_EQ(after.red, before.red);
  EXPECT_EQ(after.green, before.green);
}

TEST_F(PixMapTest, CopiesToAndFromTheCurrentPortScale) {
  NLPixMap src(2, 2, 32), port(4, 4, 32), back(2, 2, 32);
  // The four pixels get blue and green values of 1 or 11, each pair different and none of them 0,
  // so neither a swapped pixel nor an unpainted one can pass for the right one.
  Paint(src, [](int x, int y) { return Px{uint8_t(10 * x + 1), uint8_t(10 * y + 1), 0, 0xFF}; });
  port.BeginDrawing();
  const Rect small{0, 0, 2, 2}, big{0, 0, 4, 4};
  // The first rectangle is where pixels are read and the second where they land. Doubling the size
  // turns a source pixel into a 2x2 block, so port pixel 3,3 comes from 1,1 and port pixel 0,1
  // from 0,0.
  src.CopyToCurrentPort(small, big, nullptr);
  // Here the port is the source, so the big rectangle comes first. Halving the size gives the
  // source back exactly, because each block has a single colour.
  back.CopyFromCurrentPort(big, small, nullptr);
  port.EndDrawing();
  EXPECT_EQ(Get(port, 3, 3), Get(src, 1, 1));
  EXPECT_EQ(Get(port, 0, 1), Get(src, 0, 0));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(Get(back, x, y), Get(src, x, y));
}

// ---------------------------------------------------------------- alpha

TEST_F(PixMapTest, AlphaMapsAreMadeOnRequestFilledAsTheFlagsSay) {
  // The fill value travels in the top byte of the flags: 0x40L << 24 asks for 0x40, while flags of
  // 0 ask for 255. With kAlphaOnlyValid a map without alpha answers null instead of making one.
  // With kAlphaNoInit the new map's bytes stay at 0.
  struct Case {
    const char* name;
    long flags;
    bool made;
    uint8_t value;
  } cases[] = {
      {"only a valid one", kAlphaOnlyValid, false, 0},
      {"made opaque", 0, true, 255},
      {"made with a value", kAlphaFillValue | (0x40L << 24), true, 0x40},
      {"made without filling", kAlphaNoInit, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NLPixMap m(5, 3, 32);
    NLPixMap* alpha = m.GetAlphaMap(c.flags);
    ASSERT_EQ(alpha != nullptr, c.made);
    EXPECT_EQ(m.IsAlphaValid(), c.made);
    // A map made on request holds the alpha itself; the pixels' own alpha bytes do not count as
    // the newer source until they are filled or marked dirty.
    EXPECT_FALSE(m.IsAlphaInPixels());
    if (!alpha) continue;
    EXPECT_EQ(alpha->GetDepth(), 8);
    EXPECT_EQ(alpha->GetFormatCode(), kFormatCode8Bit);
    EXPECT_TRUE(alpha->IsGrayscale());
    EXPECT_EQ(alpha->GetBounds().right, 5);
    EXPECT_EQ(alpha->GetBounds().bottom, 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(Byte(*alpha, x, y), c.value);
    EXPECT_EQ(m.GetAlphaMap(kAlphaOnlyValid), alpha) << "the same map is kept";
  }
}

TEST_F(PixMapTest, AlphaInThePixelsReachesTheMapWhenItIsAskedFor) {
  NLPixMap m(4, 2, 32);
  // The map is made first so that its address can be compared later: the update must go into this
  // map and not into a new one.
  NLPixMap* alpha = m.GetAlphaMap(0);
  // x * 16 + y differs for all eight pixels, from 0 up to 49, so a copy with a wrong row step or
  // swapped axes shows up.
  Paint(m, [](int x, int y) { return Px{1, 2, 3, uint8_t(x * 16 + y)}; });
  // Painting wrote the alpha bytes behind the map's back. The mark declares the pixels to be the
  // newer source; the next GetAlphaMap() copies them into the alpha map and clears the mark again.
  m.MarkAlphaDirty();
  EXPECT_TRUE(m.IsAlphaInPixels());
  ASSERT_EQ(m.GetAlphaMap(kAlphaOnlyValid), alpha);
  EXPECT_FALSE(m.IsAlphaInPixels());
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Byte(*alpha, x, y), x * 16 + y);
}

TEST_F(PixMapTest, FillAlphaWritesThePixelsOfA32BitMapAndAMapOtherwise) {
  NLPixMap m(3, 2, 32);
  m.GetAlphaMap(0);
  // Although an alpha map already exists, the value goes into the fourth byte of the pixels and
  // the map is left behind. It catches up at the GetAlphaMap() call below, which then reads 0x80.
  m.FillAlpha(0x80);
  EXPECT_TRUE(m.IsAlphaValid());
  EXPECT_TRUE(m.IsAlphaInPixels());
  EXPECT_EQ(Get(m, 2, 1)[3], 0x80);
  EXPECT_EQ(Get(m, 2, 1)[0], 0) << "colour bytes stay";
  EXPECT_EQ(Byte(*m.GetAlphaMap(kAlphaOnlyValid), 1, 1), 0x80);

  NLPixMap grey(3, 2, 8);  // no alpha bytes in its pixels: the value goes to a map
  grey.FillAlpha(0x22);
  EXPECT_TRUE(grey.IsAlphaValid());
  EXPECT_FALSE(grey.IsAlphaInPixels());
  EXPECT_EQ(Byte(*grey.GetAlphaMap(kAlphaOnlyValid), 2, 1), 0x22);
  EXPECT_EQ(Byte(grey, 2, 1), 0) << "the pixels stay";

  NLPixMap coded(3, 2, 32);  // a 32-bit map whose format code says otherwise
  // The format code decides where the value goes, not the depth. With the code changed, the
  // pixels' alpha bytes stay 0 and 0x33 lands in an alpha map.
  coded.SetFormatCode(kFormatCodeOther);
  coded.FillAlpha(0x33);
  EXPECT_EQ(Get(coded, 0, 0)[3], 0);
  EXPECT_EQ(Byte(*coded.GetAlphaMap(kAlphaOnlyValid), 0, 0), 0x33);
}

TEST_F(PixMapTest, ADetachedAlphaMapIsTheCallersAndTheOwnerKeepsItsAlpha) {
  // An owner with alpha: the caller gets a copy, the owner keeps its map.
  NLPixMap m(4, 4, 32);
  // This leaves the alpha in the pixels; the next call brings it into the owner's map, so held
  // already contains 0x60 when the copy is taken.
  m.FillAlpha(0x60);
  NLPixMap* held = m.GetAlphaMap(kAlphaOnlyValid);
  // With kAlphaDetached the result belongs to the caller, who has to delete it; without that flag
  // the pointer is on loan from the owner.
  std::unique_ptr<NLPixMap> copy(m.GetAlphaMap(kAlphaOnlyValid | kAlphaDetached));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy.get(), held);
  EXPECT_EQ(Byte(*copy, 3, 3), 0x60);
  *PixelAt(*copy, 0, 0) = 0;  // the caller may change it (effects invert theirs)
  copy.reset();
  EXPECT_TRUE(m.IsAlphaValid());
  // The copy has been changed and deleted by now. The owner must still return the same map, with
  // 0x60 where the copy was set to 0.
  ASSERT_EQ(m.GetAlphaMap(kAlphaOnlyValid), held);
  EXPECT_EQ(Byte(*held, 0, 0), 0x60);

  // An owner without alpha: the map made for the call is handed over and
  // the owner stays opaque.
  NLPixMap opaque(4, 4, 32);
  // Without kAlphaOnlyValid the call may make a map, which comes out opaque at 255. Since it is
  // handed over at once, the owner stays without alpha, and the two requests below for valid alpha
  // give null, detached or not.
  std::unique_ptr<NLPixMap> made(opaque.GetAlphaMap(kAlphaDetached));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(Byte(*made, 2, 2), 255);
  EXPECT_FALSE(opaque.IsAlphaValid());
  EXPECT_EQ(opaque.GetAlphaMap(kAlphaOnlyValid), nullptr);
  EXPECT_EQ(opaque.GetAlphaMap(kAlphaOnlyValid | kAlphaDetached), nullptr);
}

TEST_F(PixMapTest, SetAlphaMapTakesAFittingMapAndRefusesOthersWithoutLosingItsOwn) {
  NLPixMap m(4, 4, 32);
  m.SetFieldMode(kSecondField);
  // The detached flag leaves m without alpha and makes the test the owner of this map until
  // SetAlphaMap() takes it over.
  NLPixMap* given = m.GetAlphaMap(kAlphaDetached);  // a fitting 8-bit map
  ASSERT_NE(given, nullptr);
  NLPixMap* pointer = given;
  // The call takes the address of the pointer so that it can set it to null on success. That is
  // the sign that ownership has passed to m and the caller must not delete the map.
  m.SetAlphaMap(&pointer);
  EXPECT_EQ(pointer, nullptr);
  EXPECT_EQ(m.GetAlphaMap(kAlphaOnlyValid), given);
  EXPECT_EQ(given->GetFieldMode(), kSecondField);

  // Each maker breaks one condition: the size, the format code, or the depth of the pixels. The
  // last one shows that a matching format code is not enough when the pixels behind it have 32
  // bits.
  struct Case {
    const char* name;
    std::function<NLPixMap*()> make;
  } refused[] = {
      {"another size", [] { return new NLPixMap(3, 4, 8); }},
      {"not format 3",
       [] {
         auto* p = new NLPixMap(4, 4, 8);
         p->SetFormatCode(kFormatCodeOther);
         return p;
       }},
      {"format 3 but 32-bit pixels",
       [] {
         auto* p = new NLPixMap(4, 4, 32);
         p->SetFormatCode(kFormatCode8Bit);
         return p;
       }},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    // wrong stays the owner while p is a second pointer handed to the call. A refusal must leave
    // both p and the ownership alone; if the map were taken over, it would be deleted twice.
    std::unique_ptr<NLPixMap> wrong(c.make());
    NLPixMap* p = wrong.get();
    EXPECT_EQ(ErrorOf([&] { m.SetAlphaMap(&p); }), paramErr);
    EXPECT_EQ(p, wrong.get()) << "the caller keeps a refused map";
    EXPECT_EQ(m.GetAlphaMap(kAlphaOnlyValid), given) << "and the owner its own";
  }

  m.SetFieldMode(kFirstField);
  EXPECT_EQ(given->GetFieldMode(), kFirstField) << "the alpha map follows the field mode";
  // A null argument drops the alpha altogether. The test no longer reads given after this, because
  // its owner has let go of it.
  m.SetAlphaMap(nullptr);
  EXPECT_FALSE(m.IsAlphaValid());
  EXPECT_EQ(m.GetAlphaMap(kAlphaOnlyValid), nullptr);
}

TEST_F(PixMapTest, HasAlphaLooksForAnyNonZeroAlphaByte) {
  NLPixMap m(5, 3, 32);
  EXPECT_FALSE(m.HasAlpha());
  // The smallest non-zero alpha in the last column of the last row: a scan that stops a row or a
  // pixel early, or that looks for larger values, would miss it.
  Put(m, 4, 2, Px{0, 0, 0, 1});  // the very last pixel
  EXPECT_TRUE(m.HasAlpha());
  EXPECT_EQ(GetPixelsState(m.GetPixMapHandle()) & pixelsLocked, 0u) << "the state is restored";
  NLPixMap indexed(5, 3, 8);
  *PixelAt(indexed, 3, 0) = 0xFF;
  EXPECT_FALSE(indexed.HasAlpha()) << "8-bit pixels have no alpha byte";
}

// ---------------------------------------------------------------- resampling

// The bilinear value of one byte, as the 10-bit arithmetic gives it.
uint8_t Blend(int p00, int p10, int p01, int p11, int wx, int wy) {
  // 1024 stands for a weight of 1. Halfway in both directions, wx = wy = 512, each of the four
  // weights is 512 * 512 >> 10 = 256 and together they make 1024. At wy = 0 the upper two get 512
  // each and the lower two 0.
  const int w00 = ((1024 - wx) * (1024 - wy)) >> 10, w10 = (wx * (1024 - wy)) >> 10;
  const int w01 = ((1024 - wx) * wy) >> 10, w11 = (wx * wy) >> 10;
  // Adding 512 rounds to the nearest value before the shift. For the corners 0, 100, 200 and 40 in
  // the middle: 340 * 256 + 512 = 87552, and shifted by 10 that is 85.
  return uint8_t((p00 * w00 + p10 * w10 + p01 * w01 + p11 * w11 + 512) >> 10);
}

TEST_F(PixMapTest, ResampleTwoByTwoOntoFourByFourBlendsInsideAndCopiesTheLastRowAndColumn) {
  NLPixMap src(2, 2, 32), dst(4, 4, 32);
  const uint8_t v[2][2] = {{0, 100}, {200, 40}};  // [y][x]
  // Blue and green carry different values so that mixed-up bytes show. Red and alpha are constant,
  // and since the weights add up to 1024 a blend must give them back unchanged as 7 and 255.
  Paint(src, [&](int x, int y) { return Px{v[y][x], uint8_t(v[y][x] / 2), 7, 255}; });
  dst.ResampleFrom(&src, Rect{0, 0, 2, 2}, Rect{0, 0, 4, 4}, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      // Source positions advance by half a pixel: x = 3 lies at 1.5, which is source column 1 with
      // a fraction of 512 out of 1024.
      const int sx = x / 2, sy = y / 2;  // scale 0.5
      const int wx = (x % 2) * 512, wy = (y % 2) * 512;
      const Px p = Get(dst, x, y);
      // Blending needs a neighbour to the right and one below. In the last source row or column
      // the pixel is copied as it is, even when the other direction has a fraction: x 1, y 2 gives
      // the plain 200 and not a mix of 200 and 40. A position without any fraction is also a plain
      // copy.
      if ((wx == 0 && wy == 0) || sx == 1 || sy == 1) {
        EXPECT_EQ(p, Get(src, sx, sy));
      } else {
        EXPECT_EQ(p[0], Blend(v[sy][sx], v[sy][sx + 1], v[sy + 1][sx], v[sy + 1][sx + 1], wx, wy));
        EXPECT_EQ(p[1], Blend(v[sy][sx] / 2, v[sy][sx + 1] / 2, v[sy + 1][sx] / 2,
                              v[sy + 1][sx + 1] / 2, wx, wy));
        EXPECT_EQ(p[2], 7);
        EXPECT_EQ(p[3], 255);
      }
    }
}

TEST_F(PixMapTest, ResampleReadsTheSourceRectangleWhereItLies) {
  NLPixMap src(4, 4, 32), dst(4, 4, 32);
  // Blue and green hold the pixel's own coordinates, so a wrong offset into the source shows where
  // the pixel came from.
  Paint(src, [](int x, int y) { return Px{uint8_t(x), uint8_t(y), 0x55, 0xFF}; });
  // The bottom-right quarter of the source onto the top-left quarter of the
  // destination, same size: an exact copy of that quarter.
  dst.ResampleFrom(&src, Rect{2, 2, 4, 4}, Rect{0, 0, 2, 2}, 0);
  // The offset of 2 is the left and top of the source rectangle; ignoring it would give the
  // top-left quarter instead.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(Get(dst, x, y), Get(src, x + 2, y + 2)) << x << "," << y;
  // The margin walked around the rectangle reads nothing outside it.
  EXPECT_EQ(Get(dst, 2, 0), Px{}) << "the column right of the rectangle";
  EXPECT_EQ(Get(dst, 0, 2), Px{}) << "the row below it";
}

TEST_F(PixMapTest, ResampleWithinOneMapReadsThePixelsAsTheyWere) {
  // The expected result comes from the same stretch between two separate maps, where source and
  // destination cannot overlap.
  NLPixMap m(4, 1, 32), expected(4, 1, 32), copy(4, 1, 32);
  Paint(m, [](int x, int) { return Px{uint8_t(x * 40), 0, 0, 0}; });
  Paint(copy, [](int x, int) { return Px{uint8_t(x * 40), 0, 0, 0}; });
  expected.ResampleFrom(&copy, Rect{0, 0, 1, 2}, Rect{0, 0, 1, 4}, 0);
  // The source pixels 0 and 40 become 0, 0, 40, 40, since a single row is also the last row and is
  // copied. Position 1 receives 0 while position 2 still needs the 40 that stood there, so the
  // source must be read as it was before the first write.
  m.ResampleFrom(&m, Rect{0, 0, 1, 2}, Rect{0, 0, 1, 4}, 0);  // the left half stretched over all
  for (int x = 0; x < 4; ++x) EXPECT_EQ(Get(m, x, 0), Get(expected, x, 0)) << x;
}

TEST_F(PixMapTest, ResampleModeTwoDropsTheAlphaStateAndOtherDepthsAreRefused) {
  NLPixMap src(2, 2, 32), dst(2, 2, 32), indexed(2, 2, 8);
  // Gives the destination an alpha state to lose: mode 1 has to keep it, mode 2 has to drop both
  // the validity and the mark on the pixels.
  dst.FillAlpha(9);
  dst.ResampleFrom(&src, Rect{0, 0, 2, 2}, Rect{0, 0, 2, 2}, 1);
  EXPECT_TRUE(dst.IsAlphaValid());
  dst.ResampleFrom(&src, Rect{0, 0, 2, 2}, Rect{0, 0, 2, 2}, 2);
  EXPECT_FALSE(dst.IsAlphaValid());
  EXPECT_FALSE(dst.IsAlphaInPixels());
  // Both ends have to be 32-bit maps, so the 8-bit map is tried once as source and once as
  // destination.
  EXPECT_EQ(ErrorOf([&] {
              dst.ResampleFrom(&indexed, Rect{0, 0, 2, 2}, Rect{0, 0, 2, 2}, 0);
            }),
            paramErr);
  EXPECT_EQ(ErrorOf([&] {
              indexed.ResampleFrom(&src, Rect{0, 0, 2, 2}, Rect{0, 0, 2, 2}, 0);
            }),
            paramErr);
}

// ---------------------------------------------------------------- de-interlacing and merging

TEST_F(PixMapTest, CopyToKeepsOneFieldAndRebuildsTheOther) {
  // Flag 1 keeps rows 0, 2 and so on, flag 2 the odd ones. A rebuilt row is the mean of its
  // neighbours, (10 + 30) / 2 = 20; at an edge it copies its one kept neighbour, so row 3 becomes
  // 30 and, with flag 2, row 0 becomes 20. The rows of 77 and 99 belong to the dropped field and
  // must not show in the result. With five rows and flag 2 the last row keeps its own 88.
  struct Case {
    int32_t flag;
    std::vector<uint8_t> rows;
    std::vector<uint8_t> expected;
  } cases[] = {
      {1, {10, 99, 30, 77}, {10, 20, 30, 30}},
      {2, {99, 20, 77, 40}, {20, 20, 30, 40}},
      {1, {10, 99, 30, 77, 50}, {10, 20, 30, 40, 50}},  // odd height: the last row is kept
      {2, {99, 20, 77, 40, 88}, {20, 20, 30, 40, 88}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flag " << c.flag << ", " << c.rows.size() << " rows");
    const int h = int(c.rows.size());
    NLPixMap src(3, int16_t(h), 8), dst(3, int16_t(h), 8);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < 3; ++x) *PixelAt(src, x, y) = c.rows[size_t(y)];
    // A field mode left on the source must not narrow the copy to half the rows; CopyTo() puts the
    // source back to whole frames.
    src.SetFieldMode(kSecondField);
    src.CopyTo(&dst, c.flag);
    EXPECT_EQ(src.GetFieldMode(), kWholeFrame);
    for (int y = 0; y < h; ++y) EXPECT_EQ(Byte(dst, 2, y), c.expected[size_t(y)]) << "row " << y;
    // This works in place because a rebuilt row depends on kept rows alone, and those do not
    // change.
    src.CopyTo(&src, c.flag);  // in place gives the same
    for (int y = 0; y < h; ++y) EXPECT_EQ(Byte(src, 0, y), c.expected[size_t(y)]) << "row " << y;
  }
}

TEST_F(PixMapTest, CopyToCarriesAlphaAndRefusesMapsOfAnotherShape) {
  NLPixMap src(2, 4, 32), dst(2, 4, 32);
  // Without filling, because the loop below writes every byte of the map itself.
  NLPixMap* a = src.GetAlphaMap(kAlphaNoInit);
  const uint8_t alphaRows[4] = {100, 0, 200, 0};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 2; ++x) *PixelAt(*a, x, y) = alphaRows[y];
  src.CopyTo(&dst, 1);
  NLPixMap* b = dst.GetAlphaMap(kAlphaOnlyValid);
  ASSERT_NE(b, nullptr);
  // The alpha goes through the same rebuilding as the pixels: row 1 is (100 + 200) / 2 = 150, and
  // row 3, with nothing below it, copies the 200 above.
  EXPECT_EQ(Byte(*b, 1, 1), 150);
  EXPECT_EQ(Byte(*b, 1, 3), 200);

  NLPixMap plain(2, 4, 32);
  plain.CopyTo(&dst, 1);  // no source alpha: the destination's becomes opaque
  EXPECT_EQ(Byte(*dst.GetAlphaMap(kAlphaOnlyValid), 0, 0), 255);

  NLPixMap shorter(2, 3, 32), indexed(2, 4, 8);
  // The service returns an error code where the method throws it. Height and depth of both maps
  // must agree.
  EXPECT_EQ(HostDeinterlaceCopy(&src, &shorter, 1), paramErr);
  EXPECT_EQ(HostDeinterlaceCopy(&src, &indexed, 1), paramErr);
  EXPECT_EQ(ErrorOf([&] { src.CopyTo(&shorter, 2); }), paramErr);
}

TEST_F(PixMapTest, MergeFromTakesNearestPixelsFromEvenRows) {
  NLPixMap src(2, 4, 32), dst(4, 4, 32);
  Paint(src, [](int x, int y) { return Px{uint8_t(x + 1), uint8_t(y + 1), 0, 0xFF}; });
  dst.MergeFrom(&src);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const Px p = Get(dst, x, y);
      EXPECT_EQ(p[0], x / 2 + 1) << x << "," << y;
      // Clearing the lowest bit takes an odd row from the even one above it: y = 3 reads row 2,
      // whose green is 3. Across, two destination pixels share one source pixel.
      EXPECT_EQ(p[1], (y & ~1) + 1) << x << "," << y;
    }

  // A grey source shows as 255 - value, weighted by its alpha.
  CTabHandle table = GetCTable(kGreyTableID);
  NLPixMap grey(2, 2, 8, table);
  DisposeCTable(table);
  *PixelAt(grey, 0, 0) = 55;
  *PixelAt(grey, 1, 0) = 0;
  NLPixMap out(2, 2, 32);
  out.MergeFrom(&grey);
  // 255 - 55 = 200 in all three colour bytes. The destination's alpha byte is written as 0.
  EXPECT_EQ(Get(out, 0, 0), (Px{200, 200, 200, 0}));
  NLPixMap* alpha = grey.GetAlphaMap(kAlphaFillValue | (128L << 24));
  *PixelAt(*alpha, 1, 0) = 0;
  out.MergeFrom(&grey);
  // The weight is alpha + 1 out of 256: 129 * 200 >> 8 = 100. At alpha 0 the inverted 255 gives 1
  // * 255 >> 8 = 0. Both results replace what the first merge left in the map instead of mixing
  // with it.
  EXPECT_EQ(Get(out, 0, 0)[0], (129 * 200) >> 8);
  EXPECT_EQ(Get(out, 1, 0)[0], 0);

  NLPixMap indexed(2, 2, 8);  // indexed colours that are not grey
  EXPECT_EQ(ErrorOf([&] { out.MergeFrom(&indexed); }), paramErr);
}

TEST_F(PixMapTest, FillRectClipsToTheMapAndChecksTheColourFormat) {
  NLPixMap m(4, 3, 8);
  m.SetFormatCode(kFormatCode8Bit);
  HostColorRecord c;
  c.format = kFormatCode8Bit;
  // Components have 16 bits and the pixel takes the high byte, so 0x7F00 is stored as 0x7F.
  c.component[0] = 0x7F00;
  // Top -5 and right 40 lie outside the map. After clipping, x 2 to 3 and y 0 to 1 remain; without
  // it the fill would write before the first row and past the row ends.
  const Rect r{-5, 2, 2, 40};
  EXPECT_EQ(HostFillRect(&m, &c, &r), noErr);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Byte(m, x, y), (x >= 2 && y < 2) ? 0x7F : 0);
  // The record's format must match the map's. The same colour and rectangle that just worked are
  // refused once the format says 32-bit.
  c.format = kFormatCode32Bit;
  EXPECT_EQ(HostFillRect(&m, &c, &r), paramErr);

  NLPixMap direct(2, 2, 32);
  // The components run red, green, blue while the pixel stores blue first, hence 0x33, 0x22, 0x11.
  // The fill sets the alpha byte to 0xFF.
  c.component[0] = 0x1100;
  c.component[1] = 0x2200;
  c.component[2] = 0x3300;
  const Rect all{0, 0, 2, 2};
  EXPECT_EQ(HostFillRect(&direct, &c, &all), noErr);
  EXPECT_EQ(Get(direct, 1, 1), (Px{0x33, 0x22, 0x11, 0xFF}));
}

// ---------------------------------------------------------------- images

TEST_F(PixMapTest, BlitToDCDrawsTheWholePictureAtThePointOfAnImage) {
  for (int depth : {32, 8}) {
    SCOPED_TRACE(depth);
    NLPixMap m(3, 2, int16_t(depth));
    m.DrawPictureInRect(Rect{0, 0, 2, 3}, RGBColor{0, 0, 0});  // black in either depth
    QImage target(10, 8, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
      // The painter has to be gone before the image is read, so it lives in a block of its own:
      // its destructor ends the painting on target.
      QPainter painter(&target);
      m.BlitToDC(&painter, Point{4, 5});  // v, h
    }
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 10; ++x) {
        // The point gives v before h, so the 3x2 picture covers x 5 to 7 and y 4 to 5.
        const bool inside = x >= 5 && x < 8 && y >= 4 && y < 6;
        EXPECT_EQ(QColor(target.pixel(x, y)), inside ? QColor(Qt::black) : QColor(Qt::white))
            << x << "," << y;
      }
  }
}

TEST_F(PixMapTest, DrawBitmapCopiesAnImageIntoTheMapClippedToIt) {
  NLPixMap m(4, 4, 32);
  QImage bitmap(3, 3, QImage::Format_RGB32);
  bitmap.fill(QColor(10, 20, 30));
  // At 2,2 the 3x3 image would reach column and row 4, which the map does not have; only its first
  // two columns and rows land.
  m.DrawBitmap(bitmap, Point{2, 2});
  EXPECT_EQ(Get(m, 1, 1), Px{});
  EXPECT_EQ(Get(m, 3, 3)[0], 30);
  EXPECT_EQ(Get(m, 2, 2)[2], 10);
  EXPECT_EQ(ErrorOf([&] { m.DrawBitmapResource(987654, Point{0, 0}); }), resNotFound);
}

}  // namespace
