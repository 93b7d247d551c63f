// Media that is not DV in a render: a movie of another codec and size, a
// still image held over its clip, and the WAVE sound of two tracks whose
// samples are read where the files keep them. Frames are checked against ffmpeg's own
// decoding of the sources, scaled to the project frame.
#include <cmath>
#include <cstring>

#include "RenderFixture.h"
#include "support/ReadMedia.h"
#include "foundation/Failure.h"
#include "movie/ImageCompression.h"
#include "movie/SoundHeaders.h"
#include "toolbox/Alias.h"

using namespace rendertest;

namespace {

double PSNR(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  const double mse = sum / double(a.size());
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::vector<int16_t> Samples(const std::string& file) {
  return testsupport::DecodedSamples(file, "-ac 1 -ar 48000");
}

class RenderMedia : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    movie::RegisterCodecFrameDecoders();
  }
  // A movie ffmpeg writes, wrapped as the project's media; a still is held
  // for `holdFrames`.
  NLMediaObject* Movie(char name, const testsupport::MediaSpec& made, int holdFrames = 0) {
    const std::string path = Path(std::string(1, name) + ".mov");
    std::string said;
    EXPECT_TRUE(testsupport::MakeMedia(path, testsupport::MediaSpec(made).Format("mov"), &said)) << said;
    FSSpec spec;
    PathToFSSpec(path, &spec);
    auto movie = std::make_unique<NLQTMovie>(spec, false);
    if (holdFrames) movie->SetDuration(TimeValue{holdFrames, kNTSC});
    auto media = std::make_unique<NLMediaObject>();
    media->AddTrackForComponent(new NLFillerClip, true, 1);
    media->SetDescriptor(std::make_unique<NLQuickTimeDescriptor>(std::move(movie)));
    media_[name] = std::move(media);
    paths_[name] = path;
    return media_[name].get();
  }

  // A WAVE file's samples as a sound movie that refers to them in the file.
  void Wave(char name, const std::string& path, int frequency) {
    bool ok = false;
    const std::string said =
        testsupport::RunShell(testsupport::MediaCommand(
                                  path, testsupport::SoundFile(48000, "3").Tone(frequency).Sound(48000, 2)),
                              &ok);
    ASSERT_TRUE(ok) << said;
    const auto bytes = ReadFile(path);
    // The 'data' chunk of ffmpeg's plain WAVE file.
    size_t at = 12;
    uint32_t dataSize = 0;
    while (at + 8 <= bytes.size()) {
      uint32_t size = 0;
      std::memcpy(&size, bytes.data() + at + 4, 4);
      if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
        dataSize = size;
        at += 8;
        break;
      }
      at += 8 + size + (size & 1);
    }
    ASSERT_GT(dataSize, 0u);
    FSSpec spec;
    PathToFSSpec(path, &spec);
    AliasHandle alias = nullptr;
    ASSERT_EQ(NewAliasMinimal(&spec, &alias), noErr);
    ::Movie m = NewMovie(0);
    Track track = NewMovieTrack(m, 0, 0, kFullVolume);
    Media media = NewTrackMedia(track, SoundMediaType, 48000, reinterpret_cast<Handle>(alias),
                                rAliasType);
    DisposeHandle(reinterpret_cast<Handle>(alias));
    auto desc = reinterpret_cast<SoundDescriptionHandle>(NewHandleClear(sizeof(SoundDescription)));
    SoundDescription& d = **desc;
    d.descSize = int32_t(sizeof(SoundDescription));
    d.dataFormat = k16BitLittleEndianFormat;
    d.dataRefIndex = 1;
    d.numChannels = 2;
    d.sampleSize = 16;
    d.sampleRate = UnsignedFixed(48000u << 16);
    ASSERT_EQ(BeginMediaEdits(media), noErr);
    ASSERT_EQ(AddMediaSampleReference(media, long(at), dataSize, 1,
                                      reinterpret_cast<SampleDescriptionHandle>(desc),
                                      long(dataSize / 4), 0, nullptr),
              noErr);
    EndMediaEdits(media);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    ASSERT_EQ(InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), fixed1), noErr);
    auto wrapped = std::make_unique<NLMediaObject>();
    wrapped->AddTrackForComponent(new NLFillerClip, true, 2);
    wrapped->SetDescriptor(
        std::make_unique<NLQuickTimeDescriptor>(std::make_unique<NLQTMovie>(m, int16_t(0), int16_t(0))));
    media_[name] = std::move(wrapped);
    paths_[name] = path;
  }
};

TEST_F(RenderMedia, OtherCodecsStillsAndWaveSoundAreDrawnScaledAndEncoded) {
  // 30 frames of a small Photo-JPEG movie, then a still held for 30.
  auto photoJPEG = [](const testsupport::MediaSpec& spec) {
    return testsupport::MediaSpec(spec).Codec(testsupport::VideoCodec::kMjpeg).Quality(2);
  };
  Movie('J', photoJPEG(testsupport::MediaSpec().Picture("testsrc2").Size("320x240").Rate("30000/1001").Frames(30)));
  Movie('S', photoJPEG(testsupport::MediaSpec().Picture("gradients=size=640x360:seed=7").Frames(1)), 30);
  Wave('W', Path("W.wav"), 300);
  Wave('V', Path("V.wav"), 500);
  Row("J0:30 S0:30");
  Row("W0:60", 2);
  Row("V0:60", 2);
  const std::string out = Path("Media-pr001.mov");
  NLQTRenderer renderer;
  NLCompositionRenderTarget target(root_, renderer, 720, 480);
  try {
    renderer.BeginRender(target, out, 0, 60, kRenderSilent | kRenderNoNaming);
  } catch (const CTCLException& e) {
    FAIL() << "render failed with " << e.error;
  }
  ASSERT_TRUE(renderer.IsReady());
  EXPECT_EQ(renderer.FramesEncoded(), 60);
  EXPECT_EQ(testsupport::DecodeComplaints(out), "");
  EXPECT_EQ(testsupport::Probe(out, "stream=nb_read_frames,codec_name,width,height", "-count_frames -select_streams v:0"),
            "dvvideo,720,480,60\n");

  auto rendered = DecodedFrames(out);
  ASSERT_EQ(rendered.size(), 60u);
  const std::string scale = "scale=720:480:flags=bilinear";
  const auto j = testsupport::DecodedPictures(paths_['J'], "yuv411p", scale);
  const auto s = testsupport::DecodedPictures(paths_['S'], "yuv411p", scale);
  const size_t frame = 720 * 480 * 3 / 2;
  ASSERT_EQ(j.size(), 30 * frame);
  ASSERT_EQ(s.size(), frame);
  // Near 42 dB for the movie, 30 or more for the still (its colours are
  // random); the still is drawn alike for every frame it is held.
  for (int f = 31; f < 60; ++f) EXPECT_TRUE(rendered[size_t(f)] == rendered[30]) << "frame " << f;
  for (int f = 0; f < 60; f += 7) {
    const auto* want = f < 30 ? j.data() + f * frame : s.data();
    EXPECT_GT(PSNR(rendered[size_t(f)], std::vector<uint8_t>(want, want + frame)), 26.0)
        << "frame " << f;
  }

  // The two WAVE files' sound mixed, as it is in the files, for the two
  // seconds: the chunks of a second meet without a jump.
  const auto w = Samples(Path("W.wav"));
  const auto v = Samples(Path("V.wav"));
  const auto sound = Samples(out);
  ASSERT_GE(sound.size(), 96000u);
  double dot = 0, a2 = 0, b2 = 0;
  for (size_t i = 0; i < 96000; ++i) {
    const double mix = double(w[i]) + v[i];
    dot += mix * sound[i];
    a2 += mix * mix;
    b2 += double(sound[i]) * sound[i];
  }
  EXPECT_GT(dot / std::sqrt(a2 * b2), 0.99);
}

TEST_F(RenderMedia, SoundThatRunsOutBeforeItsClipEndsLeavesTheNextClipInPlace) {
  // W's three seconds are 144 samples short of its 90-frame clip; V's tone
  // must still start at the sample of frame 90, and the render last 120
  // frames.
  Wave('W', Path("W.wav"), 300);
  Wave('V', Path("V.wav"), 500);
  Row("W0:90 V0:30", 2);
  const std::string out = Path("Sound-pr001.mov");
  NLQTRenderer renderer;
  NLCompositionRenderTarget target(root_, renderer, 720, 480);
  renderer.BeginRender(target, out, 0, 120, kRenderNoVideo | kRenderSilent | kRenderNoNaming);
  ASSERT_TRUE(renderer.IsReady());
  const auto v = Samples(Path("V.wav"));
  const auto sound = Samples(out);
  ASSERT_NEAR(double(sound.size()), 192192, 2);
  const size_t at = 144144;
  double dot = 0, a2 = 0, b2 = 0;
  for (size_t i = 0; i < 40000; ++i) {
    dot += double(v[i]) * sound[at + i];
    a2 += double(v[i]) * v[i];
    b2 += double(sound[at + i]) * sound[at + i];
  }
  EXPECT_GT(dot / std::sqrt(a2 * b2), 0.99);
}

TEST_F(RenderMedia, ASoundRenderCoversItsRangeWithSilenceAfterTheLastSound) {
  Wave('W', Path("W.wav"), 300);
  Row("W0:30", 2);
  const std::string out = Path("Sound-pr001.mov");
  NLQTRenderer renderer;
  NLCompositionRenderTarget target(root_, renderer, 720, 480);
  renderer.BeginRender(target, out, 0, 60, kRenderNoVideo | kRenderSilent | kRenderNoNaming);
  ASSERT_TRUE(renderer.IsReady());
  EXPECT_EQ(testsupport::DecodeComplaints(out), "");
  const auto w = Samples(Path("W.wav"));
  const auto sound = Samples(out);
  // Two seconds at the drop-frame rate: 96096 samples, the second half silent.
  ASSERT_NEAR(double(sound.size()), 96096, 2);
  double dot = 0, a2 = 0, b2 = 0;
  for (size_t i = 0; i < 48000; ++i) {
    dot += double(w[i]) * sound[i];
    a2 += double(w[i]) * w[i];
    b2 += double(sound[i]) * sound[i];
  }
  EXPECT_GT(dot / std::sqrt(a2 * b2), 0.99);
  int loud = 0;
  for (size_t i = 48100; i < sound.size(); ++i) loud += sound[i] != 0;
  EXPECT_EQ(loud, 0);
}

}  // namespace

TEST_F(RenderMedia, ADissolveFromAnotherCodecIsMixedFromTheDrawnFrames) {
  // Photo-JPEG frames of another size under the dissolve's first half, DV
  // frames under its second: the mix is the effect's, from both drawn at
  // the project's frame size.
  Movie('J', testsupport::MediaSpec()
                 .Picture("testsrc2")
                 .Size("320x240")
                 .Rate("30000/1001")
                 .Frames(25)
                 .Codec(testsupport::VideoCodec::kMjpeg)
                 .Quality(2));
  Source('B', "mandelbrot", 25);
  Row("J0:20 D10 B5:20");
  const std::string out = Path("Mixed-pr001.mov");
  NLQTRenderer renderer;
  NLCompositionRenderTarget target(root_, renderer, 720, 480);
  renderer.BeginRender(target, out, 0, root_.GetLengthCount(),
                       kRenderNoAudio | kRenderSilent | kRenderNoNaming);
  ASSERT_TRUE(renderer.IsReady());
  const auto rendered = DecodedFrames(out);
  ASSERT_EQ(rendered.size(), 40u);
  const auto j =
      testsupport::DecodedPictures(paths_['J'], "yuv411p", "scale=720:480:flags=bilinear");
  const auto b = DecodedFrames(paths_['B']);
  const size_t frame = 720 * 480 * 3 / 2;
  ASSERT_EQ(j.size(), 25 * frame);
  for (int k = 0; k < 10; k += 3) {
    // J's frame 15 + k into B's frame k, B weighted k / 10.
    const double w = k / 10.0;
    std::vector<uint8_t> want(frame);
    for (size_t i = 0; i < frame; ++i)
      want[i] = uint8_t(std::lround(j[size_t(15 + k) * frame + i] * (1 - w) + b[size_t(k)][i] * w));
    EXPECT_GT(PSNR(rendered[size_t(15 + k)], want), 26.0) << "dissolve frame " << k;
  }
}
