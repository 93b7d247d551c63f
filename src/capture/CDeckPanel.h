#pragma once
// The deck panel of the capture window: ten transport buttons drawn on a
// 191 by 83 panel, the button of the deck's mode lit, all of them greyed
// while no deck is connected. Presses, holds and releases go to the
// panel's logic, which drives the deck; the window's idle step passes the
// time on. The background comes from the resource library when it holds a
// picture of the panel's size; the buttons are drawn here.
#include <memory>

#include "capture/DVDeckPanelLogic.h"
#include "ui/CGdiObject.h"
#include "ui/CWnd.h"

class CDC;

class CDeckPanel : public CWnd {
 public:
  CDeckPanel();
  ~CDeckPanel() override;
  bool CreatePanel(CPoint topLeft, CWnd* parent, UINT id, DVDeckPanelLogic* logic);
  // One idle step at `tick` (1/60 s): holds repeat, the deck's mode is
  // followed; redraws when what the panel shows changed.
  void Idle(uint32_t tick);
  // The button rectangle of a button (panel coordinates).
  static CRect ButtonRect(int button);
  // The button drawn lit: the deck's mode, or the one held.
  int LitButton() const;

  void OnPaint() override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;

 private:
  void Draw(CDC* dc);
  void DrawButton(CDC* dc, int button, bool lit, bool greyed);

  DVDeckPanelLogic* logic_ = nullptr;
  std::unique_ptr<CBitmap> background_;
  bool mouseDown_ = false;
  int under_ = DVDeckPanelLogic::kNoButton;
  uint32_t tick_ = 0;
  // What was drawn last: redraw when it changes.
  int shownLit_ = -2;
  bool shownDisabled_ = false;
};
