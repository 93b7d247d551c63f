// The application's shut-down: its fixed order, and that a start that
// failed leaves the user's settings as they were.
#include <gtest/gtest.h>

#include "AppHarness.h"
#include "foundation/CPSPreferences.h"
#include "foundation/Preferences.h"

namespace {

std::vector<std::string> gLog;

struct LoggedDirector : CToolWindowDirector {
  explicit LoggedDirector(std::string n) : name(std::move(n)) {}
  ~LoggedDirector() override { gLog.push_back(name + " gone"); }
  bool IsAvailable() const override { return true; }
  std::string name;
};

class ShellShutDownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLog.clear();
    ShellWindowMakers makers;
    makers.director = [](ToolWindow which) -> std::unique_ptr<CToolWindowDirector> {
      // The enumerator's value is the index, so the names must stay in the order of ToolWindow.
      const char* names[] = {"controls", "effects", "sound monitor"};
      return std::make_unique<LoggedDirector>(names[int(which)]);
    };
    makers.sequencerTemplate = [] { return new CMultiDocTemplate(129, nullptr, nullptr, nullptr); };
    makers.monitorTemplate = [] { return new CMultiDocTemplate(129, nullptr, nullptr, nullptr); };
    SetShellWindowMakers(makers);
  }
  void TearDown() override { SetShellWindowMakers({}); }

  static void LogEngine(EngineServices& e) {
    // The wrappers keep their own copy of the real services because they outlive this function;
    // calling through e instead would make each wrapper call itself.
    EngineServices real = EngineServices::Real();
    e.endSession = [real] {
      gLog.push_back("end session");
      real.endSession();
    };
    e.closeCompression = [real](void* c) {
      gLog.push_back("close compression");
      real.closeCompression(c);
    };
    e.exitMovies = [real] {
      gLog.push_back("exit movies");
      real.exitMovies();
    };
    // Unlike the three above, this one only logs and does not pass the call on.
    e.stopPlatform = [] { gLog.push_back("stop platform"); };
  }
};

TEST_F(ShellShutDownTest, TakesEverythingDownInItsFixedOrder) {
  AppHarness app;
  app.Setup().engine = LogEngine;
  ASSERT_TRUE(app.Start());
  ASSERT_NE(gControlsDirector, nullptr);
  ASSERT_NE(app.App().SequencerTemplate(), nullptr);
  // The trace keeps growing over the whole run, so its length here marks where the entries of the
  // exit begin.
  const size_t started = app.App().Trace().size();
  ASSERT_TRUE(app.Quit());

  EXPECT_EQ(gLog, (std::vector<std::string>{"controls gone", "effects gone", "sound monitor gone",
                                            "end session", "close compression", "exit movies",
                                            "stop platform"}));
  const std::vector<std::string> exits(app.App().Trace().begin() + long(started),
                                       app.App().Trace().end());
  EXPECT_EQ(exits, (std::vector<std::string>{
                       "exit: controls director", "exit: effects and sound monitor directors",
                       "exit: engine", "exit: window templates", "exit: resources",
                       "exit: colours and bitmaps", "exit: framework"}));
  EXPECT_EQ(gControlsDirector, nullptr);
  EXPECT_EQ(app.App().SequencerTemplate(), nullptr);
  EXPECT_EQ(app.App().MonitorTemplate(), nullptr);
  EXPECT_EQ(gPreferences, nullptr);
  EXPECT_FALSE(app.App().IsMovieLayerStarted());
}

// A start that fails after the preferences were read must not write them
// back: they may hold defaults rather than the user's values. A start that
// succeeds writes them at exit.
TEST_F(ShellShutDownTest, AFailedStartLeavesTheUsersSettingsAsTheyWere) {
  std::map<std::string, std::string> before;
  {
    AppHarness app;
    app.Setup().engine = [](EngineServices& e) {
      e.movieVersion = [](long* v) {
        *v = 0x02000000;
        return 0L;
      };
    };
    // The settings are emptied before the snapshot, so defaults written back by the failed start
    // would show up as a difference.
    app.ClearSettings();
    before = app.SettingsSnapshot();
    app.Answers().AnswerMessageBox(IDOK);
    ASSERT_FALSE(app.Start());
    EXPECT_EQ(app.SettingsSnapshot(), before) << "settings written after a failed start";
  }
  {
    // The counterpart to the block above: after a good start and quit the settings must differ
    // from the cleared snapshot, which shows that the comparison can detect a write.
    AppHarness app;
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(app.Quit());
    EXPECT_NE(app.SettingsSnapshot(), before) << "the preferences were not saved at exit";
  }
}

}  // namespace
