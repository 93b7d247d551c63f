/*
 * Runs a nested Qt event loop that sees input before its window does. Run links the loop into a
 * chain of running loops headed by g_running, takes the capture if asked, then either executes
 * Qt's loop or drains the installed InputFeed. Offer passes a message to onInput and turns the
 * verdict into an End call or a kept message. Kept messages are posted for delivery after Run, and
 * a callback's exception is stored and rethrown only once the loop's state is restored. The two
 * Wait functions are small loops built on this.
 */
#include "ui/ModalLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "system/Clock.h"
#include "ui/CWnd.h"
#include "ui/InputRouting.h"
#include "ui/InputState.h"
#include "ui/PeerLink.h"
#include "ui/UiApplication.h"

namespace ui {
namespace {

ModalLoop* g_running = nullptr;
InputFeed* g_feed = nullptr;
MSG g_latestMove;
bool g_haveMove = false;

}  // namespace

struct ModalLoop::Impl {
  QEventLoop loop;
};

InputFeed* CurrentInputFeed() { return g_feed; }
void SetInputFeed(InputFeed* feed) { g_feed = feed; }

ModalLoop::~ModalLoop() { delete impl_; }

ModalLoop* ModalLoop::Running() { return g_running; }

// Only the first call of a run counts: later ones return early, so a verdict cannot replace a code
// the callback has already set through End.
void ModalLoop::End(int code) {
  if (!running_ || ended_) return;
  ended_ = true;
  code_ = code;
  if (impl_ != nullptr) impl_->loop.exit(0);
}

// Moves are recorded before any verdict, so PeekLatestMouseMove sees even those that are consumed
// or kept.
bool ModalLoop::Offer(const MSG& msg) {
  if (msg.message == WM_MOUSEMOVE) {
    g_latestMove = msg;
    g_haveMove = true;
  }
  // Tested before ended_, which is already true by then: input arriving between the ending verdict
  // and Run's cleanup must queue behind the ending message, not overtake it.
  if (keeping_) {
    kept_.push_back(msg);
    return true;
  }
  if (ended_ || !onInput) return false;
  Verdict v = Pass;
  try {
    v = onInput(CWnd::FromHandle(msg.hwnd), msg);
  } catch (...) {
    // The first failure wins. It is parked here so that it does not unwind through Qt's frames.
    if (!failure_) failure_ = std::current_exception();
    End(code_);
    return true;
  }
  switch (v) {
    case Pass:
      return false;
    case Consume:
      return true;
    case EndConsume:
      End(code_);
      return true;
    case EndKeepQueued:
      End(code_);
      keeping_ = true;
      kept_.push_back(msg);
      return true;
  }
  return false;
}

int ModalLoop::Run(CWnd* captureTo, int timeoutMs, int timeoutCode) {
  if (running_) return code_;
  if (impl_ == nullptr) impl_ = new Impl;
  running_ = true;
  ended_ = false;
  keeping_ = false;
  kept_.clear();
  failure_ = nullptr;
  // Remembers the enclosing loop so that nested runs unwind in order.
  outer_ = g_running;
  g_running = this;
  QWidget* previousCapture = detail::CapturePeer();
  if (captureTo != nullptr && captureTo->GetSafeHwnd() != previousCapture) {
    detail::SetCapturePeer(captureTo->GetSafeHwnd(), true);
  }

  QTimer tick;
  if (onTick && tickMs > 0) {
    QObject::connect(&tick, &QTimer::timeout, [this] {
      try {
        onTick();
      } catch (...) {
        if (!failure_) failure_ = std::current_exception();
        End(code_);
      }
    });
    tick.start(tickMs);
  }
  QTimer timeout;
  timeout.setSingleShot(true);
  if (timeoutMs >= 0) {
    QObject::connect(&timeout, &QTimer::timeout, [this, timeoutCode] {
      code_ = timeoutCode;
      End(timeoutCode);
    });
    timeout.start(timeoutMs);
  }

  if (InputFeed* feed = g_feed) {
    // Scripted: each scripted input goes through the real routing; the loop
    // never waits, so a test cannot hang.
    try {
      while (!ended_) {
        if (!feed->FeedNext()) break;
        PumpEvents();
        if (!ended_ && onTick && tickMs > 0) onTick();
      }
    } catch (...) {
      if (!failure_) failure_ = std::current_exception();
    }
    // Also covers a script that ran dry or threw: from here End does nothing and Offer no longer
    // calls onInput.
    ended_ = true;
  } else if (!ended_) {
    impl_->loop.exec(QEventLoop::AllEvents);
  }
  tick.stop();
  timeout.stop();

  // State is restored before the rethrow below, so an exception leaves no stale running loop or
  // capture behind.
  g_running = outer_;
  outer_ = nullptr;
  running_ = false;
  keeping_ = false;
  // Quietly: the loop's own capture was never the window's to lose.
  if (captureTo != nullptr && detail::CapturePeer() == captureTo->GetSafeHwnd()) {
    detail::RestoreCapturePeer(previousCapture);
  }
  // What was kept goes back in order, after the caller's handler is done.
  if (!kept_.empty()) {
    // Moved into locals that the lambda copies, because this loop is often a stack object and is
    // gone when the timer fires. The guarded pointers skip windows destroyed meanwhile.
    std::vector<MSG> kept = std::move(kept_);
    std::vector<QPointer<QWidget>> targets;
    for (const MSG& m : kept) targets.emplace_back(m.hwnd);
    QTimer::singleShot(0, [kept, targets]() mutable {
      for (size_t i = 0; i < kept.size(); ++i) {
        if (targets[i].isNull()) continue;
        detail::DeliverInput(kept[i]);
      }
    });
  }
  if (failure_) {
    std::exception_ptr f = failure_;
    failure_ = nullptr;
    std::rethrow_exception(f);
  }
  return code_;
}

bool PeekLatestMouseMove(MSG* msg) {
  if (!g_haveMove) return false;
  if (msg != nullptr) *msg = g_latestMove;
  g_haveMove = false;
  return true;
}

// Answers false at once if the button is already up. The release itself is kept for normal
// delivery, and a negative `ms` waits without limit.
bool WaitForButtonRelease(UINT button, int ms) {
  if (!CurrentInputState().IsDown(button)) return false;
  ModalLoop loop;
  loop.onInput = [&](CWnd*, const MSG& m) {
    const bool release = (button == VK_LBUTTON && m.message == WM_LBUTTONUP) ||
                         (button == VK_RBUTTON && m.message == WM_RBUTTONUP) ||
                         (button == VK_MBUTTON && m.message == WM_MBUTTONUP);
    return release ? ModalLoop::EndKeepQueued : ModalLoop::Pass;
  };
  loop.Run(nullptr, ms, 0);
  return CurrentInputState().IsDown(button);
}

bool WaitForDragStart(CWnd* wnd, CPoint start, int slop) {
  if (wnd == nullptr) return false;
  bool drag = false;
  ModalLoop loop;
  loop.onInput = [&](CWnd* target, const MSG& m) {
    switch (m.message) {
      case WM_MOUSEMOVE: {
        CPoint p(m.pt.x, m.pt.y);
        wnd->ScreenToClient(&p);
        // Either axis is enough, and the limit itself is no drag: with start x 10 and slop 4, x 14
        // keeps waiting and x 15 starts one.
        if (std::abs(p.x - start.x) > slop || std::abs(p.y - start.y) > slop) {
          drag = true;
          return ModalLoop::EndConsume;
        }
        return ModalLoop::Consume;
      }
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP:
      case WM_RBUTTONDOWN:
      case WM_RBUTTONUP:
      case WM_MBUTTONDOWN:
      case WM_MBUTTONUP:
        return ModalLoop::EndKeepQueued;
      case WM_KEYDOWN:
        return m.wParam == VK_ESCAPE ? ModalLoop::EndKeepQueued : ModalLoop::Consume;
      default:
        return ModalLoop::Pass;
    }
  };
  loop.Run(wnd);
  return drag;
}

}  // namespace ui
