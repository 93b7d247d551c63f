#pragma once
// A picture in a 2-pixel 3D frame with a selection rectangle over it that
// the mouse moves and resizes by eight handles. Escape (or the window
// losing the mouse) during a drag gives the rectangle it started with
// back. The rules live in PixMapSelection.h.
#include "app/toolkit/PixMapSelection.h"
#include "ui/CWnd.h"

class CBitmap;

class CPixMapWndWSelection : public CWnd {
 public:
  bool CreatePicture(CWnd* parent, const CRect& rect, UINT id);
  // The picture (not owned) is shown at `displaySize`; the selection is
  // in picture coordinates.
  void Setup(CSize displaySize, const CRect& selection, CBitmap* picture, CBureaucrat* supervisor);
  void SetSelection(const CRect& selection, bool notify);
  PixMapSelectionLogic& Logic() { return logic_; }
  CSize GetPreferredSize() const { return logic_.PreferredSize(); }

  void OnPaint() override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  bool PreTranslateMessage(MSG* msg) override;
  void OnCancelMode() override;

 private:
  PixMapSelectionLogic logic_;
  CBitmap* picture_ = nullptr;
};
