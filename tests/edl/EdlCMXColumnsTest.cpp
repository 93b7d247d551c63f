// CMX 3600 lists of every format kind read back by their fixed columns.
#include <map>

#include "CMXColumns.h"
#include "EdlTestSupport.h"

namespace edltest {
namespace {

class CMXColumns : public SequenceFixture {};

TEST_F(CMXColumns, EveryLineOfEachFormatKindReadsBackAtItsColumns) {
  for (int16_t kind : {kEdlCMXNumbers, kEdlCMXNames}) {
    SCOPED_TRACE(kind);
    NewSequence(EditRate{30, 1}, 1, 2, false);
    NLMediaObject* a = Tape("A roll");
    NLMediaObject* b = Tape("b");
    Clip(1, 1, a, 0, 100);
    Transition(1, 1, 30, 15, "Dissolve");
    Clip(1, 1, b, 500, 80);
    SpeedClip(1, 1, a, 1000, 60, 0.5f);
    Clip(2, 1, a, 0, 85);
    Clip(2, 2, b, 40, 200);
    NLEDLOptions o;
    o.videoTrack = 1;
    o.audioTracks[0] = 1;
    o.audioTracks[1] = 2;
    std::vector<std::string> m2;
    const std::string dir = TempDir("columns");
    auto events = ReadCMX(Export(o, kind, false, dir + "/l.edl"), 30, &m2);
    ASSERT_EQ(events.size(), 6u);
    const std::string reelA = kind == kEdlCMXNumbers ? "001" : "A_ROLL";
    const std::string reelB = kind == kEdlCMXNumbers ? "002" : "B";
    struct Want {
      int number;
      std::string reel, channels, type;
      int transition;
      long times[4];
    };
    const Want want[] = {
        {1, reelA, "V", "C", 0, {0, 85, 0, 85}},
        {1, reelA, "A", "C", 0, {0, 85, 0, 85}},
        {1, reelB, "A2", "C", 0, {40, 240, 0, 200}},
        {2, reelA, "V", "C", 0, {85, 85, 85, 85}},
        {2, reelB, "V", "D", 30, {485, 580, 85, 180}},
        {3, reelA, "V", "C", 0, {1000, 1060, 180, 300}},
    };
    // Sorted by record in; video before audio at one time.
    std::vector<std::pair<long, std::string>> seen;
    for (size_t i = 0; i < events.size(); ++i) {
      const CMXEvent& e = events[i];
      const Want& w = want[i];
      EXPECT_EQ(e.reel, w.reel) << i;
      EXPECT_EQ(e.channels, w.channels) << i;
      EXPECT_EQ(e.type, w.type) << i;
      EXPECT_EQ(e.transition, w.transition) << i;
      for (int k = 0; k < 4; ++k) EXPECT_EQ(e.times[k], w.times[k]) << i << " " << k;
    }
    ASSERT_EQ(m2.size(), 1u);
    EXPECT_EQ(m2[0], reelA + " 015.0");
    TearDown();
    SetUp();
  }
}

// Reel names reach the list at most eight characters long, in capitals,
// without blanks or characters from '`' up.
TEST_F(CMXColumns, ReelNamesAreEightCharactersAtMost) {
  NewSequence(EditRate{30, 1}, 1, 0, false);
  const char* names[] = {"tape 1a", "A very long tape name", "x~y", "", "12345678"};
  for (const char* name : names) Clip(1, 1, Tape(name), 0, 10);
  NLEDLOptions o;
  o.videoTrack = 1;
  std::vector<std::string> m2;
  auto events = ReadCMX(Export(o, kEdlCMXNames, false, TempDir("reels") + "/l.edl"), 30, &m2);
  ASSERT_EQ(events.size(), 5u);
  const char* want[] = {"TAPE_1A", "A_VERY_L", "X_Y", "NONE", "12345678"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(events[i].reel, want[i]);
    EXPECT_LE(events[i].reel.size(), 8u);
  }
}

// More than nine reels: every reel keeps a number of its own and the
// conversion table lists them all, three to a row.
TEST_F(CMXColumns, ManyReelsEachKeepTheirNumber) {
  NewSequence(EditRate{30, 1}, 1, 0, false);
  for (int i = 0; i < 14; ++i) Clip(1, 1, Tape("R" + std::to_string(i % 12)), 0, 10);
  NLEDLOptions o;
  o.videoTrack = 1;
  std::vector<std::string> m2;
  const std::string text = Export(o, kEdlCMXNumbers, false, TempDir("many") + "/l.edl");
  auto events = ReadCMX(text, 30, &m2);
  ASSERT_EQ(events.size(), 14u);
  for (int i = 0; i < 14; ++i) {
    char expected[4];
    std::snprintf(expected, sizeof expected, "%03d", i % 12 + 1);
    EXPECT_EQ(events[size_t(i)].reel, expected);
  }
  EXPECT_NE(text.find("->   R9      =010 \tR10     =011 \tR11     =012 \t\r\n"), std::string::npos);
  // The table's last row is the list's last line.
  EXPECT_EQ(text.substr(text.size() - 3), "\t\r\n");
  // The Sony lists number their reels the same way.
  const std::string dir = TempDir("many-sony");
  Export(o, kEdlSony, false, dir + "/l.edl");
  const std::string sony = ReadFile(dir + "/l (Text).EDL");
  for (const char* line : {"\x0f"
                           "010 010 V     C",
                           "\x0f"
                           "012 012 V     C",
                           "\x0f"
                           "014 002 V     C"})
    EXPECT_NE(sony.find(line), std::string::npos) << line + 1;
}

}  // namespace
}  // namespace edltest
