// A movie without a timecode track, imported and shown in the source pane,
// counts in its own frames whatever units its time is kept in: its length,
// the pane's duration and every frame it shows, read back by the number the
// picture carries.
#include <gtest/gtest.h>

#include "MonitorWindowFixture.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLProjectEditor.h"
#include "media/MediaSeams.h"
#include "model/ModelServices.h"
#include "model/NLClip.h"
#include "model/NLHeader.h"
#include "model/NLProjectPreferences.h"
#include "monitor/MonitorPanes.h"
#include "support/NumberedFrames.h"

namespace {

using testsupport::NumberedTimes;

struct SourceCase {
  NumberedTimes times;
  bool pal;
};

class SourceFrames : public monitortest::MonitorAppFixture, public ::testing::WithParamInterface<SourceCase> {
 protected:
  void SetUp() override {
    MonitorAppFixture::SetUp();
    media::InstallMediaSeams();
    uint8_t settings[kSettingsBlockSize] = {};
    header_ = std::make_unique<NLHeader>(&doc_, settings);
    header_->GetPreferences()->SetSettingsWord(60, GetParam().pal ? 600 : 2997);
    header_->GetPreferences()->SetSettingsWord(64, GetParam().pal ? 24 : 100);
    doc_.header = header_.get();
    editor_ = std::make_unique<NLProjectEditor>(&app_, &doc_, nullptr);
    editor_->SetBinColumnCount(4);
    // An NTSC project counts its time in drop-frame timecode.
    root_.SetDropFrame(!GetParam().pal);
    compositionEditor_ = std::make_unique<NLCompositionEditor>(&doc_, &root_, nullptr, nullptr);
  }
  void TearDown() override {
    compositionEditor_.reset();
    editor_.reset();
    doc_.header = nullptr;
    header_.reset();
    // The program's seams go with the test: later tests in this process
    // start from the stand-ins, as they do in a process of their own.
    SetMovieLayer(nullptr);
    SetSoundSegments(nullptr);
    MonitorAppFixture::TearDown();
  }

  edittest::FakeApplication app_;
  std::unique_ptr<NLHeader> header_;
  std::unique_ptr<NLProjectEditor> editor_;
  std::unique_ptr<NLCompositionEditor> compositionEditor_;
};

// 40 frames: a 600-unit source has frames of 21 units among its 20s by then.
constexpr int kFrames = 40;
constexpr int kOffset = 300;

TEST_P(SourceFrames, AnImportedMovieCountsItsOwnFramesInTheSourcePane) {
  const SourceCase c = GetParam();
  const int height = c.pal ? 576 : 480;
  const std::string path = Path("numbered.mov");
  std::string said;
  ASSERT_TRUE(testsupport::MakeNumberedDV(path, kOffset, kFrames, c.times, c.pal, &said)) << said;
  FSSpec spec;
  PathToFSSpec(path, &spec);
  NLMediaObject* master = editor_->CreateMediaObjectForMovie(1, std::make_unique<NLQTMovie>(spec, false), path,
                                                             kImportConform, NLBinCell{0, 0});
  ASSERT_NE(master, nullptr);
  const EditRate rate = master->GetEditRate();
  EXPECT_EQ(rate.numerator, c.pal ? 600 : 2997);
  EXPECT_EQ(rate.denominator, c.pal ? 24 : 100);
  EXPECT_EQ(master->GetPhysLength(), kFrames);

  CSourceMonitor pane(PanePlayback{nullptr, nullptr, movie::MovieController::Threading::Inline});
  pane.SetEditors(compositionEditor_.get(), nullptr);
  pane.SetPictureSize(testsupport::kNumberedWidth, height);
  ASSERT_TRUE(pane.ShowClip(master, -1));
  EXPECT_EQ(pane.DurationReadout(), kFrames);
  // The movie has no timecode of its own: its times are written as the
  // project writes them, drop-frame in NTSC.
  EXPECT_FALSE(master->IsDropFrame());
  EXPECT_EQ(pane.ReadoutText(pane.DurationReadout()), c.pal ? "00:00:01:15" : "00:00:01;10");
  for (int f = 0; f < kFrames; ++f) {
    const QImage picture =
        pane.Playing()->PictureAt(pane.Info().MovieInfoFrameToTime(f)).convertToFormat(QImage::Format_Grayscale8);
    ASSERT_EQ(picture.width(), testsupport::kNumberedWidth);
    std::vector<uint8_t> luma;
    for (int y = 0; y < picture.height(); ++y)
      luma.insert(luma.end(), picture.constScanLine(y), picture.constScanLine(y) + picture.width());
    EXPECT_EQ(testsupport::ReadFrameNumber(luma), kOffset + f) << "frame " << f;
  }
}

// A clip of a tape's movie that holds handles before its In (a capture's):
// the source pane starts at the In, the picture there is the In's, and the
// readout shows the tape's time of In as the tape labels it (drop-frame
// for NTSC).
TEST_P(SourceFrames, AClipWithHandlesShowsItsInAndItsTapeTime) {
  const SourceCase c = GetParam();
  const std::string path = Path("tape.mov");
  testsupport::MediaSpec spec = testsupport::DVMovie(c.pal ? testsupport::kPAL : testsupport::kNTSC)
                                    .Picture("nullsrc")
                                    .Filters(testsupport::NumberedBars(kOffset))
                                    .Frames(kFrames)
                                    .Scales(c.times.mediaScale, c.times.movieScale)
                                    .Timecode(c.pal ? "10:00:04:22" : "01:00:04;27")
                                    .Format("mov");
  std::string said;
  ASSERT_TRUE(testsupport::MakeMedia(path, spec, &said)) << said;
  FSSpec file;
  PathToFSSpec(path, &file);
  NLMediaObject* master = editor_->CreateMediaObjectForMovie(1, std::make_unique<NLQTMovie>(file, false), path,
                                                             kImportConform, NLBinCell{0, 0});
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(master->IsDropFrame(), !c.pal);
  // Three frames of handles before the clip, as a capture leaves them.
  const int32_t first = master->GetPhysStart();
  editor_->SetMasterClipRange(master, first + 3, first + 3 + 20);

  CSourceMonitor pane(PanePlayback{nullptr, nullptr, movie::MovieController::Threading::Inline});
  pane.SetEditors(compositionEditor_.get(), nullptr);
  pane.SetPictureSize(testsupport::kNumberedWidth, c.pal ? 576 : 480);
  ASSERT_TRUE(pane.ShowClip(master, -1));
  EXPECT_EQ(pane.ReadoutText(pane.Info().GetCurrentFrame()), c.pal ? "10:00:05:00" : "01:00:05;00");
  EXPECT_EQ(pane.DurationReadout(), 20);
  const QImage picture = pane.Playing()
                             ->PictureAt(pane.Info().MovieInfoFrameToTime(pane.Info().GetCurrentFrame()))
                             .convertToFormat(QImage::Format_Grayscale8);
  std::vector<uint8_t> luma;
  for (int y = 0; y < picture.height(); ++y)
    luma.insert(luma.end(), picture.constScanLine(y), picture.constScanLine(y) + picture.width());
  EXPECT_EQ(testsupport::ReadFrameNumber(luma), kOffset + 3);
}

// The readouts' labels, drop-frame where the clip's tape counts so.
TEST(MonitorReadout, CountsAreLabelledAsTheirTimecodeCountsThem) {
  struct Case {
    int32_t frames, base;
    bool drop;
    const char* text;
  } cases[] = {
      {108042, 30, true, "01:00:05;00"},  {108042, 30, false, "01:00:01:12"},
      {1800, 30, true, "00:01:00;02"},    {17982, 30, true, "00:10:00;00"},
      {1799, 30, true, "00:00:59;29"},    {90125, 25, true, "01:00:05:00"},
      {-5, 30, true, "00:00:00;00"},
  };
  for (const Case& k : cases) EXPECT_EQ(TimecodeReadout(k.frames, k.base, k.drop), k.text) << k.frames;
}

std::vector<SourceCase> Cases() {
  std::vector<SourceCase> cases;
  for (const NumberedTimes& t : testsupport::NTSCTimes()) cases.push_back({t, false});
  cases.push_back({{25, 1000, "PAL25"}, true});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(TimeScales, SourceFrames, ::testing::ValuesIn(Cases()), [](const auto& info) {
  std::string name = info.param.times.name;
  for (char& c : name)
    if (c == '/') c = '_';
  return "Scale" + name;
});

}  // namespace
