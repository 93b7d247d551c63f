// Frame layouts and component orders between memory and files: the line
// moves of each layout pair, the translation link, and picture media read
// and written in a memory format of the caller's.
#include "interchange/OMFrameLayout.h"
#include "interchange/OMMedia.h"
#include "interchange/OMMediaMobs.h"
#include "interchange/OMTranslate.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"

#include "OMTestSupport.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Checks how picture lines are rearranged between frame layouts, first on plain byte buffers and
// then through the media calls. The first test calls the conversion directly, with one-byte lines
// whose value is their own line number, so an expected row reads as a list of source lines. The
// later tests share a fixture that writes media into a scratch session, closes it and opens it
// again. A memory format is set on an open handle before samples are moved, and from then on reads
// and writes on that handle use the caller's layout.
TEST(FrameLayout, LineMovesOfEveryPair) {
  const std::vector<uint8_t> lines = {0, 1, 2, 3};
  struct Row {
    omfInt32 from, to;
    bool topFirst;
    std::vector<uint8_t> expect;
  } rows[] = {
      {1, 3, false, {0, 2}},
      {4, 3, false, {0, 2}},
      {2, 3, false, {0, 1}},
      {3, 1, false, {0, 0, 1, 1, 2, 2, 3, 3}},
      {3, 2, false, {0, 1, 2, 3, 0, 1, 2, 3}},
      {1, 2, false, {0, 2, 1, 3}},
      {1, 2, true, {1, 3, 0, 2}},
      {2, 1, false, {0, 2, 1, 3}},
      {2, 1, true, {2, 0, 3, 1}},
      {4, 1, false, {0, 1, 2, 3}},
      {3, 3, false, {0, 1, 2, 3}},
  };
  for (const Row& r : rows) {
    std::vector<uint8_t> out;
    ASSERT_EQ(
        omfx::ConvertFrameLayout(lines.data(), lines.size(), 1, r.from, r.to, r.topFirst, &out),
        OM_ERR_NONE)
        << r.from << "->" << r.to;
    EXPECT_EQ(out, r.expect) << r.from << "->" << r.to << " top " << r.topFirst;
    // The size computed from a line count must agree with what the conversion really produced:
    // four lines give 2 for 1 to 3 and 8 for 3 to 1. Lines are one byte here, so bytes and lines
    // are the same number.
    EXPECT_EQ(omfInt64(out.size()), omfx::FrameLayoutBytes(4, r.from, r.to))
        << r.from << "->" << r.to;
  }
  // Separating and interleaving again gives the frame back, odd line
  // counts too.
  const std::vector<uint8_t> five = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  // Ten bytes at two per line make five lines, so the fields are uneven: three lines and two, or
  // two and three when top is true. The way back must split at the same place, or lines would land
  // in the wrong field.
  for (bool top : {false, true}) {
    std::vector<uint8_t> fields, frame;
    ASSERT_EQ(omfx::ConvertFrameLayout(five.data(), five.size(), 2, 1, 2, top, &fields),
              OM_ERR_NONE);
    ASSERT_EQ(omfx::ConvertFrameLayout(fields.data(), fields.size(), 2, 2, 1, top, &frame),
              OM_ERR_NONE);
    EXPECT_EQ(frame, five);
  }
  // Four bytes cannot be cut into lines of three, and 5 is not accepted as a source layout. Both
  // give the same error.
  std::vector<uint8_t> out;
  EXPECT_EQ(omfx::ConvertFrameLayout(lines.data(), lines.size(), 3, 1, 3, false, &out),
            OM_ERR_MEMORY_FORMAT_TRANSLATION);  // no whole lines
  EXPECT_EQ(omfx::ConvertFrameLayout(lines.data(), lines.size(), 1, 5, 1, false, &out),
            OM_ERR_MEMORY_FORMAT_TRANSLATION);
}

class PictureMemoryFormatTest : public testing::Test, public omtest::ScratchSession {
 protected:
  void SetUp() override { Start(omtest::ScratchPath("memfmt"), kOmfRev2x); }
  // Media of `codec` holding `frames` of 2 x 4 pixels in frame layout 1:
  // pixel p of line l is (l, p, 10 * l + p) as R, G, B.
  omfMobObj_t Media(const char* codec, int frames) {
    // A null master is what the caller sees if creation fails. The checks below are EXPECT because
    // the ASSERT macros need a function returning void.
    omfMobObj_t master = nullptr;
    omfMediaHdl_t media = nullptr;
    omtest::NewVideoMedia(file, codec, codec, {25, 1}, 4, 2, 1, &master, &media);
    std::vector<uint8_t> pixels;
    // Adding 100 per frame to the third byte tells frames apart: the last pixel is (3, 1, 31) in
    // frame 0 and (3, 1, 131) in frame 1. A fourth frame would pass 255 and wrap.
    for (int f = 0; f < frames; f++)
      for (uint8_t l = 0; l < 4; l++)
        for (uint8_t p = 0; p < 2; p++)
          pixels.insert(pixels.end(), {l, p, uint8_t(10 * l + p + 100 * f)});
    EXPECT_EQ(
        omfmWriteDataSamples(media, omfUInt32(frames), pixels.data(), omfUInt32(pixels.size())),
        OM_ERR_NONE);
    EXPECT_EQ(omfmMediaClose(media), OM_ERR_NONE);
    return master;
  }
};

// The count leaves out the string's terminating null. Operand bytes after the letters stay zero
// from the initializer, and count must not exceed the operand's size.
omfVideoMemOp_t Letters(const char* letters, int count) {
  omfVideoMemOp_t op = {16, {}};
  std::memcpy(op.operand, letters, size_t(count));
  return op;
}
// Gives each of the first count components a size of 8. It is paired with Letters using the same
// count, as in Letters("BGR", 3), Sizes(3).
omfVideoMemOp_t Sizes(int count) {
  omfVideoMemOp_t op = {17, {}};
  std::memset(op.operand, 8, size_t(count));
  return op;
}

TEST_F(PictureMemoryFormatTest, ReadsInTheCallersLayoutAndOrder) {
  struct Row {
    const char* name;
    const char* codec;
    std::vector<omfVideoMemOp_t> format;
    omfErr_t status;
    std::vector<uint8_t> expect;  // the first frame in memory
  } rows[] = {
      {"one field of an rgba frame",
       "RGBA",
       {{2, {3, 0, 0, 0}}, {}},
       OM_ERR_NONE,
       {0, 0, 0, 0, 1, 1, 2, 0, 20, 2, 1, 21}},
      {"fields of a tiff frame",
       "TIFF",
       {{2, {2, 0, 0, 0}}, {}},
       OM_ERR_NONE,
       {0, 0, 0, 0, 1, 1, 2, 0, 20, 2, 1, 21, 1, 0, 10, 1, 1, 11, 3, 0, 30, 3, 1, 31}},
      {"blue first, with alpha, from tiff",
       "TIFF",
       {Letters("BGRA", 4), Sizes(4), {}},
       OM_ERR_NONE,
       {0,  0, 0, 0, 1,  1, 0, 0, 10, 0, 1, 0, 11, 1, 1, 0,
        20, 0, 2, 0, 21, 1, 2, 0, 30, 0, 3, 0, 31, 1, 3, 0}},
      {"a tiff field in another order",
       "TIFF",
       {{2, {3, 0, 0, 0}}, Letters("BGR", 3), Sizes(3), {}},
       OM_ERR_NONE,
       {0, 0, 0, 1, 1, 0, 20, 0, 2, 21, 1, 2}},
      {"component width for tiff", "TIFF", {{21, {8, 0, 0, 0}}, {}}, OM_ERR_BAD_MEMORY_FORMAT, {}},
      {"letters for rgba", "RGBA", {Letters("BGR", 3), {}}, OM_ERR_BAD_MEMORY_FORMAT, {}},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.name);
    omfMobObj_t master = Media(r.codec, 2);
    omfMediaHdl_t media = nullptr;
    ASSERT_EQ(omfmMediaOpen(file, master, 1, nullptr, 0, 0, &media), OM_ERR_NONE);
    // An unusable format is refused here, when it is set, rather than at the first read.
    ASSERT_EQ(omfmSetVideoMemFormat(media, r.format.data()), r.status);
    if (r.status == OM_ERR_NONE) {
      // Seven spare bytes make the buffer larger than two frames, so the returned count must come
      // from the converted data and not from the buffer size. For a 12-byte field the buffer is 31
      // bytes and the count 24.
      std::vector<uint8_t> back(r.expect.size() * 2 + 7);
      omfUInt32 got = 0;
      ASSERT_EQ(omfmReadDataSamples(media, 2, omfUInt32(back.size()), back.data(), &got),
                OM_ERR_NONE);
      EXPECT_EQ(got, r.expect.size() * 2);
      // Drops the second frame, and leaves the buffer exactly as long as the limit passed to the
      // short read below.
      back.resize(r.expect.size());
      EXPECT_EQ(back, r.expect);
      // A buffer one frame short is refused, not overrun.
      EXPECT_EQ(omfmGotoFrameNumber(media, 1), OM_ERR_NONE);
      // The earlier read used up both frames, hence the move back to frame 1 first. Two frames are
      // asked for with room for one in converted form.
      EXPECT_EQ(omfmReadDataSamples(media, 2, omfUInt32(r.expect.size()), back.data(), &got),
                OM_ERR_SAMPLE_TOO_LARGE);
    }
    ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
  }
}

TEST_F(PictureMemoryFormatTest, WritesFromTheCallersLayout) {
  // Two separate fields in memory become one interleaved frame in the file.
  omfMobObj_t master = nullptr;
  omfMediaHdl_t media = nullptr;
  omtest::NewVideoMedia(file, "W", "RGBA", {25, 1}, 4, 1, 1, &master, &media);
  // A fatal failure inside a helper returns only from that helper, so the test has to stop itself
  // before using the handle.
  ASSERT_FALSE(HasFatalFailure());
  omfVideoMemOp_t fields[2] = {{2, {2, 0, 0, 0}}, {}};
  ASSERT_EQ(omfmSetVideoMemFormat(media, fields), OM_ERR_NONE);
  // Lines 0 and 2 (the first field), then 1 and 3, one pixel each.
  std::vector<uint8_t> memory = {0, 0, 0, 2, 2, 2, 1, 1, 1, 3, 3, 3};
  ASSERT_EQ(omfmWriteDataSamples(media, 1, memory.data(), omfUInt32(memory.size())), OM_ERR_NONE);
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
  // The new handle gets no memory format, so the read shows the layout held in the file instead of
  // undoing the conversion made on writing.
  ASSERT_EQ(omfmMediaOpen(file, master, 1, nullptr, 0, 0, &media), OM_ERR_NONE);
  std::vector<uint8_t> stored(12);
  omfUInt32 got = 0;
  ASSERT_EQ(omfmReadDataSamples(media, 1, omfUInt32(stored.size()), stored.data(), &got),
            OM_ERR_NONE);
  EXPECT_EQ(stored, (std::vector<uint8_t>{0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}));
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
}

}  // namespace
