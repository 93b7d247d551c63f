// A full repaint of the track list (a 1,200 x 416 window: 16 tracks) in
// the middle of a sequence of 16 tracks with N clips each (every tenth
// followed by a transition), at zoom level 1 and level 12.
//
// The baseline is the same repaint over tracks of 20 clips: ratio_to_20
// near 1 shows that a repaint costs what is visible, not the sequence's
// length; ms_per_repaint is against the 16 ms of a 60 Hz screen.
#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "editing/NLSequencerTimeConverter.h"
#include "model/NLClip.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"
#include "model/NLTrack.h"
#include "model/NLTransition.h"
#include "sequencer/TrackListModel.h"
#include "ui/CDC.h"

namespace {

constexpr int kWidth = 1200;
const EditRate kRate{30, 1};

std::unique_ptr<NLNInputFilter> MakeSequence(int clips) {
  auto composition = std::make_unique<NLNInputFilter>();
  composition->SetEditRate(kRate);
  for (int t = 1; t <= 16; ++t) {
    composition->AddTracks(1, t <= 8 ? 1 : 2);
    NLSequence* row = composition->GetTrackSequence(composition->CountTracks(), 0);
    for (int i = 0; i < clips; ++i) {
      auto clip = std::make_unique<NLSourceClip>(kRate, "Clip", 40 + (i * 7 + t) % 50, 0, nullptr, 1);
      clip->SetName(("Clip " + std::to_string(i)).c_str());
      row->AppendComponent(std::move(clip));
      if (i % 10 == 9 && t <= 8 && i + 1 < clips) {
        auto transition = std::make_unique<NLTransition>();
        transition->SetEditRate(kRate);
        transition->SetLengthCount(10);
        transition->SetCutPoint(5);
        row->AppendComponent(std::move(transition));
      }
    }
    row->UpdatePositions();
  }
  return composition;
}

// ms per repaint of the window in the middle of the sequence.
double Repaint(NLNInputFilter* composition, int zoom, int iterations) {
  NLSequencerTimeConverter converter(30, composition);
  converter.SetZoomLevel(zoom);
  seq::TrackListModel model(composition, nullptr, &converter);
  model.LoadTracks();
  model.UpdateDocumentWidth(kWidth);
  int height = model.DocumentHeight();
  int32_t middle = composition->GetTrackSequence(1, 0)->GetLengthCount() / 2;
  int left = std::max(0, converter.TimeToPixel(middle) - kWidth / 2);
  QImage image(kWidth, height, QImage::Format_RGB32);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < iterations; ++i) {
    CDC dc(&image);
    dc.SetViewportOrg(-left, 0);
    CRect clip(left, 0, left + kWidth, height);
    dc.IntersectClipRect(clip);
    model.Paint(dc, clip);
  }
  std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / iterations;
}

void FullRepaint(benchmark::State& state) {
  int zoom = int(state.range(0));
  auto big = MakeSequence(2000);
  auto small = MakeSequence(20);
  double ms = 0, baseline = 0;
  for (auto _ : state) {
    ms = Repaint(big.get(), zoom, 5);
    baseline = Repaint(small.get(), zoom, 5);
  }
  state.counters["ms_per_repaint"] = ms;
  state.counters["ratio_to_20"] = baseline > 0 ? ms / baseline : 0;
  state.counters["ratio_to_16ms"] = ms / 16.0;
}

}  // namespace

BENCHMARK(FullRepaint)->Arg(NLSequencerTimeConverter::kMinZoom)->Arg(NLSequencerTimeConverter::kMaxZoom)
    ->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
