// The monitor window in the program's window framework, off screen: made
// from the template InstallMonitorWindows gives the shell, sized for the
// video standard, and driven by scripted input and commands on a real
// composition (sources made by ffmpeg at test time).
#include <gtest/gtest.h>

#include "../media/CompositionFixture.h"
#include "app/ShellDirectors.h"
#include "monitor/MonitorWindow.h"
#include "ui/CDocument.h"
#include "ui/CWinApp.h"
#include "ui/UiApplication.h"
#include "ui/testing/UiTestApp.h"
#define TimeValue MovieTime
#include "movie/DVCodecComponents.h"
#undef TimeValue

namespace {

class MonitorWindowTest : public compositiontest::CompositionFixture {
 protected:
  void SetUp() override {
    CompositionFixture::SetUp();
    ui_ = &ui::UiTestApp::Get(MQ_APP_DIR);
    ui_->Reset();
    movie::RegisterDVCodecComponents();
    movie::RegisterCodecFrameDecoders();
    main_ = new CMDIFrameWnd();
    ASSERT_TRUE(main_->LoadFrame(128));
    app_.m_pMainWnd = main_;
  }
  void TearDown() override {
    if (frame_) frame_->DestroyWindow();
    if (app_.m_pMainWnd) app_.m_pMainWnd->DestroyWindow();
    ui::PumpEvents();
    ui_->Reset();
    CompositionFixture::TearDown();
  }
  ui::UiTestApp* ui_ = nullptr;
  CWinApp app_{"MonitorTest"};
  CMDIFrameWnd* main_ = nullptr;
  CFrameWnd* frame_ = nullptr;
};

}  // namespace

TEST_F(MonitorWindowTest, TheShellsTemplateMakesAMonitorThatPlaysStepsAndMarks) {
  Row(1, "A0:30 T10/4 B0:30");
  Row(2, "A0:30 B0:30");
  InstallMonitorWindows();
  std::unique_ptr<CMultiDocTemplate> tmpl(GetShellWindowMakers().monitorTemplate());
  CDocument doc;
  frame_ = tmpl->CreateNewFrame(&doc, nullptr);
  ASSERT_NE(frame_, nullptr);
  tmpl->InitialUpdateFrame(frame_, &doc, true);
  auto* view = dynamic_cast<CMonitorView*>(frame_->GetActiveView());
  ASSERT_NE(view, nullptr);
  ui::PumpEvents();
  // The frame is sized for a client area of 642 x 390 (NTSC).
  CRect outerRect, expected(0, 0, 642, 390);
  frame_->GetWindowRect(&outerRect);
  AdjustWindowRectEx(&expected, 0x40CC0000, false, 0x140);
  EXPECT_EQ(outerRect.Width(), expected.Width());
  EXPECT_EQ(outerRect.Height(), expected.Height());
  ASSERT_NE(view->Director(), nullptr);
  EXPECT_EQ(view->Director()->Mode(), 1);

  CProgramMonitor* program = view->Program();
  ASSERT_TRUE(program->BuildMovie(&root_, nullptr, 320, 240, kVideoScale, kFrame, 48000));
  // The wheel, turned toward the user by one notch, steps three frames on.
  ui_->Script().Wheel(view, CPoint(100, 100), -120).Run();
  EXPECT_EQ(program->Info().GetCurrentFrame(), 3);
  // Mark in, two steps, mark out, back to the in mark.
  for (UINT command : {32822u, 32815u, 32815u, 32823u, 32817u})
    ASSERT_TRUE(view->OnCmdMsg(command, CN_COMMAND, nullptr, nullptr)) << command;
  EXPECT_EQ(program->Info().MarkIn(), 3);
  EXPECT_EQ(program->Info().MarkOut(), 5);
  EXPECT_EQ(program->Info().GetCurrentFrame(), 3);
  // Play, then stop with a second transport command.
  view->OnCmdMsg(32809, CN_COMMAND, nullptr, nullptr);
  EXPECT_TRUE(program->IsPlaying());
  view->OnCmdMsg(32809, CN_COMMAND, nullptr, nullptr);
  EXPECT_FALSE(program->IsPlaying());
  // Trim mode and back by command.
  view->OnCmdMsg(32866, CN_COMMAND, nullptr, nullptr);
  EXPECT_EQ(view->Director()->Mode(), 2);
  view->OnCmdMsg(32865, CN_COMMAND, nullptr, nullptr);
  EXPECT_EQ(view->Director()->Mode(), 1);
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
