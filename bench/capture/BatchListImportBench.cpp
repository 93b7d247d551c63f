// Importing a batch list of N entries (10,000 to 100,000) into the current
// bin, against a baseline measured in the same run: reading the same file
// line by line with stdio and splitting each line at its tabs. The counter
// "ratio" is the import's time over the baseline's; it should stay about
// the same from 10,000 to 100,000 entries (the import is linear). The bin
// has a dependent that, like the project window, makes its rows again
// for every clip it is told of outside an action of the bin: "rebuilds"
// should stay 1 however long the list.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "capture/NLBatchList.h"
#include "editing/NLProjectEditor.h"
#include "media/MediaSeams.h"
#include "model/NLComponentBin.h"
#include "model/NLHeader.h"
#include "model/NLProjectPreferences.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"
#include "support/FakeDocument.h"
#include "support/TempFolder.h"

namespace {

double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string WriteList(const std::string& path, int entries) {
  std::ofstream out(path, std::ios::binary);
  out << "Montaq\xAA Batch List 1.5\r\nProject Entries=" << entries << "\r\nData\r\n";
  char line[160];
  for (int k = 0; k < entries; ++k) {
    const int s = k % 3000;
    std::snprintf(line, sizeof line,
                  "Shot %d\tTape %d\t%02d:%02d:%02d:00\t%02d:%02d:%02d:15\tVA1A2\tnote %d\r\n", k,
                  k % 20, s / 3600, (s / 60) % 60, s % 60, s / 3600, (s / 60) % 60, s % 60, k);
    out << line;
  }
  return path;
}

// Reads the list as plainly as stdio can: each line, its fields at the tabs.
size_t ReadWithStdio(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  char line[1024];
  size_t fields = 0;
  while (std::fgets(line, sizeof line, f))
    for (char* p = std::strtok(line, "\t\r\n"); p; p = std::strtok(nullptr, "\t\r\n")) ++fields;
  std::fclose(f);
  return fields;
}

// Stands for the project window: every notice of an item outside an
// action makes all of the bin's rows again.
class BinRows : public CCollaborator {
 public:
  explicit BinRows(NLComponentBin* bin) : bin_(bin) {}
  void OnProviderChange(CCollaborator*, long reason, void*) override {
    if (reason == kNoticeProjectActionBegin) inAction_ = true;
    if (reason == kNoticeProjectActionEnd) inAction_ = false;
    if (reason == kNoticeProjectActionEnd || (reason == kNoticeBinItemAdded && !inAction_)) {
      ++rebuilds;
      for (int32_t k = 1; k <= bin_->Count(); ++k) benchmark::DoNotOptimize(bin_->Get(k));
    }
  }
  int rebuilds = 0;

 private:
  NLComponentBin* bin_;
  bool inAction_ = false;
};

struct Project {
  Project() {
    media::InstallMediaSeams();
    omfsCompatReset();
    ResetPrivatePropertyRegistry();
    omfsCompatBeginSession();
    uint8_t settings[kSettingsBlockSize] = {};
    header = std::make_unique<NLHeader>(&document, settings);
    NLProjectPreferences* prefs = header->GetPreferences();
    prefs->SetSettingsWord(60, 2997);
    prefs->SetSettingsWord(64, 100);
    prefs->SetSettingsWord(68, 720);
    prefs->SetSettingsWord(72, 480);
    document.header = header.get();
    SetCurrentDocument(&document);
    editor = std::make_unique<NLProjectEditor>(nullptr, &document, nullptr);
    // Wide enough that 100,000 clips fit the bin's rows.
    editor->SetBinColumnCount(8);
  }
  ~Project() {
    editor.reset();
    document.header = nullptr;
    header.reset();
    omfsCompatReset();
    ResetPrivatePropertyRegistry();
    SetCurrentDocument(nullptr);
  }
  testsupport::FakeDocument document{"/tmp/bench.mtq"};
  std::unique_ptr<NLHeader> header;
  std::unique_ptr<NLProjectEditor> editor;
};

void BM_ImportBatchList(benchmark::State& state) {
  const int entries = int(state.range(0));
  testsupport::TempFolder folder;
  const std::string path = WriteList(folder / "list.txt", entries);
  // The first import of the run pays for what is set up once; it is not timed.
  static const bool warm = [&] {
    Project project;
    return ImportBatchList(*project.editor, WriteList(folder / "warm.txt", 1000)) == 0;
  }();
  if (!warm) state.SkipWithError("not imported");
  double import = 0, baseline = 0;
  int rebuilds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto project = std::make_unique<Project>();
    BinRows rows(project->header->GetBinList().Get(1));
    rows.AddDependency(project->editor.get());
    state.ResumeTiming();
    baseline += Seconds([&] { benchmark::DoNotOptimize(ReadWithStdio(path)); });
    import += Seconds([&] {
      if (ImportBatchList(*project->editor, path) != 0) state.SkipWithError("not imported");
    });
    rebuilds = rows.rebuilds;
    state.PauseTiming();
    project.reset();
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  state.counters["ratio"] = import / baseline;
  state.counters["import_ms"] = import * 1e3 / n;
  state.counters["stdio_ms"] = baseline * 1e3 / n;
  state.counters["rebuilds"] = rebuilds;
}
BENCHMARK(BM_ImportBatchList)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
