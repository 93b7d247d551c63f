// The editor's property edits: names, markers, links, transitions, play
// rates, audio levels, in and out points and effect settings, each with its
// Undo and Redo.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "EditingTestSupport.h"
#include "editing/NLAudioUndoTasks.h"
#include "editing/NLCompEditUndoList.h"
#include "editing/NLInOutUndoTasks.h"
#include "editing/NLSelectionList.h"
#include "editing/NLValueUndoTasks.h"
#include "foundation/Failure.h"
#include "model/NLAttributeFilter.h"
#include "model/NLFilter.h"
#include "model/NLMediaObject.h"
#include "model/NLQTFilter.h"
#include "plugin_abi/MQComponent.h"
#include "toolbox/AtomContainer.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/ComponentRegistry.h"
#include "toolbox/Memory.h"

using namespace edittest;

namespace {

// The notices of the editor with the location each carried (batch notices
// carry none).
class LocationRecorder : public CCollaborator {
 public:
  void OnProviderChange(CCollaborator*, long reason, void* info) override {
    reasons.push_back(reason);
    const NLEditLocation* at = EditLocationOf(reason, info);
    locations.push_back(at ? *at : NLEditLocation{});
  }
  const NLEditLocation& Last(long reason) const {
    for (size_t i = reasons.size(); i-- > 0;)
      if (reasons[i] == reason) return locations[i];
    static NLEditLocation none;
    return none;
  }
  // The reasons so far; both lists start again.
  std::vector<long> Take() {
    locations.clear();
    return std::exchange(reasons, {});
  }
  std::vector<long> reasons;
  std::vector<NLEditLocation> locations;
};

long FailureOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const CTCLException& e) {
    return e.error;
  }
  return 0;
}

class AttributeEdit : public EditingTest {
 protected:
  void Load(const std::string& text) {
    if (editor) notices.RemoveDependency(editor.get());
    notices.Take();
    EditingTest::Load(text);
    notices.AddDependency(editor.get());
  }
  // A source clip of the length wrapped in a speed filter, as placed clips are.
  std::unique_ptr<NLAttributeFilter> Speed(int32_t length) {
    auto filter = std::make_unique<NLAttributeFilter>(kRate, "Speed");
    filter->SetInput(new NLSourceClip(kRate, "Clip", length, 0, nullptr, 1));
    return filter;
  }
  // The media row of the track made of the items ("S10" a speed-filtered
  // clip of 10, "T4/2" a transition, "F5" a gap).
  void FillMediaRow(int32_t track, const std::string& items) {
    std::istringstream in(items);
    std::string item;
    while (in >> item) {
      if (item[0] == 'S')
        Row(track)->AppendComponent(Speed(std::atoi(item.c_str() + 1)));
      else
        Row(track)->AppendComponent(MakeItem(item));
    }
    Row(track)->UpdatePositions();
  }
  // An effect row of track 1: "E10" an effect of 10, "F5" a gap.
  NLSequence* EffectRow(const std::string& items) {
    NLSequence* row = composition->EnsureEffectRow(1);
    std::istringstream in(items);
    std::string item;
    while (in >> item) {
      int32_t length = std::atoi(item.c_str() + 1);
      if (item[0] == 'F') {
        row->AppendComponent(row->MakeGapObject(length));
      } else {
        auto effect = std::make_unique<NLOneInputFilter>(nullptr);
        effect->SetEditRate(kRate);
        effect->SetLengthCount(length);
        row->AppendComponent(std::move(effect));
      }
    }
    row->UpdatePositions();
    return row;
  }
  static std::string DescribeEffects(const NLSequence& row) {
    std::string text;
    for (int32_t i = 1; i <= row.CountComponents(); ++i) {
      NLComponent* c = row.GetNthComponent(i);
      if (!text.empty()) text += ' ';
      text += (row.IsGap(c) ? "F" : "E") + std::to_string(c->GetLengthCount());
    }
    return text;
  }

  LocationRecorder notices;
};

// ---- names and comments ----

TEST_F(AttributeEdit, NameAndCommentsAreRestoredWholeUpTo255Characters) {
  struct Case {
    long code;
    std::string text;
    std::string expected;
  };
  const std::string longest(255, 'n');
  const Case cases[] = {
      {kNoticeName, "Interview", "Interview"},
      {kNoticeName, longest, longest},
      {kNoticeName, longest + "cut", longest},
      {kNoticeComments, longest, longest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Load("V: C10");
    NLComponent* clip = Item(1, 1);
    clip->SetName("Old name");
    clip->SetComments("Old comments");
    auto read = [&] {
      return c.code == kNoticeName ? clip->GetName() : std::string(clip->GetComments());
    };
    std::string before = read();
    if (c.code == kNoticeName)
      editor->SetComponentName(clip, c.text.c_str());
    else
      editor->SetComponentComments(clip, c.text.c_str());
    EXPECT_EQ(read(), c.expected);
    EXPECT_EQ(notices.Take(), (std::vector<long>{c.code, kNoticeComponentChanged}));
    EXPECT_EQ(app.held->GetNameIndex(), c.code == kNoticeName ? 16 : 17);
    app.Undo();
    EXPECT_EQ(read(), before);
    EXPECT_EQ(notices.Take(), (std::vector<long>{c.code, kNoticeComponentChanged}));
    app.Redo();
    EXPECT_EQ(read(), c.expected);
  }
}

// ---- markers ----

TEST_F(AttributeEdit, MarkersComeAndGoWithUndoAndAnUnchangedOneStays) {
  Load("V: C10");
  NLComponent* clip = Item(1, 1);
  auto has = [&](int32_t time) {
    for (int32_t n = 1; n <= clip->CountMarkers(); ++n)
      if (clip->GetNthMarker(n) == time) return true;
    return false;
  };
  editor->AddMarker(clip, 4);
  EXPECT_TRUE(has(4));
  EXPECT_EQ(app.held->GetNameIndex(), 25);
  app.Undo();
  EXPECT_FALSE(has(4));
  EXPECT_EQ(clip->CountMarkers(), 0);  // no list left behind by the first marker
  app.Redo();
  EXPECT_TRUE(has(4));
  EXPECT_EQ(notices.Take(),
            (std::vector<long>{kNoticeMarkerAdded, kNoticeMarkerRemoved, kNoticeMarkerAdded}));

  editor->RemoveMarker(clip, 4);
  EXPECT_FALSE(has(4));
  EXPECT_EQ(app.held->GetNameIndex(), 26);
  app.Undo();
  EXPECT_TRUE(has(4));

  // Adding the marker that is there, and removing one that is not, change
  // nothing; their Undo must not take one away or invent one.
  editor->AddMarker(clip, 4);
  app.Undo();
  EXPECT_TRUE(has(4));
  editor->RemoveMarker(clip, 7);
  app.Undo();
  EXPECT_FALSE(has(7));

  // A wrapper at rate 3 shows its input's marker times rounded into its
  // own: the input's 1 (and the list's first entry, -1) at 0. A removal at 0
  // looks at the input's 0 and takes nothing away; neither may its undo
  // put a marker there.
  FillMediaRow(1, "S30");
  auto* wrapper = static_cast<NLAttributeFilter*>(Item(1, 2));
  wrapper->SetPlayRate(3.0f);
  NLComponent* input = wrapper->GetFirstTrackComponent();
  input->AddMarker(1);
  const int32_t count = input->CountMarkers();
  ASSERT_EQ(wrapper->GetNthMarker(count), 0);
  editor->RemoveMarker(wrapper, 0);
  for (int round = 0; round < 2; ++round) {
    app.Undo();
    EXPECT_EQ(input->CountMarkers(), count);
    app.Redo();
    EXPECT_EQ(input->CountMarkers(), count);
  }
  EXPECT_EQ(input->GetNthMarker(count), 1);
}

// ---- links ----

TEST_F(AttributeEdit, ALinkAndItsUndoBackToNoLink) {
  Load("V: C10 | A: C10");
  NLComponent* video = Item(1, 1);
  NLComponent* audio = Item(2, 1);
  editor->SetLink(video, 7, 9);
  editor->SetLink(audio, 7, 9);
  EXPECT_EQ(app.held->GetNameIndex(), 15);
  EXPECT_TRUE(document.registry.HasLinkedPartner(video, false));
  EXPECT_EQ(document.registry.CountEntries(), 2u);
  app.Undo();  // the audio's link: back to id zero, out of the registry
  EXPECT_TRUE(audio->GetLinkID().IsZero());
  EXPECT_EQ(document.registry.CountEntries(), 1u);
  app.Redo();
  EXPECT_EQ(audio->GetLinkID(), (LinkID{7, 9}));

  editor->SetLink(audio, 0, 0);  // unlinks
  EXPECT_TRUE(audio->GetLinkID().IsZero());
  EXPECT_EQ(document.registry.CountEntries(), 1u);
  app.Undo();
  EXPECT_EQ(audio->GetLinkID(), (LinkID{7, 9}));
  EXPECT_EQ(document.registry.CountEntries(), 2u);
  EXPECT_TRUE(notices.Take().empty());
}

// ---- transitions ----

TEST_F(AttributeEdit, ATransitionsLengthAndCutPointAreOneStep) {
  Load("V: C10 T4/2 C10");
  auto* transition = static_cast<NLTransition*>(Item(1, 2));
  editor->ChangeTransition(transition, 6, 1);
  EXPECT_EQ(Timeline(), "V: C10 T6/1 C10");
  EXPECT_EQ(app.held->GetNameIndex(), 15);
  EXPECT_EQ(notices.Last(kNoticeRowEdited).track, 1);
  EXPECT_EQ(notices.Take(), (std::vector<long>{kNoticeBeginBatch, kNoticeTransition,
                                               kNoticeRowEdited, kNoticeEndBatch}));
  app.Undo();
  EXPECT_EQ(Timeline(), "V: C10 T4/2 C10");
  app.Redo();
  EXPECT_EQ(Timeline(), "V: C10 T6/1 C10");

  // Shorter than the shortest transition, or cut outside itself: refused,
  // nothing recorded.
  int posts = app.posts;
  EXPECT_EQ(FailureOf([&] { editor->ChangeTransition(transition, 2, 1); }), 3511);
  EXPECT_EQ(FailureOf([&] { editor->ChangeTransition(transition, 6, 7); }), -50);
  EXPECT_EQ(app.posts, posts);
  EXPECT_EQ(Timeline(), "V: C10 T6/1 C10");
}

TEST_F(AttributeEdit, ATransitionTheClipsCannotGiveIsRefused) {
  Load("V: C5 T4/2 C8");
  auto* transition = static_cast<NLTransition*>(Item(1, 2));
  int posts = app.posts;
  // The clip before has 5 frames, the one after 8: each keeps one.
  struct Asked {
    int32_t length, cut;
  };
  for (Asked asked : {Asked{12, 5}, Asked{12, 2}, Asked{9, 0}}) {
    SCOPED_TRACE(std::to_string(asked.length) + "/" + std::to_string(asked.cut));
    EXPECT_EQ(FailureOf([&] { editor->ChangeTransition(transition, asked.length, asked.cut); }),
              3511);
    EXPECT_EQ(Timeline(), "V: C5 T4/2 C8");
    EXPECT_TRUE(Consistent()) << TimelineFaults();
  }
  EXPECT_EQ(app.posts, posts);
  editor->ChangeTransition(transition, 11, 4);
  EXPECT_EQ(Timeline(), "V: C5 T11/4 C8");
}

// ---- play rate ----

TEST_F(AttributeEdit, APlayRateRescalesTheLengthAndUndoPutsItAllBack) {
  struct Case {
    float rate;
    int32_t length;  // trunc(10 * |1| / |rate| + 0.5)
  };
  const Case cases[] = {{2.0f, 5}, {3.0f, 3}, {4.0f, 3}, {0.5f, 20}, {-2.0f, 5}, {1.5f, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    Load("V: C5 | A: C5");
    FillMediaRow(2, "S10");
    auto* filter = static_cast<NLAttributeFilter*>(Item(2, 2));
    filter->SetStart(7);
    int32_t inputLength = filter->GetFirstTrackComponent()->GetLengthCount();
    editor->SetPlayRate(filter, c.rate, true);
    EXPECT_EQ(filter->GetLengthCount(), c.length);
    EXPECT_EQ(filter->GetPlayRate(), c.rate);
    EXPECT_TRUE(filter->IsFrozen());
    EXPECT_EQ(app.held->GetNameIndex(), 21);
    NLEditLocation edited = notices.Last(kNoticeRowEdited);
    EXPECT_EQ(edited.object, Row(2));
    EXPECT_EQ(edited.track, 2);  // the filter's track, not its input's inner one
    EXPECT_EQ(edited.row, 0);
    EXPECT_EQ(edited.time, 5);
    EXPECT_EQ(edited.extra, c.length);
    EXPECT_EQ(notices.Last(kNoticeRemovedRipple).extra, 10);
    EXPECT_EQ(notices.Take(),
              (std::vector<long>{kNoticeBeginBatch, kNoticeRemovedRipple, kNoticePlacedInsert,
                                 kNoticeRowEdited, kNoticeEndBatch}));
    app.Undo();
    EXPECT_EQ(filter->GetLengthCount(), 10);
    EXPECT_EQ(filter->GetPlayRate(), 1.0f);
    EXPECT_FALSE(filter->IsFrozen());
    EXPECT_EQ(filter->GetStart(), 7);  // not rounded twice
    EXPECT_EQ(filter->GetFirstTrackComponent()->GetLengthCount(), inputLength);
    app.Redo();
    EXPECT_EQ(filter->GetLengthCount(), c.length);
  }
}

TEST_F(AttributeEdit, APlayRateThatCannotBeAppliedLeavesTheClipAndTheBatchAsTheyWere) {
  Load("V: ");
  FillMediaRow(1, "S10 T4/2 S10");
  auto* filter = static_cast<NLAttributeFilter*>(Item(1, 1));
  ASSERT_EQ(filter->GetEffectiveLengthCount(), 8);  // the transition takes 2
  struct Case {
    float rate;
    long error;
  };
  // 10 / 5 = 2 frames would not outlast the 2 the transition covers; a rate
  // of 0 would divide by nothing.
  for (const Case& c : {Case{5.0f, 3518}, Case{0.0f, -50}}) {
    SCOPED_TRACE(c.rate);
    int posts = app.posts;
    EXPECT_EQ(FailureOf([&] { editor->SetPlayRate(filter, c.rate, true); }), c.error);
    EXPECT_EQ(filter->GetPlayRate(), 1.0f);
    EXPECT_FALSE(filter->IsFrozen());
    EXPECT_EQ(filter->GetLengthCount(), 10);
    EXPECT_EQ(filter->GetStart(), 0);
    EXPECT_FALSE(editor->IsBatchActive());
    std::vector<long> sent = notices.Take();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), kNoticeBeginBatch),
              std::count(sent.begin(), sent.end(), kNoticeEndBatch));
    EXPECT_EQ(app.posts, posts);
  }
  // Just long enough: 10 / 4 gives 3.
  editor->SetPlayRate(filter, 4.0f, false);
  EXPECT_EQ(filter->GetLengthCount(), 3);
  // Only the first run checks: a Redo from a shorter clip goes through.
  app.Undo();
  filter->SetLengthCount(6);
  app.Redo();
  EXPECT_EQ(filter->GetLengthCount(), 2);
}

// ---- audio ----

TEST_F(AttributeEdit, AudioLevelsAndPanAreRestoredAndAnnounced) {
  Load("V: C5 | A: C5");
  FillMediaRow(2, "S10");
  auto* filter = static_cast<NLAttributeFilter*>(Item(2, 2));
  NLSourceClip* clip = filter->GetSourceClipInput();
  composition->SetTrackAudioLevel(2, 200);
  struct Case {
    const char* name;
    std::function<void()> edit;
    std::function<int32_t()> read;
    std::vector<long> sent;
    short nameIndex;
  };
  const Case cases[] = {
      {"track",
       [&] { editor->SetTrackVolume(composition.get(), 2, 300, 200); },
       [&] { return composition->GetTrackAudioLevel(2); },
       {kNoticeTrackVolume},
       42},
      {"clip",
       [&] { editor->SetClipVolume(clip, 300, 256, filter); },
       [&] { return clip->GetAudioLevel(); },
       {kNoticeClipVolume, kNoticeClipAudioChanged},
       43},
      {"pan",
       [&] { editor->SetClipPan(clip, 300, 0); },
       [&] { return clip->GetAudioPan(); },
       {kNoticeClipPan},
       44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t before = c.read();
    c.edit();
    EXPECT_EQ(c.read(), 300);
    EXPECT_EQ(app.held->GetNameIndex(), c.nameIndex);
    EXPECT_EQ(notices.Take(), c.sent);
    app.Undo();
    EXPECT_EQ(c.read(), before);
    EXPECT_EQ(notices.Take(), c.sent);
    app.Redo();
    EXPECT_EQ(c.read(), 300);
    notices.Take();
  }
  // The clip's record names the track of the filter that holds it.
  editor->SetClipVolume(clip, 100, 300, filter);
  const NLEditLocation& record = notices.Last(kNoticeClipAudioChanged);
  EXPECT_EQ(record.object, clip);
  EXPECT_EQ(record.track, 2);
  EXPECT_EQ(record.extraObject, filter);
  EXPECT_EQ(notices.Last(kNoticeClipVolume).track, -1);
}

TEST_F(AttributeEdit, ResettingTheAudioControlsAndUndoingIt) {
  Load("V: C5 | A: C5");
  FillMediaRow(2, "S10");
  NLSourceClip* clip = static_cast<NLAttributeFilter*>(Item(2, 2))->GetSourceClipInput();
  clip->SetAudioLevel(100);
  clip->SetAudioPan(-20);
  composition->SetTrackAudioLevel(2, 300);
  composition->SetTrackAudioLevel(1, 150);
  sequencer->SetCurrentTrack(2);
  sequencer->SetCurrentTime(7, 0);
  notices.Take();

  editor->SetAudioControls(0);
  EXPECT_EQ(app.held->GetNameIndex(), 45);
  EXPECT_EQ(composition->GetTrackAudioLevel(2), 256);
  EXPECT_EQ(clip->GetAudioLevel(), 256);
  EXPECT_EQ(clip->GetAudioPan(), 0);
  EXPECT_EQ(notices.Last(kNoticeTrackVolume).track, 2);
  EXPECT_EQ(notices.Last(kNoticeClipPan).object, clip);
  EXPECT_EQ(notices.Take(),
            (std::vector<long>{kNoticeClipVolume, kNoticeClipPan, kNoticeTrackVolume}));
  app.Undo();
  EXPECT_EQ(composition->GetTrackAudioLevel(2), 300);
  EXPECT_EQ(clip->GetAudioLevel(), 100);
  EXPECT_EQ(clip->GetAudioPan(), -20);
  app.Redo();
  EXPECT_EQ(clip->GetAudioPan(), 0);

  // No clip at the current time: only the track's level.
  sequencer->SetCurrentTrack(1);
  sequencer->SetCurrentTime(2, 0);
  notices.Take();
  editor->SetAudioControls(0);
  EXPECT_EQ(notices.Take(), (std::vector<long>{kNoticeTrackVolume}));
  EXPECT_EQ(composition->GetTrackAudioLevel(1), 256);
  app.Undo();
  EXPECT_EQ(composition->GetTrackAudioLevel(1), 150);
  EXPECT_EQ(notices.Last(kNoticeTrackVolume).track, 1);
}

// ---- in and out points of effects ----

TEST_F(AttributeEdit, AnEffectsNewInAndOutMoveTheGapsAroundIt) {
  struct Case {
    const char* row;
    int32_t effect;  // its position in the row
    int32_t dStart, dEnd;
    const char* after;
  };
  const Case cases[] = {
      {"F5 E10 F5", 2, 0, 3, "F5 E13 F2"},     // into the gap after
      {"F5 E10 F5", 2, 0, 5, "F5 E15"},        // the gap is used up
      {"F5 E10 F5", 2, -3, 0, "F2 E13 F5"},    // into the gap before
      {"F5 E10 F5", 2, 2, -2, "F7 E6 F7"},     // shortened at both ends
      {"F5 E10 E4", 2, 0, -3, "F5 E7 F3 E4"},  // a new gap before the next effect
      {"F5 E10 E4", 2, 0, 3, "F5 E10 E4"},     // no room after: stops there
      {"F5 E10 F2 E4", 2, 0, 6, "F5 E12 E4"},  // stops at the next effect
      {"E4 E10 F5", 2, -3, 0, "E4 E10 F5"},    // no room before
      {"F5 E10", 2, -8, 0, "E15"},             // stops at the row's start
      {"E10 F5", 1, 3, 0, "F3 E7 F5"},         // first in the row, shortened
      {"E10 F5", 1, -2, 0, "E10 F5"},          // first in the row, nothing before it
      {"F5 E10", 2, 0, 7, "F5 E17"},           // last in the row grows freely
      {"F5 E10", 2, 0, -4, "F5 E6"},           // and leaves no gap behind it
      // A gap used up comes back as itself, not added to the next one.
      {"F5 E10 F5 F3", 2, 0, 5, "F5 E15 F3"},
      {"F3 F5 E10", 3, -5, 0, "F3 E15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " -> " + c.after);
    Load("V: C40");
    NLSequence* row = EffectRow(c.row);
    NLComponent* effect = row->GetNthComponent(c.effect);
    int32_t start = effect->GetStart(), end = start + effect->GetLengthCount();
    editor->SetComponentInOut(effect, start + c.dStart, end + c.dEnd, false);
    EXPECT_EQ(DescribeEffects(*row), c.after);
    app.Undo();
    EXPECT_EQ(DescribeEffects(*row), c.row);
    EXPECT_EQ(effect->GetStart(), start);
    app.Redo();
    EXPECT_EQ(DescribeEffects(*row), c.after);
  }
}

TEST_F(AttributeEdit, InAndOutAnnounceTheRowAndRefuseAnEmptyComponent) {
  Load("V: C40");
  NLSequence* row = EffectRow("F5 E10 F5");
  NLComponent* effect = row->GetNthComponent(2);
  notices.Take();
  editor->SetComponentInOut(effect, 0, 12, false);
  EXPECT_EQ(notices.Last(kNoticeRowEdited).track, 1);
  EXPECT_EQ(notices.Last(kNoticeRowEdited).row, 1);
  EXPECT_EQ(notices.Take(),
            (std::vector<long>{kNoticeInOut, kNoticeComponentChanged, kNoticeRowEdited}));
  int posts = app.posts;
  EXPECT_EQ(FailureOf([&] { editor->SetComponentInOut(effect, 4, 4, false); }), -50);
  EXPECT_EQ(FailureOf([&] { editor->ResizeComponent(effect, 6, 2); }), -50);
  EXPECT_EQ(app.posts, posts);
  EXPECT_EQ(DescribeEffects(*row), "F5 E12 F3");

  // A run clears the selection unless the component is all that is selected.
  NLComponent* clip = Item(1, 1);
  NLClipSelectionList& selection = sequencer->GetClipSelection();
  selection.AddToTrack(1, 1, effect);
  editor->SetComponentInOut(effect, 0, 11, true);
  EXPECT_TRUE(selection.IsSelected(effect));
  selection.AddToTrack(1, 0, clip);
  editor->SetComponentInOut(effect, 0, 12, true);
  EXPECT_EQ(selection.CountAllItems(), 0);

  // A clip's in and out: start and length only.
  editor->SetComponentInOut(clip, 3, 13, true);
  EXPECT_EQ(Timeline(), "V: C10");
  EXPECT_EQ(clip->GetStart(), 3);
  app.Undo();
  EXPECT_EQ(Timeline(), "V: C40");
  EXPECT_EQ(clip->GetStart(), 0);
}

TEST_F(AttributeEdit, AResizeInItsGroupIsRunByTheGroup) {
  Load("V: C40");
  NLSequence* row = EffectRow("E10 F5");
  NLComponent* effect = row->GetNthComponent(1);
  editor->BeginUndoGroup(49);
  editor->ResizeComponent(effect, 0, 4);
  EXPECT_EQ(effect->GetLengthCount(), 10);  // not yet
  notices.Take();
  editor->EndUndoGroup();
  EXPECT_EQ(DescribeEffects(*row), "E4 F5");
  std::vector<long> sent = notices.Take();
  EXPECT_EQ(
      std::vector<long>(sent.begin() + 1, sent.end() - 1),
      (std::vector<long>{kNoticeInOut, kNoticeComponentChanged, kNoticeResized, kNoticeRowEdited}));
  app.Undo();
  EXPECT_EQ(DescribeEffects(*row), "E10 F5");
}

// ---- effect settings ----

class FakeSettingsDialog : public NLEffectSettingsDialog {
 public:
  int RunSettingsDialog(NLFilter* effect, const char* title) override {
    titles.push_back(title);
    if (answer == 1 && changeTo)
      static_cast<NLQTFilter*>(effect)->GetEffect()->SetSettingsCopy(changeTo);
    return answer;
  }
  void UpdateMainWindow() override { ++updates; }
  int answer = 1;
  QTAtomContainer changeTo = nullptr;
  std::vector<std::string> titles;
  int updates = 0;
};

std::string Bytes(QTAtomContainer settings) {
  return std::string(*settings, size_t(GetHandleSize(settings)));
}

constexpr OSType kTestEffect = FOUR_CHAR("tfx1");

// Settings of the test effect; a value makes them differ.
QTAtomContainer NewSettings(int32_t value) {
  QTAtomContainer settings = nullptr;
  EXPECT_EQ(QTNewAtomContainer(&settings), noErr);
  uint8_t type[4];
  toolbox::WriteU32BE(type, kTestEffect);
  QTInsertChild(settings, kParentAtomIsContainer, FOUR_CHAR("what"), 1, 0, 4, type, nullptr);
  if (value)
    QTInsertChild(settings, kParentAtomIsContainer, FOUR_CHAR("parm"), 1, 0, 4, &value, nullptr);
  return settings;
}

// A movie-layer filter holding an effect of the test type, whose component
// answers every call with 0.
class TestQTFilter : public NLQTFilter {
 public:
  explicit TestQTFilter(QTAtomContainer settings) {
    toolbox::ComponentResource resource;
    resource.type = FOUR_CHAR("imdc");
    resource.subtype = kTestEffect;
    toolbox::ComponentRegistry::Instance().Register(
        resource, [](MQComponentCall*, void*) -> int32_t { return 0; });
    part_.SetEffect(std::make_unique<QTEffect>(settings, 1));
  }
  ~TestQTFilter() override {
    part_.SetEffect(nullptr);
    toolbox::ComponentRegistry::Instance().Reset();
  }
};

TEST_F(AttributeEdit, EffectSettingsComeBackWithUndoAndACancelledDialogLeavesNothing) {
  Load("V: C10");
  QTAtomContainer initial = NewSettings(0), other = NewSettings(7);
  TestQTFilter blur(initial);
  blur.SetPlugInName("Gaussian Blur");
  FakeSettingsDialog dialog;
  dialog.changeTo = other;
  editor->SetEffectSettingsDialog(&dialog);
  std::string before = Bytes(initial);
  std::string changed = Bytes(other);
  ASSERT_NE(before, changed);
  ASSERT_EQ(Bytes(blur.GetEffect()->GetSettings()), before);

  editor->BeginUndoGroup(49);
  editor->SetQTFilterSettings(&blur, false);
  EXPECT_TRUE(dialog.titles.empty());  // the group shows the dialog
  editor->EndUndoGroup();
  EXPECT_EQ(dialog.titles, (std::vector<std::string>{"Gaussian Blur"}));
  EXPECT_EQ(dialog.updates, 1);
  EXPECT_EQ(Bytes(blur.GetEffect()->GetSettings()), changed);
  app.Undo();
  EXPECT_EQ(Bytes(blur.GetEffect()->GetSettings()), before);
  app.Redo();
  EXPECT_EQ(Bytes(blur.GetEffect()->GetSettings()), changed);
  EXPECT_EQ(dialog.titles.size(), 1u);  // Redo shows no dialog

  // Cancelled: fails as "cancelled" and nothing is posted, unless kept.
  dialog.answer = 0;
  int posts = app.posts;
  editor->BeginUndoGroup(49);
  editor->SetQTFilterSettings(&blur, false);
  EXPECT_EQ(FailureOf([&] { editor->EndUndoGroup(); }), kErrUserCancelled);
  EXPECT_EQ(app.posts, posts);
  EXPECT_FALSE(editor->IsGroupOpen());
  editor->BeginUndoGroup(49);
  editor->SetQTFilterSettings(&blur, true);
  editor->EndUndoGroup();
  EXPECT_EQ(app.posts, posts + 1);
  EXPECT_EQ(app.held->GetNameIndex(), 49);
  app.held.reset();
  QTDisposeAtomContainer(initial);
  QTDisposeAtomContainer(other);
}

// ---- operations without undo ----

TEST_F(AttributeEdit, CompositionFlagPosterTimeAndUsesOfAMasterClip) {
  Load("V: C10 C10 | A: C10");
  editor->SetCompositionDropFrame(true);
  editor->SetCompositionDropFrame(true);  // unchanged: nothing
  EXPECT_TRUE(composition->IsDropFrame());
  EXPECT_EQ(notices.Take(), (std::vector<long>{kNoticeCompositionDropFrame}));

  NLMediaObject master, another;
  master.SetMaster(true);
  another.SetMaster(true);
  editor->SetPosterTime(&master, 0);
  EXPECT_EQ(notices.Take(), (std::vector<long>{kNoticePosterTime}));

  static_cast<NLSourceClip*>(Item(1, 2))->SetMediaObject(&master);
  static_cast<NLSourceClip*>(Item(2, 1))->SetMediaObject(&master);
  static_cast<NLSourceClip*>(Item(1, 1))->SetMediaObject(&another);
  editor->NotifyMasterClipUses(&master);
  // The first use: track 1 from 10 for 10.
  ASSERT_EQ(notices.locations.size(), 4u);
  EXPECT_EQ(notices.locations[1].track, 1);
  EXPECT_EQ(notices.locations[1].time, 10);
  EXPECT_EQ(notices.locations[1].extra, 10);
  EXPECT_EQ(notices.Take(),
            (std::vector<long>{kNoticeBeginBatch, kNoticePlaced, kNoticePlaced, kNoticeEndBatch}));
}

}  // namespace
