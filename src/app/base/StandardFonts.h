#pragma once
// Shared drawing resources: the eight standard fonts custom-drawn windows
// use (specified in resource strings, so a translated resource library can
// change them), and the process-wide cache of bitmaps from the resource
// library, optionally re-coloured to the button face.
#include <string>
#include <vector>

#include <memory>

#include "ui/CGdiObject.h"
#include "ui/UiTypes.h"

class CDC;
class CDialog;
class CWnd;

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
// The pixel height of a font description at `dpiY` dots per inch (the
// screen's when the description asks for it, else 96), rounded half away
// from zero.
int StandardFontPixelHeight(const FontSpec& spec, int dpiY);

struct StandardFont {
  FontSpec spec;
  CFont font;
  TEXTMETRIC metrics{};
  // Whether `metrics` has been measured.
  bool measured = false;
};
// Makes the program's standard fonts. Their metrics are measured at the
// first GetStandardFont of each: measuring loads the font's face, which the
// first window shown does not need (no window of the start draws with them).
void InitStandardFonts();
// One standard font, its metrics measured.
StandardFont& GetStandardFont(int index);
// Makes `font` and measures it.
void CreateStandardFont(StandardFont* font, const FontSpec& spec);
CSize GetFontTextExtent(CFont* font, const std::string& text);

// ---- dialog fonts ----
// Dialogs and pages whose template font is small Arial are re-fonted to a
// font of the same look on this system: kind 0 is Arial 7.5 points, kind 1
// Arial 9 points, each with the base units (pixels per dialog unit) a
// dialog in that font has.
struct DialogFontKind {
  float points;
  double baseX;
  double baseY;
};
constexpr DialogFontKind kDialogFontKinds[2] = {{7.5f, 1.375, 1.625}, {9.0f, 1.75, 1.875}};
// The kind of a standard font spec: 0 or 1 for Arial at exactly 7.5 or 9
// points (case ignored), -1 otherwise.
int DialogFontKindOf(const FontSpec& spec);
// Re-fonts the page when its standard font spec has a dialog-font kind.
void ApplyStandardFontToPage(CDialog* page, int specIndex);
// Gives the window and its descendants the kind's font and scales every
// child by the ratio of the new base units to the old; does nothing when
// the window already shows that font.
void ChangeDialogFont(CDialog* dialog, int kind);
// A child's rectangle scaled by the ratios, each value rounded half away
// from zero; `moveOnly` keeps its size (real-size pictures).
CRect ScaleDialogChild(const CRect& rect, double rx, double ry, bool moveOnly);

// ---- per-window off-screen cache ----
// A window that paints through a cache draws its content here.
class CCachedWindow {
 public:
  virtual ~CCachedWindow() = default;
  virtual void DrawCached(CDC* dc) = 0;
};

class CWindowCache {
 public:
  CWindowCache(CCachedWindow* owner, CSize size);
  // A new bitmap of that size (CGenericException kStrBitmapFailed when it cannot be
  // made); nothing of it is valid yet.
  void Allocate(CSize size);
  // Lets the owner paint the rectangle into the cache (growing it first
  // when it is smaller); the valid size becomes the rectangle's.
  void Render(const CRect& rect);
  // Copies the valid part to the point.
  void Blit(CDC* dc, CPoint point);
  CSize AllocatedSize() const { return allocated_; }
  CSize ValidSize() const { return valid_; }
  int Allocations() const { return allocations_; }

 private:
  CCachedWindow* owner_;
  std::unique_ptr<CBitmap> bitmap_;
  CSize allocated_;
  CSize valid_;
  int allocations_ = 0;
};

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
