// The batch selection: tape order, merged ranges and unique capture names.
#include <gtest/gtest.h>

#include "capture/NLBatchDigSelection.h"

// Items sort by whole tape name first and then by start as a number. Compared as text, 12000000
// would come before 1234567.
TEST(BatchDigSelection, TapesWhoseNamesArePrefixesNeverInterleave) {
  NLBatchDigSelection s;
  s.Add({"A", 1234567, 10, "", nullptr});
  s.Add({"A1", 100, 10, "", nullptr});
  s.Add({"B", 5, 10, "", nullptr});
  s.Add({"A", 50, 10, "", nullptr});
  s.Add({"A", 12000000, 10, "", nullptr});  // beyond seven digits
  s.Add({"A\xC3", 1, 10, "", nullptr});     // bytes above 127 sort after ASCII
  s.SortByTape();
  std::vector<std::pair<std::string, int32_t>> order;
  for (const auto& e : s.Items()) order.emplace_back(e.tapeName, e.start);
  const std::vector<std::pair<std::string, int32_t>> expected = {
      {"A", 50}, {"A", 1234567}, {"A", 12000000}, {"A1", 100}, {"A\xC3", 1}, {"B", 5}};
  EXPECT_EQ(order, expected);
}

TEST(BatchDigSelection, PaddedRangesOfOneTapeMerge) {
  NLBatchDigSelection s;
  s.Add({"A", 100, 100, "", nullptr});
  EXPECT_FALSE(s.MergeRange("B", {"B", 250, 50, "", nullptr}, 30, 0, 0));
  // The stored range ends at 200 and the new one starts at 250. Padding of 30 on both sides gives
  // 230 and 220, which overlap.
  EXPECT_TRUE(s.MergeRange("A", {"A", 250, 50, "", nullptr}, 30, 0, 0));
  EXPECT_EQ(s.Items()[0].start, 100);
  // The merged range runs from 100 to 300, so the padding decides the merge but is not kept in the
  // result.
  EXPECT_EQ(s.Items()[0].length, 200);
  EXPECT_FALSE(s.MergeRange("A", {"A", 1000, 50, "", nullptr}, 30, 0, 0));
}

TEST(BatchDigSelection, CaptureNamesAreUniqueEvenForShortNames) {
  NLBatchDigSelection s;
  s.Add({"A", 0, 1, "Tape1.1.mov", nullptr});
  struct Case {
    // Tape1.1.mov is taken, so the number moves on to 2. A name with a dot gets a number even
    // without a clash, and its extension becomes .mov; one without a dot stays unchanged.
    std::string in, out;
  } cases[] = {{"Tape1.mov", "Tape1.2.mov"}, {"Clip.mov", "Clip.1.mov"}, {"a.b", "a.1.mov"},
               {".x", ".1.mov"},             {"noext", "noext"}};
  for (const Case& c : cases) {
    // The name is changed in place, so each case works on a copy.
    std::string name = c.in;
    s.MakeUniqueCaptureName(name);
    EXPECT_EQ(name, c.out) << c.in;
  }
}
