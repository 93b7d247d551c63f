// The program and source panes on a real composition (source movies made
// by ffmpeg at test time): playback on virtual time draws the frame the
// clock calls for with the composition's sound, and the monitor window's
// picture in each mode is written to the artifacts folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <cstdlib>
#include <QImage>
#include <filesystem>

#include "../media/movie/CompositionFixture.h"
#include "app/ShellDirectors.h"
#include "editing/NLSequencer.h"
#include "model/SequencerNotices.h"
#include "monitor/MonitorWindow.h"
#include "movie/DVCodecComponents.h"
#include "support/TestPaths.h"

namespace {

struct Heard final : movie::PlaybackSoundOut {
  void Queue(const int16_t* samples, size_t frames, int32_t) override {
    for (size_t i = 0; i < frames * 2; ++i) peak = std::max<int>(peak, std::abs(samples[i]));
    total += frames;
  }
  void Flush() override {}
  int peak = 0;
  size_t total = 0;
};

class ProgramMonitorTest : public compositiontest::CompositionFixture {
 protected:
  void SetUp() override {
    CompositionFixture::SetUp();
    movie::RegisterDVCodecComponents();
    movie::RegisterCodecFrameDecoders();
    playback_.clock = &clock_;
    playback_.sound = &heard_;
    playback_.threading = movie::MovieController::Threading::Inline;
  }
  sys::SimClock clock_{0};
  Heard heard_;
  PanePlayback playback_;
};

// Text needs the application's fonts: an off-screen application when the
// test program has none.
void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "monitor_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

void Save(const QImage& image, const std::string& name) {
  std::filesystem::create_directories(testsupport::ArtifactDir());
  EXPECT_TRUE(
      image.save(QString::fromStdString(std::string(testsupport::ArtifactDir()) + "/" + name)));
}

}  // namespace

TEST_F(ProgramMonitorTest, PlayingTheProgramDrawsTheFrameOfEachTickWithItsSound) {
  Row(1, "A0:30 T10/4 B0:30");
  Row(2, "A0:30 B0:30");
  CProgramMonitor program(playback_);
  ASSERT_TRUE(program.BuildMovie(&root_, nullptr, 160, 120, kVideoScale, kFrame, 48000));
  EXPECT_EQ(program.Info().First(), 0);
  EXPECT_EQ(program.Info().Last(), root_.GetLengthCount()) << "the pane runs to the end";

  // Frame by frame: the picture of each step differs from the one before.
  std::vector<QImage> pictures;
  for (int f = 0; f < 3; ++f) {
    program.GoToFrame(f, false, false);
    pictures.push_back(program.Playing()->Picture().Image());
  }
  EXPECT_NE(pictures[0], pictures[1]);
  EXPECT_NE(pictures[1], pictures[2]);

  program.GoToFrame(0, false, false);
  program.DoTransportCommand(kCmdPlay);
  ASSERT_TRUE(program.IsPlaying());
  struct {
    uint64_t ms;
    int32_t frame;
  } ticks[] = {{0, 0}, {33, 0}, {34, 1}, {500, 15}, {1000, 30}};
  auto& controller = program.Playing()->Controller();
  for (auto t : ticks) {
    // The interface thread's idle time comes every 10 ms.
    while (clock_.Now() + 10 < t.ms) {
      clock_.Advance(10);
      controller.Idle();
    }
    clock_.Advance(t.ms - clock_.Now());
    controller.Idle();
    program.UpdateWhilePlaying();
    EXPECT_EQ(program.Info().GetCurrentFrame(), t.frame) << t.ms;
  }
  EXPECT_GT(heard_.peak, 1000);  // the square wave is heard
  EXPECT_GE(heard_.total, 48000u * 29 / 30);
  // The end of the programme stops the pane there, past its last frame.
  for (int i = 0; i < 1000 && program.IsPlaying(); ++i) {
    clock_.Advance(10);
    controller.Idle();
    program.UpdateWhilePlaying();
  }
  EXPECT_FALSE(program.IsPlaying());
  EXPECT_EQ(program.Info().GetCurrentFrame(), program.Info().Last());
  EXPECT_EQ(controller.DroppedFrames(), 0u);
}

// What the sequencer told its dependents while the program pane played.
class SequencerNoticeLog final : public CCollaborator {
 public:
  explicit SequencerNoticeLog(NLSequencer* s) : sequencer(s) { AddDependency(s); }
  ~SequencerNoticeLog() override {
    if (sequencer) RemoveDependency(sequencer);
  }
  void OnProviderChange(CCollaborator*, long reason, void*) override {
    if (reason == kNoticeBeginPlayback) log.push_back("begin");
    if (reason == kNoticeEndPlayback) log.push_back("end");
    if (reason == kNoticePlaybackTime) log.push_back(std::to_string(sequencer->GetCurrentTime()));
  }
  void UnlinkProvider(CCollaborator*) override { sequencer = nullptr; }
  NLSequencer* sequencer;
  std::vector<std::string> log;
};

TEST_F(ProgramMonitorTest, TheSequencersTimeFollowsThePlayAndThePlaybackEndsWithIt) {
  Row(1, "A0:30 B0:30");
  NLSequencer sequencer(nullptr, &root_, nullptr, nullptr);
  CProgramMonitor program(playback_);
  ASSERT_TRUE(program.BuildMovie(&root_, &sequencer, 160, 120, kVideoScale, kFrame, 48000));
  SequencerNoticeLog seen(&sequencer);
  program.DoTransportCommand(kCmdPlay);
  ASSERT_TRUE(program.IsPlaying());
  auto& controller = program.Playing()->Controller();
  for (uint64_t ms : {0, 100, 500}) {
    while (clock_.Now() < ms) {
      clock_.Advance(10);
      controller.Idle();
      program.UpdateWhilePlaying();
    }
  }
  // The timeline's time moved with the picture, each new frame once.
  EXPECT_EQ(sequencer.GetCurrentTime(), program.Info().GetCurrentFrame());
  EXPECT_GE(sequencer.GetCurrentTime(), 14);
  ASSERT_GE(seen.log.size(), 3u);
  EXPECT_EQ(seen.log.front(), "begin");
  EXPECT_EQ(std::count(seen.log.begin(), seen.log.end(), "begin"), 1);
  program.DoTransportCommand(kCmdStop);
  EXPECT_FALSE(program.IsPlaying());
  EXPECT_EQ(seen.log.back(), "end");
  EXPECT_EQ(std::count(seen.log.begin(), seen.log.end(), "end"), 1);
  EXPECT_EQ(sequencer.GetCurrentTime(), program.Info().GetCurrentFrame());
}

// The programme's end is a place of the pane, as it is of the timeline (the
// time after the last clip, where an edit from the source adds to it): the
// pane goes there, reads the programme's length and shows no picture; a
// step back shows the last frame. The duration reads the marked stretch,
// and a mark out at the end takes in the last frame.
TEST_F(ProgramMonitorTest, AtTheProgrammesEndThePaneReadsItsLengthAndShowsNoPicture) {
  Row(1, "A0:30 B0:30");
  NLSequencer sequencer(nullptr, &root_, nullptr, nullptr);
  CProgramMonitor program(playback_);
  ASSERT_TRUE(program.BuildMovie(&root_, &sequencer, 160, 120, kVideoScale, kFrame, 48000));
  auto black = [&] {
    const QImage image = program.Playing()->Picture().Image();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) != 0) return false;
    return !image.isNull();
  };
  EXPECT_EQ(program.DurationReadout(), 0) << "no marks, no marked stretch";
  program.GoToFrame(60, false, true);
  EXPECT_EQ(program.Info().GetCurrentFrame(), 60);
  EXPECT_EQ(sequencer.GetCurrentTime(), 60);
  EXPECT_EQ(program.ReadoutText(program.Info().GetCurrentFrame()), "00:00:02:00");
  EXPECT_TRUE(black()) << "nothing is there to show";
  program.DoPaneCommand(kCmdBack1);
  EXPECT_EQ(sequencer.GetCurrentTime(), 59);
  EXPECT_FALSE(black()) << "the last frame";
  program.DoPaneCommand(kCmdForward1);
  EXPECT_EQ(program.Info().GetCurrentFrame(), 60);
  EXPECT_TRUE(black());

  program.DoPaneCommand(kCmdMarkOut);
  program.GoToFrame(30, false, true);
  program.DoPaneCommand(kCmdMarkIn);
  EXPECT_EQ(sequencer.GetMarkIn(), 30);
  EXPECT_EQ(sequencer.GetMarkOut(), 60);
  EXPECT_EQ(program.ReadoutText(program.DurationReadout()), "00:00:01:00");
}

TEST_F(ProgramMonitorTest, TheMonitorInEachModeIsWrittenAsAPicture) {
  Row(1, "A0:30 T10/4 B0:30");
  Row(2, "A0:30 B0:30");
  auto director = std::make_unique<CMonitorDirector>(nullptr, nullptr, [this](int mode) -> std::unique_ptr<CMonitorDisplay> {
    if (mode != 1) return nullptr;
    auto display = std::make_unique<CMovieDisplay>();
    display->SetPanes(std::make_unique<CSourceMonitor>(playback_), std::make_unique<CProgramMonitor>(playback_));
    return display;
  });
  director->CreateMonitorWindow();
  director->StartInProgramMode();
  auto* source = static_cast<CSourceMonitor*>(&director->MovieDisplay().SourcePane());
  auto* program = static_cast<CProgramMonitor*>(&director->MovieDisplay().ProgramPane());
  ASSERT_TRUE(program->BuildMovie(&root_, nullptr, 320, 240, kVideoScale, kFrame, 48000));
  program->GoToFrame(35, false, false);
  program->SetMarks(20, 45, kNoticePaneMarks, false, false);

  FSSpec spec;
  PathToFSSpec(Path("A.mov"), &spec);
  NLQTMovie clip(spec, false);
  ASSERT_FALSE(source->ShowClip(clip.GetMovie(), "A", 0, 1, 0, 89, 320, 240));  // no frame rate
  ASSERT_TRUE(source->ShowClip(clip.GetMovie(), "A", 30, 1, 0, 89, 320, 240));
  source->GoToFrame(12, false, false);

  EnsureApplication();
  QImage image;
  for (int mode : {1, 2, 3, 4}) {
    director->SetMode(mode, false, false);
    RenderMonitor(*director, source, program, 640, 480, &image);
    EXPECT_EQ(image.size(), QSize(642, 390));
    Save(image, "monitor-mode-" + std::to_string(mode) + ".png");
    if (mode == 2) {
      // The outgoing side shows the frame before the incoming one.
      EXPECT_NE(image.copy(10, 31, 300, 220), image.copy(330, 31, 300, 220));
    }
  }
  director->SetMode(1, false, false);
  RenderMonitor(*director, source, program, 640, 480, &image);
  // Both pictures are drawn (the test picture is not black at its centre).
  EXPECT_NE(image.pixel(160, 21 + 120) & 0xFFFFFF, 0u);
  EXPECT_NE(image.pixel(320 + 160, 21 + 120) & 0xFFFFFF, 0u);
}

TEST(MonitorLayout, TheWindowAndTheSlipPicturesFollowTheVideoStandard) {
  EXPECT_EQ(MonitorClientSize(640, 480), CSize(642, 390));
  struct {
    int w, h;
    bool pal, wide;
    int pw, ph, lowerY;
  } cases[] = {{640, 480, false, false, 216, 162, 206}, {768, 576, true, false, 236, 178, 238},
               {854, 480, false, true, 252, 140, 228}};
  for (auto k : cases) {
    SlipLayout l = SlipPictureLayout(k.w, k.h, k.pal, k.wide);
    EXPECT_EQ(l.width, k.pw);
    EXPECT_EQ(l.height, k.ph);
    EXPECT_EQ(l.at[1].x, k.pw);
    EXPECT_EQ(l.at[2].x, k.w - 2 * k.pw);
    EXPECT_EQ(l.at[3].y, k.lowerY);
  }
}

TEST(InstallMonitorWindows, GivesTheShellAMonitorTemplateAndTheModelAMonitor) {
  InstallMonitorWindows();
  ASSERT_TRUE(GetShellWindowMakers().monitorTemplate);
  std::unique_ptr<CMultiDocTemplate> made(GetShellWindowMakers().monitorTemplate());
  EXPECT_NE(made, nullptr);
  int16_t rect[4];
  Monitors().GetMonitorRect(rect);
  EXPECT_GT(rect[2], 0);
  Monitors().NewFXFrame(32, 24);
  int16_t w = 0, h = 0;
  EXPECT_TRUE(Monitors().GetFXFrameSize(&w, &h));
  EXPECT_EQ(w, 32);
  Monitors().ClearFXFrame();
  EXPECT_EQ(Monitors().GetFXFrame(), nullptr);
  SetMonitorServices(nullptr);
}
