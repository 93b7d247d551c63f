// Tweening a parameter with a thousand key frames: a look-up should cost
// about what it costs with two, wherever the time falls (the key pair is
// found by halving, not by walking the keys). The baseline is the same
// look-ups on a two-key list in the same run; main prints the ratio of a
// thousand keys (and of a hundred thousand) to two, goal: flat (about 1).
// The model's own fallback tweener, which walks the keys, is measured
// beside it for scale.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include "media/NLTweener.h"

namespace {

std::unique_ptr<NLKeyFrameList> MakeList(int keys, int16_t method) {
  auto list = std::make_unique<NLKeyFrameList>("Level", kParamLong, 0, nullptr, 0);
  for (int i = 0; i < keys; ++i) {
    const int32_t value = (i * 37) % 1000;
    list->InsertKeyFrame(std::make_unique<NLKeyFrame>(
        i * 10, std::make_unique<NLParameter>(kParamLong, &value, 4), 0.1f, 0.1f, 0.f, 0.f, 0.f,
        method));
  }
  return list;
}

// 4096 look-ups, each between two keys (never on one), so that every list
// does the same work per look-up: spread over the whole list in a jumping
// order (the worst case for the caches), or frame after frame through the
// middle of the list as a render asks.
int64_t Sweep(::NLTweener& tweener, const NLKeyFrameList& list, int keys, bool inOrder = false) {
  int64_t sum = 0;
  const int32_t span = (keys - 1) * 10;
  for (int i = 0; i < 4096; ++i) {
    int32_t t = inOrder ? (span / 2 - 5 + i) % span : int32_t((int64_t(i) * 7919) % span);
    if (t % 10 == 0) ++t;
    std::unique_ptr<NLParameter> v = tweener.Interpolate(list, t);
    sum += v ? v->GetData()[0] : 0;
  }
  return sum;
}

void BM_Tween(benchmark::State& state) {
  const int keys = int(state.range(0));
  const auto method = int16_t(state.range(1));
  auto list = MakeList(keys, method);
  for (auto _ : state) benchmark::DoNotOptimize(Sweep(media::TheTweener(), *list, keys));
  state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_Tween)
    ->ArgsProduct({{2, 1000, 100000}, {kMethodEase, kMethodTCB}})
    ->ArgNames({"keys", "method"});

void BM_WalkingTweener(benchmark::State& state) {
  const int keys = int(state.range(0));
  auto list = MakeList(keys, kMethodEase);
  ::NLTweener walking;
  for (auto _ : state) benchmark::DoNotOptimize(Sweep(walking, *list, keys));
  state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_WalkingTweener)->Arg(2)->Arg(1000)->ArgName("keys");

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Medians of seven alternating runs of each side.
double Ratio(const std::function<void()>& ours, const std::function<void()>& base) {
  std::vector<double> a, b;
  for (int round = 0; round < 7; ++round) {
    const double t0 = CpuSeconds();
    ours();
    const double t1 = CpuSeconds();
    base();
    const double t2 = CpuSeconds();
    a.push_back(t1 - t0);
    b.push_back(t2 - t1);
  }
  return Median(a) / Median(b);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::GetBenchmarkFilter() != "none") benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (int16_t method : {int16_t(kMethodEase), int16_t(kMethodTCB)}) {
    auto two = MakeList(2, method);
    for (int keys : {1000, 100000}) {
      auto many = MakeList(keys, method);
      for (bool inOrder : {true, false}) {
        auto run = [inOrder](const NLKeyFrameList& list, int n) {
          for (int r = 0; r < 50; ++r)
            benchmark::DoNotOptimize(Sweep(media::TheTweener(), list, n, inOrder));
        };
        const double ratio = Ratio([&] { run(*many, keys); }, [&] { run(*two, 2); });
        std::printf("method %d, %s: a look-up among %d key frames / among 2: %.3f (goal: flat)\n",
                    method, inOrder ? "frame after frame" : "jumping", keys, ratio);
      }
    }
  }
  return 0;
}
