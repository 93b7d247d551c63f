#pragma once
// Shared drawing resources: the eight standard fonts custom-drawn windows
// use (specified in resource strings, so a translated resource library can
// change them), and the process-wide cache of bitmaps from the resource
// library, optionally re-coloured to the button face.
#include <string>
#include <vector>

#include "ui/CGdiObject.h"
#include "ui/UiTypes.h"

class CDC;

constexpr unsigned kStrFirstFontFace = 21545;  // + 2 * index
constexpr unsigned kStrFirstFontSpec = 21546;  // + 2 * index: "%d %f %d %d %d"
constexpr int kStandardFontCount = 8;

struct FontSpec {
  std::string face;
  int charSet = 0;
  float size = 0;
  int weight = 400;
  int screenResolution = 0;
  int underline = 0;
};
// Reads "charset size weight underline screen-flag"; fields missing from
// the text keep their values.
void ParseFontSpec(const std::string& text, FontSpec* spec);
// The pixel height of a spec at `dpiY` dots per inch (the screen's when the
// spec says so, else 96), rounded half away from zero.
int StandardFontPixelHeight(const FontSpec& spec, int dpiY);

struct StandardFont {
  FontSpec spec;
  CFont font;
  TEXTMETRIC metrics{};
};
void InitStandardFonts();
StandardFont& GetStandardFont(int index);
void CreateStandardFont(StandardFont* font, const FontSpec& spec);
CSize GetFontTextExtent(CFont* font, const std::string& text);

// ---- bitmap cache ----
// The record's index; a bitmap that cannot be loaded throws the framework's
// resource failure.
int LoadCachedBitmap(UINT id, bool recolor);
void DrawCachedBitmap(CDC* dc, int index, CPoint destination);
CSize GetCachedBitmapSize(int index);
// Re-colours every re-coloured bitmap to the face colour of now, from the
// resource library's original (the yellow key is gone from the copy).
void RemapCachedBitmaps();
void FreeBitmapCache();
