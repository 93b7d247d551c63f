/*
 * Implements pens, brushes, fonts, bitmaps and regions on Qt value types, together with the system
 * colours and the shared stock objects. A create or load call fills the object's Qt value and sets
 * `created_`; bad arguments to pens, fonts, bitmaps and polygon regions raise CResourceException.
 * Fonts keep both the requested LOGFONT and the QFont made from it, so GetLogFont can answer
 * without converting back. Region calls report their result as a kind worked out from the QRegion.
 * System brushes and stock objects live in maps that are never freed, so callers share the
 * pointers and must not delete them.
 */
#include "ui/CGdiObject.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <map>
#include <QPalette>
#include <QPolygon>
#include <cmath>

#include "toolbox/ResourceModule.h"
#include "ui/CDC.h"
#include "ui/CException.h"
#include "ui/UiResources.h"

namespace ui::detail {

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF FromQRgb(QRgb c) { return RGB(qRed(c), qGreen(c), qBlue(c)); }

// The kind follows from the rectangles Qt splits the region into: none is null, one is simple, and
// more is complex, as with an L shape.
int RegionKind(const QRegion& r) {
  if (r.isEmpty()) return NULLREGION;
  return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace ui::detail

// The checks run before any field is set, so a throw leaves the pen as it was. Width 0 is accepted
// and becomes 1.
bool CPen::CreatePen(int style, int width, COLORREF color) {
  if (style < PS_SOLID || style > PS_INSIDEFRAME || width < 0) throw CResourceException();
  style_ = style;
  width_ = std::max(width, 1);
  color_ = color;
  created_ = true;
  return true;
}

bool CBrush::CreateSolidBrush(COLORREF color) {
  // Only the three colour bytes are kept; anything in the top byte is dropped.
  color_ = color & 0xFFFFFF;
  null_ = false;
  created_ = true;
  return true;
}

bool CBrush::CreateNullBrush() {
  null_ = true;
  created_ = true;
  return true;
}

// Builds the QFont from the description, while `log_` keeps the request unchanged: an empty face
// name is drawn as Arial but stays empty in `log_`.
bool CFont::CreateFontIndirect(const LOGFONT* lf) {
  if (lf == nullptr) throw CResourceException();
  log_ = *lf;
  QFont f(QString::fromStdString(lf->lfFaceName.empty() ? std::string("Arial") : lf->lfFaceName));
  // A negative height is the character height; a positive one the cell
  // height, which includes the internal leading.
  int pixels = lf->lfHeight < 0 ? -lf->lfHeight : lf->lfHeight;
  // Height 0 asks for a default size, and setPixelSize needs a value above zero.
  if (pixels == 0) pixels = 13;
  f.setPixelSize(pixels);
  if (lf->lfHeight > 0) {
    const QFontMetrics fm(f);
    // Scales the size so that the whole cell, not the characters, comes to about the requested
    // height. For height 16, if the font at 16 pixels measures 18, the size becomes 16 * 16 / 18 =
    // 14. The lower bound of 1 keeps tiny heights valid after the integer division.
    if (fm.height() > 0) f.setPixelSize(std::max(1, pixels * pixels / fm.height()));
  }
  // Weights collapse to two: everything below FW_BOLD is drawn normal.
  f.setWeight(lf->lfWeight >= FW_BOLD ? QFont::Bold : QFont::Normal);
  f.setItalic(lf->lfItalic != 0);
  f.setUnderline(lf->lfUnderline != 0);
  f.setStrikeOut(lf->lfStrikeOut != 0);
  // Same pixels on every run.
  f.setStyleStrategy(QFont::NoAntialias);
  font_ = f;
  created_ = true;
  return true;
}

bool CFont::CreatePointFont(int pointSizeTenths, std::string_view faceName, CDC* dc) {
  const int dpi = dc != nullptr ? dc->GetDeviceCaps(LOGPIXELSY) : 96;
  LOGFONT lf;
  // Tenths of a point over 720 (72 points to the inch, times ten) give inches, and dpi turns them
  // into pixels: 90 at 96 dpi is 12, stored as -12. The minus sign selects character height, so
  // CreateFontIndirect skips the cell scaling.
  lf.lfHeight = -int(std::lround(pointSizeTenths * dpi / 720.0));
  lf.lfFaceName = std::string(faceName);
  return CreateFontIndirect(&lf);
}

bool CFont::GetLogFont(LOGFONT* lf) const {
  if (!created_ || lf == nullptr) return false;
  *lf = log_;
  return true;
}

void CFont::FromQFont(const QFont& font) {
  font_ = font;
  font_.setStyleStrategy(QFont::NoAntialias);
  log_ = LOGFONT();
  // pixelSize() is -1 for a font set in points; the measured ascent then stands in for the height.
  log_.lfHeight = -(font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).ascent());
  log_.lfWeight = font.bold() ? FW_BOLD : FW_NORMAL;
  log_.lfItalic = font.italic() ? 1 : 0;
  log_.lfFaceName = font.family().toStdString();
  created_ = true;
}

// The context is ignored, since bitmaps made here have the same 32-bit format whatever they are to
// be compatible with.
bool CBitmap::CreateCompatibleBitmap(CDC*, int width, int height) {
  return CreateBitmap(width, height);
}

bool CBitmap::CreateBitmap(int width, int height) {
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) throw CResourceException();
  image_ = QImage(width, height, QImage::Format_RGB32);
  if (image_.isNull()) throw CResourceException();
  // A new QImage holds uninitialised memory, so it is filled to start out black.
  image_.fill(Qt::black);
  created_ = true;
  return true;
}

// Decodes into a local image first, so a failure returns false and leaves the current picture in
// place. The size check guards the narrowing to int.
bool CBitmap::LoadFromPng(const uint8_t* bytes, size_t size) {
  QImage image;
  if (bytes == nullptr || size > size_t(INT32_MAX) || !image.loadFromData(bytes, int(size), "PNG"))
    return false;
  // Kept with alpha when the picture has it (masks and icons), else opaque.
  image_ =
      image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  created_ = true;
  return true;
}

bool CBitmap::LoadBitmap(UINT id) {
  const std::optional<std::vector<uint8_t>> png =
      ui::FindResourceData(toolbox::kBitmapType, int32_t(id));
  // A resource that is absent and one that does not decode as PNG raise the same exception,
  // carrying the type and id.
  if (!png || !LoadFromPng(png->data(), png->size()))
    throw CResourceException(toolbox::kBitmapType, int(id));
  return true;
}

int CBitmap::GetBitmap(BITMAP* info) const {
  if (info == nullptr || !created_) return 0;
  info->bmWidth = image_.width();
  info->bmHeight = image_.height();
  info->bmWidthBytes = int(image_.bytesPerLine());
  // Holds for both formats used here, RGB32 and ARGB32, so a row of 10 pixels takes 40 bytes.
  info->bmBitsPixel = 32;
  return int(sizeof(BITMAP));
}

void CBitmap::DeleteObject() {
  image_ = QImage();
  created_ = false;
}

// Right and bottom are exclusive: (10, 10, 20, 15) covers 10 by 5 pixels. Edges that are equal or
// reversed give an empty region that still counts as created.
bool CRgn::CreateRectRgn(int l, int t, int r, int b) {
  region_ = (r > l && b > t) ? QRegion(l, t, r - l, b - t) : QRegion();
  created_ = true;
  return true;
}

bool CRgn::CreateEllipticRgn(int l, int t, int r, int b) {
  region_ = (r > l && b > t) ? QRegion(l, t, r - l, b - t, QRegion::Ellipse) : QRegion();
  created_ = true;
  return true;
}

// Fewer than three points enclose no area and give an empty region; a null array throws even when
// the count is 0.
bool CRgn::CreatePolygonRgn(const CPoint* points, int count, int fillMode) {
  if (points == nullptr || count < 0) throw CResourceException();
  QPolygon poly;
  for (int i = 0; i < count; ++i) poly << QPoint(points[i].x, points[i].y);
  region_ = count >= 3 ? QRegion(poly, fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill)
                       : QRegion();
  created_ = true;
  return true;
}

int CRgn::Kind() const { return ui::detail::RegionKind(region_); }

int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode) {
  // The operands are copied before `region_` is written, so `a` or `b` may be this same region. A
  // null operand counts as empty.
  const QRegion ra = a != nullptr ? a->region_ : QRegion();
  const QRegion rb = b != nullptr ? b->region_ : QRegion();
  switch (mode) {
    case RGN_AND:
      region_ = ra.intersected(rb);
      break;
    case RGN_OR:
      region_ = ra.united(rb);
      break;
    case RGN_XOR:
      region_ = ra.xored(rb);
      break;
    case RGN_DIFF:
      region_ = ra.subtracted(rb);
      break;
    // Any other mode, a plain copy included, takes the first operand alone.
    default:
      region_ = ra;
      break;
  }
  created_ = true;
  return Kind();
}

int CRgn::OffsetRgn(int dx, int dy) {
  region_.translate(dx, dy);
  return Kind();
}

int CRgn::GetRgnBox(CRect* rect) const {
  // QRect's right() and bottom() name the last pixel inside, so one is added to return exclusive
  // edges: a region made from 10 to 20 has right() 19 and reports 20.
  const QRect b = region_.boundingRect();
  if (rect != nullptr)
    *rect = region_.isEmpty() ? CRect() : CRect(b.left(), b.top(), b.right() + 1, b.bottom() + 1);
  return Kind();
}

void CRgn::SetRegion(const QRegion& region) {
  region_ = region;
  created_ = true;
}

void CRgn::DeleteObject() {
  region_ = QRegion();
  created_ = false;
}

// Reads the palette afresh on each call, so a theme change shows at once. Before the application
// object exists, a palette derived from light grey is used.
COLORREF GetSysColor(int index) {
  const QPalette pal = qApp != nullptr ? QApplication::palette() : QPalette(QColor(240, 240, 240));
  QColor c;
  switch (index) {
    case COLOR_WINDOW:
      c = pal.color(QPalette::Base);
      break;
    case COLOR_WINDOWTEXT:
      c = pal.color(QPalette::Text);
      break;
    case COLOR_HIGHLIGHT:
      c = pal.color(QPalette::Highlight);
      break;
    case COLOR_HIGHLIGHTTEXT:
      c = pal.color(QPalette::HighlightedText);
      break;
    case COLOR_BTNFACE:
      c = pal.color(QPalette::Button);
      break;
    case COLOR_BTNSHADOW:
      c = pal.color(QPalette::Mid);
      break;
    case COLOR_GRAYTEXT:
      c = pal.color(QPalette::Disabled, QPalette::Text);
      break;
    case COLOR_BTNTEXT:
      c = pal.color(QPalette::ButtonText);
      break;
    case COLOR_BTNHIGHLIGHT:
      c = pal.color(QPalette::Light);
      break;
    case COLOR_3DDKSHADOW:
      c = pal.color(QPalette::Shadow);
      break;
    case COLOR_3DLIGHT:
      c = pal.color(QPalette::Midlight);
      break;
    default:
      c = pal.color(QPalette::Window);
      break;
  }
  return RGB(c.red(), c.green(), c.blue());
}

// Keeps one brush per index and refills it on each call. The pointer for an index stays the same,
// so a brush obtained earlier takes on the new colour too.
CBrush* GetSysColorBrush(int index) {
  static auto* brushes = new std::map<int, CBrush*>();
  CBrush*& b = (*brushes)[index];
  if (b == nullptr) b = new CBrush();
  b->CreateSolidBrush(GetSysColor(index));  // the palette may have changed
  return b;
}

CGdiObject* GetStockObject(int index) {
  // Never destroyed: contexts may still hold them while statics go.
  static auto* objects = [] {
    auto* m = new std::map<int, CGdiObject*>();
    auto brush = [](COLORREF c) {
      auto* b = new CBrush();
      b->CreateSolidBrush(c);
      return b;
    };
    (*m)[WHITE_BRUSH] = brush(RGB(255, 255, 255));
    (*m)[LTGRAY_BRUSH] = brush(RGB(192, 192, 192));
    (*m)[GRAY_BRUSH] = brush(RGB(128, 128, 128));
    (*m)[DKGRAY_BRUSH] = brush(RGB(64, 64, 64));
    (*m)[BLACK_BRUSH] = brush(RGB(0, 0, 0));
    auto* nullBrush = new CBrush();
    nullBrush->CreateNullBrush();
    (*m)[NULL_BRUSH] = nullBrush;
    (*m)[WHITE_PEN] = new CPen(PS_SOLID, 1, RGB(255, 255, 255));
    (*m)[BLACK_PEN] = new CPen(PS_SOLID, 1, RGB(0, 0, 0));
    (*m)[NULL_PEN] = new CPen(PS_NULL, 1, 0);
    return m;
  }();
  // The font is kept apart from the map and made at the first request for it, not along with the
  // brushes and pens.
  if (index == DEFAULT_GUI_FONT) {
    static auto* font = new CFont();
    if (!font->IsCreated()) {
      LOGFONT lf;
      lf.lfHeight = -11;
      lf.lfFaceName = "Arial";
      font->CreateFontIndirect(&lf);
    }
    return font;
  }
  // An index that was never put in the map yields null, so callers have to check.
  auto it = objects->find(index);
  return it != objects->end() ? it->second : nullptr;
}
