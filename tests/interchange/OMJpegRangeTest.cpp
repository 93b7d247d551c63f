// Reference levels of JPEG pictures: the tables between full range and the
// stored range, and JPEG media that stores its frames in video range.
#include "interchange/OMAudioHeaders.h"
#include "interchange/OMJpegRange.h"
#include "interchange/OMMedia.h"
#include "interchange/OMMediaMobs.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"

#include "OMTestSupport.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

TEST(JpegRange, TablesFromLevels) {
  struct Row {
    const char* name;
    omfx::JpegLevels levels;
    bool inForce;
    int writeLuma0, writeLuma255, readLuma125;
  } rows[] = {
      {"video range", {16, 235, 224}, true, 16, 235, 126},
      {"full range", {0, 255, 255}, false, 0, 255, 125},
      {"full range, default chroma", {0, 255, 254}, false, 0, 255, 125},
      {"narrow chroma only", {0, 255, 200}, true, 0, 255, 125},
      // Levels from a file past every limit: clamped, never a division by
      // zero or a shift past the width.
      {"white past 32 bits", {0, 0xFFFFFFFFu, 0}, true, 0, 255, 125},
      {"white below black", {200, 10, 224}, true, 200, 200, 0},
  };
  for (const Row& r : rows) {
    omfx::JpegRange t = omfx::MakeJpegRange(r.levels);
    EXPECT_EQ(t.inForce, r.inForce) << r.name;
    EXPECT_EQ(t.writeLuma[0], r.writeLuma0) << r.name;
    EXPECT_EQ(t.writeLuma[255], r.writeLuma255) << r.name;
    EXPECT_EQ(t.readLuma[125], r.readLuma125) << r.name;
  }
  // Video range: chroma about 128, luma back to the full range.
  omfx::JpegRange video = omfx::MakeJpegRange({16, 235, 225});
  EXPECT_EQ(video.writeChroma[128], 128);
  EXPECT_EQ(video.readLuma[16], 0);
  EXPECT_EQ(video.readLuma[235], 255);
  EXPECT_EQ(video.readChroma[241], 255);
  uint8_t pixels[6] = {255, 255, 255, 0, 0, 0};
  omfx::ToStoredRange(video, pixels, 2);
  EXPECT_EQ(std::vector<int>(pixels, pixels + 6), (std::vector<int>{235, 128, 128, 16, 128, 128}));
  // Back within the tables' integer steps.
  omfx::FromStoredRange(video, pixels, 2);
  const int full[6] = {255, 255, 255, 0, 0, 0};
  for (int i = 0; i < 6; i++) EXPECT_NEAR(pixels[i], full[i], 2) << i;
}

TEST(JpegRange, MediaStoresFramesInItsRange) {
  omtest::ScratchSession scratch;
  scratch.Start(omtest::ScratchPath("jpegrange"), kOmfRev2x);
  ASSERT_FALSE(HasFatalFailure());
  omfHdl_t file = scratch.file;
  omfMobObj_t master = nullptr;
  omfMediaHdl_t media = nullptr;
  omtest::NewVideoMedia(file, "R", "JPEG", {25, 1}, 16, 16, 1, &master, &media);
  ASSERT_FALSE(HasFatalFailure());
  omfVideoMemOp_t levels[4] = {{24, {16, 0, 0, 0}}, {25, {235, 0, 0, 0}}, {26, {225, 0, 0, 0}}, {}};
  ASSERT_EQ(omfmPutVideoInfoArray(media, levels), OM_ERR_NONE);
  // A white frame, then a black one.
  std::vector<uint8_t> frames(16 * 16 * 3 * 2, 255);
  std::fill(frames.begin() + 16 * 16 * 3, frames.end(), 0);
  ASSERT_EQ(omfmWriteDataSamples(media, 2, frames.data(), omfUInt32(frames.size())), OM_ERR_NONE);
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);

  // Decoded through the media: the full range again, and the levels kept.
  ASSERT_EQ(omfmMediaOpen(file, master, 1, nullptr, 0, 0, &media), OM_ERR_NONE);
  omfVideoMemOp_t asked[4] = {{24, {}}, {25, {}}, {26, {}}, {}};
  ASSERT_EQ(omfmGetVideoInfoArray(media, asked), OM_ERR_NONE);
  EXPECT_EQ(asked[0].operand[0], 16);
  EXPECT_EQ(asked[1].operand[0], 235);
  EXPECT_EQ(asked[2].operand[0], 225);
  std::vector<uint8_t> back(frames.size());
  omfUInt32 got = 0;
  ASSERT_EQ(omfmReadDataSamples(media, 2, omfUInt32(back.size()), back.data(), &got), OM_ERR_NONE);
  EXPECT_NEAR(back[0], 255, 2);
  EXPECT_NEAR(back[back.size() - 1], 0, 2);
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);

  // As stored: any JPEG reader sees the video range.
  ASSERT_EQ(omfmMediaOpen(file, master, 1, nullptr, 0, 1, &media), OM_ERR_NONE);
  for (int frame = 0; frame < 2; frame++) {
    std::vector<uint8_t> jpeg(8192);
    ASSERT_EQ(omfmReadDataSamples(media, 1, omfUInt32(jpeg.size()), jpeg.data(), &got),
              OM_ERR_NONE);
    uint8_t rgb[16 * 16 * 3];
    size_t used = 0;
    ASSERT_EQ(omfx::JpegDecodeFrame(jpeg.data(), got, 16, 16, rgb, sizeof rgb, &used), OM_ERR_NONE);
    EXPECT_NEAR(rgb[0], frame == 0 ? 235 : 16, 2) << frame;
  }
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
}

}  // namespace
