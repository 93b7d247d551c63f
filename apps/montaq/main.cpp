// The editor's entry point: the window system, the services every layer
// takes from above, then the application object, which runs until the user
// quits.
#include "app/CMontaqApp.h"
#include "startup/StartUp.h"
#include "ui/UiApplication.h"

int main(int argc, char** argv) {
  // Also notes the keys held at start (Caps Lock held keeps the program
  // from opening the project on its command line).
  ui::StartApplication(argc, argv);
  montaq::StartProgramServices();
  CMontaqApp app;
  return app.RunProgram();
}
