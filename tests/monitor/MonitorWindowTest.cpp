// The monitor window in the program's window framework, off screen: made
// from the template InstallMonitorWindows gives the shell, sized for the
// video standard, and driven by scripted input and commands on a real
// composition (sources made by ffmpeg at test time).
#include <gtest/gtest.h>

#include "MonitorWindowFixture.h"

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

// The document keeps the project's sound rate as 16.16 fixed point; the
// programme's sound must play at the rate itself, whichever it is.
TEST(MonitorSoundRate, TheProjectsFixedPointRateIsPlayedAsSamplesASecond) {
  const struct {
    uint32_t kept;
    int32_t played;
  } cases[] = {{0x7D000000u, 32000}, {0xAC440000u, 44100}, {0xBB800000u, 48000}, {0, 48000}};
  for (const auto& c : cases) EXPECT_EQ(SoundRateOfProject(c.kept), c.played) << std::hex << c.kept;
}
