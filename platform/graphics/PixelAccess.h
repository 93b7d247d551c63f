#pragma once
// Inside the graphics layer: reading and writing single pixels of any map
// we draw into, and colour lookups both ways for indexed maps.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/PixMap.h"

namespace gfx {

void SetQDError(OSErr err);

// Colours of the standard tables by id (1, 2, 4, 8, 33..40); false for
// other ids.
bool StandardTableColours(int16_t ctID, std::vector<RGBColor>* out);

// One pixel as 8-bit components in the 'BGRA' memory order. Alpha is only
// carried by 32-bit maps; everything else reads as alpha 0.
struct Px {
  uint8_t b = 0;
  uint8_t g = 0;
  uint8_t r = 0;
  uint8_t a = 0;
};
inline bool SameColour(Px x, Px y) { return x.r == y.r && x.g == y.g && x.b == y.b; }
inline Px ToPx(const RGBColor& c) {
  return Px{uint8_t(c.blue >> 8), uint8_t(c.green >> 8), uint8_t(c.red >> 8), 0};
}

enum class Fmt { kNone, k1, k8, k16, k32 };

// The colours of an indexed map and the way back from a colour to the
// nearest pixel value. Exact colours of the table map to their own value,
// so indexed -> direct -> indexed copies give back the same pixels.
class Palette {
 public:
  Palette() = default;
  // table may be null: the standard table of that depth. bits is 1 or 8.
  void Load(CTabHandle table, int bits);
  Px Colour(uint8_t value) const { return colours_[value]; }
  uint8_t Nearest(Px c);
  bool SameColours(const Palette& other) const;

 private:
  uint8_t Search(Px c) const;

  std::array<Px, 256> colours_{};
  std::array<bool, 256> present_{};
  int limit_ = 0;                                    // pixel values below this exist in the map
  bool grey_ = false;                                // every entry is a grey
  std::vector<int16_t> memo_;                        // 15-bit colour -> value, -1 unknown
  std::vector<std::pair<uint32_t, uint8_t>> exact_;  // sorted 24-bit colour -> value
};

// The palette of an indexed map's table (null: the standard one of that
// depth), kept per thread while the table's bytes stay the same: loading
// one costs more than filling a small rectangle. Valid until the next call
// on the same thread.
Palette& PaletteFor(CTabHandle table, int bits);

// What a copy or a fill needs to know about a bit map or pixel map.
struct MapView {
  uint8_t* base = nullptr;
  int32_t rowBytes = 0;
  Rect bounds;
  Fmt fmt = Fmt::kNone;
  CTabHandle table = nullptr;  // indexed maps only; null for the standard one

  int Bits() const { return fmt == Fmt::k1 ? 1 : fmt == Fmt::k8 ? 8 : fmt == Fmt::k16 ? 16 : 32; }
  uint8_t* Row(int y) const { return base + ptrdiff_t(y - bounds.top) * rowBytes; }
};

// False for maps we cannot read: no pixels, an unknown depth or format,
// rows too short for the width.
bool DescribeBitMap(const BitMap* bm, MapView* out);

// x and y are in the map's own coordinates and inside its bounds.
Px ReadPixel(const MapView& v, const Palette& pal, int x, int y);
void WritePixel(const MapView& v, Palette& pal, int x, int y, Px c);

// The rectangles whose union a region is (none for an empty or null one).
std::vector<Rect> RegionRects(RgnHandle rgn);

// The current port's colours (the screen port's when none is set).
void CurrentPortColours(RGBColor* fore, RGBColor* back);

}  // namespace gfx
