/*
 * Reproduces a GDI device context on top of a QImage. Drawing methods take logical coordinates and
 * mostly hand a small paint function to Emit, which sets up the painter through Begin and applies
 * the mix mode; StretchBlt and SetPixel also write pixels themselves and must add the origin and
 * test the clip on their own. Selected pens, brushes, fonts and bitmaps are borrowed pointers, and
 * a null pen, brush or font stands for the stock one. CPaintDC and CClientDC aim the same drawing
 * at a window's store and finish up in their destructors.
 */
#include "ui/CDC.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "graphics/QImageBridge.h"
#include "ui/CException.h"
#include "ui/CWnd.h"
#include "ui/WndPeer.h"
#include "ui/WindowClasses.h"

using ui::detail::FromQRgb;
using ui::detail::ToQColor;

// What SaveDC keeps. The object pointers are borrowed, so they must still be alive at RestoreDC.
// The selected bitmap and the target are not included and stay as they are on a restore.
struct CDC::State {
  CPen* pen;
  CBrush* brush;
  CFont* font;
  COLORREF textColor, bkColor;
  int bkMode, rop2, fillMode;
  CPoint pos, origin;
  bool clipped;
  QRegion clip;
};

namespace {

QFont FontOf(const CFont* f) {
  if (f != nullptr && f->IsCreated()) return f->Font();
  return static_cast<CFont*>(GetStockObject(DEFAULT_GUI_FONT))->Font();
}

// The pixels of a line from a to b without b, one pixel wide (Bresenham).
std::vector<QPoint> LinePixels(CPoint a, CPoint b) {
  std::vector<QPoint> out;
  int x = a.x, y = a.y;
  // dy is kept negative so that one error term serves both axes. From (0,0) to (3,1), dx is 3, dy
  // is -1 and err starts at 2; the pixels are (0,0), (1,0) and (2,1).
  const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
  const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  int err = dx + dy;
  // Equal ends give an empty list. Leaving b out lets joined segments share a corner without
  // drawing it twice, which would cancel itself in an XOR mode.
  while (x != b.x || y != b.y) {
    out.emplace_back(x, y);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  return out;
}

// One raster operation on a destination pixel; false for ops we do not do.
bool ApplyRop3(DWORD rop, QRgb& d, QRgb s, QRgb pattern) {
  const QRgb rgb = 0x00FFFFFF;
  QRgb v = d;
  switch (rop) {
    case SRCCOPY:
      v = s;
      break;
    case SRCPAINT:
      v = d | s;
      break;
    case SRCAND:
      v = d & s;
      break;
    case SRCINVERT:
      v = d ^ (s & rgb);
      break;
    case DSTINVERT:
      v = d ^ rgb;
      break;
    case PATCOPY:
      v = pattern;
      break;
    case PATINVERT:
      v = d ^ (pattern & rgb);
      break;
    case BLACKNESS:
      v = 0;
      break;
    case WHITENESS:
      v = rgb;
      break;
    // Leaves the pixel untouched, so StretchBlt can fail without having changed anything.
    default:
      return false;
  }
  // Alpha is forced to opaque whatever the operation did to it: DSTINVERT turns FF102030 into
  // FFEFDFCF.
  d = 0xFF000000u | (v & rgb);
  return true;
}

}  // namespace

CDC::CDC() = default;
CDC::CDC(QImage* target) : target_(target) {}

CDC::~CDC() {
  if (world_ != nullptr) worldImage_ = QImage();
}

void CDC::SetTarget(QImage* target) { target_ = target; }

bool CDC::CreateCompatibleDC(CDC*) {
  // A memory context has no surface until a bitmap is selected; until then Emit returns without
  // drawing. The reference context is not consulted.
  target_ = nullptr;
  bitmap_ = nullptr;
  return true;
}

bool CDC::AttachGWorld(GWorldPtr world) {
  // The wrapper is a member because target_ points at it and must not outlive it.
  worldImage_ = WrapGWorldAsQImage(world, true);
  if (worldImage_.isNull()) return false;
  world_ = world;
  target_ = &worldImage_;
  return true;
}

CPen* CDC::SelectObject(CPen* pen) {
  CPen* old = pen_;
  pen_ = pen;
  // The first call answers the stock pen instead of null, so callers can keep the result and
  // select it back later. The brush and font versions do the same.
  return old != nullptr ? old : static_cast<CPen*>(GetStockObject(BLACK_PEN));
}

CBrush* CDC::SelectObject(CBrush* brush) {
  CBrush* old = brush_;
  brush_ = brush;
  return old != nullptr ? old : static_cast<CBrush*>(GetStockObject(WHITE_BRUSH));
}

CFont* CDC::SelectObject(CFont* font) {
  CFont* old = font_;
  font_ = font;
  return old != nullptr ? old : static_cast<CFont*>(GetStockObject(DEFAULT_GUI_FONT));
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  CBitmap* old = bitmap_;
  bitmap_ = bitmap;
  // Selecting a bitmap also redirects drawing to its image, so the bitmap must live as long as it
  // is selected. Null or a bitmap not yet created leaves the context without a target.
  target_ = bitmap != nullptr && bitmap->IsCreated() ? &bitmap->Image() : nullptr;
  return old;
}

CGdiObject* CDC::SelectStockObject(int index) {
  CGdiObject* o = GetStockObject(index);
  // The casts choose the SelectObject overload from the real type; a stock object of another kind
  // selects nothing and answers null.
  if (auto* p = dynamic_cast<CPen*>(o)) return SelectObject(p);
  if (auto* b = dynamic_cast<CBrush*>(o)) return SelectObject(b);
  if (auto* f = dynamic_cast<CFont*>(o)) return SelectObject(f);
  return nullptr;
}

COLORREF CDC::SetTextColor(COLORREF c) {
  // After the swap the parameter holds the old value, which is returned; the setters below work
  // the same way.
  std::swap(textColor_, c);
  return c;
}

COLORREF CDC::SetBkColor(COLORREF c) {
  std::swap(bkColor_, c);
  return c;
}

int CDC::SetBkMode(int mode) {
  std::swap(bkMode_, mode);
  return mode;
}

int CDC::SetROP2(int mode) {
  std::swap(rop2_, mode);
  return mode;
}

int CDC::SetPolyFillMode(int mode) {
  std::swap(fillMode_, mode);
  return mode;
}

CPoint CDC::SetViewportOrg(int x, int y) {
  const CPoint old = origin_;
  // The clip is held in device coordinates, so moving the origin shifts later drawing but not the
  // clip already set.
  origin_ = CPoint(x, y);
  return old;
}

QRect CDC::ToDevice(const CRect& r) const {
  return QRect(r.left + origin_.x, r.top + origin_.y, r.Width(), r.Height());
}

int CDC::IntersectClipRect(const CRect& rect) {
  const QRegion r(ToDevice(rect));
  // With clipped_ false, clip_ has no meaning and must not be intersected: the first rectangle
  // becomes the clip itself. An empty region with clipped_ true is different and hides all
  // drawing.
  clip_ = clipped_ ? clip_.intersected(r) : r;
  clipped_ = true;
  return ui::detail::RegionKind(clip_);
}

int CDC::ExcludeClipRect(const CRect& rect) {
  // There must be something to subtract from, so an unclipped context starts from the whole
  // target.
  if (!clipped_) clip_ = QRegion(target_ != nullptr ? target_->rect() : QRect());
  clip_ = clip_.subtracted(QRegion(ToDevice(rect)));
  clipped_ = true;
  return ui::detail::RegionKind(clip_);
}

int CDC::SelectClipRgn(const CRgn* region) {
  // Region coordinates are device coordinates, as they always were.
  clipped_ = region != nullptr;
  clip_ = region != nullptr ? region->Region() : QRegion();
  // Without a region nothing is clipped, which counts as one plain rectangle.
  return clipped_ ? ui::detail::RegionKind(clip_) : SIMPLEREGION;
}

int CDC::GetClipBox(CRect* rect) const {
  QRect box = target_ != nullptr ? target_->rect() : QRect();
  if (clipped_) box = clip_.boundingRect().intersected(box);
  // Back to logical coordinates, the reverse of ToDevice.
  box.translate(-origin_.x, -origin_.y);
  // QRect's right and bottom are the last pixels inside while CRect's lie one past them, hence the
  // + 1.
  if (rect != nullptr)
    *rect =
        box.isEmpty() ? CRect() : CRect(box.left(), box.top(), box.right() + 1, box.bottom() + 1);
  return box.isEmpty() ? NULLREGION : SIMPLEREGION;
}

bool CDC::PtVisible(CPoint p) const {
  const QPoint d(p.x + origin_.x, p.y + origin_.y);
  // The target test comes first, so GetPixel and SetPixel can use target_ without checking it once
  // this answers true.
  if (target_ == nullptr || !target_->rect().contains(d)) return false;
  return !clipped_ || clip_.contains(d);
}

int CDC::SaveDC() {
  saved_.push_back(State{pen_, brush_, font_, textColor_, bkColor_, bkMode_, rop2_, fillMode_, pos_,
                         origin_, clipped_, clip_});
  // Levels count from 1, so the value returned can be passed straight to RestoreDC.
  return int(saved_.size());
}

bool CDC::RestoreDC(int level) {
  const int n = int(saved_.size());
  // Negative levels count back from the newest. With three saved, -1 gives index 2 and 1 gives
  // index 0; level 0 gives -1 and is refused.
  const int index = level < 0 ? n + level : level - 1;
  if (index < 0 || index >= n) return false;
  // Copied first, because the resize destroys this state along with the newer ones.
  const State s = saved_[size_t(index)];
  saved_.resize(size_t(index));
  pen_ = s.pen;
  brush_ = s.brush;
  font_ = s.font;
  textColor_ = s.textColor;
  bkColor_ = s.bkColor;
  bkMode_ = s.bkMode;
  rop2_ = s.rop2;
  fillMode_ = s.fillMode;
  pos_ = s.pos;
  origin_ = s.origin;
  clipped_ = s.clipped;
  clip_ = s.clip;
  return true;
}

void CDC::Begin(QPainter& p) const {
  // With smoothing off a pixel is either painted or not, which keeps edges exact and gives Emit's
  // mask clear coverage.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // The clip must be set before the translation: QPainter reads a clip region in its current
  // coordinates, and clip_ is already in device ones.
  if (clipped_) p.setClipRegion(clip_);
  p.translate(origin_.x, origin_.y);
}

void CDC::Trace(const std::string& line) {
  if (trace_ != nullptr) trace_->push_back(line);
}

// Draws with the mix mode: a plain copy paints directly; the others paint a
// coverage mask first and then combine each covered pixel with the colour.
template <class Paint>
void CDC::Emit(int rop, COLORREF color, Paint&& paint) {
  if (target_ == nullptr || rop == R2_NOP) return;
  // These modes do not depend on what lies beneath, so they need no mask. Black and white replace
  // the colour passed in.
  if (rop == R2_COPYPEN || rop == R2_BLACK || rop == R2_WHITE) {
    const COLORREF c = rop == R2_BLACK   ? RGB(0, 0, 0)
                       : rop == R2_WHITE ? RGB(255, 255, 255)
                                         : color;
    QPainter p(target_);
    Begin(p);
    paint(p, ToQColor(c));
    return;
  }
  QImage mask(target_->size(), QImage::Format_ARGB32);
  // The mask takes the target's pixel ratio as well as its size, so the painter maps coordinates
  // to the same pixels in both.
  mask.setDevicePixelRatio(target_->devicePixelRatio());
  mask.fill(0);
  {
    QPainter p(&mask);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // The clip and origin are applied while the mask is painted, so the loop below needs no test
    // for them.
    Begin(p);
    paint(p, QColor(255, 255, 255));
  }
  const QRgb c = QRgb(qRgb(GetRValue(color), GetGValue(color), GetBValue(color))) & 0x00FFFFFFu;
  for (int y = 0; y < mask.height(); ++y) {
    const auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
    // Rows are addressed as 32-bit pixels, so the target has to be in a 32-bit format.
    auto* d = reinterpret_cast<QRgb*>(target_->scanLine(y));
    for (int x = 0; x < mask.width(); ++x) {
      // Pixels less than half covered are left alone.
      if (qAlpha(m[x]) < 128) continue;
      QRgb v = d[x];
      // XOR with white turns FF102030 into FFEFDFCF, and drawing the same shape again brings the
      // first value back. Working from a mask changes each pixel once even where a shape crosses
      // itself. A mode not listed leaves the pixels' colour as it was.
      switch (rop) {
        case R2_NOT:
          v ^= 0x00FFFFFFu;
          break;
        case R2_XORPEN:
          v ^= c;
          break;
        case R2_NOTXORPEN:
          v = ~(v ^ c);
          break;
        default:
          break;
      }
      d[x] = 0xFF000000u | (v & 0x00FFFFFFu);
    }
  }
}

CPoint CDC::MoveTo(int x, int y) {
  const CPoint old = pos_;
  pos_ = CPoint(x, y);
  return old;
}

bool CDC::LineTo(int x, int y) {
  const CPoint from = pos_, to(x, y);
  // The position moves even when nothing is drawn, as with a null pen or no target, so a following
  // LineTo still starts at the right place.
  pos_ = to;
  Trace("LineTo " + std::to_string(x) + "," + std::to_string(y));
  const CPen* pen = pen_ != nullptr ? pen_ : static_cast<CPen*>(GetStockObject(BLACK_PEN));
  if (pen->Style() == PS_NULL || from == to) return true;
  // Wide lines go to Qt's own stroker with round ends and are solid whatever the pen's style.
  if (pen->Width() > 1) {
    Emit(rop2_, pen->Color(), [&](QPainter& p, const QColor& c) {
      p.setPen(QPen(c, pen->Width(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawLine(from.x, from.y, to.x, to.y);
    });
    return true;
  }
  const std::vector<QPoint> pixels = LinePixels(from, to);
  if (pen->Style() == PS_DOT || pen->Style() == PS_DASH) {
    // Dots every other pixel; in opaque mode the gaps take the background.
    const int on = pen->Style() == PS_DOT ? 1 : 6, period = pen->Style() == PS_DOT ? 2 : 9;
    // A dash is six pixels of ink and three of gap: in a line of ten pixels, 0 to 5 and 9 are ink
    // and 6 to 8 are gap. The count starts afresh with each LineTo.
    std::vector<QPoint> ink, gaps;
    for (size_t i = 0; i < pixels.size(); ++i)
      (int(i) % period < on ? ink : gaps).push_back(pixels[i]);
    Emit(rop2_, pen->Color(), [&](QPainter& p, const QColor& c) {
      p.setPen(QPen(c, 0));
      p.drawPoints(ink.data(), int(ink.size()));
    });
    if (bkMode_ == OPAQUE && !gaps.empty()) {
      Emit(rop2_, bkColor_, [&](QPainter& p, const QColor& c) {
        p.setPen(QPen(c, 0));
        p.drawPoints(gaps.data(), int(gaps.size()));
      });
    }
    return true;
  }
  Emit(rop2_, pen->Color(), [&](QPainter& p, const QColor& c) {
    p.setPen(QPen(c, 0));
    p.drawPoints(pixels.data(), int(pixels.size()));
  });
  return true;
}

bool CDC::Polyline(const CPoint* points, int count) {
  if (points == nullptr || count < 2) return false;
  // The segments go through LineTo, which moves the current position; it is put back at the end
  // because a polyline neither starts from it nor changes it.
  const CPoint saved = pos_;
  MoveTo(points[0]);
  for (int i = 1; i < count; ++i) LineTo(points[i]);
  // The last point is drawn too, as a polyline always was.
  const CPen* pen = pen_ != nullptr ? pen_ : static_cast<CPen*>(GetStockObject(BLACK_PEN));
  if (pen->Style() != PS_NULL) {
    const CPoint last = points[count - 1];
    Emit(rop2_, pen->Color(), [&](QPainter& p, const QColor& c) {
      p.setPen(QPen(c, 0));
      p.drawPoint(last.x, last.y);
    });
  }
  pos_ = saved;
  return true;
}

bool CDC::Rectangle(int l, int t, int r, int b) {
  Trace("Rectangle " + std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," +
        std::to_string(b));
  // Corners may come in either order. After the swaps r and b are exclusive, so the last column
  // drawn is r - 1.
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  const CPen* pen = pen_ != nullptr ? pen_ : static_cast<CPen*>(GetStockObject(BLACK_PEN));
  const CBrush* brush =
      brush_ != nullptr ? brush_ : static_cast<CBrush*>(GetStockObject(WHITE_BRUSH));
  const bool outline = pen->Style() != PS_NULL;
  // Without a pen the inside ends one pixel earlier on the right and at the
  // bottom, where the outline would have been.
  const QRect inside =
      outline ? QRect(l + 1, t + 1, r - l - 2, b - t - 2) : QRect(l, t, r - l - 1, b - t - 1);
  // For 0,0,10,10 with a pen the inside covers pixels 1 to 8 and the outline 0 and 9; without one
  // it covers 0 to 8. A rectangle too thin to have an inside gives an invalid QRect and is not
  // filled.
  if (!brush->IsNull() && inside.isValid()) {
    Emit(rop2_, brush->Color(), [&](QPainter& p, const QColor& c) { p.fillRect(inside, c); });
  }
  if (outline && r - l > 0 && b - t > 0) {
    const int w = pen->Width();
    Emit(rop2_, pen->Color(), [&](QPainter& p, const QColor& c) {
      const QRect outer(l, t, r - l, b - t);
      QRegion frame(outer);
      // A wider pen grows inwards, so the outline never leaves the rectangle.
      frame = frame.subtracted(QRegion(outer.adjusted(w, w, -w, -w)));
      for (const QRect& fr : frame) p.fillRect(fr, c);
    });
  }
  return true;
}

bool CDC::Ellipse(int l, int t, int r, int b) {
  const CPen* pen = pen_ != nullptr ? pen_ : static_cast<CPen*>(GetStockObject(BLACK_PEN));
  const CBrush* brush =
      brush_ != nullptr ? brush_ : static_cast<CBrush*>(GetStockObject(WHITE_BRUSH));
  // Qt's one-pixel outline reaches one pixel past the box on the right and at the bottom. For
  // 0,0,10,10 the box is 9 wide and the outline takes 10 pixels, ending at pixel 9.
  const QRect box(l, t, r - l - 1, b - t - 1);
  if (!brush->IsNull()) {
    Emit(rop2_, brush->Color(), [&](QPainter& p, const QColor& c) {
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawEllipse(box);
    });
  }
  if (pen->Style() != PS_NULL) {
    Emit(rop2_, pen->Color(), [&](QPainter& p, const QColor& c) {
      // Width 0 is Qt's cosmetic pen, one pixel wide.
      p.setPen(QPen(c, pen->Width() > 1 ? pen->Width() : 0));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(box);
    });
  }
  return true;
}

bool CDC::Polygon(const CPoint* points, int count) {
  if (points == nullptr || count < 2) return false;
  QPolygon poly;
  for (int i = 0; i < count; ++i) poly << QPoint(points[i].x, points[i].y);
  const CPen* pen = pen_ != nullptr ? pen_ : static_cast<CPen*>(GetStockObject(BLACK_PEN));
  const CBrush* brush =
      brush_ != nullptr ? brush_ : static_cast<CBrush*>(GetStockObject(WHITE_BRUSH));
  if (!brush->IsNull()) {
    // The fill mode matters where the outline crosses itself: WINDING can fill areas that the
    // odd-even rule leaves open.
    const QRegion area(poly, fillMode_ == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    Emit(rop2_, brush->Color(), [&](QPainter& p, const QColor& c) {
      for (const QRect& r : area) p.fillRect(r, c);
    });
  }
  if (pen->Style() != PS_NULL) {
    std::vector<QPoint> outline;
    for (int i = 0; i < count; ++i) {
      // The modulo joins the last point to the first. Each edge leaves out its end pixel, which
      // the next edge draws as its start.
      const std::vector<QPoint> edge = LinePixels(points[i], points[(i + 1) % count]);
      outline.insert(outline.end(), edge.begin(), edge.end());
    }
    Emit(rop2_, pen->Color(), [&](QPainter& p, const QColor& c) {
      p.setPen(QPen(c, 0));
      p.drawPoints(outline.data(), int(outline.size()));
    });
  }
  return true;
}

void CDC::FillSolidRect(const CRect& rect, COLORREF color) {
  Trace("FillSolidRect " + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
        std::to_string(rect.right) + "," + std::to_string(rect.bottom));
  // The colour stays the background colour afterwards, as callers expect.
  SetBkColor(color);
  CRect r = rect;
  if (r.right < r.left) std::swap(r.left, r.right);
  if (r.bottom < r.top) std::swap(r.top, r.bottom);
  // Tested after the swaps, so a rectangle given backwards is filled and only one without area is
  // skipped.
  if (r.IsRectEmpty()) return;
  // Solid fills copy their colour whatever mode SetROP2 has chosen.
  Emit(R2_COPYPEN, color, [&](QPainter& p, const QColor& c) {
    p.fillRect(QRect(r.left, r.top, r.Width(), r.Height()), c);
  });
}

void CDC::FillRect(const CRect& rect, CBrush* brush) {
  if (brush == nullptr || brush->IsNull() || rect.IsRectEmpty()) return;
  Emit(R2_COPYPEN, brush->Color(), [&](QPainter& p, const QColor& c) {
    p.fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), c);
  });
}

void CDC::FrameRect(const CRect& rect, CBrush* brush) {
  if (brush == nullptr || brush->IsNull() || rect.IsRectEmpty()) return;
  const QRect outer(rect.left, rect.top, rect.Width(), rect.Height());
  // The frame is the rectangle minus itself shrunk by a pixel on each side. At one or two pixels
  // thick nothing is left to subtract, so the whole rectangle is painted.
  const QRegion frame = QRegion(outer).subtracted(QRegion(outer.adjusted(1, 1, -1, -1)));
  Emit(R2_COPYPEN, brush->Color(), [&](QPainter& p, const QColor& c) {
    for (const QRect& r : frame) p.fillRect(r, c);
  });
}

void CDC::InvertRect(const CRect& rect) {
  Trace("InvertRect " + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
        std::to_string(rect.right) + "," + std::to_string(rect.bottom));
  if (rect.IsRectEmpty()) return;
  // R2_NOT ignores the colour, so 0 is only a filler. Inverting the same rectangle twice restores
  // it.
  Emit(R2_NOT, 0, [&](QPainter& p, const QColor& c) {
    p.fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), c);
  });
}

void CDC::Draw3dRect(const CRect& rect, COLORREF topLeft, COLORREF bottomRight) {
  const int x = rect.left, y = rect.top, cx = rect.Width(), cy = rect.Height();
  // The top and left lines stop one pixel short, so the top-right and bottom-left corners take the
  // bottomRight colour.
  FillSolidRect(x, y, cx - 1, 1, topLeft);
  FillSolidRect(x, y, 1, cy - 1, topLeft);
  FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
  FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

bool CDC::DrawEdge(CRect* rect, UINT edge, UINT flags) {
  if (rect == nullptr) return false;
  // FillSolidRect changes the background colour, so it is kept here and put back once the edges
  // are drawn.
  const COLORREF bk = bkColor_;
  CRect r = *rect;
  // Draws a one-pixel line on each requested side and then shrinks r there, so the inner edge
  // lands inside the outer one. Bottom and right come last and own the corners they share with top
  // and left.
  auto side = [&](COLORREF tl, COLORREF br) {
    if (flags & BF_TOP) FillSolidRect(r.left, r.top, r.Width(), 1, tl);
    if (flags & BF_LEFT) FillSolidRect(r.left, r.top, 1, r.Height(), tl);
    if (flags & BF_BOTTOM) FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, br);
    if (flags & BF_RIGHT) FillSolidRect(r.right - 1, r.top, 1, r.Height(), br);
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_BOTTOM) --r.bottom;
    if (flags & BF_RIGHT) --r.right;
  };
  // If both raised and sunken are given for the outer edge, raised wins; the inner edge follows
  // the same rule.
  if (edge & BDR_RAISEDOUTER)
    side(GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
  else if (edge & BDR_SUNKENOUTER)
    side(GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHILIGHT));
  if (edge & BDR_RAISEDINNER)
    side(GetSysColor(COLOR_3DHILIGHT), GetSysColor(COLOR_3DSHADOW));
  else if (edge & BDR_SUNKENINNER)
    side(GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
  SetBkColor(bk);
  // Hands back what is left inside. With both edges on all four sides, 0,0,20,20 becomes
  // 2,2,18,18.
  if (flags & BF_ADJUST) *rect = r;
  return true;
}

void CDC::DrawFocusRect(const CRect& rect) {
  if (rect.IsRectEmpty()) return;
  // Every other pixel of the frame, inverted: twice removes it.
  std::vector<QPoint> dots;
  auto add = [&](int x, int y) {
    // The parity of x + y, not a running count, picks the dots, so drawing the same rectangle
    // again hits exactly the same pixels.
    if (((x + y) & 1) == 0) dots.emplace_back(x, y);
  };
  for (int x = rect.left; x < rect.right; ++x) {
    add(x, rect.top);
    // A rectangle one pixel high has the same row for top and bottom, so it is added once.
    if (rect.bottom - 1 > rect.top) add(x, rect.bottom - 1);
  }
  // The corners belong to the rows above, so the columns start and end one pixel further in.
  for (int y = rect.top + 1; y < rect.bottom - 1; ++y) {
    add(rect.left, y);
    if (rect.right - 1 > rect.left) add(rect.right - 1, y);
  }
  Emit(R2_NOT, 0, [&](QPainter& p, const QColor& c) {
    p.setPen(QPen(c, 0));
    p.drawPoints(dots.data(), int(dots.size()));
  });
}

bool CDC::FillRgn(const CRgn* region, CBrush* brush) {
  if (region == nullptr || brush == nullptr || brush->IsNull()) return false;
  // The region is painted through Begin and therefore shifted by the origin, unlike the one given
  // to SelectClipRgn.
  Emit(R2_COPYPEN, brush->Color(), [&](QPainter& p, const QColor& c) {
    for (const QRect& r : region->Region()) p.fillRect(r, c);
  });
  return true;
}

bool CDC::FrameRgn(const CRgn* region, CBrush* brush, int width, int height) {
  if (region == nullptr || brush == nullptr || brush->IsNull()) return false;
  // Keeps the pixels whose neighbours `width` to the left and right and `height` above and below
  // are in the region too. A 10 by 10 region at 0,0 with width 2 and height 1 keeps x 2 to 7 and y
  // 1 to 8; the rest is the frame.
  const QRegion inner = region->Region()
                            .intersected(region->Region().translated(width, 0))
                            .intersected(region->Region().translated(-width, 0))
                            .intersected(region->Region().translated(0, height))
                            .intersected(region->Region().translated(0, -height));
  const QRegion frame = region->Region().subtracted(inner);
  Emit(R2_COPYPEN, brush->Color(), [&](QPainter& p, const QColor& c) {
    for (const QRect& r : frame) p.fillRect(r, c);
  });
  return true;
}

bool CDC::InvertRgn(const CRgn* region) {
  if (region == nullptr) return false;
  Trace("InvertRgn");
  Emit(R2_NOT, 0, [&](QPainter& p, const QColor& c) {
    for (const QRect& r : region->Region()) p.fillRect(r, c);
  });
  return true;
}

int CDC::DrawText(std::string_view utf8, CRect* rect, UINT format) {
  if (rect == nullptr) return 0;
  QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
  // Unless the caller asks for raw text, mnemonic marks are removed before measuring, so they take
  // no room.
  if ((format & DT_NOPREFIX) == 0)
    text = QString::fromStdString(ui::detail::StripMnemonics(text.toStdString()));
  const QFont font = FontOf(font_);
  const QFontMetrics fm(font);
  const bool single = (format & DT_SINGLELINE) != 0;
  const QRect box(rect->left, rect->top, rect->Width(), rect->Height());
  if ((format & DT_END_ELLIPSIS) && single)
    text = fm.elidedText(text, Qt::ElideRight, std::max(0, box.width()));
  int flags = (format & DT_CENTER)  ? Qt::AlignHCenter
              : (format & DT_RIGHT) ? Qt::AlignRight
                                    : Qt::AlignLeft;
  if (single) {
    flags |= (format & DT_VCENTER)  ? Qt::AlignVCenter
             : (format & DT_BOTTOM) ? Qt::AlignBottom
                                    : Qt::AlignTop;
    // Line breaks would still split the text in Qt, so a single line turns them into spaces.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  } else {
    flags |= Qt::AlignTop;
    if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
  }
  // Without a width to fit into, the text is measured in a box of 2^20 by 2^20, so it is not
  // squeezed to nothing.
  const QRect measured = fm.boundingRect(
      box.width() > 0 ? box : QRect(box.topLeft(), QSize(1 << 20, 1 << 20)), flags, text);
  // Only measures: the rectangle is resized from its top left corner and nothing is painted or
  // traced.
  if (format & DT_CALCRECT) {
    // One line measures as its advance, as GetTextExtent does.
    const int w = single ? fm.horizontalAdvance(text) : measured.width();
    const int h = single ? fm.height() : measured.height();
    // Wrapped text keeps at least the width it was given, and a long word may widen it.
    rect->right = rect->left + ((flags & Qt::TextWordWrap) ? std::max(box.width(), w) : w);
    rect->bottom = rect->top + h;
    return h;
  }
  Trace("DrawText " + text.toStdString());
  if (bkMode_ == OPAQUE) {
    // The background goes behind the measured text only, not the whole box, and is cut to the box
    // unless DT_NOCLIP lets the text run over.
    const QRect back = measured.intersected((format & DT_NOCLIP) ? measured : box);
    Emit(R2_COPYPEN, bkColor_, [&](QPainter& p, const QColor& c) { p.fillRect(back, c); });
  }
  Emit(R2_COPYPEN, textColor_, [&](QPainter& p, const QColor& c) {
    p.setFont(font);
    p.setPen(c);
    // IntersectClip narrows the clip that Begin has set; replacing it would let text escape the
    // context's clip.
    if ((format & DT_NOCLIP) == 0) p.setClipRect(box, Qt::IntersectClip);
    p.drawText(box, flags, text);
  });
  return measured.height();
}

bool CDC::TextOut(int x, int y, std::string_view utf8) {
  const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
  const QFont font = FontOf(font_);
  const QFontMetrics fm(font);
  Trace("TextOut " + std::string(utf8));
  if (bkMode_ == OPAQUE) {
    const QRect back(x, y, fm.horizontalAdvance(text), fm.height());
    Emit(R2_COPYPEN, bkColor_, [&](QPainter& p, const QColor& c) { p.fillRect(back, c); });
  }
  Emit(R2_COPYPEN, textColor_, [&](QPainter& p, const QColor& c) {
    p.setFont(font);
    p.setPen(c);
    // y is the top of the text while QPainter wants the baseline, so the ascent is added.
    p.drawText(QPoint(x, y + fm.ascent()), text);
  });
  return true;
}

CSize CDC::GetTextExtent(std::string_view utf8) const {
  // Uses the same font fallback as TextOut, so the answer matches what would be drawn.
  const QFontMetrics fm(FontOf(font_));
  return CSize(fm.horizontalAdvance(QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))),
               fm.height());
}

bool CDC::GetTextMetrics(TEXTMETRIC* tm) const {
  if (tm == nullptr) return false;
  const QFont font = FontOf(font_);
  const QFontMetrics fm(font);
  tm->tmHeight = fm.height();
  tm->tmAscent = fm.ascent();
  tm->tmDescent = fm.descent();
  // The height beyond the font's pixel size: a 12-pixel font with a height of 15 gives 3. A font
  // sized in points has no pixel size, and the result is 0.
  tm->tmInternalLeading =
      std::max(0, fm.height() - (font.pixelSize() > 0 ? font.pixelSize() : fm.height()));
  tm->tmExternalLeading = std::max(0, fm.leading());
  tm->tmAveCharWidth = fm.averageCharWidth();
  tm->tmMaxCharWidth = fm.maxWidth();
  tm->tmWeight = font.bold() ? FW_BOLD : FW_NORMAL;
  return true;
}

bool CDC::BitBlt(int x, int y, int width, int height, CDC* source, int srcX, int srcY, DWORD rop) {
  return StretchBlt(x, y, width, height, source, srcX, srcY, width, height, rop);
}

bool CDC::StretchBlt(int x, int y, int width, int height, CDC* source, int srcX, int srcY,
                     int srcWidth, int srcHeight, DWORD rop) {
  if (target_ == nullptr || width <= 0 || height <= 0) return false;
  Trace("BitBlt " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width) +
        "," + std::to_string(height));
  // These operations use only the destination and the brush. PatBlt relies on this when it passes
  // no source and zero source sizes.
  const bool needsSource = rop != DSTINVERT && rop != PATCOPY && rop != PATINVERT &&
                           rop != BLACKNESS && rop != WHITENESS;
  QImage src;
  if (needsSource) {
    if (source == nullptr || source->target_ == nullptr || srcWidth <= 0 || srcHeight <= 0)
      return false;
    // Works on a copy, so scrolling within one image reads the old pixels even where source and
    // destination overlap. The source's own origin is applied here.
    src = source->target_->copy(srcX + source->origin_.x, srcY + source->origin_.y, srcWidth,
                                srcHeight);
    if (srcWidth != width || srcHeight != height) src = src.scaled(width, height);  // nearest pixel
    src = src.convertToFormat(QImage::Format_RGB32);
  }
  if (rop == SRCCOPY) {
    Emit(R2_COPYPEN, 0, [&](QPainter& p, const QColor&) {
      // Source mode replaces the destination pixels instead of blending with them.
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(QPoint(x, y), src);
    });
    return true;
  }
  const CBrush* brush =
      brush_ != nullptr ? brush_ : static_cast<CBrush*>(GetStockObject(WHITE_BRUSH));
  const QRgb pattern = 0xFF000000u | QColor(ToQColor(brush->Color())).rgb();
  // This path writes rows directly without Begin, so the origin, the image bounds and the clip are
  // applied by hand.
  QRect dest(x + origin_.x, y + origin_.y, width, height);
  dest = dest.intersected(target_->rect());
  for (int dy = dest.top(); dy <= dest.bottom(); ++dy) {
    auto* row = reinterpret_cast<QRgb*>(target_->scanLine(dy));
    for (int dx = dest.left(); dx <= dest.right(); ++dx) {
      if (clipped_ && !clip_.contains(QPoint(dx, dy))) continue;
      // Source pixels are counted from the uncut destination: if it starts at device column -3,
      // the first visible column 0 reads source column 3.
      const QRgb s = needsSource ? src.pixel(dx - (x + origin_.x), dy - (y + origin_.y)) : 0;
      if (!ApplyRop3(rop, row[dx], s, pattern)) return false;
    }
  }
  return true;
}

bool CDC::PatBlt(int x, int y, int width, int height, DWORD rop) {
  return StretchBlt(x, y, width, height, nullptr, 0, 0, 0, 0, rop);
}

void CDC::DrawImage(int x, int y, const QImage& image) {
  // The painter keeps its default blending, so transparent parts of the image let the target show
  // through, unlike SRCCOPY in StretchBlt.
  Emit(R2_COPYPEN, 0, [&](QPainter& p, const QColor&) { p.drawImage(QPoint(x, y), image); });
}

COLORREF CDC::GetPixel(int x, int y) const {
  if (!PtVisible(CPoint(x, y))) return CLR_INVALID;
  return FromQRgb(target_->pixel(x + origin_.x, y + origin_.y));
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color) {
  if (!PtVisible(CPoint(x, y))) return CLR_INVALID;
  // Written straight to the image with opaque alpha; the mix mode does not apply.
  target_->setPixel(x + origin_.x, y + origin_.y, 0xFF000000u | ToQColor(color).rgb());
  return color;
}

int CDC::GetDeviceCaps(int index) const {
  // Without an application object there is no screen to ask, so the fallbacks below are used: 96
  // dots per inch and a size of 0.
  QScreen* screen = qApp != nullptr ? QGuiApplication::primaryScreen() : nullptr;
  switch (index) {
    case BITSPIXEL:
      return 32;
    case LOGPIXELSX:
    case LOGPIXELSY:
      // Both axes report the vertical resolution, rounded to a whole number.
      return screen != nullptr ? int(std::lround(screen->logicalDotsPerInchY())) : 96;
    case HORZRES:
      return screen != nullptr ? screen->geometry().width() : 0;
    case VERTRES:
      return screen != nullptr ? screen->geometry().height() : 0;
    default:
      return 0;
  }
}

CPaintDC::CPaintDC(CWnd* wnd) : wnd_(wnd) {
  ui::detail::WndPeer* peer = ui::detail::WndPeer::Of(wnd);
  // Without a peer there is no target, so drawing on this context does nothing.
  if (peer == nullptr) return;
  SetTarget(&peer->Store());
  const QRegion region = peer->BeginPaint();
  const QRect b = region.boundingRect();
  m_ps_rcPaint = CRect(b.left(), b.top(), b.right() + 1, b.bottom() + 1);
  CRgn clip;
  clip.SetRegion(region);
  // The clip is set before the background is erased, so erasing touches only the part that needs
  // painting.
  SelectClipRgn(&clip);
  // The handler gets the context as a number. Casting to CDC* first makes sure that number is the
  // address of the CDC part.
  if (peer->EraseNeeded())
    wnd->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(static_cast<CDC*>(this)));
}

CPaintDC::~CPaintDC() {
  // The peer is looked up again because the window may have lost it since the constructor; if it
  // is still there, EndPaint closes the BeginPaint.
  if (ui::detail::WndPeer* peer = ui::detail::WndPeer::Of(wnd_)) peer->EndPaint();
}

CClientDC::CClientDC(CWnd* wnd) : wnd_(wnd) {
  // No clip is set, so drawing may reach the whole store.
  if (ui::detail::WndPeer* peer = ui::detail::WndPeer::Of(wnd)) SetTarget(&peer->Store());
}

CClientDC::~CClientDC() {
  // Drawing goes to the store first and is copied to the screen here, so the context should be
  // short-lived.
  if (ui::detail::WndPeer* peer = ui::detail::WndPeer::Of(wnd_)) peer->CopyToScreen();
}
