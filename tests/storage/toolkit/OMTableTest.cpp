/*
 * Checks the hash table: how keys are hashed and compared, what happens to duplicates, how entries
 * are walked, and who frees the values. The fixture makes the table allocate through functions
 * that record live blocks in globals, and its teardown fails the test if a block is left over or
 * is freed when not live. A test therefore has to dispose of its tables before it ends. Values put
 * in by pointer stay the caller's or pass to the table depending on which dispose call is used,
 * while block values are copies the table owns.
 */
#include "storage/toolkit/OMTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Memory functions that know every live block, so a block freed twice or
// never freed shows up as a failure.
std::set<void*> gLive;
int gDoubleFrees = 0;

void* TrackedAlloc(omfHdl_t, size_t size) {
  void* p = std::malloc(size);
  gLive.insert(p);
  return p;
}
void TrackedFree(omfHdl_t, void* p) {
  // Erasing from the set is the test for a live block, so it comes before the free. A null pointer
  // counts as foreign here too, although std::free would accept it.
  if (gLive.erase(p) == 0) {
    gDoubleFrees++;
    return;  // do not hand a foreign or freed block back to the heap
  }
  std::free(p);
}

std::vector<void*> gDisposed;
// Only notes the address and frees nothing. A block from NewValue must still go back through
// TrackedFree, or the teardown reports it as leaked.
void RecordDispose(void* value) { gDisposed.push_back(value); }

class OMTableTest : public testing::Test {
 protected:
  void SetUp() override {
    gLive.clear();
    gDoubleFrees = 0;
    gDisposed.clear();
    omfsTableSetMemoryFunctions(TrackedAlloc, TrackedFree);
  }
  void TearDown() override {
    EXPECT_EQ(gDoubleFrees, 0);
    EXPECT_TRUE(gLive.empty()) << gLive.size() << " blocks leaked";
    // Leaked blocks go straight to std::free: TrackedFree would erase them from gLive while this
    // loop is still walking it.
    for (void* p : gLive) std::free(p);
    omfsTableSetMemoryFunctions(nullptr, nullptr);
  }
  // A value the table may free: it comes from the table's allocator.
  static void* NewValue(int v) {
    void* p = TrackedAlloc(nullptr, sizeof(int));
    std::memcpy(p, &v, sizeof v);
    return p;
  }
};

omfUID_t Uid(omfInt32 a, omfUInt32 b, omfUInt32 c) { return omfUID_t{a, b, c}; }

TEST_F(OMTableTest, TextHashIgnoresCaseAndCountsTheTerminator) {
  // 392 agrees with doubling a running sum before adding each upper-case character: 'A' gives 65,
  // 'B' gives 65 * 2 + 66 = 196, and the terminator gives 196 * 2 + 0 = 392.
  EXPECT_EQ(omfsHashString("ab"), 392u);
  EXPECT_EQ(omfsHashString("AB"), 392u);
  EXPECT_EQ(omfsHashString(nullptr), 0u);
}

TEST_F(OMTableTest, TextTablesCompareWithOrWithoutCase) {
  struct Case {
    bool caseSensitive;
    const char* stored;
    const char* asked;
    bool found;
  };
  const Case cases[] = {
      {true, "omfi:Int16", "omfi:Int16", true},  {true, "omfi:Int16", "OMFI:INT16", false},
      {false, "omfi:Int16", "OMFI:INT16", true}, {false, "omfi:Int16", "omfi:Int1", false},
      {false, "omfi:Int1", "omfi:Int16", false}, {true, "", "", true},
  };
  for (const Case& c : cases) {
    omfTable_t table = nullptr;
    ASSERT_EQ(omfsNewStringTable(nullptr, c.caseSensitive, nullptr, 100, &table), OM_ERR_NONE);
    // The value lives on the stack, so the table must hand back its address but not free it.
    // omfsTableDispose leaves pointer values alone; freeing this one would raise gDoubleFrees.
    // omfsTableDisposeAll, used in other tests, does take such values with it.
    int value = 7;
    ASSERT_EQ(omfsTableAddString(table, c.stored, &value), OM_ERR_NONE);
    EXPECT_EQ(omfsTableIncludesKey(table, c.asked), c.found) << c.stored << " / " << c.asked;
    EXPECT_EQ(omfsTableStringLookupPtr(table, c.asked), c.found ? &value : nullptr);
    EXPECT_EQ(omfsTableDispose(table), OM_ERR_NONE);
  }
}

TEST_F(OMTableTest, DuplicatesAreWalkedNewestFirstAndOncePerKeyInUniqueMode) {
  omfTable_t table = nullptr;
  ASSERT_EQ(omfsNewUIDTable(nullptr, 10, &table), OM_ERR_NONE);
  int first = 1, second = 2, other = 3;
  omfUID_t id = Uid(1, 2, 3);
  ASSERT_EQ(omfsTableAddUID(table, id, &first, kOmTableDupAddDup), OM_ERR_NONE);
  ASSERT_EQ(omfsTableAddUID(table, id, &second, kOmTableDupAddDup), OM_ERR_NONE);
  ASSERT_EQ(omfsTableAddUID(table, Uid(0, 0, 1), &other, kOmTableDupAddDup), OM_ERR_NONE);
  EXPECT_EQ(omfsTableNumMatches(table, &id), 2);
  EXPECT_EQ(omfsTableUIDLookupPtr(table, id), &second);

  auto walk = [&](omfErr_t (*start)(omfTable_t, omfTableIterate_t*, omfBool*)) {
    std::vector<void*> seen;
    omfTableIterate_t iter;
    omfBool found = 0;
    EXPECT_EQ(start(table, &iter, &found), OM_ERR_NONE);
    // The entry fields of the iterator are read only while found is set; each step sets the flag
    // anew and so ends the loop.
    while (found) {
      seen.push_back(iter.valuePtr);
      EXPECT_EQ(iter.valueSize, 4u);
      EXPECT_EQ(omfsTableNextEntry(&iter, &found), OM_ERR_NONE);
    }
    return seen;
  };
  // Bucket 1 (key sum 1) before bucket 6 (1+2+3); newest first within one.
  EXPECT_EQ(walk(omfsTableFirstEntry), (std::vector<void*>{&other, &second, &first}));
  // For the repeated key the unique walk gives the oldest value, first, although
  // omfsTableUIDLookupPtr above gives the newest, second. The two can't be swapped where
  // duplicates exist.
  EXPECT_EQ(walk(omfsTableFirstUniqueEntry), (std::vector<void*>{&other, &first}));

  omfTableIterate_t iter;
  omfBool found = 0;
  std::vector<void*> matching;
  for (omfsTableFirstEntryMatching(table, &iter, &id, &found); found;
       omfsTableNextEntry(&iter, &found))
    matching.push_back(iter.valuePtr);
  EXPECT_EQ(matching, (std::vector<void*>{&second, &first}));
  EXPECT_EQ(omfsTableDispose(table), OM_ERR_NONE);
}

TEST_F(OMTableTest, UniqueModeRefusesAPresentKeyAndReplaceModeDisposesTheOldValue) {
  omfTable_t table = nullptr;
  ASSERT_EQ(omfsNewInt32Table(nullptr, 100, &table), OM_ERR_NONE);
  omfsTableSetFreeFunc(table, RecordDispose);
  void* oldValue = NewValue(1);
  void* newValue = NewValue(2);
  omfInt32 key = 42;
  ASSERT_EQ(omfsTableAddValuePtr(table, &key, 0, oldValue, kOmTableDupError), OM_ERR_NONE);
  // A refused add leaves the table as it was and takes no ownership, so newValue is still the
  // test's to use and can be offered again below.
  EXPECT_EQ(omfsTableAddValuePtr(table, &key, 0, newValue, kOmTableDupError), OM_ERR_TABLE_DUP_KEY);
  EXPECT_EQ(omfsTableLookupPtr(table, &key), oldValue);
  EXPECT_TRUE(gDisposed.empty());

  // Replacing hands the old value to the free function and releases it. From here the table holds
  // newValue, which omfsTableDisposeAll disposes of at the end.
  ASSERT_EQ(omfsTableAddValuePtr(table, &key, 0, newValue, kOmTableDupReplace), OM_ERR_NONE);
  EXPECT_EQ(omfsTableLookupPtr(table, &key), newValue);
  EXPECT_EQ(gDisposed, std::vector<void*>{oldValue});
  EXPECT_EQ(omfsTableNumMatches(table, &key), 1);
  EXPECT_EQ(omfsTableDisposeAll(table), OM_ERR_NONE);
  EXPECT_EQ(gDisposed, (std::vector<void*>{oldValue, newValue}));
}

// One pointer held by several entries, or put back under its own key, is
// disposed of and freed once, and never while an entry still holds it.
TEST_F(OMTableTest, ASharedPointerValueIsFreedOnce) {
  struct Step {
    const char* name;
    void (*run)(omfTable_t table, void* value);
    size_t disposedAfterRun;
  };
  const Step steps[] = {
      {"replace with the same value",
       [](omfTable_t t, void* v) {
         omfInt32 k = 1;
         omfsTableAddValuePtr(t, &k, 0, v, kOmTableDupError);
         // The value going out is the one coming in. Disposing of it as the old value would leave
         // the entry pointing at a freed block, so nothing may be disposed of yet.
         omfsTableAddValuePtr(t, &k, 0, v, kOmTableDupReplace);
         EXPECT_EQ(omfsTableLookupPtr(t, &k), v);
       },
       0},
      {"two keys, one removed",
       [](omfTable_t t, void* v) {
         omfInt32 a = 1, b = 2;
         omfsTableAddValuePtr(t, &a, 0, v, kOmTableDupError);
         omfsTableAddValuePtr(t, &b, 0, v, kOmTableDupError);
         // Key 2 still holds the pointer, so removing key 1 may drop the entry but not the value.
         omfsTableRemove(t, &a);
         EXPECT_EQ(omfsTableLookupPtr(t, &b), v);
       },
       0},
      {"duplicates of one key",
       [](omfTable_t t, void* v) {
         omfInt32 a = 1;
         omfsTableAddValuePtr(t, &a, 0, v, kOmTableDupAddDup);
         omfsTableAddValuePtr(t, &a, 0, v, kOmTableDupAddDup);
         omfsTableAddValuePtr(t, &a, 0, v, kOmTableDupAddDup);
       },
       0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // SetUp runs once for the whole test, not once per step, so the record of the step before has
    // to be cleared here.
    gDisposed.clear();
    omfTable_t table = nullptr;
    ASSERT_EQ(omfsNewInt32Table(nullptr, 7, &table), OM_ERR_NONE);
    omfsTableSetFreeFunc(table, RecordDispose);
    void* value = NewValue(5);
    step.run(table, value);
    EXPECT_EQ(gDisposed.size(), step.disposedAfterRun);
    EXPECT_EQ(omfsTableDisposeAll(table), OM_ERR_NONE);
    // One record is expected even where three entries held the pointer. The block is already freed
    // at this point, so only its address may be compared, not its contents.
    EXPECT_EQ(gDisposed, std::vector<void*>{value});
  }
}

TEST_F(OMTableTest, BlockValuesAreCopiedAndLookedUpByCopy) {
  omfTable_t table = nullptr;
  ASSERT_EQ(omfsNewClassIDTable(nullptr, 100, &table), OM_ERR_NONE);
  const double stored[2] = {1.5, -2.25};
  ASSERT_EQ(omfsTableAddClassIDBlock(table, "CLIP", stored, sizeof stored), OM_ERR_NONE);
  EXPECT_EQ(omfsTableAddClassIDBlock(table, "CLIP", stored, sizeof stored), OM_ERR_TABLE_DUP_KEY);

  // The nines show which bytes the lookup writes: the third must turn to 0.0, not keep its 9.
  double back[3] = {9, 9, 9};
  omfBool found = 0;
  // Asking for more than was stored gives zeros past the stored bytes.
  ASSERT_EQ(omfsTableClassIDLookup(table, "CLIP", sizeof back, back, &found), OM_ERR_NONE);
  EXPECT_TRUE(found);
  EXPECT_EQ(back[0], 1.5);
  EXPECT_EQ(back[1], -2.25);
  EXPECT_EQ(back[2], 0.0);
  ASSERT_EQ(omfsTableClassIDLookup(table, "SEQU", sizeof back, back, &found), OM_ERR_NONE);
  EXPECT_FALSE(found);
  // A pointer lookup of a block entry finds nothing.
  EXPECT_EQ(omfsTableLookupPtr(table, "CLIP"), nullptr);

  char key[4] = {};
  ASSERT_EQ(omfsTableSearchDataValue(table, sizeof stored, stored, 4, key, &found), OM_ERR_NONE);
  EXPECT_TRUE(found);
  EXPECT_EQ(std::string(key, 4), "CLIP");
  // Sizes must agree as well as bytes. These 8 bytes equal the first half of the stored 16-byte
  // block, yet that isn't a match.
  ASSERT_EQ(omfsTableSearchDataValue(table, 8, stored, 4, key, &found), OM_ERR_NONE);
  EXPECT_FALSE(found);

  omfTableIterate_t iter;
  ASSERT_EQ(omfsTableFirstEntry(table, &iter, &found), OM_ERR_NONE);
  ASSERT_TRUE(found);
  EXPECT_EQ(iter.valueSize, sizeof stored);
  EXPECT_EQ(static_cast<double*>(iter.valuePtr)[1], -2.25);
  EXPECT_EQ(omfsTableDispose(table), OM_ERR_NONE);
}

TEST_F(OMTableTest, RemoveDisposesABlockAndEmptiesTheKey) {
  omfTable_t table = nullptr;
  ASSERT_EQ(omfsNewStringTable(nullptr, 1, nullptr, 3, &table), OM_ERR_NONE);
  omfsTableSetFreeFunc(table, RecordDispose);
  omfInt32 v = 11;
  ASSERT_EQ(omfsTableAddStringBlock(table, "Picture", &v, sizeof v, kOmTableDupError), OM_ERR_NONE);
  EXPECT_EQ(omfsTableRemove(table, "Sound"), OM_ERR_NONE);  // absent: nothing happens
  EXPECT_TRUE(gDisposed.empty());
  EXPECT_EQ(omfsTableRemove(table, "Picture"), OM_ERR_NONE);
  // Only the count can be checked: the free function gets the table's own copy of v, whose address
  // the test doesn't know.
  EXPECT_EQ(gDisposed.size(), 1u);
  EXPECT_FALSE(omfsTableIncludesKey(table, "Picture"));
  EXPECT_EQ(table->numEntries, 0u);
  EXPECT_EQ(omfsTableDispose(table), OM_ERR_NONE);
}

TEST_F(OMTableTest, EmptyTablesAndBadHandles) {
  omfTable_t table = nullptr;
  ASSERT_EQ(omfsNewNameTable(nullptr, 5, &table), OM_ERR_NONE);
  omfTableIterate_t iter;
  // Starts at 1 so that the check shows the call clearing the flag, not merely leaving it alone.
  omfBool found = 1;
  EXPECT_EQ(omfsTableFirstEntry(table, &iter, &found), OM_ERR_NONE);
  EXPECT_FALSE(found);
  found = 1;
  EXPECT_EQ(omfsTableFirstUniqueEntry(table, &iter, &found), OM_ERR_NONE);
  EXPECT_FALSE(found);
  EXPECT_EQ(omfsTableFirstEntry(table, &iter, nullptr), OM_ERR_NULL_PARAM);

  // This record didn't come from one of the omfsNew functions, and the table calls below must
  // recognise that and refuse it before using its contents.
  omfTableRec damaged;
  EXPECT_EQ(omfsTableAddString(&damaged, "x", nullptr), OM_ERR_TABLE_BAD_HDL);
  EXPECT_EQ(omfsTableAddString(nullptr, "x", nullptr), OM_ERR_TABLE_BAD_HDL);
  EXPECT_EQ(omfsTableRemove(&damaged, "x"), OM_ERR_TABLE_BAD_HDL);
  EXPECT_EQ(omfsTableDispose(&damaged), OM_ERR_TABLE_BAD_HDL);
  // These two return no status, so a bad handle looks the same as an absent key: false and 0.
  EXPECT_FALSE(omfsTableIncludesKey(&damaged, "x"));
  EXPECT_EQ(omfsTableNumMatches(&damaged, "x"), 0);
  omfTableIterate_t stale;
  EXPECT_EQ(omfsTableNextEntry(&stale, &found), OM_ERR_TABLE_BAD_ITER);
  EXPECT_EQ(omfsTableNextEntry(nullptr, &found), OM_ERR_TABLE_BAD_ITER);
  // Starts as a non-null pointer to show that a failed creation resets the caller's handle to
  // null. Here the cause is a table size of 0.
  omfTable_t refused = &damaged;
  EXPECT_EQ(omfsNewNameTable(nullptr, 0, &refused), OM_ERR_TABLE_BAD_HDL);
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(omfsNewNameTable(nullptr, 5, nullptr), OM_ERR_NULL_PARAM);
  EXPECT_EQ(omfsTableDispose(table), OM_ERR_NONE);
}

TEST_F(OMTableTest, ATableWithoutCompareFunctionAddsButFindsNothing) {
  omfTable_t table = nullptr;
  ASSERT_EQ(omfsNewTable(nullptr, 4, omfsHashInt32, nullptr, 10, &table), OM_ERR_NONE);
  omfInt32 key = 3, v = 4;
  EXPECT_EQ(omfsTableAddValueBlock(table, &key, 0, &v, sizeof v, kOmTableDupError), OM_ERR_NONE);
  // Without a compare function the table can't tell that the key is already there, so even
  // kOmTableDupError lets the second add through, and numEntries reaches 2.
  EXPECT_EQ(omfsTableAddValueBlock(table, &key, 0, &v, sizeof v, kOmTableDupError), OM_ERR_NONE);
  omfBool found = 1;
  EXPECT_EQ(omfsTableInt32LookupBlock(table, key, &v, sizeof v, &found),
            OM_ERR_TABLE_MISSING_COMPARE);
  EXPECT_FALSE(found);
  EXPECT_EQ(omfsTableRemove(table, &key), OM_ERR_TABLE_MISSING_COMPARE);
  // Answers false although two entries were added under this key: with no compare function a query
  // can't match one.
  EXPECT_FALSE(omfsTableIncludesKey(table, &key));
  EXPECT_EQ(table->numEntries, 2u);
  // Disposal walks entries without comparing keys, so it still releases both copied blocks, which
  // the teardown confirms.
  EXPECT_EQ(omfsTableDisposeAll(table), OM_ERR_NONE);
}

}  // namespace
