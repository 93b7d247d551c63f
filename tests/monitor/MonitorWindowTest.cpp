// The monitor window in the program's window framework, off screen: made
// from the template InstallMonitorWindows gives the shell, sized for the
// video standard, and driven by scripted input and commands on a real
// composition (sources made by ffmpeg at test time).
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "MonitorWindowFixture.h"
#include "app/base/TransportCommands.h"
#include "monitor/MonitorPointer.h"

namespace {

class MonitorWindowTest : public monitortest::MonitorWindowFixture {
 protected:
  MonitorWindowTest() : MonitorWindowFixture("MonitorTest") {}
};

}  // namespace

TEST_F(MonitorWindowTest, TheShellsTemplateMakesAMonitorThatPlaysStepsAndMarks) {
  Row(1, "A0:30 T10/4 B0:30");
  Row(2, "A0:30 B0:30");
  ASSERT_NO_FATAL_FAILURE(OpenMonitorWindow());
  ui::PumpEvents();
  // The frame is sized for a client area of 642 x 390 (NTSC).
  CRect outerRect, expected(0, 0, 642, 390);
  frame_->GetWindowRect(&outerRect);
  AdjustWindowRectEx(&expected, 0x40CC0000, false, 0x140);
  EXPECT_EQ(outerRect.Width(), expected.Width());
  EXPECT_EQ(outerRect.Height(), expected.Height());
  ASSERT_NE(view_->Director(), nullptr);
  EXPECT_EQ(view_->Director()->Mode(), 1);

  CProgramMonitor* program = view_->Program();
  ASSERT_TRUE(program->BuildMovie(&root_, nullptr, 320, 240, kVideoScale, kFrame, 48000));
  // The wheel, turned toward the user by one notch, steps three frames on.
  ui_->Script().Wheel(view_, CPoint(100, 100), -120).Run();
  EXPECT_EQ(program->Info().GetCurrentFrame(), 3);
  // Mark in, two steps, mark out, back to the in mark.
  for (UINT command : {32822u, 32815u, 32815u, 32823u, 32817u})
    ASSERT_TRUE(view_->OnCmdMsg(command, CN_COMMAND, nullptr, nullptr)) << command;
  EXPECT_EQ(program->Info().MarkIn(), 3);
  EXPECT_EQ(program->Info().MarkOut(), 5);
  EXPECT_EQ(program->Info().GetCurrentFrame(), 3);
  // Play, then stop with a second transport command.
  view_->OnCmdMsg(32809, CN_COMMAND, nullptr, nullptr);
  EXPECT_TRUE(program->IsPlaying());
  view_->OnCmdMsg(32809, CN_COMMAND, nullptr, nullptr);
  EXPECT_FALSE(program->IsPlaying());
  // Trim mode and back by command.
  view_->OnCmdMsg(32866, CN_COMMAND, nullptr, nullptr);
  EXPECT_EQ(view_->Director()->Mode(), 2);
  view_->OnCmdMsg(32865, CN_COMMAND, nullptr, nullptr);
  EXPECT_EQ(view_->Director()->Mode(), 1);
}

// The window paces playback on a timer that runs only while a pane plays:
// at rest it wakes nobody, and the timer stops at the first tick after the
// play ends, each time.
TEST_F(MonitorWindowTest, OnlyAPlayingPaneKeepsATimerGoing) {
  Row(1, "A0:30 B0:30");
  ASSERT_NO_FATAL_FAILURE(OpenMonitorWindow());
  ui::PumpEvents();
  CProgramMonitor* program = view_->Program();
  ASSERT_TRUE(program->BuildMovie(&root_, nullptr, 320, 240, kVideoScale, kFrame, 48000));
  ui::FakeTimerService& timers = ui_->Timers();
  timers.Advance(50);
  const size_t atRest = timers.Running();
  for (int round = 0; round < 2; ++round) {
    view_->OnCmdMsg(32809, CN_COMMAND, nullptr, nullptr);
    ASSERT_TRUE(program->IsPlaying()) << round;
    EXPECT_EQ(timers.Running(), atRest + 1) << round;
    timers.Advance(30);
    EXPECT_EQ(timers.Running(), atRest + 1) << round << ": stopped while playing";
    view_->OnCmdMsg(32809, CN_COMMAND, nullptr, nullptr);
    ASSERT_FALSE(program->IsPlaying()) << round;
    timers.Advance(10);
    EXPECT_EQ(timers.Running(), atRest) << round << ": still going after the play";
  }
}

// The program pane shows the programme at the sequencer's time whoever
// moves it (an undo puts the time back with the flags the pane itself
// uses), only while it is on show, and its slider scrubs the sequencer's
// time: a press puts it there, a drag moves it, Escape puts it back.
TEST_F(MonitorWindowTest, TheProgramPaneFollowsTheSequencerAndItsSliderMovesIt) {
  Row(1, "A0:30 B0:30");
  MakeEditors();
  ASSERT_NO_FATAL_FAILURE(OpenMonitorWindow());
  ASSERT_NO_FATAL_FAILURE(ShowProgramme());
  CProgramMonitor* program = view_->Program();
  for (const short flags : {0, 1, 4}) {
    sequencer_->SetCurrentTime(20 + flags, flags);
    EXPECT_EQ(program->Info().GetCurrentFrame(), 20 + flags) << "flags " << flags;
  }
  // Hidden in trim mode, the pane stays; shown again, it catches up.
  ASSERT_TRUE(view_->OnCmdMsg(32866, CN_COMMAND, nullptr, nullptr));
  sequencer_->SetCurrentTime(50, 0);
  EXPECT_EQ(program->Info().GetCurrentFrame(), 24);
  ASSERT_TRUE(view_->OnCmdMsg(32865, CN_COMMAND, nullptr, nullptr));
  EXPECT_EQ(program->Info().GetCurrentFrame(), 50);

  // The slider's track: under the program picture (320, 21)-(640, 261).
  const int left = 326, width = 308, y = 21 + 240 + 14;
  auto at = [&](int frame) { return CPoint(left + width * frame / program->Info().Last(), y); };
  ui_->Script().Click(view_, CPoint(600, 8)).Run();  // the window made active
  ui_->Script().Press(view_, at(10)).Run();
  EXPECT_NEAR(sequencer_->GetCurrentTime(), 10, 1);
  ui_->Script().Move(view_, at(45)).Release(view_, at(45)).Run();
  EXPECT_NEAR(sequencer_->GetCurrentTime(), 45, 1);
  EXPECT_EQ(program->Info().GetCurrentFrame(), sequencer_->GetCurrentTime());
  ui_->Script().Press(view_, at(5)).Move(view_, at(30)).Key("Escape").Run();
  EXPECT_EQ(sequencer_->GetCurrentTime(), program->Info().GetCurrentFrame());
  EXPECT_NEAR(sequencer_->GetCurrentTime(), 45, 1) << "Escape did not put the time back";
  ui_->Script().Release(view_, at(30)).Run();
}

// The document keeps the project's sound rate as 16.16 fixed point; the
// programme's sound must play at the rate itself, whichever it is.
TEST(MonitorSoundRate, TheProjectsFixedPointRateIsPlayedAsSamplesASecond) {
  const struct {
    uint32_t kept;
    int32_t played;
  } cases[] = {{0x7D000000u, 32000}, {0xAC440000u, 44100}, {0xBB800000u, 48000}, {0, 48000}};
  for (const auto& c : cases) EXPECT_EQ(SoundRateOfProject(c.kept), c.played) << std::hex << c.kept;
}

// The source picture as a drag source: once the drag has begun the picture
// is framed in the highlight colour, until the drag is over.
TEST_F(MonitorWindowTest, ThePictureADragStartsFromIsHighlightedUntilTheDragEnds) {
  Row(1, "A0:30");
  ASSERT_NO_FATAL_FAILURE(OpenMonitorWindow());
  ui::PumpEvents();
  const CRect picture = view_->SourcePictureRect();
  ASSERT_FALSE(picture.IsRectEmpty());
  auto frameColour = [&] {
    const QImage shown = static_cast<QWidget*>(view_->GetSafeHwnd())->grab().toImage();
    // On the frame's middle ring, and just inside it.
    return std::make_pair(shown.pixel(picture.left + 2, picture.top + 40) & 0xFFFFFFu,
                          shown.pixel(picture.left + 5, picture.top + 40) & 0xFFFFFFu);
  };
  const COLORREF c = GetSysColor(COLOR_HIGHLIGHT);
  const uint32_t highlight = uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
  const auto before = frameColour();
  ASSERT_NE(before.first, highlight);
  {
    CMovieViewDropSource source(*view_, nullptr);
    EXPECT_FALSE(view_->IsDropHighlighted()) << "not before the drag has begun";
    source.GiveFeedback(DROPEFFECT_COPY);
    EXPECT_TRUE(view_->IsDropHighlighted());
    const auto during = frameColour();
    EXPECT_EQ(during.first, highlight);
    EXPECT_EQ(during.second, before.second) << "the frame is hollow";
  }
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  EXPECT_FALSE(view_->IsDropHighlighted());
  EXPECT_EQ(frameColour(), before);
}

// A click on a pane's picture makes that pane the active one, and the right
// button's menu is the pane's under the pointer: its Mark In marks that
// pane, whichever pane was active before.
TEST_F(MonitorWindowTest, APaneClickedOnIsTheActiveOneAndItsMenuMarksIt) {
  Row(1, "A0:30 B0:30");
  MakeEditors();
  ASSERT_NO_FATAL_FAILURE(OpenMonitorWindow());
  ASSERT_NO_FATAL_FAILURE(ShowProgramme());
  CMovieDisplay& panes = view_->Director()->MovieDisplay();
  sequencer_->SetCurrentTime(12, 0);
  view_->Program()->RefreshFromSequencer();
  // The program picture is (320, 21)-(640, 261), the source's left of it.
  ui_->Script().Click(view_, CPoint(600, 8)).Run();  // the window made active
  panes.ActivatePane(1, true);
  ui_->Script().Click(view_, CPoint(480, 140)).Run();
  EXPECT_EQ(panes.ActivePane(), 3);
  ui_->Script().Click(view_, CPoint(160, 140)).Run();
  EXPECT_EQ(panes.ActivePane(), 1);
  ui::ScriptedModalAnswers& answers = ui_->Answers();
  answers.AnswerMenu(32822);
  ui_->Script().Click(view_, CPoint(480, 140), ui::InputScript::Right).Run();
  ASSERT_EQ(answers.Remaining(), 0u) << "no menu opened";
  EXPECT_EQ(panes.ActivePane(), 3);
  EXPECT_EQ(view_->Program()->Info().MarkIn(), 12);
}

// What a press lands on in the monitor window, and the trim drags it begins,
// driven with points alone (no window): the window does what these say.
namespace {

// Panes of 320 x 240 (a 640 x 480 frame): the pictures from y 21 to 260,
// the sliders' tracks from y 271 (x 6..313 and 326..633), the transport
// buttons' first row from y 284 (the source's from x 6, the program's from
// x 445, 22 wide), the history box from (200, 285), the trim buttons below.
MonitorPressContext PressContext(int mode) {
  MonitorPressContext c;
  c.mode = mode;
  c.w = 320;
  c.h = 240;
  c.source = c.sourceMovie = c.programMovie = c.effectDisplay = c.trimDisplay = true;
  return c;
}

TEST(MonitorPointer, APressLandsOnWhatTheModeShowsThere) {
  struct Case {
    int mode;
    QPoint at;
    MonitorPress::Kind kind;
    int pane;
    long command;
  };
  const Case cases[] = {
      // The monitors: pictures, transport buttons, sliders, history.
      {1, {10, 30}, MonitorPress::kPicture, 1, 0},
      {1, {330, 259}, MonitorPress::kPicture, 3, 0},
      {1, {34, 285}, MonitorPress::kTransport, 1, kCmdPlay},
      {1, {446, 285}, MonitorPress::kTransport, 3, kCmdPaneSpecific},
      {1, {11, 312}, MonitorPress::kTransport, 1, kCmdLoop},
      {1, {100, 274}, MonitorPress::kPaneSlider, 1, 0},
      {1, {400, 268}, MonitorPress::kPaneSlider, 3, 0},
      {1, {250, 295}, MonitorPress::kHistory, 0, 0},
      {1, {700, 30}, MonitorPress::kNone, 0, 0},
      // Effect mode: the source pane beside the preview; the program's
      // buttons are not there.
      {3, {330, 30}, MonitorPress::kEffectPreview, 0, 0},
      {3, {10, 30}, MonitorPress::kNone, 0, 0},
      {3, {34, 285}, MonitorPress::kTransport, 1, kCmdPlay},
      {3, {446, 285}, MonitorPress::kNone, 0, 0},
      {3, {250, 295}, MonitorPress::kHistory, 0, 0},
      // Trim mode: its buttons, the outgoing (5) and incoming (4) sides.
      {2, {101, 299}, MonitorPress::kTrimButton, 0, 32855},
      {2, {100, 274}, MonitorPress::kTrimSlider, 5, 0},
      {2, {400, 274}, MonitorPress::kTrimSlider, 4, 0},
      {2, {10, 30}, MonitorPress::kTrimPicture, 5, 0},
      {2, {330, 30}, MonitorPress::kTrimPicture, 4, 0},
      {2, {34, 285}, MonitorPress::kNone, 0, 0},
      {2, {250, 295}, MonitorPress::kNone, 0, 0},
  };
  for (const Case& c : cases) {
    const MonitorPress press = MonitorPointer::PressAt(PressContext(c.mode), c.at);
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " at " << c.at.x() << "," << c.at.y());
    EXPECT_EQ(press.kind, c.kind);
    EXPECT_EQ(press.pane, c.pane);
    EXPECT_EQ(press.command, c.command);
  }
  // Where the press lies in the picture it landed on.
  EXPECT_EQ(MonitorPointer::PressAt(PressContext(3), {330, 30}).local, QPoint(10, 9));
  EXPECT_EQ(MonitorPointer::PressAt(PressContext(2), {330, 30}).local.x(), 10);
}

TEST(MonitorPointer, WhatIsNotThereTakesNoPress) {
  MonitorPressContext c = PressContext(1);
  c.source = c.sourceMovie = false;
  EXPECT_EQ(MonitorPointer::PressAt(c, {250, 295}).kind, MonitorPress::kNone);  // no history box
  EXPECT_EQ(MonitorPointer::PressAt(c, {100, 274}).kind, MonitorPress::kNone);  // no movie to scrub
  EXPECT_EQ(MonitorPointer::PressAt(c, {400, 274}).kind, MonitorPress::kPaneSlider);
  c = PressContext(2);
  c.trimDisplay = false;
  EXPECT_EQ(MonitorPointer::PressAt(c, {10, 30}).kind, MonitorPress::kNone);
  c = PressContext(3);
  c.effectDisplay = false;
  EXPECT_EQ(MonitorPointer::PressAt(c, {330, 30}).kind, MonitorPress::kNone);
}

TEST(MonitorPointer, ATrimDragFollowsThePointerFromWhereItBegan) {
  MonitorPointer pointer;
  EXPECT_EQ(pointer.DragPane(), 0);
  // A slider whose range is twice its track's width: two a pixel, from the
  // value it had at the press.
  pointer.BeginTrimSlider(4, 100, 50, -300, 316, 308);
  EXPECT_EQ(pointer.DragPane(), 4);
  EXPECT_TRUE(pointer.SliderDrag());
  EXPECT_EQ(pointer.SliderValueAt(100), 50);
  EXPECT_EQ(pointer.SliderValueAt(103), 56);
  EXPECT_EQ(pointer.SliderValueAt(90), 30);
  pointer.EndTrimDrag();
  EXPECT_EQ(pointer.DragPane(), 0);
  EXPECT_FALSE(pointer.SliderDrag());
  // A picture's drag counts x from the picture's left.
  pointer.BeginTrimPicture(4, 320);
  EXPECT_FALSE(pointer.SliderDrag());
  EXPECT_EQ(pointer.PictureX(335), 15);
}

}  // namespace
