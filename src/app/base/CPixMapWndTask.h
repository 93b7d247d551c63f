#pragma once
// The mouse task that moves or resizes the rectangle a picture window shows
// over its picture (the selection of a still image, the place it takes in
// the frame). The arithmetic is a plain function (PixMapDragRect); the task
// keeps the drag's state, and a drag that ends with a normal button release
// keeps its result while a cancelled one puts the start rectangle back.
#include <cstdint>

#include "ui/UiTypes.h"

// Resize edges (0: move).
enum : uint32_t { kEdgeLeft = 1, kEdgeTop = 2, kEdgeRight = 4, kEdgeBottom = 8 };
// Key flag that constrains a move to one axis.
constexpr uint32_t kDragShiftKey = 4;

struct PixMapDragState {
  CRect start;           // the rectangle when the drag began (picture coordinates)
  CSize picture;         // the picture's size
  uint32_t edges = 0;    // kEdge bits; 0 moves the rectangle
  CSize aspect;          // the shape to keep; a zero part: free
  int axis = 0;          // a constrained move's axis: 0 not yet, 1 horizontal, 2 vertical
};

// The rectangle for a mouse offset (picture units) from the start point.
// Updates `state.axis` when a constrained move picks its axis.
CRect PixMapDragRect(PixMapDragState& state, CPoint offset, uint32_t keyFlags);

// What the task needs of the picture window.
class PixMapDragWindow {
 public:
  virtual ~PixMapDragWindow() = default;
  virtual CRect GetSelectionRect() const = 0;
  virtual void SetSelectionRect(const CRect& rect) = 0;  // and redraw
  virtual CSize GetPictureSize() const = 0;
  // Window point to picture point.
  virtual CPoint WindowToPicture(CPoint window) const = 0;
  virtual void BeginCapture() {}
  virtual void EndCapture() {}
};

class CPixMapWndTask {
 public:
  CPixMapWndTask(PixMapDragWindow& window, uint32_t edges, CPoint startPoint, CSize aspect,
                 bool resize);
  // A drag not accepted gives the window its start rectangle back.
  ~CPixMapWndTask();
  CPixMapWndTask(const CPixMapWndTask&) = delete;
  CPixMapWndTask& operator=(const CPixMapWndTask&) = delete;

  // One mouse move (window point) with its key flags.
  void Track(uint32_t keyFlags, CPoint point, CSize aspect);
  // The button came up normally: the rectangle stays.
  void Accept() { accepted_ = true; }
  bool IsAccepted() const { return accepted_; }

 private:
  PixMapDragWindow& window_;
  PixMapDragState state_;
  CPoint startPoint_;
  bool resize_ = false;
  bool accepted_ = false;
};
