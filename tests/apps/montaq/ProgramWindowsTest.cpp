// The program gives the shell the windows built above it: every project gets
// its project window, and the export of edit decision lists is on offer.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "app/CaptureCommand.h"
#include "app/MonitorHooks.h"
#include "app/ShellDirectors.h"
#include "capture/NLCaptureServices.h"
#include "sequencer/CSequencerWindow.h"
#include "sequencer/CTrimClipTask.h"
#include "startup/ProgramWindows.h"

TEST(ProgramWindows, TheShellMakesProjectWindowsAndExportsEditLists) {
  // The controls director makes its window when it is made.
  static int argc = 1;
  static char name[] = "montaq_startup_tests";
  static char* argv[] = {name, nullptr};
  std::unique_ptr<QApplication> app;
  if (!QCoreApplication::instance()) app = std::make_unique<QApplication>(argc, argv);
  SetShellWindowMakers({});
  montaq::InstallProgramWindows();
  const ShellWindowMakers& makers = GetShellWindowMakers();
  EXPECT_TRUE(makers.projectDocument) << "no project could be made";
  EXPECT_TRUE(makers.projectFrame) << "projects would open in the shell's plain frame";
  EXPECT_TRUE(makers.sequencerTemplate) << "no timeline";
  EXPECT_TRUE(makers.monitorTemplate) << "no monitors";
  ASSERT_TRUE(makers.director);
  EXPECT_TRUE(makers.director(ToolWindow::Controls)->IsAvailable()) << "no controls window";
  EXPECT_TRUE(makers.director(ToolWindow::Effects)->IsAvailable()) << "no effects window";
  EXPECT_TRUE(makers.director(ToolWindow::SoundMonitor)->IsAvailable()) << "no sound monitor";
  EXPECT_TRUE(makers.exportEditList) << "the export command would stay disabled";
  EXPECT_TRUE(GetCaptureCommand()) << "the capture command would stay disabled";
  EXPECT_TRUE(capture::GetSelectedClipsSource()) << "a batch of the selected clips would be empty";
  EXPECT_TRUE(GetMonitorHooks().stopPlayback) << "a document could not stop its monitor";
  EXPECT_TRUE(GetMonitorHooks().showSourceClips) << "clips would never reach the source pane";
  // The timeline's drags see the monitor's display: the movie display
  // while the document has no monitor window.
  ASSERT_TRUE(seq::GetSequencerMonitorLinkMaker()) << "timeline presses would never see trim mode";
  seq::SequencerMonitorLink link = seq::GetSequencerMonitorLinkMaker()(nullptr);
  ASSERT_NE(link.trimPreview, nullptr);
  EXPECT_EQ(link.trimPreview->GetMonitorMode(), 1);
  ASSERT_TRUE(link.compositionMovie) << "waveforms would never find the program's sound";
  EXPECT_EQ(link.compositionMovie(), nullptr);
  ASSERT_TRUE(link.audioScrub) << "the ruler could never scrub the program's sound";
  EXPECT_EQ(link.audioScrub(), nullptr);  // no monitor: the ruler drags the time
  ASSERT_TRUE(link.monitorDirector) << "the ribbon's display buttons would not follow the monitor";
  EXPECT_EQ(link.monitorDirector(), nullptr);
  SetShellWindowMakers({});
  SetMonitorHooks({});
  SetCaptureCommand({});
  seq::SetSequencerMonitorLinkMaker({});
  capture::SetSelectedClipsSource({});
}
