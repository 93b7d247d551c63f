/*
 * Builds the standard fonts from resource strings and keeps a process-wide cache of resource
 * bitmaps. InitStandardFonts parses the specifications and fills the font table, which
 * GetStandardFont then reads, so it has to run first. Bitmaps are addressed by the index
 * LoadCachedBitmap returns; a vector holds the records and a map leads from resource id to index,
 * and the two must change together. Recolouring reads the face colour from gStandardColors, which
 * must therefore be set before such a bitmap is loaded.
 */
#include "app/StandardFonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "app/CGenericException.h"
#include "app/InterfaceUtilities.h"
#include "foundation/AppStrings.h"
#include "ui/CDC.h"
#include "ui/CException.h"
#include "ui/GdiConstants.h"

namespace {

StandardFont g_fonts[kStandardFontCount];

struct CachedBitmap {
  std::unique_ptr<CBitmap> bitmap;
  UINT id = 0;
  bool recolored = false;
};
std::vector<CachedBitmap> g_bitmaps;
std::map<UINT, int> g_bitmapIndex;

// A plain int cast would cut towards zero: here 2.5 gives 3 and -2.5 gives -3.
int RoundHalfAway(double v) { return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

int ScreenDpiY() {
  // Without an application object or a screen, 96 dots per inch stands in.
  QScreen* screen = qApp != nullptr ? QGuiApplication::primaryScreen() : nullptr;
  return screen != nullptr ? int(screen->logicalDotsPerInchY()) : 96;
}

// Pure yellow, the key the bitmaps mark the face colour with.
void RecolorToFace(QImage* image) {
  const COLORREF face = gStandardColors.face;
  // A COLORREF keeps red in its lowest byte and a QRgb keeps blue there, so the channels are taken
  // apart and put together again.
  const QRgb to = qRgb(face & 0xFF, (face >> 8) & 0xFF, (face >> 16) & 0xFF);
  for (int y = 0; y < image->height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image->scanLine(y));
    for (int x = 0; x < image->width(); ++x) {
      // The alpha byte is left out of the comparison and carried over unchanged, so a yellow pixel
      // of any opacity is replaced and keeps its opacity.
      if ((line[x] & 0x00FFFFFF) == 0x00FFFF00) line[x] = (line[x] & 0xFF000000) | (to & 0x00FFFFFF);
    }
  }
}

std::unique_ptr<CBitmap> LoadBitmapFromLibrary(UINT id, bool recolor) {
  auto bitmap = std::make_unique<CBitmap>();
  if (!bitmap->LoadBitmap(id)) throw CResourceException(0, int(id));
  if (recolor) {
    // RecolorToFace walks the scan lines as 32-bit QRgb values, so the image must be in a 32-bit
    // format first.
    bitmap->Image() = bitmap->Image().convertToFormat(QImage::Format_ARGB32);
    RecolorToFace(&bitmap->Image());
  }
  return bitmap;
}

}  // namespace

void ParseFontSpec(const std::string& text, FontSpec* spec) {
  int charSet = spec->charSet, weight = spec->weight, underline = spec->underline,
      screen = spec->screenResolution;
  float size = spec->size;
  // sscanf answers how many fields it converted, and fields count only from the left: "0 12" sets
  // the character set and size and leaves the rest. Empty text gives a negative count, so nothing
  // changes.
  const int n = std::sscanf(text.c_str(), "%d %f %d %d %d", &charSet, &size, &weight, &underline,
                            &screen);
  if (n >= 1) spec->charSet = charSet;
  if (n >= 2) spec->size = size;
  if (n >= 3) spec->weight = weight;
  if (n >= 4) spec->underline = underline;
  if (n >= 5) spec->screenResolution = screen;
}

int StandardFontPixelHeight(const FontSpec& spec, int dpiY) {
  // Sizes are in points, 72 to the inch, and 4/3 is 96/72. Size 9 gives 12 pixels at the fixed
  // scale, and 15 on a 120-dpi screen when the flag is set.
  const double scale = spec.screenResolution != 0 ? dpiY / 72.0 : 4.0 / 3.0;
  return RoundHalfAway(double(spec.size) * scale);
}

void CreateStandardFont(StandardFont* font, const FontSpec& spec) {
  font->spec = spec;
  LOGFONT lf;
  // By the LOGFONT convention a negative height asks for the character height, without the
  // internal leading.
  lf.lfHeight = -StandardFontPixelHeight(spec, ScreenDpiY());
  lf.lfWeight = spec.weight;
  lf.lfUnderline = BYTE(spec.underline & 0xFF);
  lf.lfCharSet = BYTE(spec.charSet & 0xFF);
  lf.lfFaceName = spec.face;
  font->font.DeleteObject();
  if (!font->font.CreateFontIndirect(&lf)) throw CGenericException(kStrFontFailed, 0);
  // The metrics are measured in a memory context, so no window needs to exist yet.
  CBitmap scratch;
  scratch.CreateBitmap(10, 10);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  dc.SelectObject(&scratch);
  dc.SelectObject(&font->font);
  dc.GetTextMetrics(&font->metrics);
}

void InitStandardFonts() {
  FontSpec specs[kStandardFontCount];
  // Seven fonts come from strings, face and specification on alternating ids: index 0 reads 21545
  // and 21546, index 6 reads 21557 and 21558.
  for (int i = 0; i < kStandardFontCount - 1; ++i) {
    specs[i].face = LoadAppString(long(kStrFirstFontFace + 2 * i));
    ParseFontSpec(LoadAppString(long(kStrFirstFontSpec + 2 * i)), &specs[i]);
  }
  // The last one is the first in the desktop's own interface face.
  specs[7] = specs[0];
  specs[7].face = qApp != nullptr
                      ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString()
                      : std::string();
  specs[7].charSet = 0;
  for (int i = 0; i < kStandardFontCount; ++i) CreateStandardFont(&g_fonts[i], specs[i]);
}

StandardFont& GetStandardFont(int index) {
  // An index outside the table gives the nearest font: -1 gives the first and 9 the last.
  return g_fonts[std::clamp(index, 0, kStandardFontCount - 1)];
}

CSize GetFontTextExtent(CFont* font, const std::string& text) {
  CBitmap scratch;
  scratch.CreateBitmap(10, 10);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  dc.SelectObject(&scratch);
  dc.SelectObject(font);
  return dc.GetTextExtent(text);
}

int LoadCachedBitmap(UINT id, bool recolor) {
  // The id alone is the key, so the first load of an id settles whether its bitmap is recoloured.
  if (auto it = g_bitmapIndex.find(id); it != g_bitmapIndex.end()) return it->second;
  CachedBitmap record;
  // Loading comes before either container is touched, so a failure that throws leaves the cache as
  // it was.
  record.bitmap = LoadBitmapFromLibrary(id, recolor);
  record.id = id;
  record.recolored = recolor;
  g_bitmaps.push_back(std::move(record));
  const int index = int(g_bitmaps.size()) - 1;
  g_bitmapIndex[id] = index;
  return index;
}

void DrawCachedBitmap(CDC* dc, int index, CPoint destination) {
  if (index < 0 || index >= int(g_bitmaps.size())) return;
  CBitmap* bitmap = g_bitmaps[size_t(index)].bitmap.get();
  CDC source;
  if (!source.CreateCompatibleDC(dc)) throw CGenericException(kStrMemoryContextFailed, 0);
  source.SelectObject(bitmap);
  const CSize size = bitmap->GetBitmapDimension();
  dc->BitBlt(destination.x, destination.y, size.cx, size.cy, &source, 0, 0, SRCCOPY);
}

CSize GetCachedBitmapSize(int index) {
  if (index < 0 || index >= int(g_bitmaps.size())) return CSize();
  return g_bitmaps[size_t(index)].bitmap->GetBitmapDimension();
}

void RemapCachedBitmaps() {
  // The copy in the cache has lost its yellow key to the old face colour:
  // each re-coloured bitmap is loaded again and re-coloured afresh.
  for (CachedBitmap& record : g_bitmaps) {
    // The record is replaced in place, so indexes handed out earlier stay valid. A load that
    // throws leaves this record's old bitmap.
    if (record.recolored) record.bitmap = LoadBitmapFromLibrary(record.id, true);
  }
}

void FreeBitmapCache() {
  // Indexes handed out before this call no longer name their bitmaps; callers must load again.
  g_bitmaps.clear();
  g_bitmapIndex.clear();
}
