// Every format's file, byte for byte, for sequences made through the model
// and the editor: clips on several tracks, audio on channels 1 to 4, black,
// a dissolve, a wipe, a speed change, drop and non-drop frame, PAL. Set
// MQ_UPDATE_GOLDEN=1 to write the expected files anew (then read them).
#include <cstdlib>

#include "EdlTestSupport.h"
#include "edl/NLSonyEDL.h"
#include "support/TestPaths.h"

namespace edltest {
namespace {

std::string GoldenPath(const std::string& name) {
  return std::string(testsupport::SourceDir()) + "/tests/edl/golden/" + name;
}

void ExpectGolden(const std::string& name, const std::string& bytes) {
  if (std::getenv("MQ_UPDATE_GOLDEN")) {
    std::ofstream(GoldenPath(name), std::ios::binary) << bytes;
    return;
  }
  const std::string expected = ReadFile(GoldenPath(name));
  ASSERT_FALSE(expected.empty()) << name;
  EXPECT_EQ(bytes, expected) << name;
}

class Golden : public SequenceFixture {
 protected:
  // The edit of the golden lists: on V1 a clip, a dissolve into a clip of
  // another tape, black, a wipe from black, a clip at double speed; A1 and
  // A2 follow the first clip with the picture (merged when asked), A3 plays
  // a drop-frame tape, A4 a muted clip panned left and one panned right on
  // a track turned down.
  void BuildRich(EditRate rate, bool dropSequence, bool dropTape) {
    NewSequence(rate, 2, 5, dropSequence);
    NLMediaObject* one = Tape("tape 1");
    NLMediaObject* two = Tape("Interview_B_Camera");
    NLMediaObject* three = Tape("Z3", dropTape);
    Clip(1, 1, one, 300, 150, "Opening shot");
    Transition(1, 1, 31, 15, "Dissolve");
    Clip(1, 1, two, 900, 120, "Interview");
    Gap(1, 1, 60);
    Transition(1, 1, 21, 10, "Wipe");
    Clip(1, 1, one, 2000, 90, "Street");
    SpeedClip(1, 1, two, 4000, 100, 2.0f);
    Clip(1, 2, three, 10, 40, "Unused upper track");
    Clip(2, 1, one, 300, 135, "Opening shot");
    Clip(2, 2, one, 300, 135, "Opening shot");
    Clip(2, 3, three, 5000, 200, "Music bed");
    NLSourceClip* muted = Clip(2, 4, two, 100, 50, "Room tone");
    NLSourceClip* right = Clip(2, 4, two, 700, 80, "Wild line");
    editor->SetClipVolume(muted, 0, kUnityLevel, nullptr);
    editor->SetClipPan(muted, -64, 0);
    editor->SetClipPan(right, 128, 0);
    editor->SetClipVolume(right, 128, kUnityLevel, nullptr);
    editor->SetTrackVolume(composition.get(), TrackOf(2, 4), 181, kUnityLevel);
    // The fifth audio track feeds no channel.
    Clip(2, 5, one, 0, 500, "Not exported");
  }
  // Every channel the format can tell apart: a Sony list writes audio 3
  // and 4 alike, so it carries audio 3 alone.
  NLEDLOptions RichOptions(bool merge, int16_t kind) const {
    NLEDLOptions o;
    o.videoTrack = 1;
    for (int16_t slot = 0; slot < 4; ++slot) o.audioTracks[slot] = int16_t(slot + 1);
    if (kind >= kEdlSony) o.audioTracks[3] = kEdlNoAudio;
    o.merge = merge;
    o.levelNotes = 1;
    o.clipNameNotes = 1;
    CopyEdlText(o.title, sizeof o.title, "Rough cut 3");
    o.recordStart = 108000;  // one hour at 30, non-drop
    return o;
  }
};

struct FormatCase {
  const char* name;
  int16_t kind;
};
const FormatCase kFormats[] = {
    {"cmx_numbers", kEdlCMXNumbers},
    {"cmx_names", kEdlCMXNames},
    {"gvg", kEdlGVG},
    {"sony", kEdlSony},
    {"sony4", kEdlSonyFourChannels},
};

TEST_F(Golden, EveryFormatOfADropFrameSequenceWithANonDropTape) {
  for (const FormatCase& f : kFormats) {
    SCOPED_TRACE(f.name);
    BuildRich(EditRate{2997, 100}, true, false);
    const std::string dir = TempDir(std::string("golden-drop-") + f.name);
    NLEDLOptions o = RichOptions(true, f.kind);
    o.recordStart = 107892;  // one hour in drop-frame labels
    ExpectGolden(std::string(f.name) + "_drop.edl", Export(o, f.kind, false, dir + "/list.edl"));
    TearDown();
    SetUp();
  }
}

TEST_F(Golden, EveryFormatOfANonDropSequenceWithADropTapeUnmerged) {
  for (const FormatCase& f : kFormats) {
    SCOPED_TRACE(f.name);
    BuildRich(EditRate{30, 1}, false, true);
    const std::string dir = TempDir(std::string("golden-nondrop-") + f.name);
    NLEDLOptions o = RichOptions(false, f.kind);
    o.firstEventNumber = 7;
    ExpectGolden(std::string(f.name) + "_nondrop.edl", Export(o, f.kind, false, dir + "/list.edl"));
    TearDown();
    SetUp();
  }
}

TEST_F(Golden, EveryFormatOfAPalSequenceCountsNonDrop) {
  for (const FormatCase& f : kFormats) {
    SCOPED_TRACE(f.name);
    // The sequence and a tape say drop frame; PAL writes neither.
    BuildRich(EditRate{25, 1}, true, true);
    const std::string dir = TempDir(std::string("golden-pal-") + f.name);
    NLEDLOptions o = RichOptions(true, f.kind);
    o.recordStart = 90000;  // one hour at 25
    ExpectGolden(std::string(f.name) + "_pal.edl", Export(o, f.kind, true, dir + "/list.edl"));
    TearDown();
    SetUp();
  }
}

TEST_F(Golden, TheBRollListAndTheSonyPlainCopyGoBesideTheChosenFile) {
  BuildRich(EditRate{30, 1}, false, false);
  // A dissolve within one tape needs a B-roll.
  Transition(2, 5, 20, 10, "Cross Fade Audio");
  Clip(2, 5, Tape("tape 1"), 100, 60, "Again");
  NLEDLOptions o = RichOptions(false, kEdlCMXNames);
  o.audioTracks[3] = 5;
  o.bRoll = 1;
  const std::string dir = TempDir("golden-broll");
  NLEDLOptions sony = o;
  sony.audioTracks[2] = kEdlNoAudio;
  Export(sony, kEdlSonyFourChannels, false, dir + "/Final Cut.EDL");
  ExpectGolden("sony_text_copy.edl", ReadFile(dir + "/Final Cut (Text).EDL"));
  ExpectGolden("sony_broll.edl", ReadFile(dir + "/Final Cut B-Roll.edl"));
  Export(o, kEdlCMXNames, false, dir + "/cmx.edl");
  ExpectGolden("cmx_broll.edl", ReadFile(dir + "/cmx B-Roll.edl"));
}

}  // namespace
}  // namespace edltest
