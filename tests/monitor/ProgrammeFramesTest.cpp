// Every frame an export of the programme writes, and every frame the
// program pane shows, is the source frame the sequence puts there, whatever
// time scale the 29.97 sources count in: read back by the number each
// picture shows.
#include <gtest/gtest.h>

#include "../media/render/RenderFixture.h"
#include "media/movie/NLCompositionMovie.h"
#include "monitor/MovieExport.h"
#define TimeValue MovieTime
#include "movie/DVCodecComponents.h"
#include "movie/MovieController.h"
#undef TimeValue

using namespace rendertest;
using testsupport::NumberedTimes;

namespace {

constexpr int32_t kScale = 2997;  // the program pane's and the export's time
constexpr int32_t kUnits = 100;   // a frame of it

class ProgrammeFrames : public RenderFixture, public ::testing::WithParamInterface<NumberedTimes> {
 protected:
  // Three clips on one track, each from a different source; the number
  // each programme frame must show.
  std::vector<int> Build() {
    const NumberedTimes times = GetParam();
    Numbered('A', 0, 60, times);
    Numbered('B', 1000, 60, times);
    Numbered('C', 2000, 60, times);
    Row("A15:12 B31:12 C7:12");
    std::vector<int> want;
    for (int f = 0; f < 12; ++f) want.push_back(15 + f);
    for (int f = 0; f < 12; ++f) want.push_back(1031 + f);
    for (int f = 0; f < 12; ++f) want.push_back(2007 + f);
    return want;
  }
};

TEST_P(ProgrammeFrames, TheDVStreamAndMovieExportsHoldTheFramesTheSequenceNames) {
  movie::RegisterCodecFrameDecoders();
  const std::vector<int> want = Build();
  NLCompositionMovie programme(&root_, 720, 480, kScale, 48000);
  Movie movie = programme.GetMovie();
  ASSERT_EQ(GetMovieDuration(movie), MovieTime(want.size()) * kUnits);
  for (ExportKind kind : {ExportKind::DVStream, ExportKind::Movie}) {
    const std::string path = Path(kind == ExportKind::DVStream ? "out.dv" : "out.mov");
    ExportSettings settings;
    settings.kind = kind;
    const ExportResult result = ExportMovie(movie, 0, -1, kUnits, path, settings);
    ASSERT_TRUE(result.ok()) << ExportStepName(result.failedStep) << " " << result.error;
    const auto frames = testsupport::DecodedLuma(path, Path("out.gray"));
    ASSERT_EQ(frames.size(), want.size()) << path;
    for (size_t f = 0; f < want.size(); ++f)
      EXPECT_EQ(testsupport::ReadFrameNumber(frames[f]), want[f]) << path << " frame " << f;
  }
}

TEST_P(ProgrammeFrames, TheProgramPaneShowsAtEachFrameTheFrameTheSequenceNames) {
  movie::RegisterCodecFrameDecoders();
  const std::vector<int> want = Build();
  NLCompositionMovie programme(&root_, 720, 480, kScale, 48000);
  movie::MoviePlaybackSource pane(programme.GetMovie(), 720, 480, kUnits);
  movie::PlaybackImage image;
  for (size_t f = 0; f < want.size(); ++f) {
    ASSERT_TRUE(pane.RenderFrame(MovieTime(f) * kUnits, image));
    // The luma of the picture drawn (BGRA words), near enough for the bars.
    std::vector<uint8_t> luma(image.pixels.size());
    for (size_t i = 0; i < luma.size(); ++i) {
      const uint32_t p = image.pixels[i];
      luma[i] = uint8_t(((p >> 16 & 0xFF) * 77 + (p >> 8 & 0xFF) * 150 + (p & 0xFF) * 29) >> 8);
    }
    EXPECT_EQ(testsupport::ReadFrameNumber(luma), want[f]) << "frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(TimeScales, ProgrammeFrames, ::testing::ValuesIn(testsupport::NTSCTimes()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == '/') c = '_';
                           return "Scale" + name;
                         });

}  // namespace
