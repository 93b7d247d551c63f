// Window timers, idle passes and the no-re-entry scope, on the fake clock.
#include <QApplication>

#include "UiTestSupport.h"
#include "ui/CWinApp.h"
#include "ui/CWnd.h"
#include "ui/Timers.h"
#include "ui/UiApplication.h"

namespace {

// Moves a fake clock by hand and checks which timer messages and idle passes follow. Ticker logs
// timer ids in the order they fire, and IdleApp logs the count of each idle pass and asks for
// another while the count is below 1. The tests compare these logs after each Advance or
// PumpEvents, so no real time has to pass.
class Ticker : public CWnd {
 public:
  std::vector<UINT_PTR> ticks;
  void OnTimer(UINT_PTR id) override { ticks.push_back(id); }
};

class IdleApp : public CWinApp {
 public:
  std::vector<long> passes;
  bool OnIdle(long count) override {
    passes.push_back(count);
    return count < 1;
  }
};

}  // namespace

TEST_F(UiTest, WindowTimersFireOnTheClockAndGoWithTheirWindow) {
  ui::FakeTimerService& clock = app_->Timers();
  auto* w = new Ticker();
  ASSERT_TRUE(w->CreateEx(0, kCustomWindowClass, "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  EXPECT_EQ(w->SetTimer(7, 50), 7u);
  w->SetTimer(8, 300);
  clock.Advance(320);
  // In 320 units timer 7 fires at 50, 100 and so on to 300, six times, and timer 8 once at 300,
  // after the 7 due then.
  EXPECT_EQ(w->ticks, (std::vector<UINT_PTR>{7, 7, 7, 7, 7, 7, 8}));
  w->ticks.clear();
  {
    // Long work polling for keys: due timers wait for it.
    ui::NoReentryScope busy;
    clock.Advance(50);
    EXPECT_TRUE(w->ticks.empty());
  }
  EXPECT_EQ(w->ticks, std::vector<UINT_PTR>{7}) << "fired when the work ended";
  EXPECT_TRUE(w->KillTimer(7));
  EXPECT_FALSE(w->KillTimer(7));
  // Timer 8 was not killed, so the zero count below depends on DestroyWindow removing it.
  w->DestroyWindow();
  delete w;
  EXPECT_EQ(clock.Running(), 0u) << "the window's timers went with it";
}

TEST_F(UiTest, IdlePassesRunOncePerBurstAndTicketsAddPacedPasses) {
  IdleApp app;
  ASSERT_EQ(AfxGetApp(), &app);
  QMetaObject::invokeMethod(
      qApp, [] {}, Qt::QueuedConnection);  // a burst of posted work
  ui::PumpEvents();
  ui::PumpEvents();
  EXPECT_EQ(app.passes, (std::vector<long>{0, 1}));
  app.passes.clear();
  ui::PumpEvents();
  EXPECT_TRUE(app.passes.empty()) << "no input, no idle round";
  {
    ui::IdleTicket ticket;
    app_->Timers().Advance(35);
    EXPECT_EQ(app.passes, (std::vector<long>{0, 0, 0}));
  }
  app_->Timers().Advance(100);
  // The log was not cleared after the ticket, so a size still at 3 means nothing was added.
  EXPECT_EQ(app.passes.size(), 3u) << "no ticket, no paced passes";
}
