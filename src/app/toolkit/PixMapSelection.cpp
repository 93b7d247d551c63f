/*
 * Places and hit-tests the eight handles, and turns mouse input into a drag run by a task object.
 * ButtonDown creates the task, MouseMove feeds it, and ButtonUp or Cancel ends it; the task
 * changes the rectangle through SetSelectionRect. The selection is stored in picture coordinates
 * and mapped to the window for hit tests.
 */
#include "app/toolkit/PixMapSelection.h"

#include "app/toolkit/ToolkitGeometry.h"

// The masks add up edge bits: 1 left, 2 top, 4 right, 8 bottom, so 12 is the bottom-right corner.
// On a small selection the squares overlap and the earlier entry wins.
const SelectionHandleInfo kSelectionHandles[8] = {
    {12, kCursorNWSE}, {8, kCursorNS}, {9, kCursorNESW}, {1, kCursorWE},
    {3, kCursorNWSE},  {2, kCursorNS}, {6, kCursorNESW}, {4, kCursorWE},
};

CRect SelectionHandleRect(const CRect& r, uint32_t m) {
  int x, y;
  if (m == 2 || m == 8) {
    x = (r.left + r.right) / 2;
  } else if (m & 4) {
    // Right and bottom are exclusive, so the handle centres on the last pixel inside. For (10, 20,
    // 110, 80) and mask 12 the centre is (109, 79) and the square (107, 77, 112, 82).
    x = r.right - 1;
  } else {
    x = r.left;
  }
  if (m == 1 || m == 4) {
    y = (r.top + r.bottom) / 2;
  } else if (m & 8) {
    y = r.bottom - 1;
  } else {
    y = r.top;
  }
  return CRect(x - 2, y - 2, x + 3, y + 3);
}

int HitSelectionHandle(const CRect& windowRect, CPoint p) {
  for (int i = 0; i < 8; ++i) {
    CRect h = SelectionHandleRect(windowRect, kSelectionHandles[i].mask);
    h = CRect(h.left - 1, h.top - 1, h.right + 1, h.bottom + 1);
    if (h.PtInRect(p)) return i;
  }
  return -1;
}

bool InSelectionMoveArea(const CRect& r, CPoint p) {
  return CRect(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1).PtInRect(p);
}

SelectionCursor SelectionCursorAt(const CRect& windowRect, CPoint p) {
  // Handles go first because they overlap the move area.
  const int handle = HitSelectionHandle(windowRect, p);
  if (handle >= 0) return kSelectionHandles[handle].cursor;
  return InSelectionMoveArea(windowRect, p) ? kCursorMove : kCursorArrow;
}

void PixMapSelectionLogic::Setup(CSize displaySize, const CRect& selection, CSize pictureSize,
                                 CBureaucrat* supervisor) {
  SetSupervisor(supervisor);
  pictureSize_ = pictureSize;
  displaySize_ = displaySize;
  selection_ = selection;
}

void PixMapSelectionLogic::SetSelection(const CRect& selection, bool notify) {
  selection_ = selection;
  if (onChanged) onChanged();
  if (notify) NotifyDependents(kNoticeSelectionSet, nullptr);
}

CRect PixMapSelectionLogic::PictureToWindow(const CRect& r) const {
  return MapRectBetweenSizes(r, pictureSize_, displaySize_);
}

CRect PixMapSelectionLogic::WindowToPictureRect(const CRect& r) const {
  return MapRectBetweenSizes(r, displaySize_, pictureSize_);
}

CRect PixMapSelectionLogic::SelectionInWindow() const {
  CRect r = PictureToWindow(selection_);
  r.OffsetRect(2, 2);
  return r;
}

CPoint PixMapSelectionLogic::WindowToPicture(CPoint p) const {
  if (displaySize_.cx <= 0 || displaySize_.cy <= 0) return CPoint();
  // The 64-bit product cannot overflow before the division: x = 50 with a picture 640 wide shown
  // at 320 gives 100.
  return CPoint(int(int64_t(p.x) * pictureSize_.cx / displaySize_.cx),
                int(int64_t(p.y) * pictureSize_.cy / displaySize_.cy));
}

bool PixMapSelectionLogic::ButtonDown(CPoint point, uint32_t keyFlags) {
  const CRect r = SelectionInWindow();
  const int handle = HitSelectionHandle(r, point);
  if (handle < 0 && !InSelectionMoveArea(r, point)) return false;
  SelectionDragNotice drag{handle >= 0 ? kSelectionHandles[handle].mask : kSelectionMove};
  // An older task must be gone before the next is built, or its undo of the rectangle would come
  // after the new drag had begun.
  task_.reset();
  const CSize aspect = aspectFor ? aspectFor(keyFlags) : CSize();
  task_ = std::make_unique<CPixMapWndTask>(*this, drag.mask == kSelectionMove ? 0u : drag.mask,
                                           point, aspect, handle >= 0);
  // The task already exists when the notice goes out, so Dragging() is true for its receivers.
  NotifyDependents(kNoticeSelectionDragStart, &drag);
  return true;
}

void PixMapSelectionLogic::MouseMove(CPoint point, uint32_t keyFlags) {
  // The shape is asked for again on each move, so a key pressed or let go during the drag takes
  // effect.
  if (task_ != nullptr) task_->Track(keyFlags, point, aspectFor ? aspectFor(keyFlags) : CSize());
}

void PixMapSelectionLogic::ButtonUp() {
  if (task_ == nullptr) return;
  // Accept has to precede the reset, because destroying an unaccepted task is what Cancel relies
  // on.
  task_->Accept();
  task_.reset();
}

void PixMapSelectionLogic::Cancel() { task_.reset(); }

void PixMapSelectionLogic::BeginCapture() {
  if (onCapture) onCapture();
}

void PixMapSelectionLogic::EndCapture() {
  if (onRelease) onRelease();
}
