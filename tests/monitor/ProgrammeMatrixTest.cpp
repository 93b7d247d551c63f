// The programme matrix (ProgrammeMatrix.h) over rows that hold every pair
// of values of the table at least once. A row the program gets wrong today
// is listed with its fault: it passes while it fails as listed, and fails
// once mended, to be taken off the list.
#include "ProgrammeMatrix.h"
#include "ProgrammeMatrixFaults.h"

namespace programmematrix {

class ProgrammeMatrix : public MatrixFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(ProgrammeMatrix, EveryFrameAndSampleIsWhereTheProgrammeSays) {
  Judge(GetParam(), Run(GetParam()), KnownFaults());
}

INSTANTIATE_TEST_SUITE_P(Pairs, ProgrammeMatrix, ::testing::ValuesIn(Pairwise()),
                         [](const auto& info) { return CaseId(info.param); });

// The rows hold every valid pair of values, and are far fewer than all.
TEST(ProgrammeMatrixRows, HoldEveryPairOfValues) {
  const std::vector<Case> rows = Pairwise();
  const size_t all = AllCases().size();
  EXPECT_LT(rows.size() * 100, all);
  for (int d = 0; d < kDims; ++d)
    for (int e = d + 1; e < kDims; ++e)
      for (int v = 0; v < int(Table()[size_t(d)].values.size()); ++v)
        for (int w = 0; w < int(Table()[size_t(e)].values.size()); ++w) {
          Case c;
          c.fill(-1);
          c[size_t(d)] = v;
          c[size_t(e)] = w;
          if (!Valid(c)) continue;
          bool held = false;
          for (const Case& r : rows) held |= r[size_t(d)] == v && r[size_t(e)] == w;
          EXPECT_TRUE(held) << Table()[size_t(d)].values[size_t(v)] << " with " << Table()[size_t(e)].values[size_t(w)];
        }
  for (const Case& r : rows) EXPECT_TRUE(Valid(r)) << CaseId(r);
}

}  // namespace programmematrix
