#pragma once
// The drawing context: draws into a window's back store, a bitmap (memory
// DC) or a pixel world's image with the old pixel rules, which the program's
// drawing code counts on:
//   - no antialiasing: lines and text are the same pixels on every run;
//   - rectangles exclude their right and bottom edges, LineTo its end point;
//   - polygons and regions fill by the winding rule unless told otherwise;
//   - R2_NOT and inversions flip the colour bits, R2_XORPEN and SRCINVERT
//     XOR them, so drawing twice restores the pixels exactly.
// The context keeps the old state: selected pen, brush, font and bitmap,
// text and background colours and mode, mix mode, current position,
// viewport origin and clip region (SaveDC/RestoreDC).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/GWorld.h"
#include "ui/CGdiObject.h"

class CWnd;
class QPainter;

class CDC {
 public:
  // Without a target; CreateCompatibleDC and SelectObject(CBitmap*) give one.
  CDC();
  // Over an image the caller keeps alive (a back store, a picture).
  explicit CDC(QImage* target);
  virtual ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // A memory context like `dc` (which may be null): it draws into the
  // bitmap selected into it.
  bool CreateCompatibleDC(CDC* dc);
  // Draws into a pixel world's pixels (32-bit worlds only).
  bool AttachGWorld(GWorldPtr world);
  bool IsValid() const { return target_ != nullptr; }
  QImage* Target() const { return target_; }

  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  CFont* SelectObject(CFont* font);
  CBitmap* SelectObject(CBitmap* bitmap);
  CGdiObject* SelectStockObject(int index);
  CPen* GetCurrentPen() const { return pen_; }
  CBrush* GetCurrentBrush() const { return brush_; }
  CFont* GetCurrentFont() const { return font_; }

  COLORREF SetTextColor(COLORREF c);
  COLORREF GetTextColor() const { return textColor_; }
  COLORREF SetBkColor(COLORREF c);
  COLORREF GetBkColor() const { return bkColor_; }
  int SetBkMode(int mode);
  int GetBkMode() const { return bkMode_; }
  int SetROP2(int mode);
  int GetROP2() const { return rop2_; }

  CPoint SetViewportOrg(int x, int y);
  CPoint SetViewportOrg(CPoint p) { return SetViewportOrg(p.x, p.y); }
  CPoint GetViewportOrg() const { return origin_; }
  CPoint OffsetViewportOrg(int dx, int dy) {
    return SetViewportOrg(origin_.x + dx, origin_.y + dy);
  }
  // Clip rectangles and regions are in logical coordinates.
  int IntersectClipRect(const CRect& rect);
  int ExcludeClipRect(const CRect& rect);
  // Null removes the clip.
  int SelectClipRgn(const CRgn* region);
  int GetClipBox(CRect* rect) const;
  bool PtVisible(CPoint p) const;
  int SaveDC();
  // A negative level: that many saves back (-1 the last).
  bool RestoreDC(int saved);

  CPoint MoveTo(int x, int y);
  CPoint MoveTo(CPoint p) { return MoveTo(p.x, p.y); }
  CPoint GetCurrentPosition() const { return pos_; }
  bool LineTo(int x, int y);
  bool LineTo(CPoint p) { return LineTo(p.x, p.y); }
  bool Polyline(const CPoint* points, int count);
  // Outline with the pen, inside with the brush.
  bool Rectangle(int left, int top, int right, int bottom);
  bool Rectangle(const CRect& r) { return Rectangle(r.left, r.top, r.right, r.bottom); }
  bool Ellipse(int left, int top, int right, int bottom);
  bool Ellipse(const CRect& r) { return Ellipse(r.left, r.top, r.right, r.bottom); }
  bool Polygon(const CPoint* points, int count);
  int SetPolyFillMode(int mode);

  // Fills with a colour, which becomes the background colour.
  void FillSolidRect(const CRect& rect, COLORREF color);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
    FillSolidRect(CRect(x, y, x + cx, y + cy), color);
  }
  void FillRect(const CRect& rect, CBrush* brush);
  // A one-pixel frame inside the rectangle.
  void FrameRect(const CRect& rect, CBrush* brush);
  void InvertRect(const CRect& rect);
  // Top and left in one colour, bottom and right in the other, one pixel.
  void Draw3dRect(const CRect& rect, COLORREF topLeft, COLORREF bottomRight);
  void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
    Draw3dRect(CRect(x, y, x + cx, y + cy), topLeft, bottomRight);
  }
  // Edges in the system's 3D colours. With BF_ADJUST the rectangle shrinks
  // by what was drawn.
  bool DrawEdge(CRect* rect, UINT edge, UINT flags);
  // A dotted frame drawn by XOR: drawing it twice removes it.
  void DrawFocusRect(const CRect& rect);
  bool FillRgn(const CRgn* region, CBrush* brush);
  bool FrameRgn(const CRgn* region, CBrush* brush, int width, int height);
  bool InvertRgn(const CRgn* region);
  bool PaintRgn(const CRgn* region) { return FillRgn(region, brush_); }

  // Texts are UTF-8. DrawText answers the height of the text drawn (with
  // DT_CALCRECT it measures only and sets the rectangle's size).
  int DrawText(std::string_view text, CRect* rect, UINT format);
  bool TextOut(int x, int y, std::string_view text);
  CSize GetTextExtent(std::string_view text) const;
  bool GetTextMetrics(TEXTMETRIC* metrics) const;

  // Copies from `source` (its logical x, y) into this context.
  bool BitBlt(int x, int y, int width, int height, CDC* source, int srcX, int srcY, DWORD rop);
  bool StretchBlt(int x, int y, int width, int height, CDC* source, int srcX, int srcY,
                  int srcWidth, int srcHeight, DWORD rop);
  bool PatBlt(int x, int y, int width, int height, DWORD rop);
  // Draws a picture's pixels at x, y (the image's own size).
  void DrawImage(int x, int y, const QImage& image);

  COLORREF GetPixel(int x, int y) const;
  COLORREF GetPixel(CPoint p) const { return GetPixel(p.x, p.y); }
  COLORREF SetPixel(int x, int y, COLORREF color);

  int GetDeviceCaps(int index) const;

  // A record of the calls made, one line each ("LineTo 4,5"), while a
  // trace is attached; tests read it.
  void SetTrace(std::vector<std::string>* trace) { trace_ = trace; }

 protected:
  void SetTarget(QImage* target);

 private:
  struct State;
  void Begin(QPainter& p) const;
  template <class Paint>
  void Emit(int rop, COLORREF color, Paint&& paint);
  void Trace(const std::string& line);
  void FillQRegion(const QRegion& deviceRegion, COLORREF color, int rop);
  QRect ToDevice(const CRect& r) const;

  QImage* target_ = nullptr;
  CBitmap* bitmap_ = nullptr;
  CPen* pen_ = nullptr;
  CBrush* brush_ = nullptr;
  CFont* font_ = nullptr;
  COLORREF textColor_ = 0;
  COLORREF bkColor_ = 0xFFFFFF;
  int bkMode_ = OPAQUE;
  int rop2_ = R2_COPYPEN;
  int fillMode_ = ALTERNATE;
  CPoint pos_;
  CPoint origin_;
  bool clipped_ = false;
  QRegion clip_;  // device coordinates, valid while clipped_
  std::vector<State> saved_;
  GWorldPtr world_ = nullptr;
  QImage worldImage_;
  std::vector<std::string>* trace_ = nullptr;
};

// Drawing into a window's back store during painting, clipped to what is
// invalid; the window is valid again when the context goes.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  // The invalid rectangle being painted, client coordinates.
  CRect m_ps_rcPaint;

 private:
  CWnd* wnd_ = nullptr;
};

// Drawing into a window's back store outside painting: what was drawn
// reaches the screen when the context goes, without painting the window.
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;

 private:
  CWnd* wnd_ = nullptr;
};
