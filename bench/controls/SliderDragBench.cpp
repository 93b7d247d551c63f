// A slider drag in the controls window at a frame's pace: each move sets
// the effect's parameter at the current time inside the drag's undo group
// (at the preview's reduced quality) and renders the effect's 720 x 480
// frame, as the effect monitor's preview does after each move. The
// baseline, measured in the same run, is the render alone; "ratio" is a
// move's time over it (what the parameter set adds) and "move_ms" the time
// of one move, whose goal is under 33 ms (a drag keeps up with the frame
// rate; run it under `taskset -c 2,3` for two cores).
#include "EditingTestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include "app/toolkit/DragPlugin.h"
#include "controls/FilterPages.h"
#include "controls/InstallControls.h"
#include "editing/NLEffectEditorAdapter.h"
#include "media/pixelservices/HostServiceTable.h"
#include "media/NLPixMap.h"
#include "toolbox/ComponentRegistry.h"
#include "toolbox/ModuleLoader.h"
#include "support/TestPaths.h"

using namespace edittest;

namespace {

constexpr int16_t kAmount = 0x0102;

// The "Shade" module's effect over a clip of a 720 x 480 sequence, its
// page ready.
struct Rig {
  Rig() {
    toolbox::ComponentRegistry::Instance().Reset();
    media::InstallHostServices();
    SetControlsServices(&controls::TheControlsServices());
    toolbox::RegisterModuleFile(testsupport::InBuild(MQ_SHADE));
    composition = MakeComposition("V: C300");
    composition->SetFrameSize(720, 480);
    composition->EnsureEffectRow(1);
    document.top = composition.get();
    SetCurrentDocument(&document);
    editor = std::make_unique<NLCompositionEditor>(&document, composition.get(), &app, &monitor);
    editor->SetSupervisor(&app);
    sequencer = std::make_unique<NLSequencer>(&app, composition.get(), editor.get(), &keyboard);
    editor->SetSequencer(sequencer.get());
    SetEffectEditor(&adapter);
    SetSequencerServices(&sequencerServices);
    CDragPluginObjectList list;
    auto object = std::make_unique<CDragPlugin>(DragPluginKind::FilterPlugin);
    object->SetPlugin(&document, testsupport::InBuild(MQ_SHADE), false);
    list.Add(object.release());
    list.DropEffects(editor.get(), 0, 300, 1, 1);
    effect = dynamic_cast<NLFilter*>(composition->GetTrackSequence(1, 1)->GetNthComponent(1));
    pages = effect ? dynamic_cast<controls::FilterPageList*>(effect->GetPages()) : nullptr;
    if (pages) pages->Target().SetPreviewQuality(128);
  }
  ~Rig() {
    app.held.reset();
    sequencer.reset();
    editor.reset();
    composition.reset();
    SetEffectEditor(nullptr);
    SetSequencerServices(nullptr);
    SetControlsServices(nullptr);
    ResetModelServices();
    toolbox::ComponentRegistry::Instance().Reset();
  }
  // The frame at the current time, made and let go.
  void Render() {
    int16_t kind = 0;
    intptr_t out = 0;
    TimeValue at{sequencer->GetCurrentTime(), kRate}, one{1, kRate};
    effect->DispatchAtTime(kSelectVideo, &kind, &out, &at, &one, nullptr);
    if (out) DisposeEffectFrame(reinterpret_cast<PixMapHandle>(out));
  }

  FakeApplication app;
  FakeMonitor monitor;
  FakeKeyboard keyboard;
  FakeDocument document;
  std::unique_ptr<NLNInputFilter> composition;
  std::unique_ptr<NLCompositionEditor> editor;
  std::unique_ptr<NLSequencer> sequencer;
  NLEffectEditorAdapter adapter;
  NLSequencerServicesAdapter sequencerServices;
  NLFilter* effect = nullptr;
  controls::FilterPageList* pages = nullptr;
};

double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SliderDragMove(benchmark::State& state) {
  Rig rig;
  if (!rig.pages) {
    state.SkipWithError("the module's page did not open");
    return;
  }
  rig.sequencer->SetCurrentTime(100, 0);
  double move = 0, render = 0;
  int tick = 0;
  for (auto _ : state) {
    render += Seconds([&] { rig.Render(); });
    tick = (tick + 7) % 101;
    move += Seconds([&] {
      rig.pages->Track(kAmount, 0, tick);
      rig.Render();
    });
  }
  rig.pages->Track(kAmount, controls::kTrackEnd, 0);
  const double n = double(state.iterations());
  state.counters["ratio"] = move / render;
  state.counters["move_ms"] = move * 1e3 / n;
  state.counters["render_ms"] = render * 1e3 / n;
}
BENCHMARK(BM_SliderDragMove)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
