// Lists of every format, built from sequences edited through the model and
// the composition editor, read back by their columns as another program
// reads them: transitions from black, speed beside transitions, black and
// reel names, event numbers past the column, hostile names, frame code
// modes, zero-length clips, transitions into the head of a tape, failed
// exports, and the choices a format cannot carry.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <iostream>
#include <set>

#include "EdlTestSupport.h"
#include "ListColumns.h"
#include "StrictCMXReader.h"
#include "edl/NLSonyEDL.h"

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
  ReadBack Write(NLEDLOptions o, int16_t kind, const std::string& name, int fps = 30,
                 bool pal = false) {
    dir_ = TempDir(name + "-" + std::to_string(kind));
    o.formatKind = kind;
    writer_ = EDLDialogState::MakeWriter(&document, o, pal);
    writer_->ExportEDL(dir_ + "/list.edl");
    text_ = ReadFile(kind >= kEdlSony ? dir_ + "/list (Text).EDL" : dir_ + "/list.edl");
    return ReadList(text_, kind, fps, pal);
  }
  // Frames of a label at the rate, in the mode.
  static int32_t At(const char* label, int fps, bool drop) {
    unsigned char text[16];
    text[0] = uint8_t(std::strlen(label));
    std::memcpy(text + 1, label, text[0]);
    long frames = 0;
    ParseTimecode(&frames, text, short(fps), drop);
    return int32_t(frames);
  }
  // The separator a format writes before the frames.
  static char Separator(int16_t kind, bool drop, bool pal) {
    if (kind <= kEdlCMXNames || pal) return ':';
    if (kind == kEdlGVG) return drop ? ';' : ':';
    return drop ? ',' : '.';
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
      // A tape whose name is a reel name as it stands keeps it; one whose
      // name becomes that only once changed gives way, whichever comes first.
      {{"tape 1", "TAPE_1"}, {1, 1, 1, 0, 0}},
      {{"abc", "ABC"}, {1, 1, 1, 0, 0}},
      {{"ABC", "abc"}, {1, 1, 1, 0, 0}},
      {{"caf\xC3\xA9", "CAFE"}, {1, 1, 1, 0, 0}},
      {{"a b", "A_B"}, {1, 1, 1, 0, 0}},
      {{"/beach.dv", "/beach.mov"}, {2, 2, 2, 0, 0}},
      // A made-up name is never another tape's own.
      {{"Interview_A", "Interview_B", "INTERVI1"}, {2, 2, 3, 0, 0}},
      {{"Interview_A", "Interview_B", "INTERVI1", "INTERVI2"}, {2, 2, 4, 0, 0}},
      // Names readers take for black, bars or an auxiliary source.
      {{"Black", "bars", "AUX", "Bl"}, {4, 4, 4, 0, 0}},
  };
  const std::set<std::string> kept = {"BL", "AX", "BLK", "BLACK", "BARS", "AUX"};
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
        const size_t width = kind == kEdlGVG ? 6u : 8u;
        EXPECT_LE(name.size(), width);
        EXPECT_FALSE(kept.count(name)) << name;
        // A tape whose name is a reel name as it stands keeps it.
        if (c.tapes[i][0] != '/' && MakeReelName(EdlPlainText(c.tapes[i])) == c.tapes[i] &&
            c.tapes[i].size() <= width && !kept.count(c.tapes[i]) && kind <= kEdlGVG) {
          EXPECT_EQ(name, c.tapes[i]);
        }
        // So does one whose name the column holds once made a reel name,
        // when no other source has that name.
        const std::string own = MakeReelName(EdlPlainText(c.tapes[i]));
        if (c.tapes[i][0] != '/' && own.size() <= width && !kept.count(own) && kind <= kEdlGVG &&
            std::count_if(c.tapes.begin(), c.tapes.end(),
                          [&](const std::string& t) { return MakeReelName(EdlPlainText(t)) == own; }) == 1) {
          EXPECT_EQ(name, own);
        }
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

// Every writer counts at the sequence's own rate and in its mode: a clip
// from one hour and twelve seconds into its tape is listed there, a
// dissolve of 25 frames as 25, the record times from one hour, and a CMX
// list names its frame code mode in PAL as well.
TEST_F(ReadBackTest, EveryWriterCountsAtTheSequencesRate) {
  struct Case {
    EditRate rate;
    int fps;
    bool drop, pal;
  };
  const Case cases[] = {{{25, 1}, 25, false, true},
                        {{2997, 100}, 30, true, false},
                        {{2997, 100}, 30, false, false},
                        {{30000, 1001}, 30, true, false},
                        {{24000, 1001}, 24, false, false}};
  for (const Case& c : cases)
    for (int16_t kind : kKinds) {
      SCOPED_TRACE(std::to_string(c.rate.numerator) + (c.drop ? " drop " : " ") +
                   std::to_string(kind));
      NewSequence(c.rate, 1, 0, c.drop);
      const char* sourceLabel = c.drop ? "01:00:12;00" : "01:00:12:00";
      Clip(1, 1, Tape("A", c.drop), At(sourceLabel, c.fps, c.drop), 4 * c.fps);
      Transition(1, 1, 25, 12, "Dissolve");
      Clip(1, 1, Tape("B", c.drop), At(sourceLabel, c.fps, c.drop) + 1000, 4 * c.fps);
      NLEDLOptions o = Video();
      o.recordStart = At(c.drop ? "01:00:00;00" : "01:00:00:00", c.fps, c.drop);
      const ReadBack list = Write(o, kind, "rates", c.fps, c.pal);
      const auto v = OnChannel(list, "V");
      ASSERT_EQ(v.size(), 3u);
      const char sep = Separator(kind, c.drop, c.pal);
      EXPECT_EQ(v[0].labels[0], std::string("01:00:12") + sep + "00");
      EXPECT_EQ(v[0].labels[2], std::string("01:00:00") + sep + "00");
      EXPECT_EQ(v[2].transition, 25);
      ExpectContiguous(v, o.recordStart);
      EXPECT_EQ(v[2].times[3], o.recordStart + Row(1, 1)->GetLength().count);
      if (kind <= kEdlCMXNames) {
        EXPECT_EQ(list.lines[1], c.drop ? "FCM: DROP FRAME" : "FCM: NON-DROP FRAME");
      }
      Restart();
    }
}

// Times past midnight go on from 00:00:00, as a tape's clock does.
TEST_F(ReadBackTest, TimesPastMidnightWrapToHourZero) {
  for (bool drop : {false, true})
    for (int16_t kind : kKinds) {
      SCOPED_TRACE(std::to_string(drop) + " " + std::to_string(kind));
      NewSequence(drop ? EditRate{2997, 100} : EditRate{30, 1}, 1, 0, drop);
      Clip(1, 1, Tape("A", drop), At(drop ? "23:59:30;00" : "23:59:30:00", 30, drop), 60);
      NLEDLOptions o = Video();
      o.recordStart = At(drop ? "23:59:59;00" : "23:59:59:00", 30, drop);
      const auto v = OnChannel(Write(o, kind, "midnight"), "V");
      ASSERT_EQ(v.size(), 1u);
      const char sep = Separator(kind, drop, false);
      EXPECT_EQ(v[0].labels[2], std::string("23:59:59") + sep + "00");
      EXPECT_EQ(v[0].labels[3], std::string("00:00:01") + sep + "00");
      Restart();
    }
}

// A transition longer than the format's field is refused with an error
// that says why, and nothing is written; one that fits keeps the columns.
TEST_F(ReadBackTest, TransitionsLongerThanTheirFieldAreRefused) {
  struct Case {
    int32_t length;
    bool fits[5];  // per kind of kKinds
  };
  const Case cases[] = {{999, {true, true, true, true, true}},
                        {1000, {false, false, false, true, true}},
                        {1200, {false, false, false, true, true}},
                        {2999, {false, false, false, true, true}},
                        {3000, {false, false, false, false, false}}};
  for (const Case& c : cases)
    for (size_t k = 0; k < 5; ++k) {
      SCOPED_TRACE(std::to_string(c.length) + " " + std::to_string(kKinds[k]));
      NewSequence(EditRate{30, 1}, 1, 0, false);
      Clip(1, 1, Tape("A"), 10000, 4000);
      Transition(1, 1, c.length, c.length / 2, "Dissolve");
      Clip(1, 1, Tape("B"), 20000, 4000);
      if (c.fits[k]) {
        const auto v = OnChannel(Write(Video(), kKinds[k], "long"), "V");
        ASSERT_EQ(v.size(), 3u);
        EXPECT_EQ(v[2].transition, c.length);
        ExpectContiguous(v, 0);
      } else {
        const std::string dir = TempDir("long-refused");
        NLEDLOptions o = Video();
        o.formatKind = kKinds[k];
        auto writer = EDLDialogState::MakeWriter(&document, o, false);
        EXPECT_EQ(FailureOf([&] { writer->ExportEDL(dir + "/list.edl"); }),
                  kErrEDLTransitionTooLong);
        EXPECT_TRUE(FilesIn(dir).empty());
      }
      Restart();
    }
}

// A format that cannot mark a speed lists the clip as a cut and the export
// says so; a CMX list marks it on a line of its own.
TEST_F(ReadBackTest, SpeedChangesAreMarkedOrReportedAsCuts) {
  for (int16_t kind : kKinds) {
    SCOPED_TRACE(kind);
    NewSequence(EditRate{30, 1}, 1, 0, false);
    Clip(1, 1, Tape("A"), 0, 30);
    SpeedClip(1, 1, Tape("B"), 1000, 100, 2.0f);
    const ReadBack list = Write(Video(), kind, "speed-report");
    const auto v = OnChannel(list, "V");
    ASSERT_EQ(v.size(), 2u);
    const bool marked = kind <= kEdlCMXNames;
    EXPECT_EQ(std::any_of(v[1].notes.begin(), v[1].notes.end(),
                          [](const std::string& note) { return note.rfind("M2   ", 0) == 0; }),
              marked);
    const auto& cuts = writer_->GetSpeedsAsCuts();
    ASSERT_EQ(cuts.size(), marked ? 0u : 1u);
    if (!marked) {
      EXPECT_EQ(cuts[0].recordIn, 30);
      EXPECT_EQ(cuts[0].speed, 2.0f);
    }
    Restart();
  }
}

// CMX 3600 lists as a strict reader written apart from the program reads
// them (StrictCMXReader.h), and as the outside reader itself does where it
// is installed: a list without events, and one with black, a dissolve and
// a speed change, at 30 and 25 frames a second.
TEST_F(ReadBackTest, CMXListsReadWithAnOutsideReader) {
  const bool outside = std::system("python3 -c 'import opentimelineio' >/dev/null 2>&1") == 0;
  if (!outside) std::cout << "[  NOTE    ] no outside CMX 3600 reader installed: the strict one reads\n";
  const char* script =
      "import sys, opentimelineio as otio\n"
      "t = otio.adapters.read_from_file(sys.argv[1], adapter_name='cmx_3600', "
      "rate=float(sys.argv[2]))\n"
      "clips = t.find_clips() if hasattr(t, 'find_clips') else t.each_clip()\n"
      "print(len(list(clips)))\n";
  for (int fps : {30, 25})
    for (bool empty : {true, false})
      for (int16_t kind : {kEdlCMXNumbers, kEdlCMXNames}) {
        SCOPED_TRACE(std::to_string(fps) + " " + std::to_string(empty) + " " + std::to_string(kind));
        NewSequence(EditRate{fps, 1}, 1, 0, false);
        Clip(1, 1, Tape("A"), 1000, 90);
        Gap(1, 1, 30);
        Clip(1, 1, Tape("B"), 2000, 90);
        Transition(1, 1, 20, 10, "Dissolve");
        SpeedClip(1, 1, Tape("A"), 5000, 100, 2.0f);
        NLEDLOptions o = empty ? NLEDLOptions{} : Video();
        const ReadBack list = Write(o, kind, "outside", fps, fps == 25);
        EXPECT_EQ(list.events.empty(), empty);
        const StrictRead strict = ReadStrictCMX(text_, fps);
        EXPECT_EQ(strict.error, "");
        EXPECT_EQ(strict.clips, empty ? 0 : 4);
        if (outside) {
          std::ofstream(dir_ + "/read.py") << script;
          const std::string command = "python3 '" + dir_ + "/read.py' '" + dir_ + "/list.edl' " +
                                      std::to_string(fps) + " > '" + dir_ + "/clips' 2>&1";
          EXPECT_EQ(std::system(command.c_str()), 0) << ReadFile(dir_ + "/clips");
          const int clips = std::atoi(ReadFile(dir_ + "/clips").c_str());
          EXPECT_EQ(clips, strict.clips) << ReadFile(dir_ + "/clips");
        }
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
// record times are written in the sequence's mode (a sequence that starts
// at one hour starts at 01:00:00 in every list), a source in the other mode
// is announced by a mode line of its own, black never switches the mode,
// and no mode line follows another.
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
      // The list's mode line is the second; a mode line for the sources may
      // follow it at once.
      for (size_t i = 2; i < list.lines.size(); ++i)
        if (list.lines[i].rfind("FCM:", 0) == 0) {
          if (i > 2) {
            EXPECT_NE(list.lines[i - 1].rfind("FCM:", 0), 0u) << i;
          }
          ASSERT_LT(i + 1, list.lines.size());
          EXPECT_EQ(list.lines[i + 1].find(" BL "), std::string::npos) << list.lines[i + 1];
        }
      const char separator = kind <= kEdlCMXNames ? ':'
                             : kind == kEdlGVG    ? (c.sequence ? ';' : ':')
                                                  : (c.sequence ? ',' : '.');
      EXPECT_EQ(v[0].labels[2], std::string("01:00:00") + separator + "00");
      if (kind <= kEdlCMXNames) {
        EXPECT_EQ(list.lines[1], c.sequence ? "FCM: DROP FRAME" : "FCM: NON-DROP FRAME");
        EXPECT_EQ(list.modeLines, 1 + (c.first != c.sequence) + 2 * (c.first != c.second));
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

// A transition longer than the clip it leaves or enters plays beside that
// clip in the timeline, on the tape beyond the clip's end or before its
// start: every list writes what the timeline plays, each source running
// forward as long as its record range at the clip's speed, and the strict
// reader takes the CMX lists.
// The editor's commands keep a transition within its clips, but a stored
// project may hold a longer one, read back as written: here the clips get
// their speeds through the editor first, and the transition goes in between
// them by the model afterwards, as a project read back has it.
TEST_F(ReadBackTest, TransitionsLongerThanTheirClipsListWhatTheTimelinePlays) {
  struct Case {
    int32_t outgoing, incoming;  // source frames of the clips
    float outSpeed, inSpeed;
    long transitionIn, sourceIn;  // where the transition line starts, record and source
  };
  const Case cases[] = {
      // The default one-second dissolve after a clip of 10 frames.
      {10, 90, 1, 1, 10, 1985},
      {90, 10, 1, 1, 75, 1970},
      {10, 10, 1, 1, 10, 1970},
      {20, 90, 2, 1, 10, 1985},
      {90, 5, 1, 0.5f, 75, 1985},
  };
  for (const Case& c : cases)
    for (int16_t kind : kKinds) {
      SCOPED_TRACE(std::to_string(c.outgoing) + " " + std::to_string(c.incoming) + " " +
                   std::to_string(c.outSpeed) + " " + std::to_string(c.inSpeed) + " " +
                   std::to_string(kind));
      NewSequence(EditRate{30, 1}, 1, 0, false);
      NLComponent* outgoing = SpeedClip(1, 1, Tape("A"), 1000, c.outgoing, c.outSpeed);
      SpeedClip(1, 1, Tape("B"), 2000, c.incoming, c.inSpeed);
      NLTransition* t = Transition(1, 1, 30, 15, "Dissolve", outgoing);
      int32_t start = 0, end = 0;
      Row(1, 1)->GetExtent(t, &start, &end);
      const auto v = OnChannel(Write(Video(), kind, "longer"), "V");
      ASSERT_EQ(v.size(), 3u);
      ExpectContiguous(v, 0);
      EXPECT_EQ(v.back().times[3], Row(1, 1)->GetLength().count);
      const float speeds[] = {c.outSpeed, c.outSpeed, c.inSpeed};
      for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(v[i].times[1], v[i].times[0]);
        EXPECT_EQ(v[i].times[1] - v[i].times[0], long((v[i].times[3] - v[i].times[2]) * speeds[i]));
      }
      EXPECT_EQ(v[2].times[2], start);
      EXPECT_EQ(v[2].times[2], c.transitionIn);
      EXPECT_EQ(v[2].times[0], c.sourceIn);
      EXPECT_EQ(v[2].transition, 30);
      if (kind <= kEdlCMXNames) {
        EXPECT_EQ(ReadStrictCMX(text_, 30).error, "");
      }
      Restart();
    }
}

// When any file of an export cannot be replaced, every file keeps what it
// held: the Sony list and its plain copy, and the B-roll list, change
// together or not at all, and nothing else is left in the folder. A chosen
// name that is a symbolic link stays one, and the file it points to is the
// one that changes.
TEST_F(ReadBackTest, AFailedExportLeavesEveryFileAsItWas) {
  struct Case {
    int16_t kind;
    const char* blocked;
    bool link;  // the chosen name links to a file in another folder
  };
  const Case cases[] = {{kEdlSony, "list.edl", false},
                        {kEdlSony, "list (Text).EDL", false},
                        {kEdlSonyFourChannels, "list B-Roll.edl", false},
                        {kEdlCMXNames, "list.edl", false},
                        {kEdlCMXNumbers, "list B-Roll.edl", false},
                        {kEdlGVG, "list B-Roll.edl", false},
                        {kEdlCMXNames, "list B-Roll.edl", true},
                        {kEdlSony, "list (Text).EDL", true},
                        {kEdlGVG, "list B-Roll.edl", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.blocked) + " " + std::to_string(c.kind) + " " +
                 std::to_string(c.link));
    NewSequence(EditRate{30, 1}, 1, 0, false);
    NLMediaObject* tape = Tape("Same");
    Clip(1, 1, tape, 1000, 100);
    Transition(1, 1, 20, 10, "Dissolve");
    Clip(1, 1, tape, 2000, 100);
    NLEDLOptions o = Video();
    o.bRoll = 1;
    o.formatKind = c.kind;
    const std::string dir = TempDir("atomic");
    const std::string elsewhere = TempDir("atomic-target");
    std::set<std::string> names = {"list.edl", "list B-Roll.edl"};
    if (c.kind >= kEdlSony) names.insert("list (Text).EDL");
    for (const std::string& name : names)
      if (name != c.blocked) std::ofstream(dir + "/" + name) << "old " << name;
    // What the chosen name holds: the file itself, or the file it links to.
    std::string chosen = dir + "/list.edl";
    if (c.link) {
      ASSERT_EQ(rename(chosen.c_str(), (elsewhere + "/real.edl").c_str()), 0);
      ASSERT_EQ(symlink("../edl-atomic-target/real.edl", chosen.c_str()), 0);
      chosen = elsewhere + "/real.edl";
    }
    auto holds = [&](const std::string& name) {
      return ReadFile(name == "list.edl" ? chosen : dir + "/" + name);
    };
    auto isLink = [&] {
      struct stat info;
      return lstat((dir + "/list.edl").c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    };
    ASSERT_EQ(mkdir((dir + "/" + c.blocked).c_str(), 0755), 0);
    auto writer = EDLDialogState::MakeWriter(&document, o, false);
    EXPECT_EQ(FailureOf([&] { writer->ExportEDL(dir + "/list.edl"); }), kErrFileAccess);
    EXPECT_EQ(FilesIn(dir), names);
    EXPECT_EQ(isLink(), c.link);
    for (const std::string& name : names)
      if (name != c.blocked) {
        EXPECT_EQ(holds(name), "old " + name);
      }
    // Unblocked, the same export replaces them all.
    ASSERT_EQ(rmdir((dir + "/" + c.blocked).c_str()), 0);
    writer->ExportEDL(dir + "/list.edl");
    EXPECT_EQ(FilesIn(dir), names);
    EXPECT_EQ(isLink(), c.link);
    for (const std::string& name : names) EXPECT_EQ(holds(name).find("old"), std::string::npos) << name;
    if (c.link) {
      EXPECT_EQ(FilesIn(elsewhere), std::set<std::string>{"real.edl"});
    }
    Restart();
  }
}

// An export killed between the renames of its files leaves a record that
// says so; the next export into the folder first completes it, so that
// every file of the killed export holds its new text.
TEST_F(ReadBackTest, AnExportKilledBetweenItsRenamesIsCompletedByTheNext) {
  for (int16_t kind : {kEdlSony, kEdlCMXNames}) {
    SCOPED_TRACE(kind);
    NewSequence(EditRate{30, 1}, 1, 0, false);
    NLMediaObject* tape = Tape("Same");
    Clip(1, 1, tape, 1000, 100);
    Transition(1, 1, 20, 10, "Dissolve");
    Clip(1, 1, tape, 2000, 100);
    NLEDLOptions o = Video();
    o.bRoll = 1;
    o.formatKind = kind;
    const std::string dir = TempDir("killed");
    std::set<std::string> names = {"list.edl", "list B-Roll.edl"};
    if (kind >= kEdlSony) names.insert("list (Text).EDL");
    for (const std::string& name : names) std::ofstream(dir + "/" + name) << "old " << name;
    auto writer = EDLDialogState::MakeWriter(&document, o, false);
    EXPECT_EXIT(
        {
          SetEdlRenameHookForTests([](size_t renamed) {
            if (renamed == 1) _exit(9);
          });
          writer->ExportEDL(dir + "/list.edl");
        },
        ::testing::ExitedWithCode(9), "");
    int old = 0;
    for (const std::string& name : names) old += ReadFile(dir + "/" + name).rfind("old", 0) == 0;
    EXPECT_EQ(old, int(names.size()) - 1);
    EXPECT_GT(FilesIn(dir).size(), names.size());  // the record of the unfinished export

    // Another list into the folder finishes the killed export first.
    NLEDLOptions other = Video();
    other.formatKind = kEdlGVG;
    EDLDialogState::MakeWriter(&document, other, false)->ExportEDL(dir + "/other.edl");
    names.insert("other.edl");
    EXPECT_EQ(FilesIn(dir), names);
    for (const std::string& name : names) EXPECT_EQ(ReadFile(dir + "/" + name).find("old"), std::string::npos) << name;
    if (kind >= kEdlSony) {
      EXPECT_EQ(ReadFile(dir + "/list.edl"), WithEvenParity(ReadFile(dir + "/list (Text).EDL")));
    }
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
