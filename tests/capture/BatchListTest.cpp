// Batch lists of both versions, with the raw 0xAA byte of their titles,
// and damaged lists refused at their line.
#include <gtest/gtest.h>

#include "capture/NLBatchList.h"

namespace {

const std::vector<std::string> kLabels = {"None", "A1", "A2", "A1A2", "A3", "A4",
                                          "A3A4 ", "A1-4", "A1234"};

std::string V15(const std::string& entries, int count) {
  return "Montaq\xAA Batch List 1.5 \t\r\nProject Entries=" + std::to_string(count) +
         "\r\nsomething Data\r\n" + entries;
}

}  // namespace

TEST(BatchList, Version15NamesKeepSpacesAndDropFrameFollowsTheInPoint) {
  const std::string list = V15(
      "Shot one\tReel 7\t01:00:10;02\t01:00:20;00\tVA1A2\tfirst take\r\n"
      "Shot two\tReel 7\t00:00:01:00\t00:00:00:10\tA1-4\t\r\n"
      "Shot three\tR2\t00:00:02:00\t00:00:03:00\tXYZ\tnote with\ttab\r\n",
      3);
  const BatchListResult r = ParseBatchList(list, kLabels, 30);
  ASSERT_EQ(r.error, 0) << r.errorLine;
  ASSERT_EQ(r.entries.size(), 3u);
  const BatchListEntry& a = r.entries[0];
  EXPECT_EQ(a.name, "Shot one");
  EXPECT_EQ(a.reel, "Reel 7");
  EXPECT_TRUE(a.dropFrame);
  EXPECT_EQ(a.in, 107892 + 302);  // an hour of drop-frame counting, then 10 s 2 frames
  EXPECT_EQ(a.out - a.in, 298);
  EXPECT_TRUE(a.video);
  EXPECT_EQ(a.labelIndex, 4);
  EXPECT_EQ(a.audioKind, 1);
  EXPECT_EQ(a.comment, "first take");
  EXPECT_EQ(a.line, 4);
  const BatchListEntry& b = r.entries[1];
  EXPECT_FALSE(b.dropFrame);
  EXPECT_FALSE(b.video);
  EXPECT_EQ(b.labelIndex, 8);
  EXPECT_EQ(b.audioKind, 2);
  EXPECT_GE(b.in, b.out);  // read, and left for the import to skip
  const BatchListEntry& c = r.entries[2];
  EXPECT_EQ(c.labelIndex, 0);  // no label: video with two channels
  EXPECT_TRUE(c.video);
  EXPECT_EQ(c.audioKind, 1);
  EXPECT_EQ(c.comment, "note with\ttab");
}

TEST(BatchList, Version10ReadsTokens) {
  const std::string list =
      "Nordix Edit\xAA Batch List 1.0\nX N=2\nData\n"
      "Clip1 R1 00:00:01:00 00:00:02:00 VA1A2 c1\n"
      "Clip2 R1 00:00:03:00 00:00:04:00 None\n";
  const BatchListResult r = ParseBatchList(list, kLabels, 25);
  ASSERT_EQ(r.error, 0);
  ASSERT_EQ(r.entries.size(), 2u);
  EXPECT_EQ(r.entries[0].in, 25);
  EXPECT_EQ(r.entries[0].comment, "c1");
  EXPECT_EQ(r.entries[1].labelIndex, 1);
  EXPECT_EQ(r.entries[1].audioKind, 0);
  EXPECT_FALSE(r.entries[1].video);
}

// A list's names, reels and comments are its own 8-bit text: they come
// out as the program's UTF-8.
TEST(BatchList, EightBitTextBecomesUtf8) {
  const std::string list = V15("Caf\xE9 sc\xE8ne\tBobine \xAB" "2\xBB\t00:00:01:00\t00:00:02:00\tVA1A2\t"
                               "d\xE9j\xE0 vu \xA9\r\n",
                               1);
  const BatchListResult r = ParseBatchList(list, kLabels, 25);
  ASSERT_EQ(r.error, 0) << r.errorLine;
  ASSERT_EQ(r.entries.size(), 1u);
  EXPECT_EQ(r.entries[0].name, "Caf\u00e9 sc\u00e8ne");
  EXPECT_EQ(r.entries[0].reel, "Bobine \u00ab2\u00bb");
  EXPECT_EQ(r.entries[0].comment, "d\u00e9j\u00e0 vu \u00a9");
}

TEST(BatchList, DamagedListsAreRefusedAtTheirLine) {
  struct Case {
    std::string bytes;
    int line;
    size_t kept;
  } cases[] = {
      {"Montaq Batch List 1.5\n", 1, 0},  // the title without its 0xAA byte
      {"Montaq\xAA Batch List 2.0\n", 1, 0},
      {V15("A\tR\t00:00:01:00\t00:00:02:00\tVA1A2\t\n"
           "B\tR\t00:0x:01:00\t00:00:02:00\tVA1A2\t\n",
           2),
       5, 1},
      {V15("A\tR\t00:00:01:00\t00:00:02:00\tVA1A2\t\n", 2), 5, 1},  // fewer than announced
      {V15("A\tR\t00:00:01:00\t00:00:02:99\tVA1A2\t\n", 1), 4, 0},  // frames beyond the rate
      {V15(std::string(300, 'n') + "\tR\t00:00:01:00\t00:00:02:00\tV\t\n", 1), 4, 0},
      {"Montaq\xAA Batch List 1.5\nX N=\nData\n", 2, 0},
  };
  for (const Case& c : cases) {
    const BatchListResult r = ParseBatchList(c.bytes, kLabels, 30);
    EXPECT_EQ(r.error, kErrBatchListFormat) << c.bytes;
    EXPECT_EQ(r.errorLine, c.line) << c.bytes;
    EXPECT_EQ(r.entries.size(), c.kept) << c.bytes;
  }
}
