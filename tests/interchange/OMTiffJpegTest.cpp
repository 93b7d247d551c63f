// JPEG frames inside TIFF media: abbreviated frames with an aligned restart
// marker, the directory's tables and frame index, video range, swapped-word
// frames, and what the reader refuses.
#include "MemoryBytes.h"
#include "interchange/OMCodec.h"
#include "interchange/OMMedia.h"
#include "interchange/OMMediaMobs.h"
#include "interchange/OMTiffHeader.h"
#include "interchange/OMTiffJpeg.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"

#include "OMTestSupport.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testbytes::Memory;

// A smooth picture JPEG keeps close to.
std::vector<uint8_t> Picture(int width, int height, int frames, int seed) {
  // Values run from 40 to 199, because the sum is reduced modulo 160 before 40 is added. Each
  // frame adds 60 to the sum, so neighbouring frames differ by 60, or by 100 where the sum wraps,
  // far more than the error the tests allow. A frame read in place of its neighbour therefore
  // shows.
  std::vector<uint8_t> p(size_t(width) * height * 3 * frames);
  for (size_t i = 0; i < p.size(); i++) {
    size_t pixel = i / 3, x = pixel % width, y = (pixel / width) % height;
    p[i] = uint8_t(
        40 + (x * 3 + y * 2 + (i % 3) * 30 + seed * 50 + (i / (width * height * 3)) * 60) % 160);
  }
  return p;
}

// Mean absolute difference per byte. The sum stops at the shorter picture but is divided by the
// size of the first, so the two should be equally long, as they are in the calls here.
double MeanError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); i++) sum += std::abs(int(a[i]) - int(b[i]));
  return a.empty() ? 0 : sum / double(a.size());
}

// A TIFF of the given directory at 8, frames (if any) after it.
std::vector<uint8_t> Tiff(const omfx::TiffInfo& info,
                          const std::vector<omfx::TiffExtraEntry>& extra) {
  // Little-endian header whose last four bytes place the directory at 8, right behind it. The same
  // 8 goes to TiffDirectory, and the two must stay in step.
  std::vector<uint8_t> bytes = {'I', 'I', 42, 0, 8, 0, 0, 0};
  std::vector<uint8_t> dir = omfx::TiffDirectory(info, 8, 1, extra);
  bytes.insert(bytes.end(), dir.begin(), dir.end());
  return bytes;
}

// Our frame index, with the one frame starting at the data's start.
omfx::TiffExtraEntry FrameIndex() {
  // Type 4 is a TIFF LONG, and a single one fits the entry's own value field, so no separate bytes
  // are needed. Without this entry the reader refuses a JPEG file, as DirectoryReaderTable shows.
  omfx::TiffExtraEntry index;
  index.tag = omfx::kTiffTagFrameIndex;
  index.type = 4;
  index.count = 1;
  return index;
}

// Sixteen by eight pixels are one coding unit of a JPEG with chroma halved across. Photometric 6
// is YCbCr, so a test that wants RGB must change it.
omfx::TiffInfo JpegInfo(omfInt32 compression) {
  omfx::TiffInfo info;
  info.width = 16;
  info.height = 8;
  info.compression = compression;
  info.photometric = 6;
  info.tiffLayout = 1;
  return info;
}

TEST(TiffJpeg, RestartMarkerEndsOnAWordBoundary) {
  // Wherever the frame starts, its fill makes the marker end on a multiple
  // of four: data ending at 6 gets no fill, at 7 three bytes.
  std::vector<uint8_t> rgb = Picture(16, 8, 1, 0);
  omfx::TiffJpeg j;
  j.mode = 1;
  std::vector<uint8_t> plain;
  ASSERT_EQ(omfx::TiffJpegEncode(rgb.data(), 16, 8, j, false, 0, &plain), OM_ERR_NONE);
  // The frame ends in the two marker bytes, so the count starts at the third byte from the end. It
  // cannot run on into the picture data, because a data byte of 0xFF is followed by a stuffed
  // zero.
  size_t fill0 = 0;
  while (plain[plain.size() - 3 - fill0] == 0xFF) fill0++;
  size_t data = plain.size() - 2 - fill0;
  // Eight starts go through each remainder modulo four twice.
  for (omfInt64 start = 0; start < 8; start++) {
    std::vector<uint8_t> frame;
    ASSERT_EQ(omfx::TiffJpegEncode(rgb.data(), 16, 8, j, false, start, &frame), OM_ERR_NONE);
    omfInt64 end = start + omfInt64(data);
    // The marker is two bytes long, so it has to begin two past a multiple of four. Data ending at
    // 8 needs two fill bytes, and at 9 one.
    size_t fill = (end - 2) % 4 == 0 ? 0 : size_t(4 - (end - 2) % 4);
    SCOPED_TRACE(start);
    ASSERT_EQ(frame.size(), data + fill + 2);
    EXPECT_EQ(frame[frame.size() - 2], 0xFF);
    EXPECT_EQ(frame[frame.size() - 1], 0xD1);
    EXPECT_EQ((start + omfInt64(frame.size())) % 4, 0);
    // No start of image, no tables: the frame is its data alone.
    EXPECT_FALSE(frame[0] == 0xFF && frame[1] == 0xD8);
    std::vector<uint8_t> back(rgb.size());
    size_t used = 0;
    ASSERT_EQ(omfx::TiffJpegDecode(frame.data(), frame.size(), 16, 8, j, false, back.data(),
                                   back.size(), &used),
              OM_ERR_NONE);
    // The decoder is not told where the frame starts, yet it must take fill and marker as part of
    // the frame.
    EXPECT_EQ(used, frame.size());
    EXPECT_LT(MeanError(rgb, back), 6.0);
  }
}

TEST(TiffJpeg, SwappedWordFramesDecode) {
  std::vector<uint8_t> rgb = Picture(16, 8, 1, 1);
  omfx::TiffJpeg plain;
  plain.mode = 1;
  std::vector<uint8_t> frame;
  ASSERT_EQ(omfx::TiffJpegEncode(rgb.data(), 16, 8, plain, false, 0, &frame), OM_ERR_NONE);
  // The stored form: the data unstuffed, every word reversed, a short
  // last group reversed within itself, the tables in front.
  size_t end = 0;
  while (!(frame[end] == 0xFF && frame[end + 1] != 0x00)) end += frame[end] == 0xFF ? 2 : 1;
  std::vector<uint8_t> raw;
  for (size_t i = 0; i < end; i++) {
    raw.push_back(frame[i]);
    // Skips the stuffed zero; the 0xFF itself was kept as data.
    if (frame[i] == 0xFF) i++;
  }
  // Four lengths in a row cover every remainder modulo four, so the last group is tried at each
  // size from one to four bytes.
  for (size_t extra : {size_t(0), size_t(1), size_t(2), size_t(3)}) {
    SCOPED_TRACE(extra);
    std::vector<uint8_t> data = raw;
    data.insert(data.end(), extra, 0x00);  // bits past the picture's end
    std::vector<uint8_t> stored;
    for (size_t w = 0; w < data.size(); w += 4) {
      // With six bytes A B C D E F the groups are four and two long, and they are stored as D C B
      // A F E.
      size_t k = std::min<size_t>(4, data.size() - w);
      for (size_t b = 0; b < k; b++) stored.push_back(data[w + k - 1 - b]);
    }
    // The decoder takes its quantisers from the frame itself here, so these must be the tables the
    // encoder used for the same settings.
    omfx::TiffJpegTables t = omfx::TiffJpegEffectiveTables(plain);
    // The length of the swapped data goes first, low byte first; 16 bits are enough for a picture
    // this small. It counts the data alone, not the tables or the end marker.
    std::vector<uint8_t> bytes = {uint8_t(stored.size()), uint8_t(stored.size() >> 8), 0, 0, 0};
    bytes.insert(bytes.end(), t.c[0].quant, t.c[0].quant + 64);
    bytes.push_back(1);
    bytes.insert(bytes.end(), t.c[1].quant, t.c[1].quant + 64);
    bytes.insert(bytes.end(), {0, 0});
    bytes.insert(bytes.end(), stored.begin(), stored.end());
    bytes.insert(bytes.end(), {0xFF, 0xFF, 0xD9});
    omfx::TiffJpeg swapped;
    swapped.mode = 2;
    std::vector<uint8_t> back(rgb.size());
    size_t used = 0;
    ASSERT_EQ(omfx::TiffJpegDecode(bytes.data(), bytes.size(), 16, 8, swapped, false, back.data(),
                                   back.size(), &used),
              OM_ERR_NONE);
    // The tables in front and the end marker behind count as used, not just the swapped data.
    EXPECT_EQ(used, bytes.size());
    EXPECT_LT(MeanError(rgb, back), 6.0);
  }
}

TEST(TiffJpeg, DirectoryReaderTable) {
  auto proc = [](omfUInt32 value) {
    omfx::TiffExtraEntry e;
    e.tag = 512;
    e.type = 3;
    e.count = 1;
    e.value = value;
    return e;
  };
  // Two SHORTs share the entry's value field, the first in the low half: 1 and 2 are stored as
  // 0x00020001.
  auto sampling = [](omfUInt16 h, omfUInt16 v) {
    omfx::TiffExtraEntry e;
    e.tag = 530;
    e.type = 3;
    e.count = 2;
    e.value = omfUInt32(h) | omfUInt32(v) << 16;
    return e;
  };
  omfx::TiffExtraEntry index;
  index.tag = omfx::kTiffTagFrameIndex;
  index.type = 4;
  index.count = 3;
  // Each entry is written low byte first, as the header's byte order asks. The last one has bit 31
  // set.
  for (omfUInt32 entry : {0u, 0x10u, 0x80000010u})
    for (int b = 0; b < 4; b++) index.bytes.push_back(uint8_t(entry >> (8 * b)));
  // Each table is 16 counts followed by its values. The last count says 200 and 200 values do
  // follow, so the table agrees with itself and is refused for holding more than a DC table has
  // room for; the standard one has 12.
  omfx::TiffExtraEntry dc;
  dc.tag = 520;
  dc.type = 4;
  dc.count = 3;
  std::vector<uint8_t> tooMany(16, 0);
  tooMany[15] = 200;
  tooMany.resize(16 + 200, 1);
  dc.blocks = {tooMany, tooMany, tooMany};
  // Mode and sampling are compared just in rows that are accepted; in refused rows they are
  // filler. Compression 1 gives mode 0, 6 gives 1 and 7 gives 2. Without a sampling entry 2 by 1
  // is expected, and a stored pair of 1 and 2 is read as 2 by 1 as well.
  struct Row {
    const char* name;
    omfInt32 compression;
    std::vector<omfx::TiffExtraEntry> extra;
    omfErr_t status;
    omfInt32 mode, h, v;
    bool withIndex = true;  // JPEG rows
  } rows[] = {
      {"uncompressed", 1, {}, OM_ERR_NONE, 0, 2, 1},
      {"jpeg", 6, {proc(1)}, OM_ERR_NONE, 1, 2, 1},
      {"swapped words", 7, {}, OM_ERR_NONE, 2, 2, 1},
      {"lzw", 5, {}, OM_ERR_UNKNOWN_COMPRESSION, 0, 2, 1},
      {"lossless proc", 6, {proc(14)}, OM_ERR_JPEG_BASELINE_ONLY, 1, 2, 1},
      {"proc without jpeg", 1, {proc(1)}, OM_ERR_JPEG_FIELDS_WITHOUT_JPEG, 0, 2, 1},
      {"older sampling words", 6, {sampling(1, 2)}, OM_ERR_NONE, 1, 2, 1},
      {"4:2:0", 6, {sampling(2, 2)}, OM_ERR_NONE, 1, 2, 2},
      {"4:4:4", 6, {sampling(1, 1)}, OM_ERR_NONE, 1, 1, 1},
      {"odd sampling", 6, {sampling(4, 1)}, OM_ERR_UNKNOWN_PIXEL_FORMAT_IN_FILE, 1, 2, 1},
      {"dc values past the slot", 6, {dc}, OM_ERR_JPEG_DC_TABLE, 1, 2, 1},
      // JPEG in TIFF as other writers store it: no frame index.
      {"jpeg without the index", 6, {proc(1)}, OM_ERR_UNKNOWN_COMPRESSION, 1, 2, 1, false},
      {"standard jpeg in tiff", 7, {}, OM_ERR_UNKNOWN_COMPRESSION, 2, 2, 1, false},
  };
  for (Row& r : rows) {
    // The LZW row gets an index too, so it is refused for its compression and not for a missing
    // index.
    if (r.compression != 1 && r.withIndex) r.extra.push_back(FrameIndex());
    std::vector<uint8_t> bytes = Tiff(JpegInfo(r.compression), r.extra);
    omfx::TiffInfo info;
    // The plain header must read even in rows that are refused; the refusal belongs to the JPEG
    // tags.
    ASSERT_EQ(omfx::ReadTiffHeader(Memory(bytes), omfInt64(bytes.size()), &info), OM_ERR_NONE)
        << r.name;
    omfx::TiffJpeg j;
    EXPECT_EQ(omfx::ReadTiffJpegTags(Memory(bytes), omfInt64(bytes.size()), info, &j), r.status)
        << r.name;
    if (r.status != OM_ERR_NONE) continue;
    EXPECT_EQ(j.mode, r.mode) << r.name;
    EXPECT_EQ(j.hSampling, r.h) << r.name;
    EXPECT_EQ(j.vSampling, r.v) << r.name;
  }
  // Index entries keep bit 31: media past 2 GiB keeps its frames.
  std::vector<uint8_t> bytes = Tiff(JpegInfo(6), {index});
  omfx::TiffInfo info;
  ASSERT_EQ(omfx::ReadTiffHeader(Memory(bytes), omfInt64(bytes.size()), &info), OM_ERR_NONE);
  omfx::TiffJpeg j;
  // The index points beyond 2 GiB while the vector holds a few bytes, so the size is passed as -1
  // instead of the real one.
  ASSERT_EQ(omfx::ReadTiffJpegTags(Memory(bytes), -1, info, &j), OM_ERR_NONE);
  // Taken as a signed 32-bit number the last entry would come out negative.
  EXPECT_EQ(j.index, (std::vector<omfInt64>{0, 0x10, 0x80000010LL}));
  // Entries that go backwards are damage.
  index.bytes[8] = 0x08;
  // Bytes 8 to 11 are the third entry. With its lowest byte now 0x08 and the highest cleared it
  // reads 8, which is below the second entry's 0x10.
  index.bytes[11] = 0x00;
  bytes = Tiff(JpegInfo(6), {index});
  EXPECT_EQ(omfx::ReadTiffJpegTags(Memory(bytes), -1, info, &j), OM_ERR_TIFF_COUNT);
}

// Frames are read as rows of interleaved pixels; a directory that says
// otherwise is refused.
TEST(TiffHeader, PlanesAndTilesAreRefused) {
  struct Row {
    const char* name;
    omfUInt16 tag;
    omfUInt32 value;
    omfErr_t status;
  } rows[] = {
      {"interleaved", 284, 1, OM_ERR_NONE},
      {"separate planes", 284, 2, OM_ERR_UNKNOWN_PIXEL_FORMAT_IN_FILE},
      {"tile width", 322, 16, OM_ERR_UNKNOWN_FRAME_LAYOUT_IN_FILE},
      {"tile offsets", 324, 8, OM_ERR_UNKNOWN_FRAME_LAYOUT_IN_FILE},
  };
  // Uncompressed RGB, a directory that is accepted as it stands, as the first row shows. What is
  // refused in the other rows is therefore the added entry.
  omfx::TiffInfo plain = JpegInfo(1);
  plain.photometric = 2;
  for (const Row& r : rows) {
    omfx::TiffExtraEntry e;
    e.tag = r.tag;
    // Tile offsets are LONGs, type 4; the other tags here are SHORTs, type 3.
    e.type = r.tag == 324 ? 4 : 3;
    e.count = 1;
    e.value = r.value;
    std::vector<uint8_t> bytes = Tiff(plain, {e});
    omfx::TiffInfo info;
    // ReadTiffHeader itself refuses these, before any JPEG tags are looked at.
    EXPECT_EQ(omfx::ReadTiffHeader(Memory(bytes), omfInt64(bytes.size()), &info), r.status)
        << r.name;
  }
}

TEST(TiffJpeg, SwappedWordFieldOrderByRate) {
  struct Row {
    omfRational_t rate;
    omfInt32 code3, first, second;
  } rows[] = {
      {{30000, 1001}, 1, 17, 16},
      {{30, 1}, 1, 17, 16},
      {{25, 1}, 0, 16, 17},
      {{30, 0}, 0, 16, 17},  // no denominator: no division, the defaults
  };
  std::vector<uint8_t> bytes = Tiff(JpegInfo(7), {FrameIndex()});
  for (const Row& r : rows) {
    omfx::TiffInfo info;
    ASSERT_EQ(omfx::ReadTiffHeader(Memory(bytes), omfInt64(bytes.size()), &info), OM_ERR_NONE);
    // The rate is replaced after the header is read, so one directory serves all rows; the field
    // order is worked out from this value. 30000/1001 is about 29.97 and must be treated like 30.
    info.rate = r.rate;
    omfx::TiffJpeg j;
    ASSERT_EQ(omfx::ReadTiffJpegTags(Memory(bytes), omfInt64(bytes.size()), info, &j), OM_ERR_NONE);
    EXPECT_EQ(j.code3, r.code3) << r.rate.numerator << "/" << r.rate.denominator;
    EXPECT_EQ(j.lineMap[0], r.first);
    EXPECT_EQ(j.lineMap[1], r.second);
  }
}

TEST(TiffJpeg, TablePutAndGet) {
  omfx::TiffJpeg j;
  j.mode = 1;
  omfUInt8 q[64];
  std::memset(q, 3, sizeof q);
  omfUInt16 q16[64];
  for (omfUInt16& v : q16) v = 0x0180;  // 1.5 in 8.8: the byte rounds up to 2
  // The rows run in order on the same settings, and the reads below depend on it: component 0 is
  // left with byte tables and component 1 with 16-bit ones.
  struct Row {
    const char* name;
    omfJPEGTables_t record;
    omfErr_t status;
  } rows[] = {
      {"bytes", {0, q, nullptr, nullptr, 64, 0, 0}, OM_ERR_NONE},
      {"sixteen bits",
       {1, reinterpret_cast<omfUInt8*>(q16), nullptr, nullptr, 128, 0, 0},
       OM_ERR_NONE},
      {"other length", {0, q, nullptr, nullptr, 100, 0, 0}, OM_ERR_JPEG_QUANT_TABLE},
      {"third component", {2, q, nullptr, nullptr, 64, 0, 0}, OM_ERR_JPEG_PROBLEM},
  };
  for (Row& r : rows) EXPECT_EQ(omfx::TiffJpegPutTables(&j, &r.record), r.status) << r.name;
  // The record's first number picks the table: 0 and 1 ask for a component's bytes, 2 and 3 for
  // the same components in 16 bits. Component 1 was given as 1.5, so its byte form is 2.
  omfJPEGTables_t got = {1, nullptr, nullptr, nullptr, 0, 0, 0};
  ASSERT_EQ(omfx::TiffJpegGetTables(j, &got), OM_ERR_NONE);
  EXPECT_EQ(got.quantTable[0], 2);
  EXPECT_EQ(got.dcLength, 16 + 12);  // the standard table stands in
  // The tables handed back belong to the caller and must be freed before the record is filled
  // again, or the pointers are lost.
  omfsFree(got.quantTable);
  omfsFree(got.dcTable);
  omfsFree(got.acTable);
  got = {3, nullptr, nullptr, nullptr, 0, 0, 0};
  ASSERT_EQ(omfx::TiffJpegGetTables(j, &got), OM_ERR_NONE);
  ASSERT_EQ(got.quantLength, 128);
  omfUInt16 first = 0;
  // The table is handed back as bytes, so the value is copied out instead of being read through a
  // cast pointer. It must be the 1.5 that was put in, not the rounded 2.
  std::memcpy(&first, got.quantTable, 2);
  EXPECT_EQ(first, 0x0180);
  omfsFree(got.quantTable);
  got = {2, nullptr, nullptr, nullptr, 0, 0, 0};  // luminance was given in bytes only
  EXPECT_EQ(omfx::TiffJpegGetTables(j, &got), OM_ERR_NONE);
  omfsFree(got.quantTable);
  omfx::TiffJpeg fresh;
  got = {2, nullptr, nullptr, nullptr, 0, 0, 0};
  // With no table put in at all, the 16-bit request fails, while the byte request above got the
  // standard DC table without one being given.
  EXPECT_EQ(omfx::TiffJpegGetTables(fresh, &got), OM_ERR_JPEG_QUANT_TABLE);
  fresh.mode = 2;
  got = {0, nullptr, nullptr, nullptr, 0, 0, 0};
  EXPECT_EQ(omfx::TiffJpegGetTables(fresh, &got), OM_ERR_NOT_IMPLEMENTED);
}

// Runs its tests once for each file revision. The scratch session's destructor closes and removes
// the file, so no TearDown is needed.
class TiffJpegMediaTest : public testing::TestWithParam<omfFileRev_t>,
                          public omtest::ScratchSession {
 protected:
  void SetUp() override {
    // The revision is part of the file name, which keeps the two runs on separate files.
    Start(omtest::ScratchPath("tiffjpeg-" + std::to_string(GetParam())), GetParam());
  }
};

TEST_P(TiffJpegMediaTest, FramesRoundTripThroughTheDirectory) {
  // Height is that of one field when the layout is 2, so 32 by 8 in two fields holds as many
  // pixels as 32 by 16 in one frame. A table ID other than 0 marks the video range rows.
  struct Row {
    const char* name;
    int width, height, layout;
    omfInt32 tableID;
    bool customTables;
  } rows[] = {
      {"full frames", 32, 16, 1, 0, false},
      {"two fields", 32, 8, 2, 0, false},
      {"tables of the caller's", 32, 16, 1, 0, true},
      {"video range", 720, 16, 1, 7, false},
      {"video range, narrow", 352, 16, 1, 200, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    omfMobObj_t master = nullptr;
    omfMediaHdl_t media = nullptr;
    omtest::NewVideoMedia(file, r.name, "TIFF", {30, 1}, r.height, r.width, r.layout, &master,
                          &media);
    ASSERT_FALSE(HasFatalFailure());
    // The table ID comes first and the switch for JPEG second. Both go in before the first frame,
    // because the coding cannot be changed afterwards.
    omfInt32 jpeg[2] = {r.tableID, 1};
    ASSERT_EQ(omfmCodecSendPrivateData(media, sizeof jpeg, jpeg), OM_ERR_NONE);
    omfUInt8 q[64];
    std::memset(q, 4, sizeof q);
    if (r.customTables) {
      ASSERT_EQ(omfmSetJPEGTables(media, 0, q, nullptr, nullptr, 64, 0, 0), OM_ERR_NONE);
    }
    int fields = r.layout == 2 ? 2 : 1;
    // For 32 by 8 in two fields this is 32 * 8 * 3 * 2 = 1536 bytes.
    size_t frameBytes = size_t(r.width) * r.height * 3 * fields;
    std::vector<uint8_t> pixels = Picture(r.width, r.height * fields, 3, r.tableID);
    // Three frames are announced with room for one. The call must fail without storing anything,
    // since the sample count read further down is still 3.
    EXPECT_EQ(omfmWriteDataSamples(media, 3, pixels.data(), omfUInt32(frameBytes)),
              OM_ERR_SAMPLE_TOO_LARGE);
    ASSERT_EQ(omfmWriteDataSamples(media, 3, pixels.data(), omfUInt32(pixels.size())), OM_ERR_NONE);
    ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);

    ASSERT_EQ(omfmMediaOpen(file, master, 1, nullptr, 0, 0, &media), OM_ERR_NONE);
    omfInt32 back[2] = {};
    ASSERT_EQ(omfmGetPrivateMediaData(media, sizeof back, back), OM_ERR_NONE);
    EXPECT_EQ(back[0], r.tableID);
    EXPECT_EQ(back[1], 1);
    omfLength_t count = 0, size = 0;
    ASSERT_EQ(omfmGetSampleCount(media, &count), OM_ERR_NONE);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(omfmGetSampleFrameSize(media, file->pictureKind, 2, &size), OM_ERR_NONE);
    EXPECT_GT(size, 0);
    // Frames end on a multiple of four and the next one starts there, so a stored size is a
    // multiple of four too.
    EXPECT_EQ(size % 4, 0);
    if (r.customTables) {
      omfJPEGTables_t t = {0, nullptr, nullptr, nullptr, 0, 0, 0};
      ASSERT_EQ(codecGetInfo(media, kJPEGTables, file->pictureKind, sizeof t, &t), OM_ERR_NONE);
      EXPECT_EQ(t.quantTable[0], 4);  // from the directory's tables
      omfsFree(t.quantTable);
      omfsFree(t.dcTable);
      omfsFree(t.acTable);
    }
    std::vector<uint8_t> read(pixels.size());
    omfUInt32 got = 0;
    ASSERT_EQ(omfmReadDataSamples(media, 3, omfUInt32(read.size()), read.data(), &got),
              OM_ERR_NONE);
    EXPECT_EQ(got, read.size());
    // The video range rows get a wider margin than the others.
    EXPECT_LT(MeanError(pixels, read), r.tableID != 0 ? 8.0 : 6.0);
    // The sequential read left the media behind its last frame, so one more is an index error and
    // not a short read.
    EXPECT_EQ(omfmReadDataSamples(media, 1, omfUInt32(read.size()), read.data(), &got),
              OM_ERR_FRAME_INDEX_RANGE);
    // Frames by number, through the index.
    ASSERT_EQ(omfmGotoFrameNumber(media, 2), OM_ERR_NONE);
    std::vector<uint8_t> second(frameBytes);
    ASSERT_EQ(omfmReadDataSamples(media, 1, omfUInt32(second.size()), second.data(), &got),
              OM_ERR_NONE);
    // Frame numbers start at 1, so frame 2 is the second run of frameBytes in the sequential read.
    // The bytes must be equal, with no margin, because both reads decode the same stored frame.
    EXPECT_EQ(std::vector<uint8_t>(read.begin() + frameBytes, read.begin() + 2 * frameBytes),
              second);
    EXPECT_EQ(omfmGotoFrameNumber(media, 0), OM_ERR_FRAME_INDEX_RANGE);
    EXPECT_EQ(omfmGotoFrameNumber(media, 5), OM_ERR_FRAME_INDEX_RANGE);
    ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);

    // Moved as stored: one frame a call, the abbreviated bytes.
    ASSERT_EQ(omfmMediaOpen(file, master, 1, nullptr, 0, 1, &media), OM_ERR_NONE);
    // Room for four frames of this size, so that the call for two is refused because of the rule
    // of one per call and not for lack of space.
    std::vector<uint8_t> stored(size_t(size) * 4);
    EXPECT_EQ(omfmReadDataSamples(media, 2, omfUInt32(stored.size()), stored.data(), &got),
              OM_ERR_ONE_SAMPLE_COMPRESSED_READ);
    ASSERT_EQ(omfmGotoFrameNumber(media, 2), OM_ERR_NONE);
    ASSERT_EQ(omfmReadDataSamples(media, 1, omfUInt32(stored.size()), stored.data(), &got),
              OM_ERR_NONE);
    // The stored frame is as long as the size asked for earlier, and it ends in the restart marker
    // with no bytes added behind it.
    EXPECT_EQ(got, omfUInt32(size));
    EXPECT_EQ(stored[got - 2], 0xFF);
    EXPECT_EQ(stored[got - 1], 0xD1);
    ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
  }
}

TEST_P(TiffJpegMediaTest, StoredFramesAppendAsTheyAre) {
  omfMobObj_t master = nullptr, fileMob = nullptr;
  ASSERT_EQ(omfmMasterMobNew(file, "P", 0, &master), OM_ERR_NONE);
  ASSERT_EQ(omfmFileMobNew(file, "P", {25, 1}, "TIFF", &fileMob), OM_ERR_NONE);
  omfMediaHdl_t media = nullptr;
  // NewVideoMedia passes 0 after the file mob, which means pixels are handed over and encoded. The
  // 1 here says the caller brings frames already compressed, so the media is set up by hand.
  ASSERT_EQ(omfmVideoMediaCreate(file, master, 1, fileMob, 1, {25, 1}, 8, 16, 1, {4, 3}, &media),
            OM_ERR_NONE);
  omfInt32 jpeg[2] = {0, 1};
  ASSERT_EQ(omfmCodecSendPrivateData(media, sizeof jpeg, jpeg), OM_ERR_NONE);
  std::vector<uint8_t> rgb = Picture(16, 8, 1, 0);
  omfx::TiffJpeg j;
  j.mode = 1;
  std::vector<uint8_t> frame;
  // Encoded for a start at 8, right behind a TIFF header. The fill depends on the start modulo
  // four, so a frame made for another remainder would end off the boundary.
  ASSERT_EQ(omfx::TiffJpegEncode(rgb.data(), 16, 8, j, false, 8, &frame), OM_ERR_NONE);
  // Compressed frames differ in length, and the call gives one total size, so it can carry one
  // frame.
  EXPECT_EQ(omfmWriteDataSamples(media, 2, frame.data(), omfUInt32(frame.size())),
            OM_ERR_ONE_SAMPLE_COMPRESSED_WRITE);
  ASSERT_EQ(omfmWriteDataSamples(media, 1, frame.data(), omfUInt32(frame.size())), OM_ERR_NONE);
  // Once frames are written, the coding stays.
  omfInt32 plain[2] = {0, 0};
  // Frames already stored as JPEG could not be read back if the media changed to uncompressed now.
  EXPECT_EQ(omfmCodecSendPrivateData(media, sizeof plain, plain), OM_ERR_NOT_IMPLEMENTED);
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
  ASSERT_EQ(omfmMediaOpen(file, master, 1, nullptr, 0, 0, &media), OM_ERR_NONE);
  std::vector<uint8_t> back(rgb.size());
  omfUInt32 got = 0;
  ASSERT_EQ(omfmReadDataSamples(media, 1, omfUInt32(back.size()), back.data(), &got), OM_ERR_NONE);
  EXPECT_LT(MeanError(rgb, back), 6.0);
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
}

// Tables given in 16 bits come back whole after the media is closed and
// opened again; frames are coded with their rounded bytes.
TEST_P(TiffJpegMediaTest, SixteenBitTablesAreKept) {
  omfMobObj_t master = nullptr;
  omfMediaHdl_t media = nullptr;
  omtest::NewVideoMedia(file, "Q", "TIFF", {25, 1}, 8, 16, 1, &master, &media);
  ASSERT_FALSE(HasFatalFailure());
  omfInt32 jpeg[2] = {0, 1};
  ASSERT_EQ(omfmCodecSendPrivateData(media, sizeof jpeg, jpeg), OM_ERR_NONE);
  omfUInt16 q16[64];
  // The values differ from one another, so an entry out of place or a swapped byte shows in the
  // comparison. The last is 64.5, or 0x4080, which still fits 16 bits.
  for (int i = 0; i < 64; i++) q16[i] = omfUInt16(0x0180 + i * 0x0100);  // 1.5, 2.5, ...
  for (omfInt32 component : {0, 1})
    ASSERT_EQ(omfmSetJPEGTables(media, component, reinterpret_cast<omfUInt8*>(q16), nullptr,
                                nullptr, 128, 0, 0),
              OM_ERR_NONE);
  std::vector<uint8_t> rgb = Picture(16, 8, 1, 0);
  ASSERT_EQ(omfmWriteDataSamples(media, 1, rgb.data(), omfUInt32(rgb.size())), OM_ERR_NONE);
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
  ASSERT_EQ(omfmMediaOpen(file, master, 1, nullptr, 0, 0, &media), OM_ERR_NONE);
  // Numbers 2 and 3 ask for the 16-bit tables of components 0 and 1. The length of 128 bytes tells
  // them from the byte form, which has 64.
  for (omfInt32 component : {2, 3}) {
    omfJPEGTables_t t = {component, nullptr, nullptr, nullptr, 0, 0, 0};
    ASSERT_EQ(codecGetInfo(media, kJPEGTables, file->pictureKind, sizeof t, &t), OM_ERR_NONE);
    ASSERT_EQ(t.quantLength, 128);
    EXPECT_EQ(std::memcmp(t.quantTable, q16, 128), 0) << component;
    omfsFree(t.quantTable);
  }
  omfJPEGTables_t bytes = {0, nullptr, nullptr, nullptr, 0, 0, 0};
  ASSERT_EQ(codecGetInfo(media, kJPEGTables, file->pictureKind, sizeof bytes, &bytes), OM_ERR_NONE);
  // Halves round up: 1.5 becomes 2 and 2.5 becomes 3.
  EXPECT_EQ(bytes.quantTable[0], 2);
  EXPECT_EQ(bytes.quantTable[1], 3);
  omfsFree(bytes.quantTable);
  omfsFree(bytes.dcTable);
  omfsFree(bytes.acTable);
  std::vector<uint8_t> back(rgb.size());
  omfUInt32 got = 0;
  ASSERT_EQ(omfmReadDataSamples(media, 1, omfUInt32(back.size()), back.data(), &got), OM_ERR_NONE);
  // These quantisers grow up to 65 and are coarser than the flat tables used elsewhere, hence the
  // wider margin.
  EXPECT_LT(MeanError(rgb, back), 8.0);
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
}

// An uncompressed TIFF of `pixels` in strips of equal rows, strip k of the
// picture written as the `order`'s k-th run of the file with `gap` filler
// bytes before each; the directory after them, its strip arrays SHORTs or
// LONGs.
std::vector<uint8_t> StripTiff(const std::vector<uint8_t>& pixels, int width, int height,
                               const std::vector<int>& order, int gap, bool shorts) {
  // Appends the n low bytes of x, lowest first.
  auto put = [](std::vector<uint8_t>& v, omfUInt32 x, int n) {
    for (int i = 0; i < n; i++) v.push_back(uint8_t(x >> (8 * i)));
  };
  // The number of strips must divide the height, or the rows do not split evenly. Six rows of
  // eight pixels are 144 bytes, which is 48 for each of three strips.
  size_t strips = order.size(), stripBytes = pixels.size() / strips;
  std::vector<uint8_t> bytes = {'I', 'I', 42, 0, 0, 0, 0, 0};
  std::vector<omfUInt32> offsets(strips);
  for (int k : order) {
    bytes.insert(bytes.end(), size_t(gap), 0xEE);
    // Offsets are filed under the strip's place in the picture, not in the file. With order 2, 0,
    // 1, strips of 48 bytes and no gap, strip 2 lies at 8, strip 0 at 56 and strip 1 at 104, so
    // the array reads 56, 104, 8.
    offsets[size_t(k)] = omfUInt32(bytes.size());
    bytes.insert(bytes.end(), pixels.begin() + long(k * stripBytes),
                 pixels.begin() + long((k + 1) * stripBytes));
  }
  // A TIFF directory has to start on an even offset.
  if (bytes.size() & 1) bytes.push_back(0);
  omfUInt32 ifd = omfUInt32(bytes.size());
  // The header was written with a zero offset, because the directory's place is known once the
  // strips are in.
  for (int i = 0; i < 4; i++) bytes[4 + i] = uint8_t(ifd >> (8 * i));
  const int entries = 9;
  std::vector<uint8_t> tail;
  // Arrays too long for their entry go behind the directory: 2 bytes of count, 12 for each entry
  // and 4 for the next directory's offset. With the directory at 152, that is 152 + 114 = 266.
  omfUInt32 tailAt = ifd + 2 + 12 * entries + 4;
  // An array's entry value: packed in place when it fits, else its offset.
  auto array = [&](const std::vector<omfUInt32>& values, int size) {
    std::vector<uint8_t> v;
    for (omfUInt32 x : values) put(v, x, size);
    // TIFF requires values of four bytes or less to sit in the entry itself; a reader would take
    // an offset there for the values. Two SHORTs, 8 and 80, become 80 << 16 | 8.
    if (v.size() <= 4) {
      v.resize(4, 0);
      return omfUInt32(v[0] | v[1] << 8 | v[2] << 16 | omfUInt32(v[3]) << 24);
    }
    // The offset is taken before the values are appended, so it points at their first byte.
    omfUInt32 at = tailAt + omfUInt32(tail.size());
    tail.insert(tail.end(), v.begin(), v.end());
    return at;
  };
  int size = shorts ? 2 : 4;
  omfUInt16 type = shorts ? 3 : 4;
  // Entries must be in ascending tag order, as TIFF demands. The list is initialised from top to
  // bottom, so the arrays reach the tail in the same order: bits per sample, strip offsets, byte
  // counts. The constant for the number of entries also fixes where the tail starts and must
  // change with the list.
  struct Entry {
    omfUInt16 tag, type;
    omfUInt32 count, value;
  } dir[entries] = {
      {256, 3, 1, omfUInt32(width)},
      {257, 3, 1, omfUInt32(height)},
      {258, 3, 3, array({8, 8, 8}, 2)},
      {259, 3, 1, 1},
      {262, 3, 1, 2},
      {273, type, omfUInt32(strips), array(offsets, size)},
      {277, 3, 1, 3},
      {278, 3, 1, omfUInt32(height / int(strips))},
      {279, type, omfUInt32(strips),
       array(std::vector<omfUInt32>(strips, omfUInt32(stripBytes)), size)},
  };
  put(bytes, entries, 2);
  for (const Entry& e : dir) {
    put(bytes, e.tag, 2);
    put(bytes, e.type, 2);
    put(bytes, e.count, 4);
    put(bytes, e.value, 4);
  }
  // A zero offset says that no further directory follows. The tail must come directly after it,
  // since the array offsets were worked out for that place.
  put(bytes, 0, 4);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// Frames are read as one run of bytes from the first strip: strips that
// follow one another read pixel for pixel, strips with gaps between them or
// out of order are refused when the media is opened instead of read as a
// wrong picture.
class TiffStripTest : public testing::Test, public omtest::ScratchSession {
 protected:
  // The file must be 2.x, because the helper that replaces the stored data finds it through the
  // property that revision uses.
  void SetUp() override { Start(omtest::ScratchPath("tiffstrips"), kOmfRev2x); }
};

TEST_F(TiffStripTest, StripLayoutsReadOrAreRefused) {
  // Six rows divide evenly into one, two or three strips.
  const int w = 8, h = 6;
  struct Row {
    const char* name;
    std::vector<int> order;
    int gap;
    bool shorts;
    omfErr_t status;
  } rows[] = {
      {"one strip", {0}, 0, false, OM_ERR_NONE},
      {"strips in a row", {0, 1, 2}, 0, false, OM_ERR_NONE},
      {"two strips, values in the entry", {0, 1}, 0, true, OM_ERR_NONE},
      {"gaps between strips", {0, 1, 2}, 6, false, OM_ERR_UNKNOWN_FRAME_LAYOUT_IN_FILE},
      {"last strip first", {2, 0, 1}, 0, false, OM_ERR_UNKNOWN_FRAME_LAYOUT_IN_FILE},
      {"reversed, short values", {1, 0}, 0, true, OM_ERR_UNKNOWN_FRAME_LAYOUT_IN_FILE},
      {"swapped with a gap", {1, 0}, 4, false, OM_ERR_UNKNOWN_FRAME_LAYOUT_IN_FILE},
  };
  // Nothing is compressed here, so the accepted rows must give these pixels back byte for byte.
  std::vector<uint8_t> pixels = Picture(w, h, 1, 3);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // All rows share one file. Each adds its own media, and the helper replaces the data of the
    // one written last, so earlier rows do not disturb it.
    omtest::ExpectTiffDataReads(file, r.name, w, h, pixels,
                                StripTiff(pixels, w, h, r.order, r.gap, r.shorts), r.status);
  }
}

INSTANTIATE_TEST_SUITE_P(Revisions, TiffJpegMediaTest, testing::Values(kOmfRev1x, kOmfRev2x),
                         [](const testing::TestParamInfo<omfFileRev_t>& info) {
                           // Test names may hold just letters, digits and underscores, so the
                           // revision is spelled out without a dot.
                           return info.param == kOmfRev1x ? std::string("Rev1x")
                                                          : std::string("Rev2x");
                         });

}  // namespace
