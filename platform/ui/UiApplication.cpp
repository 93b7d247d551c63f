#include "ui/UiApplication.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QWindow>
#include <cstdio>

#include "system/Clock.h"
#include "ui/CWinApp.h"
#include "ui/InputHold.h"
#include "ui/InputState.h"
#include "ui/ToolTips.h"
#include "ui/InputRouting.h"
#include "ui/Timers.h"
#include "ui/PeerLink.h"

namespace ui {
namespace {

bool IsBurstEvent(QEvent::Type t) {
  switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::MetaCall:
      return true;
    default:
      return t >= QEvent::User;
  }
}

// The Qt application with the framework's delivery rules: input held by a
// poll stays out, each delivery is recorded (so windows are not deleted
// under their own handlers), and no exception unwinds into Qt.
class UiQtApplication final : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    if (detail::InputHold* hold = detail::InputHold::Active();
        hold != nullptr && hold->Take(receiver, event)) {
      return true;
    }
    if (depth_ == 0) {
      if (CWinApp* app = AfxGetApp()) detail::Guarded([&] { app->OnBeginMessage(); });
    }
    struct Depth {
      int& d;
      explicit Depth(int& v) : d(v) { ++d; }
      ~Depth() { --d; }
    } depth(depth_);
    detail::DeliveryScope scope(receiver);
    try {
      if (event->type() == QEvent::ApplicationDeactivate) detail::OnDeactivated();
      if (receiver->isWidgetType() &&
          detail::FilterWidgetInput(static_cast<QWidget*>(receiver), event))
        return true;
      if (receiver->isWidgetType()) {
        if (event->type() == QEvent::ToolTip &&
            detail::HandleToolTip(static_cast<QWidget*>(receiver), event))
          return true;
        if (event->type() == QEvent::Paint) detail::ApplyCtlColor(static_cast<QWidget*>(receiver));
      }
      // Input and posted work start a burst; its idle round runs once the
      // queue has drained.
      if (IsBurstEvent(event->type())) ScheduleIdle();
      return QApplication::notify(receiver, event);
    } catch (...) {
      detail::ReportPumpException(std::current_exception());
      return true;
    }
  }

 private:
  int depth_ = 0;
};

// Qt keeps argc by reference for the life of the application.
int g_argc = 0;

}  // namespace

void StartApplication(int& argc, char** argv) {
  if (QCoreApplication::instance() != nullptr) return;
  g_argc = argc;
  // Deliberately never deleted: Qt's teardown at process exit is not ours
  // to order against static objects.
  new UiQtApplication(g_argc, argv);
  InstallFontSubstitutes();
  NoteKeysHeldAtStart();
}

bool ApplicationStarted() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

void PumpEvents() {
  if (!ApplicationStarted()) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void PostToInterfaceThread(std::function<void()> work) {
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void InstallFontSubstitutes() {
  // Templates name the fonts the program was designed with; these free
  // faces have the same metrics, so dialogs keep their layout.
  QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
  QFont::insertSubstitution(QStringLiteral("Helvetica"), QStringLiteral("Liberation Sans"));
  QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
  QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
}

namespace detail {

void ReportPumpException(std::exception_ptr e) {
  if (CWinApp* app = AfxGetApp()) {
    try {
      app->OnPumpException(e);
      return;
    } catch (...) {
      // A throwing report must not take the loop down either.
    }
  }
  WriteHandlerFailure(e);
}

void WriteHandlerFailure(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    std::fprintf(stderr, "Montaq: a handler failed: %s\n", x.what());
  } catch (...) {
    std::fprintf(stderr, "Montaq: a handler failed\n");
  }
}

bool EnsureExposed(QWidget* top) {
  if (top == nullptr || !top->isVisible() || !ApplicationStarted()) return false;
  QWindow* window = top->windowHandle();
  // Hiding unmaps at once while the window system's answers are queued:
  // Qt paints only a mapped and exposed window.
  auto ready = [&] { return window->isExposed() && top->testAttribute(Qt::WA_Mapped); };
  if (window == nullptr || ready()) return false;
  // The window system answers a first show asynchronously; let its answer
  // in (no input, no timers) for a short while, so the first paint lands.
  // Looked for every millisecond: the answer comes within a few, and each
  // look is cheap.
  sys::Clock& clock = *sys::CurrentClock();
  const uint32_t start = clock.Milliseconds();
  const auto flags = QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                     QEventLoop::X11ExcludeTimers;
  for (;;) {
    QCoreApplication::processEvents(flags);
    if (ready()) return true;
    if (uint32_t(clock.Milliseconds() - start) >= 250) return false;
    clock.Delay(1);
  }
}

}  // namespace detail
}  // namespace ui
