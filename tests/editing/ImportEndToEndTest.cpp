// Media in a project from end to end, on real files made for the test: a DV
// movie with sound, a WAVE file, a PNG and a JPEG picture are dropped on a
// bin, placed in a sequence through the composition editor, saved, read
// back by the model, and played from the composition movie, whose frames
// the engine draws; the pictures it draws are those FFmpeg decodes from the
// same files. The media files themselves are never written.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ImportProjectFixture.h"
#include "support/ReadMedia.h"
#include "media/movie/MovieUtilities.h"
#include "media/movie/NLQTMovie.h"
#include "media/movie/NLCompositionMovie.h"
#include "model/NLSequence.h"

namespace {

using importtest::MeanDifference;
using importtest::ReadAll;
using importtest::Shell;

constexpr int kWidth = 720, kHeight = 480;
const EditRate kNTSC{2997, 100};

// FFmpeg's picture of a file's frame, as 32-bit B, G, R, A at the frame size.
std::vector<uint8_t> FFmpegFrame(const std::string& path, int frame) {
  return testsupport::DecodedPictures(path, "bgra",
                                      "select=eq(n\\," + std::to_string(frame) + "),scale=" + std::to_string(kWidth) +
                                          ":" + std::to_string(kHeight),
                                      1);
}

// The windows above the project editor as the test needs them: a picture
// is made into a two-second movie of it, as the still-image import does.
class StillImageServices : public importtest::RecordingServices {
 public:
  std::string ConvertStillImage(const std::string& path) override {
    if (!stillMovie.empty()) return stillMovie;
    std::string movie = path + ".mov";
    if (!testsupport::MakeMedia(
            movie, testsupport::MediaSpec().Still(path).Seconds("2")
                                  .RetimedTo("30000/1001")
                                  .ScaledTo("720x480")
                                  .Codec(testsupport::VideoCodec::kMjpeg)
                                  .Quality(2)
                                  .PixelFormat("yuvj422p")))
      return {};
    return movie;
  }
  std::string stillMovie;  // when set, the movie every picture becomes
};

class ImportEndToEnd : public importtest::ImportProjectFixture<StillImageServices> {
 protected:
  ImportEndToEnd() : ImportProjectFixture("import-e2e") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ImportProjectFixture::SetUp());
    dv = folder / "interview.mov";
    wav = folder / "music.wav";
    png = folder / "title.png";
    jpg = folder / "photo.jpg";
    // As a capture writes it: NTSC timing, a timecode track naming its tape.
    ASSERT_TRUE(testsupport::MakeMedia(dv, testsupport::DVMovie()
                                               .Sound(48000, 2)
                                               .Tone(440)
                                               .Shortest()
                                               .Frames(60)
                                               .Scales(2997, 2997)
                                               .Timecode("00:01:00;02")
                                               .Reel("Tape7")));
    ASSERT_TRUE(testsupport::MakeMedia(wav, testsupport::SoundFile(48000, "3").Tone(660).Sound(48000, 2)));
    ASSERT_TRUE(testsupport::MakeMedia(png, testsupport::MediaSpec().Picture("testsrc2").Size("720x480").Frames(1)));
    ASSERT_TRUE(
        testsupport::MakeMedia(jpg, testsupport::MediaSpec().Picture("smptebars").Size("720x480").Frames(1).Quality(2)));
    for (const std::string& path : {dv, wav, png, jpg}) before[path] = ReadAll(path);
  }

  // A new NTSC project of one bin, its sequence (one video and a sound
  // track) and its editors.
  void NewProject() { ImportProjectFixture::NewProject(kNTSC, kWidth, kHeight); }

  std::string dv, wav, png, jpg;
  std::map<std::string, std::string> before;
};

TEST_F(ImportEndToEnd, DroppedMediaIsPlacedSavedReadBackAndPlayed) {
  NewProject();
  projectEditor->ImportDroppedFiles({dv, wav, png, jpg}, 1, nullptr, false);
  EXPECT_EQ(services.errors, std::vector<long>{});
  NLMediaObject* interview = Clip("interview");
  NLMediaObject* music = Clip("music");
  NLMediaObject* title = Clip("title.png");
  NLMediaObject* photo = Clip("photo.jpg");
  ASSERT_TRUE(interview && music && title && photo);
  EXPECT_EQ(interview->CountTracksOfType(1), 1);
  EXPECT_EQ(interview->CountTracksOfType(2), 1);
  EXPECT_EQ(music->CountTracksOfType(1), 0);
  EXPECT_EQ(music->CountTracksOfType(2), 1);
  EXPECT_EQ(title->CountTracksOfType(1), 1);
  // Every master counts at the project's time scale (conformed to it when
  // it came in at another), the one with a timecode track in its frames,
  // from the timecode it starts at.
  for (NLMediaObject* clip : {interview, music, title, photo})
    EXPECT_EQ(clip->GetEditRate().numerator, 2997) << clip->GetName();
  EXPECT_EQ(interview->GetEditRate().denominator, 100);
  EXPECT_EQ(interview->GetPhysStart(), 1800);  // 00:01:00;02
  EXPECT_EQ(interview->GetPhysLength(), 60);
  EXPECT_EQ(interview->GetTapeName(), "Tape7");
  EXPECT_TRUE(interview->IsDropFrame());

  // interview 0-60 (with its sound), title 60-120, photo 120-180; the music
  // after the interview's sound.
  Place(interview, 1, 0);
  Place(title, 1, 60);
  Place(photo, 1, 120);
  Place(music, 2, 60);
  EXPECT_EQ(edittest::Describe(*composition), "V: C60 C60 C60 | A: C60 C90");

  // Saved, and read back by the model.
  NLOMFFile file;
  file.SetFileName(folder / "project.mtq");
  try {
    file.Save(header.get());
  } catch (const CTCLException& e) {
    FAIL() << "save: " << e.error;
  }
  editor.reset();
  projectEditor.reset();
  header.reset();
  testsupport::FakeDocument reopened;
  reopened.path = folder / "project.mtq";
  SetCurrentDocument(&reopened);
  NLOMFFile again;
  again.SetFileName(folder / "project.mtq");
  std::unique_ptr<NLHeader> loaded;
  try {
    loaded = again.Load(&reopened);
  } catch (const CTCLException& e) {
    FAIL() << "load: " << e.error;
  }
  ASSERT_NE(loaded, nullptr);
  reopened.header = loaded.get();
  NLNInputFilter* sequence = nullptr;
  NLComponentBin& bin = *loaded->GetBinList().Get(1);
  for (int32_t k = 1; k <= bin.Count(); ++k)
    if (auto* s = dynamic_cast<NLNInputFilter*>(bin.Get(k))) sequence = s;
  ASSERT_NE(sequence, nullptr);
  reopened.top = sequence;
  EXPECT_EQ(edittest::Describe(*sequence), "V: C60 C60 C60 | A: C60 C90");
  EXPECT_EQ(loaded->GetFileList().Count(), 4);
  for (int32_t k = 1; k <= loaded->GetFileList().Count(); ++k) {
    auto* media = static_cast<NLMediaObject*>(loaded->GetFileList().Get(k));
    EXPECT_FALSE(media->IsDummy()) << media->GetName() << " did not open";
  }

  // Played from the composition movie: each picture as FFmpeg decodes it.
  std::unique_ptr<NLCompositionMovie> built;
  try {
    built = std::make_unique<NLCompositionMovie>(sequence, kWidth, kHeight, 2997, 48000);
  } catch (const CTCLException& e) {
    FAIL() << "composition movie: " << e.error;
  }
  NLCompositionMovie& movie = *built;
  // 180 frames of 100 at 2997, give or take a part of a frame where the
  // pictures' movies were retimed to the project's rate.
  EXPECT_NEAR(movie.GetDuration(), 180 * 100, 100);
  EXPECT_TRUE(movie.HasMediaOfKind(2));
  // The sound runs on to the music's end: 60 frames, then three seconds.
  Track sound = GetMovieIndTrackType(movie.GetMovie(), 1, SoundMediaType, movieTrackMediaType);
  ASSERT_NE(sound, nullptr);
  EXPECT_NEAR(GetTrackDuration(sound), 6000 + 3 * 2997, 2);
  Rect bounds{0, 0, kHeight, kWidth};
  GWorldPtr world = nullptr;
  ASSERT_EQ(QTNewGWorld(&world, k32BGRAPixelFormat, &bounds, nullptr, nullptr, 0), noErr);
  PixMapHandle map = GetGWorldPixMap(world);
  auto drawn = [&](int32_t frame) {
    try {
      EXPECT_EQ(movie.DrawFrame(TimeValue{frame, kNTSC}, map), 0);
    } catch (const CTCLException& e) {
      ADD_FAILURE() << "frame " << frame << ": " << e.error;
    }
    return importtest::PixelsOf(map, kWidth, kHeight);
  };
  EXPECT_LT(MeanDifference(drawn(10), FFmpegFrame(dv, 10)), 1.0);
  EXPECT_LT(MeanDifference(drawn(90), FFmpegFrame(png, 0)), 4.0);
  EXPECT_LT(MeanDifference(drawn(150), FFmpegFrame(jpg, 0)), 4.0);
  DisposeGWorld(world);

  // The user's media files were only read.
  for (const auto& [path, bytes] : before) EXPECT_EQ(ReadAll(path), bytes) << path;
}

}  // namespace

// A picture made into a movie of one frame that lasts the chosen duration
// (1.001 s: 30 frames of NTSC) gives a master clip of that duration, not of
// one frame.
TEST_F(ImportEndToEnd, AStillsClipLastsItsMoviesOneLongFrame) {
  const std::string still = folder / "card.mov";
  ASSERT_TRUE(testsupport::MakeMedia(still, testsupport::MediaSpec()
                                                .Picture("color=c=navy")
                                                .Size("720x480")
                                                .Rate("2997/3000")
                                                .Frames(1)
                                                .Scales(2997, 0)
                                                .Codec(testsupport::VideoCodec::kMjpeg)
                                                .Quality(2)
                                                .PixelFormat("yuvj422p")));
  services.stillMovie = still;
  NewProject();
  projectEditor->ImportDroppedFiles({png}, 1, nullptr, false);
  EXPECT_EQ(services.errors, std::vector<long>{});
  NLMediaObject* card = Clip("card");
  ASSERT_NE(card, nullptr);
  const EditRate rate = card->GetEditRate();
  ASSERT_GT(rate.numerator, 0);
  EXPECT_NEAR(double(card->GetLengthCount()) * rate.denominator / rate.numerator, 1.001, 0.002)
      << card->GetLengthCount() << " at " << rate.numerator << "/" << rate.denominator;
  Place(card, 1, 0);
  EXPECT_EQ(edittest::DescribeRow(*composition->GetTrackSequence(1, 0)), "C30");
}

// Files of the kinds a user meets, imported with the real media engine:
// an AIFF made by sox comes in as sound, and every file that cannot come in
// is refused by its name with the reason its bytes give, while the good ones
// beside it come in.
TEST_F(ImportEndToEnd, EachRefusedFileIsNamedWithItsReasonAndAiffComesIn) {
  const std::string dir = folder.path();
  auto cutTo = [](const std::string& from, const std::string& to, long bytes) {
    return Shell("head -c " + std::to_string(bytes) + " " + from + " > " + to);
  };
  ASSERT_TRUE(Shell("sox -n -r 48000 -c 2 -b 16 " + dir + "/voice.aiff synth 2 sine 300"));
  ASSERT_TRUE(Shell("sox -n -r 32000 -c 1 -b 8 " + dir + "/click.aif synth 1 sine 900"));
  // A DV movie in a container this program does not read.
  ASSERT_TRUE(testsupport::MakeMedia(dir + "/camera.avi", testsupport::DVMovie().Frames(10)));
  ASSERT_TRUE(Shell("head -c 30000 /dev/urandom > " + dir + "/noise.wav"));
  ASSERT_TRUE(testsupport::MakeMedia(dir + "/deep.wav", testsupport::SoundFile(48000, "1").Codec("pcm_s24le")));
  // The movie cut short in its sample data, and one whose movie atom is
  // overwritten with noise (its size kept).
  ASSERT_TRUE(cutTo(dv, dir + "/cut.mov", long(before[dv].size() / 2)));
  std::string damaged = before[dv];
  const size_t moov = damaged.find("moov");
  ASSERT_NE(moov, std::string::npos);
  for (size_t i = moov + 4; i < damaged.size(); ++i) damaged[i] = char(i * 7919 >> 3);
  {
    std::ofstream out(dir + "/damaged.mov", std::ios::binary);
    out << damaged;
  }
  std::ofstream(dir + "/empty.mov").close();

  NewProject();
  projectEditor->ImportDroppedFiles(
      {dir + "/voice.aiff", dir + "/camera.avi", dir + "/noise.wav", dir + "/deep.wav",
       dir + "/cut.mov", dir + "/damaged.mov", dir + "/empty.mov", dir + "/click.aif",
       dir + "/gone.mov"},
      1, nullptr, false);
  const std::vector<std::string> names = {"camera.avi", "noise.wav", "deep.wav",  "cut.mov",
                                          "damaged.mov", "empty.mov", "gone.mov"};
  const std::vector<long> reasons = {kErrImportUnreadable, kErrImportUnreadable,
                                     kErrImportUnreadable, kErrImportCutShort,
                                     kErrImportDamaged,    kErrImportCutShort,
                                     -43};
  EXPECT_EQ(services.refused, names);
  EXPECT_EQ(services.errors, reasons);

  // The two AIFF files play their own samples at their own rates.
  for (const auto& [name, seconds, channels] :
       {std::tuple{"voice", 2.0, 2}, std::tuple{"click", 1.0, 1}}) {
    NLMediaObject* clip = Clip(name);
    ASSERT_NE(clip, nullptr) << name;
    EXPECT_EQ(clip->CountTracksOfType(1), 0);
    EXPECT_EQ(clip->CountTracksOfType(2), 1);
    const EditRate rate = clip->GetEditRate();
    EXPECT_NEAR(double(clip->GetLengthCount()) * rate.denominator / rate.numerator, seconds, 0.05)
        << name;
  }
  NLMediaObject* voice = Clip("voice");
  ASSERT_NE(voice, nullptr);
  auto* movie = dynamic_cast<NLQTMovie*>(voice->GetRefMediaObject()->GetDigitalData());
  ASSERT_NE(movie, nullptr);
  Media media = GetTrackMedia(
      GetMovieIndTrackType(movie->GetMovie(), 1, SoundMediaType, movieTrackMediaType));
  Handle sound = NewHandle(0);
  long size = 0, count = 0;
  ASSERT_EQ(GetMediaSample(media, sound, 0, &size, 4800, nullptr, nullptr, nullptr, nullptr, 32,
                           &count, nullptr),
            noErr);
  ASSERT_EQ(size, 32 * 4);
  const std::string file = ReadAll(dir + "/voice.aiff");
  const size_t samples = file.find("SSND") + 16;  // after the chunk's offset and block size
  EXPECT_EQ(std::string(*sound, size_t(size)), file.substr(samples + 4800 * 4, size_t(size)))
      << "the file's big-endian samples, where they lie";
  DisposeHandle(sound);
}
