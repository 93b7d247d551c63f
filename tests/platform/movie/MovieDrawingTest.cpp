// Drawing a movie's frame: the box goes black, enabled video tracks draw
// through the decoder of their codec type, back layers first, scaled into
// the movie's box; frames that need earlier ones are decoded from their
// sync sample; a codec nobody decodes is reported. A frame that fills the
// box hides the black, and the picture is the same when it fails to draw.
#include <gtest/gtest.h>

#include "MovieTestSupport.h"
#include "graphics/GWorld.h"
#include "movie/FrameDecoder.h"

using namespace movietest;

namespace {

constexpr OSType kFake = FOUR_CHAR("fake");

// Paints the destination with the sample's first three bytes (red, green,
// blue) and notes what it was given.
struct FakeDecoder : movie::ImageDecoder {
  std::vector<std::pair<int, bool>>* log;
  explicit FakeDecoder(std::vector<std::pair<int, bool>>* l) : log(l) {}
  OSErr Decode(const uint8_t* data, size_t size, ImageDescriptionHandle desc, bool sync,
               PixMap& dst, const Rect& r) override {
    if (size < 3 || (**desc).cType != kFake) return movie::codecErr;
    log->emplace_back(data[0], sync);
    const int rowBytes = dst.rowBytes & 0x3FFF;
    for (int y = std::max<int>(r.top, dst.bounds.top);
         y < std::min<int>(r.bottom, dst.bounds.bottom); ++y) {
      for (int x = std::max<int>(r.left, dst.bounds.left);
           x < std::min<int>(r.right, dst.bounds.right); ++x) {
        uint8_t* p = reinterpret_cast<uint8_t*>(dst.baseAddr) + (y - dst.bounds.top) * rowBytes +
                     (x - dst.bounds.left) * 4;
        p[0] = data[2];
        p[1] = data[1];
        p[2] = data[0];
        p[3] = 0xFF;
      }
    }
    return noErr;
  }
};

uint32_t Pixel(GWorldPtr world, int x, int y) {
  PixMapHandle pm = GetGWorldPixMap(world);
  const uint8_t* p =
      reinterpret_cast<const uint8_t*>(GetPixBaseAddr(pm)) + y * GetPixRowBytes(pm) + x * 4;
  return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];  // 0xRRGGBB
}

void AddColours(Media md, OSType codec, std::initializer_list<uint32_t> colours, MovieTime duration,
                std::vector<int> notSync = {}) {
  ImageDescriptionHandle id = NewImageDescription(codec, 8, 8);
  int i = 0;
  for (uint32_t c : colours) {
    Handle h = HandleOf({uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    const bool sync = std::find(notSync.begin(), notSync.end(), i++) == notSync.end();
    EXPECT_EQ(AddMediaSample(md, h, 0, 3, duration, reinterpret_cast<SampleDescriptionHandle>(id),
                             1, sync ? 0 : mediaSampleNotSync, nullptr),
              noErr);
    DisposeHandle(h);
  }
  DisposeHandle(reinterpret_cast<Handle>(id));
}

TEST(MovieDrawing, TracksDrawInLayerOrderInsideTheBoxOverBlack) {
  Scratch s;
  std::vector<std::pair<int, bool>> log;
  movie::ImageDecoderRegistry::Shared().Register(
      kFake, [&] { return std::make_unique<FakeDecoder>(&log); });

  const FSSpec spec = s.Spec("draw.mov");
  int16_t ref = 0;
  Movie m = nullptr;
  ASSERT_EQ(CreateMovieFile(&spec, 0, 0, createMovieFileDeleteCurFile | newMovieActive, &ref, &m),
            noErr);
  // Back: 80 x 60 red for 100. Front: 20 x 20 at (10, 10), green then
  // blue (not a sync sample) for 50, then nothing.
  Track back = NewMovieTrack(m, 80 << 16, 60 << 16, 0);
  SetTrackLayer(back, 1);
  Media bm = NewTrackMedia(back, VideoMediaType, 600, nullptr, 0);
  AddColours(bm, kFake, {0xFF0000}, 100);
  ASSERT_EQ(InsertMediaIntoTrack(back, 0, 0, 100, fixed1), noErr);
  Track front = NewMovieTrack(m, 20 << 16, 20 << 16, 0);
  MatrixRecord shift;
  shift.matrix[2][0] = 10 << 16;
  shift.matrix[2][1] = 10 << 16;
  SetTrackMatrix(front, &shift);
  Media fm = NewTrackMedia(front, VideoMediaType, 600, nullptr, 0);
  AddColours(fm, kFake, {0x00FF00, 0x0000FF}, 25, {1});
  ASSERT_EQ(InsertMediaIntoTrack(front, 0, 0, 50, fixed1), noErr);
  // A third track, disabled: never drawn.
  Track hidden = NewMovieTrack(m, 80 << 16, 60 << 16, 0);
  Media hm = NewTrackMedia(hidden, VideoMediaType, 600, nullptr, 0);
  AddColours(hm, kFake, {0xFFFFFF}, 100);
  ASSERT_EQ(InsertMediaIntoTrack(hidden, 0, 0, 100, fixed1), noErr);
  SetTrackEnabled(hidden, false);

  GWorldPtr world = nullptr;
  Rect bounds;
  bounds.right = 200;
  bounds.bottom = 150;
  ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
  SetMovieGWorld(m, world, nullptr);
  Rect box;
  box.right = 160;
  box.bottom = 120;
  SetMovieBox(m, &box);  // twice the natural size

  struct Case {
    MovieTime time;
    uint32_t at5, at30, at170;  // pixels (5,5), (30,30) and (170,10)
    std::vector<std::pair<int, bool>> decoded;
  } cases[] = {
      {10, 0xFF0000, 0x00FF00, 0x000000, {{0xFF, true}, {0x00, true}}},
      {30, 0xFF0000, 0x0000FF, 0x000000, {{0xFF, true}, {0x00, true}, {0x00, false}}},
      {60, 0xFF0000, 0xFF0000, 0x000000, {{0xFF, true}}},
      {150, 0x000000, 0x000000, 0x000000, {}},
  };
  for (const Case& c : cases) {
    // Something to paint over: outside the box stays as it was.
    PixMapHandle pm = GetGWorldPixMap(world);
    std::memset(GetPixBaseAddr(pm), 0x00, size_t(GetPixRowBytes(pm)) * 150);
    log.clear();
    SetMovieTimeValue(m, c.time);
    ASSERT_EQ(UpdateMovie(m), noErr);
    MoviesTask(m, 0);
    ASSERT_EQ(GetMoviesError(), noErr) << c.time;
    EXPECT_EQ(Pixel(world, 5, 5), c.at5) << c.time;
    EXPECT_EQ(Pixel(world, 30, 30), c.at30) << c.time;
    EXPECT_EQ(Pixel(world, 170, 10), c.at170) << c.time;
    EXPECT_EQ(log, c.decoded) << c.time;
  }

  // Nothing is drawn again until something changes.
  log.clear();
  MoviesTask(m, 0);
  EXPECT_TRUE(log.empty());
  // An inactive movie draws nothing.
  SetMovieActive(m, false);
  SetMovieTimeValue(m, 10);
  MoviesTask(m, 0);
  EXPECT_TRUE(log.empty());
  SetMovieActive(m, true);

  // No decoder for the codec: reported, the rest still drawn.
  movie::ImageDecoderRegistry::Shared().Unregister(kFake);
  UpdateMovie(m);
  MoviesTask(m, 0);
  EXPECT_EQ(GetMoviesError(), movie::noCodecErr);

  movie::ImageDecoderRegistry::Shared().Reset();
  CloseMovieFile(ref);
  DisposeMovie(m);
  DisposeGWorld(world);
}

// What was in the world before drawing shows through nowhere in the box,
// whether or not a frame that fills the box draws, and with it in front of
// or behind a smaller track.
TEST(MovieDrawing, NothingOldShowsThroughWhenTheFrameFillingTheBoxFails) {
  Scratch s;
  std::vector<std::pair<int, bool>> log;
  constexpr OSType kBad = FOUR_CHAR("bad ");
  movie::ImageDecoderRegistry::Shared().Register(
      kFake, [&] { return std::make_unique<FakeDecoder>(&log); });
  movie::ImageDecoderRegistry::Shared().Register(
      kBad, [&] { return std::make_unique<FakeDecoder>(&log); });

  const FSSpec spec = s.Spec("fill.mov");
  int16_t ref = 0;
  Movie m = nullptr;
  ASSERT_EQ(CreateMovieFile(&spec, 0, 0, createMovieFileDeleteCurFile | newMovieActive, &ref, &m),
            noErr);
  // The whole box (80 x 60): red for 100, then a frame its decoder refuses
  // that depends on the red one, then a refused sync frame, then nothing.
  Track whole = NewMovieTrack(m, 80 << 16, 60 << 16, 0);
  Media wm = NewTrackMedia(whole, VideoMediaType, 600, nullptr, 0);
  AddColours(wm, kFake, {0xFF0000}, 100);
  AddColours(wm, kBad, {0x000001}, 100, {0});
  AddColours(wm, kBad, {0x000002}, 100);
  ASSERT_EQ(InsertMediaIntoTrack(whole, 0, 0, 300, fixed1), noErr);
  // 20 x 20 at (10, 10), green throughout.
  Track small = NewMovieTrack(m, 20 << 16, 20 << 16, 0);
  MatrixRecord shift;
  shift.matrix[2][0] = 10 << 16;
  shift.matrix[2][1] = 10 << 16;
  SetTrackMatrix(small, &shift);
  Media sm = NewTrackMedia(small, VideoMediaType, 600, nullptr, 0);
  AddColours(sm, kFake, {0x00FF00}, 400);
  ASSERT_EQ(InsertMediaIntoTrack(small, 0, 0, 400, fixed1), noErr);

  GWorldPtr world = nullptr;
  Rect bounds;
  bounds.right = 100;
  bounds.bottom = 80;
  ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
  SetMovieGWorld(m, world, nullptr);

  constexpr uint32_t kOld = 0x777777;
  struct Case {
    MovieTime time;
    uint32_t at5;          // only the whole-box track draws there
    uint32_t at15Behind;   // where both draw: the whole-box track behind
    uint32_t at15InFront;  //   and in front
    OSErr err;
  } cases[] = {
      {50, 0xFF0000, 0x00FF00, 0xFF0000, noErr},
      {150, 0xFF0000, 0x00FF00, 0xFF0000, movie::codecErr},  // the red one drew before the refusal
      {250, 0x000000, 0x00FF00, 0x00FF00, movie::codecErr},
      {350, 0x000000, 0x00FF00, 0x00FF00, noErr},
  };
  for (bool inFront : {false, true}) {
    SetTrackLayer(whole, inFront ? -1 : 1);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "time " << c.time << (inFront ? " in front" : " behind"));
      PixMapHandle pm = GetGWorldPixMap(world);
      std::memset(GetPixBaseAddr(pm), 0x77, size_t(GetPixRowBytes(pm)) * 80);
      SetMovieTimeValue(m, c.time);
      ASSERT_EQ(UpdateMovie(m), noErr);
      MoviesTask(m, 0);
      EXPECT_EQ(GetMoviesError(), c.err);
      EXPECT_EQ(Pixel(world, 5, 5), c.at5);
      EXPECT_EQ(Pixel(world, 79, 59), c.at5);
      EXPECT_EQ(Pixel(world, 15, 15), inFront ? c.at15InFront : c.at15Behind);
      EXPECT_EQ(Pixel(world, 80, 5), kOld);  // outside the box
      EXPECT_EQ(Pixel(world, 5, 60), kOld);
    }
  }

  movie::ImageDecoderRegistry::Shared().Reset();
  CloseMovieFile(ref);
  DisposeMovie(m);
  DisposeGWorld(world);
}

}  // namespace
