// The sequencer's edit commands and the track list's menu choice.
#include <functional>
#include <memory>
#include <string>

#include "SeqEditTestSupport.h"
#include "model/NLAttributeFilter.h"
#include "editing/NLSelectionList.h"
#include "model/NLParameter.h"
#include "app/MonitorHooks.h"
#include "sequencer/SequencerCommands.h"

namespace {

using seqtest::SeqEditTest;

class SequencerCommandsTest : public SeqEditTest {};

TEST_F(SequencerCommandsTest, TheMarkerCommandAddsThenRemovesAMarkerOnTheSourceThere) {
  LoadTimeline("V: C10");
  NLSequence* row = Row(1);
  // The wrapper follows the plain clip, so it covers 10 to 30 in the sequence, and the source clip
  // inside it starts at 30 in its own material.
  auto* wrapper = static_cast<NLAttributeFilter*>(
      row->AppendComponent(std::make_unique<NLAttributeFilter>(edittest::kRate, "s")));
  auto* clip = new NLSourceClip(edittest::kRate, "Clip", 20, 0, nullptr, 1);
  wrapper->SetInput(clip);
  wrapper->SetLengthCount(20);
  clip->SetStart(30);
  row->UpdatePositions();
  sequencer->SetCurrentTrack(1);
  std::string text;
  sequencer->SetCurrentTime(5, 0);  // on the plain clip: no source there
  EXPECT_FALSE(seq::SequencerEditEnabled(seq::kCmdMarker, *sequencer, &text));
  sequencer->SetCurrentTime(14, 0);
  ASSERT_TRUE(seq::SequencerEditEnabled(seq::kCmdMarker, *sequencer, &text));
  EXPECT_EQ(text, "Add &Marker");
  ASSERT_TRUE(seq::RunSequencerEdit(seq::kCmdMarker, *sequencer));
  ASSERT_EQ(clip->CountMarkers(), 2);  // the list's first entry, then the marker
  // Sequence time 14 is 4 into the wrapper, and the source starts at 30, so the marker is stored
  // as 34, a time of the source and not of the sequence.
  EXPECT_EQ(clip->GetNthMarker(2), 34);
  // The text is asked for again because it depends on whether a marker stands at the current time,
  // which the command has just changed.
  seq::SequencerEditEnabled(seq::kCmdMarker, *sequencer, &text);
  EXPECT_EQ(text, "Remove &Marker");
  ASSERT_TRUE(seq::RunSequencerEdit(seq::kCmdMarker, *sequencer));
  // Looks for the marker by its time instead of counting, since the list also holds an entry that
  // is not this marker.
  auto marked = [&] {
    for (int32_t n = 1; n <= clip->CountMarkers(); ++n)
      if (clip->GetNthMarker(n) == 34) return true;
    return false;
  };
  EXPECT_FALSE(marked());
  ASSERT_TRUE(app.Undo());
  EXPECT_TRUE(marked());
}

TEST_F(SequencerCommandsTest, TheMenuFollowsTheSelection) {
  LoadTimeline("V: C10 T4/2 C10");
  NLFilter* effect = edittest::AddEffect(*composition, 1, 8);
  // Adds to the key frame the master list already has, so the new one is number 2, the one
  // selected in the third case.
  effect->GetParameters()->GetMasterList()->AddKeyFrameAt(4);
  struct {
    const char* what;
    std::function<void()> select;
    UINT menu, item;
  } cases[] = {
      {"a transition", [&] { sequencer->SelectComponent(1, 0, Item(1, 2), false, true); }, 505, 0},
      {"an effect", [&] { sequencer->SelectComponent(1, 1, effect, false, true); }, 516, ID_OPEN_SELECTION},
      {"a key frame",
       [&] {
         // A selected key frame is recorded together with the effect it belongs to, so both are
         // set here.
         sequencer->GetKeySelection().SelectOnly(effect->GetParameters()->GetMasterList()->Get(2));
         sequencer->GetKeySelection().SetEffect(effect);
       },
       517, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the selection between cases, so that each menu choice rests on one kind of selected
    // object alone.
    sequencer->DeselectAll(true);
    c.select();
    seq::TrackMenuChoice choice = seq::ChooseTrackListMenu(*sequencer);
    EXPECT_EQ(choice.menu, c.menu);
    EXPECT_EQ(choice.defaultItem, c.item);
  }
  // Clear takes the selected key frame before the clips.
  app.held.reset();
  // Relies on the last case's selection still being in place. One of two key frames goes, while
  // the clips and the transition stay as they were.
  ASSERT_TRUE(seq::RunSequencerEdit(ID_EDIT_CLEAR, *sequencer));
  EXPECT_EQ(effect->GetParameters()->GetMasterList()->Count(), 1);
  EXPECT_EQ(Timeline(), "V: C10 T4/2 C10");
}

}  // namespace

namespace {

// Open: a clip goes to the source monitor, an effect takes the current
// time into it; nothing to open leaves both alone.
TEST_F(SequencerCommandsTest, OpenSendsAClipToTheSourceMonitorAndTheTimeIntoAnEffect) {
  LoadTimeline("V: C10 C10");
  NLFilter* effect = edittest::AddEffect(*composition, 1, 8);
  std::vector<NLComponent*> shown;
  MonitorHooks hooks;
  // Stands in for the source monitor and records the clips it is sent, so the test can tell that
  // opening an effect sends none.
  hooks.showSourceClips = [&](CMontaqDoc&, const std::vector<NLComponent*>& clips,
                              const ShowSourceOptions&) { shown = clips; };
  SetMonitorHooks(hooks);
  CMontaqDoc* none = nullptr;
  // Nothing is selected yet, so both the query and the command itself must say no.
  EXPECT_FALSE(seq::CanOpenSelection(*sequencer));
  EXPECT_FALSE(seq::OpenSelection(*sequencer, none));
  // Puts the current time past the clips, which end at 20, so that the range check below depends
  // on the command moving it.
  sequencer->SetCurrentTime(30, 0);
  sequencer->SelectComponent(1, 1, effect, false, true);
  ASSERT_TRUE(seq::CanOpenSelection(*sequencer));
  ASSERT_TRUE(seq::OpenSelection(*sequencer, none));
  int32_t start = 0, end = 0;
  effect->GetExtentInSequence(&start, &end);
  EXPECT_GE(sequencer->GetCurrentTime(), start);
  // The end is exclusive: at that time the effect is already over, so landing there would not be
  // inside it.
  EXPECT_LT(sequencer->GetCurrentTime(), end);
  EXPECT_TRUE(shown.empty());
  // The hook captures a local vector by reference, so it has to be taken out before the test
  // returns.
  SetMonitorHooks({});
}

}  // namespace
