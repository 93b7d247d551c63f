// Edit-point search and snapping of the sequencer over a timeline of 20
// tracks of 1,000 clips each, timed against a binary search over a sorted
// array of every edit point of the same timeline in the same run (the least
// any search can do). Counters: "ns_per_search" for the sequencer,
// "baseline_ns" for the array, "ratio" the one over the other. Each search
// should stay well under a millisecond.
#include "editing/NLSequencer.h"
#include "editing/NLTimeConverter.h"
#include "model/NLClip.h"
#include "model/NLMediaTrack.h"
#include "model/NLNInputFilter.h"
#include "model/NLSuperTrack.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kTracks = 20;
constexpr int kClipsPerTrack = 1000;
constexpr int kProbes = 4096;

class FixedConverter : public NLTimeConverter {
 public:
  int32_t XToTime(int x) const override { return x; }
  int TimeToX(int32_t time) const override { return time; }
  int32_t XToMovieTime(int x) const override { return x; }
  int MovieTimeToX(int32_t time) const override { return time; }
  int32_t WidthToDuration(int width) const override { return width; }
};

struct Timeline {
  std::unique_ptr<NLNInputFilter> composition = std::make_unique<NLNInputFilter>();
  std::vector<int32_t> points;  // every edit point, sorted, once each
  std::vector<int32_t> probes;  // times to search from
  int32_t length = 0;

  Timeline() {
    composition->AddTracks(kTracks / 2, 1);
    composition->AddTracks(kTracks / 2, 2);
    for (int32_t track = 1; track <= kTracks; ++track) {
      NLSequence* row = composition->GetTrackSequence(track, 0);
      int32_t at = 0;
      points.push_back(0);
      for (int i = 0; i < kClipsPerTrack; ++i) {
        int32_t clipLength = 20 + (i * 37 + track * 11) % 97;
        row->AppendComponent(
            std::make_unique<NLSourceClip>(EditRate{30, 1}, "c", clipLength, 0, nullptr, 1));
        at += clipLength;
        points.push_back(at);
      }
      row->UpdatePositions();
      length = std::max(length, at);
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    uint32_t seed = 12345;
    for (int i = 0; i < kProbes; ++i) {
      seed = seed * 1664525u + 1013904223u;
      probes.push_back(int32_t(seed % uint32_t(length)));
    }
  }
};

Timeline& Shared() {
  static Timeline timeline;
  return timeline;
}

// The nearest points after and before the time, as the snap asks for them.
int32_t BaselineSnap(const std::vector<int32_t>& points, int32_t time, int32_t tolerance) {
  auto after = std::lower_bound(points.begin(), points.end(), time);
  int32_t next = after == points.end() ? -1 : *after;
  int32_t previous = after == points.begin() ? -1 : *(after - 1);
  if (next == time) previous = time;
  bool n = next != -1 && next - time <= tolerance;
  bool p = previous != -1 && time - previous <= tolerance;
  if (n && p) return next - time < time - previous ? next : previous;
  return n ? next : p ? previous : time;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

template <class Search>
void Measure(benchmark::State& state, Search search) {
  Timeline& timeline = Shared();
  int64_t searches = 0;
  double own = 0;
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    for (int32_t time : timeline.probes) benchmark::DoNotOptimize(search(time));
    own += Seconds(t);
    searches += kProbes;
  }
  auto t = std::chrono::steady_clock::now();
  for (int64_t k = 0; k < searches / kProbes; ++k)
    for (int32_t time : timeline.probes)
      benchmark::DoNotOptimize(BaselineSnap(timeline.points, time, 10));
  double baseline = Seconds(t);
  state.counters["ns_per_search"] = own * 1e9 / double(searches);
  state.counters["baseline_ns"] = baseline * 1e9 / double(searches);
  state.counters["ratio"] = own / baseline;
}

void BM_FindEditPoint(benchmark::State& state) {
  NLSequencer sequencer(nullptr, Shared().composition.get(), nullptr, nullptr);
  bool forward = false;
  Measure(state, [&](int32_t time) {
    forward = !forward;
    return sequencer.FindEditPoint(time, forward ? 61 : 62);
  });
}
BENCHMARK(BM_FindEditPoint)->Unit(benchmark::kMicrosecond);

void BM_SnapToEditPoint(benchmark::State& state) {
  NLSequencer sequencer(nullptr, Shared().composition.get(), nullptr, nullptr);
  FixedConverter converter;
  auto snap = [&](int32_t time) {
    sequencer.SnapToEditPoint(&time, converter);
    return time;
  };
  Measure(state, snap);
  // Both must find the same points, or the comparison means nothing.
  int mismatches = 0;
  for (int32_t time : Shared().probes)
    mismatches += snap(time) != BaselineSnap(Shared().points, time, 10);
  state.counters["mismatches"] = mismatches;
}
BENCHMARK(BM_SnapToEditPoint)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
