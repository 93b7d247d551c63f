#pragma once
// The records of off-screen graphics: points, rectangles, colours, colour
// tables, bit maps and pixel maps, regions. In-memory records only (native
// types, pointer-sized pointers); nothing here is written to a file as is.
#include <cstdint>

#include "toolbox/Memory.h"
#include "toolbox/ToolboxTypes.h"

using Fixed = int32_t;  // 16.16

// Coordinates are 16-bit, vertical first as the callers' records have them.
struct Point {
  int16_t v = 0;
  int16_t h = 0;
};

struct Rect {
  int16_t top = 0;
  int16_t left = 0;
  int16_t bottom = 0;
  int16_t right = 0;
};

// 16 bits a component; 0xFFFF is full intensity.
struct RGBColor {
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;
};

struct ColorSpec {
  int16_t value = 0;  // the pixel value this entry stands for
  RGBColor rgb;
};

// Lives in a handle of its own (NewHandle), so HandToHand copies it whole.
// ctSize is the entry count minus one; ctTable runs on past its declared
// length for the rest of the entries.
struct ColorTable {
  int32_t ctSeed = 0;  // identifies the colours: the standard tables use their id
  int16_t ctFlags = 0;
  int16_t ctSize = 0;
  ColorSpec ctTable[1];
};
using CTabPtr = ColorTable*;
using CTabHandle = ColorTable**;

// Row-bytes field: the byte distance of rows in the low 14 bits, flags in
// the top two. A pixel map always has the top bit set, which is how a copy
// tells a pixel map from a plain 1-bit bit map.
constexpr uint16_t kRowBytesMask = 0x3FFF;
constexpr uint16_t kPixMapFlag = 0x8000;
constexpr uint16_t kRowBytesFlag2 = 0x4000;

struct BitMap {
  Ptr baseAddr = nullptr;
  int16_t rowBytes = 0;
  Rect bounds;
};
using BitMapPtr = BitMap*;

// Pixel types.
constexpr int16_t kIndexedPixelType = 0;  // values look up the colour table
constexpr int16_t kRGBDirectPixelType = 16;

// Pixel formats. 'BGRA': four bytes a pixel, blue, green, red, alpha in
// memory (alpha is byte 3). 'L555': a little-endian 16-bit word a pixel,
// x1 r5 g5 b5 from the top bit down. 1 and 8: indexed.
constexpr OSType k1MonochromePixelFormat = 0x00000001;
constexpr OSType k8IndexedPixelFormat = 0x00000008;
constexpr OSType k16LE555PixelFormat = FOUR_CHAR("L555");
constexpr OSType k32BGRAPixelFormat = FOUR_CHAR("BGRA");

struct PixMap : BitMap {
  int16_t pmVersion = 0;
  int16_t packType = 0;
  int32_t packSize = 0;
  Fixed hRes = 0;  // 72 dpi (0x00480000) in worlds
  Fixed vRes = 0;
  int16_t pixelType = 0;
  int16_t pixelSize = 0;  // bits a pixel: 1, 8, 16 or 32
  int16_t cmpCount = 0;
  int16_t cmpSize = 0;
  OSType pixelFormat = 0;
  CTabHandle pmTable = nullptr;  // indexed maps; may be null for direct ones
  void* pmExt = nullptr;
};
using PixMapPtr = PixMap*;
using PixMapHandle = PixMap**;

// A region: its bounding box and the rectangles whose union it is (they
// follow the header in the same handle; rgnSize counts header and
// rectangles in bytes). An empty region has an empty box and no rectangles.
struct RegionRecord {
  uint16_t rgnSize = 0;
  Rect rgnBBox;
};
using RgnPtr = RegionRecord*;
using RgnHandle = RegionRecord**;

// Result codes of the graphics layer (QDError), all of them.
enum GraphicsResult : OSErr {
  cNoMemErr = -152,               // no room for a colour table
  cDepthErr = -157,               // a pixel depth or format we do not make
  noColorTableErr = resNotFound,  // GetCTable of an unknown id
  rgnTooBigErr = -500,            // a region past its size limit
};
