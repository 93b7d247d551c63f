// A project as the program makes one, rendered: the composition root
// "Layer" over two video tracks. The lower one plays two clips with a cross
// dissolve between them and a title over the second; the upper one plays a
// clip late in the project under the test filter "Fade", whose level is
// key-framed. The project is rendered into a DV movie as the program
// renders; its frames at several times are compared with frames the test
// computes from the sources as ffmpeg decodes them (DV on both sides, so
// close, not equal, except where a frame passes through as stored). A sound
// filter's own sound on a sound track is heard by its tone.
#include <cmath>
#include <filesystem>

#include "../render/RenderFixture.h"
#include "foundation/CPSPreferences.h"
#include "media/MediaSeams.h"
#include "media/movie/MovieUtilities.h"
#include "media/codec/NLNoxDVCodec.h"
#include "media/pixelservices/PluginHost.h"
#include "model/NLAttributeFilter.h"
#include "model/NLHeader.h"
#include "model/NLParameter.h"
#include "model/NLPreset.h"
#include "movie/SoundHeaders.h"
#include "support/ReadMedia.h"
#include "toolbox/ComponentRegistry.h"
#include "toolbox/ModuleLoader.h"
#include "support/TestPaths.h"

using rendertest::ReadFile;
using rendertest::Shell;

namespace {

constexpr int16_t kW = 720, kH = 480;
constexpr EditRate kRate = rendertest::kNTSC;
constexpr size_t kFrameBytes = size_t(kW) * kH * 4;
using Frame = std::vector<uint8_t>;  // B, G, R, A rows

class LayerProject : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    toolbox::ComponentRegistry::Instance().Reset();
    media::ResetCallbacks();
    movie::RegisterDVCodecComponents();
    ASSERT_EQ(movie::RegisterHostEffects(testsupport::AppDir()), 12);
    ASSERT_EQ(toolbox::RegisterModuleFile(testsupport::InBuild(MQ_LAYER)), 1);
    ASSERT_EQ(toolbox::RegisterModuleFile(testsupport::InBuild(MQ_FADE)), 1);
    ASSERT_EQ(toolbox::RegisterModuleFile(testsupport::InBuild(MQ_TONE)), 1);
    preferences_.SetWorkFolder(folder_.path());
    savedPreferences_ = gPreferences;
    gPreferences = &preferences_;
    SetCurrentDocument(&doc_);
    uint8_t settings[kSettingsBlockSize] = {};
    auto word = [&](size_t at, int32_t v) {
      for (int i = 0; i < 4; ++i) settings[at + i] = uint8_t(uint32_t(v) >> (8 * i));
    };
    word(352, kW);
    word(356, kH);
    header_ = std::make_unique<NLHeader>(&doc_, settings);
    doc_.header = header_.get();
    media::InstallMediaSeams();
    EngineDVCodec().Open(FOUR_CHAR("dvc "));
    root_ = std::make_unique<NLNInputFilter>(nullptr, "Layer", kUpdateSetup, kRate);
    FullSize(*root_);
    doc_.top = root_.get();
  }
  void TearDown() override {
    doc_.top = nullptr;
    root_.reset();
    media_.clear();
    DisposeEngineDVCodec();
    media::ResetCallbacks();
    ResetModelServices();
    SetCurrentDocument(nullptr);
    doc_.header = nullptr;
    toolbox::ComponentRegistry::Instance().Reset();
    DeleteTempMovieFiles();
    gPreferences = savedPreferences_;
  }

  static void FullSize(NLFilter& effect) {
    MQAttributeRecord record{};
    record.horizontalScale = record.verticalScale = 0x10000;
    effect.SetAttributeRecord(1, &record);
  }

  // A DV source (with a pitch: a source of small uncompressed frames and a
  // sine of that pitch as its sound).
  NLMediaObject* Source(char name, const std::string& lavfi, int frames, int pitch = 0) {
    const std::string path = folder_.path() + "/" + name + ".mov";
    bool ok = false;
    std::string said;
    if (pitch) {
      testsupport::MediaSpec spec = testsupport::DVMovie()
                                        .Picture(lavfi)
                                        .Size("64x48")
                                        .Rate("30")
                                        .Sound(48000)
                                        .Tone(pitch)
                                        .Frames(frames)
                                        .Seconds(std::to_string(frames / 30.0))
                                        .Format("mov")
                                        .Codec(testsupport::VideoCodec::kRaw)
                                        .PixelFormat("rgb24");
      ok = testsupport::MakeMedia(path, spec, &said);
    } else {
      ok = rendertest::MakeDVSource(path, lavfi, frames, &said);
    }
    EXPECT_TRUE(ok) << said;
    paths_[name] = path;
    FSSpec spec;
    PathToFSSpec(path, &spec);
    auto media = std::make_unique<NLMediaObject>();
    if (!pitch) media->SetEditRate(kRate);
    media->AddTrackForComponent(new NLFillerClip, true, 1);
    if (pitch) media->AddTrackForComponent(new NLFillerClip, true, 2);
    media->SetDescriptor(
        std::make_unique<NLQuickTimeDescriptor>(std::make_unique<NLQTMovie>(spec, false)));
    media_[name] = std::move(media);
    return media_[name].get();
  }
  // Frame n of a movie file as ffmpeg decodes it, B, G, R, A. Every frame
  // of the file is decoded in one run of the tool, each frame as it comes
  // from the decoder (none repeated or left out for a constant rate), and
  // kept while the file stays as it was: a run per frame cost the tool's
  // start and a decode of the file up to that frame each time.
  Frame Decoded(const std::string& path, int32_t n) {
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    const uintmax_t size = std::filesystem::file_size(path, error);
    Decoding& file = decoded_[path];
    if (!file.read || file.written != written || file.size != size) {
      file.frames = testsupport::SplitFrames(
          testsupport::DecodedPictures(path, "bgra", "", 0, "-vsync passthrough"), kFrameBytes);
      file.read = true;
      file.written = written;
      file.size = size;
    }
    Frame frame = n >= 0 && size_t(n) < file.frames.size() ? file.frames[size_t(n)] : Frame();
    EXPECT_EQ(frame.size(), kFrameBytes) << path << " frame " << n;
    frame.resize(kFrameBytes);
    return frame;
  }
  Frame Decoded(char name, int32_t n) { return Decoded(paths_[name], n); }


  std::unique_ptr<NLSourceClip> Clip(char name, int32_t start, int32_t length, uint16_t type = 1) {
    auto clip = std::make_unique<NLSourceClip>(kRate, "Clip", length, start, media_[name].get(), 1);
    clip->SetType(type);
    return clip;
  }

  // Lower track: A from 0 for 30 frames, a dissolve of 10 over the cut, B
  // from its frame 10 for 30 (the clips run on under the dissolve: at t in
  // [25, 35) A shows frame t and B frame t - 20); the title "Lower Third"
  // over [40, 48). Upper track: C from 0 for 10 at 50, under "Fade" whose
  // level is 20 at its start and 100 at its frame 8.
  void Build() {
    Source('A', "testsrc", 40);
    Source('B', "mandelbrot", 45);
    Source('C', "testsrc2", 10);
    ASSERT_FALSE(HasFailure());
    NLSuperTrack* lower = root_->GetSuperTrack(1);
    NLMediaTrack* row = lower->GetMediaTrack();
    row->AppendComponent(Clip('A', 0, 30));
    row->AppendComponent(Clip('B', 10, 30));
    auto dissolve = std::make_unique<NLQTTransition>(nullptr, "Cross Dissolve", 1,
                                                     FOUR_CHAR("dslv"), 10, nullptr, nullptr);
    dissolve->SetEditRate(kRate);
    row->InsertComponentAt(std::move(dissolve), 2);
    row->UpdatePositions();
    NLFilterTrack* titles = lower->GetFilterTrack(1);
    titles->AppendComponent(titles->MakeGapObject(40));
    auto title = std::make_unique<NLQTOneInputFilter>(nullptr, "Lower Third", 0, FOUR_CHAR("Tl01"));
    title->SetEditRate(kRate);
    title->SetLengthCount(8);
    titles->AppendComponent(std::move(title));
    titles->UpdatePositions();

    root_->AddTracks(1, 1);
    for (int32_t i = root_->CountTracks(); i >= 1 && !upper_; --i)
      if (root_->GetTrackType(i) == 1) upper_ = i;
    ASSERT_GT(upper_, 1);
    NLSuperTrack* upper = root_->GetSuperTrack(upper_);
    upper->EnsureFilterTrackList();
    NLMediaTrack* top = upper->GetMediaTrack();
    top->AppendComponent(std::make_unique<NLFillerClip>(kRate, "Gap", 50));
    top->AppendComponent(Clip('C', 0, 10));
    top->UpdatePositions();
    NLFilterTrack* effects = upper->GetFilterTrack(1);
    effects->AppendComponent(effects->MakeGapObject(50));
    auto fade = std::make_unique<NLOneInputFilter>(nullptr, "Fade", kUpdateSetup);
    fade->SetEditRate(kRate);
    fade->SetLengthCount(10);
    FullSize(*fade);
    int32_t level = 20;
    ASSERT_TRUE(fade->DefineParameter("Level", kParamLong, 0x0101, &level, nullptr));
    level = 100;
    fade->FindListByName("Level")->SetValueAtTime(&level, 8);
    fade->GetParameters()->Get(1)->AddKeyFrameAt(8);
    effects->AppendComponent(std::move(fade));
    effects->UpdatePositions();
    root_->SetLengthCount(60);
  }

  // The project rendered into a DV movie as the program renders it.
  std::string RenderProject(const std::string& name = "Project") {
    const std::string out = folder_.path() + "/" + name + "-pr001.mov";
    NLQTRenderer renderer;
    NLCompositionRenderTarget target(*root_, renderer, kW, kH);
    renderer.BeginRender(target, out, 0, root_->GetLengthCount(),
                         kRenderNoAudio | kRenderSilent | kRenderNoNaming);
    EXPECT_TRUE(renderer.IsReady());
    return out;
  }

  // How close two frames are in blue, green and red (byte 3 is the
  // services' own): the peak signal-to-noise ratio in dB.
  static double PSNR(const Frame& got, const Frame& want) {
    if (got.size() != want.size() || got.empty()) return 0;
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      if (i % 4 == 3) continue;
      const double d = double(got[i]) - double(want[i]);
      sum += d * d;
      ++n;
    }
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(n) / sum);
  }

  testsupport::TempFolder folder_{"layerproject"};
  CPSPreferences preferences_;
  CPSPreferences* savedPreferences_ = nullptr;
  testsupport::FakeDocument doc_;
  std::unique_ptr<NLHeader> header_;
  std::map<char, std::unique_ptr<NLMediaObject>> media_;
  std::map<char, std::string> paths_;
  struct Decoding {
    bool read = false;
    std::filesystem::file_time_type written;
    uintmax_t size = 0;
    std::vector<Frame> frames;
  };
  std::map<std::string, Decoding> decoded_;
  std::unique_ptr<NLNInputFilter> root_;
  int32_t upper_ = 0;
};

// The pitch of a 16-bit tone from the sign changes of its first channel,
// away from the ends; the length of the sound in frames.
double PitchOfSound(Handle sound, long* framesOut) {
  movie::SoundHeaderInfo info;
  if (movie::ParseSoundResource(reinterpret_cast<const uint8_t*>(*sound),
                                size_t(GetHandleSize(sound)), &info) != noErr ||
      info.sampleSize != 16 || info.bytesPerFrame == 0)
    return -1;
  const long frames = long(info.dataBytes / info.bytesPerFrame);
  *framesOut = frames;
  const auto* bytes = reinterpret_cast<const uint8_t*>(*sound) + info.dataOffset;
  auto at = [&](long k) {
    return int16_t(uint16_t(bytes[k * info.bytesPerFrame] << 8 | bytes[k * info.bytesPerFrame + 1]));
  };
  const long from = frames / 10, to = frames - frames / 10;
  int crossings = 0;
  for (long k = from + 1; k < to; ++k)
    if ((at(k) >= 0) != (at(k - 1) >= 0)) ++crossings;
  return crossings / 2.0 / (double(to - from) / double(info.sampleRate >> 16));
}

// The cross dissolve's mix: B weighs k / length in 256ths, rounded.
Frame Dissolve(const Frame& a, const Frame& b, int32_t k, int32_t length) {
  const uint32_t wb = uint32_t(std::lround(double(k) / length * 256.0));
  Frame out(a.size());
  for (size_t i = 0; i < a.size(); ++i) out[i] = uint8_t((a[i] * (256 - wb) + b[i] * wb + 128) >> 8);
  return out;
}

// "Fade" at a level.
Frame Faded(const Frame& c, int32_t level) {
  Frame out(c.size());
  for (size_t i = 0; i < c.size(); ++i) out[i] = uint8_t((c[i] * level + 50) / 100);
  return out;
}

// The lower third's band: rows [h * 2 / 3, + h / 5) of the band colour
// (0, 0, 20000) at 70 % over the picture (no text without fonts).
Frame Band(const Frame& under) {
  Frame out = under;
  const int top = kH * 2 / 3, rows = kH / 5;
  const int alpha = 70 * 255 / 100;
  const uint8_t colour[3] = {20000 >> 8, 0, 0};  // blue, green, red
  for (int y = top; y < top + rows; ++y)
    for (int x = 0; x < kW; ++x)
      for (int c = 0; c < 3; ++c) {
        uint8_t& v = out[size_t(y * kW + x) * 4 + size_t(c)];
        v = uint8_t(std::lround((colour[c] * alpha + v * (255 - alpha)) / 255.0));
      }
  return out;
}

}  // namespace

TEST_F(LayerProject, RendersTheFramesItsTracksEffectsAndTitleMake) {
  Build();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(root_->GetPlugInName(), "Layer");
  const std::string out = RenderProject();
  auto rendered = [&](int32_t t) { return Decoded(out, t); };

  // A cut of the lower track alone passes through as stored.
  EXPECT_EQ(rendered(10), Decoded('A', 10));
  // The dissolve mixes the frames its clips show under it.
  for (int32_t t : {27, 32})
    EXPECT_GT(PSNR(rendered(t), Dissolve(Decoded('A', t), Decoded('B', t - 20), t - 25, 10)), 35)
        << "at " << t;
  // The title draws its band over the second clip.
  const Frame under = Decoded('B', 24);
  EXPECT_GT(PSNR(rendered(44), Band(under)), 35);
  EXPECT_LT(PSNR(rendered(44), under), 35) << "the band is there";
  // The upper track covers the lower one where it plays: its clip as the
  // filter leaves it, at the level its key frames give (halfway at 4).
  const int32_t levels[] = {20, 60, 100};
  for (int32_t k : {0, 4, 8}) {
    const Frame got = rendered(50 + k);
    EXPECT_GT(PSNR(got, Faded(Decoded('C', k), levels[k / 4])), 35) << "at " << 50 + k;
    if (k == 4) {
      EXPECT_LT(PSNR(got, Faded(Decoded('C', k), 50)), 35) << "the level is tweened";
    }
  }
  // Every map handed to a plug-in went back.
  EXPECT_EQ(media::Objects().Size(), 0u);
  EXPECT_EQ(media::Callbacks().depth, 0);
}

// A sound filter on a sound track answers with sound data of its own: the
// renderer's sound for the track is a movie holding it, its tone the
// filter's, not the clip's.
TEST_F(LayerProject, ASoundFiltersOwnSoundIsWhatTheTrackPlays) {
  Source('S', "testsrc", 60, 500);
  NLSuperTrack* sound = root_->GetSuperTrack(2);
  ASSERT_EQ(sound->GetType(), 2);
  NLMediaTrack* row = sound->GetMediaTrack();
  row->AppendComponent(Clip('S', 0, 60, 2));
  row->UpdatePositions();
  root_->SetLengthCount(60);
  // What a render of the project takes as its sound for 30 frames.
  auto heard = [&](double* pitch, long* frames) {
    NLQTRenderer renderer;
    NLCompositionRenderTarget target(*root_, renderer, kW, kH);
    Movie movie = target.GetSound(15, 30);
    if (!movie) return false;
    Handle data = NewHandle(0);
    bool ok = true;
    try {
      SoundDescription format{};
      format.numChannels = 1;
      format.sampleSize = 16;
      format.sampleRate = 48000u << 16;
      ConvertMovieSound(movie, data, &format);
    } catch (const CTCLException& e) {
      ADD_FAILURE() << "sound conversion failed with " << e.error;
      ok = false;
    }
    DisposeMovie(movie);
    *pitch = ok ? PitchOfSound(data, frames) : -1;
    DisposeHandle(data);
    return ok;
  };
  double pitch = 0;
  long frames = 0;
  ASSERT_TRUE(heard(&pitch, &frames));
  EXPECT_NEAR(pitch, 500.0, 15.0) << "the clip alone";

  sound->EnsureFilterTrackList();
  NLFilterTrack* effects = sound->GetFilterTrack(1);
  auto tone = std::make_unique<NLOneInputFilter>(nullptr, "Tone", kUpdateSetup);
  tone->SetEditRate(kRate);
  tone->SetLengthCount(60);
  effects->AppendComponent(std::move(tone));
  effects->UpdatePositions();
  ASSERT_TRUE(heard(&pitch, &frames));
  EXPECT_NEAR(pitch, 1000.0, 30.0) << "through the filter";
  EXPECT_NEAR(frames, 48048, 48);  // 30 frames at 29.97
  EXPECT_EQ(media::Objects().Size(), 0u);
}

// A clip played at another speed, under a plug-in filter ("Fade" at 100,
// so the picture passes unchanged) for its first 10 frames and alone after
// them: each field shows the frame the speed maps the time to (the request
// is for field 2; at twice the speed field 1 comes from the next frame), and
// every map drawn on the way goes back.
TEST_F(LayerProject, ASpeedChangedClipsFramesReachAPluginFilter) {
  Source('C', "testsrc2", 40);
  ASSERT_FALSE(HasFailure());
  for (float rate : {0.5f, 2.0f}) {
    SCOPED_TRACE(rate);
    root_ = std::make_unique<NLNInputFilter>(nullptr, "Layer", kUpdateSetup, kRate);
    FullSize(*root_);
    doc_.top = root_.get();
    NLSuperTrack* track = root_->GetSuperTrack(1);
    auto speed = std::make_unique<NLAttributeFilter>(kRate, "Speed");
    speed->SetInput(Clip('C', 0, 40).release());
    speed->SetPlayRate(rate);
    NLMediaTrack* row = track->GetMediaTrack();
    row->AppendComponent(std::move(speed));
    row->UpdatePositions();
    NLFilterTrack* effects = track->GetFilterTrack(1);
    auto fade = std::make_unique<NLOneInputFilter>(nullptr, "Fade", kUpdateSetup);
    fade->SetEditRate(kRate);
    fade->SetLengthCount(10);
    FullSize(*fade);
    int32_t level = 100;
    ASSERT_TRUE(fade->DefineParameter("Level", kParamLong, 0x0101, &level, nullptr));
    effects->AppendComponent(std::move(fade));
    effects->UpdatePositions();
    root_->SetLengthCount(16);

    const std::string out = RenderProject(rate < 1 ? "Slow" : "Fast");
    for (int32_t t : {5, 13}) {
      const int32_t second = int32_t(std::floor(t * rate));
      const int32_t first = rate > 1 ? int32_t(std::floor((t + 0.5) * rate)) : second;
      const Frame got = Decoded(out, t), two = Decoded('C', second);
      Frame want = Decoded('C', first);
      for (int y = 1; y < kH; y += 2)
        std::copy_n(two.begin() + ptrdiff_t(y) * kW * 4, kW * 4, want.begin() + ptrdiff_t(y) * kW * 4);
      EXPECT_GT(PSNR(got, want), 35) << "at " << t;
      EXPECT_LT(PSNR(got, Decoded('C', t)), 30) << "not the frame at the clip's own time " << t;
    }
    EXPECT_EQ(media::Objects().Size(), 0u);
    EXPECT_EQ(media::Callbacks().depth, 0);
  }
}
