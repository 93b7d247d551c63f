// The floor of the start-up benchmark: a minimal Qt Widgets program that
// shows one empty main window and ends as soon as its first paint has gone
// to the window system, by the rule the editor follows under
// MONTAQ_MEASURE_START=first-paint (EndAtFirstPaint.h). Its size is given as
// two arguments, width and height (800 x 600 without them). With a third,
// "text", its status bar shows one line of text: the floor of a window that
// draws any text, which loads the toolkit's fonts for it.
#include <QApplication>
#include <QMainWindow>
#include <QStatusBar>

#include <cstdlib>
#include <cstring>

#include "EndAtFirstPaint.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QMainWindow window;
  const int width = argc >= 3 ? std::atoi(argv[1]) : 0;
  const int height = argc >= 3 ? std::atoi(argv[2]) : 0;
  window.resize(width > 0 ? width : 800, height > 0 ? height : 600);
  if (argc >= 4 && std::strcmp(argv[3], "text") == 0) window.statusBar()->showMessage("Ready");
  montaq::EndAtFirstPaint end([&window]() -> QWidget* { return &window; });
  application.installEventFilter(&end);
  window.show();
  return application.exec();
}
