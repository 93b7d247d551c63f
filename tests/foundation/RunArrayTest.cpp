/*
 * Tests an array that stores equal neighbouring values as runs of a count and a value, with
 * positions counted from 1. Fixed examples come first, for sums, splitting, merging and the
 * notices sent to a listening collaborator. Then random edits are made on the array and on a plain
 * vector, and the two are compared after each step.
 */
#include "foundation/CRunArray.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ReasonCodes.h"
#include "FoundationTestSupport.h"

namespace {

using Runs = std::vector<std::pair<long, long>>;  // {count, value}

// Shows the stored runs, not just the values, so a test can tell one run of three from three runs
// of one.
Runs RunsOf(const CRunArray& a) {
  Runs runs;
  for (long i = 1; i <= a.GetRunCount(); ++i)
    runs.emplace_back(a.GetRun(i).count, a.GetRun(i).value);
  return runs;
}

class RunLog : public CCollaborator {
 public:
  // Keeps only the two run array reasons. The number that comes along is the new total for a count
  // change, and the position for a value that was set.
  void OnProviderChange(CCollaborator*, long reason, void* info) override {
    if (reason == kReasonRunCountChanged || reason == kReasonRunValueSet)
      notices.emplace_back(reason, NoticeLong(info));
  }
  std::vector<std::pair<long, long>> notices;
};

// Heights 10, 10, 10: one run.
CRunArray ThreeTens() {
  CRunArray a(4);
  a.InsertValues(1, 10, 3);
  return a;
}

TEST(RunArray, SumsAndPositionsForSums) {
  CRunArray a = ThreeTens();
  EXPECT_EQ(RunsOf(a), (Runs{{3, 10}}));
  // Finds the first position where the running sum reaches the amount: 11 is past the 10 of
  // position 1, so it gives 2. More than the total of 30 gives -1, and 0 gives 0.
  const std::vector<std::pair<long, long>> positions = {
      {1, 1}, {10, 1}, {11, 2}, {15, 2}, {20, 2}, {21, 3}, {30, 3}, {31, -1}, {0, 0},
  };
  for (auto [amount, position] : positions)
    EXPECT_EQ(a.FindPositionForSum(amount), position) << amount;

  // Both ends are included and cut to the array, so 0 to 100 sums all three values. A reversed
  // range gives 0.
  const std::vector<std::pair<std::pair<long, long>, long>> sums = {
      {{0, 100}, 30}, {{2, 2}, 10}, {{2, 3}, 20}, {{3, 2}, 0}, {{4, 9}, 0}, {{-5, 1}, 10},
  };
  for (auto [range, sum] : sums) EXPECT_EQ(a.SumValues(range.first, range.second), sum);

  long run = 0, first = 0;
  for (long position : {0L, 4L, -1L}) {
    a.FindRun(position, &run, &first);
    EXPECT_EQ(run, -1);
    EXPECT_EQ(first, -1);
  }
  EXPECT_EQ(a.GetValue(0), 0);
  EXPECT_EQ(a.GetValue(4), 0);
}

TEST(RunArray, SettingSplitsAndMerges) {
  CRunArray a = ThreeTens();
  RunLog log;
  log.AddDependency(&a);
  // Changing the middle of a run cuts it in three; setting 10 again joins both neighbours back
  // into one.
  a.SetValue(2, 5);
  EXPECT_EQ(RunsOf(a), (Runs{{1, 10}, {1, 5}, {1, 10}}));
  a.SetValue(2, 10);
  EXPECT_EQ(RunsOf(a), (Runs{{3, 10}}));
  a.SetValue(1, 7);
  a.SetValue(3, 7);
  EXPECT_EQ(RunsOf(a), (Runs{{1, 7}, {1, 10}, {1, 7}}));
  a.SetValue(2, 7);
  EXPECT_EQ(RunsOf(a), (Runs{{3, 7}}));
  a.SetValue(3, 7);  // unchanged, still told
  EXPECT_EQ(log.notices.size(), 6u);
  for (const auto& n : log.notices) EXPECT_EQ(n.first, kReasonRunValueSet);
  EXPECT_EQ(log.notices[0].second, 2);
  EXPECT_EQ(a.GetCount(), 3);
}

TEST(RunArray, InsertingExtendsDeletingMerges) {
  CRunArray a(4);
  RunLog log;
  log.AddDependency(&a);
  a.InsertValues(1, 10, 2);
  a.InsertValues(3, 10, 1);  // at the end, same value: the last run grows
  EXPECT_EQ(RunsOf(a), (Runs{{3, 10}}));
  a.InsertValues(2, 4, 2);
  EXPECT_EQ(RunsOf(a), (Runs{{1, 10}, {2, 4}, {2, 10}}));
  a.InsertValues(9, 4, 0);  // nothing to insert
  EXPECT_EQ(a.GetCount(), 5);
  // After the first delete the second 4 moves up to position 2. Once it goes too, the tens on
  // either side meet and must merge.
  a.DeleteValue(2);
  a.DeleteValue(2);
  EXPECT_EQ(RunsOf(a), (Runs{{3, 10}}));
  a.DeleteValue(0);
  a.DeleteValue(4);
  EXPECT_EQ(a.GetCount(), 3);

  // The insert inside the run also reports a value set at 2, before the count of 5. The empty
  // insert and the deletes at 0 and 4 report nothing.
  const std::vector<std::pair<long, long>> counts = {
      {kReasonRunCountChanged, 2}, {kReasonRunCountChanged, 3}, {kReasonRunValueSet, 2},
      {kReasonRunCountChanged, 5}, {kReasonRunCountChanged, 4}, {kReasonRunCountChanged, 3},
  };
  EXPECT_EQ(log.notices, counts);

  a.RemoveAll();
  EXPECT_EQ(a.GetCount(), 0);
  EXPECT_EQ(a.GetRunCount(), 0);
  EXPECT_EQ(log.notices.back(), std::make_pair(long(kReasonRunCountChanged), 0L));
  EXPECT_EQ(a.FindPositionForSum(1), -1);
}

// Random edits checked against a plain vector of the same values.
TEST(RunArray, AgreesWithAPlainVector) {
  // A fixed seed repeats the same edits on each run, so a failing round and step can be found
  // again.
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    CRunArray a(short(1 + round % 5));
    std::vector<long> model;
    for (int step = 0; step < 300; ++step) {
      const long size = long(model.size());
      const long position = long(random() % (size + 3)) - 1;  // -1 .. size + 1
      const long value = long(random() % 4);                  // few values: many merges
      switch (random() % 5) {
        case 0:
        case 1: {
          const long n = long(random() % 4);
          a.InsertValues(position, value, n);
          // An insert at a position outside the array appends: with 3 values, positions 0 and 4
          // both add at the end. Setting and deleting outside the array do nothing.
          const long at = position >= 1 && position <= size ? position - 1 : size;
          model.insert(model.begin() + at, size_t(n), value);
          break;
        }
        case 2:
          a.SetValue(position, value);
          if (position >= 1 && position <= size) model[size_t(position - 1)] = value;
          break;
        case 3:
          a.DeleteValue(position);
          if (position >= 1 && position <= size) model.erase(model.begin() + (position - 1));
          break;
        case 4:
          // Clears only about once in a hundred steps, so the array has time to grow.
          if (random() % 20 == 0) {
            a.RemoveAll();
            model.clear();
          }
          break;
      }
      const std::string where = "round " + std::to_string(round) + " step " + std::to_string(step);
      ASSERT_EQ(a.GetCount(), long(model.size())) << where;

      // Stored runs: non-empty, neighbours differ, counts add up.
      long total = 0;
      for (long r = 1; r <= a.GetRunCount(); ++r) {
        ASSERT_GE(a.GetRun(r).count, 1) << where;
        if (r > 1) {
          ASSERT_NE(a.GetRun(r).value, a.GetRun(r - 1).value) << where;
        }
        total += a.GetRun(r).count;
      }
      ASSERT_EQ(total, long(model.size())) << where;

      for (size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(a.GetValue(long(i) + 1), model[i]) << where;
      // Ranges may reach one past either end or run backwards, which must sum to 0.
      const long from = long(random() % (model.size() + 2));
      const long to = long(random() % (model.size() + 2));
      long sum = 0;
      for (long p = std::max(from, 1L); p <= std::min(to, long(model.size())); ++p)
        sum += model[size_t(p - 1)];
      ASSERT_EQ(a.SumValues(from, to), sum) << where;
      // Goes up to 3 above the total, so some searches must fail. For values 0, 2, 0, 1 the amount
      // 2 gives position 2, 3 gives 4, and 4 gives -1.
      const long amount = 1 + long(random() % (sum + 3));
      long expected = -1;
      long running = 0;
      for (size_t i = 0; i < model.size(); ++i) {
        running += model[i];
        if (running >= amount) {
          expected = long(i) + 1;
          break;
        }
      }
      ASSERT_EQ(a.FindPositionForSum(amount), expected) << where << " amount " << amount;
    }
  }
}

}  // namespace
