// Where a drag of timeline components lands: the offset rules over tracks
// of each kind, rows and time; skipped sub-lists; the drop itself as one
// undo step, moves and copies, and the ripple back-off on the source row.
#include <memory>
#include <string>
#include <vector>

#include "SeqEditTestSupport.h"
#include "model/NLLinkRegistry.h"
#include "sequencer/CDragSequencerObjectList.h"

namespace {

using seqtest::SeqEditTest;

class DropPlanTest : public SeqEditTest {
 protected:
  // Each item is a track and the 1-based number of a component on that track's row 0. The list
  // needs the track's ordinal among tracks of its own kind, which TracksHaveSameType fills in; the
  // type it also returns is not used here.
  std::unique_ptr<CDragSequencerObjectList> DragOf(
      const std::vector<std::pair<int32_t, int32_t>>& items) {
    auto list = std::make_unique<CDragSequencerObjectList>(composition.get());
    for (auto [track, n] : items) {
      int32_t ordinal = 0;
      uint16_t type = 0;
      composition->TracksHaveSameType(track, &ordinal, &type);
      list->AddSequencerObject(track, 0, ordinal, Item(track, n), nullptr);
    }
    return list;
  }
  // Writes each target as track.row@start, so "1.0@40 3.0@50" is two sub-lists landing on row 0 of
  // tracks 1 and 3.
  static std::string Plan(const std::vector<SDropTarget>& targets) {
    std::string text;
    for (const SDropTarget& t : targets) {
      if (!text.empty()) text += ' ';
      text += std::to_string(t.track) + "." + std::to_string(t.row) + "@" + std::to_string(t.start);
    }
    return text;
  }
};

TEST_F(DropPlanTest, SubListsKeepTheirKindOrdinalAndTimeDistances) {
  LoadTimeline("V: C10 C10 C10 | V: C30 | A: C10 C10 C10 | A: C30");
  // The middle clip of the first video track and the last of the first
  // sound track: 10 frames apart.
  auto drag = DragOf({{1, 2}, {3, 3}});
  // The video clip runs from 10 to 20 and the sound clip from 20 to 30, so the drag as a whole
  // starts at 10.
  EXPECT_EQ(drag->GetEarliestStart(), 10);
  EXPECT_EQ(drag->GetLargestLength(), 10);
  struct {
    int32_t track, time;
    const char* plan;
  } cases[] = {
      {1, 40, "1.0@40 3.0@50"},  // as dragged, 30 later
      {2, 0, "2.0@0 4.0@10"},    // one track of each kind lower
      {4, 5, "2.0@5 4.0@15"},    // dropped by its sound: the video follows
      {3, 0, "1.0@0 3.0@10"},
  };
  // The drop time is where the earliest component of the whole drag goes, not the one under the
  // pointer. Dropped on track 4 at 5, the video starts at 5 and the sound, 10 later in the drag,
  // at 15.
  for (const auto& c : cases) EXPECT_EQ(Plan(drag->PlanDrop(c.track, 0, c.time, true)), c.plan);

  int32_t start = 0, length = 0;
  drag->GetDropSpan(4, 0, 5, &start, &length);
  EXPECT_EQ(start, 15) << "the sound sub-list is the reference on a sound track";
  EXPECT_EQ(length, 10);
}

TEST_F(DropPlanTest, TargetsOutsideTheTracksOrSwitchedOffAreSkippedNotRefused) {
  LoadTimeline("V: C10 | V: C10 | A: C10");
  auto drag = DragOf({{1, 1}, {2, 1}, {3, 1}});
  EXPECT_EQ(Plan(drag->PlanDrop(1, 0, 0, true)), "1.0@0 2.0@0 3.0@0");
  EXPECT_EQ(Plan(drag->PlanDrop(2, 0, 0, true)), "2.0@0") << "no third video or second sound";
  composition->GetTrack(2)->SetPatched(false);
  // With track 2 not patched its sub-list drops out of the plan, and the other two keep their
  // targets.
  EXPECT_EQ(Plan(drag->PlanDrop(1, 0, 0, true)), "1.0@0 3.0@0");
  drag->SetDropMode(2, true);
  EXPECT_EQ(Plan(drag->PlanDrop(1, 0, 0, false)), "1.0@0 2.0@0 3.0@0")
      << "the drop itself may ignore the flag when asked";
  EXPECT_EQ(Plan(drag->PlanDrop(1, 0, 0, true)), "1.0@0 3.0@0") << "the preview never does";
}

// The dragged clip covers 10 to 20. A plain move leaves a filler of 10 there. With ripple that
// hole closes, so the insertion at 25 backs off by 10 to 15: the third clip is split in two and
// the moved one sits between its halves.
TEST_F(DropPlanTest, ADropIsOneUndoStepInInsertAndOverwriteMode) {
  struct {
    const char* name;
    int16_t mode;
    bool copy, ripple;
    int32_t time;
    const char* after;
  } cases[] = {
      {"overwrite move", 2, false, false, 35, "V: C10 F10 C10 F5 C10"},
      {"insert move", 1, false, false, 5, "V: C5 C10 C5 F10 C10"},
      {"overwrite copy", 2, true, false, 35, "V: C10 C10 C10 F5 C10"},
      {"insert with ripple, later on its own row", 1, false, true, 25, "V: C10 C5 C10 C5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoadTimeline("V: C10 C10 C10");
    auto drag = DragOf({{1, 2}});
    drag->SetDropOptions(c.mode, c.copy, c.ripple);
    // Drops whatever was held before, so that the Undo below can only take back the drop.
    app.held.reset();
    ASSERT_TRUE(drag->Drop(editor.get(), c.time, 1, 0));
    EXPECT_FALSE(editor->IsGroupOpen());
    EXPECT_EQ(Timeline(), c.after);
    ASSERT_TRUE(app.Undo());
    EXPECT_EQ(Timeline(), "V: C10 C10 C10");
    ASSERT_TRUE(app.Redo());
    EXPECT_EQ(Timeline(), c.after);
    // The drag list was given a raw pointer to the composition, so it goes before the timeline
    // does. Only the base TearDown is called, because the fixture's own would also take out the
    // fake keyboard while cases remain.
    drag.reset();
    edittest::EditingTest::TearDown();
  }
}

TEST_F(DropPlanTest, CopiesAreLinkedAmongThemselvesUnderANewId) {
  LoadTimeline("V: C10 C10 | A: C10 C10");
  LinkID id = document.registry.MakeNewLinkID();
  document.registry.Register(id, Item(1, 1));
  document.registry.Register(id, Item(2, 1));
  auto drag = DragOf({{1, 1}, {2, 1}});
  drag->SetDropOptions(2, true, false);
  ASSERT_TRUE(drag->Drop(editor.get(), 20, 1, 0));
  EXPECT_EQ(Timeline(), "V: C10 C10 C10 | A: C10 C10 C10");
  NLComponent* video = Item(1, 3);
  NLComponent* sound = Item(2, 3);
  EXPECT_NE(video, Item(1, 1));
  LinkID a, b;
  for (const auto& [key, component] : document.registry.Entries()) {
    if (component == video) a = key;
    if (component == sound) b = key;
  }
  // If no entry held the copies, a and b would both keep their initial value and compare equal, so
  // this check has to come with the next one.
  EXPECT_FALSE(a.IsZero());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, id);
}

// The only dragged clip is sound and the track under the pointer is video, so no sub-list can
// serve as reference. The drop must return before it opens a group, or an empty undo step would
// remain.
TEST_F(DropPlanTest, ADropWithNowhereToGoOpensNoGroup) {
  LoadTimeline("V: C10 | A: C10");
  auto drag = DragOf({{2, 1}});
  app.held.reset();
  EXPECT_FALSE(drag->Drop(editor.get(), 0, 1, 0)) << "sound dropped on a video track";
  EXPECT_FALSE(editor->IsGroupOpen());
  EXPECT_FALSE(app.held);
}

}  // namespace
