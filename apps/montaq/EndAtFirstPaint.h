#pragma once
// The end of a measured start: the process ends as soon as a window's first
// paint has gone to the window system, with no shut-down. The editor uses it
// under MONTAQ_MEASURE_START=first-paint, and the start-up benchmark's floor
// (an empty Qt window) uses the same rule, so both end at the same point.
//
// A paint pass delivers paint events to the window's widgets and then hands
// the painted picture to the window system. The end comes at the first
// event the application delivers after that pass, whatever the program does
// next (the editor goes on with its start-up), or at the event loop's next
// pass when nothing comes first. Before it ends it writes the window's size
// on its standard output ("painted WxH"), so the benchmark can give its
// floor a window of the same size.
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

namespace montaq {

class EndAtFirstPaint final : public QObject {
 public:
  // `window` answers the window measured (null while there is none yet).
  explicit EndAtFirstPaint(std::function<QWidget*()> window) : window_(std::move(window)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (painted_) {
      if (!PartOfPainting(event->type())) End();
      return false;
    }
    if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
    QWidget* window = window_();
    if (window == nullptr || static_cast<QWidget*>(watched)->window() != window->window())
      return false;
    painted_ = true;
    const QSize size = window->window()->size();
    std::printf("painted %dx%d\n", size.width(), size.height());
    QTimer::singleShot(0, qApp, [] { End(); });
    return false;
  }

 private:
  static bool PartOfPainting(QEvent::Type type) {
    return type == QEvent::Paint || type == QEvent::Expose || type == QEvent::UpdateRequest ||
           type == QEvent::UpdateLater;
  }
  [[noreturn]] static void End() {
    std::fflush(nullptr);
    std::_Exit(0);
  }

  std::function<QWidget*()> window_;
  bool painted_ = false;
};

}  // namespace montaq
