// Building and writing the edit decision list of a sequence of 2,500 and
// 10,000 events (a picture track with a dissolve at every eighth cut and
// black at every twentieth, two sound tracks following it), merged and
// numbered, written as a CMX 3600 list with notes and as a Sony list with
// its parity copy. Each run is timed against a baseline measured in the same
// run: formatting as many lines of text with snprintf. The counter "ratio"
// is the export's time over the baseline's; it should stay about the same
// from 2,500 to 10,000 events (the export is linear), where ordered
// insertion or removal from the middle of the list would make it grow with
// the count.
//
// Then, on the thread's own clock, each writer's linear growth: the cost of
// a line (the list's time over the baseline's) at 10,000 events over the
// same at 1,000, in five rounds taken in turn, each the least of three runs;
// printed with min, median and max (goal: the median under 2; a linear
// writer stays near 1.5 as the longer list leaves the caches, one whose
// cost per event grows with the list, as one copying what it wrote did,
// comes to 2.3 and more).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "edl/NLCMXEDL.h"
#include "edl/NLSonyEDL.h"
#include "model/ModelServices.h"
#include "model/NLLinkRegistry.h"
#include "model/NLNInputFilter.h"
#include "support/LongEdlSequence.h"

namespace {

double Seconds(const std::function<void()>& run) {
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void FormatLinesOnly(int lines) {
  std::string text;
  char line[128];
  for (int i = 0; i < lines; ++i) {
    int n =
        std::snprintf(line, sizeof line, "%03d  %-8.8s %-5.5s %-4.4s     %02d:%02d:%02d:%02d\r\n",
                      i % 1000, "REEL", "V", "C", i / 108000, i / 1800 % 60, i / 30 % 60, i % 30);
    text.append(line, size_t(n));
  }
  benchmark::DoNotOptimize(text);
}

double FormatLines(int lines) {
  return Seconds([&] { FormatLinesOnly(lines); });
}

NLEDLOptions Options() {
  NLEDLOptions o;
  o.videoTrack = 1;
  o.audioTracks[0] = 1;
  o.audioTracks[1] = 2;
  o.merge = 1;
  o.levelNotes = o.clipNameNotes = 1;
  o.recordStart = 108000;
  return o;
}

template <class Writer>
void BM_ExportList(benchmark::State& state, int16_t kind) {
  const int events = int(state.range(0));
  testsupport::LongEdlSequence sequence(events, "/tmp/bench.mtq");
  NLEDLOptions options = Options();
  options.formatKind = kind;
  const std::string path = "/tmp/montaq-edl-bench-" + std::to_string(getpid()) + ".edl";
  double operation = 0, baseline = 0;
  for (auto _ : state) {
    baseline += FormatLines(events);
    operation += Seconds([&] {
      Writer writer(&sequence.document, options, false);
      writer.ExportEDL(path);
    });
  }
  std::remove(path.c_str());
  std::remove(("/tmp/montaq-edl-bench-" + std::to_string(getpid()) + " (Text).EDL").c_str());
  const double n = double(state.iterations());
  state.counters["ratio"] = operation / baseline;
  state.counters["export_ms"] = operation * 1e3 / n;
  state.counters["format_ms"] = baseline * 1e3 / n;
}

void BM_ExportCMX(benchmark::State& state) { BM_ExportList<NLCMXEDL>(state, kEdlCMXNames); }
void BM_ExportSony(benchmark::State& state) { BM_ExportList<NLSonyEDL>(state, kEdlSony); }
BENCHMARK(BM_ExportCMX)->Arg(1000)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportSony)->Arg(1000)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond);

// ---- linear growth ----

constexpr int kRounds = 5;

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The least of three runs on the thread's clock: what the work itself takes.
double Least(const std::function<void()>& run) {
  double best = 1e9;
  for (int k = 0; k < 3; ++k) {
    const double start = ThreadSeconds();
    run();
    best = std::min(best, ThreadSeconds() - start);
  }
  return best;
}

// The cost of a line of the list: its time over formatting as many lines.
template <class Writer>
double CostPerLine(int events, int16_t kind, const std::string& path) {
  testsupport::LongEdlSequence sequence(events, "/tmp/bench.mtq");
  NLEDLOptions options = Options();
  options.formatKind = kind;
  const double list = Least([&] {
    Writer writer(&sequence.document, options, false);
    writer.ExportEDL(path);
  });
  return list / Least([&] { FormatLinesOnly(events); });
}

struct Spread {
  double min = 0, median = 0, max = 0;
};

Spread SpreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v.front(), v[v.size() / 2], v.back()};
}

void LinearGrowth() {
  const std::string base = "/tmp/montaq-edl-bench-" + std::to_string(getpid());
  const std::string path = base + ".edl";
  struct {
    const char* name;
    std::function<double(int)> cost;
    std::vector<double> ratios;
  } writers[] = {
      {"Sony", [&](int n) { return CostPerLine<NLSonyEDL>(n, kEdlSony, path); }, {}},
      {"CMX 3600", [&](int n) { return CostPerLine<NLCMXEDL>(n, kEdlCMXNames, path); }, {}},
  };
  for (int round = 0; round < kRounds; ++round)
    for (auto& w : writers) {
      const double small = w.cost(1000), large = w.cost(10000);
      w.ratios.push_back(large / small);
    }
  std::printf("linear growth, cost a line at 10,000 events over at 1,000, %d rounds:\n", kRounds);
  for (const auto& w : writers) {
    const Spread s = SpreadOf(w.ratios);
    std::printf("  %-8s min %.2f, median %.2f, max %.2f (goal < 2)\n", w.name, s.min, s.median,
                s.max);
  }
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3)
    std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  std::remove(path.c_str());
  std::remove((base + " (Text).EDL").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  LinearGrowth();
  return 0;
}
