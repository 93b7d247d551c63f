// Samples: loading the picture sample of a movie at a time (clamped to the
// movie) and decompressing it into a pixel map. The movie is made here:
// two raw frames of different colours.
#include <memory>

#include "foundation/Failure.h"
#include "support/FailureCode.h"
#include "graphics/GWorld.h"
#include "media/NLPixMap.h"
#include "media/movie/NLSample.h"

namespace {

// In units of the media's time scale of 600 a second, so a thirtieth of a second. The duration
// check in SetUp holds only while the movie counts in the same scale.
constexpr MovieTime kFrameDuration = 20;

using testsupport::ErrorOf;

// Adds one 4 x 2 raw frame of one colour to a video media.
void AddFrame(Media media, uint8_t blue, uint8_t green, uint8_t red) {
  NLPixMap frame(4, 2, 32);
  // Times 257 repeats a byte in both halves of the 16-bit component: 0x30 becomes 0x3030 and 255
  // becomes 65535.
  frame.DrawPictureInRect(
      Rect{0, 0, 2, 4}, RGBColor{uint16_t(red * 257), uint16_t(green * 257), uint16_t(blue * 257)});
  const Rect r = frame.GetBounds();
  long max = 0;
  ASSERT_EQ(GetMaxCompressionSize(frame.GetPixMapHandle(), &r, 32, codecNormalQuality,
                                  kRawCodecType, 0, &max),
            noErr);
  // Sized for the worst case, since the compressed size is known only afterwards; the handle is
  // cut to that size before the sample is added.
  Handle data = NewHandle(max);
  // Starts empty: CompressImage resizes it and fills in the image description.
  auto desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
  // The codec writes through the bare pointer *data, so the block must not move until it is done.
  HLock(data);
  ASSERT_EQ(
      CompressImage(frame.GetPixMapHandle(), &r, codecNormalQuality, kRawCodecType, desc, *data),
      noErr);
  HUnlock(data);
  const long size = (**desc).dataSize;
  SetHandleSize(data, size);
  // Sample flags of 0 mark a key frame, so either frame can be decompressed without the other. The
  // media takes its own copy of bytes and description, which is why both handles can go right
  // after.
  ASSERT_EQ(AddMediaSample(media, data, 0, size, kFrameDuration,
                           reinterpret_cast<SampleDescriptionHandle>(desc), 1, 0, nullptr),
            noErr);
  DisposeHandle(data);
  DisposeHandle(reinterpret_cast<Handle>(desc));
}

class SampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    movie_ = NewMovie(0);
    ASSERT_NE(movie_, nullptr);
    // A sound track first, so the video track has to be looked for.
    Track sound = NewMovieTrack(movie_, 0, 0, kFullVolume);
    NewTrackMedia(sound, SoundMediaType, 600, nullptr, 0);
    // Track dimensions are 16.16 fixed-point numbers, hence the shifts.
    Track video = NewMovieTrack(movie_, 4 << 16, 2 << 16, kNoVolume);
    // The frames live in a handle of the test (a handle data reference).
    storage_ = NewHandle(0);
    Handle dataRef = nullptr;
    // The data reference is a handle whose contents are the handle storage_ itself, not the bytes
    // in it. It can be disposed once the media exists, but storage_ must outlive the movie.
    ASSERT_EQ(PtrToHand(&storage_, &dataRef, sizeof(Handle)), noErr);
    Media media = NewTrackMedia(video, VideoMediaType, 600, dataRef, HandleDataHandlerSubType);
    DisposeHandle(dataRef);
    ASSERT_NE(media, nullptr) << GetMoviesError();
    // Samples can be added to the media only between BeginMediaEdits and EndMediaEdits.
    ASSERT_EQ(BeginMediaEdits(media), noErr);
    AddFrame(media, 0x10, 0x20, 0x30);
    AddFrame(media, 0xA0, 0xB0, 0xC0);
    ASSERT_EQ(EndMediaEdits(media), noErr);
    // Added samples belong to the media alone until this puts them on the track: media time 0 to
    // 40 at track time 0, at normal speed.
    ASSERT_EQ(InsertMediaIntoTrack(video, 0, 0, 2 * kFrameDuration, fixed1), noErr);
    ASSERT_EQ(GetMovieDuration(movie_), 2 * kFrameDuration);
  }
  void TearDown() override {
    // The movie goes first, because its video media still refers to storage_.
    DisposeMovie(movie_);
    DisposeHandle(storage_);
    MoviesResetForTests();
    GraphicsResetForTests();
  }

  Movie movie_ = nullptr;
  Handle storage_ = nullptr;
};

TEST_F(SampleTest, LoadFrameClampsTheTimeToTheMovieAndSaysWhichWay) {
  struct Case {
    MovieTime time;
    // -1 for a time before the movie, 0 inside it, 1 at its end or later. The end is exclusive:
    // with a duration of 40, time 39 gives 0 and time 40 gives 1, both with the second frame.
    int16_t result;
    uint8_t blue;  // of the frame that was loaded
  } cases[] = {
      {-5, -1, 0x10},
      {0, 0, 0x10},
      {kFrameDuration - 1, 0, 0x10},
      {kFrameDuration, 0, 0xA0},
      {2 * kFrameDuration - 1, 0, 0xA0},
      {2 * kFrameDuration, 1, 0xA0},
      {1000, 1, 0xA0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    NLCompressedSample sample;
    EXPECT_EQ(sample.LoadFrame(movie_, c.time), c.result);
    ASSERT_NE(sample.GetData(), nullptr);
    EXPECT_GT(sample.GetDataSize(), 0);
    auto desc = reinterpret_cast<ImageDescriptionHandle>(sample.GetDescription());
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ((**desc).cType, kRawCodecType);

    NLPixMap picture(4, 2, 32);
    sample.DecompressInto(&picture);
    // Steps over three pixels of four bytes to the last pixel of the top row; p[0] is its blue
    // byte and p[2] its red.
    const uint8_t* p =
        reinterpret_cast<uint8_t*>(GetPixBaseAddr(picture.GetPixMapHandle())) + 4 * 3;
    EXPECT_EQ(p[0], c.blue);
    // Both frames were made with red 0x20 above blue: 0x10 and 0x30, 0xA0 and 0xC0.
    EXPECT_EQ(p[2], c.blue + 0x20);
  }
}

TEST_F(SampleTest, DecompressIntoScalesToTheMapAndLeavesNothingLocked) {
  NLCompressedSample sample;
  sample.LoadFrame(movie_, 0);
  NLPixMap big(8, 6, 32);
  sample.DecompressInto(&big);
  // The bottom right pixel, row 5 and column 7 of the 8 x 6 map. It lies outside the frame's own 4
  // x 2, so it has the colour only if the picture was scaled up.
  const uint8_t* last = reinterpret_cast<uint8_t*>(GetPixBaseAddr(big.GetPixMapHandle())) +
                        5 * GetPixRowBytes(big.GetPixMapHandle()) + 7 * 4;
  EXPECT_EQ(last[1], 0x20);
  EXPECT_EQ(HGetState(sample.GetData()) & kHandleLockedBit, 0);
  EXPECT_FALSE(big.IsCurrentPort());

  NLCompressedSample empty;
  // A sample that never loaded a frame has no data, which is raised as a failure and not passed
  // over.
  EXPECT_EQ(ErrorOf([&] { empty.DecompressInto(&big); }), paramErr);
}

TEST_F(SampleTest, AMovieWithoutPicturesAtTheTimeIsAnErrorNotANullTrack) {
  Movie soundOnly = NewMovie(0);
  Track sound = NewMovieTrack(soundOnly, 0, 0, kFullVolume);
  NewTrackMedia(sound, SoundMediaType, 600, nullptr, 0);
  NLCompressedSample sample;
  EXPECT_EQ(ErrorOf([&] { sample.LoadFrame(soundOnly, 0); }), invalidTrack);
  // Clamping does not hide the missing picture: a time before the start raises the same error as
  // time 0.
  EXPECT_EQ(ErrorOf([&] { sample.LoadFrame(soundOnly, -3); }), invalidTrack);
  EXPECT_EQ(ErrorOf([&] { sample.LoadFrame(nullptr, 0); }), paramErr);
  DisposeMovie(soundOnly);

  NLSample base;  // the base sample loads nothing
  EXPECT_EQ(base.LoadFrame(movie_, 0), 0);
  EXPECT_EQ(base.GetData(), nullptr);
  EXPECT_EQ(base.GetDataSize(), 0);
}

TEST_F(SampleTest, SettersTakeOwnershipAndDisposeWhatWasHeld) {
  // Counted outside the block, so that the last check also covers what the destructor of s
  // disposes.
  const long before = MemoryLiveHandleCount();
  {
    NLSample s;
    s.SetData(NewHandle(10));
    s.SetDescription(NewHandle(4));
    s.SetData(NewHandle(3));  // the first data goes
    EXPECT_EQ(s.GetDataSize(), 3);
    s.SetData(s.GetData());  // the same handle again is kept, not disposed
    EXPECT_EQ(s.GetDataSize(), 3);
    // Two handles remain of the three made: the 3-byte data and the description.
    EXPECT_EQ(MemoryLiveHandleCount(), before + 2);
  }
  EXPECT_EQ(MemoryLiveHandleCount(), before);
}

}  // namespace
