/*
 * Makes the shared fonts, a cache of library bitmaps, dialog re-fonting and per-window off-screen
 * painting. Fonts are built from resource strings by InitStandardFonts and measured only when
 * GetStandardFont first hands them out. Bitmaps are loaded once per id and known to callers by
 * index; RemapCachedBitmaps reloads the re-coloured ones, so it has to run after gStandardColors
 * has its new face colour. ApplyStandardFontToPage picks a kind from a standard font's spec, and
 * ChangeDialogFont rescales the dialog to it. CWindowCache has its owner draw into a bitmap on
 * Render, then copies that on Blit.
 */
#include "app/base/StandardFonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "app/base/CGenericException.h"
#include "app/base/InterfaceUtilities.h"
#include "foundation/AppStrings.h"
#include "ui/CDC.h"
#include "ui/CDialog.h"
#include "ui/UiConstants.h"
#include "ui/CException.h"
#include "ui/GdiConstants.h"

namespace {

// A static control's picture shown at its own size.
constexpr DWORD kRealSizeImage = 0x0800;

StandardFont g_fonts[kStandardFontCount];

// One loaded bitmap with what is needed to load it again: its id and whether the yellow key was
// replaced.
struct CachedBitmap {
  std::unique_ptr<CBitmap> bitmap;
  UINT id = 0;
  bool recolored = false;
};
std::vector<CachedBitmap> g_bitmaps;
// Maps a resource id to its place in g_bitmaps. Records are only appended or cleared together, so
// an index stays good until FreeBitmapCache.
std::map<UINT, int> g_bitmapIndex;

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
int RoundHalfAway(double v) { return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

int ScreenDpiY() {
  // Without an application object or a screen the answer is 96, which gives the same 4/3 scale as
  // a spec without the screen flag.
  QScreen* screen = qApp != nullptr ? QGuiApplication::primaryScreen() : nullptr;
  return screen != nullptr ? int(screen->logicalDotsPerInchY()) : 96;
}

// Pure yellow, the key the bitmaps mark the face colour with.
void RecolorToFace(QImage* image) {
  const COLORREF face = gStandardColors.face;
  // COLORREF keeps red in its low byte while QRgb keeps blue there, so the channels are taken
  // apart and put together again.
  const QRgb to = qRgb(face & 0xFF, (face >> 8) & 0xFF, (face >> 16) & 0xFF);
  for (int y = 0; y < image->height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image->scanLine(y));
    for (int x = 0; x < image->width(); ++x) {
      // Alpha is left out of the comparison and kept in the result, so a half-transparent yellow
      // pixel becomes an equally transparent face pixel.
      if ((line[x] & 0x00FFFFFF) == 0x00FFFF00)
        line[x] = (line[x] & 0xFF000000) | (to & 0x00FFFFFF);
    }
  }
}

std::unique_ptr<CBitmap> LoadBitmapFromLibrary(UINT id, bool recolor) {
  auto bitmap = std::make_unique<CBitmap>();
  if (!bitmap->LoadBitmap(id)) throw CResourceException(0, int(id));
  if (recolor) {
    // RecolorToFace reads each scan line as 32-bit QRgb values, so the image must be in that
    // layout first.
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
  // sscanf stops at the first field it can't read and returns how many it stored, or a negative
  // number for empty text. "0 9" gives 2, so only the character set and size change.
  const int n =
      std::sscanf(text.c_str(), "%d %f %d %d %d", &charSet, &size, &weight, &underline, &screen);
  if (n >= 1) spec->charSet = charSet;
  if (n >= 2) spec->size = size;
  if (n >= 3) spec->weight = weight;
  if (n >= 4) spec->underline = underline;
  if (n >= 5) spec->screenResolution = screen;
}

int StandardFontPixelHeight(const FontSpec& spec, int dpiY) {
  // A point is 1/72 inch. Size 9 gives 12 pixels without the screen flag; with it, at 120 dots per
  // inch, it gives 15.
  const double scale = spec.screenResolution != 0 ? dpiY / 72.0 : 4.0 / 3.0;
  return RoundHalfAway(double(spec.size) * scale);
}

namespace {

void MakeStandardFont(StandardFont* font, const FontSpec& spec) {
  font->spec = spec;
  LOGFONT lf;
  // A negative height asks for the character height, not the cell height that includes internal
  // leading.
  lf.lfHeight = -StandardFontPixelHeight(spec, ScreenDpiY());
  lf.lfWeight = spec.weight;
  lf.lfUnderline = BYTE(spec.underline & 0xFF);
  lf.lfCharSet = BYTE(spec.charSet & 0xFF);
  lf.lfFaceName = spec.face;
  font->font.DeleteObject();
  if (!font->font.CreateFontIndirect(&lf)) throw CGenericException(kStrFontFailed, 0);
  // Metrics from an earlier font no longer apply; clearing the flag makes GetStandardFont measure
  // again.
  font->measured = false;
}

void MeasureStandardFont(StandardFont* font) {
  CBitmap scratch;
  scratch.CreateBitmap(10, 10);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  dc.SelectObject(&scratch);
  dc.SelectObject(&font->font);
  dc.GetTextMetrics(&font->metrics);
  font->measured = true;
}

}  // namespace

void CreateStandardFont(StandardFont* font, const FontSpec& spec) {
  MakeStandardFont(font, spec);
  MeasureStandardFont(font);
}

void InitStandardFonts() {
  FontSpec specs[kStandardFontCount];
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
  for (int i = 0; i < kStandardFontCount; ++i) MakeStandardFont(&g_fonts[i], specs[i]);
}

StandardFont& GetStandardFont(int index) {
  // An index out of range is clamped: -1 gives the first font and 20 the last. A font not yet
  // created is returned unmeasured.
  StandardFont& font = g_fonts[std::clamp(index, 0, kStandardFontCount - 1)];
  if (!font.measured && font.font.IsCreated()) MeasureStandardFont(&font);
  return font;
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
  // The id alone is the key, so `recolor` counts only on the first load of a bitmap.
  if (auto it = g_bitmapIndex.find(id); it != g_bitmapIndex.end()) return it->second;
  CachedBitmap record;
  // Loading comes before any change to the cache, so a failed load throws and leaves it as it was.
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
    // The record is replaced in place, so indices callers hold stay valid.
    if (record.recolored) record.bitmap = LoadBitmapFromLibrary(record.id, true);
  }
}

void FreeBitmapCache() {
  // Indices handed out before this are void; the next bitmap loaded gets 0 again.
  g_bitmaps.clear();
  g_bitmapIndex.clear();
}

// ---- dialog fonts ----

namespace {
bool SameFace(const std::string& a, const char* b) {
  return QString::fromStdString(a).compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}
}  // namespace

int DialogFontKindOf(const FontSpec& spec) {
  if (!SameFace(spec.face, "Arial")) return -1;
  // Exact float comparison works here because 7.5 and 9 are both exactly representable.
  if (spec.size == kDialogFontKinds[0].points) return 0;
  if (spec.size == kDialogFontKinds[1].points) return 1;
  return -1;
}

void ApplyStandardFontToPage(CDialog* page, int specIndex) {
  const int kind = DialogFontKindOf(GetStandardFont(specIndex).spec);
  if (kind >= 0) ChangeDialogFont(page, kind);
}

CRect ScaleDialogChild(const CRect& r, double rx, double ry, bool moveOnly) {
  const int left = RoundHalfAway(r.left * rx);
  const int top = RoundHalfAway(r.top * ry);
  if (moveOnly) return CRect(CPoint(left, top), r.Size());
  // The width is scaled by itself, not from the right edge, so children of equal width stay equal.
  // With rx 1.25, left 10 and width 50 become 13 and 63, and the right edge 76.
  return CRect(left, top, left + RoundHalfAway(r.Width() * rx),
               top + RoundHalfAway(r.Height() * ry));
}

namespace {
void SetFontOnTree(CWnd* wnd, CFont* font) {
  for (CWnd* child = wnd->GetWindow(GW_CHILD); child != nullptr;
       child = child->GetWindow(GW_HWNDNEXT)) {
    child->SetFont(font, true);
    SetFontOnTree(child, font);
  }
}
}  // namespace

void ChangeDialogFont(CDialog* dialog, int kind) {
  if (dialog == nullptr || dialog->GetSafeHwnd() == nullptr || kind < 0 || kind > 1) return;
  const DialogFontKind& k = kDialogFontKinds[kind];
  LOGFONT current;
  if (CFont* f = dialog->GetFont()) f->GetLogFont(&current);
  const ui::DialogBaseUnits units = dialog->GetBaseUnits();
  // Base units span 4 dialog units across and 8 down; units of 6 by 13 give 1.5 and 1.625 pixels
  // per dialog unit.
  const double oldX = units.x / 4.0, oldY = units.y / 8.0;
  if (oldX <= 0 || oldY <= 0) return;
  if (SameFace(current.lfFaceName, "Arial") && oldX == k.baseX && oldY == k.baseY) return;
  // One font per kind, made on first use and shared by the dialogs, which hold only a pointer to
  // it; it must therefore outlive them.
  static std::unique_ptr<CFont> fonts[2];
  if (!fonts[kind]) {
    LOGFONT lf;
    lf.lfHeight = -RoundHalfAway(k.points * 4.0 / 3.0);
    lf.lfWeight = FW_NORMAL;
    lf.lfFaceName = "Arial";
    fonts[kind] = std::make_unique<CFont>();
    if (!fonts[kind]->CreateFontIndirect(&lf)) {
      // Emptying the slot lets a later call try again instead of using a font that was not
      // created.
      fonts[kind].reset();
      throw CGenericException(kStrFontFailed, 0);
    }
  }
  const double rx = k.baseX / oldX, ry = k.baseY / oldY;
  // Positions first, in the old layout; then the font.
  for (CWnd* child = dialog->GetWindow(GW_CHILD); child != nullptr;
       child = child->GetWindow(GW_HWNDNEXT)) {
    CRect r;
    child->GetWindowRect(&r);
    dialog->ScreenToClient(&r);
    const DWORD type = child->GetStyle() & SS_TYPEMASK;
    const bool picture = child->GetClassName() == "static" &&
                         (type == SS_ICON || type == SS_BITMAP) &&
                         (child->GetStyle() & kRealSizeImage) != 0;
    child->MoveWindow(ScaleDialogChild(r, rx, ry, picture));
  }
  dialog->SetFont(fonts[kind].get(), true);
  SetFontOnTree(dialog, fonts[kind].get());
  CRect outer;
  dialog->GetWindowRect(&outer);
  dialog->SetWindowPos(nullptr, 0, 0, RoundHalfAway(outer.Width() * rx),
                       RoundHalfAway(outer.Height() * ry), SWP_NOMOVE | SWP_NOZORDER);
}

// ---- per-window off-screen cache ----

CWindowCache::CWindowCache(CCachedWindow* owner, CSize size) : owner_(owner) { Allocate(size); }

void CWindowCache::Allocate(CSize size) {
  auto bitmap = std::make_unique<CBitmap>();
  // A bitmap needs at least one pixel each way, so an empty size still gets 1 by 1. The old bitmap
  // is replaced only once the new one exists.
  if (!bitmap->CreateBitmap(std::max(1, size.cx), std::max(1, size.cy)))
    throw CGenericException(kStrBitmapFailed, 0);
  bitmap_ = std::move(bitmap);
  allocated_ = size;
  valid_ = CSize();
  ++allocations_;
}

void CWindowCache::Render(const CRect& rect) {
  // Each side grows separately and never shrinks here: a 100 by 50 cache asked for 80 by 60
  // becomes 100 by 60.
  if (allocated_.cx < rect.Width() || allocated_.cy < rect.Height())
    Allocate(CSize(std::max(allocated_.cx, rect.Width()), std::max(allocated_.cy, rect.Height())));
  CDC dc;
  if (!dc.CreateCompatibleDC(nullptr)) throw CGenericException(kStrMemoryContextFailed, 0);
  dc.SelectObject(bitmap_.get());
  // Moves the rectangle's top left corner to pixel (0, 0) of the bitmap, so the owner draws in its
  // usual coordinates.
  dc.SetViewportOrg(-rect.left, -rect.top);
  dc.IntersectClipRect(rect);
  if (owner_ != nullptr) owner_->DrawCached(&dc);
  valid_ = rect.Size();
}

void CWindowCache::Blit(CDC* dc, CPoint point) {
  CDC source;
  if (!source.CreateCompatibleDC(dc)) throw CGenericException(kStrMemoryContextFailed, 0);
  source.SelectObject(bitmap_.get());
  dc->BitBlt(point.x, point.y, valid_.cx, valid_.cy, &source, 0, 0, SRCCOPY);
}
