#pragma once
// The timecode view of the capture window: the deck's timecode, the
// recording date with its day name, or the recording time with AM or PM,
// in light blue on black. Only the characters that changed are drawn again.
// The digit, day-name and AM/PM pictures come from the resource library
// when it holds strips of the right size; otherwise they are drawn here.
#include <memory>
#include <vector>

#include "capture/CTimeCodeViewLogic.h"
#include "ui/CGdiObject.h"
#include "ui/CWnd.h"

class CDC;

class CTimeCodeView : public CWnd {
 public:
  static constexpr int kWidth = 151, kHeight = 26;
  static constexpr COLORREF kInk = RGB(0, 156, 255);

  CTimeCodeView();
  ~CTimeCodeView() override;
  bool CreateView(CPoint topLeft, CWnd* parent, UINT id);
  CTimeCodeViewLogic& Logic() { return logic_; }
  // Draws what changed since the last drawing.
  void Refresh();
  // A click switches to the next mode (timecode, date, time).
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnPaint() override;

  // Where the character cell `index` of the current text lies. Digits
  // stand in cells of one width, but a one drawn here (a single stroke)
  // takes a narrow cell.
  CRect CellRect(int index) const;

 private:
  void DrawAll(CDC* dc);
  void DrawCell(CDC* dc, int index);
  void DrawDigit(CDC* dc, const CRect& cell, char c);
  void DrawExtras(CDC* dc);
  bool IsNarrowOne(char c) const;
  std::vector<int> CellLefts() const;

  CTimeCodeViewLogic logic_;
  // Strips from the resource library when they fit (10 digits 14 px apart,
  // 7 day names 24 px apart, AM and PM 12 px apart).
  std::unique_ptr<CBitmap> digits_, days_, meridiem_;
  std::vector<int> drawnLefts_;  // where the cells stood when all were drawn
};
