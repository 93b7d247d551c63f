// The builder over sequences made through the model and the editor, and
// the files each export leaves: channels by the user's choice, transitions
// that keep every frame, rates, parity, where the files go, and failures.
#include <dirent.h>
#include <unistd.h>

#include <bit>
#include <set>

#include "EdlTestSupport.h"
#include "support/ForeignFiles.h"
#include "edl/NLCMXEDL.h"
#include "edl/NLGVG4EDL.h"
#include "edl/NLSonyEDL.h"
#include "model/NLQTFilter.h"

// In a file of its own: the movie layer's names clash with the model's.
int RegisterBuiltHostEffects();

namespace edltest {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

class ListExport : public SequenceFixture {
 protected:
  std::vector<NLEdlEventRecord> Build(const NLEDLOptions& o) {
    NLCMXEDL builder(&document, o, false);
    NLEdlEventList list;
    builder.BuildEvents(&list);
    std::vector<NLEdlEventRecord> records(size_t(list.Count()));
    for (int32_t n = 1; n <= list.Count(); ++n) list.Get(n)->GetAll(&records[size_t(n - 1)]);
    return records;
  }
};

// The user's audio 1 and 2 may be any tracks: the list names the channels
// A1 and A2, whatever the tracks' places.
TEST_F(ListExport, AudioChannelsFollowTheUsersChoiceNotTheTrackPlace) {
  NewSequence(EditRate{30, 1}, 1, 6, false);
  Clip(2, 3, Tape("T3"), 0, 30);
  Clip(2, 6, Tape("T6"), 0, 30);
  NLEDLOptions o;
  o.audioTracks[0] = 3;
  o.audioTracks[1] = 6;
  o.audioTracks[3] = 5;  // an empty track on audio 4
  struct Case {
    int16_t kind;
    std::vector<std::string> lines;  // the two event lines, to the edit type
  };
  const Case cases[] = {
      {kEdlCMXNames, {"001  T3       A     C", "002  T6       A2    C"}},
      {kEdlGVG, {"0001  T3     A1     C", "0002  T6     A2     C"}},
      {kEdlSony, {"001 001  A1   C", "002 002    A2 C"}},
  };
  for (const Case& c : cases) {
    const std::string dir = TempDir("channels");
    std::string text = Export(o, c.kind, false, dir + "/l.edl");
    if (c.kind == kEdlSony) text = ReadFile(dir + "/l (Text).EDL");
    std::vector<std::string> found;
    for (const std::string& line : Lines(text))
      if (line.size() > 20 && (line.rfind("00", 0) == 0 || line.rfind("\x0f"
                                                                      "00",
                                                                      0) == 0))
        found.push_back(line.substr(line[0] == '\x0f' ? 1 : 0, c.lines[0].size()));
    EXPECT_EQ(found, c.lines) << c.kind;
  }
}

// Whatever a transition's length and cut point, the picture's events cover
// the sequence without a gap or an overlap, and each source range is as
// long as its record range.
TEST_F(ListExport, TransitionsOfAnyLengthKeepEveryFrame) {
  struct Case {
    const char* layout;  // what precedes and follows the transition
    int32_t length, cut;
  };
  const Case cases[] = {
      {"clip-clip", 3, 1},   {"clip-clip", 5, 2},   {"clip-clip", 7, 4}, {"clip-clip", 31, 15},
      {"clip-clip", 9, 0},   {"clip-clip", 9, 9},   {"start", 11, 0},    {"end", 11, 11},
      {"black-clip", 13, 6}, {"clip-black", 13, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " " + std::to_string(c.length) + "/" +
                 std::to_string(c.cut));
    NewSequence(EditRate{30, 1}, 1, 0, false);
    NLMediaObject* tape = Tape("T");
    const std::string layout = c.layout;
    if (layout.rfind("clip", 0) == 0) Clip(1, 1, tape, 400, 100);
    if (layout.rfind("black", 0) == 0) Gap(1, 1, 100);
    Transition(1, 1, c.length, c.cut, "Dissolve");
    if (layout.find("-clip") != std::string::npos || layout == "start") Clip(1, 1, tape, 900, 60);
    if (layout.find("-black") != std::string::npos) Gap(1, 1, 60);
    const int32_t total = Row(1, 1)->GetLength().count;
    NLEDLOptions o;
    o.videoTrack = 1;
    auto records = Build(o);
    int32_t at = 0, transitions = 0;
    for (const NLEdlEventRecord& r : records) {
      if (ClassifyEdlRecord(r) == kEdlClassNoSource) {
        EXPECT_EQ(r.recordIn, at);
        continue;
      }
      EXPECT_EQ(r.recordIn, at);
      EXPECT_EQ(r.sourceOut - r.sourceIn, r.recordOut - r.recordIn);
      if (ClassifyEdlRecord(r) == kEdlClassTransition) {
        ++transitions;
        EXPECT_EQ(r.transitionLength, c.length);
        EXPECT_STREQ(r.editType, "D");
      }
      at = r.recordOut;
    }
    EXPECT_EQ(at, total);
    EXPECT_EQ(transitions, 1);
    // And it is written.
    const std::string text = Export(o, kEdlCMXNames, false, TempDir("odd") + "/l.edl");
    char column[16];
    std::snprintf(column, sizeof column, "D    %03d", c.length);
    EXPECT_NE(text.find(column), std::string::npos);
    TearDown();
    SetUp();
  }
}

// The list calls a transition a dissolve by what it is: the plug-in
// dissolves by name, the host's cross dissolve by its effect type under
// whatever name it is listed; every other transition is a wipe.
TEST_F(ListExport, HostCrossDissolvesAreDissolvesAndOtherHostTransitionsWipes) {
  ASSERT_GT(RegisterBuiltHostEffects(), 0);
  struct Case {
    const char* name;
    uint32_t hostType;  // 0: a plug-in transition
    const char* type;
  };
  const Case cases[] = {{"Dissolve", 0, "D"},
                        {"Cross Dissolve", FOUR_CHAR("dslv"), "D"},
                        {"Dissolve Renamed", FOUR_CHAR("dslv"), "D"},
                        {"Edge Wipe", FOUR_CHAR("wipe"), "W001"},
                        {"Cross Dissolve", 0, "W001"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewSequence(EditRate{30, 1}, 1, 0, false);
    NLMediaObject* tape = Tape("T");
    NLComponent* out = Clip(1, 1, tape, 400, 100);
    if (c.hostType == 0) {
      Transition(1, 1, 10, 5, c.name);
    } else {
      auto t = std::make_unique<NLQTTransition>(nullptr, c.name, 0, c.hostType, 10, out, nullptr);
      t->SetEditRate(EditRate{30, 1});
      t->SetCutPoint(5);
      Append(1, 1, std::move(t));
    }
    Clip(1, 1, tape, 900, 60);
    NLEDLOptions o;
    o.videoTrack = 1;
    std::string types;
    for (const NLEdlEventRecord& r : Build(o))
      if (ClassifyEdlRecord(r) == kEdlClassTransition) types += r.editType;
    EXPECT_EQ(types, c.type);
  }
}

// A transition into a clip that starts at the head of its tape reaches
// back before the tape: the list starts the source at the tape's first
// frame and never writes a negative timecode.
TEST_F(ListExport, NoSourceTimecodeIsNegative) {
  NewSequence(EditRate{30, 1}, 1, 0, false);
  NLMediaObject* tape = Tape("T");
  Clip(1, 1, tape, 200, 100);
  Transition(1, 1, 21, 10, "Dissolve");
  Clip(1, 1, tape, 3, 100);
  NLEDLOptions o;
  o.videoTrack = 1;
  o.bRoll = 1;
  auto records = Build(o);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2].sourceIn, 0);
  EXPECT_EQ(records[2].sourceOut, 3 + 100);  // the end of the incoming clip
  for (int16_t kind : {kEdlCMXNames, kEdlGVG, kEdlSony}) {
    const std::string dir = TempDir("negative");
    Export(o, kind, false, dir + "/l.edl");
    for (const std::string& name : FilesIn(dir))
      EXPECT_EQ(ReadFile(dir + "/" + name).find("-0"), std::string::npos) << name;
  }
}

TEST_F(ListExport, RatesCountWholeFramesASecond) {
  struct Case {
    EditRate rate;
    int16_t fps;
  };
  const Case cases[] = {{{2997, 100}, 30}, {{25, 1}, 25}, {{30, 1}, 30}, {{600, 24}, 25}};
  for (const Case& c : cases) {
    NewSequence(c.rate, 1, 0, false);
    NLGVG4EDL writer(&document, NLEDLOptions{}, false);
    writer.ExportEDL(TempDir("rates") + "/l.edl");
    EXPECT_EQ(writer.GetFrameRate(), c.fps) << c.rate.numerator;
  }
}

// A list without events is one that readers accept: its title and frame
// code mode (in PAL as well), and no reel table without reels.
TEST_F(ListExport, NoTracksChosenWritesTheFramingAlone) {
  NewSequence(EditRate{30, 1}, 1, 2, false);
  Clip(1, 1, Tape("T"), 0, 30);
  NLEDLOptions o;
  // Other programs' files beside the list stay as they are.
  const std::string dir = TempDir("empty");
  const testsupport::ForeignFiles foreign(dir);
  CopyEdlText(o.title, sizeof o.title, "Empty");
  for (int16_t kind : {kEdlCMXNumbers, kEdlCMXNames})
    for (bool pal : {false, true}) {
      EXPECT_EQ(Export(o, kind, pal, dir + "/l.edl"),
                "TITLE: Empty          NORDIX EDIT VERSION 1.0.0 1\r\nFCM: NON-DROP FRAME\r\n")
          << kind << pal;
    }
  EXPECT_EQ(foreign.Missing(), "");
}

// The chosen file holds the text with even parity; the plain copy beside it
// holds the same text, every line ended by CR, LF and 0x0F; the B-roll list
// goes beside them too, and the current folder receives nothing.
TEST_F(ListExport, SonyFilesGoBesideTheChosenFileWithParityAndLineEnds) {
  NewSequence(EditRate{30, 1}, 1, 0, false);
  NLMediaObject* tape = Tape("Same");
  Clip(1, 1, tape, 1000, 100);
  Transition(1, 1, 45, 20, "Dissolve");
  Clip(1, 1, tape, 2000, 100);
  NLEDLOptions o;
  o.videoTrack = 1;
  o.bRoll = 1;
  const std::string dir = TempDir("sony");
  const std::string cwd = TempDir("sony-cwd");
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  const std::string parity = Export(o, kEdlSony, false, dir + "/Cut.EDL");
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_TRUE(FilesIn(cwd).empty());
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"Cut.EDL", "Cut (Text).EDL", "Cut B-Roll.edl"}));

  const std::string plain = ReadFile(dir + "/Cut (Text).EDL");
  ASSERT_EQ(parity.size(), plain.size());
  for (size_t i = 0; i < parity.size(); ++i) {
    const unsigned char p = static_cast<unsigned char>(parity[i]);
    ASSERT_EQ(std::popcount(unsigned(p)) % 2, 0) << i;
    ASSERT_EQ(p & 0x7F, static_cast<unsigned char>(plain[i]) & 0x7F) << i;
  }
  EXPECT_EQ(WithEvenParity("AC\r\n\x0f\xAA"), "A\xC3\x8D\n\x0f\xAA");
  for (size_t at = plain.find('\n'); at != std::string::npos; at = plain.find('\n', at + 1)) {
    ASSERT_GT(at, 0u);
    EXPECT_EQ(plain[at - 1], '\r') << at;
    ASSERT_LT(at + 1, plain.size());
    EXPECT_EQ(plain[at + 1], '\x0f') << at;
  }
  // 45 frames at 30 a second.
  EXPECT_NE(plain.find(" D  0     01:15 "), std::string::npos);

  // A title that fills its field keeps to it when the B-roll list's name is
  // added.
  const std::string full(63, 'T');
  CopyEdlText(o.title, sizeof o.title, full.c_str());
  Export(o, kEdlCMXNames, false, dir + "/Long.edl");
  EXPECT_EQ(ReadFile(dir + "/Long B-Roll.edl").rfind("TITLE: " + full + "          NORDIX", 0), 0u);
}

TEST_F(ListExport, SonyTransitionLengthsKeepTheirMinutes) {
  struct Case {
    int32_t frames;
    const char* text;
  };
  const Case cases[] = {{45, "01:15"}, {1800, "60:00"}, {1850, "61:20"}, {5, "00:05"}};
  for (const Case& c : cases) {
    NLEdlEventList list;
    NLEdlEventRecord r;
    std::strcpy(r.reelName, "R");
    std::strcpy(r.editType, "W001");
    r.channelKind = kEdlVideo;
    r.transitionLength = c.frames;
    r.sourceOut = r.recordOut = c.frames;
    list.Append(std::make_unique<NLEdlEvent>(0, 1, r));
    NLSonyEDL writer(nullptr, NLEDLOptions{}, false);
    std::string text;
    writer.Export(list, &text);
    EXPECT_NE(text.find(std::string("001 001 V     W  0001  ") + c.text + " 00:00:00.00"),
              std::string::npos)
        << c.frames;
  }
}

// Columns hold whatever the numbers: long lists and unknown channels keep
// every later field where it belongs.
TEST_F(ListExport, ColumnsHoldForLongListsAndOddChannels) {
  NLEdlEventList list;
  NLEdlEventRecord r;
  std::strcpy(r.reelName, "R");
  std::strcpy(r.editType, "C");
  r.sourceOut = r.recordOut = 10;
  r.channelKind = kEdlAudio;
  r.channel = 7;
  list.Append(std::make_unique<NLEdlEvent>(0, 1234, r));
  r.channelKind = kEdlVideo;
  list.Append(std::make_unique<NLEdlEvent>(0, 99999, r));
  NLEDLOptions o;
  o.formatKind = kEdlCMXNames;
  struct Writer {
    std::unique_ptr<NLEDL> edl;
    const char* first;  // the start of the two event lines
    const char* second;
  };
  Writer writers[] = {
      {std::make_unique<NLCMXEDL>(nullptr, o, false), "235  R        NONE  C        00:00:00:00",
       "099  R        V     C        00:00:00:00"},
      {std::make_unique<NLGVG4EDL>(nullptr, o, false), "1234  R             C        00:00:00:00",
       "0009  R      V      C        00:00:00:00"},
      {std::make_unique<NLSonyEDL>(nullptr, o, false), "235 001  A    C              00:00:00.00",
       "099 001 V     C              00:00:00.00"},
  };
  for (Writer& w : writers) {
    std::string text;
    w.edl->Export(list, &text);
    EXPECT_NE(text.find(w.first), std::string::npos) << text;
    EXPECT_NE(text.find(w.second), std::string::npos) << text;
  }
}

TEST_F(ListExport, AFileThatCannotBeWrittenFailsAndLeavesNothing) {
  NewSequence(EditRate{30, 1}, 1, 0, false);
  Clip(1, 1, Tape("T"), 0, 30);
  NLEDLOptions o;
  o.videoTrack = 1;
  const std::string dir = TempDir("fail");
  // No such folder; and a name taken by a folder, which the finished file
  // cannot replace.
  EXPECT_EQ(FailureOf([&] { Export(o, kEdlGVG, false, dir + "/missing/l.edl"); }), 3200);
  ASSERT_EQ(mkdir((dir + "/taken.edl").c_str(), 0755), 0);
  EXPECT_EQ(FailureOf([&] { Export(o, kEdlCMXNames, false, dir + "/taken.edl"); }), 3200);
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"taken.edl"}));
  EXPECT_TRUE(FilesIn(dir + "/taken.edl").empty());
  // An earlier list of that name stays whole until the new one is complete.
  std::ofstream(dir + "/old.edl") << "old list";
  Export(o, kEdlCMXNames, false, dir + "/old.edl");
  EXPECT_EQ(ReadFile(dir + "/old.edl").rfind("TITLE: ", 0), 0u);
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"taken.edl", "old.edl"}));
}

}  // namespace
}  // namespace edltest
