// Batch capture of 200 logged clips of one tape in virtual time: the deck's
// time (cueing, winding, capturing) when the clips are taken in tape order,
// as batch capture takes them, against the order they were logged in. The
// ratio is the share of the deck's time the sort leaves; the counters give
// the virtual minutes of both runs and the processor time a clip.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "capture/NLBatchDigSelection.h"
#include "capture/NLRecordDocDV.h"
#include "dv/SimBus.h"
#include "dvlib/DVTimecodes.h"
#include "system/Clock.h"
#include "support/TempFolder.h"

namespace {

constexpr int kClips = 200;
constexpr int kClipFrames = 25;

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Run {
  double virtualSeconds = 0;
  double cpuSeconds = 0;
  int captured = 0;
};

Run CaptureAll(bool sorted, const std::string& folder) {
  sys::SimClock clock(1);
  sys::SetClock(&clock);
  auto owned = std::make_unique<dv::SimBus>();
  dv::SimBus* bus = owned.get();
  DVFWInstallBackend(std::move(owned));
  InitDVFWDriver();
  dv::SimDeck& deck = bus->AddDeck({});
  const int64_t fps = 25;
  const int64_t minutes = 20;
  auto tape = std::make_shared<dv::Tape>("A", true, 50 + fps * 60 * (minutes + 1));
  dv::Recording r;
  r.start = 50;
  r.length = fps * 60 * minutes;
  r.startTimecode = {1, 0, 0, 0, false};
  tape->AddRecording(r);
  deck.InsertTape(tape);
  deck.SetPosition(60);

  NLRecordDocDV::Services services;
  services.idle = [&] {
    clock.Advance(15);
    bus->CatchUp();
    DVFWDispatchNotifications();
  };
  NLRecordDocDV doc(true, folder, services, 1);
  Run run;
  if (doc.OpenDevice() != 0) return run;

  // The same log every run: clips spread over the recording in no order.
  std::mt19937 random(7);
  NLBatchDigSelection list;
  const int32_t first = 90000 + int32_t(fps) * 5;
  const int32_t span = int32_t(fps * 60 * minutes) - int32_t(fps) * 10;
  for (int i = 0; i < kClips; ++i)
    list.Add({"A", first + int32_t(random() % uint32_t(span)), kClipFrames, "", nullptr});
  if (sorted) list.SortByTape();

  const uint64_t start = clock.Now();
  const double cpu = CpuSeconds();
  for (const NLBatchDigEntry& e : list.Items()) {
    doc.SetRange(e.start, e.start + e.length);
    const NLCaptureResult c = doc.CaptureRange();
    if (c.error == 0) ++run.captured;
    if (!c.path.empty()) std::filesystem::remove(c.path);
  }
  run.cpuSeconds = CpuSeconds() - cpu;
  run.virtualSeconds = double(clock.Now() - start) / 1000.0;
  doc.Device().Close();
  DVFWInstallBackend(nullptr);
  sys::ResetClock();
  return run;
}

void BM_BatchInTapeOrder(benchmark::State& state) {
  const testsupport::TempFolder folder("capture-bench", "/tmp");
  if (!folder.ok()) {
    state.SkipWithError("no scratch folder");
    return;
  }
  Run sorted, logged;
  for (auto _ : state) {
    sorted = CaptureAll(true, folder.path());
    logged = CaptureAll(false, folder.path());
  }
  state.counters["sorted_min"] = sorted.virtualSeconds / 60;
  state.counters["log_order_min"] = logged.virtualSeconds / 60;
  state.counters["ratio"] = logged.virtualSeconds > 0 ? sorted.virtualSeconds / logged.virtualSeconds : 0;
  state.counters["saved_min"] = (logged.virtualSeconds - sorted.virtualSeconds) / 60;
  state.counters["captured"] = sorted.captured;
  state.counters["cpu_ms_per_clip"] = sorted.captured ? sorted.cpuSeconds * 1000 / sorted.captured : 0;
}
BENCHMARK(BM_BatchInTapeOrder)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
