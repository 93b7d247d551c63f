/*
 * Builds colour tables in memory, either blank or filled with the standard colours of a table id.
 * GetCTable gets the list of colours from StandardTableColours, has NewColorTable allocate a table
 * of that length and copies them in. Failures give null and set the QuickDraw error. The standard
 * lists run from white at index 0 to black at the last index.
 */
#include "graphics/ColorTables.h"

#include <cstddef>
#include <vector>

#include "graphics/GWorld.h"
#include "graphics/PixelAccess.h"

namespace {

// 257 is 0x101, so the byte is repeated in both halves: 0xAC becomes 0xACAC, and 0xFF the full
// 0xFFFF.
constexpr uint16_t Wide(uint8_t v) { return uint16_t(v * 257); }

using ColourList = std::vector<RGBColor>;

constexpr RGBColor Colour(uint8_t r, uint8_t g, uint8_t b) {
  return RGBColor{Wide(r), Wide(g), Wide(b)};
}
constexpr RGBColor Grey(uint8_t v) { return Colour(v, v, v); }

// The 16 default colours of 4-bit pixels.
constexpr uint8_t kFourBit[16][3] = {
    {0xFF, 0xFF, 0xFF}, {0xFC, 0xF3, 0x05}, {0xFF, 0x64, 0x02}, {0xDD, 0x08, 0x06},
    {0xF2, 0x08, 0x84}, {0x46, 0x00, 0xA5}, {0x00, 0x00, 0xD4}, {0x02, 0xAB, 0xEA},
    {0x1F, 0xB7, 0x14}, {0x00, 0x64, 0x11}, {0x56, 0x2C, 0x05}, {0x90, 0x71, 0x3A},
    {0xC0, 0xC0, 0xC0}, {0x80, 0x80, 0x80}, {0x40, 0x40, 0x40}, {0x00, 0x00, 0x00}};

void FillStandard8(ColourList& t) {
  // A 6x6x6 cube from white down (black left for the last index), then ramps
  // of red, green, blue and grey over the levels the cube lacks, then black.
  int i = 0;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) {
        // Skipping black leaves 215 cube entries, 0 to 214; with blue changing fastest, index 1 is
        // FF, FF, CC.
        if (r == 5 && g == 5 && b == 5) continue;
        t[size_t(i++)] =
            Colour(uint8_t(0xFF - 0x33 * r), uint8_t(0xFF - 0x33 * g), uint8_t(0xFF - 0x33 * b));
      }
  static constexpr uint8_t kRamp[10] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};
  // The four ramps start at 215, 225, 235 and 245, which leaves index 255 for black. The caller
  // must have sized the list to 256.
  for (uint8_t v : kRamp) t[size_t(i++)] = Colour(v, 0, 0);
  for (uint8_t v : kRamp) t[size_t(i++)] = Colour(0, v, 0);
  for (uint8_t v : kRamp) t[size_t(i++)] = Colour(0, 0, v);
  for (uint8_t v : kRamp) t[size_t(i++)] = Grey(v);
  t[size_t(i)] = Grey(0);
}

}  // namespace

CTabHandle NewColorTable(int entryCount) {
  if (entryCount < 1 || entryCount > 256) {
    gfx::SetQDError(paramErr);
    return nullptr;
  }
  // The header and its entries share one block, so the size counts up to ctTable and adds
  // entryCount entries.
  Handle h =
      NewHandleClear(Size(offsetof(ColorTable, ctTable) + sizeof(ColorSpec) * size_t(entryCount)));
  if (!h) {
    gfx::SetQDError(memFullErr);
    return nullptr;
  }
  auto* t = reinterpret_cast<ColorTable*>(*h);
  t->ctSeed = 0;
  t->ctFlags = 0;
  // Holds the last index, not the count: 256 entries give 255.
  t->ctSize = int16_t(entryCount - 1);
  for (int i = 0; i < entryCount; ++i) t->ctTable[i] = ColorSpec{int16_t(i), RGBColor{}};
  gfx::SetQDError(noErr);
  return reinterpret_cast<CTabHandle>(h);
}

// Answers false for an unknown id and leaves the list as it was.
bool gfx::StandardTableColours(int16_t ctID, std::vector<RGBColor>* out) {
  int count = 0;
  bool grey = false;
  switch (ctID) {
    case 1:
      count = 2;
      grey = true;
      break;
    case 2:
      count = 4;
      break;
    case 4:
      count = 16;
      break;
    case 8:
      count = 256;
      break;
    default:
      if (ctID >= 33 && ctID <= 40) {
        // Ids 33 to 40 are grey ramps of 1 to 8 bits: 34 gives 1 << 2, or 4 entries.
        count = 1 << (ctID - 32);
        grey = true;
      }
  }
  if (count == 0) return false;
  ColourList& c = *out;
  c.assign(size_t(count), RGBColor{});
  if (grey) {
    for (int i = 0; i < count; ++i) {
      // Even steps that end exactly on black: 4 entries give 0xFFFF, 0xAAAA, 0x5555 and 0.
      uint16_t v = uint16_t(0xFFFF - uint32_t(i) * 0xFFFF / uint32_t(count - 1));
      c[size_t(i)] = RGBColor{v, v, v};
    }
  } else if (ctID == 2) {
    // Not the even ramp of id 34: the second grey is 0xAC here, not 0xAA.
    static constexpr uint8_t kTwoBit[4] = {0xFF, 0xAC, 0x55, 0x00};
    for (int i = 0; i < 4; ++i) c[size_t(i)] = Grey(kTwoBit[i]);
  } else if (ctID == 4) {
    for (int i = 0; i < 16; ++i)
      c[size_t(i)] = Colour(kFourBit[i][0], kFourBit[i][1], kFourBit[i][2]);
  } else {
    FillStandard8(c);
  }
  return true;
}

CTabHandle GetCTable(int16_t ctID) {
  std::vector<RGBColor> colours;
  if (!gfx::StandardTableColours(ctID, &colours)) {
    gfx::SetQDError(resNotFound);
    return nullptr;
  }
  CTabHandle h = NewColorTable(int(colours.size()));
  // NewColorTable has already set the error.
  if (!h) return nullptr;
  ColorTable& t = **h;
  // Replaces the 0 of a new table, so a standard table carries its id as its seed.
  t.ctSeed = ctID;
  for (size_t i = 0; i < colours.size(); ++i) t.ctTable[i].rgb = colours[i];
  return h;
}

void DisposeCTable(CTabHandle cTable) { DisposeHandle(reinterpret_cast<Handle>(cTable)); }
