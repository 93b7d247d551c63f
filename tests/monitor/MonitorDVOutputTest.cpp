// What trim mode, the slip display and the effect preview send to the DV
// device, off screen on real compositions, with a recording deck on the
// simulated bus in virtual time: the frames the deck records are read back
// and compared with the pictures the monitor shows.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>

#include "../platform/dv/SimTestSupport.h"
#include "MonitorWindowFixture.h"
#include "dv/DVOutput.h"
#include "editing/NLSequencer.h"
#include "monitor/MonitorDVOutput.h"
#include "monitor/SlipDisplay.h"
#include "support/TestPaths.h"

namespace {

constexpr size_t kFrameSize = 120000;  // NTSC

// The project's live output as the document gives it, over the simulated
// bus: on while the output option is, a picture compressed by the DV codec
// and presented to the output service.
class BusDVOutput final : public MonitorDVOutput {
 public:
  explicit BusDVOutput(dv::DVOutputService& service) : service_(service) {
    codec_ = OpenDefaultComponent(kImageCodecComponentType, FOUR_CHAR("dvc "));
  }
  ~BusDVOutput() override {
    if (codec_) CloseComponent(codec_);
  }
  bool IsOn(QSize* size) override {
    if (option && size) *size = QSize(360, 240);
    return option;
  }
  void SkipQueued() override {
    ++skips;
    service_.SkipSync();
  }
  void Send(const QImage& picture) override {
    QImage bgra = picture.convertToFormat(QImage::Format_RGB32);
    std::vector<uint8_t> frame(kFrameSize);
    DVCompressParams p;
    p.sourceWidth = static_cast<int16_t>(bgra.width());
    p.sourceHeight = static_cast<int16_t>(bgra.height());
    p.outputWidth = 720;
    p.outputHeight = 480;
    p.bounds = Rect{0, 0, static_cast<int16_t>(bgra.height()), static_cast<int16_t>(bgra.width())};
    p.flags = kDVFlagScaled;
    p.picture.pixelFormat = FOUR_CHAR("BGRA");
    p.picture.pixels = bgra.bits();
    p.picture.rowBytes = static_cast<int32_t>(bgra.bytesPerLine());
    p.dvFrame = frame.data();
    ASSERT_EQ(CallComponent(codec_, kDVCompressSetUpSelect, {intptr_t(&p)}), 0);
    ASSERT_EQ(CallComponent(codec_, kDVCompressSelect, {intptr_t(&p)}), 0);
    service_.Present(frame.data(), frame.size());
    ++sends;
  }
  // A recorded frame as a picture of w x h.
  QImage Decode(const std::vector<uint8_t>& frame, int w, int h) {
    QImage picture(w, h, QImage::Format_RGB32);
    DVDecompressParams p;
    p.frameWidth = 720;
    p.frameHeight = 480;
    p.bounds = Rect{0, 0, static_cast<int16_t>(h), static_cast<int16_t>(w)};
    p.picture.pixelFormat = FOUR_CHAR("BGRA");
    p.picture.pixels = picture.bits();
    p.picture.rowBytes = static_cast<int32_t>(picture.bytesPerLine());
    p.dvFrame = frame.data();
    p.dvFrameSize = static_cast<int32_t>(frame.size());
    EXPECT_EQ(CallComponent(codec_, kDVDecompressSetUpSelect, {intptr_t(&p)}), 0);
    EXPECT_EQ(CallComponent(codec_, kDVDecompressSelect, {intptr_t(&p)}), 0);
    return picture;
  }

  bool option = true;
  int skips = 0, sends = 0;

 private:
  dv::DVOutputService& service_;
  ComponentInstance codec_ = nullptr;
};

// The user's DV output option as the project's output sets it in the DV
// codec's settings.
void SetOutputOption(bool on) {
  uint32_t words[4];
  movie::GetDVCodecSettings(words);
  words[2] = on ? words[2] | kDVDecodeOutputOption : words[2] & ~kDVDecodeOutputOption;
  movie::SetDVCodecSettings(words);
}

// The project's live output as its document starts it: the DV codec
// presents every DV frame it decodes to the output service while the
// user's DV output option (set here first) is on. Stopped, with the option
// left off, when it goes.
class LiveDVOutput {
 public:
  LiveDVOutput(dv::DVOutputService& service, bool option) {
    movie::SetDVOutputPort(&service);
    codec_ = OpenDefaultComponent(kImageCodecComponentType, FOUR_CHAR("dvc "));
    SetOutputOption(option);
    if (codec_) CallComponent(codec_, kDVOutputOnSelect, {0});
  }
  ~LiveDVOutput() {
    SetOutputOption(false);
    if (codec_) {
      CallComponent(codec_, kDVOutputOffSelect, {0});
      CloseComponent(codec_);
    }
    movie::SetDVOutputPort(nullptr);
  }
  LiveDVOutput(const LiveDVOutput&) = delete;
  LiveDVOutput& operator=(const LiveDVOutput&) = delete;
  bool Started() const { return codec_ != nullptr; }

 private:
  ComponentInstance codec_ = nullptr;
};

// The mean difference of the colour channels of two pictures of one size.
double Difference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  if (x.size() != y.size()) return 255;
  double sum = 0;
  for (int r = 0; r < x.height(); ++r)
    for (int c = 0; c < x.width(); ++c) {
      const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  return sum / (3.0 * x.width() * x.height());
}

class MonitorDVOutputTest : public monitortest::MonitorWindowFixture {
 protected:
  MonitorDVOutputTest() : MonitorWindowFixture("MonitorDVOutputTest") {}
  void SetUp() override {
    MonitorWindowFixture::SetUp();
    ASSERT_EQ(InitDVFWDriver(), kDVFWNoErr);
    dv::SimDeckProfile profile;
    profile.pal = false;
    deck_ = &bus_.Deck(profile);
    deck_->SetPosition(3000);
    deck_->PressRecord();
    service_.Start();
    out_ = std::make_unique<BusDVOutput>(service_);
  }
  void TearDown() override {
    MonitorWindowFixture::TearDown();
    out_.reset();
    service_.Stop();
    TerminateDVFWDriver();
  }

  // The editors over the composition built, the monitor window over them
  // with the programme in its program pane, and the DV output given to its
  // displays.
  void OpenWindow() {
    CoverWholeSources();
    MakeEditors();
    ASSERT_NO_FATAL_FAILURE(OpenMonitorWindow());
    ASSERT_NO_FATAL_FAILURE(ShowProgramme());
    view_->SetDVOutput(out_.get());
    ui::PumpEvents();
  }

  // Trim mode at the edit at 30 between clips A and B.
  void OpenTrim() {
    Row(1, "A0:30 B30:30");
    root_.GetTrack(1)->SetPatched(true);
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    TrimDocument doc;
    doc.undo = [this] { undo_.Undo(); };
    ASSERT_NO_FATAL_FAILURE(EnterTrimMode(std::move(doc), 30));
    view_->SetFocus();
    ui::PumpEvents();
  }

  // Sources D and E in DV (90 frames of NTSC each, D's picture and E's of
  // another hue), without sound.
  void DVSources() {
    for (char name : {'D', 'E'}) {
      const std::string path = Path(std::string(1, name) + ".mov");
      bool ok = false;
      testsupport::MediaSpec source = testsupport::DVMovie().Frames(90).NoSound();
      source.pictureFilters = ",hue=h=" + std::to_string(name == 'D' ? 0 : 180);
      std::string said;
      ok = testsupport::MakeMedia(path, source, &said);
      ASSERT_TRUE(ok) << said;
      FSSpec spec;
      PathToFSSpec(path, &spec);
      auto media = std::make_unique<NLMediaObject>();
      media->AddTrackForComponent(new NLFillerClip, true, 1);
      media->SetDescriptor(std::make_unique<NLQuickTimeDescriptor>(std::make_unique<NLQTMovie>(spec, false)));
      media_[name] = std::move(media);
    }
  }

  // The frames the deck recorded since the last call: not its own filler
  // (the synthetic picture it records while nothing is sent), nor a frame
  // the driver sent again because no new one came in time.
  std::vector<std::vector<uint8_t>> NewFrames() {
    bus_.clock.Advance(400);
    bus_.bus->CatchUp();
    std::vector<uint8_t> filler(kFrameSize);
    dv::SyntheticSource(false)->Frame(0, filler.data());
    std::vector<std::vector<uint8_t>> all;
    for (const auto& [pos, bytes] : deck_->CurrentTape()->Recorded()) {
      if (bytes.size() != kFrameSize || SameVideo(bytes, filler)) continue;
      if (!all.empty() && SameVideo(bytes, all.back())) continue;
      all.push_back(bytes);
    }
    std::vector<std::vector<uint8_t>> fresh(all.begin() + std::min(all.size(), seen_), all.end());
    seen_ = all.size();
    return fresh;
  }
  static bool SameVideo(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // The DIF sequences' video blocks (header, subcode and audio aside).
    for (size_t s = 0; s < 10; ++s)
      for (size_t block = 6; block < 150; ++block)
        if ((block - 6) % 16 != 0 && std::memcmp(&a[s * 12000 + block * 80], &b[s * 12000 + block * 80], 80) != 0)
          return false;
    return true;
  }
  // The recorded frame is the picture (and not the other one).
  void ExpectShows(const std::vector<uint8_t>& frame, const QImage& picture, const QImage& other,
                   const char* what) {
    SCOPED_TRACE(what);
    ASSERT_FALSE(picture.isNull());
    const QImage got = out_->Decode(frame, picture.width(), picture.height());
    const double near = Difference(got, picture);
    EXPECT_LT(near, 12.0);
    if (!other.isNull()) {
      EXPECT_LT(near, Difference(got, other));
    }
  }

  dvsim::Bus bus_;
  dv::SimDeck* deck_ = nullptr;
  dv::DVOutputService service_;
  std::unique_ptr<BusDVOutput> out_;
  size_t seen_ = 0;
};

// Each trim step sends the picture of the side that moved, so the deck
// ends on it: the outgoing side's last frame, the incoming side's first
// frame; a roll drops what is queued and sends both, incoming last; so
// does the end of a drag in a picture.
TEST_F(MonitorDVOutputTest, TrimModeSendsThePictureOfTheSideBeingTrimmed) {
  OpenTrim();
  // Entering trim mode shows (and sends) both sides of the edit.
  std::vector<std::vector<uint8_t>> got = NewFrames();
  ASSERT_EQ(got.size(), 2u);
  ExpectShows(got[0], trim_->PanePicture(5), trim_->PanePicture(4), "outgoing at the start");
  ExpectShows(got[1], trim_->PanePicture(4), trim_->PanePicture(5), "incoming at the start");

  struct Step {
    int sideX;  // the side's radio button
    int frames;
    int skips;  // how often what was queued is dropped
    const char* what;
  };
  const Step steps[] = {
      {-35, 1, 0, "the outgoing side"},  // A's last frame goes out alone
      {11, 1, 0, "the incoming side"},   // B's first frame
      {-12, 2, 1, "a roll"},             // both, after dropping the queue
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const int skips = out_->skips;
    ui_->Script().Click(view_, Button(s.sideX, 60)).Click(view_, Button(0, 30)).Run();
    got = NewFrames();
    ASSERT_EQ(static_cast<int>(got.size()), s.frames);
    EXPECT_EQ(out_->skips - skips, s.skips);
    const bool outgoing = s.sideX == -35;
    ExpectShows(got.back(), trim_->PanePicture(outgoing ? 5 : 4), trim_->PanePicture(outgoing ? 4 : 5), s.what);
  }
  EXPECT_EQ(trim_->IncomingFrame(), 32);

  // A drag on the outgoing side (two pixels left: one frame earlier) sends
  // the outgoing frame; its end brings the output into step, incoming last.
  const int skips = out_->skips;
  ui_->Script().Press(view_, CPoint(100, 100)).Move(view_, CPoint(98, 100)).Run();
  got = NewFrames();
  ASSERT_EQ(got.size(), 1u);
  ExpectShows(got[0], trim_->PanePicture(5), trim_->PanePicture(4), "dragging");
  ui_->Script().Release(view_, CPoint(98, 100)).Run();
  got = NewFrames();  // the outgoing frame again, which the deck shows already, then the incoming
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(out_->skips - skips, 1);
  ExpectShows(got.back(), trim_->PanePicture(4), trim_->PanePicture(5), "after the drag");
  std::filesystem::create_directories(testsupport::ArtifactDir());
  EXPECT_TRUE(out_->Decode(got.back(), 360, 240)
                  .save(QString(testsupport::ArtifactDir()) + "/dv-out-trim.png"));
}

// A slip shows the slipped clip's first and last frames: the output drops
// what is queued and takes both, the last one last.
TEST_F(MonitorDVOutputTest, TheSlipDisplaySendsTheSlippedFrames) {
  Row(1, "A0:30 B30:30");
  OpenWindow();
  NLSourceClip clip(EditRate{30, 1}, "Slipped", 30, 20, media_['A'].get(), 1);
  view_->SetMonitorMode(4);
  auto* slip = dynamic_cast<CSlipDisplay*>(view_->Director()->Display(4));
  ASSERT_NE(slip, nullptr);
  ASSERT_TRUE(slip->SetClip(1, &clip, 20, 20, 50));
  ASSERT_TRUE(slip->SetClip(2, &clip, 49, 20, 50));
  NewFrames();
  const int skips = out_->skips;
  for (int32_t offset : {5, 25}) {
    SCOPED_TRACE(offset);
    slip->ShowFrames(1, 20 + offset, 20 + offset, 50 + offset, 2, 49 + offset, 20 + offset, 50 + offset, offset);
    const std::vector<std::vector<uint8_t>> got = NewFrames();
    ASSERT_EQ(got.size(), 2u);
    ExpectShows(got[0], slip->Picture(1).Shown(), slip->Picture(2).Shown(), "the first frame");
    ExpectShows(got[1], slip->Picture(2).Shown(), slip->Picture(1).Shown(), "the last frame");
  }
  EXPECT_EQ(out_->skips - skips, 2);
  // A picture without a clip sends nothing.
  slip->Picture(2).Release();
  slip->ShowFrames(1, 30, 30, 60, 2, 59, 30, 60, 10);
  EXPECT_EQ(NewFrames().size(), 1u);
}

// The effect preview of a dissolve: every frame it renders goes out as it
// is shown, and the frames of the dissolve change as it goes on.
TEST_F(MonitorDVOutputTest, TheEffectPreviewSendsEachRenderedFrameOfADissolve) {
  Row(1, "A0:30 T10/4 B0:30");
  OpenWindow();
  auto* fx = dynamic_cast<CFXDisplay*>(view_->Director()->Display(3));
  ASSERT_NE(fx, nullptr);
  fx->SetDocument(PreviewDocument());
  NewFrames();
  std::vector<QImage> shown;
  for (int32_t t : {26, 28, 30, 32}) {
    sequencer_->SetCurrentTime(t, 0);
    ASSERT_TRUE(view_->OnCmdMsg(kCmdFXRender, CN_COMMAND, nullptr, nullptr));
    ASSERT_EQ(view_->Director()->Mode(), 3);
    const std::vector<std::vector<uint8_t>> got = NewFrames();
    ASSERT_EQ(got.size(), 1u) << t;
    ExpectShows(got[0], fx->FXFrame(), shown.empty() ? QImage() : shown.back(), "the preview frame");
    shown.push_back(fx->FXFrame());
  }
  EXPECT_EQ(out_->sends, 4);
  EXPECT_EQ(out_->skips, 0);
}

// In a DV project every DV frame the monitor draws goes to the output as
// well, so what trim mode shows is drawn at the step, never left to a later
// paint: after a trim of the outgoing side the device stays on it.
TEST_F(MonitorDVOutputTest, WithDVMediaTheDeviceStaysOnTheTrimmedSideAfterPainting) {
  ASSERT_NO_FATAL_FAILURE(DVSources());
  // The project's live output with the DV output option on: every DV frame
  // decoded is presented.
  LiveDVOutput live(service_, true);
  ASSERT_TRUE(live.Started());

  Row(1, "D0:30 E30:30");
  root_.GetTrack(1)->SetPatched(true);
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  ASSERT_NO_FATAL_FAILURE(EnterTrimMode({}, 30));
  NewFrames();
  // The outgoing side one frame later, then the window painted.
  ui_->Script().Click(view_, Button(-35, 60)).Click(view_, Button(0, 30)).Run();
  QImage image;
  RenderMonitor(*view_->Director(), view_->Source(), view_->Program(), 640, 480, &image);
  ui::PumpEvents();
  const std::vector<std::vector<uint8_t>> got = NewFrames();
  ASSERT_FALSE(got.empty());
  ExpectShows(got.back(), trim_->PanePicture(5), trim_->PanePicture(4), "the outgoing side");
}

// Playing a DV programme in the program pane while the project's DV output
// is on: its decoded frames reach the deck only while the user's DV output
// option is set; with the option off the deck records nothing.
TEST_F(MonitorDVOutputTest, PlayingADVProgrammeReachesTheDeckOnlyWithTheOutputOption) {
  ASSERT_NO_FATAL_FAILURE(DVSources());
  Row(1, "D0:30 E30:30");
  LiveDVOutput live(service_, false);  // the option set below
  ASSERT_TRUE(live.Started());

  struct Silence final : movie::PlaybackSoundOut {
    void Queue(const int16_t*, size_t, int32_t) override {}
    void Flush() override {}
  } silence;
  sys::SimClock clock{0};
  PanePlayback playback;
  playback.clock = &clock;
  playback.sound = &silence;
  playback.threading = movie::MovieController::Threading::Inline;
  CProgramMonitor program(playback);
  ASSERT_TRUE(program.BuildMovie(&root_, nullptr, 360, 240, kVideoScale, kFrame, 48000));
  for (bool option : {false, true}) {
    SCOPED_TRACE(option ? "option on" : "option off");
    SetOutputOption(option);
    NewFrames();
    program.GoToFrame(0, false, false);
    program.DoTransportCommand(kCmdPlay);
    ASSERT_TRUE(program.IsPlaying());
    // One second of the programme, the bus keeping time with it.
    for (int ms = 0; ms < 1000; ms += 10) {
      clock.Advance(10);
      bus_.clock.Advance(10);
      bus_.bus->CatchUp();
      program.Playing()->Controller().Idle();
      program.UpdateWhilePlaying();
    }
    program.DoTransportCommand(kCmdStop);
    EXPECT_GE(program.Info().GetCurrentFrame(), 25);
    const std::vector<std::vector<uint8_t>> got = NewFrames();
    if (option) {
      EXPECT_GE(got.size(), 20u) << "the programme's frames go out as it plays";
    } else {
      EXPECT_TRUE(got.empty()) << got.size() << " frames reached the deck";
    }
  }
}

// With the output option off trim steps, slips and previews send nothing.
TEST_F(MonitorDVOutputTest, WithTheOutputOptionOffNothingIsSent) {
  out_->option = false;
  OpenTrim();
  ui_->Script().Click(view_, Button(-12, 60)).Click(view_, Button(0, 30)).Run();
  EXPECT_EQ(trim_->IncomingFrame(), 31);
  NLSourceClip clip(EditRate{30, 1}, "Slipped", 30, 20, media_['A'].get(), 1);
  view_->SetMonitorMode(4);
  auto* slip = dynamic_cast<CSlipDisplay*>(view_->Director()->Display(4));
  ASSERT_TRUE(slip->SetClip(1, &clip, 20, 20, 50));
  slip->ShowFrames(1, 25, 25, 55, 2, 54, 25, 55, 5);
  auto* fx = dynamic_cast<CFXDisplay*>(view_->Director()->Display(3));
  FXDocument doc;
  doc.sequencer = sequencer_.get();
  CProgramMonitor* program = view_->Program();
  doc.render = [program](int32_t t) { return program->Playing()->PictureAt(program->Info().MovieInfoFrameToTime(t)); };
  fx->SetDocument(std::move(doc));
  ASSERT_TRUE(view_->OnCmdMsg(kCmdFXRender, CN_COMMAND, nullptr, nullptr));
  EXPECT_FALSE(fx->FXFrame().isNull());
  EXPECT_TRUE(NewFrames().empty());
  EXPECT_EQ(out_->sends, 0);
  EXPECT_EQ(out_->skips, 0);
  EXPECT_EQ(service_.FramesSent(), 0u);
}

}  // namespace
