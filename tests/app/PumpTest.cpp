// The message loop's handling of failures that escape a command: each
// becomes an alert and the loop goes on with the next message; a memory
// fault is not caught (the program cannot trust its memory after one).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>

#include "AppHarness.h"
#include "app/base/CGenericException.h"
#include "foundation/AppStrings.h"

namespace {

constexpr UINT kThrowingCommand = 40001;
constexpr UINT kCountingCommand = 40002;

struct Escape {
  const char* name;
  std::function<void()> raise;
  std::function<std::string()> expectedText;
};
void PrintTo(const Escape& e, std::ostream* os) { *os << e.name; }

class ShellPumpTest : public ::testing::TestWithParam<Escape> {};

TEST_P(ShellPumpTest, AFailureEscapingACommandIsShownAndTheLoopGoesOn) {
  AppHarness app;
  app.Keys().SetDown(VK_CAPITAL, true);
  ASSERT_TRUE(app.Start());
  app.Keys().SetDown(VK_CAPITAL, false);
  int counted = 0;
  app.Frame()->MapCommand(kThrowingCommand, GetParam().raise);
  app.Frame()->MapCommand(kCountingCommand, [&counted] { ++counted; });

  // Both as the loop delivers them: the failure of the first does not
  // keep the second from running.
  app.ExpectErrorBox();
  app.Frame()->PostMessage(WM_COMMAND, kThrowingCommand, 0);
  app.Frame()->PostMessage(WM_COMMAND, kCountingCommand, 0);
  ui::PumpEvents();

  ASSERT_EQ(app.ErrorTexts().size(), 1u);
  EXPECT_NE(app.ErrorTexts()[0].find(GetParam().expectedText()), std::string::npos)
      << app.ErrorTexts()[0];
  EXPECT_EQ(counted, 1);
  EXPECT_EQ(gLastError, 0) << "the failure globals were not cleared for the next message";
}

const Escape kEscapes[] = {
    {"NumberedFailure", [] { Failure(1049, 0); }, [] { return LoadAppString(1049); }},
    {"WindowSystemRefusal", [] { throw CGenericException(kStrBrushFailed, 0); },
     [] { return LoadAppString(kStrBrushFailed); }},
    {"OutOfMemory", [] { throw std::bad_alloc(); }, [] { return LoadAppString(4108); }},
    {"ForeignException", [] { throw std::runtime_error("broken"); },
     [] { return FormatWithOneString(LoadAppString(21527), LoadAppString(21544)); }},
};

INSTANTIATE_TEST_SUITE_P(Each, ShellPumpTest, ::testing::ValuesIn(kEscapes),
                         [](const auto& info) { return std::string(info.param.name); });

// A memory fault inside a command ends the program: the loop has no
// handler that would let it carry on with memory it cannot trust.
TEST(ShellPumpDeathTest, AMemoryFaultInACommandEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        AppHarness app;
        app.Keys().SetDown(VK_CAPITAL, true);
        if (!app.Start()) std::exit(3);
        app.Frame()->MapCommand(kThrowingCommand, [] { std::raise(SIGSEGV); });
        app.Frame()->PostMessage(WM_COMMAND, kThrowingCommand, 0);
        ui::PumpEvents();
        std::exit(0);  // the loop carried on
      },
      // Killed by the fault (or ended by the address checker's report in a
      // sanitized build): anything but carrying on to the normal exit.
      [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); }, "");
}

}  // namespace
