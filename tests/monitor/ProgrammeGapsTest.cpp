// Gaps and clips of the other television standard in the programme: every
// frame the DV stream and movie exports write, and every frame the program
// pane shows, is the one the sequence puts there, read back by the number
// each picture shows (black, with no bar lit, reads as 0).
#include <gtest/gtest.h>

#include "../media/render/RenderFixture.h"
#include "media/movie/NLCompositionMovie.h"
#include "monitor/MovieExport.h"
#include "movie/DVCodecComponents.h"
#include "movie/MovieController.h"

using namespace rendertest;

namespace {

constexpr int32_t kScale = 2997;  // the programme's time, NTSC
constexpr int32_t kUnits = 100;   // a frame of it
constexpr int kBlack = 0;

class ProgrammeGaps : public RenderFixture {
 protected:
  // A gap of `length` frames put into the row before its component at
  // `position` (1-based; one past the last appends).
  void Gap(NLMediaTrack* row, int32_t position, int32_t length) {
    row->InsertComponentAt(std::make_unique<NLFillerClip>(rate_, "Filler", length), position);
    row->UpdatePositions();
    root_.SetLengthCount(std::max(root_.GetLengthCount(), row->GetLength().count));
  }

  // The numbers the exports of [from, from + count) frames of the
  // programme show, and those the program pane shows, in one string each
  // way ("dv: 3 4 5", "movie: ...", "pane: ...") for readable failures.
  std::vector<std::string> Shown(NLCompositionMovie& programme, int32_t from, int32_t count,
                                 int32_t units = kUnits, int height = 480) {
    std::vector<std::string> out;
    Movie movie = programme.GetMovie();
    for (ExportKind kind : {ExportKind::DVStream, ExportKind::Movie}) {
      const bool dv = kind == ExportKind::DVStream;
      const std::string path = Path(dv ? "out.dv" : "out.mov");
      ExportSettings settings;
      settings.kind = kind;
      settings.pal = height == 576;
      const ExportResult result = ExportMovie(movie, MovieTime(from) * units,
                                              MovieTime(count) * units, units, path, settings);
      EXPECT_TRUE(result.ok()) << ExportStepName(result.failedStep) << " " << result.error;
      std::string line = dv ? "dv:" : "movie:";
      for (const int number : testsupport::DecodedNumbers(path, height)) line += " " + std::to_string(number);
      out.push_back(line);
    }
    movie::MoviePlaybackSource pane(movie, 720, height, units);
    movie::PlaybackImage image;
    std::string line = "pane:";
    for (int32_t f = from; f < from + count; ++f) {
      pane.RenderFrame(MovieTime(f) * units, image);
      std::vector<uint8_t> luma(image.pixels.size());
      for (size_t i = 0; i < luma.size(); ++i) {
        const uint32_t p = image.pixels[i];
        luma[i] = uint8_t(((p >> 16 & 0xFF) * 77 + (p >> 8 & 0xFF) * 150 + (p & 0xFF) * 29) >> 8);
      }
      line += " " + std::to_string(testsupport::ReadFrameNumber(luma));
    }
    out.push_back(line);
    return out;
  }
  static std::vector<std::string> Expected(const std::vector<int>& numbers) {
    std::string tail;
    for (int n : numbers) tail += " " + std::to_string(n);
    return {"dv:" + tail, "movie:" + tail, "pane:" + tail};
  }
};

// A gap on the upper video track shows the track under it, not black; a
// gap on both shows black.
TEST_F(ProgrammeGaps, AGapOnTheUpperTrackShowsTheTrackUnderIt) {
  movie::RegisterCodecFrameDecoders();
  const testsupport::NumberedTimes times{2997, 2997, "2997"};
  Numbered('A', 0, 40, times);
  Numbered('B', 1000, 40, times);
  NLMediaTrack* lower = Row("A0:10 A20:10");
  Gap(lower, 2, 5);  // frames 10..14: nothing on either track
  NLMediaTrack* upper = Row("B0:5 B15:5 B30:5");
  Gap(upper, 2, 10);  // frames 5..14
  Gap(upper, 4, 5);   // frames 20..24
  ASSERT_EQ(root_.GetLengthCount(), 30);
  NLCompositionMovie programme(&root_, 720, 480, kScale, 48000);
  std::vector<int> want;
  for (int f = 0; f < 5; ++f) want.push_back(1000 + f);
  for (int f = 5; f < 10; ++f) want.push_back(f);
  for (int f = 10; f < 15; ++f) want.push_back(kBlack);
  for (int f = 15; f < 20; ++f) want.push_back(1000 + f);
  for (int f = 20; f < 25; ++f) want.push_back(f + 5);  // A20 on from frame 15
  for (int f = 25; f < 30; ++f) want.push_back(1005 + f);
  EXPECT_EQ(Shown(programme, 0, 30), Expected(want));
}

// A gap at the start of the programme is black to its last frame, and the
// clip after it starts on its first frame, whatever the gap's length.
TEST_F(ProgrammeGaps, AGapAtTheStartIsBlackToItsLastFrame) {
  movie::RegisterCodecFrameDecoders();
  Numbered('B', 1000, 20, testsupport::NumberedTimes{2997, 2997, "2997"});
  for (int32_t gap : {10, 500, 1500, 2500, 8000, 17003, 20000, 23456, 29999, 36000}) {
    SCOPED_TRACE(gap);
    while (root_.CountTracks() > 0) root_.RemoveTrack(1);
    root_.SetLengthCount(0);
    NLMediaTrack* row = Row("B0:15");
    Gap(row, 1, gap);
    NLCompositionMovie programme(&root_, 720, 480, kScale, 48000);
    ASSERT_EQ(GetMovieDuration(programme.GetMovie()), MovieTime(gap + 15) * kUnits);
    // The gap's last twelve frames and the clip's first three.
    const int32_t from = std::max(0, gap - 12);
    std::vector<int> want(size_t(gap - from), kBlack);
    for (int f = 0; f < 3; ++f) want.push_back(1000 + f);
    EXPECT_EQ(Shown(programme, from, gap - from + 3), Expected(want));
  }
}

}  // namespace
