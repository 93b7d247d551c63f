// The bin grid of the project editor on a bin of 5,000 (and 20,000) items:
// finding a free cell, repacking the bin and shrinking its column count,
// each timed against a baseline measured in the same run: filling a plain
// std::set with as many cells. The counter "ratio" is the operation's time
// over the baseline's; it should stay about the same from 5,000 to 20,000
// items (the grid costs n log n), where a cell-by-cell scan of the items
// would grow it with the square of the count.
#include "editing/NLBinGrid.h"
#include "editing/NLProjectEditor.h"
#include "model/ModelServices.h"
#include "model/NLComponent.h"
#include "model/NLComponentBin.h"
#include "model/NLHeader.h"
#include "model/NLLinkRegistry.h"
#include "support/FakeDocument.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace {

constexpr int16_t kColumns = 10;

// A project whose first bin holds `items` items filling the first cells of a
// grid of `columns` columns, row by row.
struct Project {
  Project(int items, int16_t columns) {
    SetCurrentDocument(&document);
    uint8_t settings[kSettingsBlockSize] = {};
    header = std::make_unique<NLHeader>(&document, settings);
    document.header = header.get();
    bin = header->GetBinList().Get(1);
    for (int i = 0; i < items; ++i) bin->Add(std::make_unique<NLComponent>(EditRate{30, 1}, "c"));
    Lay(columns);
    editor = std::make_unique<NLProjectEditor>(nullptr, &document, nullptr);
    editor->SetBinColumnCount(columns);
  }
  ~Project() {
    editor.reset();
    document.header = nullptr;
    header.reset();
    SetCurrentDocument(nullptr);
  }
  void Lay(int16_t columns) {
    for (int32_t k = 1; k <= bin->Count(); ++k)
      SetItemCell(*bin->Get(k), {int16_t((k - 1) / columns), int16_t((k - 1) % columns)});
  }

  testsupport::FakeDocument document{"/tmp/bench.mtq"};
  std::unique_ptr<NLHeader> header;
  NLComponentBin* bin = nullptr;
  std::unique_ptr<NLProjectEditor> editor;
};

double Seconds(const std::function<void()>& run) {
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double FillSet(int items) {
  return Seconds([&] {
    std::set<std::pair<int, int>> cells;
    for (int i = 0; i < items; ++i) cells.emplace(i / kColumns, i % kColumns);
    benchmark::DoNotOptimize(cells);
  });
}

void Report(benchmark::State& state, double operation, double baseline) {
  double n = double(state.iterations());
  state.counters["ratio"] = operation / baseline;
  state.counters["op_us"] = operation * 1e6 / n;
  state.counters["set_fill_us"] = baseline * 1e6 / n;
}

void BM_FindFreeBinCell(benchmark::State& state) {
  const int items = int(state.range(0));
  Project project(items, kColumns);
  double operation = 0, baseline = 0;
  for (auto _ : state) {
    baseline += FillSet(items);
    operation += Seconds([&] {
      NLBinCell cell;
      benchmark::DoNotOptimize(project.editor->FindFreeBinCell(false, &cell, 1));
    });
  }
  Report(state, operation, baseline);
}
BENCHMARK(BM_FindFreeBinCell)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_RepackBin(benchmark::State& state) {
  const int items = int(state.range(0));
  Project project(items, kColumns);
  double operation = 0, baseline = 0;
  for (auto _ : state) {
    baseline += FillSet(items);
    operation += Seconds([&] { project.editor->RepackAll(1); });
  }
  Report(state, operation, baseline);
}
BENCHMARK(BM_RepackBin)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// From twice the columns to kColumns: half the items move.
void BM_ShrinkColumnCount(benchmark::State& state) {
  const int items = int(state.range(0));
  Project project(items, 2 * kColumns);
  double operation = 0, baseline = 0;
  for (auto _ : state) {
    state.PauseTiming();
    project.editor->SetBinColumnCount(2 * kColumns);
    project.Lay(2 * kColumns);
    state.ResumeTiming();
    baseline += FillSet(items);
    operation += Seconds([&] { project.editor->SetBinColumnCount(kColumns); });
  }
  Report(state, operation, baseline);
}
BENCHMARK(BM_ShrinkColumnCount)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
