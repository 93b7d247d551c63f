// Frames drawn through the movie wrapper compared byte for byte with
// FFmpeg's own decode of the same DV movie; a PAL clip drawn while the
// project is NTSC; the drawing path through the movie; samples handed out.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "NLQTMovieFixtures.h"
#include "foundation/Failure.h"
#include "foundation/NLHandle.h"
#include "foundation/NLHandleCache.h"
#include "media/movie/MovieCalls.h"
#include "media/codec/NLNoxDVCodec.h"
#include "media/NLPixMap.h"
#include "media/movie/NLQTMovie.h"
#include "movie/CompressionComponent.h"
#include "movie/DVCodecComponents.h"

using namespace wrappertest;

namespace {

class MovieWrapperFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(dir_.ok());
    movie::RegisterDVCodecComponents();
    movie::RegisterCodecFrameDecoders();
    // The project's DV codec, as the document opens it (NTSC).
    DisposeEngineDVCodec();
    EngineDVCodec().Open(FOUR_CHAR("dvc "));
  }
  void TearDown() override {
    DisposeEngineDVCodec();
    MoviesResetForTests();
  }

  // FFmpeg's pictures of the movie: 32-bit B, G, R, A, frame after frame.
  std::vector<uint8_t> Reference(const std::string& movie) {
    bool ok = false;
    std::vector<uint8_t> pictures = testsupport::DecodedPictures(movie, "bgra", "", 0, "", &ok);
    EXPECT_TRUE(ok);
    return pictures;
  }

  testsupport::TempFolder dir_{"frames"};
};

// The count of colour bytes (alpha left out) of the map that differ from
// frame `index` of the reference.
size_t Differing(NLPixMap& map, const std::vector<uint8_t>& reference, int index, int w, int h) {
  PixMap record;
  map.GetPixMapRecord(record);
  const size_t picture = size_t(w) * h * 4;
  if (reference.size() < (index + 1) * picture) return SIZE_MAX;
  size_t differing = 0;
  for (int y = 0; y < h; ++y) {
    const auto* ours = reinterpret_cast<const uint8_t*>(record.baseAddr) +
                       size_t(y) * (record.rowBytes & kRowBytesMask);
    const uint8_t* theirs = reference.data() + index * picture + size_t(y) * w * 4;
    for (int x = 0; x < w * 4; ++x)
      if (x % 4 != 3 && ours[x] != theirs[x]) ++differing;
  }
  return differing;
}

TEST_F(MovieWrapperFrames, DVFramesAreFFmpegsPicturesByteForByte) {
  for (const DVStandard* s : {&kNTSC, &kPAL}) {
    SCOPED_TRACE(s->name);
    const std::string path = MakeDVMovie(dir_, *s, 5, "");
    ASSERT_FALSE(path.empty());
    const std::vector<uint8_t> reference = Reference(path);
    NLQTMovie movie(SpecOf(path), false);
    ASSERT_TRUE(movie.IsDV());
    NLPixMap map(int16_t(s->width), int16_t(s->height), 32);
    const MovieTime frame = GetTrackDuration(movie.GetVideoTrack()) / 5;
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(movie.DrawFrameToPixMap(map, nullptr, i * frame + frame / 2), 0);
      EXPECT_EQ(Differing(map, reference, i, s->width, s->height), 0u) << "frame " << i;
    }
    // Times outside the movie draw its first and last frames.
    EXPECT_EQ(movie.DrawFrameToPixMap(map, nullptr, -5), -1);
    EXPECT_EQ(Differing(map, reference, 0, s->width, s->height), 0u);
    EXPECT_EQ(movie.DrawFrameToPixMap(map, nullptr, movie.GetDuration() + 100), 1);
    EXPECT_EQ(Differing(map, reference, 4, s->width, s->height), 0u);
    // Where the track shows nothing the frame is black.
    ASSERT_EQ(InsertEmptyTrackSegment(movie.GetVideoTrack(), 0, frame), noErr);
    EXPECT_EQ(movie.DrawFrameToPixMap(map, nullptr, frame / 2), 0);
    const std::vector<uint8_t> black(size_t(s->width) * s->height * 4, 0);
    EXPECT_EQ(Differing(map, black, 0, s->width, s->height), 0u);
  }
}

// The project is NTSC: its codec is open for NTSC DV and the program's
// handle cache holds a free block of an NTSC frame's size. A PAL frame is
// longer than that block, and is still read and drawn whole.
TEST_F(MovieWrapperFrames, PALClipDrawsWholeInAnNTSCProject) {
  NLHandleCache cache;
  NLHandleCache* saved = gHandleCache;
  gHandleCache = &cache;
  Handle ntscBlock = nullptr;
  ASSERT_EQ(cache.GetHandle(&ntscBlock, 120000), noErr);
  ASSERT_EQ(cache.ReleaseHandle(ntscBlock), noErr);

  const std::string path = MakeDVMovie(dir_, kPAL, 3, "");
  ASSERT_FALSE(path.empty());
  const std::vector<uint8_t> reference = Reference(path);
  NLQTMovie movie(SpecOf(path), false);
  NLPixMap map(720, 576, 32);
  const MovieTime frame = GetTrackDuration(movie.GetVideoTrack()) / 3;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(movie.DrawFrameToPixMap(map, nullptr, i * frame), 0);
    EXPECT_EQ(Differing(map, reference, i, 720, 576), 0u) << "frame " << i;
  }
  EXPECT_EQ(cache.CountEntries(), 1);  // the one block served every frame
  EXPECT_EQ(cache.CountFree(), 1);
  gHandleCache = saved;
}

TEST_F(MovieWrapperFrames, OtherMapsAndPlacesDrawThroughTheMovie) {
  const std::string path = MakeDVMovie(dir_, kNTSC, 3, "");
  ASSERT_FALSE(path.empty());
  const std::vector<uint8_t> reference = Reference(path);
  NLQTMovie movie(SpecOf(path), false);

  // A thumbnail-sized 16-bit map: drawn by the movie, scaled down.
  NLPixMap thumb(80, 60, 16);
  EXPECT_EQ(movie.DrawFrameToPixMap(thumb, nullptr, 0), 0);
  EXPECT_TRUE(movie.GetMovie() != nullptr);

  // Into a smaller rectangle of a frame-sized map: the rest stays as it was.
  NLPixMap map(720, 480, 32);
  map.BeginDrawing();
  map.DrawPictureInRect(map.GetBounds(), RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
  map.EndDrawing();
  const Rect half{0, 0, 240, 360};
  EXPECT_EQ(movie.DrawFrameToPixMap(map, &half, 0), 0);
  PixMap record;
  map.GetPixMapRecord(record);
  const auto* corner = reinterpret_cast<const uint8_t*>(record.baseAddr) +
                       size_t(400) * (record.rowBytes & kRowBytesMask) + 600 * 4;
  EXPECT_EQ(corner[0], 0xFF);  // outside the rectangle: still white
  // Without the project's DV codec the movie draws the frame itself: the
  // same picture.
  DisposeEngineDVCodec();
  EXPECT_EQ(movie.DrawFrameToPixMap(map, nullptr, 0), 0);
  EXPECT_EQ(Differing(map, reference, 0, 720, 480), 0u);

  // The model's frame drawing into a plain pixel world.
  GWorldPtr world = nullptr;
  Rect r{0, 0, 480, 720};
  ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
  EXPECT_EQ(movie.DrawFrame(TimeValue{0, movie.GetEditRate()}, GetGWorldPixMap(world)), 0);
  DisposeGWorld(world);
}

// Frames of 29.97 asked of a movie whose time scale is coarser than its
// frames (ffmpeg's 1,000 a second): each request draws the frame it names,
// never the one before, and says which map it drew.
TEST_F(MovieWrapperFrames, RequestsInAnotherRateDrawTheFramesTheyName) {
  const std::string path = MakeDVMovie(dir_, kNTSC, 8, "");
  ASSERT_FALSE(path.empty());
  const std::vector<uint8_t> reference = Reference(path);
  NLQTMovie movie(SpecOf(path), false);
  ASSERT_NE(movie.GetTimeRate().numerator, 2997);
  for (int32_t frame = 0; frame < 8; ++frame) {
    NLFrameRequest request;
    request.flags = NLFrameRequest::kFrameRequestPresent;
    request.width = 720;
    request.height = 480;
    int16_t form = 2;
    intptr_t out = 0;
    TimeValue at{frame, {2997, 100}};
    movie.GetSample(kSelectVideo, &form, &out, &at, nullptr, &request);
    ASSERT_NE(out, 0);
    std::unique_ptr<NLPixMap> picture(reinterpret_cast<NLPixMap*>(out));
    EXPECT_EQ(request.drawn, picture.get());
    EXPECT_EQ(Differing(*picture, reference, frame, 720, 480), 0u) << "frame " << frame;
  }
}

TEST_F(MovieWrapperFrames, SamplesHandedOutForRequests) {
  const std::string path = MakeDVMovie(dir_, kPAL, 10, "", true);
  ASSERT_FALSE(path.empty());
  const std::vector<uint8_t> reference = Reference(path);
  NLQTMovie movie(SpecOf(path), false);
  const EditRate frames{25, 1};

  // A frame request: a new 32-bit map of the record's size.
  NLFrameRequest request;
  request.flags = NLFrameRequest::kFrameRequestPresent;
  request.width = 720;
  request.height = 576;
  int16_t form = 7;
  intptr_t out = 0;
  TimeValue at{3, frames};
  movie.GetSample(kSelectVideo, &form, &out, &at, nullptr, &request);
  EXPECT_EQ(form, 2);
  ASSERT_NE(out, 0);
  std::unique_ptr<NLPixMap> picture(reinterpret_cast<NLPixMap*>(out));
  EXPECT_EQ(Differing(*picture, reference, 3, 720, 576), 0u);

  // Video and sound as movies of their own tracks.
  struct Case {
    int16_t selector;
    int16_t form;
    OSType keeps;
    long tracks;
  } cases[] = {{kSelectVideo, 3, VideoMediaType, 1},
               {kSelectAudio, 3, SoundMediaType, 1},
               {5, 3, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    form = c.form;
    out = 0;
    TimeValue start{2, frames}, length{4, frames};
    movie.GetSample(c.selector, &form, &out, &start, &length, nullptr);
    ASSERT_NE(out, 0);
    Movie copy = reinterpret_cast<Movie>(out);
    EXPECT_EQ(GetMovieTrackCount(copy), c.tracks);
    if (c.keeps) {
      EXPECT_NE(GetMovieIndTrackType(copy, 1, c.keeps, movieTrackMediaType), nullptr);
    }
    EXPECT_EQ(GetMovieDuration(copy), 4 * GetMovieTimeScale(copy) / 25);
    DisposeMovie(copy);
  }

  // Sound timed at 2997 is copied at the sound's scale; the movie keeps its
  // edits exactly.
  const MovieTime before = movie.GetDuration();
  const TimeScale scale = movie.GetTimeScale();
  form = 5;
  out = 0;
  TimeValue start{-3, {2997, 100}}, length{5, {2997, 100}};
  movie.GetSample(kSelectAudio, &form, &out, &start, &length, nullptr);
  ASSERT_NE(out, 0);
  EXPECT_EQ(GetMovieTimeScale(reinterpret_cast<Movie>(out)), 48000);
  DisposeMovie(reinterpret_cast<Movie>(out));
  EXPECT_EQ(movie.GetDuration(), before);
  EXPECT_EQ(movie.GetTimeScale(), scale);

  // Silent movies give no sound.
  movie.SetVolume(0);
  out = 0;
  form = 3;
  movie.GetSample(kSelectAudio, &form, &out, &start, &length, nullptr);
  EXPECT_EQ(out, 0);
}

}  // namespace

namespace {

// A map holding a planar buffer receives the DV frame's own planes: the
// decoder's Y, U and V as FFmpeg gives them in its planar format.
TEST_F(MovieWrapperFrames, PlanarMapsGetTheFramesPlanes) {
  for (const DVStandard* s : {&kNTSC, &kPAL}) {
    SCOPED_TRACE(s->name);
    const std::string path = MakeDVMovie(dir_, *s, 2, "");
    ASSERT_FALSE(path.empty());
    bool ok = false;
    const std::vector<uint8_t> reference = testsupport::DecodedPictures(path, s->pixelFormat, "", 1, "", &ok);
    ASSERT_TRUE(ok);
    NLQTMovie movie(SpecOf(path), false);
    DisposeEngineDVCodec();
    EngineDVCodec().Open(s->pal ? FOUR_CHAR("dvcp") : FOUR_CHAR("dvc "));
    NLPixMap map(int16_t(s->width), int16_t(s->height), 32);
    map.AllocPlanarBuffer(int16_t(s->width), int16_t(s->height));
    ASSERT_TRUE(map.HasPlanarBuffer());
    EXPECT_EQ(movie.DrawFrameToPixMap(map, nullptr, 0), 0);
    const movie::PlanarLayout& layout = map.GetPlanarLayout();
    const int chromaWidth = s->pal ? s->width / 2 : s->width / 4;
    const int chromaRows = s->pal ? s->height / 2 : s->height;
    ASSERT_EQ(reference.size(), size_t(s->width) * s->height + 2 * size_t(chromaWidth) * chromaRows);
    map.LockPixels();
    const auto* y = reinterpret_cast<const uint8_t*>(*map.GetPlanarBuffer()->GetHandle());
    size_t differing = 0;
    const uint8_t* ref = reference.data();
    for (int row = 0; row < s->height; ++row)
      for (int x = 0; x < s->width; ++x) differing += y[row * layout.yStride + x] != *ref++;
    for (int plane = 0; plane < 2; ++plane) {
      const uint8_t* c = y + layout.yPlaneSize + plane * layout.chromaPlaneSize;
      for (int row = 0; row < chromaRows; ++row)
        for (int x = 0; x < chromaWidth; ++x) differing += c[row * layout.chromaStride + x] != *ref++;
    }
    map.UnlockPixels();
    EXPECT_EQ(differing, 0u);
    DisposeEngineDVCodec();
  }
}

}  // namespace

namespace {

// A render in the movie's own codec takes its frames as they are stored: a
// compressed sample of the frame, or a movie of the range; any other codec
// gets a drawn frame.
TEST_F(MovieWrapperFrames, FramesOfTheRendersCodecGoOutCompressed) {
  const std::string path = MakeDVMovie(dir_, kPAL, 4, "");
  ASSERT_FALSE(path.empty());
  const std::vector<uint8_t> raw = ReadFile(dir_ / "pal.dv");
  ASSERT_EQ(raw.size(), 4u * 144000);
  NLQTMovie movie(SpecOf(path), false);
  movie::RegisterStandardCompressionComponent();
  ComponentInstance sc = OpenDefaultComponent(StandardCompressionType, StandardCompressionSubType);
  ASSERT_NE(sc, nullptr);
  media::SetStandardCompressionInstance(sc);
  const EditRate frames{25, 1};
  NLFrameRequest request;
  request.flags = NLFrameRequest::kFrameRequestPresent;
  request.width = 720;
  request.height = 576;

  struct Case {
    OSType renderCodec;
    int16_t form;      // asked
    int16_t answered;  // given
  } cases[] = {{FOUR_CHAR("dvcp"), 7, 7}, {FOUR_CHAR("dvcp"), 3, 3}, {FOUR_CHAR("jpeg"), 7, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.form));
    SCSpatialSettings spatial;
    spatial.codecType = c.renderCodec;
    ASSERT_EQ(SCSetInfo(sc, scSpatialSettingsType, &spatial), noErr);
    int16_t form = c.form;
    TimeValue at{2, frames}, length{1, frames};
    int16_t asked = c.form;
    movie.GetSample(kSelectRenderKind, &asked, nullptr, &at, nullptr, nullptr);
    EXPECT_EQ(asked, c.answered);
    intptr_t out = 0;
    movie.GetSample(kSelectVideo, &form, &out, &at, &length, &request);
    EXPECT_EQ(form, c.answered);
    ASSERT_NE(out, 0);
    if (form == 7) {
      std::unique_ptr<NLCompressedSample> sample(reinterpret_cast<NLCompressedSample*>(out));
      ASSERT_EQ(sample->GetDataSize(), 144000);
      EXPECT_EQ(std::memcmp(*sample->GetData(), raw.data() + 2 * 144000, 144000), 0);
    } else if (form == 3) {
      Movie copy = reinterpret_cast<Movie>(out);
      EXPECT_EQ(GetMovieTrackCount(copy), 1);
      EXPECT_EQ(GetMovieDuration(copy), GetMovieTimeScale(copy) / 25);
      DisposeMovie(copy);
    } else {
      delete reinterpret_cast<NLPixMap*>(out);
    }
  }
  media::SetStandardCompressionInstance(nullptr);
  CloseComponent(sc);
}

}  // namespace
