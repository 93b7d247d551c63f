// Opening a project of 10,000 clips from the command line to its first
// painted main window, against the same process that starts its services
// and quits without a window. Each run is a fresh process (a forked child);
// the figures are medians of several runs, the goal a ratio.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/CMainFrame.h"
#include "app/CMontaqApp.h"
#include "app/CMontaqDoc.h"
#include "app/CPresetsUtils.h"
#include "app/ShellDirectors.h"
#include "model/NLClip.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"
#include "startup/StartUp.h"
#include "storage/compat/OMCompat.h"
#include "ui/CWnd.h"
#include "ui/UiApplication.h"

namespace {

constexpr int kClips = 10000;
constexpr int kRuns = 5;

std::string gProject;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs `work` in a fresh child; answers its wall time (negative when the
// child failed).
template <class Work>
double InChild(Work work) {
  std::fflush(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    bool ok = false;
    try {
      ok = work();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "failed: %s\n", e.what());
    }
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const double t = Seconds(start);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

void StartWindowSystem() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("MONTAQ_APP_DIR", MQ_APP_DIR, 0);
  static int argc = 1;
  static char name[] = "montaq";
  static char* argv[] = {name, nullptr};
  ui::StartApplication(argc, argv);
  montaq::StartProgramServices();
  ShellWindowMakers makers;
  makers.projectDocument = [] { return static_cast<CDocument*>(new CMontaqDoc); };
  SetShellWindowMakers(makers);
}

// The project: one sequence of kClips clips on its first video track.
bool MakeProject(const std::string& path) {
  montaq::RegisterEffectPlugins(MQ_APP_DIR);
  if (!omfsCompatBeginSession()) return false;
  NLOMFDoc doc(nullptr, nullptr);
  ProjectSettingsBlock settings{};
  MakeDefaultPreset()->CopyToProjectSettings(settings);
  doc.NewProject(settings);
  NLSequence* row = doc.GetTopComposition()->GetTrackSequence(1, 0);
  if (!row) return false;
  const EditRate rate = doc.GetTopComposition()->GetEditRate();
  for (int i = 0; i < kClips; ++i)
    row->AppendComponent(
        std::make_unique<NLSourceClip>(rate, "Clip", 30 + i % 7, 0, nullptr, 1));
  doc.SaveProject(path);
  return true;
}

bool Baseline() {
  StartWindowSystem();
  CMontaqApp app;
  return true;
}

bool OpenToFirstPaint() {
  StartWindowSystem();
  CMontaqApp app;
  app.SetCommandLine({gProject});
  if (!app.InitInstance()) return false;
  ui::PumpEvents();
  CWnd* main = app.m_pMainWnd;
  if (!main || !main->GetSafeHwnd()) return false;
  // The window as the screen shows it: painted now.
  main->UpdateWindow();
  auto* doc = dynamic_cast<CMontaqDoc*>(app.OpenProjectDocument());
  NLSequence* row = doc ? doc->GetTopComposition()->GetTrackSequence(1, 0) : nullptr;
  return row && row->CountComponents() >= kClips;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_OpenProjectToFirstPaint(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> base, open;
    for (int r = 0; r < kRuns; ++r) {
      base.push_back(InChild(Baseline));
      open.push_back(InChild(OpenToFirstPaint));
    }
    if (*std::min_element(base.begin(), base.end()) < 0 ||
        *std::min_element(open.begin(), open.end()) < 0) {
      state.SkipWithError("a child failed");
      return;
    }
    const double b = Median(base), o = Median(open);
    state.SetIterationTime(o);
    state.counters["baseline_s"] = b;
    state.counters["open_s"] = o;
    state.counters["ratio"] = o / b;
    state.counters["clips"] = kClips;
  }
}
BENCHMARK(BM_OpenProjectToFirstPaint)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  char folder[] = "/tmp/montaq-open-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  gProject = std::string(folder) + "/Large.mtq";
  // The runs keep their settings to themselves.
  const std::string settings = std::string(folder) + "/settings";
  setenv("MONTAQ_CONFIG_HOME", settings.c_str(), 1);
  if (InChild([] { return MakeProject(gProject); }) < 0) {
    std::fprintf(stderr, "the project could not be made\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(gProject.c_str());
  std::remove((std::string(folder) + "/Large.old.mtq").c_str());
  std::system(("rm -rf '" + settings + "'").c_str());
  rmdir(folder);
  return 0;
}
