#pragma once
// A small program of the window framework alone: an MDI frame with menus
// and accelerators, documents whose views draw with the drawing context, a
// dialog holding every control class and a property sheet. It shows what
// the framework does; the tests take its screenshot offscreen.
#include <memory>

class CWinApp;
class CMDIFrameWnd;
class CDialog;
class CPropertySheet;

namespace ui::demo {

// The demo's own resources (menus, strings, templates) made in code, so it
// needs no resource library.
void InstallDemoResources();

struct Demo {
  std::unique_ptr<CWinApp> app;
  CMDIFrameWnd* frame = nullptr;          // deletes itself
  std::unique_ptr<CDialog> controls;      // modeless: every control
  std::unique_ptr<CPropertySheet> sheet;  // modeless: three pages
  ~Demo();
};

// Builds the demo: the frame with two documents open, the controls dialog
// and the sheet, all shown.
std::unique_ptr<Demo> StartDemo();

}  // namespace ui::demo
