// A clip at another speed, rendered: each rendered frame against the frame
// playback shows there (a DV stream export of the programme), at 29.97 and
// at 25 frames a second. A DV frame's lower field (rows 1, 3, 5 ...) comes
// first in time: it shows playback's source frame, in + floor(f * speed)
// (mirrored for a reversed clip). Fast motion fills the upper field with the
// source frame half a programme frame later, so each field moves on in
// time; slower clips show one source frame in both fields.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "../media/render/RenderFixture.h"
#include "media/movie/NLCompositionMovie.h"
#include "monitor/MovieExport.h"
#include "support/ReadMedia.h"

using namespace rendertest;

namespace {

struct SpeedStandard {
  const char* name;
  bool pal;
};

// The number one field of a picture shows (0: rows 0, 2 ...; 1: rows 1, 3
// ...); -1 when a bar is neither clearly bright nor clearly dark.
int ReadFieldNumber(const std::vector<uint8_t>& luma, int field) {
  if (luma.empty()) return -1;
  const size_t rows = luma.size() / testsupport::kNumberedWidth;
  int number = 0;
  for (int bit = 0; bit < testsupport::kNumberedBars; ++bit) {
    int sum = 0, count = 0;
    for (size_t y = (rows / 4 & ~size_t(1)) + size_t(field); y < rows * 3 / 4; y += 8)
      for (int x = bit * testsupport::kNumberedBarWidth + 12;
           x < (bit + 1) * testsupport::kNumberedBarWidth - 12; x += 4) {
        sum += luma[y * testsupport::kNumberedWidth + size_t(x)];
        ++count;
      }
    const int mean = sum / count;
    if (mean > 190)
      number |= 1 << bit;
    else if (mean > 60)
      return -1;
  }
  return number;
}

class SpeedChangedRender : public RenderFixture,
                           public ::testing::WithParamInterface<SpeedStandard> {
 protected:
  bool Pal() const { return GetParam().pal; }
  int Height() const { return Pal() ? 576 : 480; }
  void SetUp() override {
    RenderFixture::SetUp();
    movie::RegisterCodecFrameDecoders();
    if (Pal()) rate_ = EditRate{25, 1};
    // A DV stream of 100 numbered frames.
    const std::string path = Path("A.dv");
    std::string said;
    ASSERT_TRUE(
        testsupport::MakeMedia(path,
                               testsupport::DVStream(Pal() ? testsupport::kPAL : testsupport::kNTSC)
                                   .Picture("nullsrc")
                                   .Filters(testsupport::NumberedBars(0))
                                   .Frames(100),
                               &said))
        << said;
    Adopt('A', path, true);
  }
};

TEST_P(SpeedChangedRender, EachFieldShowsTheSourceFramePlaybackShowsAtItsTime) {
  struct SpeedCase {
    float speed;
    int32_t in;
    int32_t length;  // source frames
  };
  const SpeedCase cases[] = {{2.0f, 10, 40}, {1.5f, 7, 30},   {3.0f, 4, 60},
                             {0.5f, 20, 10}, {-1.0f, 30, 20}, {-2.0f, 11, 40}};
  for (const SpeedCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed);
    while (root_.CountTracks() > 0) root_.RemoveTrack(1);
    auto track = std::make_unique<NLMediaTrack>(nullptr, rate_, "V");
    track->SetType(1);
    NLMediaTrack* row = track.get();
    root_.AddTrack(std::make_unique<NLSuperTrack>(nullptr, track.release(), 1));
    root_.SetEditRate(rate_);
    AppendAtSpeed(row, 'A', c.in, c.length, c.speed);
    row->UpdatePositions();
    root_.SetLengthCount(row->GetLength().count);
    const int32_t frames = root_.GetLengthCount();

    // What playback shows.
    const std::string shownPath = Path("shown.dv");
    {
      NLCompositionMovie programme(&root_, 720, Height(), Pal() ? 25 : 2997, 48000);
      ExportSettings settings;
      settings.kind = ExportKind::DVStream;
      settings.pal = Pal();
      ASSERT_TRUE(
          ExportMovie(programme.GetMovie(), 0, -1, Pal() ? 1 : 100, shownPath, settings).ok());
    }
    const auto shown = testsupport::DecodedLuma(shownPath, Height());
    ASSERT_EQ(int32_t(shown.size()), frames);

    // The render.
    const std::string renderPath = Path("speed-pr001.mov");
    std::filesystem::remove(renderPath);
    {
      NLQTRenderer renderer;
      renderer.SetOutputFormat(Pal() ? FOUR_CHAR("dvcp") : FOUR_CHAR("dvc "), false);
      NLCompositionRenderTarget target(root_, renderer, 720, int16_t(Height()));
      renderer.BeginRender(target, renderPath, 0, frames,
                           0x32 | kRenderSilent | kRenderNoNaming | kRenderNoAudio);
      ASSERT_TRUE(renderer.IsReady());
    }
    const auto rendered = testsupport::DecodedLuma(renderPath, Height());
    ASSERT_EQ(rendered.size(), shown.size());

    const double s = std::fabs(c.speed);
    int wrong = 0;
    for (int32_t f = 0; f < frames && wrong < 5; ++f) {
      // Playback's frame, and the source frame at the middle of the programme frame.
      int32_t now = int32_t(std::floor(f * s)),
              later = s > 1 ? int32_t(std::floor((f + 0.5) * s)) : now;
      if (c.speed < 0) {
        now = c.length - now - 1;
        later = c.length - later - 1;
      }
      const int played = testsupport::ReadFrameNumber(shown[size_t(f)]);
      EXPECT_EQ(played, c.in + now) << "playback, frame " << f;
      const int first = ReadFieldNumber(rendered[size_t(f)], 1),
                second = ReadFieldNumber(rendered[size_t(f)], 0);
      if (first != played || second != c.in + later) {
        ++wrong;
        ADD_FAILURE() << "frame " << f << " renders fields " << first << " then " << second
                      << ", not " << played << " then " << c.in + later;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Standards, SpeedChangedRender,
                         ::testing::Values(SpeedStandard{"NTSC", false},
                                           SpeedStandard{"PAL", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
