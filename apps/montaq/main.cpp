// The editor's entry point: the window system, the services every layer
// takes from above, then the application object, which runs until the user
// quits.
//
// MONTAQ_MEASURE_START serves the start-up benchmark: "no-window" ends the
// program once its services are in place, before any window; "first-paint"
// quits as soon as the main window has painted.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <cstring>

#include "app/CMontaqApp.h"
#include "startup/StartUp.h"
#include "ui/CWnd.h"
#include "ui/UiApplication.h"

namespace {

// Quits the program after the main window's first paint.
class QuitWhenPainted final : public QObject {
 public:
  explicit QuitWhenPainted(CMontaqApp* app) : app_(app) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || done_ || !watched->isWidgetType()) return false;
    CWnd* main = app_->m_pMainWnd;
    QWidget* peer = main != nullptr ? main->GetSafeHwnd() : nullptr;
    if (peer == nullptr || static_cast<QWidget*>(watched)->window() != peer->window()) return false;
    done_ = true;
    QuitOnceStarted();
    return false;
  }

 private:
  // The first paint may come while start-up still runs (it lets paints
  // through): the quit waits for its end.
  void QuitOnceStarted() {
    QTimer::singleShot(app_->StartedUp() ? 0 : 10, qApp, [this] {
      if (app_->StartedUp())
        app_->OnAppExit();
      else
        QuitOnceStarted();
    });
  }

  CMontaqApp* app_;
  bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  // Also notes the keys held at start (Caps Lock held keeps the program
  // from opening the project on its command line).
  ui::StartApplication(argc, argv);
  montaq::StartProgramServices();
  const char* measure = std::getenv("MONTAQ_MEASURE_START");
  if (measure != nullptr && std::strcmp(measure, "no-window") == 0) return 0;
  CMontaqApp app;
  QuitWhenPainted quit(&app);
  if (measure != nullptr && std::strcmp(measure, "first-paint") == 0)
    qApp->installEventFilter(&quit);
  return app.RunProgram();
}
