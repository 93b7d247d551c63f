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
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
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

double FormatLines(int lines) {
  return Seconds([&] {
    std::string text;
    char line[128];
    for (int i = 0; i < lines; ++i) {
      int n =
          std::snprintf(line, sizeof line, "%03d  %-8.8s %-5.5s %-4.4s     %02d:%02d:%02d:%02d\r\n",
                        i % 1000, "REEL", "V", "C", i / 108000, i / 1800 % 60, i / 30 % 60, i % 30);
      text.append(line, size_t(n));
    }
    benchmark::DoNotOptimize(text);
  });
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

}  // namespace

BENCHMARK_MAIN();
