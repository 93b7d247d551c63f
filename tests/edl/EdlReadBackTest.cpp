// Lists of every format, built from sequences edited through the model and
// the composition editor, read back by their columns as another program
// reads them: transitions from black, speed beside transitions, black and
// reel names, event numbers past the column, hostile names, frame code
// modes, zero-length clips, transitions into the head of a tape, failed
// exports, and the choices a format cannot carry.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "EdlTestSupport.h"
#include "ListColumns.h"

namespace edltest {
namespace {

const int16_t kKinds[] = {kEdlCMXNumbers, kEdlCMXNames, kEdlGVG, kEdlSony, kEdlSonyFourChannels};

std::vector<ListEvent> OnChannel(const ReadBack& list, const std::string& channels) {
  std::vector<ListEvent> events;
  for (const ListEvent& e : list.events)
    if (e.channels == channels) events.push_back(e);
  return events;
}

// Every event's source runs as long as its record range at the speed, and
// the record ranges follow each other from `from` without a gap.
void ExpectContiguous(const std::vector<ListEvent>& events, long from) {
  for (const ListEvent& e : events) {
    SCOPED_TRACE(e.number);
    EXPECT_EQ(e.times[2], from);
    EXPECT_GE(e.times[3], e.times[2]);
    from = e.times[3];
  }
}

class ReadBackTest : public SequenceFixture {
 protected:
  // Exports into a folder of its own and reads the list back (a Sony
  // list's plain copy); the writer stays in writer_.
  ReadBack Write(NLEDLOptions o, int16_t kind, const std::string& name, int fps = 30) {
    dir_ = TempDir(name + "-" + std::to_string(kind));
    o.formatKind = kind;
    writer_ = EDLDialogState::MakeWriter(&document, o, false);
    writer_->ExportEDL(dir_ + "/list.edl");
    text_ = ReadFile(kind >= kEdlSony ? dir_ + "/list (Text).EDL" : dir_ + "/list.edl");
    return ReadList(text_, kind, fps, false);
  }
  void Restart() {
    TearDown();
    SetUp();
  }
  static NLEDLOptions Video() {
    NLEDLOptions o;
    o.videoTrack = 1;
    return o;
  }

  std::unique_ptr<NLEDL> writer_;
  std::string dir_, text_;
};

// A transition from black in mid-sequence keeps its 'from' line: black up
// to the transition, then the black line without source material sharing
// the transition's number, then the transition.
TEST_F(ReadBackTest, TransitionsFromBlackKeepTheirFromLine) {
  for (const char* effect : {"Wipe", "Dissolve"})
    for (int16_t kind : kKinds) {
      SCOPED_TRACE(std::string(effect) + " " + std::to_string(kind));
      NewSequence(EditRate{30, 1}, 1, 0, false);
      Clip(1, 1, Tape("A"), 1000, 90);
      Gap(1, 1, 60);
      Transition(1, 1, 21, 10, effect);
      Clip(1, 1, Tape("B"), 2000, 90);
      const auto v = OnChannel(Write(Video(), kind, "from-black"), "V");
      ASSERT_EQ(v.size(), 4u);
      ExpectContiguous(v, 0);
      const ListEvent &black = v[1], &from = v[2], &transition = v[3];
      EXPECT_EQ(black.times[3] - black.times[2], 50);
      EXPECT_EQ(from.reel, black.reel);
      EXPECT_EQ(from.times[0], from.times[1]);  // no source material
      EXPECT_EQ(from.times[2], 140);
      EXPECT_EQ(from.number, transition.number);
      EXPECT_EQ(black.number + 1, from.number);
      EXPECT_EQ(transition.type.substr(0, 1), std::string(effect).substr(0, 1));
      EXPECT_EQ(transition.transition, 21);
      Restart();
    }
}

// Beside a transition, a clip's source runs at its speed: at 2x the cut
// before a transition with its cut 5 frames in ends 10 source frames early,
// and the incoming side starts 10 source frames before its clip.
TEST_F(ReadBackTest, SourcesBesideTransitionsRunAtTheClipsSpeed) {
  struct Case {
    float out, in;
  };
  for (const Case c : {Case{2, 1}, Case{1, 2}, Case{2, 2}, Case{3, 2}})
    for (int16_t kind : kKinds) {
      SCOPED_TRACE(std::to_string(c.out) + " " + std::to_string(c.in) + " " + std::to_string(kind));
      NewSequence(EditRate{30, 1}, 1, 0, false);
      SpeedClip(1, 1, Tape("A"), 12000, 120, c.out);
      Transition(1, 1, 10, 5, "Dissolve");
      SpeedClip(1, 1, Tape("B"), 15000, 120, c.in);
      const auto v = OnChannel(Write(Video(), kind, "speed"), "V");
      ASSERT_EQ(v.size(), 3u);
      ExpectContiguous(v, 0);
      const long outRecord = long(120 / c.out) - 5;
      EXPECT_EQ(v[0].times[1], 12120 - long(5 * c.out));
      EXPECT_EQ(v[0].times[3], outRecord);
      EXPECT_EQ(v[1].times[0], v[0].times[1]);  // the outgoing line
      EXPECT_EQ(v[2].times[0], 15000 - long(5 * c.in));
      EXPECT_EQ(v[2].times[1], 15120);
      EXPECT_EQ(v[2].times[1] - v[2].times[0], long((v[2].times[3] - v[2].times[2]) * c.in));
      EXPECT_EQ(v[0].times[1] - v[0].times[0], long((v[0].times[3] - v[0].times[2]) * c.out));
      Restart();
    }
}

// Black keeps the reel readers know it by (no number, not in the table),
// and tapes named like black or auxiliary sources get other names.
TEST_F(ReadBackTest, BlackKeepsItsReelAndNoTapePassesForIt) {
  struct Case {
    int16_t kind;
    const char* black;  // null: a reel number of its own
  };
  const Case cases[] = {{kEdlCMXNumbers, "BL"},
                        {kEdlCMXNames, "BL"},
                        {kEdlGVG, "BLK"},
                        {kEdlSony, nullptr},
                        {kEdlSonyFourChannels, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    NewSequence(EditRate{30, 1}, 1, 0, false);
    Clip(1, 1, Tape("bl"), 0, 30);
    Gap(1, 1, 30);
    Clip(1, 1, Tape("ax"), 0, 30);
    Clip(1, 1, Tape("Blk"), 0, 30);
    const ReadBack list = Write(Video(), c.kind, "black");
    const auto v = OnChannel(list, "V");
    ASSERT_EQ(v.size(), 4u);
    if (c.black) {
      EXPECT_EQ(v[1].reel, c.black);
    }
    std::set<std::string> reels;
    for (const ListEvent& e : v) reels.insert(e.reel);
    EXPECT_EQ(reels.size(), 4u);
    for (size_t i : {0u, 2u, 3u}) {
      std::string name = v[i].reel;
      if (c.kind == kEdlCMXNumbers) name = list.table.at(v[i].reel);
      for (const char* kept : {"BL", "AX", "BLK"}) EXPECT_NE(name, kept);
    }
    if (c.kind == kEdlCMXNumbers) {
      EXPECT_EQ(list.table.size(), 3u);
      for (const auto& [number, name] : list.table) EXPECT_NE(name, "BL");
    }
    Restart();
  }
}

// Sources whose names meet once cut to the reel column, or once made reel
// names, or that have no tape at all, each get a reel of their own, and the
// export reports every name it shows other than the tape's.
TEST_F(ReadBackTest, DifferentSourcesGetDifferentReels) {
  struct Case {
    std::vector<std::string> tapes;  // "" + name: a tapeless media file
    int changed[5];                  // per kind of kKinds
  };
  const Case cases[] = {
      {{"Interview_A", "Interview_B"}, {2, 2, 2, 0, 0}},
      {{"TAPE001", "TAPE002", "TAPE003"}, {0, 0, 3, 0, 0}},
      {{"tape 1", "TAPE_1"}, {2, 2, 2, 0, 0}},
      {{"/beach.dv", "/beach.mov"}, {2, 2, 2, 0, 0}},
  };
  for (const Case& c : cases)
    for (size_t k = 0; k < 5; ++k) {
      const int16_t kind = kKinds[k];
      SCOPED_TRACE(c.tapes[0] + " " + std::to_string(kind));
      NewSequence(EditRate{30, 1}, 1, 0, false);
      for (const std::string& tape : c.tapes)
        Clip(1, 1, tape[0] == '/' ? Tapeless(tape.substr(1)) : Tape(tape), 0, 30);
      // The first source again: its reel again.
      Clip(1, 1, tapes[0].get(), 100, 30);
      const ReadBack list = Write(Video(), kind, "unique");
      const auto v = OnChannel(list, "V");
      ASSERT_EQ(v.size(), c.tapes.size() + 1);
      std::set<std::string> reels, names;
      for (size_t i = 0; i < c.tapes.size(); ++i) {
        reels.insert(v[i].reel);
        const std::string name = kind == kEdlCMXNumbers ? list.table.at(v[i].reel) : v[i].reel;
        names.insert(name);
        EXPECT_LE(name.size(), kind == kEdlGVG ? 6u : 8u);
        for (const char* kept : {"BL", "AX", "BLK"}) EXPECT_NE(name, kept);
      }
      EXPECT_EQ(reels.size(), c.tapes.size());
      EXPECT_EQ(names.size(), c.tapes.size());
      EXPECT_EQ(v.back().reel, v[0].reel);
      const auto& changes = writer_->GetReelChanges();
      EXPECT_EQ(int(changes.size()), c.changed[k]);
      for (const NLEdlReelChange& change : changes)
        EXPECT_TRUE(names.count(change.reel)) << change.source << " " << change.reel;
      Restart();
    }
}

// After 999 (9999 in GVG lists) the numbers start again at 1, never 0.
TEST_F(ReadBackTest, EventNumbersPastTheColumnStartAgainAtOne) {
  for (int16_t kind : kKinds) {
    SCOPED_TRACE(kind);
    NewSequence(EditRate{30, 1}, 1, 0, false);
    for (int i = 0; i < 7; ++i) Clip(1, 1, Tape("T"), i * 10, 10);
    NLEDLOptions o = Video();
    o.firstEventNumber = 996;
    std::vector<int> numbers;
    for (const ListEvent& e : Write(o, kind, "numbers").events) numbers.push_back(e.number);
    const std::vector<int> want = kind == kEdlGVG
                                      ? std::vector<int>{996, 997, 998, 999, 1000, 1001, 1002}
                                      : std::vector<int>{996, 997, 998, 999, 1, 2, 3};
    EXPECT_EQ(numbers, want);
    Restart();
  }
}

// Line breaks, control bytes and non-ASCII characters in names and the
// title reach no list: each becomes one printable character, so no name can
// add a line of its own, and the clip names are written as comments.
TEST_F(ReadBackTest, NamesAndTitlesHoldPrintableAsciiOnly) {
  struct Case {
    int16_t kind;
    const char* note;  // the clip-name note of the second clip
  };
  const Case cases[] = {{kEdlCMXNumbers, "* FROM CLIP NAME: CAFE _ MIX"},
                        {kEdlCMXNames, "* FROM CLIP NAME: CAFE _ MIX"},
                        {kEdlGVG, "* ** CLIP NAME IS CAFE _ MIX"},
                        {kEdlSony, "          FROM CLIP NAME: CAFE _ MIX"},
                        {kEdlSonyFourChannels, "          FROM CLIP NAME: CAFE _ MIX"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    NewSequence(EditRate{2997, 100}, 1, 0, true);
    Clip(1, 1, Tape("Shot\r\nFCM: NON-DROP FRAME", true), 0, 30);
    Clip(1, 1, Tape("Caf\xC3\xA9 \xE2\x98\x95 mix", true), 0, 30);
    NLEDLOptions o = Video();
    o.clipNameNotes = 1;
    o.levelNotes = 1;
    CopyEdlText(o.title, sizeof o.title, "Cut\n2 \xC3\xA9t\xC3\xA9\x01");
    const ReadBack list = Write(o, c.kind, "names");
    EXPECT_EQ(list.events.size(), 2u);
    EXPECT_LE(list.modeLines, 1);
    // Line ends, the Sony lines' 0x0F, the end bytes and the CMX table's tabs
    // are the formats' own.
    for (unsigned char b : text_)
      EXPECT_TRUE((b >= 0x20 && b < 0x7F) || b == '\r' || b == '\n' || b == 0x0F || b == 0x1A ||
                  (b == '\t' && c.kind == kEdlCMXNumbers))
          << int(b);
    std::vector<std::string> lines;
    for (const std::string& line : list.lines) lines.push_back(Trim(line));
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(c.note)), lines.end());
    EXPECT_NE(UppercaseText(text_).find("CUT_2 ETE_"), std::string::npos);
    Restart();
  }
}

// Whatever the modes of the sequence and the tapes, a reader that follows
// the frame code mode lines finds every event where the sequence has it;
// black never switches the mode, and no mode line follows another.
TEST_F(ReadBackTest, EveryRecordTimeReadsWhereTheSequenceHasIt) {
  struct Case {
    bool sequence, first, second;  // drop frame: the sequence, the two tapes
  };
  const Case cases[] = {{true, true, true},  {true, false, false}, {false, false, false},
                        {false, true, true}, {true, true, false},  {false, false, true}};
  for (const Case& c : cases)
    for (int16_t kind : kKinds) {
      SCOPED_TRACE(std::to_string(c.sequence) + std::to_string(c.first) + std::to_string(c.second) +
                   " " + std::to_string(kind));
      NewSequence(EditRate{2997, 100}, 1, 0, c.sequence);
      NLMediaObject* a = Tape("A", c.first);
      NLMediaObject* b = Tape("B", c.second);
      // Past a minute's end, where drop-frame labels skip.
      Clip(1, 1, a, 5000, 1790);
      Gap(1, 1, 45);
      Clip(1, 1, b, 9000, 1800);
      Gap(1, 1, 30);
      Clip(1, 1, a, 100, 200);
      NLEDLOptions o = Video();
      o.recordStart = c.sequence ? 107892 : 108000;
      const ReadBack list = Write(o, kind, "modes");
      const auto v = OnChannel(list, "V");
      ASSERT_EQ(v.size(), 5u);
      ExpectContiguous(v, o.recordStart);
      EXPECT_EQ(v.back().times[3], o.recordStart + 1790 + 45 + 1800 + 30 + 200);
      EXPECT_EQ(v[2].times[0], 9000);
      EXPECT_EQ(v[4].times[0], 100);
      for (size_t i = 1; i < list.lines.size(); ++i)
        if (list.lines[i].rfind("FCM:", 0) == 0) {
          EXPECT_NE(list.lines[i - 1].rfind("FCM:", 0), 0u) << i;
          ASSERT_LT(i + 1, list.lines.size());
          EXPECT_EQ(list.lines[i + 1].find(" BL "), std::string::npos) << list.lines[i + 1];
        }
      if (kind <= kEdlCMXNames) {
        EXPECT_EQ(list.modeLines, c.first == c.second ? 1 : 3);
      }
      Restart();
    }
}

// A clip of no length has no event; the events around it keep their
// numbers in a row.
TEST_F(ReadBackTest, ZeroLengthClipsAreLeftOut) {
  for (int16_t kind : kKinds) {
    SCOPED_TRACE(kind);
    NewSequence(EditRate{30, 1}, 1, 0, false);
    Clip(1, 1, Tape("A"), 100, 60);
    Clip(1, 1, Tape("B"), 200, 0);
    Gap(1, 1, 0);
    Clip(1, 1, Tape("C"), 300, 60);
    const auto v = OnChannel(Write(Video(), kind, "zero"), "V");
    ASSERT_EQ(v.size(), 2u);
    ExpectContiguous(v, 0);
    EXPECT_EQ(v[0].number, 1);
    EXPECT_EQ(v[1].number, 2);
    EXPECT_EQ(v[1].times[0], 300);
    Restart();
  }
}

// A transition into a clip too near the head of its tape for the frames
// before its cut starts later and is shorter by as many frames; the
// outgoing side plays on until then, no source time lies before the tape,
// and the export says which transition it shortened.
TEST_F(ReadBackTest, TransitionsIntoTheHeadOfATapeAreShortened) {
  struct Case {
    int32_t start;
    float speed;
    int32_t cut, length;
    int32_t shift, after;  // record frames later, the length then
  };
  const Case cases[] = {
      {3, 1, 10, 21, 7, 14}, {5, 2, 10, 21, 8, 13}, {0, 1, 15, 15, 15, 0}, {40, 1, 10, 21, 0, 21}};
  for (const Case& c : cases)
    for (int16_t kind : kKinds) {
      SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(kind));
      NewSequence(EditRate{30, 1}, 1, 0, false);
      Clip(1, 1, Tape("A"), 500, 90);
      Transition(1, 1, c.length, c.cut, "Dissolve");
      SpeedClip(1, 1, Tape("B"), c.start, 120, c.speed);
      const auto v = OnChannel(Write(Video(), kind, "head"), "V");
      ExpectContiguous(v, 0);
      for (const ListEvent& e : v) EXPECT_GE(e.times[0], 0);
      const long start = 90 - c.cut + c.shift;  // where the transition now starts
      EXPECT_EQ(v[0].times[3], start);
      EXPECT_EQ(v[0].times[1], 500 + start);
      const ListEvent& in = v.back();
      EXPECT_EQ(in.times[2], start);
      EXPECT_EQ(in.transition, c.after);
      EXPECT_EQ(in.times[1] - in.times[0], long((in.times[3] - in.times[2]) * c.speed));
      EXPECT_EQ(v.size(), c.after > 0 ? 3u : 2u);
      const auto& shortened = writer_->GetShortenedTransitions();
      ASSERT_EQ(shortened.size(), c.shift > 0 ? 1u : 0u);
      if (c.shift > 0) {
        EXPECT_EQ(shortened[0].recordIn, start);
        EXPECT_EQ(shortened[0].lengthBefore, c.length);
        EXPECT_EQ(shortened[0].lengthAfter, c.after);
      }
      Restart();
    }
}

// When any file of an export cannot be replaced, every file keeps what it
// held: the Sony list and its plain copy, and the B-roll list, change
// together or not at all, and nothing else is left in the folder.
TEST_F(ReadBackTest, AFailedExportLeavesEveryFileAsItWas) {
  struct Case {
    int16_t kind;
    const char* blocked;
  };
  const Case cases[] = {{kEdlSony, "list.edl"},
                        {kEdlSony, "list (Text).EDL"},
                        {kEdlSonyFourChannels, "list B-Roll.edl"},
                        {kEdlCMXNames, "list.edl"},
                        {kEdlCMXNumbers, "list B-Roll.edl"},
                        {kEdlGVG, "list B-Roll.edl"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.blocked) + " " + std::to_string(c.kind));
    NewSequence(EditRate{30, 1}, 1, 0, false);
    NLMediaObject* tape = Tape("Same");
    Clip(1, 1, tape, 1000, 100);
    Transition(1, 1, 20, 10, "Dissolve");
    Clip(1, 1, tape, 2000, 100);
    NLEDLOptions o = Video();
    o.bRoll = 1;
    o.formatKind = c.kind;
    const std::string dir = TempDir("atomic");
    std::set<std::string> names = {"list.edl", "list B-Roll.edl"};
    if (c.kind >= kEdlSony) names.insert("list (Text).EDL");
    for (const std::string& name : names)
      if (name != c.blocked) std::ofstream(dir + "/" + name) << "old " << name;
    ASSERT_EQ(mkdir((dir + "/" + c.blocked).c_str(), 0755), 0);
    auto writer = EDLDialogState::MakeWriter(&document, o, false);
    EXPECT_EQ(FailureOf([&] { writer->ExportEDL(dir + "/list.edl"); }), kErrFileAccess);
    EXPECT_EQ(FilesIn(dir), names);
    for (const std::string& name : names)
      if (name != c.blocked) {
        EXPECT_EQ(ReadFile(dir + "/" + name), "old " + name);
      }
    // Unblocked, the same export replaces them all.
    ASSERT_EQ(rmdir((dir + "/" + c.blocked).c_str()), 0);
    writer->ExportEDL(dir + "/list.edl");
    EXPECT_EQ(FilesIn(dir), names);
    for (const std::string& name : names)
      EXPECT_EQ(ReadFile(dir + "/" + name).find("old"), std::string::npos) << name;
    Restart();
  }
}

// What a format cannot write is refused with an error that says why, and
// nothing is written: audio 3 and audio 4 together in a Sony list, which
// writes both alike, and more than 999 reels where reels are numbers.
TEST_F(ReadBackTest, ChoicesAFormatCannotCarryAreRefused) {
  NewSequence(EditRate{30, 1}, 1, 4, false);
  for (int i = 0; i < 1000; ++i) Clip(1, 1, Tape("R" + std::to_string(i)), 0, 1);
  for (int slot = 1; slot <= 4; ++slot) Clip(2, slot, Tape("S"), 0, 30);
  struct Case {
    int16_t kind;
    bool video, audio3, audio4;
    long error;
  };
  const Case cases[] = {
      {kEdlSony, false, true, true, kErrEDLSonyAudio34},
      {kEdlSonyFourChannels, false, true, true, kErrEDLSonyAudio34},
      {kEdlSonyFourChannels, false, false, true, 0},
      {kEdlGVG, false, true, true, 0},
      {kEdlCMXNames, false, true, true, 0},
      {kEdlCMXNumbers, true, false, false, kErrEDLTooManyReels},
      {kEdlSony, true, false, false, kErrEDLTooManyReels},
      {kEdlCMXNames, true, false, false, 0},
      {kEdlGVG, true, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.error));
    NLEDLOptions o;
    if (c.video) o.videoTrack = 1;
    o.audioTracks[0] = 1;
    if (c.audio3) o.audioTracks[2] = 3;
    if (c.audio4) o.audioTracks[3] = 4;
    o.formatKind = c.kind;
    EXPECT_EQ(EdlAudioChannelsDistinct(o), c.error != kErrEDLSonyAudio34);
    const std::string dir = TempDir("refused");
    auto writer = EDLDialogState::MakeWriter(&document, o, false);
    EXPECT_EQ(FailureOf([&] { writer->ExportEDL(dir + "/list.edl"); }), c.error);
    EXPECT_EQ(FilesIn(dir).empty(), c.error != 0);
  }
}

}  // namespace
}  // namespace edltest
