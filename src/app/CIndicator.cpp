/*
 * Draws a marker made of a polygon and a vertical line over a view, either in colour or by
 * inversion. Positions are kept in document coordinates and turned into client coordinates through
 * the attached view, or used unchanged when there is none. SetShape and SetLine supply the two
 * parts, and drawing skips a part that is missing. The region object itself is shifted to its
 * current place by PlaceRegion before it is filled, inverted or invalidated.
 */
#include "app/CIndicator.h"

#include "app/base/CGenericException.h"
#include "app/base/InterfaceUtilities.h"
#include "ui/CDC.h"
#include "ui/GdiConstants.h"

CIndicator::CIndicator() = default;
CIndicator::~CIndicator() = default;

void CIndicator::Attach(CIndicatorView* view, long viewData) {
  view_ = view;
  viewData_ = viewData;
}

void CIndicator::SetShape(const CPoint* points, int count, CPoint hotSpot, COLORREF fill) {
  auto region = std::make_unique<CRgn>();
  // The new region is checked before any member changes, so a refused polygon leaves the old shape
  // in place.
  if (points == nullptr || count < 3 || !region->CreatePolygonRgn(points, count, WINDING))
    throw CGenericException(kStrRegionFailed, 0);
  region_ = std::move(region);
  hotSpot_ = hotSpot;
  fill_ = std::make_unique<CBrush>(fill);
}

void CIndicator::SetLine(int length, COLORREF color, int width, CPoint offset) {
  auto pen = std::make_unique<CPen>();
  if (!pen->CreatePen(PS_SOLID, width, color)) throw CGenericException(kStrPenFailed, 0);
  pen_ = std::move(pen);
  lineLength_ = length;
  lineWidth_ = int16_t(width);
  lineOffset_ = offset;
}

void CIndicator::Place(long value, int x, bool visible) {
  value_ = value;
  SetX(x);
  visible_ = visible;
}

CRect CIndicator::GetRegionBounds() const {
  if (!visible_ || region_ == nullptr) return CRect();
  CRect box;
  region_->GetRgnBox(&box);
  // Only the size is taken from the region, because PlaceRegion leaves the region itself in client
  // coordinates.
  return CRect(CPoint(x_ + hotSpot_.x, y_ + hotSpot_.y), box.Size());
}

bool CIndicator::HitTest(CPoint doc) const {
  CRect bounds = GetRegionBounds();
  if (bounds.IsRectEmpty()) return false;
  bounds = CRect(bounds.left - 1, bounds.top - 1, bounds.right + 1, bounds.bottom + 1);
  return bounds.PtInRect(doc);
}

CRect CIndicator::GetLineRect() const {
  if (!visible_ || lineLength_ == 0) return CRect();
  const int left = x_ + lineOffset_.x - lineWidth_ / 2;
  const int top = y_ + lineOffset_.y;
  return CRect(left, top, left + lineWidth_, top + lineLength_);
}

CRect CIndicator::GetLineClientRect() const {
  const CRect r = GetLineRect();
  if (r.IsRectEmpty()) return r;
  return CRect(ToClient(r.TopLeft()), r.Size());
}

void CIndicator::PlaceRegion() {
  CRect box;
  region_->GetRgnBox(&box);
  const CPoint at = ToClient(CPoint(x_ + hotSpot_.x, y_ + hotSpot_.y));
  // OffsetRgn moves by a distance, so the region's present place is subtracted: from 5 to 40 is a
  // shift of 35, and a second call shifts by 0.
  region_->OffsetRgn(at.x - box.left, at.y - box.top);
}

void CIndicator::Draw(CDC* dc) {
  if (lineLength_ != 0 && pen_ != nullptr) {
    const CPoint top = ToClient(CPoint(x_ + lineOffset_.x, y_ + lineOffset_.y));
    CPen* old = dc->SelectObject(pen_.get());
    dc->MoveTo(top);
    dc->LineTo(top.x, top.y + lineLength_);
    dc->SelectObject(old);
  }
  if (region_ != nullptr) {
    PlaceRegion();
    CBrush* brush = ownBrush_ ? fill_.get() : GetSysColorBrush(COLOR_BTNSHADOW);
    dc->FillRgn(region_.get(), brush);
  }
}

// A second call at the same place restores the pixels; if the position changes between the two,
// the first image stays on the screen.
void CIndicator::DrawInverted(CDC* dc) {
  if (lineLength_ != 0) dc->InvertRect(GetLineClientRect());
  if (region_ != nullptr) {
    PlaceRegion();
    dc->InvertRgn(region_.get());
  }
}

namespace {
bool Intersects(const CRect& a, const CRect& b) {
  return !a.IsRectEmpty() && !b.IsRectEmpty() && a.left < b.right && b.left < a.right &&
         a.top < b.bottom && b.top < a.bottom;
}
}  // namespace

void CIndicator::DrawIfVisible(CDC* dc, const CRect& clip) {
  if (!visible_) return;
  // clip is in document coordinates, like the two rectangles it is compared with.
  if (!Intersects(GetLineRect(), clip) && !Intersects(GetRegionBounds(), clip)) return;
  if (invertMode_)
    DrawInverted(dc);
  else
    Draw(dc);
}

// A hidden indicator invalidates nothing, so its old place has to be invalidated before it is
// hidden or moved.
void CIndicator::Invalidate() {
  if (view_ == nullptr) return;
  const CRect client = view_->ClientArea();
  const CRect line = GetLineClientRect();
  if (Intersects(line, client)) {
    view_->InvalidateClientRect(
        CRect(std::max(line.left, client.left), std::max(line.top, client.top),
              std::min(line.right, client.right), std::min(line.bottom, client.bottom)));
  }
  if (region_ != nullptr && visible_) {
    PlaceRegion();
    CRect box;
    region_->GetRgnBox(&box);
    if (Intersects(box, client)) view_->InvalidateClientRegion(*region_);
  }
}
