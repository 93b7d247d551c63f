// The movie-controller holder against a controller of the test's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CMovieControllerInfo.h"
#include "foundation/Failure.h"

namespace {

// Runs CMovieControllerInfo against a fake port that writes chosen calls down as text, so a test
// can compare both the calls and their order. Queries and some setters answer without a log entry,
// which keeps the expected lists short. The port is installed globally before a test body runs,
// and a holder still calls it while being destroyed, so holders must go before the port is taken
// away.
class FakePort : public MovieControllerPort {
 public:
  ControllerRef NewController(MovieRef, CWnd*, CPoint, uint32_t f) override {
    calls.push_back("new " + std::to_string(f));
    // The address of a plain int serves as the handle; it has to be non-null and is not read as a
    // controller.
    return &controller;
  }
  void DisposeController(ControllerRef) override { calls.push_back("dispose"); }
  long SetMovie(ControllerRef, MovieRef m, CWnd*, CPoint) override {
    calls.push_back(m ? "set movie" : "detach");
    return 0;
  }
  long SetVisible(ControllerRef, bool v) override {
    calls.push_back(v ? "visible" : "hidden");
    return 0;
  }
  long SetBounds(ControllerRef, const CRect&) override { return 0; }
  long GetFlags(ControllerRef, uint32_t* f) override {
    *f = flags;
    return 0;
  }
  long SetFlags(ControllerRef, uint32_t f) override {
    flags = f;
    return 0;
  }
  long DoAction(ControllerRef, int action, intptr_t param) override {
    // The parameter is the address that receives the rate. Returning here keeps rate queries out
    // of the log.
    if (action == kMCActionGetPlayRate) {
      *reinterpret_cast<int32_t*>(param) = rate;
      return 0;
    }
    if (action == kMCActionPlay) rate = int32_t(param);
    calls.push_back("action " + std::to_string(action) + ":" + std::to_string(param));
    return 0;
  }
  long MovieChanged(ControllerRef, MovieRef) override { return 0; }
  long Idle(ControllerRef) override { return 0; }
  bool IsPlayerEvent(ControllerRef, const MSG&) override { return true; }
  int32_t Duration(MovieRef) override { return 600; }
  int32_t CurrentTime(MovieRef) override { return 0; }
  CRect MovieBox(MovieRef) override { return CRect(0, 0, 320, 240); }
  void SetActive(MovieRef, bool) override {}
  long Preroll(MovieRef, int32_t, int32_t) override { return prerollAnswer; }
  long KeepInMemory(MovieRef, int32_t start, int32_t length, bool keep) override {
    // The log shows start and length, not start and end.
    calls.push_back(std::string(keep ? "keep " : "release ") + std::to_string(start) + "+" +
                    std::to_string(length));
    return 0;
  }

  int controller = 0;
  int movie = 0;
  uint32_t flags = 0;
  int32_t rate = 0;
  long prerollAnswer = 0;
  std::vector<std::string> calls;
};

class MovieControllerHolderTest : public ::testing::Test {
 protected:
  void SetUp() override { SetMovieControllerPort(&port); }
  // The port is a member of the fixture, so the global pointer must be cleared before the fixture
  // is destroyed.
  void TearDown() override { SetMovieControllerPort(nullptr); }
  FakePort port;
};

TEST_F(MovieControllerHolderTest, AHiddenControllerIsMadeOnceAndNeverLoops) {
  {
    CMovieControllerInfo holder;
    holder.SetMovie(&port.movie, false);
    EXPECT_EQ(port.calls, (std::vector<std::string>{"new 9", "hidden", "action 21:0"}));
    EXPECT_EQ(port.flags & kMCFlagHidden, kMCFlagHidden);
    port.calls.clear();
    // The second movie reuses the controller: the old movie is detached first and no "new"
    // appears.
    holder.SetMovie(&port.movie, true);
    EXPECT_EQ(port.calls, (std::vector<std::string>{"detach", "set movie"}));
    port.calls.clear();
  }
  // The movie comes off before the controller is disposed of.
  EXPECT_EQ(port.calls, (std::vector<std::string>{"detach", "dispose"}));
  SetMovieControllerPort(nullptr);
  CMovieControllerInfo orphan;
  EXPECT_THROW(orphan.SetMovie(&port.movie, true), CTCLException);
}

TEST_F(MovieControllerHolderTest, KeptRangesAreClampedToTheMovie) {
  CMovieControllerInfo holder;
  holder.SetMovie(&port.movie, true);
  port.calls.clear();
  // With a duration of 600, the range -5 to 700 becomes 0 to 600.
  holder.KeepRangeInMemory(-5, 700);
  EXPECT_EQ(holder.KeptStart(), 0);
  EXPECT_EQ(holder.KeptEnd(), 600);
  holder.KeepRangeInMemory(100, 200);  // inside: nothing
  holder.KeepRangeInMemory(500, 900);  // inside once clamped: nothing
  EXPECT_EQ(port.calls, (std::vector<std::string>{"keep 0+600"}));
  holder.ClearMovie();
  EXPECT_EQ(port.calls.back(), "release 0+600");
}

TEST_F(MovieControllerHolderTest, PlayAcceptsAShortPrerollAndStopEndsIt) {
  CMovieControllerInfo holder;
  holder.SetMovie(&port.movie, true);
  port.calls.clear();
  // Play goes on after this preroll result, while the -50 further down makes it throw.
  port.prerollAnswer = -108;
  holder.Play(true, false);
  EXPECT_TRUE(holder.IsPlaying());
  // The rate is 16.16 fixed point, so 65536 is normal speed.
  EXPECT_EQ(port.calls,
            (std::vector<std::string>{"action 21:1", "action 34:0", "action 8:65536"}));
  port.calls.clear();
  holder.Stop();
  EXPECT_FALSE(holder.IsPlaying());
  // Stop sets the rate to zero first, then turns action 21, which Play had set to 1, back to 0.
  EXPECT_EQ(port.calls, (std::vector<std::string>{"action 8:0", "action 21:0"}));
  port.prerollAnswer = -50;
  EXPECT_THROW(holder.Play(false, true), CTCLException);
}

}  // namespace
