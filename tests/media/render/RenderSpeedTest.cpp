// A clip played at another speed (slow motion, reverse) is followed by the
// render and by the program pane's picture: every frame read back by the
// number its picture shows.
#include <gtest/gtest.h>

#include "RenderFixture.h"
#include "media/movie/NLCompositionMovie.h"
#include "movie/MovieController.h"

using namespace rendertest;

namespace {

class SpeedFrames : public RenderFixture {
 protected:
  // Numbered frames of A: five plain, ten at half speed, ten reversed,
  // five plain.
  void Build(const testsupport::NumberedTimes& times = testsupport::NTSCTimes()[1]) {
    SpeedChangedProgramme(times);
  }
};

// The frames each programme frame must show.
std::vector<int> Wanted() {
  std::vector<int> want;
  for (int f = 0; f < 5; ++f) want.push_back(f);
  for (int f = 0; f < 20; ++f) want.push_back(10 + f / 2);
  for (int f = 0; f < 10; ++f) want.push_back(39 - f);
  for (int f = 0; f < 5; ++f) want.push_back(50 + f);
  return want;
}

TEST_F(SpeedFrames, SlowMotionAndReverseShowInTheProgramPane) {
  Build();
  const std::vector<int> want = Wanted();
  ASSERT_EQ(root_.GetLengthCount(), int32_t(want.size()));
  NLCompositionMovie programme(&root_, 720, 480, 2997, 48000);
  movie::MoviePlaybackSource pane(programme.GetMovie(), 720, 480, 100);
  movie::PlaybackImage image;
  for (size_t f = 0; f < want.size(); ++f) {
    ASSERT_TRUE(pane.RenderFrame(MovieTime(f) * 100, image)) << f;
    std::vector<uint8_t> luma(image.pixels.size());
    for (size_t i = 0; i < luma.size(); ++i) {
      const uint32_t p = image.pixels[i];
      luma[i] = uint8_t(((p >> 16 & 0xFF) * 77 + (p >> 8 & 0xFF) * 150 + (p & 0xFF) * 29) >> 8);
    }
    EXPECT_EQ(testsupport::ReadFrameNumber(luma), want[f]) << "program pane, frame " << f;
  }
}

// The render, from sources counted in each of the time scales users' files
// come with: a frame start that falls between two units of the source's
// scale must not be taken for the frame before it.
class SpeedRender : public SpeedFrames, public ::testing::WithParamInterface<testsupport::NumberedTimes> {};

TEST_P(SpeedRender, SlowMotionAndReverseShowInTheRender) {
  Build(GetParam());
  const std::vector<int> want = Wanted();
  const std::string out = Path("Speed-pr001.mov");
  NLQTRenderer renderer;
  NLCompositionRenderTarget target(root_, renderer, 720, 480);
  renderer.BeginRender(target, out, 0, root_.GetLengthCount(),
                       kRenderNoAudio | kRenderSilent | kRenderNoNaming);
  ASSERT_TRUE(renderer.IsReady());
  const auto rendered = testsupport::DecodedLuma(out);
  ASSERT_EQ(rendered.size(), want.size());
  for (size_t f = 0; f < want.size(); ++f)
    EXPECT_EQ(testsupport::ReadFrameNumber(rendered[f]), want[f]) << "render, frame " << f;
}

// The scales of users' files, and a 29.97 movie whose timecode counts its
// frames at a nominal 30 a second.
std::vector<testsupport::NumberedTimes> SpeedTimes() {
  std::vector<testsupport::NumberedTimes> times = testsupport::NTSCTimes();
  times.push_back({2997, 2997, "2997 timecode 30", true});
  return times;
}

INSTANTIATE_TEST_SUITE_P(TimeScales, SpeedRender, ::testing::ValuesIn(SpeedTimes()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == '/' || c == ' ') c = '_';
                           return "Scale" + name;
                         });

}  // namespace
