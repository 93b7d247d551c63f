#pragma once
// A button. A push button's click tells its parent (WM_COMMAND, BN_CLICKED);
// an unhandled one ends a dialog with the button's id.
#include "ui/CWnd.h"

constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;
constexpr int BST_INDETERMINATE = 2;

class CButton : public CWnd {
 public:
  UINT GetButtonStyle() const { return GetStyle() & BS_TYPEMASK; }
  int GetCheck() { return int(SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, WPARAM(check)); }
  // Clicks the button as the user would (the parent is told).
  void Click() { SendMessage(BM_CLICK); }
};
