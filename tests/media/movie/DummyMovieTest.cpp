// The placeholder movie of offline media: one picture of the resource
// library for the whole length, at the media's rate and size; no samples and
// no movie copies; placeholders of ranges and clones.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/Failure.h"
#include "media/movie/MovieCalls.h"
#include "media/movie/NLDummyMovie.h"
#include "toolbox/ResourceModule.h"
#include "support/TestPaths.h"

namespace {

// Loads the library on the first call and keeps it in a function-local static, so the tests share
// one module that outlives each of them. A null from a failed load is kept too and not tried
// again.
const toolbox::ResourceModule* ProgramResources() {
  static std::unique_ptr<toolbox::ResourceModule> module = toolbox::LoadResourceLibrary(
      std::string(testsupport::AppDir()) + "/" + toolbox::kProgramResourceLibrary);
  return module.get();
}

class DummyMovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion here makes gtest skip the test body, so no test runs with a null source.
    ASSERT_NE(ProgramResources(), nullptr);
    toolbox::SetResourceSource(ProgramResources());
  }
  void TearDown() override { toolbox::SetResourceSource(nullptr); }
};

TEST_F(DummyMovieTest, OnePictureLastsTheWholeLength) {
  struct Case {
    EditRate rate;
    int32_t frames;
    int32_t kind;
    int32_t scale, duration;
  };
  // A rate is units per second, then units per frame. The first number becomes the movie's time
  // scale, and frames times the second its duration: 150 * 20 = 3000, 25 * 24 = 600, 30 * 100 =
  // 3000.
  const Case cases[] = {
      {{600, 20}, 150, 1, 600, 3000},
      {{600, 24}, 25, 2, 600, 600},
      {{2997, 100}, 30, 0, 2997, 3000},
  };
  for (const Case& c : cases) {
    std::unique_ptr<NLDummyMovie> made;
    // Caught so that a failure reports the error code. FAIL returns from the test, so the
    // dereference of made below is not reached with null.
    try {
      made = std::make_unique<NLDummyMovie>(c.rate, c.frames, c.kind, 720, 480);
    } catch (const CTCLException& e) {
      FAIL() << e.error;
    }
    NLDummyMovie& movie = *made;
    Movie m = movie.GetMovie();
    EXPECT_TRUE(movie.IsPlaceholder());
    EXPECT_EQ(movie.GetMediaState(), kPlaceholderMediaState);
    EXPECT_EQ(GetMovieTimeScale(m), c.scale);
    EXPECT_EQ(GetMovieDuration(m), c.duration);
    ASSERT_EQ(GetMovieTrackCount(m), 1);
    Track track = GetMovieIndTrack(m, 1);
    Media media = GetTrackMedia(track);
    // A single sample spans the whole duration, even for 150 frames; the picture isn't stored
    // again per frame.
    EXPECT_EQ(GetMediaSampleCount(media), 1);
    Fixed width = 0, height = 0;
    GetTrackDimensions(track, &width, &height);
    // Track dimensions are 16.16 fixed point, so whole pixels sit in the upper 16 bits.
    EXPECT_EQ(width, 720 << 16);
    EXPECT_EQ(height, 480 << 16);
    auto desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
    GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(desc));
    EXPECT_EQ((**desc).cType, FOUR_CHAR("jpeg"));
    DisposeHandle(reinterpret_cast<Handle>(desc));
  }
}

TEST_F(DummyMovieTest, ThePictureKindPicksTheBitmap) {
  NLDummyMovie first({600, 20}, 1, 1, 80, 60);
  NLDummyMovie second({600, 20}, 1, 2, 80, 60);
  auto bytes = [](NLDummyMovie& movie) {
    Media media = GetTrackMedia(GetMovieIndTrack(movie.GetMovie(), 1));
    Handle h = NewHandle(0);
    GetMediaSample(media, h, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 1, nullptr,
                   nullptr);
    std::vector<uint8_t> out(*h, *h + GetHandleSize(h));
    DisposeHandle(h);
    return out;
  };
  // Checked first because an empty result for one kind alone would still pass the inequality
  // below.
  EXPECT_FALSE(bytes(first).empty());
  EXPECT_NE(bytes(first), bytes(second));
}

TEST_F(DummyMovieTest, NoSamplesNoCopiesButRangesAndClones) {
  NLDummyMovie movie({600, 24}, 100, 2, 720, 576);
  // Starts nonzero so that the 0 expected below can only have been written by GetSample.
  intptr_t out = 12345;
  int16_t form = 2;
  TimeValue start{0, {25, 1}}, length{10, {25, 1}};
  movie.GetSample(1, &form, &out, &start, &length, nullptr);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(movie.CopySegment(0, 100), nullptr);
  EXPECT_EQ(movie.CopyAll(), nullptr);

  // Two seconds at 30 frames a second are 50 frames at 25.
  std::unique_ptr<NLDigitalData> range =
      movie.NewFromRange(TimeValue{0, {30, 1}}, TimeValue{60, {30, 1}});
  auto* part = dynamic_cast<NLDummyMovie*>(range.get());
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->GetFrameCount(), 50);
  EXPECT_EQ(part->GetPictureKind(), 2);
  // The part keeps the source's 24 units per frame: 50 * 24 = 1200 units, two seconds at 600 a
  // second.
  EXPECT_EQ(GetMovieDuration(part->GetMovie()), 50 * 24);

  std::unique_ptr<NLQTMovie> clone = movie.Clone();
  auto* copy = dynamic_cast<NLDummyMovie*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetFrameCount(), 100);
  // The clone holds a Movie of its own rather than sharing the source's.
  EXPECT_NE(copy->GetMovie(), movie.GetMovie());
  EXPECT_EQ(GetMovieDuration(copy->GetMovie()), 2400);
}

TEST_F(DummyMovieTest, AMissingPictureThrows) {
  // Takes away the source that SetUp installed, so the constructor has nowhere to find its
  // picture.
  toolbox::SetResourceSource(nullptr);
  try {
    NLDummyMovie movie({600, 20}, 10, 1, 720, 480);
    FAIL() << "made without its picture";
  } catch (const CTCLException& e) {
    EXPECT_EQ(e.error, resNotFound);
  }
}

}  // namespace
