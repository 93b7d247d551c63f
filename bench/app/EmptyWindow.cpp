// The floor of the start-up benchmark: a minimal Qt Widgets program that
// shows one empty main window and ends as soon as its first paint has gone
// to the window system, by the rule the editor follows under
// MONTAQ_MEASURE_START=first-paint (EndAtFirstPaint.h).
#include <QApplication>
#include <QMainWindow>

#include "EndAtFirstPaint.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QMainWindow window;
  window.resize(800, 600);
  montaq::EndAtFirstPaint end([&window]() -> QWidget* { return &window; });
  application.installEventFilter(&end);
  window.show();
  return application.exec();
}
