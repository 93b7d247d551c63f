#pragma once
// A small marker drawn over a scrolling view: a filled polygon (the head of
// a time cursor, a mark) and an optional vertical line hanging from it,
// placed at a position in the view's document coordinates. It draws itself
// normally or by inverting the screen, so that it can be moved by drawing it
// twice.
#include <memory>
#include <vector>

#include "ui/CGdiObject.h"
#include "ui/UiTypes.h"

class CDC;

// The view an indicator is drawn in: its document-to-client conversion, its
// client area and its invalidation. The large scroll views implement it.
class CIndicatorView {
 public:
  virtual ~CIndicatorView() = default;
  virtual CPoint DocToClient(CPoint doc) const = 0;
  virtual CRect ClientArea() const = 0;
  virtual void InvalidateClientRect(const CRect& rect) = 0;
  virtual void InvalidateClientRegion(const CRgn& region) = 0;
};

class CIndicator {
 public:
  CIndicator();
  virtual ~CIndicator();
  CIndicator(const CIndicator&) = delete;
  CIndicator& operator=(const CIndicator&) = delete;

  // The region's bounding box with its top-left at position + hot spot, in
  // document coordinates; empty when invisible or without a region.
  virtual CRect GetRegionBounds() const;
  virtual void Attach(CIndicatorView* view, long viewData);
  // The polygon (winding fill), the point of it that sits at the position,
  // and its fill colour. A region that cannot be made throws
  // CGenericException 21517.
  virtual void SetShape(const CPoint* points, int count, CPoint hotSpot, COLORREF fill);
  // The hanging line: length (0: none), colour, width and its offset from
  // the position to its top. A pen that cannot be made throws 21503.
  virtual void SetLine(int length, COLORREF color, int width, CPoint offset);
  virtual void SetX(int x) { x_ = x; }
  virtual void SetY(int y) { y_ = y; }
  virtual void SetPosition(CPoint p) {
    x_ = p.x;
    y_ = p.y;
  }
  virtual void DrawIfVisible(CDC* dc, const CRect& clip);
  virtual void Invalidate();
  // Within the region's bounds grown by one pixel on every side.
  virtual bool HitTest(CPoint doc) const;
  virtual void Place(long value, int x, bool visible);
  virtual void Draw(CDC* dc);
  virtual void DrawInverted(CDC* dc);

  // The line's rectangle in document coordinates (left = x + offset x -
  // width / 2); empty when invisible or without a line.
  CRect GetLineRect() const;
  CRect GetLineClientRect() const;

  long GetValue() const { return value_; }
  bool IsVisible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  void SetInvertMode(bool invert) { invertMode_ = invert; }
  void SetOwnBrush(bool own) { ownBrush_ = own; }

 private:
  CPoint ToClient(CPoint doc) const { return view_ != nullptr ? view_->DocToClient(doc) : doc; }
  // Moves the region so that its box's top-left sits on position + hot
  // spot, in client coordinates.
  void PlaceRegion();

  CIndicatorView* view_ = nullptr;
  long viewData_ = 0;
  long value_ = 0;
  int x_ = 0;
  int y_ = 0;
  bool ownBrush_ = true;
  bool visible_ = true;
  bool invertMode_ = false;
  std::unique_ptr<CRgn> region_;
  std::unique_ptr<CBrush> fill_;
  CPoint hotSpot_;
  int lineLength_ = 0;
  std::unique_ptr<CPen> pen_;
  CPoint lineOffset_;
  int16_t lineWidth_ = 0;
};
