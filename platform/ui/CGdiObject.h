#pragma once
// Drawing objects: pens, brushes, fonts, bitmaps and regions. Each holds its
// Qt counterpart; a failed creation throws CResourceException, as the old
// objects did, so drawing code does not test every call. Objects are
// selected into a CDC (CDC.h) by pointer and must outlive the selection.
#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QRegion>
#include <string>
#include <vector>

#include "ui/GdiConstants.h"
#include "ui/UiTypes.h"

class CDC;

// A font description: a negative height is the character height in pixels,
// a positive one the cell height; zero is the default size.
struct LOGFONT {
  int lfHeight = 0;
  int lfWidth = 0;
  int lfEscapement = 0;
  int lfOrientation = 0;
  int lfWeight = FW_NORMAL;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 0;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  std::string lfFaceName;
};

struct TEXTMETRIC {
  int tmHeight = 0;
  int tmAscent = 0;
  int tmDescent = 0;
  int tmInternalLeading = 0;
  int tmExternalLeading = 0;
  int tmAveCharWidth = 0;
  int tmMaxCharWidth = 0;
  int tmWeight = 0;
};

struct BITMAP {
  int bmType = 0;
  int bmWidth = 0;
  int bmHeight = 0;
  int bmWidthBytes = 0;
  WORD bmPlanes = 1;
  WORD bmBitsPixel = 32;
};

class CGdiObject {
 public:
  CGdiObject() = default;
  virtual ~CGdiObject() = default;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  bool IsCreated() const { return created_; }
  // Makes the object empty again (it may be created anew).
  virtual void DeleteObject() { created_ = false; }

 protected:
  bool created_ = false;
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  bool CreatePen(int style, int width, COLORREF color);
  int Style() const { return style_; }
  int Width() const { return width_; }
  COLORREF Color() const { return color_; }

 private:
  int style_ = PS_SOLID;
  int width_ = 1;
  COLORREF color_ = 0;
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  bool CreateSolidBrush(COLORREF color);
  // A brush that paints nothing (the stock null brush).
  bool CreateNullBrush();
  bool IsNull() const { return null_; }
  COLORREF Color() const { return color_; }

 private:
  COLORREF color_ = 0;
  bool null_ = false;
};

class CFont : public CGdiObject {
 public:
  bool CreateFontIndirect(const LOGFONT* font);
  // Height in tenths of a point, as the point-size helpers took it.
  bool CreatePointFont(int pointSizeTenths, std::string_view faceName, CDC* dc = nullptr);
  bool GetLogFont(LOGFONT* font) const;
  // Adopts a Qt font (the window's or the default GUI font).
  void FromQFont(const QFont& font);
  const QFont& Font() const { return font_; }

 private:
  QFont font_;
  LOGFONT log_;
};

// A picture in 32-bit pixels (bitmaps from the resource library keep their
// PNG colours exactly).
class CBitmap : public CGdiObject {
 public:
  bool CreateCompatibleBitmap(CDC* dc, int width, int height);
  bool CreateBitmap(int width, int height);
  // From the resource library; a missing or unreadable one throws
  // CResourceException (and is recorded among the misses).
  bool LoadBitmap(UINT id);
  // False (nothing thrown) when the bytes are not a picture.
  bool LoadFromPng(const uint8_t* bytes, size_t size);
  int GetBitmap(BITMAP* info) const;
  CSize GetBitmapDimension() const { return CSize(image_.width(), image_.height()); }
  void DeleteObject() override;
  QImage& Image() { return image_; }
  const QImage& Image() const { return image_; }

 private:
  QImage image_;
};

class CRgn : public CGdiObject {
 public:
  bool CreateRectRgn(int left, int top, int right, int bottom);
  bool CreateRectRgnIndirect(const CRect& rect) {
    return CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
  }
  bool CreateEllipticRgn(int left, int top, int right, int bottom);
  // WINDING or ALTERNATE.
  bool CreatePolygonRgn(const CPoint* points, int count, int fillMode);
  // Answers NULLREGION, SIMPLEREGION or COMPLEXREGION.
  int CombineRgn(const CRgn* a, const CRgn* b, int mode);
  int OffsetRgn(int dx, int dy);
  int OffsetRgn(CPoint p) { return OffsetRgn(p.x, p.y); }
  bool PtInRegion(CPoint p) const { return region_.contains(QPoint(p.x, p.y)); }
  int GetRgnBox(CRect* rect) const;
  void SetRegion(const QRegion& region);
  const QRegion& Region() const { return region_; }
  void DeleteObject() override;

 private:
  int Kind() const;
  QRegion region_;
};

// The stock objects, alive for the process.
CGdiObject* GetStockObject(int index);
COLORREF GetSysColor(int index);
// A brush of a system colour, alive for the process.
CBrush* GetSysColorBrush(int index);

namespace ui::detail {
QColor ToQColor(COLORREF c);
COLORREF FromQRgb(QRgb c);
// NULLREGION, SIMPLEREGION or COMPLEXREGION.
int RegionKind(const QRegion& region);
}  // namespace ui::detail
