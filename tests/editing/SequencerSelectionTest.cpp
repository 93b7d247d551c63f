// The sequencer's selection operations on a real composition: runs grow
// and shrink from their ends, linked items follow, and each change ends with
// the effect hand-over and notice 3008.
#include <memory>
#include <string>
#include <vector>

#include "EditingTestSupport.h"
#include "editing/NLSelectionList.h"
#include "model/NLFilter.h"
#include "model/NLParameter.h"

using namespace edittest;

namespace {

// An effect that logs the calls the sequencer makes on it.
class LoggingEffect : public NLOneInputFilter {
 public:
  LoggingEffect(std::string* log, char name) : NLOneInputFilter(nullptr), log_(log), name_(name) {}
  void ReleaseControls() override { *log_ += std::string("release") + name_ + " "; }
  void SyncWithCurrentTime() override { *log_ += std::string("sync") + name_ + " "; }
  void NotifyChange(int16_t code, int32_t value, int16_t flags) override {
    *log_ += "change" + std::string(1, name_) + "(" + std::to_string(code) + "," +
             std::to_string(value) + "," + std::to_string(flags) + ") ";
  }

 private:
  std::string* log_;
  char name_;
};

// The sequencer's notices as text; 3022 names the item by its track and
// position ("3022(V3)").
class SequencerNotices : public CCollaborator {
 public:
  explicit SequencerNotices(NLNInputFilter** composition) : composition_(composition) {}
  void OnProviderChange(CCollaborator*, long reason, void* info) override {
    std::string entry = std::to_string(reason);
    if (NLOMFObject* item = NoticePayload<kNoticeSelectionItem>(reason, info)) {
      auto* c = dynamic_cast<NLComponent*>(item);
      int32_t track = c->GetTrackIndex();
      auto* row = dynamic_cast<NLSequence*>(c->GetOwner());
      entry += "(" + std::string((*composition_)->GetTrackType(track) == 2 ? "A" : "V") +
               std::to_string(row->IndexOfComponent(c)) + ")";
    }
    notices.push_back(entry);
  }
  std::vector<std::string> notices;

 private:
  NLNInputFilter** composition_;
};

class SequencerSelection : public EditingTest {
 protected:
  // Seven clips on a video and an audio track, clip n of one linked to
  // clip n of the other.
  void SetUp() override {
    Load("V: C10 C10 C10 C10 C10 C10 C10 | A: C10 C10 C10 C10 C10 C10 C10");
    for (int32_t n = 1; n <= 7; ++n) {
      document.registry.Register(LinkID{7, uint32_t(n)}, V(n));
      document.registry.Register(LinkID{7, uint32_t(n)}, A(n));
    }
    raw = composition.get();
    notices.AddDependency(sequencer.get());
  }
  NLComponent* V(int32_t n) const { return Item(1, n); }
  NLComponent* A(int32_t n) const { return Item(2, n); }
  // The selected positions of a track's media row: "2..5", "" when none.
  std::string Run(int32_t track) const {
    int32_t first = -1, last = -1;
    if (!sequencer->GetClipSelection().GetSelectedPositions(track, 0, &first, &last)) return "";
    NLClipList* list = sequencer->GetClipSelection().FindList(track, 0);
    EXPECT_EQ(list->CountItems(), last - first + 1) << "the run has a hole";
    return std::to_string(first) + ".." + std::to_string(last);
  }
  void SelectRun(int32_t first, int32_t last, bool withLinks) {
    sequencer->SelectComponent(1, 0, V(first), withLinks, false);
    sequencer->SelectRange(1, 0, V(last), V(first), withLinks, false);
  }

  NLNInputFilter* raw = nullptr;
  SequencerNotices notices{&raw};
};

TEST_F(SequencerSelection, SelectRangeLeavesExactlyTheRangeOnBothLinkedRows) {
  struct Case {
    int32_t runFirst, runLast;  // the run before
    int32_t clicked, anchor;
    const char* after;
  };
  const Case cases[] = {
      {4, 7, 2, 5, "2..5"},  // grows at the front, shrinks at the back
      {2, 3, 6, 5, "5..6"},  // the old run lies wholly before
      {5, 6, 2, 3, "2..3"},  // wholly after
      {3, 6, 4, 5, "4..5"},  // inside
      {4, 4, 1, 7, "1..7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.runFirst << ".." << c.runLast << " -> " << c.after);
    SelectRun(c.runFirst, c.runLast, true);
    ASSERT_EQ(Run(1), std::to_string(c.runFirst) + ".." + std::to_string(c.runLast));
    sequencer->SelectRange(1, 0, V(c.clicked), V(c.anchor), true, true);
    EXPECT_EQ(Run(1), c.after);
    EXPECT_EQ(Run(2), c.after);
  }
  sequencer->SelectRange(1, 0, V(2), V(5), false, true);  // without links
  EXPECT_EQ(Run(1), "2..5");
  EXPECT_EQ(Run(2), "1..7");
}

TEST_F(SequencerSelection, SelectingAComponentAnnouncesEveryItemThenTheEnd) {
  sequencer->SelectComponent(1, 0, V(3), true, true);
  EXPECT_EQ(notices.notices, (std::vector<std::string>{"3021", "3022(V3)", "3022(A3)", "3008"}));
  EXPECT_EQ(app.posts, 0);  // the last edit's undo is kept

  notices.notices.clear();
  sequencer->SelectComponent(1, 0, V(5), false, true);
  EXPECT_EQ(notices.notices,
            (std::vector<std::string>{"3021", "3022(V3)", "3022(A3)", "3022(V5)", "3008"}));
  notices.notices.clear();
  sequencer->SelectComponent(1, 0, V(5), true, true);  // already the only item
  EXPECT_TRUE(notices.notices.empty());

  sequencer->AddToSelection(1, 0, V(6), true, true);
  EXPECT_EQ(Run(1), "5..6");
  EXPECT_EQ(Run(2), "6..6");
  // The partner's row grows outward from its run to reach it.
  sequencer->AddToSelection(1, 0, V(4), true, true);
  EXPECT_EQ(Run(2), "4..6");
  EXPECT_TRUE(sequencer->IsSelected(A(5)));
}

TEST_F(SequencerSelection, RemovingInsideARunCutsItBackInsteadOfSplittingIt) {
  struct Case {
    int32_t removed;
    const char* video;
    const char* audio;
  };
  // Run 2..6 on both rows; the partner row is cut from the same end.
  const Case cases[] = {
      {2, "3..6", "3..6"},  // the first item: only it
      {6, "2..5", "2..5"},  // the last
      {4, "2..3", "2..3"},  // inside: from the last down to it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed);
    SelectRun(2, 6, true);
    sequencer->RemoveFromSelection(1, 0, V(c.removed), true, true);
    EXPECT_EQ(Run(1), c.video);
    EXPECT_EQ(Run(2), c.audio);
  }
  // A partner inside its own run: cut from the end the mode names, or from
  // the nearer end when the removed item was its run's only one.
  struct PartnerCase {
    int32_t videoFirst, videoLast, removed;
    const char* audio;
  };
  const PartnerCase partners[] = {
      {2, 6, 2, "3..5"},  // mode 0: from the front up to A2
      {4, 6, 5, "1..4"},  // mode 1: from the back down to A5
      {4, 4, 4, "1..3"},  // mode 2, A4 nearer the back
      {2, 2, 2, "3..5"},  // mode 2, A2 nearer the front
  };
  for (const PartnerCase& c : partners) {
    SCOPED_TRACE(c.removed);
    sequencer->DeselectAll(false);
    for (int32_t n = 1; n <= 5; ++n) sequencer->AddToSelection(2, 0, A(n), false, false);
    for (int32_t n = c.videoFirst; n <= c.videoLast; ++n)
      sequencer->AddToSelection(1, 0, V(n), false, false);
    sequencer->RemoveFromSelection(1, 0, V(c.removed), true, true);
    EXPECT_EQ(Run(2), c.audio);
  }
}

TEST_F(SequencerSelection, EffectsHandOverAndTheUndoSlotIsLeftAloneWhileATaskRuns) {
  std::string log;
  NLSequence* row = composition->EnsureEffectRow(1);
  auto* first = row->AppendComponent(std::make_unique<LoggingEffect>(&log, 'a'));
  auto* second = row->AppendComponent(std::make_unique<LoggingEffect>(&log, 'b'));
  first->SetLengthCount(10);
  second->SetLengthCount(10);
  row->UpdatePositions();

  sequencer->SelectComponent(1, 1, first, false, true);
  sequencer->SelectComponent(1, 1, second, false, true);
  EXPECT_EQ(log, "synca releasea syncb ");
  EXPECT_EQ(app.posts, 0);  // selecting keeps the last edit's undo

  log.clear();
  app.running = true;  // the application runs a task's Undo
  sequencer->DeselectAll(true);
  app.running = false;
  EXPECT_EQ(log, "releaseb ");
  EXPECT_EQ(app.posts, 0);

  // With the selection held the clip selection stays and only 3008 ends it.
  sequencer->SelectComponent(1, 1, first, false, true);
  sequencer->SetHold(true);
  notices.notices.clear();
  sequencer->DeselectAll(true);
  EXPECT_EQ(notices.notices, (std::vector<std::string>{"3021", "3008"}));
  EXPECT_EQ(sequencer->GetClipSelection().GetSelectedFilter(), first);
}

TEST_F(SequencerSelection, ApplySelectionReplacesTheSelectionOnTheGivenTrackAndRow) {
  SelectRun(2, 3, true);
  std::unique_ptr<NLClipSelectionList> saved = sequencer->GetClipSelection().Copy();
  sequencer->SelectComponent(1, 0, V(7), false, true);
  composition->EnsureEffectRow(2);
  sequencer->ApplySelection(2, 1, *saved, true);
  EXPECT_EQ(Run(1), "2..3");
  EXPECT_EQ(Run(2), "2..3");
  EXPECT_FALSE(sequencer->IsSelected(V(7)));
  EXPECT_EQ(sequencer->GetCurrentTrack(), 2);
  EXPECT_EQ(sequencer->GetCurrentFilterTrack(), 1);
  // The copy is independent of the live selection.
  sequencer->DeselectAll(false);
  EXPECT_EQ(saved->CountItems(), 4);
}

TEST_F(SequencerSelection, CompositionNoticesReachTheTrackCacheTrimPointsAndTheEffect) {
  sequencer->AddDependency(editor.get());
  auto cache = std::make_shared<int>(1);
  composition->GetSuperTrack(1)->SetTrackCache(cache);
  composition->GetSuperTrack(2)->SetTrackCache(cache);
  ASSERT_EQ(cache.use_count(), 3);

  NLEditLocation location;
  NLCompositionEditor::FillLocationRecord(&location, nullptr, 1, 1, 0, -1,
                                          nullptr);  // an effect row
  editor->NotifyDependents(kNoticeRowEdited, &location);
  EXPECT_EQ(cache.use_count(), 3);
  location.row = 0;
  editor->NotifyDependents(kNoticeRowEdited, &location);
  EXPECT_EQ(cache.use_count(), 2);

  sequencer->AddTrimPoint(1, 0, 10);
  sequencer->AddTrimPoint(2, 0, 10);
  location.track = 2;
  editor->NotifyDependents(kNoticeTrackPatched, &location);  // flag 2 still set
  EXPECT_EQ(sequencer->CountTrimPoints(), 2);
  composition->GetTrack(2)->SetPatched(false);
  editor->NotifyDependents(kNoticeTrackPatched, &location);
  EXPECT_EQ(sequencer->GetTrimPointList(), (std::vector<NLTrimPoint>{{1, 0, 10}}));

  // Track 1 lies above the current track 3 (both sound tracks): the
  // selected effect under the current time refreshes.
  std::string log;
  composition->AddTracks(1, 2);  // track 3, audio
  NLSequence* row = composition->EnsureEffectRow(3);
  auto* effect = row->AppendComponent(std::make_unique<LoggingEffect>(&log, 'e'));
  effect->SetLengthCount(10);
  row->UpdatePositions();
  sequencer->SetCurrentTrack(3);
  sequencer->SelectComponent(3, 1, effect, false, false);
  log.clear();
  struct Case {
    int32_t track, time;
    bool refresh;
  };
  const Case cases[] = {{2, 5, true}, {1, 5, false}, {3, 5, false}, {2, 10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track);
    sequencer->SetCurrentTime(c.time, 0);
    location.track = c.track;
    editor->NotifyDependents(kNoticeTrackEnabled, &location);
    EXPECT_EQ(log, c.refresh ? "changee(9,0,256) " : "");
    log.clear();
  }
}

}  // namespace

// A linked partner on a track that was deleted is out of the composition:
// it is not selected, so the selection never names what the deleting task
// frees when the undo slot lets it go.
TEST_F(SequencerSelection, PartnersOnADeletedTrackAreNotSelected) {
  editor->DeleteTrackAt(2);
  for (bool add : {false, true}) {
    SCOPED_TRACE(add);
    sequencer->DeselectAll(false);
    if (add)
      sequencer->AddToSelection(1, 0, V(3), true, false);
    else
      sequencer->SelectComponent(1, 0, V(3), true, false);
    EXPECT_EQ(sequencer->GetClipSelection().CountAllItems(), 1);
    EXPECT_EQ(Run(1), "3..3");
  }
  app.held.reset();  // the deleted track goes
  sequencer->GetClipSelection().DeleteSelection(false);
  EXPECT_EQ(Timeline(), "V: C10 C10 F10 C10 C10 C10 C10");
}
