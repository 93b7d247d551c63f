#pragma once
// A progress bar. Positions outside the range are clamped into it.
#include "ui/CWnd.h"

class CProgressCtrl : public CWnd {
 public:
  void SetRange(short lower, short upper) {
    SendMessage(PBM_SETRANGE, 0, MAKELPARAM(WORD(lower), WORD(upper)));
  }
  void SetRange32(int lower, int upper) {
    SendMessage(PBM_SETRANGE32, WPARAM(lower), LPARAM(upper));
  }
  // Answers the previous position.
  int SetPos(int pos) { return int(SendMessage(PBM_SETPOS, WPARAM(pos))); }
  int GetPos() { return int(SendMessage(PBM_GETPOS)); }
  int OffsetPos(int delta) { return int(SendMessage(PBM_DELTAPOS, WPARAM(delta))); }
};
