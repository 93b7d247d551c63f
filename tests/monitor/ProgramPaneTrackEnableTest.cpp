// The program pane shows what a track switched off for a moment holds once
// it is on again: the render track is off while a render places its clip
// there, and is switched on again without a notice to the pane.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <filesystem>

#include "../media/movie/CompositionFixture.h"
#include "model/NLTrack.h"
#include "monitor/MonitorPanes.h"
#include "movie/DVCodecComponents.h"
#include "support/TestPaths.h"

namespace {

class ProgramPaneTrackEnableTest : public compositiontest::CompositionFixture {
 protected:
  void SetUp() override {
    CompositionFixture::SetUp();
    movie::RegisterCodecFrameDecoders();
    playback_.threading = movie::MovieController::Threading::Inline;
  }
  QImage PictureAt(CProgramMonitor& program, int32_t frame) {
    program.GoToFrame(frame + 1, false, false);
    program.GoToFrame(frame, false, false);
    return program.Playing()->Picture().Image();
  }
  PanePlayback playback_;
};

}  // namespace

TEST_F(ProgramPaneTrackEnableTest, ATrackSwitchedOnAgainShowsInThePane) {
  Row(1, "A0:30");
  Row(1, "B0:30");  // over the first: what the render made
  CProgramMonitor shown(playback_);
  ASSERT_TRUE(shown.BuildMovie(&root_, nullptr, 64, 48, kVideoScale, kFrame, 48000));
  const QImage rendered = PictureAt(shown, 5);

  // Built while the render track is off: the pane shows the track below.
  root_.SetTrackFlag(2, kTrackEnabled, false);
  CProgramMonitor program(playback_);
  ASSERT_TRUE(program.BuildMovie(&root_, nullptr, 64, 48, kVideoScale, kFrame, 48000));
  const QImage below = PictureAt(program, 5);
  ASSERT_FALSE(rendered.isNull());
  EXPECT_NE(below, rendered);

  // On again, as the render leaves it: the frame shown next has it, the
  // pane's current one too.
  root_.SetTrackFlag(2, kTrackEnabled, true);
  program.GoToFrame(5, false, false);
  EXPECT_EQ(program.Playing()->Picture().Image(), rendered);
  std::filesystem::create_directories(testsupport::ArtifactDir());
  EXPECT_TRUE(program.Playing()->Picture().Image().save(QString(testsupport::ArtifactDir()) +
                                                        "/program-pane-track-on-again.png"));
  EXPECT_EQ(PictureAt(program, 5), rendered);
  root_.SetTrackFlag(2, kTrackEnabled, false);
  EXPECT_EQ(PictureAt(program, 5), below);
}
