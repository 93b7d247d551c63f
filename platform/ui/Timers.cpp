/*
 * Runs repeating timers and the application's idle rounds. A window timer or idle ticket starts on
 * the current service; the Qt service passes each timeout to FireTimer, which runs the callback or
 * queues it while a NoReentryScope is open. Window timers are also kept in a map by widget and id,
 * so they can be replaced, killed or dropped with their window. Idle rounds use a separate
 * single-shot Qt timer that calls RunIdle directly.
 */
#include "ui/Timers.h"

#include <QTimer>
#include <map>
#include <memory>
#include <vector>

#include "ui/CWinApp.h"
#include "ui/CWnd.h"
#include "ui/PeerLink.h"
#include "ui/UiApplication.h"

namespace ui {
namespace {

class QtTimerService final : public TimerService {
 public:
  int Start(int ms, std::function<void()> fire) override {
    auto timer = std::make_unique<QTimer>();
    // A negative interval becomes 0.
    timer->setInterval(std::max(0, ms));
    QObject::connect(timer.get(), &QTimer::timeout, [fire] { FireTimer(fire); });
    timer->start();
    // Handles start at 1, which leaves 0 free to mean "no timer" in IdleTicket.
    const int handle = ++next_;
    timers_[handle] = std::move(timer);
    return handle;
  }
  void Stop(int handle) override {
    auto it = timers_.find(handle);
    if (it == timers_.end()) return;
    // Not deleted under its own timeout.
    it->second->stop();
    // Ownership passes to Qt here; otherwise the erase below would delete the timer at once.
    it->second.release()->deleteLater();
    timers_.erase(it);
  }

 private:
  std::map<int, std::unique_ptr<QTimer>> timers_;
  int next_ = 0;
};

TimerService* g_service = nullptr;
int g_noReentry = 0;
std::vector<std::function<void()>>& Deferred() {
  static auto* d = new std::vector<std::function<void()>>();
  return *d;
}
QTimer* g_idleTimer = nullptr;
bool g_inIdle = false;

}  // namespace

TimerService& CurrentTimerService() {
  static QtTimerService real;
  return g_service != nullptr ? *g_service : real;
}

// The service is not owned. A handle means something only to the service that issued it, so swap
// services while no timers are outstanding.
void SetTimerService(TimerService* service) { g_service = service; }

NoReentryScope::NoReentryScope() { ++g_noReentry; }

NoReentryScope::~NoReentryScope() {
  // With nested scopes only the outermost one fires the queue.
  if (--g_noReentry > 0) return;
  std::vector<std::function<void()>> due;
  // Swapped out first, so a callback that opens a scope of its own queues into a fresh list, not
  // the one being walked.
  due.swap(Deferred());
  for (const auto& f : due) detail::Guarded(f);
}

bool NoReentryScope::Active() { return g_noReentry > 0; }

void FireTimer(const std::function<void()>& fire) {
  if (g_noReentry > 0) {
    Deferred().push_back(fire);
    return;
  }
  detail::Guarded(fire);
}

IdleTicket::IdleTicket() {
  handle_ = CurrentTimerService().Start(10, [] {
    if (CWinApp* app = AfxGetApp()) app->OnIdle(0);
  });
}

IdleTicket::~IdleTicket() {
  if (handle_ != 0) CurrentTimerService().Stop(handle_);
}

// The source gives up its handle, so just one ticket stops the timer.
IdleTicket::IdleTicket(IdleTicket&& other) noexcept : handle_(other.handle_) { other.handle_ = 0; }

IdleTicket& IdleTicket::operator=(IdleTicket&& other) noexcept {
  if (this != &other) {
    if (handle_ != 0) CurrentTimerService().Stop(handle_);
    handle_ = other.handle_;
    other.handle_ = 0;
  }
  return *this;
}

void RunIdle() {
  CWinApp* app = AfxGetApp();
  if (app == nullptr || g_inIdle) return;
  g_inIdle = true;
  // A handler of the idle pass may post work; that starts the next burst.
  for (long count = 0; count < 1000; ++count) {
    // Reset for each pass, so a pass that gives no answer ends the round.
    bool more = false;
    detail::Guarded([&] { more = app->OnIdle(count); });
    if (!more) break;
  }
  g_inIdle = false;
}

void ScheduleIdle() {
  if (!ApplicationStarted() || g_inIdle) return;
  if (g_idleTimer == nullptr) {
    // A zero-time single shot runs when the queue has drained.
    g_idleTimer = new QTimer();
    g_idleTimer->setSingleShot(true);
    g_idleTimer->setInterval(0);
    QObject::connect(g_idleTimer, &QTimer::timeout, [] { RunIdle(); });
  }
  // A round already armed is left alone, so many events in one burst share it.
  if (!g_idleTimer->isActive()) g_idleTimer->start();
}

}  // namespace ui

namespace {

struct WindowTimer {
  int handle = 0;
};
// Window timers by window and id; they go with the window.
std::map<std::pair<const QWidget*, UINT_PTR>, WindowTimer>& WindowTimers() {
  static auto* m = new std::map<std::pair<const QWidget*, UINT_PTR>, WindowTimer>();
  return *m;
}

}  // namespace

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT ms, void (*callback)(HWND, UINT, UINT_PTR, DWORD)) {
  QWidget* peer = GetSafeHwnd();
  if (peer == nullptr) return 0;
  // Without this, a second timer with the same id would overwrite the map entry and the first
  // could no longer be stopped.
  KillTimer(id);
  QPointer<QWidget> guard(peer);
  const int handle = ui::CurrentTimerService().Start(int(ms), [guard, id, callback] {
    if (guard.isNull()) return;
    if (callback != nullptr) {
      callback(guard.data(), WM_TIMER, id, 0);
    } else if (CWnd* w = CWnd::FromHandle(guard.data())) {
      w->SendMessage(WM_TIMER, WPARAM(id), 0);
    }
  });
  WindowTimers()[{peer, id}] = WindowTimer{handle};
  // The timer dies with the window.
  QObject::connect(peer, &QObject::destroyed, [peer, id] {
    auto it = WindowTimers().find({peer, id});
    if (it == WindowTimers().end()) return;
    ui::CurrentTimerService().Stop(it->second.handle);
    WindowTimers().erase(it);
  });
  return id;
}

bool CWnd::KillTimer(UINT_PTR id) {
  auto it = WindowTimers().find({GetSafeHwnd(), id});
  if (it == WindowTimers().end()) return false;
  ui::CurrentTimerService().Stop(it->second.handle);
  WindowTimers().erase(it);
  return true;
}
