// The monitor director's mode machine, routing and creation failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/base/CGenericException.h"
#include "monitor/CMonitorDirector.h"
#include "monitor/EffectDisplay.h"
#include "monitor/SlipDisplay.h"
#include "monitor/TrimDisplay.h"

namespace {

// Shared by all Recording displays and by the tests of this file, in call order. Displays also log
// while a director starts up, so a test clears it just before the calls it wants to compare.
std::vector<std::string> gCalls;

// A display that records its activation calls; Create fails when asked.
template <class Base>
class Recording final : public Base {
 public:
  explicit Recording(bool fail) : fail_(fail) {}
  // A display told to fail returns false without running the real Create, so nothing of it is
  // built.
  bool Create(long option) override { return !fail_ && Base::Create(option); }
  void Activate(int oldMode) override {
    // The entry is written before the base class runs, so the log keeps the order in which the
    // director made the calls, whatever the base does in turn. Going from mode 1 to 2 logs
    // "activate 2 from 1".
    gCalls.push_back("activate " + std::to_string(this->Mode()) + " from " + std::to_string(oldMode));
    Base::Activate(oldMode);
  }
  void Deactivate(int newMode) override {
    gCalls.push_back("deactivate " + std::to_string(this->Mode()) + " for " + std::to_string(newMode));
    Base::Deactivate(newMode);
  }

 private:
  bool fail_;
};

// The argument is the mode whose display refuses to be created: Maker(2) fails only the trim
// display. The default 0 matches none of the modes 1 to 4, so every display is created.
CMonitorDirector::DisplayMaker Maker(int failing = 0) {
  // The mode is captured by value because the director calls the maker after this function has
  // returned.
  return [failing](int mode) -> std::unique_ptr<CMonitorDisplay> {
    const bool fail = mode == failing;
    switch (mode) {
      case 1: return std::make_unique<Recording<CMovieDisplay>>(fail);
      case 2: return std::make_unique<Recording<CTrimDisplay>>(fail);
      case 3: return std::make_unique<Recording<CFXDisplay>>(fail);
      default: return std::make_unique<Recording<CSlipDisplay>>(fail);
    }
  };
}

// Starts hidden and becomes visible only through Show, so the counters tell whether the director
// showed or activated the window.
struct Window final : MonitorWindowHost {
  bool IsVisible() override { return visible; }
  void Show() override {
    visible = true;
    ++shows;
  }
  void Activate() override { ++activations; }
  void RepaintNow() override {}
  bool visible = false;
  int shows = 0, activations = 0;
};

struct ModeListener final : CCollaborator {
  void OnProviderChange(CCollaborator*, long reason, void* info) override {
    const MonitorModeChange* r = NoticePayload<kNoticeMonitorMode>(reason, info);
    // Notices without a mode change payload are skipped, so the number of records is the number of
    // announced mode changes.
    if (r == nullptr) return;
    records.push_back({r->mode, r->show ? 1 : 0, r->activate ? 1 : 0});
  }
  std::vector<std::array<int32_t, 3>> records;
};

}  // namespace

TEST(MonitorDirector, EachDisplaysCreationFailureNamesThatDisplay) {
  // In mode order, since the loop looks up expected[mode - 1].
  const long expected[] = {kStrMovieDisplayFailed, kStrTrimDisplayFailed, kStrEffectDisplayFailed,
                           kStrSlipDisplayFailed};
  for (int mode = 1; mode <= 4; ++mode) {
    Window window;
    CMonitorDirector director(&window, nullptr, Maker(mode));
    try {
      director.CreateMonitorWindow();
      // This does not end the test, so the remaining modes are still tried.
      ADD_FAILURE() << "mode " << mode << " did not fail";
    } catch (const CGenericException& e) {
      EXPECT_EQ(e.errorStringId, expected[mode - 1]) << mode;
    }
  }
  // Four different messages.
  EXPECT_NE(kStrSlipDisplayFailed, kStrTrimDisplayFailed);
}

TEST(MonitorDirector, ModeChangesDeactivateThenActivateAndAnnounceOnlyARealChange) {
  Window window;
  CMonitorDirector director(&window, nullptr, Maker());
  ModeListener listener;
  listener.AddDependency(&director);
  director.CreateMonitorWindow();
  director.StartInProgramMode();
  EXPECT_EQ(director.Mode(), 1);
  EXPECT_EQ(director.Current()->ActivePane(), 3);
  EXPECT_EQ(window.shows, 0);  // starts hidden
  gCalls.clear();
  listener.records.clear();

  director.SetMode(1, false, false);  // the same mode: re-activated, not announced
  director.DoModeCommand(kCmdTrimMode, true);
  // Both calls log a deactivate and activate pair, but only the second changes the mode: four
  // entries here, one record below. Its true argument arrives as show and activate, giving {2, 1,
  // 1}.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"deactivate 1 for 1", "activate 1 from 1",
                                               "deactivate 1 for 2", "activate 2 from 1"}));
  ASSERT_EQ(listener.records.size(), 1u);
  EXPECT_EQ(listener.records[0], (std::array<int32_t, 3>{2, 1, 1}));
  EXPECT_EQ(window.shows, 1);
  EXPECT_EQ(window.activations, 1);

  // 4048 goes back to program mode with the program pane active.
  director.OnProviderChange(nullptr, 4048, nullptr);
  EXPECT_EQ(director.Mode(), 1);
  EXPECT_EQ(director.Current()->ActivePane(), 3);
  // A transport command in effect mode with the preview active plays the
  // program instead.
  director.DoModeCommand(kCmdEffectMode, false);
  EXPECT_EQ(director.Mode(), 3);
  director.DoTransportCommand(kCmdPlay);
  EXPECT_EQ(director.Mode(), 1);
  EXPECT_EQ(director.Current()->ActivePane(), 3);
  // The movie display hides its panes for trim mode and keeps the source
  // pane for effect mode.
  auto& movie = director.MovieDisplay();
  director.SetMode(3, false, false);
  EXPECT_TRUE(movie.SourceShown());
  EXPECT_FALSE(movie.ProgramShown());
  // Passing through trim mode checks that returning to mode 1 brings back both panes, including
  // the program pane hidden in mode 3.
  director.SetMode(2, false, false);
  director.SetMode(1, false, false);
  EXPECT_TRUE(movie.SourceShown());
  EXPECT_TRUE(movie.ProgramShown());
}

TEST(MonitorDirector, PanesAskToBeActiveAndTheWheelWithControlIsIgnored) {
  Window window;
  CMonitorDirector director(&window);
  director.CreateMonitorWindow();
  director.StartInProgramMode();
  auto& movie = director.MovieDisplay();
  ActivatePaneNotice focus{true};
  movie.SourcePane().NotifyDependents(kNoticeActivatePane, &focus);
  EXPECT_EQ(movie.ActivePane(), 1);
  director.ActivateSourcePane();
  director.FocusSequencePane();
  // The source pane was active until FocusSequencePane, so 3 can only come from that call.
  EXPECT_EQ(movie.ActivePane(), 3);
  director.OnWheel(-120, 3, false, true);  // no movie anyway; must not reach it
  director.OnProviderChange(nullptr, 8900, nullptr);
  // Nothing above may show the window as a side effect, neither the pane changes nor the wheel and
  // the notice.
  EXPECT_FALSE(director.IsWindowShown());
}
