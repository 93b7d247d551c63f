// Sample tables: appended runs are found by number and by time, sizes and
// sync samples are kept exactly, the stored tables round-trip, and stored
// tables that cannot describe samples are refused.
#include <gtest/gtest.h>

#include "movie/SampleTable.h"

namespace {

using movie::SampleInfo;
using movie::SampleTable;
using movie::StoredSampleTables;

struct Append {
  uint64_t offset;
  uint32_t size;
  int64_t count;
  uint32_t duration;
  uint32_t desc;
  bool sync;
};

// Video frames in two contiguous groups with a non-sync run and a second
// description, then sound-like runs: every case of run breaking.
const Append kAppends[] = {
    {1000, 100, 1, 20, 1, true},   // chunk 1
    {1100, 100, 2, 20, 1, false},  // continues chunk 1
    {1300, 120, 1, 20, 1, true},   // new size: sizes kept one by one
    {5000, 100, 2, 40, 1, true},   // gap: chunk 2, new duration
    {5200, 100, 1, 40, 2, true},   // new description: chunk 3
    {9000, 4, 1000, 1, 2, true},   // many small samples: chunk 4
};

SampleTable Build() {
  SampleTable t;
  for (const Append& a : kAppends) t.Append(a.offset, a.size, a.count, a.duration, a.desc, a.sync);
  return t;
}

void ExpectSame(const SampleTable& a, const SampleTable& b) {
  ASSERT_EQ(a.Count(), b.Count());
  ASSERT_EQ(a.Duration(), b.Duration());
  for (int64_t n = 0; n < a.Count(); ++n) {
    SampleInfo x, y;
    ASSERT_TRUE(a.AtNumber(n, &x));
    ASSERT_TRUE(b.AtNumber(n, &y));
    ASSERT_EQ(x.offset, y.offset) << n;
    ASSERT_EQ(x.size, y.size) << n;
    ASSERT_EQ(x.time, y.time) << n;
    ASSERT_EQ(x.duration, y.duration) << n;
    ASSERT_EQ(x.descIndex, y.descIndex) << n;
    ASSERT_EQ(x.sync, y.sync) << n;
  }
}

TEST(SampleTable, RunsAreFoundByNumberAndTime) {
  const SampleTable t = Build();
  EXPECT_EQ(t.Count(), 1007);
  EXPECT_EQ(t.Duration(), 4 * 20 + 3 * 40 + 1000);
  EXPECT_EQ(t.Chunks().size(), 4u);

  struct Case {
    int64_t time;
    int64_t number;
    uint64_t offset;
    uint32_t size;
    uint32_t desc;
    bool sync;
  } cases[] = {
      {0, 0, 1000, 100, 1, true},   {19, 0, 1000, 100, 1, true},
      {20, 1, 1100, 100, 1, false}, {45, 2, 1200, 100, 1, false},
      {60, 3, 1300, 120, 1, true},  {80, 4, 5000, 100, 1, true},
      {159, 5, 5100, 100, 1, true}, {160, 6, 5200, 100, 2, true},
      {200, 7, 9000, 4, 2, true},   {1199, 1006, 9000 + 999 * 4, 4, 2, true},
  };
  for (const Case& c : cases) {
    SampleInfo info;
    ASSERT_TRUE(t.AtTime(c.time, &info)) << c.time;
    EXPECT_EQ(info.number, c.number) << c.time;
    EXPECT_EQ(info.offset, c.offset) << c.time;
    EXPECT_EQ(info.size, c.size) << c.time;
    EXPECT_EQ(info.descIndex, c.desc) << c.time;
    EXPECT_EQ(info.sync, c.sync) << c.time;
  }
  SampleInfo none;
  EXPECT_FALSE(t.AtTime(1200, &none));
  EXPECT_FALSE(t.AtTime(-1, &none));
  EXPECT_FALSE(t.AtNumber(1007, &none));

  EXPECT_EQ(t.NextSync(1), 3);
  EXPECT_EQ(t.PreviousSync(2), 0);
  EXPECT_EQ(t.NextSync(1007), -1);
  EXPECT_EQ(t.BytesOf(0, 4), 420u);
  // Alike samples go together: within a chunk, one size, duration, sync.
  EXPECT_EQ(t.UniformRun(0, 10), 1);
  EXPECT_EQ(t.UniformRun(1, 10), 2);
  EXPECT_EQ(t.UniformRun(7, 100000), 1000);
  EXPECT_EQ(t.UniformRun(7, 10), 10);
}

TEST(SampleTable, StoredTablesRoundTrip) {
  const SampleTable t = Build();
  StoredSampleTables stored;
  t.ToStored(&stored);
  EXPECT_FALSE(stored.allSync);
  ASSERT_EQ(stored.syncSamples.size(), 1005u);
  EXPECT_EQ(std::vector<uint32_t>(stored.syncSamples.begin(), stored.syncSamples.begin() + 4),
            (std::vector<uint32_t>{1, 4, 5, 6}));
  SampleTable back;
  // Sync numbers past the samples are dropped.
  stored.syncSamples.push_back(2000);
  ASSERT_TRUE(SampleTable::FromStored(stored, 2, &back));
  ExpectSame(t, back);

  // Constant sizes stay constant when every sample has one size.
  SampleTable sound;
  sound.Append(0, 4, 48000, 1, 1, true);
  sound.Append(192000, 4, 48000, 1, 1, true);
  sound.ToStored(&stored);
  EXPECT_TRUE(stored.sizes.empty());
  EXPECT_EQ(stored.constantSize, 4u);
  EXPECT_EQ(stored.chunkOffsets.size(), 1u);
  ASSERT_TRUE(SampleTable::FromStored(stored, 1, &back));
  ExpectSame(sound, back);

  // Samples of no bytes: a stored size of 0 would mean "listed one by one",
  // so they are listed.
  SampleTable empty;
  empty.Append(0, 0, 3, 10, 1, true);
  empty.ToStored(&stored);
  EXPECT_EQ(stored.sizes, (std::vector<uint32_t>{0, 0, 0}));
  ASSERT_TRUE(SampleTable::FromStored(stored, 1, &back));
  ExpectSame(empty, back);
}

TEST(SampleTable, StoredTablesThatCannotDescribeSamplesAreRefused) {
  StoredSampleTables good;
  good.times = {{4, 10}};
  good.chunkRuns = {{1, 2, 1}};
  good.constantSize = 8;
  good.sizeCount = 4;
  good.chunkOffsets = {100, 200};
  SampleTable t;
  ASSERT_TRUE(SampleTable::FromStored(good, 1, &t));
  EXPECT_EQ(t.Count(), 4);

  struct Case {
    const char* name;
    void (*spoil)(StoredSampleTables&);
    bool accepted;
    int64_t count;
  } cases[] = {
      {"description 0", [](StoredSampleTables& s) { s.chunkRuns[0].descIndex = 0; }, false, 0},
      {"unknown description", [](StoredSampleTables& s) { s.chunkRuns[0].descIndex = 2; }, false,
       0},
      {"runs not from chunk 1", [](StoredSampleTables& s) { s.chunkRuns[0].firstChunk = 2; }, false,
       0},
      {"runs out of order",
       [](StoredSampleTables& s) {
         s.chunkRuns = {{1, 1, 1}, {1, 1, 1}};
       },
       false, 0},
      {"chunks without runs", [](StoredSampleTables& s) { s.chunkRuns.clear(); }, false, 0},
      {"fewer durations than sizes",
       [](StoredSampleTables& s) {
         s.times = {{3, 10}};
       },
       true, 3},
      {"fewer chunks than sizes", [](StoredSampleTables& s) { s.chunkOffsets = {100}; }, true, 2},
      {"a huge size count", [](StoredSampleTables& s) { s.sizeCount = 0xFFFFFFFF; }, true, 4},
      {"a huge run", [](StoredSampleTables& s) { s.chunkRuns[0].samplesPerChunk = 0xFFFFFFFF; },
       true, 4},
      {"sync samples out of range",
       [](StoredSampleTables& s) {
         s.allSync = false;
         s.syncSamples = {0, 9, 3, 3};
       },
       true, 4},
  };
  for (const Case& c : cases) {
    StoredSampleTables s = good;
    c.spoil(s);
    SampleTable table;
    EXPECT_EQ(SampleTable::FromStored(s, 1, &table), c.accepted) << c.name;
    if (c.accepted) {
      EXPECT_EQ(table.Count(), c.count) << c.name;
      SampleInfo info;
      for (int64_t n = 0; n < table.Count(); ++n) EXPECT_TRUE(table.AtNumber(n, &info)) << c.name;
    }
  }
}

}  // namespace
