// The EDL options dialog without its window: defaults from the sequence,
// the format's effect on audio 3 and 4, the options OK fills, and OK with a
// file chooser that answers or cancels.
#include "EdlTestSupport.h"
#include "edl/NLSonyEDL.h"

namespace edltest {
namespace {

class FakeChooser : public EDLFileChooser {
 public:
  bool ChooseSaveFile(const std::string& extension, const std::string& filter,
                      std::string* chosen) override {
    ++asked;
    askedExtension = extension;
    askedFilter = filter;
    if (path.empty()) return false;
    *chosen = path;
    return true;
  }
  std::string path;  // empty: the user cancels
  int asked = 0;
  std::string askedExtension, askedFilter;
};

class EDLDialog : public SequenceFixture {};

// The record start is one hour as the sequence counts (a non-drop
// sequence's list starts at 01:00:00:00, not 00:59:56:12); the title is the
// project's name.
TEST_F(EDLDialog, DefaultsComeFromTheSequence) {
  struct Case {
    EditRate rate;
    bool sequenceDrop, pal;
    std::string project, title;
    int32_t recordStart;
    bool drop;
  };
  const Case cases[] = {{{2997, 100}, true, false, "/home/u/demo.mtq", "demo", 107892, true},
                        {{2997, 100}, false, false, "demo", "demo", 108000, false},
                        {{25, 1}, true, true, "/a.b/Cut 2.mtq", "Cut 2", 90000, false},
                        {{30, 1}, false, false, "", "Untitled", 108000, false}};
  for (const Case& c : cases) {
    NewSequence(c.rate, 2, 3, c.sequenceDrop);
    document.path = c.project;
    EDLDialogState state(&document, c.pal);
    EXPECT_EQ(state.recordStart, c.recordStart);
    EXPECT_EQ(state.dropFrame, c.drop);
    EXPECT_EQ(state.title, c.title);
    EXPECT_EQ(state.videoLabels, (std::vector<std::string>{"V1", "V2"}));
    EXPECT_EQ(state.audioLabels, (std::vector<std::string>{"A1", "A2", "A3"}));
    EXPECT_EQ(state.videoIndex, 1);
    EXPECT_EQ(state.audioIndex[0], 1);
    EXPECT_EQ(state.audioIndex[1], 2);
    EXPECT_EQ(state.audioIndex[2], 0);
    EXPECT_FALSE(state.AudioEnabled(2));
    EXPECT_EQ(state.formatKind, kEdlCMXNumbers);
  }
}

TEST_F(EDLDialog, TheFormatDecidesWhetherAudioThreeAndFourMayBeChosen) {
  NewSequence(EditRate{30, 1}, 1, 4, false);
  EDLDialogState state(&document, false);
  struct Step {
    int index;
    int16_t kind;
    bool enabled;
  };
  const Step steps[] = {{2, kEdlGVG, true},
                        {0, kEdlCMXNumbers, false},
                        {1, kEdlCMXNames, true},
                        {3, kEdlSony, false},
                        {4, kEdlSonyFourChannels, true},
                        {7, kEdlSonyFourChannels, true}};  // no such entry: nothing changes
  for (const Step& s : steps) {
    state.SelectFormat(s.index);
    EXPECT_EQ(state.formatKind, s.kind) << s.index;
    EXPECT_EQ(state.AudioEnabled(2), s.enabled) << s.index;
    EXPECT_EQ(state.AudioEnabled(3), s.enabled) << s.index;
    EXPECT_TRUE(state.AudioEnabled(0));
  }
}

TEST_F(EDLDialog, OptionsCarryTheChoices) {
  NewSequence(EditRate{30, 1}, 1, 4, false);
  EDLDialogState state(&document, false);
  state.videoIndex = 0;
  for (int& a : state.audioIndex) a = 0;
  NLEDLOptions o = state.FillOptions();
  EXPECT_EQ(o.videoTrack, -99);
  for (int16_t a : o.audioTracks) EXPECT_EQ(a, -199);
  struct Case {
    double typed;
    int32_t stored;
  };
  for (const Case& c : {Case{999.4, 999}, Case{1.6, 2}, Case{5000, 999}, Case{-3, 1}}) {
    state.firstEventNumber = c.typed;
    EXPECT_EQ(state.FillOptions().firstEventNumber, c.stored) << c.typed;
  }
  state.title = std::string(200, 't');
  state.videoIndex = 1;
  state.audioIndex[3] = 4;
  state.merge = state.bRoll = state.levelNotes = state.clipNameNotes = true;
  state.SelectFormat(2);
  o = state.FillOptions();
  EXPECT_EQ(std::strlen(o.title), 63u);
  EXPECT_EQ(o.videoTrack, 1);
  EXPECT_EQ(o.audioTracks[3], 4);
  EXPECT_EQ(o.formatKind, kEdlGVG);
  EXPECT_EQ(o.merge + o.bRoll + o.levelNotes + o.clipNameNotes, 4);
  // Kinds 4 to 6 are Sony lists; a kind beyond has no writer.
  for (int16_t kind : {4, 5, 6, 7, 0}) {
    o.formatKind = kind;
    auto writer = EDLDialogState::MakeWriter(&document, o, false);
    EXPECT_EQ(dynamic_cast<NLSonyEDL*>(writer.get()) != nullptr, kind >= 4 && kind <= 6) << kind;
    EXPECT_EQ(writer == nullptr, kind == 7 || kind == 0) << kind;
  }
}

TEST_F(EDLDialog, OKWritesTheChosenFormatAndCancelWritesNothing) {
  NewSequence(EditRate{30, 1}, 1, 2, false);
  Clip(1, 1, Tape("Reel"), 0, 30);
  const std::string dir = TempDir("dialog");
  EDLDialogState state(&document, false);
  FakeChooser chooser;
  EXPECT_FALSE(state.Accept(chooser));
  EXPECT_EQ(chooser.asked, 1);
  EXPECT_EQ(chooser.askedExtension, ".edl");
  EXPECT_EQ(chooser.askedFilter, "Edit Decision Lists (*.edl)|*.edl||");
  struct Case {
    int index;
    const char* start;
  };
  const Case cases[] = {{0, "TITLE: project"},
                        {2, "\r\nPROJECT\r\nGVG"},
                        {3, "\x8D\n\x0f\x8D\n\x0f"}};  // with parity
  for (const Case& c : cases) {
    chooser.path = dir + "/list" + std::to_string(c.index) + ".edl";
    state.SelectFormat(c.index);
    EXPECT_TRUE(state.Accept(chooser));
    EXPECT_EQ(ReadFile(chooser.path).rfind(c.start, 0), 0u) << c.index;
  }
}

// OK refuses a Sony list with audio 3 and audio 4 (written alike) before
// asking for a file; a written list reports the reel names it shows other
// than the tapes' and the transitions it had to shorten.
TEST_F(EDLDialog, OKRefusesWhatTheFormatCannotCarryAndReportsWhatTheListChanged) {
  NewSequence(EditRate{30, 1}, 1, 4, false);
  Clip(1, 1, Tape("Interview_A"), 100, 60);
  Transition(1, 1, 20, 10, "Dissolve");
  Clip(1, 1, Tapeless("beach.dv"), 4, 60);
  for (int slot = 1; slot <= 4; ++slot) Clip(2, slot, Tape("Interview_B"), 0, 30);
  const std::string dir = TempDir("dialog-report");
  EDLDialogState state(&document, false);
  state.audioIndex[2] = 3;
  state.audioIndex[3] = 4;
  FakeChooser chooser;
  chooser.path = dir + "/list.edl";
  for (int index : {3, 4}) {
    state.SelectFormat(index);
    EXPECT_EQ(state.RefusalError(), kErrEDLSonyAudio34);
    EXPECT_FALSE(state.Accept(chooser));
  }
  EXPECT_EQ(chooser.asked, 0);
  state.audioIndex[3] = 0;
  EXPECT_EQ(state.RefusalError(), 0);
  state.audioIndex[3] = 4;
  state.SelectFormat(1);
  EXPECT_EQ(state.RefusalError(), 0);
  ASSERT_TRUE(state.Accept(chooser));
  EXPECT_EQ(state.ExportReport(),
            "Reel names:\n"
            "    Interview_A  ->  INTERVIE\n"
            "    beach.dv (no tape)  ->  BEACH\n"
            "    Interview_B  ->  INTERVI1\n"
            "\n"
            "Shortened:\n"
            "    V  01:00:01:26  20  ->  14\n");
  // Another list of names that fit, with every transition whole: nothing to
  // report.
  NewSequence(EditRate{30, 1}, 1, 0, false);
  Clip(1, 1, Tape("A"), 100, 60);
  EDLDialogState plain(&document, false);
  ASSERT_TRUE(plain.Accept(chooser));
  EXPECT_EQ(plain.ExportReport(), "");
  // A speed change in a format that cannot mark it.
  SpeedClip(1, 1, Tape("A"), 1000, 120, 2.0f);
  EDLDialogState gvg(&document, false);
  gvg.SelectFormat(2);
  ASSERT_TRUE(gvg.Accept(chooser));
  EXPECT_EQ(gvg.ExportReport(), "Speeds as cuts:\n    V  01:00:02:00  2x\n");
  // A speed the CMX speed field cannot hold.
  SpeedClip(1, 1, Tape("A"), 5000, 3400, 34.0f);
  EDLDialogState cmx(&document, false);
  cmx.SelectFormat(1);
  ASSERT_TRUE(cmx.Accept(chooser));
  EXPECT_EQ(cmx.ExportReport(), "Speeds clamped:\n    V  01:00:04:00  34x  ->  999.9\n");
}

}  // namespace
}  // namespace edltest
