// The object index table: digits, insertion, ordered walks that stop early,
// removal with kept entries, and adoption by a second container.
#include "ContainerFixture.h"

#include <algorithm>
#include <random>

using namespace cmtest;
using namespace cm;

namespace {

// Exercises the table that maps object ids to entries by calling its functions directly. Each test
// creates its own table, fills it with IndexInsert, checks look-ups, walks, removal or the chains
// by kind, and ends with IndexRelease, which clears the caller's pointer once the last hold is
// gone. Removed entries stay readable until then, which the checks on their flags rely on. Walks,
// removals and releases report entries through a callback and an untyped pointer, where the tests
// collect ids or counts.
class IndexTableTest : public ContainerTest {
 protected:
  void SetUp() override {
    ContainerTest::SetUp();
    container_ = Create(Path("index"));
    ASSERT_NE(container_, nullptr);
  }
  CMContainer container_ = nullptr;
};

TEST_F(IndexTableTest, DepthAndDigitsFollowTheSlotCount) {
  IndexTable* t = CreateIndexTable(256, container_);
  ASSERT_NE(t, nullptr);
  // 256 slots use up 8 bits of the id per level, so a 32-bit id needs four levels.
  EXPECT_EQ(t->depth, 4);
  // Room for the longest split: with two slots a 32-bit id has 32 digits.
  uint32_t digits[33];
  EXPECT_EQ(IndexDigits(t, 0x00010203, digits), 0u);
  // Digits are stored lowest first, so 0x00010203 puts 3 in digits[0] and 0 in digits[3]; the list
  // is built backwards to read like the id.
  EXPECT_EQ((std::vector<uint32_t>{digits[3], digits[2], digits[1], digits[0]}),
            (std::vector<uint32_t>{0x00, 0x01, 0x02, 0x03}));
  IndexRelease(&t, nullptr, nullptr);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(CreateIndexTable(1, container_), nullptr);  // one slot would never end a digit split
}

TEST_F(IndexTableTest, InsertFindsExistingEntriesAndWalksInIdOrder) {
  // 100 is not a power of two, so its digits do not fall on bit boundaries; order and look-up must
  // hold there as well.
  for (uint32_t slots : {256u, 100u}) {
    IndexTable* t = CreateIndexTable(slots, container_);
    std::vector<uint32_t> ids;
    std::mt19937 rng(slots);
    // About one id in five comes from the full 32-bit range and the others from below 70000, which
    // mixes sparse and crowded parts of the table.
    for (int i = 0; i < 300; ++i) ids.push_back(rng() % 5 == 0 ? rng() : rng() % 70000);
    for (uint32_t id : ids) {
      // Random ids may repeat, so the result of this first insert is not checked; only the second
      // insert must find the entry.
      bool found = true;
      TOCObject* e = IndexInsert(t, id, kObjObject, &found);
      ASSERT_NE(e, nullptr);
      bool again = false;
      EXPECT_EQ(IndexInsert(t, id, kObjObject, &again), e);
      EXPECT_TRUE(again);
      EXPECT_EQ(IndexLookUp(t, id), e);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<uint32_t> walked;
    // The lambda captures nothing because it has to convert to a plain function pointer; the
    // vector travels through the void pointer.
    IndexWalk(t, 0, 0xFFFFFFFFu, &walked, [](TOCObject* e, void* a) {
      static_cast<std::vector<uint32_t>*>(a)->push_back(e->id);
    });
    EXPECT_EQ(walked, ids) << slots << " slots";
    IndexRelease(&t, nullptr, nullptr);
  }
}

TEST_F(IndexTableTest, AWalkStopsAtTheFirstIdAboveTheRange) {
  IndexTable* t = CreateIndexTable(256, container_);
  for (uint32_t id = 1; id <= 20; ++id) IndexInsert(t, id, kObjObject, nullptr);
  std::vector<uint32_t> walked;
  // Id 10 lies above the range and ends the walk, so the result is true and the callback sees
  // nothing past 9.
  bool stopped = IndexWalk(t, 5, 9, &walked, [](TOCObject* e, void* a) {
    static_cast<std::vector<uint32_t>*>(a)->push_back(e->id);
  });
  EXPECT_TRUE(stopped);
  EXPECT_EQ(walked, (std::vector<uint32_t>{5, 6, 7, 8, 9}));
  IndexRelease(&t, nullptr, nullptr);
}

TEST_F(IndexTableTest, RemovedEntriesAreKeptButNoLongerFound) {
  IndexTable* t = CreateIndexTable(256, container_);
  TOCObject* e = IndexInsert(t, 0x10001, kObjObject, nullptr);
  int actions = 0;
  IndexRemove(t, 0x10001, &actions, [](TOCObject*, void* a) { ++*static_cast<int*>(a); });
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(IndexLookUp(t, 0x10001), nullptr);
  // Removal moves the entry to the kept list instead of freeing it, so e can still be read here.
  EXPECT_EQ(t->kept, e);
  EXPECT_TRUE(e->flags & kObjDeleted);
  IndexRemove(t, 0x10001, nullptr, nullptr);  // absent: nothing
  IndexRelease(&t, nullptr, nullptr);
}

TEST_F(IndexTableTest, ARemovedEntryIsNotFoundThroughTheEntriesLastFound) {
  // Look-ups remember the last two entries; removing either forgets it.
  IndexTable* t = CreateIndexTable(256, container_);
  TOCObject* a = IndexInsert(t, 0x10001, kObjObject, nullptr);
  TOCObject* b = IndexInsert(t, 0x20002, kObjType, nullptr);
  // Alternating the two ids makes both of them the remembered entries before either is removed.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(IndexLookUp(t, 0x10001), a);
    EXPECT_EQ(IndexLookUp(t, 0x20002), b);
  }
  IndexRemove(t, 0x10001, nullptr, nullptr);
  EXPECT_EQ(IndexLookUp(t, 0x10001), nullptr);
  EXPECT_EQ(IndexLookUp(t, 0x20002), b);
  IndexRemove(t, 0x20002, nullptr, nullptr);
  EXPECT_EQ(IndexLookUp(t, 0x20002), nullptr);
  // Starts as true so that the check below proves the insert wrote false: a removed id must come
  // back as a new entry, not as the one marked deleted.
  bool found = true;
  TOCObject* fresh = IndexInsert(t, 0x10001, kObjObject, &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(fresh->flags & kObjDeleted, 0);
  IndexRelease(&t, nullptr, nullptr);
}

TEST_F(IndexTableTest, AnAdoptedTableNeedsTwoReleases) {
  IndexTable* t = CreateIndexTable(256, container_);
  IndexInsert(t, 7, kObjObject, nullptr);
  IndexTable* alias = AdoptIndexTable(t, container_);
  // The first release gives up one of two holds, so alias stays set and the entry can be found;
  // the second runs the callback and clears t.
  IndexRelease(&alias, nullptr, nullptr);
  ASSERT_NE(alias, nullptr);
  EXPECT_NE(IndexLookUp(t, 7), nullptr);
  int freed = 0;
  IndexRelease(&t, &freed, [](TOCObject*, void* a) { ++*static_cast<int*>(a); });
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(freed, 1);
}

TEST_F(IndexTableTest, ChainsKeepLinkOrderPerKind) {
  IndexTable* t = CreateIndexTable(256, container_);
  // Ids 30, 10, 20 are linked in that order, so a chain sorted by id would give b, c, a and fail.
  TOCObject* a = IndexInsert(t, 30, kObjType, nullptr);
  TOCObject* b = IndexInsert(t, 10, kObjProperty, nullptr);
  TOCObject* c = IndexInsert(t, 20, kObjType, nullptr);
  for (TOCObject* e : {a, b, c}) LinkObject(t, e, nullptr);
  LinkObject(t, a, nullptr);  // linking twice changes nothing
  // The kObjObject chain holds entries of all kinds, here a, b, c, while the kObjType chain skips
  // b.
  EXPECT_EQ(FirstInChain(t, kObjObject), a);
  EXPECT_EQ(a->nextObject, b);
  EXPECT_EQ(b->nextObject, c);
  EXPECT_EQ(FirstInChain(t, kObjType), a);
  EXPECT_EQ(NextInChain(t, a), c);
  EXPECT_EQ(NextInChain(t, c), nullptr);
  EXPECT_EQ(FirstInChain(t, kObjProperty), b);
  EXPECT_EQ(NextInChain(t, b), nullptr);
  // a heads two chains, so both heads must move on: to b among all objects and to c among types.
  UnlinkObject(t, a);
  EXPECT_EQ(FirstInChain(t, kObjObject), b);
  EXPECT_EQ(FirstInChain(t, kObjType), c);
  EXPECT_EQ(NextInChain(t, a), nullptr);
  UnlinkObject(t, c);  // the last of its kind leaves the chain empty
  EXPECT_EQ(FirstInChain(t, kObjType), nullptr);
  LinkObject(t, c, nullptr);
  EXPECT_EQ(FirstInChain(t, kObjType), c);
  EXPECT_FALSE(a->flags & kObjLinked);
  IndexRelease(&t, nullptr, nullptr);
}

}  // namespace
