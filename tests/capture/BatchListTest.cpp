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
  using P = BatchListProblem;
  struct Case {
    std::string bytes;
    int line;
    size_t kept;
    BatchListProblem problem;
  } cases[] = {
      {"Montaq Batch List 1.5\n", 1, 0, P::kTitle},  // the title without its 0xAA byte
      {"Montaq\xAA Batch List 2.0\n", 1, 0, P::kTitle},
      {V15("A\tR\t00:00:01:00\t00:00:02:00\tVA1A2\t\n"
           "B\tR\t00:0x:01:00\t00:00:02:00\tVA1A2\t\n",
           2),
       5, 1, P::kEntry},
      {V15("A\tR\t00:00:01:00\t00:00:02:00\tVA1A2\t\n", 2), 5, 1, P::kShort},  // fewer than announced
      {V15("A\tR\t00:00:01:00\t00:00:02:99\tVA1A2\t\n", 1), 4, 0, P::kEntry},  // frames beyond the rate
      {V15(std::string(300, 'n') + "\tR\t00:00:01:00\t00:00:02:00\tV\t\n", 1), 4, 0, P::kEntry},
      {"Montaq\xAA Batch List 1.5\nX N=\nData\n", 2, 0, P::kHeader},
      // Timecode tokens too short to hold the drop-frame mark.
      {V15("A\tR\t1:00\t00:00:02:00\tVA1A2\t\n", 1), 4, 0, P::kEntry},
      {V15("A\tR\t0\t0\tVA1A2\t\n", 1), 4, 0, P::kEntry},
      {V15("A\tR\t00:00:01:00\t2:00\tVA1A2\t\n", 1), 4, 0, P::kEntry},
      {"Nordix Edit\xAA Batch List 1.0\nX N=1\nData\nA R 00:01 00:00:02:00 VA1A2\n", 4, 0,
       P::kEntry},
      // Lines counted whatever ends them.
      {"Montaq\xAA Batch List 1.5\rX N=2\rData\r"
       "A\tR\t00:00:01:00\t00:00:02:00\tVA1A2\t\r"
       "B\tR\t00:00:01:00\t00:00:0x:00\tVA1A2\t\r",
       5, 1, P::kEntry},
  };
  for (const Case& c : cases) {
    const BatchListResult r = ParseBatchList(c.bytes, kLabels, 30);
    EXPECT_EQ(r.error, kErrBatchListFormat) << c.bytes;
    EXPECT_EQ(r.errorLine, c.line) << c.bytes;
    EXPECT_EQ(r.entries.size(), c.kept) << c.bytes;
    EXPECT_EQ(r.problem, c.problem) << c.bytes;
  }
}

// Lists saved by other programs end their lines in CR LF, LF or a carriage
// return alone; each is one line end, and a comment ends with its line.
TEST(BatchList, EveryKindOfLineEndEndsALine) {
  for (const std::string eol : {"\r\n", "\n", "\r"}) {
    const std::string list = "Montaq\xAA Batch List 1.5" + eol + "Project Entries=3" + eol +
                             "Data" + eol + "A\tR\t00:00:01:00\t00:00:02:00\tVA1A2\tone" + eol +
                             "B\tR\t00:00:03:00\t00:00:04:00\tVA1A2\t" + eol + eol +
                             "C\tR\t00:00:05:00\t00:00:06:00\tVA1A2\tthree";
    const BatchListResult r = ParseBatchList(list, kLabels, 25);
    ASSERT_EQ(r.error, 0) << "line " << r.errorLine << " of a list with line ends " << int(eol.back());
    ASSERT_EQ(r.entries.size(), 3u);
    EXPECT_EQ(r.entries[0].comment, "one");
    EXPECT_EQ(r.entries[1].comment, "");
    EXPECT_EQ(r.entries[2].comment, "three");
    EXPECT_EQ(r.entries[2].name, "C");
    EXPECT_EQ(r.entries[2].in, 125);
    EXPECT_EQ(r.entries[2].line, 7);
  }
}

// A list whose text is well-formed UTF-8 is read as it stands; any other
// in the Windows code page, whose curly quotes and dashes are no invisible
// control characters. Either way the fields come out as UTF-8, once encoded.
TEST(BatchList, Utf8ListsStayUtf8AndOthersAreInTheWindowsCodePage) {
  const std::string title15 = "Montaq\xAA Batch List 1.5\r\n";
  const std::string header = "Project Entries=1\r\nData\r\n";
  auto entry = [](const std::string& name, const std::string& reel, const std::string& comment) {
    return name + "\t" + reel + "\t00:00:01:00\t00:00:02:00\tVA1A2\t" + comment + "\r\n";
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::string name, reel, comment;
  } cases[] = {
      {"UTF-8", title15 + header + entry("Caf\xC3\xA9", "B\xC3\xA5nd", "\xE2\x82\xAC 5"),
       "Caf\u00e9", "B\u00e5nd", "\u20ac 5"},
      {"UTF-8 with its title's mark in UTF-8",
       "Montaq\xC2\xAA Batch List 1.5\r\n" + header + entry("Caf\xC3\xA9", "R", ""), "Caf\u00e9",
       "R", ""},
      {"UTF-8 after a byte-order mark",
       "\xEF\xBB\xBFMontaq\xC2\xAA Batch List 1.5\n" + header + entry("\xF0\x9F\x8E\xAC", "R", ""),
       "\U0001F3AC", "R", ""},
      {"Latin-1", title15 + header + entry("Caf\xE9", "B\xE5nd", "\xA9"), "Caf\u00e9", "B\u00e5nd",
       "\u00a9"},
      // One byte that is no UTF-8 makes all of the list Latin-1.
      {"mixed", title15 + header + entry("Caf\xC3\xA9", "B\xE5nd", ""), "Caf\u00c3\u00a9",
       "B\u00e5nd", ""},
      {"an overlong form", title15 + header + entry("\xC0\xAF", "R", ""), "\u00c0\u00af", "R", ""},
      {"a surrogate", title15 + header + entry("\xED\xA0\x80", "R", ""), "\u00ed\u00a0\u20ac", "R",
       ""},
      {"a sequence cut short", title15 + header + entry("R", "R", "\xE2\x82"), "R", "R",
       "\u00e2\u201a"},
      {"curly quotes and dashes",
       title15 + header + entry("\x93Take\x94 \x96 wide", "Reel \x91" "2\x92", "\x97\x85\x80\x99"),
       "\u201cTake\u201d \u2013 wide", "Reel \u2018" "2\u2019", "\u2014\u2026\u20ac\u2122"},
      {"the code page's letters and its unused bytes",
       title15 + header + entry("\x8A\x9A\x8C\x9C\x9F", "R\x81", "\x8D\x8F\x90\x9D"),
       "\u0160\u0161\u0152\u0153\u0178", "R\ufffd", "\ufffd\ufffd\ufffd\ufffd"},
  };
  for (const Case& c : cases) {
    const BatchListResult r = ParseBatchList(c.bytes, kLabels, 25);
    ASSERT_EQ(r.error, 0) << c.what << ", line " << r.errorLine;
    ASSERT_EQ(r.entries.size(), 1u) << c.what;
    EXPECT_EQ(r.entries[0].name, c.name) << c.what;
    EXPECT_EQ(r.entries[0].reel, c.reel) << c.what;
    EXPECT_EQ(r.entries[0].comment, c.comment) << c.what;
  }
}

// The limit of a field is in characters: a UTF-8 name of 255 two-byte
// characters is whole, and a longer comment is cut between characters.
TEST(BatchList, Utf8FieldsAreLimitedInCharacters) {
  std::string e255, e300;
  for (int k = 0; k < 255; ++k) e255 += "\xC3\xA9";
  for (int k = 0; k < 300; ++k) e300 += "\xC3\xA9";
  const BatchListResult r =
      ParseBatchList(V15(e255 + "\tR\t00:00:01:00\t00:00:02:00\tVA1A2\t" + e300 + "\r\n", 1), kLabels, 25);
  ASSERT_EQ(r.error, 0) << r.errorLine;
  ASSERT_EQ(r.entries.size(), 1u);
  EXPECT_EQ(r.entries[0].name, e255);
  EXPECT_EQ(r.entries[0].comment, e255);
}

// Timecodes no tape has are refused at their line, with what is wrong: a
// day ends at 23:59:59, and drop-frame numbering has no frames 00 and 01 at
// the start of a minute but each tenth. The labels beside them are read.
TEST(BatchList, TimecodesNoTapeHasAreRefused) {
  using F = BatchListEntryFault;
  struct Case {
    const char* in;
    const char* out;
    F fault;
    bool atOut;
  } cases[] = {
      {"24:00:00:00", "24:00:01:00", F::kHours, false},
      {"00:00:01:00", "24:00:00:00", F::kHours, true},
      {"00:60:00:00", "00:60:01:00", F::kMinutes, false},
      {"00:00:60:00", "00:01:01:00", F::kSeconds, false},
      {"00:00:01:30", "00:00:02:00", F::kFrames, false},
      {"00:00:59;00", "00:01:00;00", F::kSkipped, true},
      {"00:01:00;01", "00:01:02;00", F::kSkipped, false},
      {"01:09:00;00", "01:09:01;00", F::kSkipped, false},
      {"00:00:01:00", "00:00:02x00", F::kNotTimecode, true},
      // The labels drop-frame numbering keeps.
      {"00:01:00;02", "00:01:01;00", F::kNone, false},
      {"00:10:00;00", "00:10:00;01", F::kNone, false},
      {"23:59:59;29", "23:59:59;29", F::kNone, false},
      {"00:01:00:00", "00:01:00:01", F::kNone, false},  // non-drop has every label
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in) + " " + c.out);
    const BatchListResult r = ParseBatchList(
        V15(std::string("A\tR\t00:00:01:00\t00:00:02:00\tV\t\nB\tR\t") + c.in + "\t" + c.out +
                "\tVA1A2\t\n",
            2),
        kLabels, 30);
    if (c.fault == F::kNone) {
      EXPECT_EQ(r.error, 0);
      continue;
    }
    EXPECT_EQ(r.error, kErrBatchListFormat);
    EXPECT_EQ(r.errorLine, 5);
    EXPECT_EQ(r.problem, BatchListProblem::kEntry);
    EXPECT_EQ(r.entry.fault, c.fault);
    EXPECT_EQ(r.entry.atOut, c.atOut);
    EXPECT_EQ(r.entry.timecode, c.atOut ? c.out : c.in);
  }
  // A non-drop time written with dots between its fields is read whole.
  const BatchListResult dots =
      ParseBatchList(V15("A\tR\t00.00.01.05\t00:00:02.00\tVA1A2\t\n", 1), kLabels, 30);
  ASSERT_EQ(dots.error, 0);
  EXPECT_EQ(dots.entries[0].in, 35);
  EXPECT_EQ(dots.entries[0].out, 60);
}
