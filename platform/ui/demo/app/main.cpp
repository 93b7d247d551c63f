// The window framework's demo: run it on a desktop to look at the
// framework's windows (QT_QPA_PLATFORM=offscreen works too).
#include "ui/CWinApp.h"
#include "ui/UiApplication.h"
#include "ui/demo/UiDemo.h"

int main(int argc, char** argv) {
  ui::StartApplication(argc, argv);
  std::unique_ptr<ui::demo::Demo> demo = ui::demo::StartDemo();
  if (!demo) return 1;
  return demo->app->Run();
}
