// Several video tracks at once: each track drawn by its clip or its effects
// and laid over the tracks below it, checked against frames the test
// computes from ffmpeg's decoding of the sources.
#include <cmath>

#include "RenderFixture.h"
#include "support/ReadMedia.h"
#include "foundation/Failure.h"
#include "model/NLFilter.h"

using namespace rendertest;

namespace {

// Frames of a movie as 8-bit B, G, R, A.
std::vector<std::vector<uint8_t>> BGRAFrames(const std::string& movie) {
  const auto all = testsupport::DecodedPictures(movie, "bgra");
  const size_t size = 720 * 480 * 4;
  std::vector<std::vector<uint8_t>> frames;
  for (size_t at = 0; at + size <= all.size(); at += size)
    frames.emplace_back(all.begin() + long(at), all.begin() + long(at + size));
  return frames;
}

// Colour and alpha of two B, G, R, A pictures, alpha left out.
double PSNRWithoutAlpha(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i % 4 == 3) continue;
    sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    ++n;
  }
  const double mse = sum / double(n);
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The colour tint effect at its settings as made: the picture's brightness
// in the colour (255, 200, 120), half of it mixed in.
std::vector<uint8_t> Tinted(const std::vector<uint8_t>& picture) {
  std::vector<uint8_t> out(picture.size());
  const uint32_t tint[3] = {120, 200, 255};  // B, G, R
  for (size_t p = 0; p < picture.size(); p += 4) {
    const uint8_t* s = &picture[p];
    const uint32_t luma = (s[0] * 29u + s[1] * 150u + s[2] * 77u) >> 8;
    for (int k = 0; k < 3; ++k) out[p + k] = uint8_t((s[k] * 128 + (luma * tint[k] / 255) * 128 + 128) >> 8);
    out[p + 3] = 255;
  }
  return out;
}

class RenderLayers : public RenderFixture {
 protected:
  // A second video track with an effect of the type over [from, from +
  // length) of its effect row; its media row holds `media` (may be null).
  void EffectTrack(std::unique_ptr<NLMediaTrack> media, uint32_t type, const char* name,
                   int32_t from, int32_t length) {
    auto track = std::make_unique<NLSuperTrack>(nullptr, media.release(), 1);
    NLFilterTrack* row = track->EnsureFilterTrackList();
    row->SetEditRate(kNTSC);
    if (from > 0) {
      auto gap = std::make_unique<NLFillerFilter>(nullptr, "Gap", from);
      gap->SetEditRate(kNTSC);
      row->AppendComponent(std::move(gap));
    }
    auto effect = std::make_unique<NLQTOneInputFilter>(nullptr, name, 0, type);
    effect->SetEditRate(kNTSC);
    effect->SetLengthCount(length);
    row->AppendComponent(std::move(effect));
    row->UpdatePositions();
    root_.AddTrack(std::move(track));
  }
  void Render(const std::string& out, int32_t length) {
    NLQTRenderer renderer;
    NLCompositionRenderTarget target(root_, renderer, 720, 480);
    try {
      renderer.BeginRender(target, out, 0, length, kRenderNoAudio | kRenderSilent | kRenderNoNaming);
    } catch (const CTCLException& e) {
      FAIL() << "render failed with " << e.error;
    }
    ASSERT_TRUE(renderer.IsReady());
  }
};

TEST_F(RenderLayers, AnUpperTrackAndItsEffectCoverTheTrackBelow) {
  Source('A', "testsrc", 40);
  Source('B', "mandelbrot", 40);
  Row("A0:30");
  // The second track: nothing for 10 frames, then B for 10, tinted.
  auto media = std::make_unique<NLMediaTrack>(nullptr, kNTSC, "V2");
  media->SetType(1);
  media->AppendComponent(std::make_unique<NLFillerClip>(kNTSC, "Filler", 10));
  auto clip = std::make_unique<NLSourceClip>(kNTSC, "Clip", 10, 0, media_['B'].get(), 1);
  clip->SetType(1);
  media->AppendComponent(std::move(clip));
  media->UpdatePositions();
  EffectTrack(std::move(media), FOUR_CHAR("tint"), "Colour Tint", 10, 10);

  const std::string out = Path("Layers-pr001.mov");
  NLQTRenderer renderer;
  NLCompositionRenderTarget target(root_, renderer, 720, 480);
  try {
    renderer.BeginRender(target, out, 0, 30, kRenderNoAudio | kRenderSilent | kRenderNoNaming);
  } catch (const CTCLException& e) {
    FAIL() << "render failed with " << e.error;
  }
  ASSERT_TRUE(renderer.IsReady());
  EXPECT_EQ(renderer.FramesPassedThrough(), 20);
  EXPECT_EQ(renderer.FramesEncoded(), 10);

  // Where the second track shows nothing, the first passes through.
  auto rendered = RawFrames(out);
  auto a = RawFrames(paths_['A']);
  ASSERT_EQ(rendered.size(), 30u);
  for (int f : {0, 9, 20, 29}) EXPECT_TRUE(rendered[size_t(f)] == a[size_t(f)]) << "frame " << f;
  // Where it shows, its tinted picture covers the first (through DV's 4:1:1
  // colour and two colour conversions: near 30 dB; the first track's
  // picture would be near 10).
  auto pictures = BGRAFrames(out);
  auto b = BGRAFrames(paths_['B']);
  ASSERT_EQ(pictures.size(), 30u);
  for (int f = 10; f < 20; ++f)
    EXPECT_GT(PSNRWithoutAlpha(pictures[size_t(f)], Tinted(b[size_t(f - 10)])), 26.0)
        << "frame " << f;
}

TEST_F(RenderLayers, ATitleBandOverNothingLetsTheTrackBelowShowThrough) {
  Source('A', "testsrc", 20);
  Row("A0:10");
  // The second track holds no clip, only the lower third: its band (dark
  // blue, 70 % opaque) lies over the first track, the rest lets it through.
  auto media = std::make_unique<NLMediaTrack>(nullptr, kNTSC, "V2");
  media->SetType(1);
  media->AppendComponent(std::make_unique<NLFillerClip>(kNTSC, "Filler", 10));
  media->UpdatePositions();
  EffectTrack(std::move(media), FOUR_CHAR("Tl01"), "Lower Third", 0, 10);
  const std::string out = Path("Band-pr001.mov");
  Render(out, 10);
  auto pictures = BGRAFrames(out);
  auto a = BGRAFrames(paths_['A']);
  ASSERT_EQ(pictures.size(), 10u);
  const int bandTop = 480 * 2 / 3, bandBottom = bandTop + 480 / 5;
  for (int f : {0, 5, 9}) {
    std::vector<uint8_t> want = a[size_t(f)];
    const int alpha = 70 * 255 / 100;
    const uint8_t band[3] = {uint8_t(20000 >> 8), 0, 0};  // B, G, R
    for (int y = bandTop; y < bandBottom; ++y)
      for (int x = 0; x < 720; ++x)
        for (int c = 0; c < 3; ++c) {
          uint8_t& v = want[size_t(y * 720 + x) * 4 + size_t(c)];
          v = uint8_t((band[c] * alpha + v * (255 - alpha) + 127) / 255);
        }
    EXPECT_GT(PSNRWithoutAlpha(pictures[size_t(f)], want), 30.0) << "frame " << f;
  }
}

}  // namespace
