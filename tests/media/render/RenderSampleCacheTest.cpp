// The sample cache reads stored frames straight from the media files, each
// at its own size; the file cache keeps files open for a minute of ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "RenderFixture.h"
#include "media/render/NLSampleCache.h"
#include "system/DirectIO.h"

using namespace rendertest;

namespace {

class SampleCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.ok()); }
  // A DV movie of the standard and its video media.
  Media Open(const std::string& name, bool pal, const char* source = "testsrc", int frames = 12) {
    const std::string path = folder_.path() + "/" + name;
    std::string said;
    EXPECT_TRUE(
        testsupport::MakeMedia(path,
                               testsupport::DVMovie(pal ? testsupport::kPAL : testsupport::kNTSC)
                                   .Picture(source)
                                   .Frames(frames)
                                   .Format("mov"),
                               &said))
        << said;
    FSSpec spec;
    PathToFSSpec(path, &spec);
    movies_.push_back(std::make_unique<NLQTMovie>(spec, false));
    raw_[name] = RawFrames(path, pal ? 144000 : 120000);
    Track t = GetMovieIndTrackType(movies_.back()->GetMovie(), 1, VideoMediaType,
                                   movieTrackMediaType);
    return GetTrackMedia(t);
  }
  testsupport::TempFolder folder_{"samplecache"};
  std::vector<std::unique_ptr<NLQTMovie>> movies_;
  std::map<std::string, std::vector<std::vector<uint8_t>>> raw_;
};

TEST_F(SampleCacheTest, FramesComeWholeAtTheirOwnSizeAndRepeatsReadOnce) {
  Media ntsc = Open("n.mov", false);
  Media pal = Open("p.mov", true);
  ASSERT_EQ(raw_["p.mov"].size(), 12u);
  NLSampleCache cache;
  std::vector<uint8_t> bytes;
  EXPECT_EQ(cache.GetSampleBytes(ntsc, 1, &bytes), -108);  // no ring yet
  cache.Prepare();
  cache.SetReadAhead(0);
  ASSERT_EQ(cache.GetSampleBytes(ntsc, 3, &bytes), 0);
  EXPECT_TRUE(bytes == raw_["n.mov"][2]);
  const long reads = cache.ReadsStarted();
  ASSERT_EQ(cache.GetSampleBytes(ntsc, 3, &bytes), 0);
  EXPECT_TRUE(bytes == raw_["n.mov"][2]);
  EXPECT_EQ(cache.ReadsStarted(), reads);
  EXPECT_EQ(cache.Hits(), 1);
  // The next sample was read ahead.
  ASSERT_EQ(cache.GetSampleBytes(ntsc, 4, &bytes), 0);
  EXPECT_EQ(cache.Hits(), 2);
  // A PAL frame is 144000 bytes whatever the project's standard.
  for (long s : {1, 12}) {
    ASSERT_EQ(cache.GetSampleBytes(pal, s, &bytes), 0);
    EXPECT_EQ(bytes.size(), 144000u);
    EXPECT_TRUE(bytes == raw_["p.mov"][size_t(s - 1)]) << s;
  }
  EXPECT_EQ(cache.GetSampleBytes(pal, 13, &bytes), -1);  // past the last
  Handle data = NewHandle(0), desc = NewHandle(0);
  ASSERT_EQ(cache.GetSample(ntsc, 5, data, desc), 0);
  EXPECT_EQ(GetHandleSize(data), 120000);
  EXPECT_EQ(reinterpret_cast<ImageDescription*>(*desc)->cType, FOUR_CHAR("dvc "));
  DisposeHandle(data);
  DisposeHandle(desc);
}

// The spans a cache read into go to the next cache when it ends, which
// reads into them (memory used before) instead of new memory.
TEST_F(SampleCacheTest, TheNextCacheReadsIntoTheSpansOfTheLastOne) {
  Media ntsc = Open("n.mov", false);
  sys::BufferPool::Clear();
  std::vector<uint8_t> bytes;
  size_t kept = 0;
  for (int pass = 0; pass < 2; ++pass) {
    auto cache = std::make_unique<NLSampleCache>();
    cache->Prepare();
    cache->SetReadAhead(0);
    ASSERT_EQ(cache->GetSampleBytes(ntsc, 3, &bytes), 0);
    EXPECT_TRUE(bytes == raw_["n.mov"][2]);
    // Taken from the pool after the first cache.
    if (pass == 1) {
      EXPECT_LT(sys::BufferPool::KeptBytes(), kept);
    }
    ASSERT_EQ(cache->GetSampleBytes(ntsc, 11, &bytes), 0);
    EXPECT_TRUE(bytes == raw_["n.mov"][10]);
    cache.reset();
    kept = sys::BufferPool::KeptBytes();
    EXPECT_GE(kept, 2 * 120000u) << pass;
  }
  sys::BufferPool::Clear();
}

TEST_F(SampleCacheTest, FilesCloseAfterAMinuteAndTooManyOpenHalvesIt) {
  Media ntsc = Open("n.mov", false);
  Media pal = Open("p.mov", true);
  uint32_t now = 0;
  NLMediaFileCache files([&] { return now; });
  sys::DirectIOFile* file = nullptr;
  ASSERT_EQ(files.OpenFile(ntsc, 1, &file), 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(files.OpenFile(nullptr, 1, nullptr), -50);
  // Calls within the minute keep it; the tenth call after a minute closes it.
  now = 3000;
  for (int i = 0; i < 8; ++i) files.OpenFile(pal, 1, &file);
  EXPECT_EQ(files.OpenCount(), 2u);
  now = 3700;
  files.OpenFile(pal, 1, &file);
  EXPECT_EQ(files.OpenCount(), 1u);

  int refusals = 1;
  files.SetOpenerForTests([&](const std::string& path, sys::DirectIOFile* f) -> long {
    if (refusals-- > 0) return -42;
    return f->Open(path, sys::kFileRead) == 0 ? 0 : -43;
  });
  ASSERT_EQ(files.OpenFile(ntsc, 1, &file), 0);
  EXPECT_EQ(files.GetAgeLimit(), 1800u);
}

// A file closed for age frees its place in memory, and the next file opened
// is usually given the same place: frames read from the closed file must
// not be handed out as the new file's.
TEST_F(SampleCacheTest, AFileOpenedWhereAClosedOneWasGetsItsOwnFrames) {
  Media a = Open("a.mov", false);
  Media b = Open("b.mov", false, "mandelbrot");  // the same layout, other pictures
  ASSERT_FALSE(raw_["a.mov"][2] == raw_["b.mov"][2]);
  uint32_t now = 0;
  NLSampleCache cache([&] { return now; });
  cache.Prepare();
  cache.SetReadAhead(0);
  std::vector<uint8_t> bytes;
  // Opens the file three times (one read ahead, and the span after).
  ASSERT_EQ(cache.GetSampleBytes(a, 3, &bytes), 0);
  ASSERT_TRUE(bytes == raw_["a.mov"][2]);
  sys::DirectIOFile* fileA = nullptr;
  for (int i = 0; i < 6; ++i) cache.Files().OpenFile(a, 1, &fileA);
  // A minute later the next open closes a's file first, then opens b's.
  now = 4000;
  ASSERT_EQ(cache.GetSampleBytes(b, 3, &bytes), 0);
  EXPECT_EQ(cache.Files().OpenCount(), 1u);
  EXPECT_TRUE(bytes == raw_["b.mov"][2]);
  ASSERT_EQ(cache.GetSampleBytes(b, 4, &bytes), 0);
  EXPECT_TRUE(bytes == raw_["b.mov"][3]);
  // And the first file, opened again, still gives its own.
  ASSERT_EQ(cache.GetSampleBytes(a, 3, &bytes), 0);
  EXPECT_TRUE(bytes == raw_["a.mov"][2]);
}

// A frame handed out without a copy stays in its buffer through the reads
// ahead the same call starts, even when the ring has come round to that
// buffer again.
TEST_F(SampleCacheTest, AFrameViewedInPlaceIsNotReadOverByTheReadsAhead) {
  Media p = Open("p.mov", false, "testsrc", 24);
  Media n = Open("n.mov", false, "mandelbrot");
  Media m = Open("m.mov", false, "rgbtestsrc");
  NLSampleCache cache;
  cache.Prepare();
  cache.SetReadAhead(0);  // one frame ahead
  std::vector<uint8_t> bytes;
  // p's frames 1-8 are read (a span) and, as they are used, 9-16. Each
  // frame then asked for from the end of n and m down is a read of its
  // own: 12 of n, 7 of m, and the ring of 20 has come round to the buffer
  // of p's frames 9-16.
  ASSERT_EQ(cache.GetSampleBytes(p, 1, &bytes), 0);
  for (long s = 12; s >= 1; --s) ASSERT_EQ(cache.GetSampleBytes(n, s, &bytes), 0);
  for (long s = 12; s >= 6; --s) ASSERT_EQ(cache.GetSampleBytes(m, s, &bytes), 0);
  const long reads = cache.ReadsStarted();
  ASSERT_EQ(reads, 21);
  // Frame 9 first used: the span after it (17-24) would take the buffer
  // next.
  const uint8_t* frame = nullptr;
  size_t size = 0;
  ASSERT_EQ(cache.ViewSampleBytes(p, 9, &frame, &size), 0);
  ASSERT_EQ(size, raw_["p.mov"][8].size());
  EXPECT_TRUE(std::equal(frame, frame + size, raw_["p.mov"][8].begin()));
  EXPECT_EQ(cache.ReadsStarted(), reads);
  // Frame 17 is read when asked for.
  ASSERT_EQ(cache.GetSampleBytes(p, 17, &bytes), 0);
  EXPECT_TRUE(bytes == raw_["p.mov"][16]);
}

// A run made for one request holds one frame; the source's next frames
// follow it in the file, and the read of the run's frame takes them too: the
// next runs find their frames read.
TEST_F(SampleCacheTest, AOneFrameRunsReadTakesTheFramesAfterItInTheFile) {
  Open("n.mov", false);
  const NLQTMovie& source = *movies_.back();
  const MovieTime frame = GetMovieDuration(source.GetMovie()) / 12;
  NLSampleCache cache;
  cache.Prepare();
  cache.SetReadAhead(0);
  std::vector<uint8_t> bytes;
  long reads = 0;
  for (int k = 3; k < 6; ++k) {
    Movie run = source.CopySegment(k * frame + frame / 4, frame / 2);
    Media media = GetTrackMedia(GetMovieIndTrackType(run, 1, VideoMediaType, movieTrackMediaType));
    ASSERT_EQ(GetMediaSampleCount(media), 1);
    ASSERT_EQ(cache.GetSampleBytes(media, 1, &bytes), 0);
    EXPECT_TRUE(bytes == raw_["n.mov"][size_t(k)]) << k;
    DisposeMovie(run);
    if (k == 3) reads = cache.ReadsStarted();
  }
  EXPECT_EQ(cache.ReadsStarted(), reads);
  EXPECT_EQ(cache.Hits(), 2);
}

}  // namespace
