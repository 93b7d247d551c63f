// The list writers take time in proportion to the events they write: a list
// ten times as long costs about ten times as much, measured against the
// cost of formatting as many lines in the same run (the machine's load
// falls out of the ratio), on the thread's own clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "edl/NLCMXEDL.h"
#include "edl/NLSonyEDL.h"
#include "model/NLNInputFilter.h"
#include "support/LongEdlSequence.h"

namespace {

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The least of a few runs: what the work itself takes.
double Least(const std::function<void()>& run) {
  double best = 1e9;
  for (int k = 0; k < 3; ++k) {
    const double start = ThreadSeconds();
    run();
    best = std::min(best, ThreadSeconds() - start);
  }
  return best;
}

void FormatLines(int lines) {
  std::string text;
  char line[128];
  for (int i = 0; i < lines; ++i) {
    const int n = std::snprintf(line, sizeof line, "%03d  %-8.8s %-5.5s %-4.4s     %02d:%02d:%02d:%02d\r\n", i % 1000,
                                "REEL", "V", "C", i / 108000, i / 1800 % 60, i / 30 % 60, i % 30);
    text.append(line, size_t(n));
  }
  volatile size_t keep = text.size();
  (void)keep;
}

template <class Writer>
double CostPerLine(int events, int16_t kind, const std::string& path) {
  testsupport::LongEdlSequence sequence(events, "/tmp/linear.mtq");
  NLEDLOptions o;
  o.videoTrack = 1;
  o.audioTracks[0] = 1;
  o.audioTracks[1] = 2;
  o.merge = 1;
  o.levelNotes = o.clipNameNotes = 1;
  o.recordStart = 108000;
  o.formatKind = kind;
  const double list = Least([&] {
    Writer writer(&sequence.document, o, false);
    writer.ExportEDL(path);
  });
  const double lines = Least([&] { FormatLines(events); });
  return list / lines;
}

}  // namespace

TEST(EdlLinearity, TenTimesTheEventsCostAboutTenTimesTheTime) {
  const std::string base = "/tmp/montaq-edl-linear-" + std::to_string(getpid());
  const std::string path = base + ".edl";
  struct {
    const char* name;
    std::function<double(int)> cost;
  } writers[] = {
      {"Sony", [&](int n) { return CostPerLine<NLSonyEDL>(n, kEdlSony, path); }},
      {"CMX 3600", [&](int n) { return CostPerLine<NLCMXEDL>(n, kEdlCMXNames, path); }},
  };
  for (const auto& w : writers) {
    // Linear: the ratio stays near 1.5 at most (the longer list leaves the
    // caches); a writer whose cost per event grows with the list, as one
    // copying what it wrote did at 2.3 times as much a line, does not come
    // under 2. A loaded machine can spoil a measurement, never all five.
    double best = 0;
    for (int attempt = 0; attempt < 5 && (attempt == 0 || best >= 2.0); ++attempt) {
      const double small = w.cost(1000), large = w.cost(10000);
      best = attempt == 0 ? large / small : std::min(best, large / small);
    }
    EXPECT_LT(best, 2.0) << w.name << ": ten times the events cost " << best
                         << " times as much a line";
  }
  std::remove(path.c_str());
  std::remove((base + " (Text).EDL").c_str());
}
