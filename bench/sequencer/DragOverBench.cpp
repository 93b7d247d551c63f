// One drag-over step of the timeline with 200 dragged components from 8
// tracks (4 video, 4 sound, 25 clips each) over a composition of the same
// 8 tracks: the reference span, its snapping to the edit points and the
// drop plan with one row rectangle per target, as the drop target redoes
// them whenever the pointer reaches another track or time. Timed against a
// baseline measured in the same run: one pass reading the extent of every
// dragged component. "ratio" is the step's time over the baseline's;
// "step_us" should stay well under 1000 (1 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

#include "editing/EditingServices.h"
#include "editing/NLSequencer.h"
#include "editing/NLSequencerTimeConverter.h"
#include "model/NLClip.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"
#include "model/NLSuperTrack.h"
#include "model/NLTrack.h"
#include "sequencer/CDragSequencerObjectList.h"

namespace {

constexpr int kTracks = 8;
constexpr int kClipsPerTrack = 25;
const EditRate kRate{30, 1};

class NoAlt : public NLKeyboardState {
 public:
  bool IsAltKeyDown() override { return false; }
};

class FlatRows : public DropRowGeometry {
 public:
  bool GetTrackRowRect(CRect* rect, int32_t track, int32_t, int32_t start,
                       int32_t length) const override {
    *rect = CRect(6 + start / 2, track * 26, 6 + (start + length) / 2, track * 26 + 26);
    return true;
  }
};

struct Timeline {
  Timeline() {
    composition = std::make_unique<NLNInputFilter>();
    composition->SetEditRate(kRate);
    for (int t = 1; t <= kTracks; ++t) {
      composition->AddTracks(1, t <= kTracks / 2 ? 1 : 2);
      composition->GetTrack(t)->SetPatched(true);
      NLSequence* row = composition->GetTrackSequence(t, 0);
      for (int i = 0; i < kClipsPerTrack; ++i)
        row->AppendComponent(
            std::make_unique<NLSourceClip>(kRate, "Clip", 30 + (i + t) % 7, 0, nullptr, 1));
      row->UpdatePositions();
    }
    sequencer = std::make_unique<NLSequencer>(nullptr, composition.get(), nullptr, &keys);
    converter = std::make_unique<NLSequencerTimeConverter>(30, composition.get());
    drag = std::make_unique<CDragSequencerObjectList>(composition.get());
    for (int t = 1; t <= kTracks; ++t) {
      int32_t ordinal = 0;
      uint16_t type = 0;
      composition->TracksHaveSameType(t, &ordinal, &type);
      NLSequence* row = composition->GetTrackSequence(t, 0);
      for (int32_t n = 1; n <= row->CountComponents(); ++n)
        drag->AddSequencerObject(t, 0, ordinal, row->GetNthComponent(n), nullptr);
    }
  }
  ~Timeline() {
    drag.reset();
    sequencer.reset();
  }

  NoAlt keys;
  std::unique_ptr<NLNInputFilter> composition;
  std::unique_ptr<NLSequencer> sequencer;
  std::unique_ptr<NLSequencerTimeConverter> converter;
  std::unique_ptr<CDragSequencerObjectList> drag;
  FlatRows rows;
};

double Seconds(const std::function<void()>& run) {
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DragOverStep(benchmark::State& state) {
  Timeline timeline;
  double step = 0, baseline = 0;
  int32_t time = 0;
  for (auto _ : state) {
    baseline += Seconds([&] {
      int64_t sum = 0;
      for (int t = 1; t <= kTracks; ++t) {
        NLSequence* row = timeline.composition->GetTrackSequence(t, 0);
        for (int32_t n = 1; n <= row->CountComponents(); ++n) {
          int32_t s = 0, e = 0;
          row->GetNthComponent(n)->GetExtentInSequence(&s, &e);
          sum += e - s;
        }
      }
      benchmark::DoNotOptimize(sum);
    });
    time = (time + 37) % 3000;
    int32_t track = 1 + time % (kTracks / 2);
    step += Seconds([&] {
      int32_t start = 0, length = 0, snapped = 0, snappedLength = 0;
      timeline.drag->GetDropSpan(track, 0, time, &start, &length);
      timeline.sequencer->SnapDropSpan(track, 0, start, length, &snapped, &snappedLength,
                                       *timeline.converter);
      int32_t dropTime = std::max(0, time + (snapped - start));
      DropTrackInfoList infos;
      timeline.drag->BuildDropTrackInfos(track, 0, dropTime, timeline.rows, 0, &infos);
      benchmark::DoNotOptimize(infos);
    });
  }
  double n = double(state.iterations());
  state.counters["ratio"] = step / baseline;
  state.counters["step_us"] = step * 1e6 / n;
  state.counters["extent_pass_us"] = baseline * 1e6 / n;
}
BENCHMARK(BM_DragOverStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
