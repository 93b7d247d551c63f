#pragma once
// The arithmetic of a scrolling view over a document of signed 32-bit
// pixel sizes: which scroll bars are needed, their ranges, the scroll
// position and its limits, the scroll-bar codes and the mouse wheel. The
// view (CLargeScrollView) feeds it sizes and input and moves its window by
// what it answers.
#include <cstdint>

#include "ui/UiTypes.h"

// A wheel setting of "one page per notch".
constexpr int kWheelPageScroll = -1;

class ScrollModel {
 public:
  enum Axis { kHorizontal = 0, kVertical = 1 };

  struct Bar {
    bool present = true;   // the axis has a bar (a control or a window bar)
    bool needed = false;   // the document is larger than the view on this axis
    bool enabled = false;
    int32_t rangeMax = 0;  // the bar's range is 0..rangeMax (document size - 1)
    int32_t page = 0;      // the bar's page (client size)
  };

  // The room a window scroll bar takes from the client area: cx the
  // vertical bar's width, cy the horizontal bar's height. Bars that are
  // separate controls take none (0, the default).
  void SetBarRoom(CSize room) { barRoom_ = room; }
  void SetBarPresent(Axis axis, bool present) { bars_[axis].present = present; }

  // The client size with no scroll bar taking room from it.
  void SetTrueClientSize(CSize size);
  // Stores the size and lays the bars out again.
  void SetDocSize(CSize size);
  // Null page: automatic (client size - 1); null line: automatic (a tenth
  // of the page). Given sizes switch the automatic choice off.
  void SetScrollSizes(const CSize* page, const CSize* line);

  // Decides the bars, shrinks the client size by the needed ones and moves
  // the position back inside the limits.
  void UpdateBars();

  CSize GetDocSize() const { return doc_; }
  CSize GetClientSize() const { return client_; }
  CSize GetTrueClientSize() const { return trueClient_; }
  CPoint GetPosition() const { return pos_; }
  CSize GetPageSize() const { return page_; }
  CSize GetLineSize() const { return line_; }
  const Bar& GetBar(Axis axis) const { return bars_[axis]; }
  bool BarsDisabled() const { return allDisabled_; }
  // The largest position on each axis (0 when the document fits).
  CSize GetScrollLimit() const;
  // An axis scrolls only when its bar is present and enabled.
  bool IsUsable(Axis axis) const { return bars_[axis].present && bars_[axis].enabled; }

  // The position limited to 0..the scroll limit on each axis; answers the
  // distance moved (old - new is what the contents scroll by).
  CSize ScrollToPosition(CPoint position);
  // Adds delta on the usable axes, limited; false when nothing would
  // change. With `doScroll` clear nothing moves. `moved` gets the change.
  bool ScrollBy(CSize delta, bool doScroll, CSize* moved = nullptr);

  // The position a scroll-bar code asks for on one axis (SB_LINEUP ...,
  // SB_THUMBTRACK with the bar's 32-bit track position, SB_TOP, SB_BOTTOM
  // to the limit). Codes that move nothing answer the current position.
  int32_t PositionForCode(Axis axis, UINT code, int32_t trackPos) const;

  // A wheel turn (`delta` 120 per notch away from the user, any part of it
  // from a fine wheel) with the desktop's lines per notch (or
  // kWheelPageScroll). Moves add up until they make a whole line, in
  // either direction alike; each turn scrolls n lines, at most one page,
  // up as down. Answers false when the view does not take the wheel (Shift
  // or Control held, or no usable axis); `moved` gets the change.
  bool Wheel(UINT keyFlags, int delta, int linesPerNotch, CSize* moved = nullptr);
  // The step (signed pixels) the wheel would scroll on `axis`; consumes
  // the accumulated delta it uses.
  int32_t WheelStep(Axis axis, int delta, int linesPerNotch);
  // The axis the wheel scrolls; false when the view does not take it.
  bool WheelAxis(UINT keyFlags, Axis* axis) const;
  void SetWheelScrollsHorizontally(bool on) { wheelHorizontal_ = on; }

 private:
  void UpdateAutoSizes();

  CSize trueClient_;
  CSize client_;
  CSize doc_;
  CPoint pos_;
  CSize page_;
  CSize line_;
  CSize barRoom_;
  bool autoPage_ = true;
  bool autoLine_ = true;
  bool wheelHorizontal_ = false;
  bool allDisabled_ = false;
  Bar bars_[2];
  // Wheel movement not yet scrolled, in 1/120 of a line.
  int64_t wheelRest_ = 0;
};
