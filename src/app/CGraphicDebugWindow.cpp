/*
 * Keeps at most one debug window, remembered in gWindow, whose view paints the picture last handed
 * over. Opening creates the frame and its view and only then fills gWindow; SetPicture stores the
 * pointer and repaints at once. Closing, PostNcDestroy and the destructor each clear gWindow.
 */
#include "app/CGraphicDebugWindow.h"

#include "dialogs/DialogLayer.h"
#include "ui/CDC.h"
#include "ui/CWinApp.h"
#include "ui/GdiConstants.h"

#include <algorithm>

namespace {

CGraphicDebugWindow* gWindow = nullptr;
constexpr UINT kFrameResource = 128;  // the program's icon

}  // namespace

// Copies the picture, unscaled, at the top left; black elsewhere.
class CGraphicDebugWindow::PictureView : public CView {
 public:
  explicit PictureView(CGraphicDebugWindow& owner) : owner_(owner) {}
  void OnDraw(CDC* dc) override {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(client, RGB(0, 0, 0));
    const CPSPicture* picture = owner_.GetPicture();
    if (!picture || !picture->GetPixelWorld()) return;
    CDC source;
    if (!source.AttachGWorld(picture->GetPixelWorld())) return;
    // The copy stops at the smaller of picture and client area: a 640 x 480 picture in a 300 x 200
    // client area shows its top left 300 x 200 pixels.
    dc->BitBlt(0, 0, std::min<int>(picture->GetWidth(), client.Width()),
               std::min<int>(picture->GetHeight(), client.Height()), &source, 0, 0, SRCCOPY);
  }

 private:
  CGraphicDebugWindow& owner_;
};

CGraphicDebugWindow::CGraphicDebugWindow() = default;

CGraphicDebugWindow::~CGraphicDebugWindow() {
  if (gWindow == this) gWindow = nullptr;
}

void CGraphicDebugWindow::PostNcDestroy() {
  if (gWindow == this) gWindow = nullptr;
  CMDIChildWnd::PostNcDestroy();
}

void CGraphicDebugWindow::SetPicture(const CPSPicture* picture) {
  // Only the address is kept, and each paint reads through it: the picture has to outlive its
  // display or be replaced by null first.
  picture_ = picture;
  if (view_ && view_->GetSafeHwnd()) {
    view_->Invalidate();
    view_->UpdateWindow();
  }
}

CGraphicDebugWindow* OpenGraphicDebugWindow() {
  if (gWindow) return gWindow;
  CWnd* main = AfxGetMainWnd();
  if (!main || !main->GetSafeHwnd()) return nullptr;
  auto* window = new CGraphicDebugWindow();
  if (!window->LoadFrame(kFrameResource, WS_OVERLAPPEDWINDOW, main)) {
    delete window;
    return nullptr;
  }
  window->SetWindowText("Graphic Debug Window");
  window->view_ = window->CreateView(new CGraphicDebugWindow::PictureView(*window), nullptr);
  window->SetWindowPos(nullptr, 0, 0, 320, 240, SWP_NOZORDER);
  window->ShowWindow(SW_SHOW);
  gWindow = window;
  return window;
}

CGraphicDebugWindow* GraphicDebugWindow() { return gWindow; }

void CloseGraphicDebugWindow() {
  if (!gWindow) return;
  CGraphicDebugWindow* window = gWindow;
  // Forgotten before it is destroyed, so GraphicDebugWindow() already answers null during the
  // destruction.
  gWindow = nullptr;
  window->DestroyWindow();
}
