// The editor's timeline edits, each seen on the timeline before, after the
// edit, after undo and after redo, plus the notices the row tasks send.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "EditingTestSupport.h"
#include "editing/NLCompEditUndoList.h"
#include "editing/NLCompositionUndoTask.h"
#include "editing/NLSelectionList.h"
#include "foundation/Failure.h"
#include "model/NLAttributeFilter.h"
#include "model/NLFilter.h"
#include "model/NLTrack.h"
#include "model/ObjectFactory.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"
#include "system/Clock.h"
#include "support/TestPaths.h"

namespace edittest {
namespace {

class TimelineEdits : public EditingTest {
 protected:
  // The performing group the application holds after an edit.
  NLCompositionUndoList* HeldList() const {
    return dynamic_cast<NLCompositionUndoList*>(app.held.get());
  }
  // Drops components in one drop group, as the drop handler does.
  void Drop(const std::vector<std::function<void()>>& drops) {
    editor->PostTask(nullptr);
    editor->BeginUndoGroup(34);
    for (const auto& drop : drops) drop();
    editor->EndUndoGroup();
  }
};

TEST_F(TimelineEdits, EditsUndoAndRedoToTheExpectedTimelines) {
  struct EditCase {
    const char* name;
    const char* before;
    std::function<void()> edit;
    const char* after;
  };
  const EditCase cases[] = {
      {"remove range, gap", "V: C10 C20 | A: C30",
       [this] { editor->RemoveRangeAllTracks(10, 15, false); }, "V: C10 F5 C15 | A: C10 F5 C15"},
      {"remove range, ripple", "V: C10 C20 | A: C30",
       [this] { editor->RemoveRangeAllTracks(10, 15, true); }, "V: C10 C15 | A: C10 C15"},
      {"insert space", "V: C10 C20 | A: C30", [this] { editor->InsertGap(10, 5); },
       "V: C10 F5 C20 | A: C10 F5 C20"},
      {"split (the callers' close-gaps command)", "V: C10 C20 | A: C30",
       [this] { editor->CloseGaps(15); }, "V: C10 C5 C15 | A: C15 C15"},
      {"move within a row", "V: C10 C20 C5 | A: C30",
       [this] {
         Drop({[this] { editor->DropComponent(Item(1, 1), 1, 0, 30, 2, false, false, false); }});
       },
       "V: F10 C20 C10 | A: C30"},
      {"move to another track", "V: C10 C20 | V: C30",
       [this] {
         Drop({[this] { editor->DropComponent(Item(1, 2), 2, 0, 10, 1, false, false, true); }});
       },
       "V: C10 | V: C10 C20 C20"},
      {"a move onto a row whose task came before the old row's", "V: C10 C3 | V: C30 | V: C20 C4",
       [this] {
         NLComponent* x = Item(1, 2);
         NLComponent* y = Item(3, 2);
         Drop({[=, this] { editor->DropComponent(y, 2, 0, 30, 2, false, false, false); },
               [=, this] { editor->DropComponent(x, 2, 0, 34, 2, false, false, false); }});
       },
       "V: C10 | V: C30 C4 C3 | V: C20"},
      {"two deferred removals of one row", "V: C10 C20",
       [this] {
         Drop({[this] {
           editor->RemoveRangeOnTrackDeferred(1, 0, 0, 5, true, false);
           editor->RemoveRangeOnTrackDeferred(1, 0, 10, 15, true, false);
         }});
       },
       "V: C5 C5 C10"},
      {"space recorded for a drop", "V: C10 C20 | V: C30",
       [this] { Drop({[this] { editor->RecordDropRange(2, 0, 10, 4, 1, false); }}); },
       "V: C10 C20 | V: C10 F4 C20"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.before);
    c.edit();
    EXPECT_EQ(Timeline(), c.after);
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(app.Undo());
      EXPECT_EQ(Timeline(), c.before);
      ASSERT_TRUE(app.Redo());
      EXPECT_EQ(Timeline(), c.after);
    }
    TearDown();
  }
}

// Each row task says what it did, then 4001; undo and redo say so too. A
// move within one row is one task that removes, then places.
TEST_F(TimelineEdits, RowTasksAnnounceTheirRangesThenTheRowChange) {
  Load("V: C10 C20 C5");
  Drop({[this] { editor->DropComponent(Item(1, 1), 1, 0, 30, 2, false, false, false); }});
  ASSERT_NE(HeldList(), nullptr);
  ASSERT_EQ(HeldList()->CountTasks(), 1);
  EXPECT_EQ(static_cast<NLCompositionUndoTask*>(HeldList()->GetTask(0))->GetKind(),
            NLCompositionUndoTask::kMove);
  EXPECT_EQ(TakeRowNotices(), (std::vector<long>{kNoticeRemovedGap, kNoticePlaced, 4001}));
  app.Undo();
  EXPECT_EQ(TakeRowNotices(), (std::vector<long>{kNoticeRowUndone, 4001}));
  app.Redo();
  EXPECT_EQ(TakeRowNotices(), (std::vector<long>{kNoticeRowRedone, 4001}));

  TearDown();
  Load("V: C10 C20 | A: C30");
  editor->InsertGap(10, 5);
  EXPECT_EQ(TakeRowNotices(),
            (std::vector<long>{kNoticePlacedInsert, 4001, kNoticePlacedInsert, 4001}));
  editor->RemoveRangeAllTracks(0, 5, true);
  EXPECT_EQ(TakeRowNotices(),
            (std::vector<long>{kNoticeRemovedRipple, 4001, kNoticeRemovedRipple, 4001}));
  sequencer->GetClipSelection().AddToTrack(1, 0, Item(1, 1));
  editor->SplitAllTracksAtTime(7);  // a cut sends only the row change
  EXPECT_EQ(TakeRowNotices(), (std::vector<long>{4001, 4001}));
  EXPECT_EQ(sequencer->GetClipSelection().CountAllItems(), 0);  // cuts clear the selection
}

// Two clips that swap rows in one drop: each row's task removes before any
// places, and undo takes every row's after-state before it puts one back.
TEST_F(TimelineEdits, ClipsSwappingRowsInOneDropComeBackOnUndo) {
  Load("V: C10 C20 | V: C30 C5");
  NLComponent* a = Item(1, 2);
  NLComponent* b = Item(2, 2);
  Drop({[&] { editor->DropComponent(b, 1, 0, 10, 2, false, false, false); },
        [&] { editor->DropComponent(a, 2, 0, 30, 2, false, false, false); }});
  EXPECT_EQ(Timeline(), "V: C10 C5 | V: C30 C20");
  EXPECT_EQ(Item(1, 2), b);
  EXPECT_EQ(Item(2, 2), a);
  for (int round = 0; round < 2; ++round) {
    app.Undo();
    EXPECT_EQ(Timeline(), "V: C10 C20 | V: C30 C5");
    EXPECT_EQ(Item(1, 2), a);
    EXPECT_EQ(Item(2, 2), b);
    app.Redo();
    EXPECT_EQ(Timeline(), "V: C10 C5 | V: C30 C20");
  }
}

// A placement recorded before the earlier ones keeps its own time: space
// lies between it and the later one.
TEST_F(TimelineEdits, PlacementsRecordedOutOfOrderLandAtTheirTimes) {
  Load("V: C10 C7 | V: C60");
  NLComponent* first = Item(1, 1);
  NLComponent* second = Item(1, 2);
  Drop({[&] { editor->DropComponent(first, 2, 0, 40, 2, false, false, true); },
        [&] { editor->DropComponent(second, 2, 0, 0, 2, false, false, true); }});
  EXPECT_EQ(DescribeRow(*Row(2)), "C7 F33 C10 C10");
  EXPECT_EQ(Row(2)->GetComponentAtTime(0), second);
  EXPECT_EQ(Row(2)->GetComponentAtTime(40), first);
  app.Undo();
  EXPECT_EQ(Timeline(), "V: C10 C7 | V: C60");
}

// Undo takes the current time back to where the drop began, redo to where
// it was at the undo; the placed clip is selected again where it was placed. The selection
// changes during the application's undo post nothing that would replace
// the running task.
TEST_F(TimelineEdits, DropUndoRestoresTimeAndSelection) {
  Load("V: C10 C20 | V: C30");
  NLComponent* moved = Item(1, 2);
  Drop({[&] { editor->DropComponent(moved, 2, 0, 30, 2, false, false, false); }});
  EXPECT_TRUE(sequencer->GetClipSelection().IsSelected(moved));
  EXPECT_EQ(sequencer->GetCurrentTrack(), 2);
  CTask* posted = app.held.get();
  const int posts = app.posts;
  sequencer->SetCurrentTime(50, 0);
  app.Undo();
  EXPECT_EQ(sequencer->GetCurrentTime(), 0);
  EXPECT_FALSE(sequencer->GetClipSelection().IsSelected(moved));  // not where it was placed
  sequencer->SetCurrentTime(5, 0);
  app.Redo();
  EXPECT_EQ(sequencer->GetCurrentTime(), 50);
  EXPECT_TRUE(sequencer->GetClipSelection().IsSelected(moved));
  EXPECT_EQ(app.held.get(), posted);
  EXPECT_EQ(app.posts, posts);
}

// Selecting and deselecting after an edit keeps the edit's undo: the next
// Undo takes the edit back.
TEST_F(TimelineEdits, ASelectionClickKeepsTheLastEditsUndo) {
  Load("V: C10 C20 | V: C30");
  NLComponent* moved = Item(1, 2);
  Drop({[&] { editor->DropComponent(moved, 2, 0, 30, 2, false, false, false); }});
  CTask* posted = app.held.get();
  ASSERT_NE(posted, nullptr);
  sequencer->DeselectAll(true);
  sequencer->GetClipSelection().AddToTrack(1, 0, Item(1, 1), true);
  sequencer->DeselectAll(true);
  EXPECT_EQ(app.held.get(), posted);
  app.Undo();
  EXPECT_EQ(Timeline(), "V: C10 C20 | V: C30");
}

// A failing task in a performing group: the rows it and the tasks before
// it changed come back, nothing is posted, and the failure reaches the
// caller.
class FailingTask : public NLCompositionUndoTask {
 public:
  using NLCompositionUndoTask::NLCompositionUndoTask;

 protected:
  void Perform() override {
    NLCompositionUndoTask::Perform();  // changes the row, then fails
    throw std::runtime_error("failed");
  }
};

TEST_F(TimelineEdits, AFailingDeferredGroupLeavesTheCompositionAndPostsNothing) {
  Load("V: C10 C20 | V: C30");
  editor->PostTask(nullptr);
  editor->BeginUndoGroup(34);
  editor->RemoveRangeOnTrackDeferred(1, 0, 0, 10, true, false);
  NLEditLocation location;
  NLCompositionEditor::FillLocationRecord(&location, Row(2), 2, 0, 0, -1, nullptr);
  editor->PostTask(new FailingTask({.kind = NLCompositionUndoTask::kInsertGap,
                                    .location = location,
                                    .mode = 1,
                                    .start = 5,
                                    .end = 9}));
  recorder.notices.clear();
  EXPECT_THROW(editor->EndUndoGroup(), std::runtime_error);
  EXPECT_EQ(Timeline(), "V: C10 C20 | V: C30");
  EXPECT_EQ(app.held, nullptr);
  EXPECT_FALSE(editor->IsGroupOpen());
}

// A transition dropped where it has no room, on its own row or on another:
// the model's failure reaches the caller, and the rows, put back from the
// snapshots, hold what they held (the transition among it) and save as
// before.
TEST_F(TimelineEdits, ATransitionDroppedWhereItCannotGoLeavesTheComposition) {
  Load("V: C10 T4/2 C20 F5 C8 | V: C30");
  const std::string dir = std::string(testsupport::TestTmp()) + "/failed-drop";
  std::filesystem::create_directories(dir);
  const std::string before = SavedBytes(*composition, dir + "/before.mtq");
  NLComponent* transition = Item(1, 2);
  for (int32_t track : {1, 2}) {
    SCOPED_TRACE(track);
    EXPECT_THROW(
        Drop({[&] { editor->DropComponent(transition, track, 0, 0, 2, false, false, false); }}),
        CTCLException);
    EXPECT_EQ(Timeline(), "V: C10 T4/2 C20 F5 C8 | V: C30");
    EXPECT_EQ(Item(1, 2), transition);
    EXPECT_EQ(app.held, nullptr);
    EXPECT_TRUE(SavedBytes(*composition, dir + "/after.mtq") == before);
  }
  std::filesystem::remove_all(dir);
}

// A master clip with a video and a sound track dropped in insert mode on
// three participating tracks: the third gets space of the clip's length so
// every track stays in sync. The clips are wrapped, and the wrappers linked.
TEST_F(TimelineEdits, AMasterClipDropInsertsSpaceWhereNoClipGoes) {
  Load("V: C20 | A: C20 | A: C20");
  auto master = MakeMasterClip(30, {1, 2});
  Drop({[&] { editor->DropComponent(master.get(), 1, 0, 10, 1, false, false, false); }});
  EXPECT_EQ(Timeline(), "V: C10 C30 C10 | A: C10 C30 C10 | A: C10 F30 C10");
  auto* video = dynamic_cast<NLAttributeFilter*>(Item(1, 2));
  auto* sound = dynamic_cast<NLAttributeFilter*>(Item(2, 2));
  ASSERT_NE(video, nullptr);
  ASSERT_NE(sound, nullptr);
  EXPECT_FALSE(video->GetLinkID().IsZero());
  EXPECT_EQ(video->GetLinkID(), sound->GetLinkID());
  // The master clip's tracks were matched, not renumbered.
  EXPECT_EQ(master->GetTrack(1)->GetTrackNumber(), 0);
  app.Undo();
  EXPECT_EQ(Timeline(), "V: C20 | A: C20 | A: C20");
  app.Redo();
  EXPECT_EQ(Timeline(), "V: C10 C30 C10 | A: C10 C30 C10 | A: C10 F30 C10");
}

TEST_F(TimelineEdits, MakeClipForTrackSkipsWhatIsNoSourceClip) {
  Load("V: C20 | A: C20");
  auto master = MakeMasterClip(30, {1, 2});
  delete master->GetTrack(2)->ReleaseComponent();
  master->GetTrack(2)->SetComponent(new NLFillerClip(kRate, "Gap", 30));
  master->GetTrack(2)->SetOwnsComponent(true);
  for (bool byType : {false, true}) {
    SCOPED_TRACE(byType);
    EXPECT_NE(editor->MakeClipForTrack(master.get(), 1, 1, byType, false), nullptr);
    EXPECT_EQ(editor->MakeClipForTrack(master.get(), 2, 1, byType, false), nullptr);
  }
  EXPECT_EQ(editor->MakeClipForTrack(Item(1, 1), 1, 1, false, false), nullptr);  // no master
  EXPECT_EQ(editor->MakeClipForTrack(master.get(), 1, 2, true, true), nullptr);  // not the target
}

// The wrapper is what the row gets and what the task names; a four-point
// edit whose source is twice the destination plays at rate 2.
TEST_F(TimelineEdits, AFourPointEditPlacesAWrapperAtTheSourceRate) {
  Load("V: C50");
  auto master = MakeMasterClip(100, {1});
  const int32_t sourceIn = 0, sourceOut = 40, destIn = 10, destOut = 30;
  EXPECT_EQ(editor->InsertOrOverwrite(NLCompositionEditor::kFourPointEdit, 1, master.get(),
                                      &sourceIn, &sourceOut, &destIn, &destOut, false, false),
            0);
  EXPECT_EQ(Timeline(), "V: C10 C20 C40");
  auto* wrapper = dynamic_cast<NLAttributeFilter*>(Item(1, 2));
  ASSERT_NE(wrapper, nullptr);
  EXPECT_FLOAT_EQ(wrapper->GetPlayRate(), 2.0f);
  EXPECT_EQ(wrapper->GetFirstTrackComponent()->GetLengthCount(), 40);
  ASSERT_NE(HeldList(), nullptr);
  auto* task = dynamic_cast<NLCompEditUndoTask*>(HeldList()->GetTask(0));
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->GetLocation().extraObject, wrapper);
  EXPECT_EQ(sequencer->GetCurrentTime(), 30);
  app.Undo();
  EXPECT_EQ(Timeline(), "V: C50");
  EXPECT_EQ(sequencer->GetCurrentTime(), 0);
}

// An empty or reversed destination (or an empty four-point source) is
// refused before anything happens: no division by zero, nothing posted.
TEST_F(TimelineEdits, EditsWithoutADestinationRangeAreRefused) {
  Load("V: C50");
  auto master = MakeMasterClip(100, {1});
  struct Case {
    int32_t command, sourceIn, sourceOut, destIn, destOut;
  };
  for (Case c : {Case{1400, 0, 40, 10, 10}, Case{1400, 0, 40, 30, 10}, Case{1400, 5, 5, 10, 30},
                 Case{1400, 40, 0, 10, 30}, Case{1401, 0, 40, 10, 10}}) {
    SCOPED_TRACE(c.destOut - c.destIn);
    app.posts = 0;
    EXPECT_EQ(editor->InsertOrOverwrite(c.command, 1, master.get(), &c.sourceIn, &c.sourceOut,
                                        &c.destIn, &c.destOut, false, false),
              -50);
    EXPECT_EQ(app.posts, 0);
    EXPECT_FALSE(editor->IsGroupOpen());
    EXPECT_EQ(Timeline(), "V: C50");
  }
}

// Where every row already has a cut, a split makes no task and the group
// is dropped; rows and tracks that do not take part are left alone.
TEST_F(TimelineEdits, EditsSkipRowsWithNothingToDoAndDropEmptyGroups) {
  Load("V: C10 C20 | A: C10 C20");
  editor->SplitAllTracksAtTime(10);
  EXPECT_EQ(app.held, nullptr);
  editor->InsertGap(10, 0);
  EXPECT_EQ(app.held, nullptr);
  editor->RemoveRangeAllTracks(40, 50, false);  // past every row's end
  EXPECT_EQ(app.held, nullptr);
  composition->GetTrack(2)->SetPatched(false);
  editor->RemoveRangeAllTracks(0, 5, true);
  EXPECT_EQ(Timeline(), "V: C5 C20 | A: C10 C20");
}

int gLiveClips = 0;

// A source clip that counts the live ones, to see who deletes what.
class CountedClip : public NLSourceClip {
 public:
  explicit CountedClip(int32_t length) : NLSourceClip(kRate, "c", length, 0, nullptr, 1) {
    ++gLiveClips;
  }
  CountedClip(const CountedClip& other) : NLSourceClip(other) { ++gLiveClips; }
  ~CountedClip() override { --gLiveClips; }
  NLOMFObject* Clone() const override { return new CountedClip(*this); }
};

// A clip moved from one row to another and a new clip dropped in one group:
// whoever holds each one when the group goes deletes it, exactly once.
TEST_F(TimelineEdits, ComponentsOfADropAreDeletedOnceByWhoeverHoldsThem) {
  struct Case {
    bool undone;
    int live;  // counted clips alive once the group is gone
  };
  for (Case c : {Case{false, 2}, Case{true, 1}}) {
    SCOPED_TRACE(c.undone);
    gLiveClips = 0;
    Load("V: C10 | V: C30");
    NLComponent* moved = Row(1)->AppendComponent(std::make_unique<CountedClip>(10));
    Row(1)->UpdatePositions();
    auto* fresh = new CountedClip(5);
    Drop({[&] { editor->DropComponent(moved, 2, 0, 30, 2, false, false, false); },
          [&] { editor->DropComponent(fresh, 2, 0, 0, 2, false, false, false); }});
    EXPECT_EQ(Timeline(), "V: C10 | V: C5 F25 C10");
    if (c.undone) app.Undo();
    app.held.reset();
    EXPECT_EQ(gLiveClips, c.live);
    TearDown();
    EXPECT_EQ(gLiveClips, 0);
  }
}

// An edit undone leaves a composition that saves to the very same bytes.
TEST_F(TimelineEdits, AnUndoneEditSavesTheSameProject) {
  const std::string dir = std::string(testsupport::TestTmp()) + "/timeline-edits";
  std::filesystem::create_directories(dir);
  const std::vector<std::function<void()>> edits = {
      [this] { editor->SplitAllTracksAtTime(15); },
      [this] { editor->RemoveRangeAllTracks(5, 25, true); },
      [this] { editor->InsertGap(12, 6); },
      [this] {
        Drop({[this] { editor->DropComponent(Item(1, 1), 2, 0, 3, 2, false, false, true); }});
      },
  };
  for (size_t i = 0; i < edits.size(); ++i) {
    SCOPED_TRACE(i);
    Load("V: C10 T4/2 C20 F5 C8 | A: C30 C7");
    const std::string before = SavedBytes(*composition, dir + "/before.mtq");
    ASSERT_FALSE(before.empty());
    edits[i]();
    ASSERT_NE(SavedBytes(*composition, dir + "/edited.mtq"), before);
    app.Undo();
    EXPECT_EQ(SavedBytes(*composition, dir + "/undone.mtq"), before);
    TearDown();
  }
  std::filesystem::remove_all(dir);
}

// The last track stands for a render track: a render clip (C40) over the
// programme. An edit of the programme cuts it away over the range the edit
// changed (from the edit on for an insert or a ripple), in the edit's own
// undo step; undo brings the render back.
TEST_F(TimelineEdits, AnEditUnderARenderCutsTheRenderAwayOverItsRange) {
  struct Case {
    const char* name;
    const char* before;
    std::function<void()> edit;
    const char* after;
  };
  const Case cases[] = {
      {"lift", "V: C10 C30 | V: C40", [this] { editor->RemoveRangeAllTracks(10, 15, false); },
       "V: C10 F5 C25 | V: C10 F5 C25"},
      {"ripple removal", "V: C10 C30 | V: C40",
       [this] { editor->RemoveRangeAllTracks(10, 15, true); }, "V: C10 C25 | V: C10"},
      {"inserted space", "V: C10 C30 | V: C40", [this] { editor->InsertGap(30, 5); },
       "V: C10 C20 F5 C10 | V: C30"},
      {"a move in a drop", "V: C5 C10 C25 | V: C40",
       [this] {
         Drop({[this] { editor->DropComponent(Item(1, 1), 1, 0, 30, 2, false, false, false); }});
       },
       "V: F5 C10 C15 C5 C5 | V: F5 C25 F5 C5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.before);
    NLTrack* render = composition->GetTrack(composition->CountTracks());
    render->SetAuxiliary(true);
    render->SetPatched(false);
    c.edit();
    EXPECT_EQ(Timeline(), c.after);
    ASSERT_TRUE(app.Undo());
    EXPECT_EQ(Timeline(), c.before);
    ASSERT_TRUE(app.Redo());
    EXPECT_EQ(Timeline(), c.after);
    TearDown();
  }
}

TEST_F(TimelineEdits, LookUps) {
  Load("V: C10 | A: C10 | A: C10");
  EXPECT_EQ(editor->GetTrackLookup().FindTrack(2, 0), Row(2));
  EXPECT_EQ(editor->FindTrack(9, 0), nullptr);
  composition->GetTrack(3)->SetAuxiliary(true);
  EXPECT_EQ(editor->FindAuxiliaryTrack(2), 3);
  EXPECT_EQ(editor->FindAuxiliaryTrack(1), 0);

  int32_t start = 0, end = 0;
  NLCompositionEditor::GetEffectTimeRange(Item(1, 1), &start, &end);
  EXPECT_EQ(start, -1);
  EXPECT_EQ(end, -1);
  NLOneInputFilter effect;
  effect.SetEditRate(kRate);
  effect.SetStart(5);
  effect.SetLengthCount(10);
  NLCompositionEditor::GetEffectTimeRange(&effect, &start, &end);
  EXPECT_EQ(start, 5);
  EXPECT_EQ(end, -1) << "no owner reports room past its end: no limit";
}

}  // namespace
}  // namespace edittest
