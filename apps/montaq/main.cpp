// The editor's entry point: the window system, the services every layer
// takes from above, then the application object, which runs until the user
// quits.
//
// MONTAQ_MEASURE_START serves the start-up benchmark: "no-window" ends the
// process once its services are in place, before any window; "first-paint"
// ends it as soon as the main window's first paint has gone to the window
// system (EndAtFirstPaint.h). MONTAQ_WINDOW_SNAPSHOTS
// serves the test on a real X server (WindowSnapshots.h).
#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "EndAtFirstPaint.h"
#include "WindowSnapshots.h"
#include "app/CMontaqApp.h"
#include "startup/CommandLine.h"
#include "startup/StartUp.h"
#include "ui/CWnd.h"
#include "ui/PluginHold.h"
#include "ui/SessionBus.h"
#include "ui/UiApplication.h"

int main(int argc, char** argv) {
  // The command line first: --help and --version answer without a display.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const montaq::CommandLine line = montaq::ReadCommandLine(args);
  const std::string program =
      argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "montaq";
  switch (line.action) {
    case montaq::CommandLine::Action::Help:
      std::fputs(montaq::UsageText(program).c_str(), stdout);
      return 0;
    case montaq::CommandLine::Action::Version:
      std::fputs(montaq::VersionText().c_str(), stdout);
      return 0;
    case montaq::CommandLine::Action::Refuse:
      std::fprintf(stderr, "%s: %s\nTry '%s --help' for more.\n", program.c_str(),
                   line.problem.c_str(), program.c_str());
      return montaq::kExitUsage;
    case montaq::CommandLine::Action::Run:
      break;
  }
  // Files named from another folder are still found once the program's
  // folder changes.
  std::vector<std::string> files;
  for (const std::string& f : line.files) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(f, ec);
    files.push_back(ec ? f : full.lexically_normal().string());
  }

  // A session with no message bus to reach is told so before the toolkit
  // tries to start one (ui/SessionBus.h).
  ui::NoteUnreachableSessionBus();
  // Also notes the keys held at start (Caps Lock held keeps the program
  // from opening the project on its command line).
  ui::StartApplication(argc, argv);
  // Image-format plug-ins wait for the first paint (ui/PluginHold.h).
  ui::HoldBackPlugins();
  montaq::StartProgramServices();
  const char* measure = std::getenv("MONTAQ_MEASURE_START");
  if (measure != nullptr && std::strcmp(measure, "no-window") == 0) {
    std::fflush(nullptr);
    std::_Exit(0);
  }
  CMontaqApp app;
  app.SetCommandLine(std::move(files));
  montaq::EndAtFirstPaint end([&app]() -> QWidget* {
    return app.m_pMainWnd != nullptr ? app.m_pMainWnd->GetSafeHwnd() : nullptr;
  });
  if (measure != nullptr && std::strcmp(measure, "first-paint") == 0)
    qApp->installEventFilter(&end);
  montaq::WatchForSnapshotRequests(qApp);
  return app.RunProgram();
}
