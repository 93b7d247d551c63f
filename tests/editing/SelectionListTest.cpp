/*
 * Checks how items enter and leave a selection, first on a plain list, then on a list tied to one
 * row, then on the sequencer's clip selection, which keeps one list per track and row. The early
 * tests build bare rows by hand, while the later ones load a small composition from a layout
 * string and fetch items by track and position. Items, lists and tracks are counted from 1.
 * Expected values cover both the final contents and the order of the announcements, so a change in
 * the order of removal fails here even when the selection ends up the same.
 */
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
  // The position in this vector decides the number recorded for an item. Numbers start at 1
  // because the sign carries added or removed, and a zero could not show it.
  explicit RecordingList(std::vector<NLComponent*> known) : known_(std::move(known)) {}
  void OnSelectionChanged(NLOMFObject* item, bool added) override {
    // An item that is not in the known list leaves no record, so a test must pass in the items it
    // expects to hear about.
    for (size_t i = 0; i < known_.size(); ++i)
      if (known_[i] == item) calls.push_back(added ? int(i) + 1 : -int(i) - 1);
  }
  std::vector<int> calls;

 private:
  std::vector<NLComponent*> known_;
};

// A bare track with equal clips of length 10, independent of any composition. The track is given
// the clips, and the vector keeps plain pointers to them for the tests, so the pointers are good
// only while the Row lives.
struct Row {
  NLMediaTrack track{nullptr, EditRate{30, 1}, "v"};
  std::vector<NLComponent*> clips;
  explicit Row(int count) {
    for (int i = 0; i < count; ++i)
      clips.push_back(track.AppendComponent(
          std::make_unique<NLSourceClip>(EditRate{30, 1}, "c", 10, 0, nullptr, 1)));
  }
};

// Two adds give 1 and 3, the repeated add and the absent remove give nothing, and RemoveAll then
// works backwards, giving -3 and -1.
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

  // Start a fresh record so that the next expectation covers SelectOnly alone. The old item leaves
  // before the new one arrives, hence -2 and then 3.
  list.calls.clear();
  list.Add(row.clips[1]);
  list.SelectOnly(row.clips[2]);
  EXPECT_EQ(list.calls, (std::vector<int>{2, -2, 3}));
  EXPECT_EQ(list.GetItem(1), row.clips[2]);
  // Asking for a position past the last item yields null rather than failing, so position 2 of a
  // one-item list is null.
  EXPECT_EQ(list.GetItem(2), nullptr);
}

TEST(SequencerSelectionList, KeepsTheRunInRowOrder) {
  struct Case {
    std::vector<int> adds;      // indexes into the row, in the order added
    std::vector<int> expected;  // the selection, first to last
  };
  // The items form a run without holes, whatever the order of adding. In the third case clips 2
  // and 3 are in place when 1 arrives, and it must go to the front. The last case adds the same
  // clip twice and expects it once.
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
    // IndexOfComponent counts from 1 while the case table uses vector indexes from 0, so one is
    // subtracted to compare them.
    for (int32_t i = 1; i <= list.CountItems(); ++i)
      got.push_back(row.track.IndexOfComponent(static_cast<NLComponent*>(list.GetItem(i))) - 1);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(list.GetSequence(), &row.track);
  }
}

// The list can hold items of one row at a time. Adding a clip of row b does not fail and does not
// mix the rows: both clips of row a go, and the list's sequence becomes row b's track.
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

// Collects the item of every selection notice, whether it was added or removed. The two are not
// told apart, so the size of the vector is the number of changes, not the number of selected
// items.
class ItemCounter : public CCollaborator {
 public:
  void OnProviderChange(CCollaborator*, long reason, void* info) override {
    if (NLOMFObject* item = NoticePayload<kNoticeSelectionItem>(reason, info)) items.push_back(item);
  }
  std::vector<NLOMFObject*> items;
};

TEST(ClipSelectionList, KeepsOneSortedListPerRowAndDropsEmptyOnes) {
  NLSequencer sequencer(nullptr, nullptr, nullptr, nullptr);
  ItemCounter counter;
  counter.AddDependency(&sequencer);
  Row a(3), b(2);
  NLClipSelectionList selection(&sequencer);
  // The adds come deliberately out of order, by track, by row and within row (1, 1), so that the
  // sorted result cannot be an accident of insertion.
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

  // This was the only item of its list, so the list itself must go too. FindList then reports
  // null, which is how callers learn that a row has nothing selected.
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

#include "EditingTestSupport.h"
#include "model/NLFilter.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLMediaObject.h"
#include "model/NLParameter.h"
#include "model/ObjectFactory.h"

namespace {

using namespace edittest;

// Works on the selection owned by the fixture's sequencer, so the tests see the same object that
// the sequencer's own operations use.
class Selections : public EditingTest {
 protected:
  NLClipSelectionList& Clips() { return sequencer->GetClipSelection(); }
};

TEST_F(Selections, ARunMeasuresFromFirstInToLastOutAndGrowsOnlyAtItsEnds) {
  Load("V: C10 C10 T4/2 C10 C10 | A: C10");
  NLClipList run(sequencer.get(), 1, 0);
  int32_t start = 0, length = 0;
  run.GetRange(&start, &length);
  // An empty run has no range, and both values come back as -1 instead of keeping the zeros passed
  // in.
  EXPECT_EQ(start, -1);
  EXPECT_EQ(length, -1);
  EXPECT_TRUE(run.IsContiguousWith(Item(1, 5)));  // an empty run takes anything

  run.Add(Item(1, 2));
  run.Add(Item(1, 3));  // the transition: its cut point ends the range
  // Clip 2 starts at 10 and the cut lies at 20, so adding the transition leaves the length at 10.
  // Clip 4 then carries the end to 30.
  run.GetRange(&start, &length);
  EXPECT_EQ(start, 10);
  EXPECT_EQ(length, 10);
  run.Add(Item(1, 4));
  run.GetRange(&start, &length);
  EXPECT_EQ(start + length, 30);

  struct Case {
    NLComponent* item;
    bool contiguous, end;
  };
  // The run now holds items 2 to 4. Items 1 and 5 touch it from outside, so they could extend it;
  // 2 and 4 are its ends, so they could be taken off without leaving a hole. Item 3 is neither,
  // and an item on another track is neither as well.
  const Case cases[] = {
      {Item(1, 1), true, false},  {Item(1, 5), true, false}, {Item(1, 2), false, true},
      {Item(1, 3), false, false}, {Item(1, 4), false, true}, {Item(2, 1), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run.IsContiguousWith(c.item), c.contiguous) << Row(1)->IndexOfComponent(c.item);
    EXPECT_EQ(run.IsEndItem(c.item), c.end) << Row(1)->IndexOfComponent(c.item);
  }
  EXPECT_EQ(run.GetTrack(), 1);
  EXPECT_EQ(run.GetFilterTrack(), 0);
}

TEST(SelectionList, SelectOnlyLeavesAnItemThatIsAlreadyTheWholeSelection) {
  Row row(3);
  RecordingList list(row.clips);
  list.SelectOnly(row.clips[0]);
  list.SelectOnly(row.clips[0]);  // already the only item: nothing
  list.Add(row.clips[2]);
  list.SelectOnly(row.clips[0]);    // one of several: all go, it comes back
  list.SelectOnly(nullptr, false);  // quietly empties
  // The first SelectOnly gives 1, the second nothing, and Add gives 3. Going back to clip 0 from
  // two items empties the list from the end, -3 and -1, and then adds the clip anew as 1, although
  // it had been selected all along. The last call leaves no trace here.
  EXPECT_EQ(list.calls, (std::vector<int>{1, 3, -3, -1, 1}));
  EXPECT_EQ(list.CountItems(), 0);
}

TEST_F(Selections, TheClipSelectionAnswersWhatIsSelected) {
  Load("V: C10 F5 C10 T4/2 C10 | A: C10 C10 | A: C10");
  NLMediaObject media(kRate, "m", 0, 100, nullptr), other(kRate, "o", 0, 100, nullptr);
  // The cast is unchecked, so this may be used only on positions that the layout string fills with
  // a source clip.
  auto place = [&](int32_t track, int32_t n, NLMediaObject* m) {
    static_cast<NLSourceClip*>(Item(track, n))->SetMediaObject(m);
  };
  place(1, 1, &media);
  place(2, 1, &media);
  place(2, 2, &media);
  place(3, 1, &other);
  NLSequence* effect = composition->EnsureEffectRow(1);
  auto* filter = effect->AppendComponent(std::make_unique<NLOneInputFilter>(nullptr));
  // Lengths are set after appending, so UpdatePositions has to run afterwards for the row's
  // positions to agree with them.
  filter->SetLengthCount(10);
  auto* filler = effect->AppendComponent(std::make_unique<NLFillerFilter>(nullptr, "g", 10));
  effect->UpdatePositions();

  struct Item_ {
    int32_t track, row, n;
  };
  struct Case {
    const char* name;
    std::vector<Item_> items;
    bool common;      // the first item is the common source
    int32_t primary;  // index into items of the primary selection, -1 none
  };
  // A common source needs clips of the same media on different tracks: a filler beside them is
  // ignored, but other media, a second clip on the same track or an effect rules it out. A
  // transition alone shows that the two answers are separate, since it has no source clip and yet
  // is the primary selection.
  const Case cases[] = {
      {"clip and linked audio", {{1, 0, 1}, {2, 0, 1}}, true, 0},
      {"with a filler", {{1, 0, 1}, {1, 0, 2}, {2, 0, 1}}, true, 0},
      {"other media", {{1, 0, 1}, {3, 0, 1}}, false, -1},
      {"two on one track", {{2, 0, 1}, {2, 0, 2}}, false, -1},
      {"a transition", {{1, 0, 4}}, false, 0},
      {"an effect too", {{1, 0, 1}, {1, 1, 1}}, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one selection, so what the previous case selected must go before the next
    // one is set up.
    Clips().RemoveAll(false);
    for (const Item_& i : c.items)
      Clips().AddToTrack(i.track, i.row, Item(i.track, i.n, i.row), false);
    NLSourceClip* source = nullptr;
    NLComponent* first = Item(c.items[0].track, c.items[0].n, c.items[0].row);
    EXPECT_EQ(Clips().GetCommonSourceClip(&source), c.common ? first : nullptr);
    EXPECT_EQ(source, c.common ? GetSourceClip(first) : nullptr);
    EXPECT_EQ(Clips().GetPrimarySelection(), c.primary == -1 ? nullptr : first);
  }

  // Skipping by kind; effects and transitions as the selected effect.
  Clips().RemoveAll(false);
  Clips().AddToTrack(1, 0, Item(1, 2), false);  // filler
  Clips().AddToTrack(1, 0, Item(1, 3), false);  // clip
  Clips().AddToTrack(1, 0, Item(1, 4), false);  // transition
  // The argument is a set of kinds to skip. With 0 the filler at position 2 is found, 2 passes
  // over it to the clip, adding 4 passes over the clip to the transition, and adding 1 leaves
  // nothing to return.
  EXPECT_EQ(Clips().GetFirstSelectedClip(0), Item(1, 2));
  EXPECT_EQ(Clips().GetFirstSelectedClip(2), Item(1, 3));
  EXPECT_EQ(Clips().GetFirstSelectedClip(2 | 4), Item(1, 4));
  EXPECT_EQ(Clips().GetFirstSelectedClip(1 | 2 | 4), nullptr);
  EXPECT_EQ(Clips().GetFirstSelectedFilter(false), nullptr);
  EXPECT_EQ(Clips().GetSelectedFilter(), nullptr);  // three items

  Clips().RemoveAll(false);
  Clips().AddToTrack(1, 1, filler, false);
  // A filler on the effect row counts as an effect only when the caller asks for fillers with
  // true. GetSelectedFilter does not accept it even when it is the sole item.
  EXPECT_EQ(Clips().GetFirstSelectedFilter(false), nullptr);
  EXPECT_EQ(Clips().GetFirstSelectedFilter(true), filler);
  EXPECT_EQ(Clips().GetSelectedFilter(), nullptr);
  Clips().SelectOnly(nullptr, false);
  Clips().RemoveAll(false);
  Clips().AddToTrack(1, 1, filter, false);
  // A real effect that is selected alone is the selected filter but not the selected transition.
  // The transition, further down, is found by its own method.
  EXPECT_EQ(Clips().GetSelectedFilter(), filter);
  EXPECT_EQ(Clips().GetSelectedTransition(), nullptr);
  Clips().RemoveAll(false);
  Clips().AddToTrack(1, 0, Item(1, 4), false);
  EXPECT_EQ(Clips().GetSelectedTransition(), Item(1, 4));

  // The iterator: clips and effects apart, with their track and row.
  Clips().AddToTrack(1, 1, filter, false);
  Clips().AddToTrack(2, 0, Item(2, 1), false);
  // NextItem goes through the lists in track and row order, effect rows included. NextEffect
  // passes over the transition and the audio clip and stops at the filter alone. It is given a new
  // iterator because the first has run to its end.
  NLClipSelectionIterator it(Clips());
  NLOMFObject* item = nullptr;
  int32_t track = 0, row = 0;
  std::vector<std::string> seen;
  while (it.NextItem(&item, &track, &row))
    seen.push_back(std::to_string(track) + "/" + std::to_string(row));
  EXPECT_EQ(seen, (std::vector<std::string>{"1/0", "1/1", "2/0"}));
  NLClipSelectionIterator effects(Clips());
  ASSERT_TRUE(effects.NextEffect(&item, &track, &row));
  EXPECT_EQ(item, filter);
  EXPECT_FALSE(effects.NextEffect(&item, &track, &row));
}

TEST_F(Selections, ACombinedRangeSpansTheRowsAndLookupsGoToTheItemsRow) {
  Load("V: C10 C10 C10 | A: C5 C10 C20");
  Clips().AddToTrack(1, 0, Item(1, 2), false);  // [10, 20)
  Clips().AddToTrack(2, 0, Item(2, 2), false);  // [5, 15)
  Clips().AddToTrack(2, 0, Item(2, 3), false);  // [15, 35)
  int32_t start = 0, length = 0;
  // The range runs from the earliest start, 5 on the audio track, to the latest end, 35 on the
  // same track, giving length 30. The video clip lies inside it and adds nothing.
  Clips().GetRange(&start, &length);
  EXPECT_EQ(start, 5);
  EXPECT_EQ(length, 30);
  int32_t first = 0, last = 0;
  EXPECT_TRUE(Clips().GetSelectedPositions(2, 0, &first, &last));
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 3);
  // With no list on that row the call returns false and also resets the position to -1, so the
  // values of the earlier call do not linger.
  EXPECT_FALSE(Clips().GetSelectedPositions(1, 1, &first, &last));
  EXPECT_EQ(first, -1);
  EXPECT_EQ(Clips().GetFirstItemOnTrack(2, 0), Item(2, 2));
  EXPECT_EQ(Clips().GetLastItemOnTrack(2, 0), Item(2, 3));
  EXPECT_EQ(Clips().GetLastItemOnTrack(1, 1), nullptr);
  // First means the lowest track and not the earliest time: the video clip starts at 10, after the
  // audio clip at 5, but is still returned.
  EXPECT_EQ(Clips().GetFirstItem(), Item(1, 2));
  EXPECT_TRUE(Clips().IsContiguousWith(Item(1, 3)));
  EXPECT_TRUE(Clips().IsContiguousWith(Item(2, 1)));
  EXPECT_TRUE(Clips().IsEndItem(Item(2, 3)));
  // Removing its last item drops the row's list, which turns the answers round: the row accepts a
  // new item anywhere, and nothing on it is an end.
  Clips().RemoveFromTrack(1, 0, Item(1, 2), false);
  EXPECT_TRUE(Clips().IsContiguousWith(Item(1, 3)));  // no list on the row: anything goes
  EXPECT_FALSE(Clips().IsEndItem(Item(1, 2)));
}

// A drag list that keeps what it is given.
class KeptDragList : public NLSequencerDragList {
 public:
  void AddSequencerObject(int32_t track, int32_t row, int32_t ordinal, NLComponent* item,
                          std::unique_ptr<NLComponent> copy) override {
    entries.push_back({track, row, ordinal, item, std::move(copy)});
  }
  struct Entry {
    int32_t track, row, ordinal;
    NLComponent* item;
    std::unique_ptr<NLComponent> copy;
  };
  std::vector<Entry> entries;
};

TEST_F(Selections, ADragCopiesLinkedItemsAsANewLinkedPair) {
  Load("V: C10 | A: C10 | A: C10");
  document.registry.Register(LinkID{3, 3}, Item(1, 1));
  document.registry.Register(LinkID{3, 3}, Item(3, 1));
  // Selected in the order 3, 1, 2, while the entries are expected by track, so entry 2 is the item
  // of track 3.
  Clips().AddToTrack(3, 0, Item(3, 1), false);
  Clips().AddToTrack(1, 0, Item(1, 1), false);
  Clips().AddToTrack(2, 0, Item(2, 1), false);

  KeptDragList moved;
  Clips().MakeDragList(moved, false);
  ASSERT_EQ(moved.entries.size(), 3u);
  EXPECT_EQ(moved.entries[2].item, Item(3, 1));
  // The ordinal counts tracks of the same kind, so track 3 gets 2 because the video track is not
  // counted.
  EXPECT_EQ(moved.entries[2].ordinal, 2);  // the second sound track
  EXPECT_EQ(moved.entries[0].copy, nullptr);

  {
    // The inner block ends the life of the copies before the registry is counted again.
    KeptDragList copied;
    Clips().MakeDragList(copied, true);
    ASSERT_EQ(copied.entries.size(), 3u);
    // Both copies share a new link of their own. Had they kept {3, 3}, they would be tied to the
    // originals as well as to each other.
    const LinkID video = copied.entries[0].copy->GetLinkID();
    EXPECT_FALSE(video.IsZero());
    EXPECT_FALSE(video == (LinkID{3, 3}));
    EXPECT_EQ(copied.entries[2].copy->GetLinkID(), video);
    EXPECT_TRUE(copied.entries[1].copy->GetLinkID().IsZero());  // unlinked stays so
    EXPECT_EQ(Item(1, 1)->GetLinkID(), (LinkID{3, 3}));
    // Two originals and two linked copies make four entries; the unlinked copy adds none.
    EXPECT_EQ(document.registry.CountEntries(), 4u);
  }
  EXPECT_EQ(document.registry.CountEntries(), 2u);  // the copies left the registry
}

TEST_F(Selections, KeyFramesStaySelectedWhileHeld) {
  Load("V: C10");
  NoticeRecorder notices;
  notices.AddDependency(sequencer.get());
  NLKeyFrame a(3), b(5);
  NLOneInputFilter effect(nullptr);
  NLKeySelectionList& keys = sequencer->GetKeySelection();
  keys.SetEffect(&effect);
  keys.Add(&a);
  keys.Add(&b);
  // With two key frames selected there is no single one, so the answer is null rather than the
  // first.
  EXPECT_EQ(sequencer->GetSingleSelectedKeyFrame(), nullptr);
  // While held, DeselectAll leaves both the key frames and their effect in place. Once the hold is
  // off, the same call clears them and also forgets the effect.
  sequencer->SetHold(true);
  sequencer->DeselectAll(true);
  EXPECT_EQ(keys.CountItems(), 2);
  EXPECT_EQ(keys.GetEffect(), &effect);
  sequencer->SetHold(false);
  keys.Remove(&b);
  EXPECT_EQ(sequencer->GetSingleSelectedKeyFrame(), &a);
  EXPECT_TRUE(sequencer->IsSelected(&a));
  sequencer->DeselectAll(true);
  EXPECT_EQ(keys.CountItems(), 0);
  EXPECT_EQ(keys.GetEffect(), nullptr);
  // Two adds give 3022 twice. The held DeselectAll gives a bare 3021, removing b gives 3022, and
  // the last DeselectAll gives 3021 followed by 3022 for a, the one key frame left.
  EXPECT_EQ(notices.notices, (std::vector<long>{3022, 3022, 3021, 3022, 3021, 3022}));
}

}  // namespace
