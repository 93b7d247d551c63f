#pragma once
// A small child window that shows a picture of the engine for inspection:
// engine code opens it, hands it a picture and looks. One at most; the
// project closes it when it closes.
#include "ui/CFrameWnd.h"

class CPSPicture;
class CGraphicDebugWindow;
CGraphicDebugWindow* OpenGraphicDebugWindow();

class CGraphicDebugWindow : public CMDIChildWnd {
 public:
  CGraphicDebugWindow();
  ~CGraphicDebugWindow() override;

  // Shows the picture (not owned; null: black) and repaints.
  void SetPicture(const CPSPicture* picture);
  const CPSPicture* GetPicture() const { return picture_; }
  CView* GetPictureView() const { return view_; }
  void PostNcDestroy() override;

 private:
  friend CGraphicDebugWindow* OpenGraphicDebugWindow();
  class PictureView;
  const CPSPicture* picture_ = nullptr;
  CView* view_ = nullptr;
};

// Opens the window once (320 x 240 at the workspace's corner), or answers
// the one that is open; null without a main frame.
CGraphicDebugWindow* OpenGraphicDebugWindow();
// The open one, or null.
CGraphicDebugWindow* GraphicDebugWindow();
void CloseGraphicDebugWindow();
