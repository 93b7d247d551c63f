// Taking the DV driver and playing a movie out to the deck: whatever the
// playback does, a driver taken for it is given back and the project's live
// output comes back.
#include <gtest/gtest.h>

#include <stdexcept>

#include "AppHarness.h"
#include "app/DVDriver.h"
#include "dv/DVFW.h"
#include "foundation/AppStrings.h"

namespace {

// What the replaced driver calls and output hooks saw. The two vectors keep the argument of each
// start or stop hook call in order, so comparing one with a one-element vector checks the number
// of calls as well as the value.
struct DriverLog {
  int started = 0;
  int stopped = 0;
  int outputStarts = 0;
  int outputStops = 0;
  int nullTasks = 0;
  std::vector<bool> primes;
  std::vector<bool> driverGivenBack;
};

// Replaces the driver's start and stop calls and the live output's hooks with lambdas that write
// to log_, so the tests need no deck. The lambdas capture the fixture itself, which is why
// TearDown takes them out before log_ is destroyed.
class ShellPrintToVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gDVDriverHeld = false;
    Install(0, 0);
    DVOutputHooks hooks;
    hooks.start = [this](bool prime) {
      ++log_.outputStarts;
      log_.primes.push_back(prime);
    };
    hooks.stop = [this](bool back) {
      ++log_.outputStops;
      log_.driverGivenBack.push_back(back);
    };
    hooks.postNullTask = [this] { ++log_.nullTasks; };
    SetDVOutputHooks(hooks);
  }
  void TearDown() override {
    SetDVDriverCalls({});
    SetDVOutputHooks({});
    // The flag is global: a test that ends with the driver held must not pass that on to the next.
    gDVDriverHeld = false;
  }
  // Makes later driver starts store status and return error, both copied into the lambda. A test
  // may call it again to change the outcome; the log keeps counting.
  void Install(int error, long status) {
    DVDriverCalls calls;
    calls.start = [this, error, status](long* s) {
      ++log_.started;
      *s = status;
      return error;
    };
    calls.stop = [this] { ++log_.stopped; };
    SetDVDriverCalls(calls);
  }

  AppHarness harness_;
  DriverLog log_;
};

TEST_F(ShellPrintToVideoTest, TakingTheDriverReportsEachWayItFails) {
  struct Case {
    int error;
    long status;
    int result;
    std::string text;  // the error box's text; empty: none shown
  };
  const Case cases[] = {
      {0, 0, 0, ""},
      {0, 7, 2, LoadAppString(kStrDriverStatus)},
      {kDVFWNotInstalled, 0, 2, LoadAppString(kStrDriverMissing)},
      {3110, 0, 2, LoadAppString(kStrDriverFailed) + " 3110"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error * 100 + c.status);
    Install(c.error, c.status);
    // The harness keeps the texts of earlier cases, so only the growth counts: the fourth case
    // starts at 2 boxes and must end at 3.
    const size_t boxes = harness_.ErrorTexts().size();
    if (!c.text.empty()) harness_.ExpectErrorBox();
    EXPECT_EQ(TakeDVDriver(), c.result);
    if (c.text.empty()) {
      EXPECT_EQ(harness_.ErrorTexts().size(), boxes);
    } else {
      ASSERT_EQ(harness_.ErrorTexts().size(), boxes + 1);
      EXPECT_EQ(harness_.ErrorTexts().back(), c.text);
    }
  }
}

// Each way the playback can end, with the driver taken for it or already
// held by the project's live output.
TEST_F(ShellPrintToVideoTest, TheDriverAndLiveOutputComeBackOnEveryPath) {
  enum class Playback { Done, Fails, Throws };
  struct Case {
    const char* name;
    bool heldBefore;
    Playback playback;
  };
  const Case cases[] = {
      {"taken, done", false, Playback::Done},
      {"taken, playback fails", false, Playback::Fails},
      {"taken, playback throws", false, Playback::Throws},
      {"held, done", true, Playback::Done},
      {"held, playback fails", true, Playback::Fails},
      {"held, playback throws", true, Playback::Throws},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_ = {};
    // Setting the flag directly stands for a live output that already has the driver, so the held
    // cases expect no driver start.
    gDVDriverHeld = c.heldBefore;
    int played = 0;
    auto playback = [&]() -> long {
      ++played;
      EXPECT_TRUE(gDVDriverHeld) << "playing without the driver";
      if (c.playback == Playback::Throws) throw std::runtime_error("deck gone");
      return c.playback == Playback::Fails ? -2 : 0;
    };
    CPrintToVideo print;
    // Stays -1 when Run throws, so the check for 0 is skipped there. A failed playback still gives
    // 0 from Run; its own -2 is read through LastPlaybackResult.
    int result = -1;
    if (c.playback == Playback::Throws)
      EXPECT_THROW(print.Run(playback), std::runtime_error);
    else
      result = print.Run(playback);
    if (c.playback != Playback::Throws) {
      EXPECT_EQ(result, 0);
    }
    if (c.playback == Playback::Fails) {
      EXPECT_EQ(print.LastPlaybackResult(), -2);
    }
    EXPECT_EQ(played, 1);
    // One null task is expected on each path, the throwing one included.
    EXPECT_EQ(log_.nullTasks, 1);
    if (c.heldBefore) {
      // The live output let go of the deck for the playback, kept the
      // driver, and came back primed.
      EXPECT_EQ(log_.started, 0);
      EXPECT_EQ(log_.stopped, 0);
      EXPECT_EQ(log_.driverGivenBack, std::vector<bool>{false});
      EXPECT_EQ(log_.primes, std::vector<bool>{true});
      EXPECT_TRUE(gDVDriverHeld);
    } else {
      EXPECT_EQ(log_.started, 1);
      EXPECT_EQ(log_.stopped, 1) << "the driver taken for the playback was not given back";
      EXPECT_FALSE(gDVDriverHeld);
      EXPECT_EQ(log_.outputStarts, 0);
    }
  }
}

TEST_F(ShellPrintToVideoTest, ADriverThatCannotBeTakenPlaysNothing) {
  Install(kDVFWNotInstalled, 0);
  harness_.ExpectErrorBox();
  CPrintToVideo print;
  int played = 0;
  EXPECT_EQ(print.Run([&] {
    ++played;
    return 0L;
  }),
            2);
  EXPECT_EQ(played, 0);
  // Stop is expected once even though start reported an error.
  EXPECT_EQ(log_.stopped, 1);
  EXPECT_FALSE(gDVDriverHeld);
}

}  // namespace
