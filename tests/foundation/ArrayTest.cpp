/*
 * Checks the growing array, its pointer variants, its iterators and the callback-driven sort. Most
 * array tests build a small array of longs with a log attached as a dependent, make a change, then
 * compare both the items and the notices sent, so a correct result with a wrong announcement still
 * fails. Array positions count from 1, while the sort's callbacks receive indexes from 0. The sort
 * never touches the items itself: it works through two functions over shared globals, which each
 * sort test must fill or clear before sorting.
 */
#include "foundation/CTCLArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "foundation/Failure.h"
#include "foundation/ReasonCodes.h"
#include "FoundationTestSupport.h"
#include "toolbox/Memory.h"

namespace {

// The default comparison lets whole notice lists be compared at once. An expected notice written
// without its last value has b as 0, which matches what the log stores for every reason but a
// move.
struct Notice {
  long reason = 0;
  long a = 0;
  long b = 0;
  bool operator==(const Notice&) const = default;
};

class NoticeLog : public CCollaborator {
 public:
  // The second long is read from info only for a move, the one reason logged with two positions.
  // The notice is stored before onChange runs, so changes made from inside the callback are logged
  // after the one that caused them.
  void OnProviderChange(CCollaborator*, long reason, void* info) override {
    const long b = reason == kReasonItemMoved ? NoticeLong(info, 1) : 0;
    notices.push_back({reason, NoticeLong(info), b});
    if (onChange) onChange(reason, NoticeLong(info));
  }
  std::vector<Notice> notices;
  std::function<void(long reason, long position)> onChange;
};

// An array of longs filled with the given values, with a notice log attached.
struct LongArray {
  // The starting values are added before the log is attached, so notices begin empty and hold only
  // what the test itself causes.
  explicit LongArray(std::vector<long> values, short blockSize = 4)
      : array(sizeof(long), blockSize) {
    for (long v : values) array.Add(&v);
    log.AddDependency(&array);
  }
  std::vector<long> Values() const {
    std::vector<long> out;
    for (long i = 1; i <= array.GetCount(); ++i) {
      long v = 0;
      array.GetItemCopy(&v, i);
      out.push_back(v);
    }
    return out;
  }
  // The array is declared before the log, so the log is destroyed first, while the array it
  // depends on still exists.
  CTCLArray array;
  NoticeLog log;
};

using Values = std::vector<long>;

// With three items the usable positions are 1 to 4. Position 100 becomes 4 and -3 becomes 1, and
// the single notice carries the corrected position, not the requested one.
TEST(Array, InsertPositionsAreCorrectedNotTrusted) {
  struct Case {
    long position;
    Values result;
    long noticed;
  };
  const std::vector<Case> cases = {
      {1, {99, 10, 20, 30}, 1},  {2, {10, 99, 20, 30}, 2},   {4, {10, 20, 30, 99}, 4},
      {5, {10, 20, 30, 99}, 4},  {100, {10, 20, 30, 99}, 4}, {0, {99, 10, 20, 30}, 1},
      {-3, {99, 10, 20, 30}, 1},
  };
  for (const auto& c : cases) {
    LongArray t({10, 20, 30}, 3);  // full: every insert grows the block
    long item = 99;
    t.array.InsertAt(&item, c.position);
    EXPECT_EQ(t.Values(), c.result) << c.position;
    EXPECT_EQ(t.log.notices, (std::vector<Notice>{{kReasonItemInserted, c.noticed}})) << c.position;
  }
}

// Each request gets a fresh, full array of capacity 3. The unchanged capacity shows that a refused
// insert does not grow the block, even for position 50.
TEST(Array, FrozenAndOutOfRangeRequestsChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(CTCLArray&)> request;
  };
  const std::vector<Case> cases = {
      {"frozen insert",
       [](CTCLArray& a) {
         long v = 1;
         a.SetFrozen(true);
         a.InsertAt(&v, 2);
       }},
      {"frozen insert far past the block",
       [](CTCLArray& a) {
         long v = 1;
         a.SetFrozen(true);
         a.InsertAt(&v, 50);
       }},
      {"frozen add",
       [](CTCLArray& a) {
         long v = 1;
         a.SetFrozen(true);
         a.Add(&v);
       }},
      {"frozen delete",
       [](CTCLArray& a) {
         a.SetFrozen(true);
         a.DeleteItem(1);
       }},
      {"delete 0", [](CTCLArray& a) { a.DeleteItem(0); }},
      {"delete past the end", [](CTCLArray& a) { a.DeleteItem(4); }},
      {"set 0",
       [](CTCLArray& a) {
         long v = 1;
         a.SetItem(&v, 0);
       }},
      {"set past the end",
       [](CTCLArray& a) {
         long v = 1;
         a.SetItem(&v, 9);
       }},
      {"move from outside", [](CTCLArray& a) { a.MoveItem(0, 2); }},
      {"move to outside", [](CTCLArray& a) { a.MoveItem(2, 7); }},
      {"swap outside", [](CTCLArray& a) { a.Swap(1, 9); }},
  };
  for (const auto& c : cases) {
    LongArray t({10, 20, 30}, 3);
    c.request(t.array);
    EXPECT_EQ(t.Values(), (Values{10, 20, 30})) << c.name;
    EXPECT_TRUE(t.log.notices.empty()) << c.name;
    EXPECT_EQ(t.array.GetCapacity(), 3) << c.name;
  }

  LongArray t({10});
  // SetFrozen returns the previous state: false on the first call, then true when the freeze is
  // lifted.
  EXPECT_FALSE(t.array.SetFrozen(true));
  EXPECT_TRUE(t.array.SetFrozen(false));
  // The 77 must be overwritten: copying from position 2 of a one-item array fills the output with
  // zero rather than leaving it alone.
  long out = 77;
  t.array.GetItemCopy(&out, 2);
  EXPECT_EQ(out, 0);
}

TEST(Array, RemovingAnAbsentPointerDeletesNothing) {
  int a = 0, b = 0, stranger = 0;
  CTCLPtrArray<int> list(3);
  list.Add(&a);
  list.Add(&b);
  EXPECT_EQ(list.Remove(&stranger), -1);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.FirstItem(), &a);
  // The item stood at position 2 but the result is 1, so a caller must not take the result for the
  // position where it was found.
  EXPECT_EQ(list.Remove(&b), 1);
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetItem(0), nullptr);
  EXPECT_EQ(list.GetItem(2), nullptr);
}

TEST(Array, CapacityGrowsAndShrinksByBlocks) {
  struct Case {
    short blockSize;
    std::vector<long> growing;    // capacity after each of 7 adds
    // The block shrinks only when more than one block's worth of room is spare. With blocks of 3,
    // six items still keep 9, five drop to 6, and the emptied array keeps 3.
    std::vector<long> shrinking;  // capacity after each of 7 deletes
  };
  const std::vector<Case> cases = {
      {3, {3, 3, 3, 6, 6, 6, 9}, {9, 6, 6, 6, 3, 3, 3}},
      {0, {1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1}},  // a block size of 0 counts as 1
  };
  for (const auto& c : cases) {
    CVoidPtrArray list(c.blockSize);
    // Nothing is reserved until the first add.
    EXPECT_EQ(list.GetCapacity(), 0);
    std::vector<long> growing, shrinking;
    int items[7];
    for (int& item : items) {
      list.Add(&item);
      growing.push_back(list.GetCapacity());
    }
    for (int i = 0; i < 7; ++i) {
      list.DeleteItem(1);
      shrinking.push_back(list.GetCapacity());
    }
    EXPECT_EQ(growing, c.growing) << c.blockSize;
    EXPECT_EQ(shrinking, c.shrinking) << c.blockSize;
  }
}

TEST(Array, MoveSwapAndReplaceNotices) {
  // The target is the item's final position: moving 2 to 5 lifts the value 2 out, slides 3, 4 and
  // 5 down by one and puts it fifth. A move onto itself sends no notice.
  LongArray move({1, 2, 3, 4, 5, 6});
  move.array.MoveItem(2, 5);
  EXPECT_EQ(move.Values(), (Values{1, 3, 4, 5, 2, 6}));
  move.array.MoveItem(5, 2);
  EXPECT_EQ(move.Values(), (Values{1, 2, 3, 4, 5, 6}));
  move.array.MoveItem(3, 3);
  EXPECT_EQ(move.log.notices,
            (std::vector<Notice>{{kReasonItemMoved, 2, 5}, {kReasonItemMoved, 5, 2}}));

  // A swap has no reason of its own; dependents hear of two replacements, one for each position.
  LongArray swap({1, 2, 3});
  swap.array.Swap(1, 3);
  EXPECT_EQ(swap.Values(), (Values{3, 2, 1}));
  EXPECT_EQ(swap.log.notices,
            (std::vector<Notice>{{kReasonItemReplaced, 1}, {kReasonItemReplaced, 3}}));

  LongArray set({1, 2, 3});
  long v = 42;
  set.array.SetItem(&v, 2);
  set.array.DeleteItem(1);
  EXPECT_EQ(set.Values(), (Values{42, 3}));
  EXPECT_EQ(set.log.notices,
            (std::vector<Notice>{{kReasonItemReplaced, 2}, {kReasonItemDeleted, 1}}));
}

// A reference that is not in the list does not stop the insertion: in a list of two the new item
// lands second, and in an empty list it becomes the only one.
TEST(Array, InsertAfterAReference) {
  int a = 0, b = 0, x = 0, absent = 0;
  struct Case {
    std::vector<int*> start;
    int* reference;
    std::vector<int*> result;
  };
  const std::vector<Case> cases = {
      {{&a, &b}, &absent, {&a, &x, &b}},
      {{}, &absent, {&x}},
      {{&a, &b}, &b, {&a, &b, &x}},
      {{&a, &b}, &a, {&a, &x, &b}},
  };
  for (const auto& c : cases) {
    CTCLPtrArray<int> list(3);
    for (int* p : c.start) list.Add(p);
    list.InsertAfter(&x, c.reference);
    std::vector<int*> result;
    for (long i = 1; i <= list.GetCount(); ++i) result.push_back(list.GetItem(i));
    EXPECT_EQ(result, c.result);
  }
}

// It tells only equal from unequal and gives no order, so it suits a search through unsorted
// items.
int CompareLong(const void* key, const void* item) {
  return *static_cast<const long*>(key) == *static_cast<const long*>(item) ? 0 : 1;
}

TEST(Array, SearchFindsTheFirstMatchAndRestoresTheBlock) {
  LongArray empty({});
  long key = 5;
  EXPECT_EQ(empty.array.Search(&key, CompareLong), -1);

  LongArray t({1, 5, 3, 5});
  EXPECT_EQ(t.array.Search(&key, CompareLong), 2);
  key = 9;
  EXPECT_EQ(t.array.Search(&key, CompareLong), -1);
  // The block is unlocked again: the array can still grow.
  for (long i = 0; i < 100; ++i) t.array.Add(&i);
  EXPECT_EQ(t.array.GetCount(), 104);
}

// The iterator keeps the position of the item last returned and shifts it with each change. After
// 2 is deleted it steps back to 1, so 3 comes next; the insertion at the front moves it from 2 to
// 3, so 4 follows.
TEST(Array, IteratorsFollowChanges) {
  LongArray t({1, 2, 3, 4, 5});
  CTCLArrayIterator it(&t.array, 0);
  long v = 0;
  ASSERT_TRUE(it.Next(&v));
  ASSERT_TRUE(it.Next(&v));
  EXPECT_EQ(v, 2);
  t.array.DeleteItem(2);  // the item just returned
  ASSERT_TRUE(it.Next(&v));
  EXPECT_EQ(v, 3);
  long front = 0;
  t.array.InsertAt(&front, 1);  // before the position
  ASSERT_TRUE(it.Next(&v));
  EXPECT_EQ(v, 4);
  long after = 9;
  t.array.InsertAt(&after, 5);  // right after the item returned
  ASSERT_TRUE(it.Next(&v));
  EXPECT_EQ(v, 9);

  // Backwards from the end.
  std::vector<long> backwards;
  // A start of -1 stands past the last item, so the first Previous returns the last one.
  CTCLArrayIterator back(&t.array, -1);
  while (back.Previous(&v)) backwards.push_back(v);
  EXPECT_EQ(backwards, (Values{5, 9, 4, 3, 1, 0}));

  // An iterator over an array that is gone answers false.
  auto gone = std::make_unique<LongArray>(Values{1, 2});
  CTCLArrayIterator orphan(&gone->array, 0);
  gone.reset();
  EXPECT_FALSE(orphan.Next(&v));
  EXPECT_FALSE(orphan.Previous(&v));
  EXPECT_EQ(orphan.GetArray(), nullptr);
}

// A dependent that changes the array again while it hears of an insertion
// must not make a registered iterator skip an item.
TEST(Array, IteratorsSurviveChangesMadeByDependents) {
  // The insertion makes the list 1, 2, 100, 3, 4, 5, 6 and moves the iterator from 3 to 4. The
  // nested delete of position 4 takes it back to 3, so Next must give 4. Handling the two changes
  // in the wrong order would lose that.
  LongArray t({1, 2, 3, 4, 5, 6});
  CTCLArrayIterator it(&t.array, 3);  // item 3 returned
  bool once = true;
  t.log.onChange = [&](long reason, long) {
    if (reason == kReasonItemInserted && once) {
      once = false;
      t.array.DeleteItem(4);  // item 3, moved up by the insertion
    }
  };
  long x = 100;
  t.array.InsertAt(&x, 3);
  EXPECT_EQ(t.Values(), (Values{1, 2, 100, 4, 5, 6}));
  long v = 0;
  ASSERT_TRUE(it.Next(&v));
  EXPECT_EQ(v, 4);
}

TEST(Array, DestructionIsAnnounced) {
  // The log must outlive the array to hear its end, hence the inner scope. Afterwards it must hold
  // no link to the array that is gone.
  NoticeLog log;
  {
    CTCLArray array(sizeof(long), 2);
    log.AddDependency(&array);
  }
  EXPECT_EQ(log.notices, (std::vector<Notice>{{kReasonArrayDestroyed, 0}}));
  EXPECT_EQ(log.Providers(), nullptr);
}

// A copy takes the items but neither the frozen state nor the dependents. Clone returns the base
// type yet keeps the pointer array's own type, and it holds the same pointers, not copies of what
// they point to.
TEST(Array, CopiesAreIndependent) {
  LongArray t({1, 2, 3});
  t.array.SetFrozen(true);
  CTCLArray copy(t.array);
  EXPECT_FALSE(copy.IsFrozen());
  EXPECT_EQ(copy.Dependents(), nullptr);
  long v = 8;
  copy.SetItem(&v, 1);
  copy.Add(&v);
  EXPECT_EQ(t.Values(), (Values{1, 2, 3}));
  EXPECT_EQ(copy.GetCount(), 4);

  CTCLPtrArray<int> list(3);
  int a = 0;
  list.Add(&a);
  std::unique_ptr<CCollaborator> clone(list.Clone());
  auto* typed = dynamic_cast<CTCLPtrArray<int>*>(clone.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->FirstItem(), &a);
}

TEST(Array, RefusedGrowthLeavesTheArrayAsItWas) {
  ResetFailureState();
  // Three items fill the block of 3, so the next add has to allocate and meets the forced failure.
  LongArray t({1, 2, 3}, 3);
  MemoryTestFailAllocationsAfter(0);
  long v = 4;
  try {
    t.array.Add(&v);
    ADD_FAILURE() << "no failure";
  } catch (const CTCLException& e) {
    EXPECT_EQ(e.error, -108);
  }
  MemoryTestFailAllocationsAfter(-1);
  EXPECT_EQ(t.Values(), (Values{1, 2, 3}));
  EXPECT_EQ(t.array.GetCapacity(), 3);
  EXPECT_TRUE(t.log.notices.empty());
  t.array.Add(&v);
  EXPECT_EQ(t.Values(), (Values{1, 2, 3, 4}));
  ResetFailureState();
}

// The sort sees the items only through these.
std::vector<int> gSortItems;
std::vector<std::pair<long, long>> gSwaps;
// The indexes are checked by at(), so a sort that strays outside the range throws instead of
// reading past the end. The sign of the difference gives the order.
long CompareItems(long i, long j) {
  return long(gSortItems.at(size_t(i))) - gSortItems.at(size_t(j));
}
void SwapItems(long i, long j) {
  std::swap(gSortItems.at(size_t(i)), gSortItems.at(size_t(j)));
  gSwaps.emplace_back(i, j);
}

TEST(Sort, SortsLikeTheStandardSort) {
  // This input was mis-ordered by a split that stepped back from the end.
  gSortItems = {3, 10, 2, 5, 11, 4, 7, 6, 9, 1, 12, 8};
  SortWithCallbacks(12, CompareItems, SwapItems);
  EXPECT_EQ(gSortItems, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

  // The fixed seed makes a failing trial repeatable.
  std::mt19937 random(20240611);
  for (int trial = 0; trial < 2000; ++trial) {
    const size_t n = random() % 120;
    const int range = trial % 3 == 0 ? 4 : 1000;  // many equal items, or few
    gSortItems.resize(n);
    for (int& v : gSortItems) v = int(random() % range);
    std::vector<int> expected = gSortItems;
    std::sort(expected.begin(), expected.end());
    SortWithCallbacks(long(n), CompareItems, SwapItems);
    ASSERT_EQ(gSortItems, expected) << "trial " << trial;
  }
}

// Items in reverse order force swaps. At 11 every swap is between neighbours; at 12 at least one
// reaches further, which fixes the length where the sort changes its method.
TEST(Sort, ShortRangesUseBubblePasses) {
  for (long n : {11L, 12L}) {
    gSortItems.clear();
    for (long i = n; i > 0; --i) gSortItems.push_back(int(i));
    gSwaps.clear();
    SortWithCallbacks(n, CompareItems, SwapItems);
    const bool onlyNeighbours =
        std::all_of(gSwaps.begin(), gSwaps.end(), [](auto s) { return s.second == s.first + 1; });
    EXPECT_EQ(onlyNeighbours, n == 11) << n;
  }
  // A count of zero or less must return without calling the swap.
  gSwaps.clear();
  SortWithCallbacks(0, CompareItems, SwapItems);
  SortWithCallbacks(-5, CompareItems, SwapItems);
  EXPECT_TRUE(gSwaps.empty());
}

}  // namespace
