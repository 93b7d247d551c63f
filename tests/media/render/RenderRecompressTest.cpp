// Re-compression of clip media: frame counts, the byte target's rule, and a
// full disk reported as a failure with nothing left behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "RenderFixture.h"
#include "support/ReadMedia.h"
#include "foundation/Failure.h"
#include "media/render/PostCompress.h"
#include "movie/ImageCompression.h"
#include "system/DiskSpace.h"
#include "system/PartFiles.h"

using namespace rendertest;

namespace {


// A hundred-frame movie is made for each fixture test and re-compressed by PostCompressClip
// through Run, which turns a thrown failure into its error code. The results are judged by the
// decoded frame count, the temporary files left in the folder and the size of a file that was
// already there. FakeSpace answers the free-space queries in one test, so that a disk can be full
// at will. The byte-target arithmetic is tested without any movie.
class FakeSpace : public sys::FreeSpaceSource {
 public:
  uint32_t Query(const std::string&, sys::VolumeSpace* out) override {
    out->totalBytes = 1ull << 40;
    out->freeBytes = free;
    return 0;
  }
  uint64_t free = 1ull << 40;
};

class Recompress : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    movie::RegisterDVCodecComponents();
    movie::RegisterCodecFrameDecoders();
    const std::string path = Path("src.mov");
    bool ok = false;
    std::string said;
    testsupport::MediaSpec small = testsupport::DVMovie()
                                       .Size("64x48")
                                       .Rate("30")
                                       .Frames(100)
                                       .Codec(testsupport::VideoCodec::kMjpeg)
                                       .Quality(5)
                                       .Format("mov");
    ok = testsupport::MakeMedia(path, small, &said);
    ASSERT_TRUE(ok) << said;
    FSSpec spec;
    PathToFSSpec(path, &spec);
    int16_t ref = 0;
    ASSERT_EQ(OpenMovieFile(&spec, &ref, fsRdPerm), noErr);
    int16_t id = 0;
    ASSERT_EQ(NewMovieFromFile(&source_, ref, &id, nullptr, 0, nullptr), noErr);
    CloseMovieFile(ref);
  }
  void TearDown() override {
    if (source_) DisposeMovie(source_);
    // The FakeSpace is a local of the test and is gone by now; the reset keeps later queries from
    // reaching it.
    sys::ResetFreeSpaceSource();
  }
  std::string Path(const std::string& name) const { return folder_.path() + "/" + name; }
  std::string Frames(const std::string& path) {
    return testsupport::Probe(path, "stream=nb_read_frames", "-count_frames -select_streams v:0");
  }
  long Run(const std::string& out, Fixed frameRate) {
    NLSpatialSettings spatial{FOUR_CHAR("jpeg"), 24, 0x200};
    NLTemporalSettings temporal{frameRate, 0};
    try {
      PostCompressClip(source_, out, 32, spatial, temporal, {}, {}, folder_.path());
    } catch (const CTCLException& e) {
      return e.error;
    }
    return 0;
  }
  testsupport::TempFolder folder_{"recompress"};
  Movie source_ = nullptr;
};

TEST(FrameTarget, TheTenthOverRule) {
  // The 10 counts tenths of a megabyte: 1048576 / 25 = 41943.04, and the fraction is dropped.
  EXPECT_EQ(FrameByteTarget(10, 25.0), 41943);  // one megabyte a second at 25
  EXPECT_EQ(FrameByteTarget(10, 0), 0);
  const long target = 100000;
  EXPECT_TRUE(IsWithinFrameTarget(90000, target));
  EXPECT_TRUE(IsWithinFrameTarget(109000, target));  // 9 % over goes in
  // The limit itself passes: 100000 and a tenth of it make 110000.
  EXPECT_TRUE(IsWithinFrameTarget(110000, target));
  EXPECT_FALSE(IsWithinFrameTarget(111000, target));  // 11 % over is compressed again
  EXPECT_EQ(RecompressWorkingDepth(24), 32);
  EXPECT_EQ(RecompressWorkingDepth(2), 32);
  EXPECT_EQ(RecompressWorkingDepth(40), 8);
}

TEST_F(Recompress, EverySampleOrWholeFramesOfTheRate) {
  EXPECT_EQ(Run(Path("all.mov"), 0), 0);
  EXPECT_EQ(Frames(Path("all.mov")), "100\n");
  // 15 << 16 is 15.0 in 16.16 fixed point. 100 frames at 30 a second last 3.33 seconds, which hold
  // 50 frames at 15; the rate of 0 above keeps every frame.
  EXPECT_EQ(Run(Path("half.mov"), 15 << 16), 0);
  EXPECT_EQ(Frames(Path("half.mov")), "50\n");
  EXPECT_TRUE(sys::TempFilesIn(folder_.path()).empty());
}

TEST_F(Recompress, AFullDiskFailsAndLeavesNothingBehind) {
  std::ofstream(Path("kept.mov")) << "an earlier file";
  FakeSpace space;
  space.free = 400000;
  sys::SetFreeSpaceSource(&space);
  // -34 is the Mac OS disk-full error, dskFulErr.
  EXPECT_EQ(Run(Path("kept.mov"), 0), -34);
  EXPECT_TRUE(sys::TempFilesIn(folder_.path()).empty());
  // The text written above is 15 bytes long, so this size shows that the failed run did not
  // truncate or replace it.
  EXPECT_EQ(ReadFile(Path("kept.mov")).size(), 15u);
  // The source movie is as it was.
  EXPECT_EQ(GetMovieTime(source_, nullptr), 0);
}

}  // namespace
