// The movie pane's rules against a scripted controller: frames and time,
// marks, transport, stepping (with sound, against a controller that never
// stops), the wheel, the slider and the readouts.
#include <gtest/gtest.h>

#include <vector>

#include "monitor/CMovieMonitor.h"

namespace {

// A controller whose time moves only when told; `stops` false makes one
// that never stops by itself.
class ScriptedController final : public PaneController {
 public:
  int32_t Time() override { return time; }
  void GoToTime(int32_t t) override { time = t; }
  void SetSelection(int32_t s, int32_t d) override { selStart = s, selDuration = d; }
  void GetSelection(int32_t* s, int32_t* d) override { *s = selStart, *d = selDuration; }
  void SetPlaySelectionOnly(bool only) override { selectionOnly = only; }
  void SetLooping(bool l) override { loop = l; }
  bool Play(double r) override {
    rate = r;
    if (r != 0) plays.push_back(r);
    return true;
  }
  double Rate() override { return rate; }
  void Idle() override {
    ++idles;
    if (!stops || rate == 0) return;
    time += rate > 0 ? 100 : -100;
    if (rate > 0 && time >= selStart + selDuration) rate = 0;
    if (rate < 0 && time <= selStart) rate = 0;
  }
  int32_t time = 0, selStart = 0, selDuration = 0;
  bool selectionOnly = false, loop = false, stops = true;
  double rate = 0;
  int idles = 0;
  std::vector<double> plays;
};

class Pane final : public CMovieMonitor {
 public:
  Pane() : CMovieMonitor(1) { listener.AddDependency(this); }
  struct Listener final : CCollaborator {
    void OnProviderChange(CCollaborator*, long reason, void* info) override {
      // The frame of a frame notice, the mark in of a marks notice, 0 for others.
      int32_t value = 0;
      if (const PaneMarksNotice* marks = NoticePayload<kNoticePaneMarks, kNoticeSliderMarks>(reason, info))
        value = marks->in;
      else if (const PaneFrameNotice* frame = NoticePayload<kNoticePaneFrame, kNoticeSliderFrame,
                                                            kNoticeSourceMovieShown, kNoticePlayingFrame>(
                   reason, info))
        value = frame->frame;
      notices.push_back({reason, value});
    }
    std::vector<std::pair<long, int32_t>> notices;
  } listener;
  bool shift = false;
  bool ShiftHeld() const override { return shift; }
  // The print-to-tape dialog's answer, the ranges it was asked about and
  // the ranges printed.
  bool confirm = false;
  std::vector<std::pair<int32_t, int32_t>> asked, printed;
  bool ConfirmPrintToTape(int32_t from, int32_t to, bool* record) override {
    asked.push_back({from, to});
    *record = true;
    return confirm;
  }
  bool PrintToVideo(int32_t from, int32_t to, int) override {
    printed.push_back({from, to});
    return true;
  }
};

// 100 units a frame, frames 0..99.
struct Rig {
  Rig() { pane.SetMovie(&controller, 100, 0, 99); }
  ScriptedController controller;
  Pane pane;
};

}  // namespace

TEST(MovieInfo, FramesAndTimesConvertWithHalvesRoundingUpAndUnsetStaysUnset) {
  CMovieInfo info;
  ScriptedController c;
  ASSERT_TRUE(info.SetMovie(&c, 100, 10, 50));
  struct {
    int32_t time, frame;
  } cases[] = {{0, 10}, {49, 10}, {50, 11}, {149, 11}, {150, 12}, {-1, -1}};
  for (auto k : cases) EXPECT_EQ(info.MovieInfoTimeToFrame(k.time), k.frame) << k.time;
  EXPECT_EQ(info.MovieInfoFrameToTime(12), 200);
  EXPECT_EQ(info.MovieInfoFrameToTime(-1), -1);
  EXPECT_EQ(info.MovieInfoClampFrame(-1), -1);
  EXPECT_EQ(info.MovieInfoClampFrame(3), 10);
  EXPECT_EQ(info.MovieInfoClampFrame(70), 50);
  info.SetPlaySelection(12, 60);
  EXPECT_EQ(c.selStart, 200);
  EXPECT_EQ(c.selDuration, 3800);
  // A movie with no units per frame is refused rather than divided by.
  EXPECT_FALSE(info.SetMovie(&c, 0, 0, 10));
}

TEST(MovieInfo, AFrameRateOfZeroIsRefusedNeverDividedBy) {
  struct {
    int32_t scale, num, den;
    bool ok;
    int32_t upf, newScale;
  } cases[] = {
      {600, 2997, 100, true, 100, 2997}, {600, 25, 1, true, 24, 0}, {600, 0, 1, false, 0, 0},
      {600, 25, 0, false, 0, 0},         {600, 1, 2, true, 600, 0}, {10, 30, 1, true, 1, 0},
  };
  for (auto k : cases) {
    int32_t upf = 0, newScale = 0;
    EXPECT_EQ(UnitsPerFrameFor(k.scale, k.num, k.den, &upf, &newScale), k.ok) << k.num << "/" << k.den;
    if (k.ok) {
      EXPECT_EQ(upf, k.upf);
      EXPECT_EQ(newScale, k.newScale);
    }
  }
}

TEST(MoviePane, MarkCommandsKeepInBeforeOutInsideTheRange) {
  struct Case {
    int32_t here, in, out;
    long command;
    int32_t wantIn, wantOut;
  } cases[] = {
      {99, -1, -1, kCmdMarkIn, 98, -1},   // at the last frame: last - 1
      {40, -1, 40, kCmdMarkIn, 40, 41},   // out equal: moved after
      {40, -1, 30, kCmdMarkIn, 40, -1},   // out before: cleared
      {0, -1, -1, kCmdMarkOut, -1, 1},    // at the first frame: first + 1
      {30, 30, -1, kCmdMarkOut, 29, 30},  // in equal: moved before
      {30, 40, -1, kCmdMarkOut, -1, 30},  // in after: cleared
      {30, 10, 20, kCmdClearIn, -1, 20},   {30, 10, 20, kCmdClearOut, 10, -1},
      {30, 10, 20, kCmdClearMarks, -1, -1},
  };
  for (const auto& k : cases) {
    Rig rig;
    rig.pane.GoToFrame(k.here, false, false);
    rig.pane.SetMarks(k.in, k.out, 0, false, false);
    rig.pane.listener.notices.clear();
    EXPECT_TRUE(rig.pane.DoPaneCommand(k.command));
    EXPECT_EQ(rig.pane.Info().MarkIn(), k.wantIn) << k.command << " at " << k.here;
    EXPECT_EQ(rig.pane.Info().MarkOut(), k.wantOut) << k.command << " at " << k.here;
    ASSERT_EQ(rig.pane.listener.notices.size(), 1u);
    EXPECT_EQ(rig.pane.listener.notices[0], (std::pair<long, int32_t>{kNoticePaneMarks, k.wantIn}));
  }
}

TEST(MoviePane, TransportPlaysTheRightRangeAndASecondCommandOnlyStops) {
  Rig rig;
  rig.pane.GoToFrame(99, false, false);
  rig.pane.DoTransportCommand(kCmdPlay);  // at the last frame: from the first
  EXPECT_TRUE(rig.pane.IsPlaying());
  EXPECT_EQ(rig.controller.time, 0);
  EXPECT_FALSE(rig.controller.selectionOnly);
  EXPECT_EQ(rig.pane.CheckedTransportButton(), 2);
  rig.controller.time = 1249;
  rig.pane.DoTransportCommand(kCmdPlayInToOut);  // only stops, on a whole frame
  EXPECT_FALSE(rig.pane.IsPlaying());
  EXPECT_EQ(rig.controller.rate, 0);
  EXPECT_EQ(rig.controller.time, 1200);
  EXPECT_EQ(rig.pane.CheckedTransportButton(), 0);

  rig.pane.SetMarks(20, 30, 0, false, false);
  rig.pane.GoToFrame(50, false, false);
  rig.pane.DoTransportCommand(kCmdPlayToNextMark);  // beyond both marks: to the last
  EXPECT_TRUE(rig.controller.selectionOnly);
  EXPECT_EQ(rig.controller.selStart, 5000);
  EXPECT_EQ(rig.controller.selDuration, 4900);
  rig.pane.Stop(false);
  rig.pane.DoTransportCommand(kCmdPlayInToOut);
  EXPECT_EQ(rig.controller.selStart, 2000);
  EXPECT_EQ(rig.controller.selDuration, 1000);
  // The controller reached the end: the idle action stops the pane.
  rig.controller.rate = 0;
  rig.pane.UpdateWhilePlaying();
  EXPECT_FALSE(rig.pane.IsPlaying());
}

// Shift with a transport command prints its range to tape as the menu's
// print to tape does: the dialog asks first, and a cancel prints nothing;
// the pane does not play either way.
TEST(MoviePane, ShiftPlayAsksThePrintToTapeDialogBeforePrinting) {
  const struct {
    long command;
    bool confirm;
    std::pair<int32_t, int32_t> range;
  } cases[] = {{kCmdPlay, true, {-1, -1}},
               {kCmdPlay, false, {-1, -1}},
               {kCmdPlayInToOut, true, {20, 30}},
               {kCmdPlayToNextMark, false, {5, 20}}};
  for (const auto& k : cases) {
    Rig rig;
    rig.pane.SetMarks(20, 30, 0, false, false);
    rig.pane.GoToFrame(5, false, false);
    rig.pane.shift = true;
    rig.pane.confirm = k.confirm;
    rig.pane.DoTransportCommand(k.command);
    ASSERT_EQ(rig.pane.asked.size(), 1u) << k.command;
    EXPECT_EQ(rig.pane.asked[0], k.range) << k.command;
    EXPECT_EQ(rig.pane.printed.size(), k.confirm ? 1u : 0u) << k.command;
    if (k.confirm) {
      EXPECT_EQ(rig.pane.printed[0], k.range) << k.command;
    }
    EXPECT_FALSE(rig.pane.IsPlaying());
    EXPECT_TRUE(rig.controller.plays.empty());
    EXPECT_EQ(rig.pane.CheckedTransportButton(), 0);
  }
}

TEST(MoviePane, SteppingWithSoundEndsAtTheSelectionOrAfterTheLimit) {
  sys::SimClock clock(1);
  sys::SetClock(&clock);
  for (bool stops : {true, false}) {
    Rig rig;
    rig.controller.stops = stops;
    rig.pane.SetStepWithSound(1);
    rig.pane.GoToFrame(50, false, false);
    rig.controller.SetSelection(700, 300);
    rig.pane.Step(1);
    EXPECT_EQ(rig.controller.rate, 0) << stops;
    EXPECT_EQ(rig.controller.plays, std::vector<double>{1.0});
    EXPECT_EQ(rig.controller.time, 5100);  // on the target at the end
    EXPECT_EQ(rig.controller.selStart, 700);  // the selection given back
    EXPECT_EQ(rig.controller.selDuration, 300);
    if (stops) {
      EXPECT_LE(rig.controller.idles, 3);
    }
    rig.pane.Step(-1);
    EXPECT_EQ(rig.controller.plays.back(), -1.0);
    EXPECT_EQ(rig.controller.time, 5000);
  }
  sys::ResetClock();
}

TEST(MoviePane, StepsAndTheWheelStayInsideTheRangeAndStepToTheSameFrameSaysNothing) {
  Rig rig;
  rig.pane.Step(-1);
  EXPECT_TRUE(rig.pane.listener.notices.empty());
  struct {
    int delta, lines;
    bool shift;
    int32_t from, want;
  } cases[] = {{-120, 3, false, 10, 13}, {120, 3, false, 10, 7}, {-120, 1, true, 10, 20},
               {120, -1, false, 50, 40}, {-120, -1, false, 50, 60}, {-120, 0, false, 10, 10},
               {-120, 3, false, 98, 99}};
  for (auto k : cases) {
    rig.pane.GoToFrame(k.from, false, false);
    rig.pane.OnWheel(k.delta, k.lines, k.shift);
    EXPECT_EQ(rig.pane.Info().GetCurrentFrame(), k.want) << k.delta << " " << k.lines;
  }
}

TEST(MoviePane, ASliderDragMovesAndACancelPutsFrameAndMarksBack) {
  Rig rig;
  rig.pane.GoToFrame(10, false, false);
  rig.pane.SetMarks(5, 20, 0, false, false);
  rig.pane.OnSlider(kSliderDragStart, 0);
  rig.pane.OnSlider(kSliderMoveBoth, 40, 35, 120);
  EXPECT_EQ(rig.pane.Info().GetCurrentFrame(), 40);
  EXPECT_EQ(rig.pane.Info().MarkOut(), 99);  // clamped to the range
  rig.pane.OnSlider(kSliderDragCancel, kSliderMoveBoth);
  EXPECT_EQ(rig.pane.Info().GetCurrentFrame(), 10);
  EXPECT_EQ(rig.pane.Info().MarkIn(), 5);
  EXPECT_EQ(rig.pane.Info().MarkOut(), 20);
}

TEST(MoviePane, ATypedDurationSetsTheMarksFromWhatIsSet) {
  struct {
    int32_t in, out, here, d, wantIn, wantOut;
  } cases[] = {{10, -1, 0, 5, 10, 15}, {-1, 30, 0, 5, 25, 30}, {-1, -1, 40, 5, 40, 45},
               {-1, -1, 99, 5, 98, 99}, {-1, -1, 0, 0, 0, 1}};
  for (auto k : cases) {
    Rig rig;
    rig.pane.GoToFrame(k.here, false, false);
    rig.pane.SetMarks(k.in, k.out, 0, false, false);
    rig.pane.OnReadoutCommitted(false, k.d);
    EXPECT_EQ(rig.pane.Info().MarkIn(), k.wantIn);
    EXPECT_EQ(rig.pane.Info().MarkOut(), k.wantOut);
    EXPECT_EQ(rig.pane.DurationReadout(), k.wantOut - k.wantIn);
  }
}
