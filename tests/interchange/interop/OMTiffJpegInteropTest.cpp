// JPEG frames inside TIFF media, as the TIFF tools see them: tiffinfo reads
// the directory (JPEG compression, YCbCr, the sampling, the table tags),
// tiffdump shows the private frame index with one entry per frame and one
// for the end, exiftool names the compression and process. And JPEG media
// with reference levels: djpeg decodes its stored frames to video range.
#include "interchange/OMMedia.h"
#include "interchange/OMMediaMobs.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMDictionary.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"
#include "../OMTestShell.h"
#include "../OMTestSupport.h"
#include "support/MakeMedia.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A tool's output with its complaints, which the checks look for too.
std::string ToolSays(const std::string& command) { return omtest::RunShell(command + " 2>&1"); }

// Three frames are written through the codec, then the stored TIFF is copied byte for byte out of
// the data object into a plain .tif that outside tools can open. Both file revisions are run
// because each reaches the data object by a different route.
TEST(TiffJpegInterop, ToolsReadTheDirectory) {
  const testsupport::TempFolder folder("tiffjpeg-interop");
  const std::string dir = folder.path();
  omfSessionHdl_t session = nullptr;
  ASSERT_EQ(omfsBeginSession(nullptr, &session), OM_ERR_NONE);
  ASSERT_EQ(omfmInit(session), OM_ERR_NONE);
  for (omfFileRev_t rev : {kOmfRev1x, kOmfRev2x}) {
    SCOPED_TRACE(rev);
    omfHdl_t file = nullptr;
    std::string omf = dir + "/t" + std::to_string(rev) + ".omf";
    ASSERT_EQ(omfsCreateFile(omf.c_str(), session, rev, &file), OM_ERR_NONE);
    omfMobObj_t master = nullptr;
    omfMediaHdl_t media = nullptr;
    omtest::NewVideoMedia(file, "T", "TIFF", {30, 1}, 24, 32, 1, &master, &media);
    // An ASSERT inside a helper returns only from the helper, so this check is what stops the test
    // before it uses a null media handle.
    ASSERT_FALSE(HasFatalFailure());
    omfInt32 jpeg[2] = {0, 1};
    ASSERT_EQ(omfmCodecSendPrivateData(media, sizeof jpeg, jpeg), OM_ERR_NONE);
    // One buffer holds all the frames: 32 x 24 pixels, 3 bytes a pixel, 3 frames, 6912 bytes in
    // all.
    std::vector<uint8_t> pixels(32 * 24 * 3 * 3);
    // The pattern steps by 7 and wraps below 200, so every value fits a byte: i = 28 gives 196 and
    // i = 29 gives 203 % 200 = 3.
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = uint8_t(i * 7 % 200);
    ASSERT_EQ(omfmWriteDataSamples(media, 3, pixels.data(), omfUInt32(pixels.size())), OM_ERR_NONE);
    ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
    omfObject_t head = nullptr, data = nullptr;
    omfsGetHeadObject(file, &head);
    // A 2.x file lists its media data in an object reference array, while a 1.x file has an index
    // whose elements carry the object in Mob. This file was given one media, so entry 1 is the one
    // just written.
    if (rev == kOmfRev2x) {
      ASSERT_EQ(omfsGetNthObjRefArray(file, head, omtk::kPropMediaData2x, &data, 1), OM_ERR_NONE);
    } else {
      omfObjIndexElement_t e = {};
      ASSERT_EQ(omfsGetNthObjIndex(file, head, omtk::kPropMediaData1x, &e, 1), OM_ERR_NONE);
      data = e.Mob;
    }
    // The property number is the same in both revisions but its type is not, and the length and
    // read calls below must be given the same one.
    omfType_t type = rev == kOmfRev2x ? omtk::kTypeDataValue : omtk::kTypeVarLenBytes;
    omfInt64 length = 0;
    ASSERT_EQ(OMLengthProp(file, data, 233, type, 0, &length), OM_ERR_NONE);
    std::vector<char> bytes(static_cast<size_t>(length));
    // OMNoSwab keeps the bytes as stored. The TIFF carries its own byte order mark, so swapping
    // here would spoil it.
    ASSERT_EQ(OMReadProp(file, data, 233, 0, OMNoSwab, type, omfInt32(length), bytes.data()),
              OM_ERR_NONE);
    std::string tif = dir + "/ours" + std::to_string(rev) + ".tif";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // tiffinfo opens the file.
    std::ofstream(tif, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));

    std::string info = ToolSays("tiffinfo " + tif);
    EXPECT_NE(info.find("Image Width: 32 Image Length: 24"), std::string::npos) << info;
    EXPECT_NE(info.find("Old-style JPEG"), std::string::npos) << info;
    EXPECT_NE(info.find("YCbCr"), std::string::npos) << info;
    // 2, 1 means chroma at half the width and full height.
    EXPECT_NE(info.find("YCbCr Subsampling: 2, 1"), std::string::npos) << info;
    // Leaving off the first letter catches both "Error" and "error"; ToolSays merges stderr into
    // the text, so complaints sent there count too.
    EXPECT_EQ(info.find("rror"), std::string::npos) << info;
    std::string dump = ToolSays("tiffdump " + tif);
    // The frame index: three frames and the end, counted from byte 8.
    EXPECT_NE(dump.find("34432 (0x8680) LONG (4) 4<0"), std::string::npos) << dump;
    // Each table tag holds three offsets, one for each of Y, Cb and Cr.
    EXPECT_NE(dump.find("JPEGQTables (519) LONG (4) 3<"), std::string::npos) << dump;
    EXPECT_NE(dump.find("JPEGDCTables (520) LONG (4) 3<"), std::string::npos) << dump;
    EXPECT_NE(dump.find("JPEGACTables (521) LONG (4) 3<"), std::string::npos) << dump;
    std::string exif = ToolSays("exiftool -s -Compression -JPEGProc -YCbCrSubSampling " + tif);
    EXPECT_NE(exif.find("JPEG (old-style)"), std::string::npos) << exif;
    EXPECT_NE(exif.find("Baseline"), std::string::npos) << exif;
    omfsCloseFile(file);
  }
  omfsEndSession(session);
}

// A white frame goes in as RGB 255 and the compressed frame is read back and given to djpeg, which
// knows nothing of the levels. What it prints is therefore the range really stored in the JPEG.
TEST(JpegLevelsInterop, DjpegSeesTheStoredRange) {
  const testsupport::TempFolder folder("jpeglevels-interop");
  const std::string dir = folder.path();
  omfSessionHdl_t session = nullptr;
  ASSERT_EQ(omfsBeginSession(nullptr, &session), OM_ERR_NONE);
  ASSERT_EQ(omfmInit(session), OM_ERR_NONE);
  omfHdl_t file = nullptr;
  ASSERT_EQ(omfsCreateFile((dir + "/t.omf").c_str(), session, kOmfRev2x, &file), OM_ERR_NONE);
  omfMobObj_t master = nullptr;
  omfMediaHdl_t media = nullptr;
  omtest::NewVideoMedia(file, "L", "JPEG", {25, 1}, 16, 16, 1, &master, &media);
  ASSERT_FALSE(HasFatalFailure());
  omfVideoMemOp_t levels[4] = {{24, {16, 0, 0, 0}}, {25, {235, 0, 0, 0}}, {26, {225, 0, 0, 0}}, {}};
  // The levels are set before the write, since the frame is compressed with them. The array goes
  // in without a count, its last entry zeroed.
  ASSERT_EQ(omfmPutVideoInfoArray(media, levels), OM_ERR_NONE);
  std::vector<uint8_t> white(16 * 16 * 3, 255);
  ASSERT_EQ(omfmWriteDataSamples(media, 1, white.data(), omfUInt32(white.size())), OM_ERR_NONE);
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
  ASSERT_EQ(omfmMediaOpen(file, master, 1, nullptr, 0, 1, &media), OM_ERR_NONE);
  std::vector<char> jpeg(8192);
  omfUInt32 got = 0;
  ASSERT_EQ(omfmReadDataSamples(media, 1, omfUInt32(jpeg.size()), jpeg.data(), &got), OM_ERR_NONE);
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
  // Only the bytes that were read are written; the rest of the 8192-byte buffer is padding.
  std::ofstream(dir + "/f.jpg", std::ios::binary).write(jpeg.data(), got);
  std::string ppm = ToolSays("djpeg -pnm " + dir + "/f.jpg");
  // A PPM has a text header before its 768 sample bytes, so a good result is longer than that. A
  // shorter one is most likely djpeg's complaint, which is printed.
  ASSERT_GT(ppm.size(), 16u * 16 * 3) << ppm;
  // Counting back 768 bytes from the end finds the first pixel's red without parsing the header.
  // The cast matters where char is signed: 235 would read as -21.
  auto first = static_cast<unsigned char>(ppm[ppm.size() - 16 * 16 * 3]);
  // The margin of 2 allows for JPEG and colour conversion rounding, yet an unscaled white of 255
  // still fails.
  EXPECT_NEAR(first, 235, 2);
  omfsCloseFile(file);
  omfsEndSession(session);
}

}  // namespace

namespace {

// TIFF files other programs write, put in place of our TIFF media's data:
// frames in rows read as the picture; tiles, colour planes and JPEG in TIFF
// without our frame index are refused when the media is opened, each with
// the code that says why.
TEST(TiffInterop, ForeignLayoutsReadOrAreRefusedAtOpen) {
  if (!omtest::HaveTool("ffmpeg") || !omtest::HaveTool("tiffcp")) GTEST_SKIP() << "no ffmpeg or tiffcp";
  const int w = 64, h = 48;
  const testsupport::TempFolder folder("tiff-interop");
  const std::string dir = folder.path();
  testsupport::MakeMedia(dir + "/src.rgb",
                         testsupport::MediaSpec().Picture("testsrc=s=64x48").Frames(1).PixelFormat("rgb24").Format("rawvideo"));
  testsupport::MakeMedia(dir + "/src.tif", testsupport::MediaSpec()
                                               .RawPictures(dir + "/src.rgb", "rgb24", "64x48")
                                               .UncompressedStills());
  // The TIFF was made from this same raw picture, so these bytes are what a readable layout must
  // give back.
  std::vector<uint8_t> pixels = omtest::Slurp(dir + "/src.rgb");
  ASSERT_EQ(pixels.size(), size_t(w * h * 3));
  // Strips of 7 rows do not divide 48 evenly: six full strips cover 42 rows and the last holds 6,
  // so the short final strip is tested too.
  struct Row {
    const char* name;
    const char* tiffcp;  // options
    omfErr_t status;
  } rows[] = {
      {"strips", "-c none -r 7", OM_ERR_NONE},
      {"tiles", "-c none -t -w 16 -l 16", OM_ERR_UNKNOWN_FRAME_LAYOUT_IN_FILE},
      {"separate planes", "-c none -p separate", OM_ERR_UNKNOWN_PIXEL_FORMAT_IN_FILE},
      {"jpeg", "-c jpeg -r 16", OM_ERR_UNKNOWN_COMPRESSION},
  };
  omfSessionHdl_t session = nullptr;
  ASSERT_EQ(omfsBeginSession(nullptr, &session), OM_ERR_NONE);
  ASSERT_EQ(omfmInit(session), OM_ERR_NONE);
  omfHdl_t file = nullptr;
  ASSERT_EQ(omfsCreateFile((dir + "/t.omf").c_str(), session, kOmfRev2x, &file), OM_ERR_NONE);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Four letters keep the names distinct ("stri", "tile", "sepa", "jpeg") and drop the space in
    // "separate planes", which would split the shell command.
    std::string tif = dir + "/" + std::string(r.name).substr(0, 4) + ".tif";
    ToolSays(std::string("tiffcp ") + r.tiffcp + " " + dir + "/src.tif " + tif);
    std::vector<uint8_t> foreign = omtest::Slurp(tif);
    // The output of tiffcp is dropped, so this is the check that stops a row whose conversion left
    // no data.
    ASSERT_FALSE(foreign.empty());
    omtest::ExpectTiffDataReads(file, r.name, w, h, pixels, foreign, r.status);
  }
  omfsCloseFile(file);
  omfsEndSession(session);
}

}  // namespace
