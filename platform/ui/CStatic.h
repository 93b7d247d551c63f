#pragma once
// A static control: a line of text, an icon or a frame.
#include "ui/CWnd.h"

class CStatic : public CWnd {
 public:
  // Answers the icon shown before; null removes the icon.
  HICON SetIcon(HICON icon) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon))); }
  HICON GetIcon() { return reinterpret_cast<HICON>(SendMessage(STM_GETICON)); }
};
