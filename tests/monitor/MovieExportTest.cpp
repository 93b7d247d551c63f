// Export of a real composition (sources made by ffmpeg at test time) to
// each export component, the files checked by ffprobe and sox; a cancelled
// or failed export leaves nothing under the chosen name.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>

#include "../media/movie/CompositionFixture.h"
#include "media/movie/NLCompositionMovie.h"
#include "monitor/MonitorPanes.h"
#include "monitor/MovieExport.h"
#include "dv/DifStamp.h"
#include "movie/DVCodecComponents.h"
#include "movie/ImageCompression.h"
#include "support/FileBytes.h"
#include "support/ReadMedia.h"
#include "support/ForeignFiles.h"
#include "system/PartFiles.h"
#include "monitor/MovieSave.h"
#include "movie/SoundImport.h"
#include "toolbox/ResourceModule.h"
#include "ui/MemoryResources.h"

namespace {

class MovieExportTest : public compositiontest::CompositionFixture {
 protected:
  void SetUp() override {
    CompositionFixture::SetUp();
    movie::RegisterDVCodecComponents();
    movie::RegisterCodecFrameDecoders();
    Row(1, "A0:30 T10/4 B0:30");
    Row(2, "A0:30 B0:30");
    movie_ = std::make_unique<NLCompositionMovie>(&root_, 160, 120, kVideoScale, 48000);
  }
  Movie M() { return movie_->GetMovie(); }
  // What ffprobe shows of `entries`, one value a line.
  std::string Probe(const std::string& path, const std::string& entries,
                    const std::string& options = "") {
    return testsupport::Probe(path, entries, options, "default=nw=1:nk=1");
  }
  std::vector<std::string> Leftovers() {
    return sys::TempFilesIn(folder_.path());
  }
  std::unique_ptr<NLCompositionMovie> movie_;
};

}  // namespace

TEST_F(MovieExportTest, EachComponentWritesAFileOthersReadAsWhatWasAskedFor) {
  const int32_t frames = root_.GetLengthCount();
  ASSERT_EQ(frames, 60);
  // DV stream: one DV frame for each frame of the programme.
  {
    ExportSettings settings;
    settings.kind = ExportKind::DVStream;
    std::vector<double> seen;
    const std::string path = Path("out.dv");
    ExportResult r = ExportMovie(M(), 0, -1, kFrame, path, settings, [&](double f) {
      seen.push_back(f);
      return true;
    });
    ASSERT_TRUE(r.ok()) << ExportStepName(r.failedStep) << " " << r.error;
    EXPECT_EQ(r.frames, frames);
    EXPECT_EQ(std::filesystem::file_size(path), 60u * 120000);
    EXPECT_EQ(Probe(path, "stream=nb_read_frames", "-count_frames -select_streams v"), "60\n");
    EXPECT_EQ(Probe(path, "stream=width,height", "-select_streams v"), "720\n480\n");
    EXPECT_DOUBLE_EQ(seen.back(), 1.0);
  }
  // WAVE and AIFF: the mixed sound, at the rate asked for, two seconds long.
  for (ExportKind kind : {ExportKind::Wave, ExportKind::Aiff}) {
    ExportSettings settings;
    settings.kind = kind;
    settings.sound.sampleRate = 32000u << 16;
    const std::string path = Path(kind == ExportKind::Wave ? "out.wav" : "out.aif");
    ExportResult r = ExportMovie(M(), 0, -1, kFrame, path, settings);
    ASSERT_TRUE(r.ok()) << ExportStepName(r.failedStep) << " " << r.error;
    EXPECT_EQ(compositiontest::Shell("soxi -r '" + path + "'"), "32000\n");
    EXPECT_EQ(compositiontest::Shell("soxi -c '" + path + "'"), "2\n");
    EXPECT_EQ(compositiontest::Shell("soxi -t '" + path + "'"), kind == ExportKind::Wave ? "wav\n" : "aiff\n");
    EXPECT_NEAR(std::stod(compositiontest::Shell("soxi -D '" + path + "'")), 2.0, 0.01);
    // Not silence: the square wave of the sources.
    EXPECT_GT(std::stod(compositiontest::Shell("sox '" + path + "' -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}'")), 0.2);
  }
  // A movie of a range: 20 frames from frame 10, with its sound.
  {
    ExportSettings settings;
    const std::string path = Path("out.mov");
    ExportResult r = ExportMovie(M(), 10 * kFrame, 20 * kFrame, kFrame, path, settings);
    ASSERT_TRUE(r.ok()) << ExportStepName(r.failedStep) << " " << r.error;
    EXPECT_NEAR(std::stod(Probe(path, "format=duration")), 20.0 / 30, 0.02);
    EXPECT_EQ(Probe(path, "stream=sample_rate", "-select_streams a"), "48000\n");
  }
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(MovieExportTest, ACancelledOrFailedExportLeavesNothingUnderTheChosenNameAndSaysWhichStep) {
  const std::string path = Path("keep.dv");
  { std::ofstream(path) << "the file that was there"; }
  ExportSettings settings;
  settings.kind = ExportKind::DVStream;
  int calls = 0;
  ExportResult r = ExportMovie(M(), 0, -1, kFrame, path, settings, [&](double) { return ++calls < 4; });
  EXPECT_EQ(r.error, userCanceledErr);
  EXPECT_EQ(r.failedStep, ExportStep::WritePictures);
  EXPECT_EQ(compositiontest::Shell("cat '" + path + "'"), "the file that was there");
  EXPECT_TRUE(Leftovers().empty());

  struct {
    ExportKind kind;
    std::string path;
    MovieTime start, duration;
    ExportStep step;
  } cases[] = {
      {ExportKind::DVStream, Path("no/such/folder/out.dv"), 0, -1, ExportStep::CreateFile},
      {ExportKind::Wave, Path("no/such/folder/out.wav"), 0, -1, ExportStep::CreateFile},
      {ExportKind::Movie, Path("range.mov"), 0, 1000 * kFrame, ExportStep::Prepare},
      {ExportKind::Movie, Path("empty.mov"), 5, 0, ExportStep::Prepare},
  };
  for (const auto& k : cases) {
    ExportSettings s;
    s.kind = k.kind;
    ExportResult f = ExportMovie(M(), k.start, k.duration, kFrame, k.path, s);
    EXPECT_FALSE(f.ok()) << k.path;
    EXPECT_EQ(f.failedStep, k.step) << k.path << " " << ExportStepName(f.failedStep);
    EXPECT_FALSE(std::filesystem::exists(k.path)) << k.path;
  }
  EXPECT_TRUE(Leftovers().empty());
}

// A WAVE or AIFF file says its sizes in 32 bits: a range whose sound would
// pass them is refused before anything is written, the file already under
// the name kept, and the user is told why.
TEST_F(MovieExportTest, ASoundFileTooLongForItsSizesIsRefusedBeforeItIsWrittenAndSaysWhy) {
  Movie m = NewMovie(0);
  movie::DecodedSound tone;
  tone.rate = 48000;
  tone.channels = 2;
  tone.samples.assign(48000 * 2, 1000);
  Track t = nullptr;
  ASSERT_EQ(movie::ImportDecodedSound(tone, m, nullptr, &t, 0, nullptr), noErr);
  // Seven hours: 4.8 GB of 16-bit stereo at 48 kHz.
  ASSERT_EQ(ScaleTrackSegment(t, 0, GetMovieTimeScale(m), MovieTime(7) * 3600 * GetMovieTimeScale(m)), noErr);
  for (const ExportKind kind : {ExportKind::Wave, ExportKind::Aiff}) {
    const std::string path = Path(kind == ExportKind::Wave ? "long.wav" : "long.aif");
    { std::ofstream(path) << "the file that was there"; }
    ExportSettings settings;
    settings.kind = kind;
    settings.sound = movie::SoundExportFormat{48000u << 16, 16, 2};
    const ExportResult r = ExportMovie(m, 0, -1, GetMovieTimeScale(m) / 25, path, settings);
    EXPECT_EQ(r.error, fsDataTooBigErr);
    EXPECT_EQ(r.failedStep, ExportStep::Prepare);
    EXPECT_EQ(compositiontest::Shell("cat '" + path + "'"), "the file that was there");
    EXPECT_TRUE(Leftovers().empty());

    ui::MemoryResources strings;
    strings.strings[20550] = "The movie could not be exported: %s failed.";
    strings.strings[5310] = "The file would be larger than its format can hold.";
    const toolbox::ResourceModule* previous = toolbox::CurrentResourceSource();
    toolbox::SetResourceSource(&strings);
    EXPECT_EQ(ExportFailureText(20550, r),
              "The movie could not be exported: preparing the range failed.\n\n"
              "The file would be larger than its format can hold.");
    toolbox::SetResourceSource(previous);
  }
  DisposeMovie(m);
}

TEST_F(MovieExportTest, AnExportTakesAwayWhatKilledWritesLeftInItsFolder) {
  // What an export, a render and a capture log of processes that are gone
  // left; and other programs' files, which stay.
  for (const char* name : {".montaq-Programme.mov.999999999-abcdefghij.mqtmp",
                           ".montaq-Show-pr001.mov.999999999-abcdefghij.mqtmp",
                           ".montaq-Capture 1.mov.txt.999999999-abcdefghij.mqtmp",
                           "Show-pr001.mov.part", "x.tmp-abc123", "TempFile-3.mov"})
    std::ofstream(Path(name)) << "half";
  ASSERT_EQ(Leftovers().size(), 3u);
  ExportSettings settings;
  settings.kind = ExportKind::Wave;
  ExportResult r = ExportMovie(M(), 0, -1, kFrame, Path("sound.wav"), settings);
  ASSERT_TRUE(r.ok()) << ExportStepName(r.failedStep) << " " << r.error;
  EXPECT_TRUE(Leftovers().empty());
  for (const char* name : {"Show-pr001.mov.part", "x.tmp-abc123", "TempFile-3.mov"})
    EXPECT_TRUE(std::filesystem::exists(Path(name))) << name;
}

TEST_F(MovieExportTest, NoExportOrSavedCopyTakesAnotherProgramsFile) {
  const testsupport::ForeignFiles foreign(folder_.path());
  struct Writer {
    const char* what;
    std::function<bool(const std::string&)> write;
  };
  auto exportAs = [&](ExportKind kind) {
    return [this, kind](const std::string& path) {
      ExportSettings s;
      s.kind = kind;
      return ExportMovie(M(), 0, -1, kFrame, path, s).ok();
    };
  };
  const Writer writers[] = {
      {"a movie", exportAs(ExportKind::Movie)},
      {"a DV stream", exportAs(ExportKind::DVStream)},
      {"a WAVE file", exportAs(ExportKind::Wave)},
      {"an AIFF file", exportAs(ExportKind::Aiff)},
      {"a self-contained copy", [&](const std::string& path) { return SaveMovieCopy(M(), path, true).ok(); }},
      {"a copy that refers to its media",
       [&](const std::string& path) { return SaveMovieCopy(M(), path, false).ok(); }},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.what);
    // Twice into one name: the second replaces the first.
    EXPECT_TRUE(w.write(Path("x.mov")));
    EXPECT_TRUE(w.write(Path("x.mov")));
    EXPECT_EQ(foreign.Missing(), "");
    EXPECT_TRUE(Leftovers().empty());
  }
}

TEST_F(MovieExportTest, AnotherExportIntoTheFolderLeavesTheFirstOnesFinishedFileAlone) {
  ExportSettings s;
  s.kind = ExportKind::Wave;
  ExportResult second;
  bool started = false;
  // The second export starts once the first has written everything, just
  // before the first gives its file its name.
  const ExportResult first = ExportMovie(M(), 0, -1, kFrame, Path("first.wav"), s, [&](double done) {
    if (done == 1 && !started) {
      started = true;
      second = ExportMovie(M(), 0, -1, kFrame, Path("second.wav"), s);
    }
    return true;
  });
  ASSERT_TRUE(started);
  EXPECT_TRUE(first.ok()) << ExportStepName(first.failedStep) << " " << first.error;
  EXPECT_TRUE(second.ok()) << ExportStepName(second.failedStep) << " " << second.error;
  EXPECT_TRUE(std::filesystem::exists(Path("first.wav")));
  EXPECT_TRUE(std::filesystem::exists(Path("second.wav")));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(MovieExportTest, StoredDVFramesGoOutAsTheyAreAndOthersAreMadeAgain) {
  // An NTSC DV movie from ffmpeg, with a raw DV copy of its frames.
  const std::string source = Path("dv.mov");
  std::string said;
  ASSERT_TRUE(
      testsupport::MakeMedia(source, testsupport::DVMovie().Frames(12).Format("mov"), &said))
      << said;
  std::vector<uint8_t> frames = testsupport::StreamBytes(source, "0:v");
  FSSpec spec;
  PathToFSSpec(source, &spec);
  NLQTMovie dv(spec, false);
  Movie m = dv.GetMovie();
  // A scale in which a frame is a whole number of units.
  SetMovieTimeScale(m, 30000);
  const MovieTime upf = 1001;
  ExportSettings settings;
  settings.kind = ExportKind::DVStream;
  const std::string out = Path("copied.dv");
  ExportResult r = ExportMovie(m, 0, 12 * upf, upf, out, settings);
  ASSERT_TRUE(r.ok()) << ExportStepName(r.failedStep);
  EXPECT_EQ(r.frames, 12);
  // Byte for byte the stored frames, but for the programme's timecode.
  ASSERT_EQ(frames.size(), 12u * 120000);
  for (int k = 0; k < 12; ++k)
    dv::StampTimecode(std::span<uint8_t>(frames.data() + size_t(k) * 120000, 120000), false,
                      dv::TimecodeFromFrameNumber(false, k));
  // Every frame carries the programme's sound (silence here, where the
  // source has none): the sound blocks, the 9 of each 150-block sequence at
  // 6, 22, ... 134, are left out of the comparison.
  const auto withoutSound = [](std::vector<uint8_t> bytes) {
    for (size_t block = 0; block * 80 < bytes.size(); ++block)
      if (block % 150 >= 6 && (block % 150 - 6) % 16 == 0)
        std::fill_n(bytes.begin() + std::ptrdiff_t(block * 80), 80, uint8_t(0));
    return bytes;
  };
  EXPECT_TRUE(withoutSound(testsupport::ReadFileBytes(out)) == withoutSound(frames))
      << "a stored frame's pictures did not go out as they are";
  // The picture moved within the frame: its frames must be drawn and
  // compressed again.
  Track video = GetMovieIndTrackType(m, 1, VideoMediaType, movieTrackMediaType);
  MatrixRecord moved;
  moved.matrix[2][0] = 40 << 16;
  SetTrackMatrix(video, &moved);
  r = ExportMovie(m, 0, 12 * upf, upf, out, settings);
  ASSERT_TRUE(r.ok()) << ExportStepName(r.failedStep);
  EXPECT_TRUE(testsupport::ReadFileBytes(out) != frames);
  EXPECT_EQ(std::filesystem::file_size(out), 12u * 120000);
}

// The DV stream of the programme (with its dissolve), decoded by ffmpeg
// frame by frame, shows what the programme draws at each frame: every
// frame is close to the test's own picture of it and further from the
// picture five frames on.
TEST_F(MovieExportTest, TheDVStreamShowsTheProgrammeFrameByFrame) {
  NLCompositionMovie full(&root_, 720, 480, kVideoScale, 48000);
  ExportSettings settings;
  settings.kind = ExportKind::DVStream;
  const std::string path = Path("frames.dv");
  ASSERT_TRUE(ExportMovie(full.GetMovie(), 0, -1, kFrame, path, settings).ok());
  bool ok = false;
  const std::vector<uint8_t> decoded = testsupport::DecodedPictures(path, "rgb24", "", 0, "", &ok);
  ASSERT_TRUE(ok);
  constexpr int kW = 720, kH = 480, kFrames = 60;
  ASSERT_EQ(decoded.size(), size_t(kW) * kH * 3 * kFrames);
  PaneMovie pictures(full.GetMovie(), kW, kH, kFrame, nullptr, nullptr, movie::MovieController::Threading::Inline);
  std::vector<QImage> drawn;
  for (int f = 0; f < kFrames; ++f)
    drawn.push_back(pictures.PictureAt(f * kFrame).convertToFormat(QImage::Format_RGB888));
  // Mean difference per channel, on a grid of samples.
  auto distance = [&](int frame, const QImage& picture) {
    const uint8_t* base = decoded.data() + size_t(frame) * kW * kH * 3;
    double sum = 0;
    int n = 0;
    for (int y = 4; y < kH; y += 8)
      for (int x = 4; x < kW; x += 8) {
        const QRgb want = picture.pixel(x, y);
        const uint8_t* got = base + (size_t(y) * kW + x) * 3;
        sum += std::abs(got[0] - qRed(want)) + std::abs(got[1] - qGreen(want)) + std::abs(got[2] - qBlue(want));
        n += 3;
      }
    return sum / n;
  };
  for (int f = 0; f < kFrames; ++f) {
    ASSERT_EQ(drawn[f].size(), QSize(kW, kH));
    const double own = distance(f, drawn[f]);
    EXPECT_LT(own, 3.0) << f;
    EXPECT_LT(own, distance(f, drawn[(f + 5) % kFrames])) << f;
  }
}

// Every frame of a DV stream carries the programme's timecode in its
// subcode, from the range's first frame on: NTSC counted drop-frame or not
// as the programme says, PAL at 25. ffprobe reads the first; the last is
// read from the frame's own timecode pack.
TEST_F(MovieExportTest, EachDVFrameCarriesTheProgrammesTimecode) {
  struct {
    bool pal;
    ExportTimecode timecode;
    const char* first;  // as ffprobe shows it
    const char* last;   // the 60th frame's pack: hh:mm:ss:ff, ';' when drop-frame
  } cases[] = {
      {false, {0, true}, "00:00:00;00", "00:00:01;29"},
      {false, {1790, true}, "00:00:59;20", "00:01:01;21"},  // labels :00 and :01 of minute 1 skipped
      {false, {1790, false}, "00:00:59:20", "00:01:01:19"},
      {true, {0, false}, "00:00:00:00", "00:00:02:09"},
  };
  for (const auto& k : cases) {
    ExportSettings settings;
    settings.kind = ExportKind::DVStream;
    settings.pal = k.pal;
    settings.timecode = k.timecode;
    const std::string path = Path("timecode.dv");
    const size_t frameSize = k.pal ? 144000 : 120000;
    ExportResult r = ExportMovie(M(), 0, -1, kFrame, path, settings);
    ASSERT_TRUE(r.ok()) << ExportStepName(r.failedStep) << " " << r.error;
    ASSERT_EQ(r.frames, 60);
    EXPECT_EQ(Probe(path, "format_tags=timecode"), std::string(k.first) + "\n") << k.first;
    EXPECT_EQ(Probe(path, "stream=nb_read_frames", "-count_frames -select_streams v"), "60\n");
    EXPECT_EQ(Probe(path, "stream=sample_rate", "-select_streams a"), "48000\n");
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> last(frameSize);
    in.seekg(std::streamoff(59 * frameSize));
    in.read(reinterpret_cast<char*>(last.data()), std::streamsize(frameSize));
    const uint8_t* pack = last.data() + dv::PackPlaces(k.pal, dv::kPackTimecode)[0];
    ASSERT_EQ(pack[0], dv::kPackTimecode);
    char text[16];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x%c%02x", pack[4] & 0x3F, pack[3] & 0x7F, pack[2] & 0x7F,
                  !k.pal && (pack[1] & 0x40) ? ';' : ':', pack[1] & 0x3F);
    EXPECT_STREQ(text, k.last) << k.first;
  }
}

// A DV stream's sound is at the rate asked for (the project's) when a deck
// records it, else at 48 kHz: every frame holds its share of it at that
// rate, so the stream plays as long as its pictures.
TEST_F(MovieExportTest, TheDVStreamsSoundIsAtTheProjectsRate) {
  struct {
    bool pal;
    uint32_t asked, written;
  } cases[] = {{false, 32000, 32000}, {false, 48000, 48000}, {true, 32000, 32000},
               {true, 48000, 48000}, {false, 22050, 48000}};
  for (const auto& k : cases) {
    ExportSettings settings;
    settings.kind = ExportKind::DVStream;
    settings.pal = k.pal;
    settings.sound.sampleRate = k.asked << 16;
    const std::string path = Path("rate.dv");
    const ExportResult r = ExportMovie(M(), 0, -1, kFrame, path, settings);
    ASSERT_TRUE(r.ok()) << ExportStepName(r.failedStep) << " " << r.error;
    const std::string what = std::string(k.pal ? "PAL " : "NTSC ") + std::to_string(k.asked);
    EXPECT_EQ(Probe(path, "stream=sample_rate", "-select_streams a"),
              std::to_string(k.written) + "\n")
        << what;
    const double seconds = 60 * (k.pal ? 1.0 / 25 : 1001.0 / 30000);
    EXPECT_NEAR(double(testsupport::DecodedSamples(path).size()) / 2, seconds * k.written, 2)
        << what;
  }
}

TEST(MovieExportNames, ExtensionsEstimatesAndTheRememberedComponent) {
  const ExportComponentInfo& wav = *FindExportComponent("WAVE");
  struct {
    const char* in;
    const char* out;
  } names[] = {{"take.mov", "take.wav"}, {" take ", "take.wav"}, {"take.final cut", "take.final cut.wav"},
               {"take", "take.wav"}, {"a.b/take", "a.b/take.wav"}};
  for (auto n : names) EXPECT_EQ(ApplyExportExtension(n.in, wav), n.out) << n.in;
  struct {
    uint64_t bytes;
    const char* text;
  } sizes[] = {{1023, "1k"}, {1023999, "999k"}, {1024000, "1.0MB"}, {uint64_t(3600) * 20 * 3600000, "247192.4MB"}};
  for (auto s : sizes) EXPECT_EQ(FormatEstimate(s.bytes), s.text) << s.bytes;
  // Settings of this test's own.
  testsupport::TempFolder config{"export-settings"};
  const char* old = getenv("MONTAQ_CONFIG_HOME");
  const std::string kept = old ? old : "";
  setenv("MONTAQ_CONFIG_HOME", config.path().c_str(), 1);
  RememberExportComponent("AIFF");
  EXPECT_EQ(LastExportComponent(), "AIFF");
  RememberExportComponent("no such thing");
  EXPECT_EQ(LastExportComponent(), "movie");
  if (old) {
    setenv("MONTAQ_CONFIG_HOME", kept.c_str(), 1);
  } else {
    unsetenv("MONTAQ_CONFIG_HOME");
  }
}

namespace {

// A programme of DV clips as a capture writes them (DV pictures and 48 kHz
// sound in a movie file), exported whole: the file holds the programme's
// frames and sound, no more.
class ProgrammeLengthExportTest : public MovieExportTest {
 protected:
  void SetUp() override {
    compositiontest::CompositionFixture::SetUp();
    movie::RegisterDVCodecComponents();
    movie::RegisterCodecFrameDecoders();
  }
  // A captured-style source: `frames` NTSC DV frames with a stereo tone.
  void DVSource(char name, int frames) {
    const std::string path = Path(std::string(1, name) + ".mov");
    bool ok = false;
    std::string said;
    ok = testsupport::MakeMedia(
        path, testsupport::DVMovie().Sound(48000, 2).Tone(660).Shortest().Frames(frames).Scales(2997, 2997),
        &said);
    ASSERT_TRUE(ok) << said;
    FSSpec spec;
    PathToFSSpec(path, &spec);
    auto media = std::make_unique<NLMediaObject>();
    media->AddTrackForComponent(new NLFillerClip, true, 1);
    media->AddTrackForComponent(new NLFillerClip, true, 2);
    media->SetDescriptor(std::make_unique<NLQuickTimeDescriptor>(std::make_unique<NLQTMovie>(spec, false)));
    media_[name] = std::move(media);
  }
};

}  // namespace

TEST_F(ProgrammeLengthExportTest, TheDVStreamAndTheSoundLastAsLongAsTheProgramme) {
  DVSource('D', 120);
  Row(1, "D5:50 T10/5 D0:60");
  Row(2, "D5:60 D0:60 D10:90");
  const int32_t frames = root_.GetLengthCount();
  ASSERT_EQ(frames, 210);
  NLCompositionMovie programme(&root_, 720, 480, kVideoScale, 48000);
  EXPECT_EQ(GetMovieDuration(programme.GetMovie()), frames * kFrame);

  ExportSettings dv;
  dv.kind = ExportKind::DVStream;
  const std::string stream = Path("programme.dv");
  ExportResult r = ExportMovie(programme.GetMovie(), 0, -1, kFrame, stream, dv);
  ASSERT_TRUE(r.ok()) << ExportStepName(r.failedStep) << " " << r.error;
  EXPECT_EQ(r.frames, frames);
  EXPECT_EQ(std::filesystem::file_size(stream), uint64_t(frames) * 120000);
  // (Read past the frames' own subcode: only a failure to read counts.)
  auto count = [&](const char* which) {
    return testsupport::Probe(stream, "stream=nb_read_frames",
                              "-v fatal -count_frames -select_streams " + std::string(which),
                              "default=nw=1:nk=1");
  };
  EXPECT_EQ(count("v"), std::to_string(frames) + "\n");
  // Every frame carries its share of the programme's sound: one sound
  // packet a frame, as long as the pictures.
  EXPECT_EQ(count("a"), std::to_string(frames) + "\n");

  ExportSettings wave;
  wave.kind = ExportKind::Wave;
  const std::string sound = Path("programme.wav");
  r = ExportMovie(programme.GetMovie(), 0, -1, kFrame, sound, wave);
  ASSERT_TRUE(r.ok()) << ExportStepName(r.failedStep) << " " << r.error;
  EXPECT_NEAR(std::stod(compositiontest::Shell("soxi -D '" + sound + "'")), frames / 30.0, 0.01);
}

// Where the programme's movie would show a cut for a transition no render
// covers: the render track (auxiliary, enabled) here covers frames 0..26 of
// transition over 26..35 (ten frames, cut after four).
TEST_F(MovieExportTest, UnrenderedTransitionsAreFoundWhereNoRenderCoversThem) {
  Row(1, "C0:27");
  NLTrack* render = root_.GetTrack(root_.CountTracks());
  render->SetAuxiliary(true);
  struct Case {
    int32_t from, to;
    bool renderOn;
    int32_t first;
  } cases[] = {
      {0, 60, true, 27}, {0, 27, true, -1}, {0, 20, true, -1}, {30, 60, true, 30}, {0, 60, false, 26},
  };
  for (const Case& c : cases) {
    render->SetEnabled(c.renderOn);
    EXPECT_EQ(FirstUnrenderedEffectFrame(root_, c.from, c.to), c.first)
        << c.from << ".." << c.to << (c.renderOn ? "" : " render off");
  }
}

// The program monitor's render bar and note: the transition over 26..35 is
// unrendered where the render track (0..26) does not reach, and only there
// does the monitor say so.
TEST_F(MovieExportTest, TheMonitorMarksAndNamesWhatIsNotRendered) {
  Row(1, "C0:27");
  NLTrack* render = root_.GetTrack(root_.CountTracks());
  render->SetAuxiliary(true);
  render->SetEnabled(false);
  EXPECT_EQ(UnrenderedRanges(root_), (std::vector<ProgrammeRange>{{26, 36}}));
  render->SetEnabled(true);
  EXPECT_EQ(UnrenderedRanges(root_), (std::vector<ProgrammeRange>{{27, 36}}));
  const struct {
    int32_t frame;
    bool said;
  } frames[] = {{0, false}, {26, false}, {27, true}, {35, true}, {36, false}, {50, false}};
  for (const auto& f : frames) {
    const std::string note = ProgrammeNoteAt(root_, f.frame);
    EXPECT_EQ(!note.empty(), f.said) << f.frame << ": " << note;
    if (f.said) {
      EXPECT_NE(note.find("Not rendered"), std::string::npos) << note;
    }
  }
}

// Two clips in a row, each with sound of its own rate (48 kHz, then
// 32 kHz, converted to the first's), and the DV stream's sound mixed a few
// seconds at a time, a stretch of it starting inside the second clip. The stream is
// written whole, at either rate and in either standard, and its sound is
// the programme's: sample for sample what a sound export of the same range
// holds, each clip's sound over its own frames.
TEST_F(ProgrammeLengthExportTest, ADVStreamOfClipsInARowCarriesTheirSoundWhereTheyPlay) {
  for (auto [name, rate, seconds] : {std::tuple{'A', 48000, 1}, std::tuple{'B', 32000, 4}}) {
    const std::string path = Path(std::string(1, name) + ".mov");
    std::string said;
    ASSERT_TRUE(testsupport::MakeMedia(
        path, testsupport::DVMovie().Sound(rate, 2).Tone(name == 'A' ? 440 : 660).Shortest().Frames(30 * seconds + 6),
        &said))
        << said;
    FSSpec spec;
    PathToFSSpec(path, &spec);
    auto media = std::make_unique<NLMediaObject>();
    media->AddTrackForComponent(new NLFillerClip, true, 1);
    media->AddTrackForComponent(new NLFillerClip, true, 2);
    media->SetDescriptor(std::make_unique<NLQuickTimeDescriptor>(std::make_unique<NLQTMovie>(spec, false)));
    media_[name] = std::move(media);
  }
  Row(1, "A0:30 B0:120");
  Row(2, "A0:30 B0:120");
  constexpr int kScale = 30000;  // both standards' frames are whole units
  NLCompositionMovie programme(&root_, 720, 480, kScale, 48000);
  ASSERT_EQ(GetMovieDuration(programme.GetMovie()), 150 * 1000);
  struct {
    bool pal;
    int rate;
  } cases[] = {{false, 32000}, {false, 48000}, {true, 32000}, {true, 48000}};
  for (const auto& k : cases) {
    const std::string what = std::string(k.pal ? "PAL " : "NTSC ") + std::to_string(k.rate);
    ExportSettings dv;
    dv.kind = ExportKind::DVStream;
    dv.pal = k.pal;
    dv.sound.sampleRate = uint32_t(k.rate) << 16;
    const std::string stream = Path("row.dv");
    ExportResult r = ExportMovie(programme.GetMovie(), 0, -1, k.pal ? 1200 : 1001, stream, dv);
    ASSERT_TRUE(r.ok()) << what << ": " << ExportStepName(r.failedStep) << " " << r.error;
    ExportSettings wave;
    wave.kind = ExportKind::Wave;
    wave.sound.sampleRate = uint32_t(k.rate) << 16;
    const std::string mixed = Path("row.wav");
    r = ExportMovie(programme.GetMovie(), 0, -1, 1000, mixed, wave);
    ASSERT_TRUE(r.ok()) << what << ": " << ExportStepName(r.failedStep) << " " << r.error;
    auto samples = [&](const std::string& from) {
      return testsupport::DecodedSamples(from, "-ac 2");
    };
    const std::vector<int16_t> got = samples(stream), want = samples(mixed);
    // As long as the pictures (5 s), give or take the last frame's share.
    const int64_t frames = int64_t(got.size() / 2);
    EXPECT_NEAR(double(frames), 5.0 * k.rate, k.rate / 25.0) << what;
    ASSERT_GE(want.size(), size_t(2 * 4 * k.rate)) << what;
    // Loudness over [from, to) seconds, and of the difference from the mix.
    auto rms = [&](double from, double to, bool difference) {
      double sum = 0;
      int64_t n = 0;
      for (int64_t i = int64_t(from * k.rate) * 2; i < int64_t(to * k.rate) * 2 && i < int64_t(got.size()) &&
                                                   i < int64_t(want.size());
           ++i, ++n) {
        const double v = difference ? double(got[size_t(i)]) - want[size_t(i)] : got[size_t(i)];
        sum += v * v;
      }
      return n ? std::sqrt(sum / double(n)) : 0.0;
    };
    // Each clip's tone (about 2,050 in the mix) over its own frames; where
    // one is short, the loudness of each tenth of a second tells where.
    auto tenths = [&](double from, double to) {
      std::string out;
      for (double t = from; t < to - 0.05; t += 0.1) out += std::to_string(int(rms(t, t + 0.1, false))) + " ";
      return out;
    };
    EXPECT_GT(rms(0.05, 0.95, false), 1800) << what << ": the first clip's sound: " << tenths(0, 1);
    EXPECT_GT(rms(1.05, 3.5, false), 1800) << what << ": the second clip's sound: " << tenths(1, 3.5);
    EXPECT_LT(rms(0, 5, true), 0.02 * rms(0, 3.5, false)) << what << ": not the programme's sound";
  }
}
