/*
 * Computes the rectangle for a mouse drag over a picture and applies it to the window. The task
 * records the starting rectangle, and each Track call works out the new one from that start and
 * the total mouse offset, not from the previous result, so rounding and clamping do not build up.
 * Accept must be called before the task is destroyed for the result to stay.
 */
#include "app/base/CPixMapWndTask.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Fits the aspect into (width, height) keeping its ratio.
CSize FitAspect(CSize aspect, int width, int height) {
  // Comparing cross products in 64 bits avoids fractions and overflow. For 4:3 in 100 by 60, 300
  // exceeds 240, so the height limits and the result is 80 by 60.
  if (int64_t(width) * aspect.cy <= int64_t(height) * aspect.cx)
    return CSize(width, int(std::max<int64_t>(1, int64_t(width) * aspect.cy / aspect.cx)));
  return CSize(int(std::max<int64_t>(1, int64_t(height) * aspect.cx / aspect.cy)), height);
}

CRect Move(PixMapDragState& s, CPoint offset, uint32_t keys) {
  int dx = offset.x, dy = offset.y;
  if (keys & kDragShiftKey) {
    // The first non-zero offset picks the axis and the state keeps it for later moves; equal
    // distances pick vertical.
    if (s.axis == 0 && (dx != 0 || dy != 0)) s.axis = std::abs(dx) > std::abs(dy) ? 1 : 2;
    if (s.axis == 1) dy = 0;
    if (s.axis == 2) dx = 0;
  }
  // A rectangle from 20 to 50 in a picture 100 wide may move by -20 to 50. The start must lie
  // inside the picture, or the limits of the clamp would be reversed.
  dx = std::clamp(dx, -s.start.left, s.picture.cx - s.start.right);
  dy = std::clamp(dy, -s.start.top, s.picture.cy - s.start.bottom);
  CRect r = s.start;
  r.OffsetRect(dx, dy);
  return r;
}

CRect Resize(const PixMapDragState& s, CPoint offset) {
  CRect r = s.start;
  const int w = s.picture.cx, h = s.picture.cy;
  // Each dragged edge stops at the picture's border or one unit short of the opposite edge, so the
  // rectangle does not become empty or turn over.
  if (s.edges & kEdgeLeft) r.left = std::clamp(s.start.left + offset.x, 0, r.right - 1);
  if (s.edges & kEdgeRight) r.right = std::clamp(s.start.right + offset.x, r.left + 1, w);
  if (s.edges & kEdgeTop) r.top = std::clamp(s.start.top + offset.y, 0, r.bottom - 1);
  if (s.edges & kEdgeBottom) r.bottom = std::clamp(s.start.bottom + offset.y, r.top + 1, h);
  if (s.aspect.cx <= 0 || s.aspect.cy <= 0) return r;

  const bool horizontal = s.edges & (kEdgeLeft | kEdgeRight);
  const bool vertical = s.edges & (kEdgeTop | kEdgeBottom);
  if (horizontal && vertical) {
    // A corner: the aspect fitted into the new size, at the fixed corner.
    CSize fit = FitAspect(s.aspect, r.Width(), r.Height());
    if (s.edges & kEdgeLeft) r.left = r.right - fit.cx; else r.right = r.left + fit.cx;
    if (s.edges & kEdgeTop) r.top = r.bottom - fit.cy; else r.bottom = r.top + fit.cy;
    return r;
  }
  // One side edge sets the width and the height follows, growing down for the right edge and up
  // for the left. At 4:3 a width of 80 wants a height of 60; with room for only 45, the height
  // becomes 45 and the width is cut back to 60.
  if (horizontal) {
    int height = int(std::max<int64_t>(1, int64_t(r.Width()) * s.aspect.cy / s.aspect.cx));
    const bool fromBottom = s.edges & kEdgeLeft;
    int room = fromBottom ? r.bottom : h - r.top;
    if (height > room) {
      height = std::max(1, room);
      int width = int(std::max<int64_t>(1, int64_t(height) * s.aspect.cx / s.aspect.cy));
      if (s.edges & kEdgeLeft) r.left = r.right - width; else r.right = r.left + width;
    }
    if (fromBottom) r.top = r.bottom - height; else r.bottom = r.top + height;
    return r;
  }
  // The same with the axes exchanged: the top edge keeps the right side fixed, the bottom edge the
  // left.
  int width = int(std::max<int64_t>(1, int64_t(r.Height()) * s.aspect.cx / s.aspect.cy));
  const bool fromRight = s.edges & kEdgeTop;
  int room = fromRight ? r.right : w - r.left;
  if (width > room) {
    width = std::max(1, room);
    int height = int(std::max<int64_t>(1, int64_t(width) * s.aspect.cy / s.aspect.cx));
    if (s.edges & kEdgeTop) r.top = r.bottom - height; else r.bottom = r.top + height;
  }
  if (fromRight) r.left = r.right - width; else r.right = r.left + width;
  return r;
}

}  // namespace

CRect PixMapDragRect(PixMapDragState& state, CPoint offset, uint32_t keyFlags) {
  return state.edges == 0 ? Move(state, offset, keyFlags) : Resize(state, offset);
}

CPixMapWndTask::CPixMapWndTask(PixMapDragWindow& window, uint32_t edges, CPoint startPoint,
                               CSize aspect, bool resize)
    : window_(window), startPoint_(startPoint), resize_(resize) {
  state_.start = window.GetSelectionRect();
  state_.picture = window.GetPictureSize();
  // Without resizing the edges become 0, which PixMapDragRect takes as a move.
  state_.edges = resize ? edges : 0;
  state_.aspect = aspect;
  window_.BeginCapture();
}

CPixMapWndTask::~CPixMapWndTask() {
  if (!accepted_) window_.SetSelectionRect(state_.start);
  window_.EndCapture();
}

void CPixMapWndTask::Track(uint32_t keyFlags, CPoint point, CSize aspect) {
  state_.aspect = aspect;
  // Both points are converted anew each time, so the offset follows the window's present mapping
  // to the picture.
  CPoint a = window_.WindowToPicture(startPoint_);
  CPoint b = window_.WindowToPicture(point);
  CRect r = PixMapDragRect(state_, CPoint(b.x - a.x, b.y - a.y), keyFlags);
  // Setting the rectangle also redraws, so an unchanged result is not set again.
  if (r != window_.GetSelectionRect()) window_.SetSelectionRect(r);
}
