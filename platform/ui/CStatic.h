#pragma once
// A static control: a line of text, an icon, a frame or a picture.
#include "graphics/GWorld.h"
#include "ui/CWnd.h"

class CStatic : public CWnd {
 public:
  // Answers the icon shown before; null removes the icon.
  HICON SetIcon(HICON icon) {
    return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon)));
  }
  HICON GetIcon() { return reinterpret_cast<HICON>(SendMessage(STM_GETICON)); }

  // Shows a copy of the pixels of `world` (any depth) at the top left, with
  // `background` wherever they do not reach; a null world shows only the
  // background. Drawing into the world later shows after the next call.
  void ShowPixels(GWorldPtr world, COLORREF background);
};
