// The programme matrix over every row of its table, or a shard of them
// (PROGRAMME_MATRIX_SHARD=k/n: the k-th of n shards, each a spread of the
// table's rows, not runs of neighbours that differ only in the path), or the
// rows whose name holds PROGRAMME_MATRIX_ROWS. Rows listed as known faults
// are held to the list as in the tests; any other row that fails is a
// fault the pairs did not reach. Each row says how long it took.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "monitor/ProgrammeMatrix.h"
#include "monitor/ProgrammeMatrixFaults.h"

namespace programmematrix {
namespace {

std::vector<Case> Chosen() {
  const std::vector<Case> all = AllCases();
  int shard = 0, shards = 1;
  if (const char* s = std::getenv("PROGRAMME_MATRIX_SHARD")) std::sscanf(s, "%d/%d", &shard, &shards);
  const char* rows = std::getenv("PROGRAMME_MATRIX_ROWS");
  std::vector<Case> chosen;
  for (size_t k = 0; k < all.size(); ++k) {
    const uint64_t spread = (uint64_t(k) * 0x9E3779B97F4A7C15ull) >> 32;
    if (shards > 0 && int(spread % uint64_t(shards)) != shard) continue;
    if (rows && CaseId(all[k]).find(rows) == std::string::npos) continue;
    chosen.push_back(all[k]);
  }
  std::printf("programme matrix: %zu of %zu rows\n", chosen.size(), all.size());
  return chosen;
}

class WholeProgrammeMatrix : public MatrixFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(WholeProgrammeMatrix, EveryFrameAndSampleIsWhereTheProgrammeSays) {
  const auto start = std::chrono::steady_clock::now();
  Judge(GetParam(), Run(GetParam()), KnownFaults());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: %.2f s\n", CaseId(GetParam()).c_str(), seconds);
}

INSTANTIATE_TEST_SUITE_P(All, WholeProgrammeMatrix, ::testing::ValuesIn(Chosen()),
                         [](const auto& info) { return CaseId(info.param); });

}  // namespace
}  // namespace programmematrix
