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
#include "model/NLClip.h"
#include "model/NLLinkRegistry.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLMediaObject.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"
#include "model/NLTransition.h"
#include "support/FakeDocument.h"

namespace {

const EditRate kRate{30, 1};

// A sequence whose list has about `events` events before merging.
struct Sequence {
  explicit Sequence(int events) {
    SetCurrentDocument(&document);
    composition = std::make_unique<NLNInputFilter>();
    document.top = composition.get();
    NLNInputFilter& c = *composition;
    c.SetEditRate(kRate);
    c.AddTracks(1, 1);
    c.AddTracks(2, 2);
    for (int t = 0; t < 24; ++t) {
      std::string name = "Tape " + std::to_string(t);
      tapes.push_back(std::make_unique<NLMediaObject>(
          kRate, name.c_str(), 0, 10000000, std::make_unique<NLTapeDescriptor>(name.c_str())));
    }
    const int clips = events / 3;
    for (int track = 1; track <= 3; ++track) {
      NLSequence* row = c.GetTrackSequence(track, 0);
      for (int i = 0; i < clips; ++i) {
        NLMediaObject* tape = tapes[size_t(i % 24)].get();
        if (track == 1 && i % 20 == 19)
          row->AppendComponent(std::make_unique<NLFillerClip>(kRate, "Gap", 40));
        else
          row->AppendComponent(
              std::make_unique<NLSourceClip>(kRate, "Clip", 90, 1000 + 7 * i, tape, 1));
        if (track == 1 && i % 8 == 7) {
          auto t = std::make_unique<NLTransition>();
          t->SetEditRate(kRate);
          t->SetPlugInName("Dissolve");
          t->SetLengthCount(15);
          t->SetCutPoint(7);
          row->AppendComponent(std::move(t));
        }
      }
      row->UpdatePositions();
    }
  }
  ~Sequence() {
    document.top = nullptr;
    composition.reset();
    SetCurrentDocument(nullptr);
  }
  testsupport::FakeDocument document{"/tmp/bench.mtq"};
  std::unique_ptr<NLNInputFilter> composition;
  std::vector<std::unique_ptr<NLMediaObject>> tapes;
};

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
  Sequence sequence(events);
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
