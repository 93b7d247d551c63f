#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "editing/NLCompEditUndoList.h"
#include "editing/NLCompositionUndoTask.h"
#include "model/NLAttributeFilter.h"
#include "model/NLClip.h"
#include "model/NLMediaTrack.h"

namespace {

int gLiveClips = 0;

// A source clip that counts the live ones, to see who deletes what.
class CountedClip : public NLSourceClip {
 public:
  explicit CountedClip(int32_t length) : NLSourceClip(EditRate{30, 1}, "c", length, 0, nullptr, 1) {
    ++gLiveClips;
  }
  CountedClip(const CountedClip& other) : NLSourceClip(other) { ++gLiveClips; }
  ~CountedClip() override { --gLiveClips; }
  NLOMFObject* Clone() const override { return new CountedClip(*this); }
};

// A row written as "C10 F5 C20": a clip of 10, a gap of 5, a clip of 20.
void Build(NLMediaTrack& row, const std::string& text) {
  std::istringstream in(text);
  std::string item;
  while (in >> item) {
    int32_t length = std::stoi(item.substr(1));
    if (item[0] == 'C')
      row.AppendComponent(std::make_unique<CountedClip>(length));
    else
      row.AppendComponent(std::make_unique<NLFillerClip>(EditRate{30, 1}, "g", length));
  }
  row.UpdatePositions();
}

std::string Describe(const NLMediaTrack& row) {
  std::string text;
  for (int32_t i = 1; i <= row.CountComponents(); ++i) {
    NLComponent* c = row.GetNthComponent(i);
    if (!text.empty()) text += ' ';
    text += (row.IsGap(c) ? "F" : "C") + std::to_string(c->GetLengthCount());
  }
  return text;
}

std::vector<NLComponent*> Items(const NLMediaTrack& row) {
  std::vector<NLComponent*> items;
  for (int32_t i = 1; i <= row.CountComponents(); ++i) items.push_back(row.GetNthComponent(i));
  return items;
}

struct EditCase {
  const char* before;
  NLCompositionUndoTask::Kind kind;
  int32_t start, end;
  const char* after;
};

const EditCase kEdits[] = {
    {"C10 C20", NLCompositionUndoTask::kSplit, 15, -1, "C10 C5 C15"},
    {"C10 C20", NLCompositionUndoTask::kInsertGap, 10, 14, "C10 F4 C20"},
    {"C10 C20", NLCompositionUndoTask::kInsertGap, 5, 8, "C5 F3 C5 C20"},
    {"C10 C20 C5", NLCompositionUndoTask::kRemoveRangeRipple, 10, 30, "C10 C5"},
    {"C10 C20 C5", NLCompositionUndoTask::kRemoveRange, 10, 30, "C10 F20 C5"},
    {"C10 C20", NLCompositionUndoTask::kRemoveRangeRipple, 5, 15, "C5 C15"},
};

class UndoTask : public testing::Test {
 protected:
  void SetUp() override { gLiveClips = 0; }
  void TearDown() override { EXPECT_EQ(gLiveClips, 0); }
};

TEST_F(UndoTask, UndoRedoUndoGivesBackTheSameRowEachTime) {
  for (const EditCase& c : kEdits) {
    SCOPED_TRACE(c.before + std::string(" kind ") + std::to_string(c.kind));
    {
      NLMediaTrack row(nullptr, EditRate{30, 1}, "v");
      Build(row, c.before);
      std::vector<NLComponent*> original = Items(row);
      const int32_t originalLength = row.GetLengthCount();
      NLCompositionUndoTask task(&row, c.kind, c.start, c.end);
      task.Do();
      EXPECT_EQ(Describe(row), c.after);
      std::vector<NLComponent*> edited = Items(row);
      for (int round = 0; round < 2; ++round) {
        task.Undo();
        EXPECT_EQ(Describe(row), c.before);
        EXPECT_EQ(Items(row), original);  // the very components, not copies
        EXPECT_EQ(row.GetLengthCount(), originalLength);
        task.Redo();
        EXPECT_EQ(Describe(row), c.after);
        EXPECT_EQ(Items(row), edited);
      }
      task.Undo();
    }
  }
}

// The row outlives the task: what is in the row stays, what only the task
// holds goes with it, each exactly once (the fixture checks the count).
TEST_F(UndoTask, ComponentsAreDeletedOnceByWhoeverHoldsThem) {
  struct Case {
    int undos;  // 0: left done; 1: undone
    int live;   // clips alive after the task is gone
  };
  for (Case c : {Case{0, 2}, Case{1, 3}}) {
    NLMediaTrack row(nullptr, EditRate{30, 1}, "v");
    Build(row, "C10 C20 C5");
    {
      NLCompositionUndoTask task(&row, NLCompositionUndoTask::kRemoveRangeRipple, 10, 30);
      task.Do();
      if (c.undos) task.Undo();
    }
    EXPECT_EQ(gLiveClips, c.live);
    for (int32_t i = 1; i <= row.CountComponents(); ++i)
      EXPECT_EQ(row.GetNthComponent(i)->GetOwner(), &row);
  }
}

// Two edits of one row in one group: the second snapshot was taken after the
// first edit, so only undoing the second first gets the row back.
TEST_F(UndoTask, AGroupUndoesItsTasksLastFirstAndRedoesThemFirstToLast) {
  NLMediaTrack row(nullptr, EditRate{30, 1}, "v");
  Build(row, "C10 C20");
  std::vector<NLComponent*> original = Items(row);
  NLCompEditUndoList group;
  group.AddTask(
      std::make_unique<NLCompositionUndoTask>(&row, NLCompositionUndoTask::kSplit, 15, -1));
  group.AddTask(std::make_unique<NLCompositionUndoTask>(
      &row, NLCompositionUndoTask::kRemoveRangeRipple, 10, 15));
  group.Do();
  EXPECT_EQ(Describe(row), "C10 C15");
  std::vector<NLComponent*> edited = Items(row);
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(group.Undo());
    EXPECT_EQ(Describe(row), "C10 C20");
    EXPECT_EQ(Items(row), original);
    EXPECT_FALSE(group.Redo());
    EXPECT_EQ(Describe(row), "C10 C15");
    EXPECT_EQ(Items(row), edited);
  }
}

NLEditLocation LocationOf(NLMediaTrack& row) {
  NLEditLocation location;
  location.object = &row;
  return location;
}

// Removals and placements recorded on a row task turn it into the task
// that does both; the other kinds keep their edit.
TEST_F(UndoTask, RecordedRemovalsAndPlacementsSetTheKind) {
  struct Case {
    int32_t kind;
    bool removal, placement;
    int32_t after;
  };
  for (Case c : {Case{0, true, false, 35}, Case{0, false, true, 34}, Case{34, true, false, 36},
                 Case{35, false, true, 36}, Case{0, true, true, 36}, Case{28, true, true, 28}}) {
    SCOPED_TRACE(std::to_string(c.kind) + " -> " + std::to_string(c.after));
    NLMediaTrack row(nullptr, EditRate{30, 1}, "v");
    Build(row, "C10 C20");
    NLCompositionUndoTask task({.kind = c.kind, .location = LocationOf(row), .mode = 2, .start = 0});
    if (c.removal) task.NoteRemoval(row.GetNthComponent(1));
    if (c.placement) task.NotePlacement(row.GetNthComponent(1), 30);
    EXPECT_EQ(task.GetKind(), c.after);
  }
}

// Placements laid out in the order of their times whatever the order they
// were recorded in: space fills what lies between them.
TEST_F(UndoTask, PlacementsAreLaidOutByTheirTimes) {
  NLMediaTrack row(nullptr, EditRate{30, 1}, "v");
  Build(row, "C60");
  NLCompositionUndoTask task({.location = LocationOf(row), .mode = 2, .start = 0});
  auto* a = new CountedClip(10);
  auto* b = new CountedClip(5);
  auto* c = new CountedClip(5);
  task.NotePlacement(a, 20);  // the task owns what it is given
  task.NotePlacement(b, 40);
  task.NotePlacement(c, 0);
  EXPECT_EQ(task.GetStart(), 0);
  EXPECT_EQ(task.GetEnd(), 45);
  task.Do();
  EXPECT_EQ(Describe(row), "C5 F15 C10 F10 C5 C15");
  EXPECT_EQ(row.GetNthComponent(1), c);
  EXPECT_EQ(row.GetNthComponent(3), a);
  EXPECT_EQ(row.GetNthComponent(5), b);
  task.Undo();
  EXPECT_EQ(Describe(row), "C60");
}

// A play-rate wrapper cut by an edit: undo and redo give back its stored
// values and its input's own, which its setters would only derive again
// (the input's odd start at rate 2, a start of 0 that means "from the
// input").
TEST_F(UndoTask, AWrappersInputIsPutBackAsItWas) {
  for (auto kind : {NLCompositionUndoTask::kInsertGap, NLCompositionUndoTask::kSplit,
                    NLCompositionUndoTask::kRemoveRange}) {
    SCOPED_TRACE(kind);
    NLMediaTrack row(nullptr, EditRate{30, 1}, "v");
    Build(row, "C5");
    auto* input = new CountedClip(20);
    auto* wrapper = static_cast<NLAttributeFilter*>(
        row.AppendComponent(std::make_unique<NLAttributeFilter>(EditRate{30, 1}, "s")));
    wrapper->SetInput(input);
    wrapper->SetPlayRate(2.0f);
    wrapper->SetLengthCount(10);
    input->SetStart(23);
    wrapper->NLComponent::SetStart(0);
    row.UpdatePositions();
    NLCompositionUndoTask task(&row, kind, 9, 12);
    task.Do();
    NLComponent* cut = row.GetNthComponent(2);
    const int32_t cutStart = cut->GetStart();
    for (int round = 0; round < 2; ++round) {
      task.Undo();
      EXPECT_EQ(Describe(row), "C5 C10");
      EXPECT_EQ(wrapper->NLComponent::GetStart(), 0);
      EXPECT_EQ(input->GetStart(), 23);
      EXPECT_EQ(input->GetLengthCount(), 20);
      task.Redo();
      EXPECT_EQ(row.GetNthComponent(2), cut);
      EXPECT_EQ(cut->GetStart(), cutStart);
    }
  }
}

}  // namespace
