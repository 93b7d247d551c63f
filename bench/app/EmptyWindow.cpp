// The floor of the start-up benchmark: a minimal Qt Widgets program that
// shows one empty main window and ends as soon as it has painted, as the
// editor does under MONTAQ_MEASURE_START=first-paint.
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

class EndWhenPainted final : public QObject {
 public:
  explicit EndWhenPainted(QWidget* window) : window_(window) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || done_ || !watched->isWidgetType() ||
        static_cast<QWidget*>(watched)->window() != window_)
      return false;
    done_ = true;
    QTimer::singleShot(0, qApp, [] {
      std::fflush(nullptr);
      std::_Exit(0);
    });
    return false;
  }

 private:
  QWidget* window_;
  bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QMainWindow window;
  window.resize(800, 600);
  EndWhenPainted end(&window);
  application.installEventFilter(&end);
  window.show();
  return application.exec();
}
