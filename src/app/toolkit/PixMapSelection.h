#pragma once
// A picture window with a selection rectangle that the mouse moves and
// resizes by eight handles. The window maps between the picture's size and
// its display size; the drags themselves are the picture-rectangle task's
// (CPixMapWndTask), so a drag that is cancelled (Escape, or the window
// losing the mouse) gives the rectangle it started with back.
#include <cstdint>
#include <functional>
#include <memory>

#include "app/base/CPixMapWndTask.h"
#include "foundation/CBureaucrat.h"
#include "ui/UiTypes.h"

// Edge mask 15: the whole rectangle moves.
constexpr uint32_t kSelectionMove = 15;
// The edges a drag moves: a handle's mask, or kSelectionMove.
struct SelectionDragNotice {
  uint32_t mask = 0;
};
// Notices: a drag starts, the selection was set with notification.
inline constexpr NoticeName<const SelectionDragNotice> kNoticeSelectionDragStart{90090};
inline constexpr NoticeName<void> kNoticeSelectionSet{90091};

enum SelectionCursor { kCursorArrow, kCursorMove, kCursorNWSE, kCursorNS, kCursorNESW, kCursorWE };

struct SelectionHandleInfo {
  uint32_t mask;
  SelectionCursor cursor;
};
// In hit-test order: bottom-right, bottom, bottom-left, left, top-left,
// top, top-right, right.
extern const SelectionHandleInfo kSelectionHandles[8];

// The 5 x 5 square of a handle of a window rectangle.
CRect SelectionHandleRect(const CRect& windowRect, uint32_t mask);
// The first handle (table order) whose square, grown by 1, holds the
// point; -1 for none.
int HitSelectionHandle(const CRect& windowRect, CPoint point);
// Inside the move area: the selection grown by 1.
bool InSelectionMoveArea(const CRect& windowRect, CPoint point);
SelectionCursor SelectionCursorAt(const CRect& windowRect, CPoint point);

class PixMapSelectionLogic : public CBureaucrat, public PixMapDragWindow {
 public:
  void Setup(CSize displaySize, const CRect& selection, CSize pictureSize, CBureaucrat* supervisor);
  // Stores it; with `notify` tells the supervisor (kNoticeSelectionSet).
  void SetSelection(const CRect& selection, bool notify);
  const CRect& Selection() const { return selection_; }

  CRect PictureToWindow(const CRect& r) const;
  CRect WindowToPictureRect(const CRect& r) const;
  // The selection in window coordinates: mapped to the display size and
  // moved by the 2-pixel frame the picture sits in. Handles and the move
  // area are hit-tested on it, where they are drawn.
  CRect SelectionInWindow() const;
  // The preferred size: the display size and the frame.
  CSize PreferredSize() const { return CSize(displaySize_.cx + 4, displaySize_.cy + 4); }

  // A left press: on a handle or inside the selection a drag starts (kNoticeSelectionDragStart).
  bool ButtonDown(CPoint point, uint32_t keyFlags);
  void MouseMove(CPoint point, uint32_t keyFlags);
  // The drag ends normally: the rectangle stays.
  void ButtonUp();
  // Escape or losing the mouse: the task goes without finishing, and the
  // rectangle it started with comes back.
  void Cancel();
  bool Dragging() const { return task_ != nullptr; }

  // The shape a drag keeps for the key state (MK_ flags); empty or a zero
  // part: free.
  std::function<CSize(uint32_t keyFlags)> aspectFor;
  // Called when the selection changed (repaint).
  std::function<void()> onChanged;
  std::function<void()> onCapture;
  std::function<void()> onRelease;

  // ---- PixMapDragWindow ----
  CRect GetSelectionRect() const override { return selection_; }
  void SetSelectionRect(const CRect& rect) override { SetSelection(rect, false); }
  CSize GetPictureSize() const override { return pictureSize_; }
  CPoint WindowToPicture(CPoint window) const override;
  void BeginCapture() override;
  void EndCapture() override;

 private:
  CSize pictureSize_;
  CSize displaySize_;
  CRect selection_;
  std::unique_ptr<CPixMapWndTask> task_;
};
