// The media engine behind the model's seam: movies stored as records and
// opened again (their media moved with the project, found from the
// relative paths or not at all), movies opened from files, thumbnails,
// placeholders, and frames copied whole or field by field.
#include <gtest/gtest.h>

#include <filesystem>

#include "media/movie/NLQTMovieFixtures.h"
#include "foundation/Failure.h"
#include "media/MediaEngineService.h"
#include "media/movie/MovieCalls.h"
#include "media/movie/NLQTMovie.h"
#include "model/NLMediaObject.h"
#include "movie/DVCodecComponents.h"
#include "support/FakeDocument.h"

using namespace wrappertest;

namespace {

class MediaEngineSeam : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(dir_.ok());
    movie::RegisterDVCodecComponents();
    movie::RegisterCodecFrameDecoders();
    SetCurrentDocument(&document_);
  }
  void TearDown() override {
    SetCurrentDocument(nullptr);
    MoviesResetForTests();
  }

  // A movie in memory whose media are the DV file "<project>/media/clip.mov"
  // (written by the movie layer from FFmpeg's frames), as the movie of a
  // clip refers to the file it was captured to.
  std::unique_ptr<NLQTMovie> ClipMovie(const std::string& project) {
    std::filesystem::create_directories(project + "/media");
    testsupport::TempFolder scratch("clip");
    EXPECT_FALSE(MakeDVMovie(scratch, kPAL, 4, "").empty());
    const std::vector<uint8_t> raw = ReadFile(scratch / "pal.dv");
    const std::string clip = project + "/media/clip.mov";
    FSSpec spec = SpecOf(clip);
    int16_t ref = 0;
    Movie m = nullptr;
    EXPECT_EQ(CreateMovieFile(&spec, FOUR_CHAR("MNTQ"), 0, createMovieFileDeleteCurFile, &ref, &m),
              noErr);
    SetMovieTimeScale(m, 600);
    Track track = NewMovieTrack(m, 720 << 16, 576 << 16, 0);
    Media media = NewTrackMedia(track, VideoMediaType, 600, nullptr, 0);
    auto desc = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
    MakeImageDescriptionForCodec(desc, FOUR_CHAR("dvcp"), 720, 576, 24, 0, 144000);
    Handle frames = nullptr;
    PtrToHand(raw.data(), &frames, Size(raw.size()));
    BeginMediaEdits(media);
    EXPECT_EQ(AddMediaSample(media, frames, 0, raw.size(), 24,
                             reinterpret_cast<SampleDescriptionHandle>(desc), long(raw.size() / 144000),
                             0, nullptr),
              noErr);
    EndMediaEdits(media);
    InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), fixed1);
    int16_t id = movieInDataForkResID;
    EXPECT_EQ(AddMovieResource(m, ref, &id, nullptr), noErr);
    CloseMovieFile(ref);
    DisposeMovie(m);
    DisposeHandle(frames);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    NLQTMovie file(spec, false);
    return std::make_unique<NLQTMovie>(file.CopyAll(), int16_t(0), int16_t(0));
  }

  testsupport::TempFolder dir_{"engine"};
  testsupport::FakeDocument document_;
  NLMediaEngine& engine_ = media::TheMediaEngine();
};

const std::vector<uint8_t> kRelative = {'m', 'e', 'd', 'i', 'a', '/', 'c', 'l', 'i', 'p',
                                        '.', 'm', 'o', 'v', 0};

TEST_F(MediaEngineSeam, StoredMovieOpensAgainAndFollowsItsMovedProject) {
  const std::string before = dir_ / "before", after = dir_ / "after";
  document_.path = before + "/project.mtq";
  std::unique_ptr<NLQTMovie> movie = ClipMovie(before);
  std::vector<uint8_t> record;
  ASSERT_EQ(engine_.PutMovieIntoHandle(*movie, &record), 0);
  const std::vector<std::string> paths = engine_.AliasDataRefPaths(*movie);
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths.front(), before + "/media/clip.mov");

  // In place: the record gives the same movie.
  NLOpenedMovie same = engine_.OpenMovie(record, 0, nullptr, &kRelative, false);
  ASSERT_EQ(same.error, 0);
  ASSERT_NE(same.data, nullptr);
  EXPECT_FALSE(same.changed);
  EXPECT_EQ(engine_.GetTimeScale(*same.data), movie->GetTimeScale());
  EXPECT_TRUE(static_cast<NLQTMovie&>(*same.data).IsDV());
  EXPECT_EQ(same.data->GetMovieClass(), NLMovieClass::kMovie);
  // A composition's rendered movie comes back as one.
  NLOpenedMovie rendered = engine_.OpenMovie(record, 0, nullptr, &kRelative, true);
  ASSERT_EQ(rendered.error, 0);
  ASSERT_NE(rendered.data, nullptr);
  EXPECT_EQ(rendered.data->GetMovieClass(), NLMovieClass::kCompositionMovie);

  // The project and its media moved together.
  std::filesystem::rename(before, after);
  document_.path = after + "/project.mtq";
  struct Case {
    int16_t mode;
    const std::vector<uint8_t>* relative;
    long error;         // of OpenMovie
    bool relinkedAfter; // RelinkWithoutSearch, for mode 2
  } cases[] = {
      {0, &kRelative, 0, false},   // found from the relative path at once
      {0, nullptr, -128, false},   // nothing to go on, and no one to ask
      {2, &kRelative, 0, true},    // made as it is, relinked afterwards
      {2, nullptr, 0, false},      // made, but cannot be relinked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.relative ? " with paths" : " without paths"));
    NLOpenedMovie opened = engine_.OpenMovie(record, c.mode, nullptr, c.relative, false);
    EXPECT_EQ(opened.error, c.error);
    if (c.error != 0) {
      EXPECT_EQ(opened.data, nullptr);
      continue;
    }
    ASSERT_NE(opened.data, nullptr);
    if (c.mode == 2) {
      EXPECT_EQ(engine_.RelinkWithoutSearch(*opened.data, c.relative), c.relinkedAfter);
    }
    if (c.mode == 0 || c.relinkedAfter) {
      EXPECT_TRUE(opened.changed || c.mode == 2);
      EXPECT_EQ(engine_.AliasDataRefPaths(*opened.data).front(), after + "/media/clip.mov");
      // And its frames are there.
      NLPixMap map(720, 576, 32);
      EXPECT_EQ(static_cast<NLQTMovie&>(*opened.data).DrawFrameToPixMap(map, nullptr, 0), 0);
    }
  }

  // Records that are not movies open nothing.
  NLOpenedMovie broken = engine_.OpenMovie({1, 2, 3}, 0, nullptr, nullptr, false);
  EXPECT_NE(broken.error, 0);
  EXPECT_EQ(broken.data, nullptr);
  std::vector<uint8_t> none;
  EXPECT_NE(engine_.PutMovieIntoHandle(NLDigitalData(), &none), 0);
}

TEST_F(MediaEngineSeam, MovieFilesOpenReadOnlyOrSayWhyNot) {
  const std::string path = MakeDVMovie(dir_, kNTSC, 3, "");
  ASSERT_FALSE(path.empty());
  struct Case {
    std::string path;
    bool opens;
    long error;
  } cases[] = {
      {path, true, 0},
      {dir_ / "missing.mov", false, fnfErr},
      {dir_.File("text.mov", std::string(40, 'x')), false, resNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    long error = 12345;
    std::unique_ptr<NLDigitalData> movie = engine_.OpenMovieFile(c.path, &error);
    EXPECT_EQ(movie != nullptr, c.opens);
    EXPECT_EQ(error, c.error);
    if (!movie) continue;
    EXPECT_EQ(movie->GetMovieClass(), NLMovieClass::kMovie);
    EXPECT_EQ(GetMediaStatus(movie.get()), 3);
    // A range of it, as a movie of its own.
    const EditRate rate = movie->GetEditRate();
    std::unique_ptr<NLDigitalData> part =
        engine_.NewFromRange(*movie, TimeValue{1, rate}, TimeValue{1, rate});
    ASSERT_NE(part, nullptr);
    EXPECT_GT(static_cast<NLQTMovie&>(*part).GetDuration(), 0);
  }
  std::unique_ptr<NLDigitalData> empty = engine_.NewEmptyMovie();
  ASSERT_NE(empty, nullptr);
  EXPECT_NE(static_cast<NLQTMovie&>(*empty).GetMovie(), nullptr);
  EXPECT_EQ(empty->HasPicture(), 0);
}

TEST_F(MediaEngineSeam, ThumbnailsOfMediaAndPlaceholders) {
  const std::string path = MakeDVMovie(dir_, kNTSC, 3, "");
  ASSERT_FALSE(path.empty());
  NLQTMovie movie(SpecOf(path), false);
  std::unique_ptr<NLThumbnail> thumbnail =
      engine_.NewThumbnail(0, &movie, TimeValue{1, movie.GetEditRate()});
  ASSERT_NE(thumbnail, nullptr);
  auto* map = dynamic_cast<NLPixMap*>(thumbnail.get());
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->GetDepth(), 16);
  EXPECT_EQ(map->GetBounds().right, 80);
  EXPECT_EQ(map->GetBounds().bottom, 60);
  // The test picture is not black.
  PixMap record;
  map->GetPixMapRecord(record);
  const auto* row = reinterpret_cast<const uint16_t*>(record.baseAddr + 30 * (record.rowBytes & kRowBytesMask));
  int lit = 0;
  for (int x = 0; x < 80; ++x) lit += row[x] != 0;
  EXPECT_GT(lit, 40);
  // A bitmap that the resource library does not hold gives no badge.
  EXPECT_FALSE(engine_.DrawBadge(*thumbnail, 999999));

  std::unique_ptr<NLDigitalData> placeholder =
      engine_.NewDummyMovie(EditRate{30, 1}, 90, 1, 720, 480);
  ASSERT_NE(placeholder, nullptr);
  EXPECT_TRUE(placeholder->IsPlaceholder());
  EXPECT_EQ(GetMediaStatus(placeholder.get()), 2);
  EXPECT_EQ(engine_.NewThumbnail(0, placeholder.get(), TimeValue{0, {30, 1}}), nullptr);
}

TEST_F(MediaEngineSeam, FramesCopiedWholeOrFieldByField) {
  auto paint = [](NLPixMap& map, const RGBColor& colour) {
    map.DrawPictureInRect(map.GetBounds(), colour);
  };
  auto pixel = [](NLPixMap& map, int y) {
    PixMap record;
    map.GetPixMapRecord(record);
    return reinterpret_cast<const uint8_t*>(record.baseAddr + y * (record.rowBytes & kRowBytesMask));
  };
  NLPixMap red(8, 8, 32), blue(8, 8, 32), out(8, 8, 32);
  paint(red, {0xFFFF, 0, 0});
  paint(blue, {0, 0, 0xFFFF});
  ASSERT_EQ(engine_.CopyFrame(intptr_t(&out), intptr_t(&red)), 0);
  for (int y = 0; y < 8; ++y) EXPECT_EQ(pixel(out, y)[2], 0xFF) << y;  // B, G, R: red
  ASSERT_EQ(engine_.CopyFields(intptr_t(&out), intptr_t(&blue), intptr_t(&red)), 0);
  for (int y = 0; y < 8; ++y) {
    EXPECT_EQ(pixel(out, y)[0], y % 2 == 0 ? 0xFF : 0x00) << y;  // field 1 from blue
    EXPECT_EQ(pixel(out, y)[2], y % 2 == 0 ? 0x00 : 0xFF) << y;  // field 2 from red
  }
  EXPECT_EQ(out.GetFieldMode(), kWholeFrame);
  EXPECT_EQ(blue.GetFieldMode(), kWholeFrame);
  EXPECT_EQ(engine_.CopyFrame(intptr_t(&out), 0), paramErr);
}

}  // namespace
