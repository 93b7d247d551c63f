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
//
// Last, each export as a process of its own at 10,000 and 100,000 events
// (about as many clips), five rounds taken in turn, each size the least of
// three processes: the growth of its processor time (goal: the median under 15, linear being 10) and its peak
// memory over that of a plain process that builds the same sequence and
// writes a line for each of its components with fprintf (goal: under 3.5),
// with min, median and max and the load at the start and the end.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <filesystem>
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
#include "support/SelfAsChild.h"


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

// ---- whole processes, 10,000 and 100,000 events ----
//
// Each export is a process of its own (this program started again with
// --child), which builds the sequence and exports it; the floor is the same
// process writing the list plainly: it builds the same sequence, walks its
// rows and writes a line for every component with fprintf. Runs of the
// three take turns.

constexpr int kProcessRounds = 5;

// The process's peak resident memory in KiB.
long PeakKiB() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

bool WritePlain(const NLNInputFilter& c, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  int n = 0;
  for (int track = 1; track <= 3; ++track) {
    NLSequence* row = c.GetTrackSequence(track, 0);
    for (int32_t k = 1; k <= row->CountComponents(); ++k) {
      int32_t start = 0, end = 0;
      row->GetExtent(row->GetNthComponent(k), &start, &end);
      std::fprintf(f, "%03d  %-8.8s %-5.5s %-4.4s     %02d:%02d:%02d:%02d %02d:%02d:%02d:%02d\r\n",
                   ++n % 1000, "REEL", track == 1 ? "V" : "A", "C", start / 108000,
                   start / 1800 % 60, start / 30 % 60, start % 30, end / 108000, end / 1800 % 60,
                   end / 30 % 60, end % 30);
    }
  }
  return std::fclose(f) == 0;
}

// Prints "<operation's processor seconds> <peak KiB>"; answers the exit
// status.
int Child(const std::string& what, int events, const std::string& path) {
  testsupport::LongEdlSequence sequence(events, "/tmp/bench.mtq");
  NLEDLOptions options = Options();
  const double start = ThreadSeconds();
  if (what == "sony") {
    options.formatKind = kEdlSony;
    NLSonyEDL(&sequence.document, options, false).ExportEDL(path);
  } else if (what == "cmx") {
    options.formatKind = kEdlCMXNames;
    NLCMXEDL(&sequence.document, options, false).ExportEDL(path);
  } else if (what == "plain") {
    if (!WritePlain(*sequence.composition, path)) return 1;
  } else {
    return 2;
  }
  std::printf("%.9f %ld\n", ThreadSeconds() - start, PeakKiB());
  return 0;
}

struct Run {
  double cpu = -1;  // the operation's
  double peak = 0;
};

Run Spawn(const std::string& what, int events, const std::string& path) {
  const testsupport::ChildRun child =
      testsupport::RunSelfAsChild({"--child", what, std::to_string(events), path});
  Run r;
  long peak = 0;
  if (!child.ok || std::sscanf(child.out.c_str(), "%lf %ld", &r.cpu, &peak) != 2) return {};
  r.peak = double(peak);
  return r;
}

void PrintSpread(const char* what, const std::vector<double>& v, const char* goal) {
  const Spread s = SpreadOf(v);
  std::printf("  %-34s min %.2f, median %.2f, max %.2f (%s)\n", what, s.min, s.median, s.max,
              goal);
}

// The growth of each writer's processor time from 10,000 to 100,000 events
// (goal: linear, 10 times; under 15 in the median), and the peak memory of
// the export's process over the plain one's at 100,000 (goal under 3.5).
void WholeProcesses() {
  const std::string base = "/tmp/montaq-edl-bench-" + std::to_string(getpid());
  const std::string path = base + "-child.edl";
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  const double loadBefore = load[0];
  std::vector<double> growth[2], peak[2];
  const char* kinds[2] = {"sony", "cmx"};
  for (int round = 0; round < kProcessRounds; ++round) {
    const Run plain = Spawn("plain", 100000, path);
    for (int w = 0; w < 2; ++w) {
      // Each size the least of three processes: what the export itself takes.
      Run small, large;
      for (int k = 0; k < 3; ++k) {
        const Run s = Spawn(kinds[w], 10000, path), l = Spawn(kinds[w], 100000, path);
        if (s.cpu < 0 || l.cpu < 0) small.cpu = -1e9;
        if (k == 0 || s.cpu < small.cpu) small = s;
        if (k == 0 || l.cpu < large.cpu) large = l;
      }
      if (small.cpu <= 0 || large.cpu < 0 || plain.peak <= 0) {
        std::printf("a child failed\n");
        return;
      }
      growth[w].push_back(large.cpu / small.cpu);
      peak[w].push_back(large.peak / plain.peak);
    }
  }
  std::printf("whole processes, %d rounds:\n", kProcessRounds);
  PrintSpread("Sony, time at 100,000 over 10,000", growth[0], "linear: 10; goal < 15");
  PrintSpread("CMX 3600, time at 100,000 over 10,000", growth[1], "linear: 10; goal < 15");
  PrintSpread("Sony, peak memory over plain stdio", peak[0], "goal < 3.5");
  PrintSpread("CMX 3600, peak memory over plain stdio", peak[1], "goal < 3.5");
  if (getloadavg(load, 3) == 3)
    std::printf("load average: %.2f at the start, %.2f at the end\n", loadBefore, load[0]);
  std::remove(path.c_str());
  std::remove((base + "-child (Text).EDL").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--child") == 0)
    return Child(argv[2], std::atoi(argv[3]), argv[4]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  LinearGrowth();
  WholeProcesses();
  return 0;
}
