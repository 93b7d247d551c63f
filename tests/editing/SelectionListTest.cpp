#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "editing/NLSelectionList.h"
#include "editing/NLSequencer.h"
#include "model/NLClip.h"
#include "model/NLMediaTrack.h"

namespace {

// Records the change calls in order: +n added, -n removed (n = the item's
// place in the test's clip list).
class RecordingList : public NLSelectionList {
 public:
  explicit RecordingList(std::vector<NLComponent*> known) : known_(std::move(known)) {}
  void OnSelectionChanged(NLOMFObject* item, bool added) override {
    for (size_t i = 0; i < known_.size(); ++i)
      if (known_[i] == item) calls.push_back(added ? int(i) + 1 : -int(i) - 1);
  }
  std::vector<int> calls;

 private:
  std::vector<NLComponent*> known_;
};

struct Row {
  NLMediaTrack track{nullptr, EditRate{30, 1}, "v"};
  std::vector<NLComponent*> clips;
  explicit Row(int count) {
    for (int i = 0; i < count; ++i)
      clips.push_back(track.AppendComponent(
          std::make_unique<NLSourceClip>(EditRate{30, 1}, "c", 10, 0, nullptr, 1)));
  }
};

TEST(SelectionList, ChangesAreAnnouncedOnceEachAndRemoveAllGoesLastFirst) {
  Row row(3);
  RecordingList list(row.clips);
  list.Add(row.clips[0]);
  list.Add(row.clips[2]);
  list.Add(row.clips[0]);     // already there: no change
  list.Remove(row.clips[1]);  // absent: no change
  list.RemoveAll();
  EXPECT_EQ(list.calls, (std::vector<int>{1, 3, -3, -1}));
  EXPECT_EQ(list.CountItems(), 0);

  list.calls.clear();
  list.Add(row.clips[1]);
  list.SelectOnly(row.clips[2]);
  EXPECT_EQ(list.calls, (std::vector<int>{2, -2, 3}));
  EXPECT_EQ(list.GetItem(1), row.clips[2]);
  EXPECT_EQ(list.GetItem(2), nullptr);
}

TEST(SequencerSelectionList, KeepsTheRunInRowOrder) {
  struct Case {
    std::vector<int> adds;      // indexes into the row, in the order added
    std::vector<int> expected;  // the selection, first to last
  };
  const Case cases[] = {
      {{1, 2, 3}, {1, 2, 3}},
      {{3, 2, 1}, {1, 2, 3}},
      {{2, 3, 1}, {1, 2, 3}},
      {{2, 2}, {2}},
  };
  for (const Case& c : cases) {
    Row row(4);
    NLSequencerSelectionList list;
    for (int i : c.adds) list.Add(row.clips[size_t(i)]);
    std::vector<int> got;
    for (int32_t i = 1; i <= list.CountItems(); ++i)
      got.push_back(row.track.IndexOfComponent(static_cast<NLComponent*>(list.GetItem(i))) - 1);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(list.GetSequence(), &row.track);
  }
}

TEST(SequencerSelectionList, AnItemOfAnotherRowReplacesTheSelection) {
  Row a(2), b(2);
  NLSequencerSelectionList list;
  list.Add(a.clips[0]);
  list.Add(a.clips[1]);
  list.Add(b.clips[1]);
  ASSERT_EQ(list.CountItems(), 1);
  EXPECT_EQ(list.GetItem(1), b.clips[1]);
  EXPECT_EQ(list.GetSequence(), &b.track);
}

}  // namespace

namespace {

class ItemCounter : public CCollaborator {
 public:
  void OnProviderChange(CCollaborator*, long reason, void* info) override {
    if (reason == kNoticeSelectionItem) items.push_back(static_cast<NLOMFObject*>(info));
  }
  std::vector<NLOMFObject*> items;
};

TEST(ClipSelectionList, KeepsOneSortedListPerRowAndDropsEmptyOnes) {
  NLSequencer sequencer(nullptr, nullptr, nullptr, nullptr);
  ItemCounter counter;
  counter.AddDependency(&sequencer);
  Row a(3), b(2);
  NLClipSelectionList selection(&sequencer);
  selection.AddToTrack(2, 0, b.clips[1]);
  selection.AddToTrack(1, 1, a.clips[2]);
  selection.AddToTrack(1, 0, a.clips[0]);
  selection.AddToTrack(1, 1, a.clips[1]);
  ASSERT_EQ(selection.CountLists(), 3);
  std::vector<std::pair<int32_t, int32_t>> rows;
  for (int32_t i = 1; i <= selection.CountLists(); ++i)
    rows.push_back({selection.GetList(i)->GetTrack(), selection.GetList(i)->GetFilterTrack()});
  EXPECT_EQ(rows, (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {1, 1}, {2, 0}}));
  EXPECT_EQ(selection.FindList(1, 1)->GetItem(1), a.clips[1]);  // row order kept
  EXPECT_EQ(selection.CountAllItems(), 4);
  EXPECT_TRUE(selection.IsSelected(b.clips[1]));

  selection.RemoveFromTrack(2, 0, b.clips[1]);
  EXPECT_EQ(selection.FindList(2, 0), nullptr);
  EXPECT_FALSE(selection.IsSelected(b.clips[1]));
  EXPECT_EQ(counter.items.size(), 5u);  // four added, one removed

  counter.items.clear();
  selection.RemoveAll();
  EXPECT_EQ(selection.CountLists(), 0);
  // Row by row, each row's items last first.
  EXPECT_EQ(counter.items, (std::vector<NLOMFObject*>{a.clips[0], a.clips[2], a.clips[1]}));
}

}  // namespace
