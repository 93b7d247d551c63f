// Opening a project from the command line to settled windows, against a
// plain start of the same program: the same opening of a project without
// clips (without any project the program stops at the new-project dialog). Each
// run is a fresh process (a forked child), plain and open runs taking turns;
// "settled" is when the windows are up and painted and the program has
// stopped working: the first moment after which events take no time for
// kQuiet (the quiet spell itself is not counted). Projects hold 5,000 to
// 40,000 clips on one video track.
//
// The windows go either to an offscreen surface (/offscreen) or, as a user
// meets them, to an X server of the benchmark's own (Xvfb) with a window
// manager on it (/x_server; openbox, and xdotool to see it is up), where
// the windows are also settled once the manager has placed them.
//
// Counters over kRuns pairs (median, _min, _max): open_s and plain_s, their
// difference extra_s (goal: at most 1 s at 10,000 clips) and extra_us_per_clip
// (goal: flat from 5,000 to 40,000 clips); beside them load_average, the
// machine's load at the end of the run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
#include "support/TempFolder.h"
#include "support/TestPaths.h"

extern char** environ;

namespace {

constexpr int kRuns = 5;
constexpr auto kQuiet = std::chrono::milliseconds(300);
constexpr auto kGiveUp = std::chrono::seconds(120);

std::string gFolder;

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

// Starts a program with the environment plus `extraEnv`, its output and
// errors to the file `errors`; descriptors without close-on-exec are
// inherited.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
            const std::string& errors) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envStrings(extraEnv);
  for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void Stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

// An X server of the benchmark's own with a window manager, for the whole
// run. The server does not reset when its last client goes: each program
// ends before the next starts, and one connecting while the server resets
// would find no display.
struct Desk {
  pid_t server = -1, manager = -1;
  std::string display;
  Desk() {
    const std::string errors = gFolder + "/desk-errors.txt";
    int fds[2];
    if (pipe(fds) != 0) return;
    server = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24",
                    "-nolisten", "tcp", "-noreset"},
                   {}, errors);
    close(fds[1]);
    char number[16] = {};
    size_t n = 0;
    while (n < sizeof number - 1 && ::read(fds[0], number + n, 1) == 1 && number[n] != '\n') ++n;
    close(fds[0]);
    number[n] = 0;
    if (server <= 0 || n == 0) return;
    const std::string name = std::string(":") + number;
    const std::vector<std::string> env = {"DISPLAY=" + name, "HOME=" + gFolder};
    manager = Spawn({"openbox", "--sm-disable"}, env, errors);
    if (manager <= 0) return;
    // The manager is up once it answers for the desktops it keeps.
    for (int i = 0; i < 200; ++i) {
      const pid_t probe = Spawn({"xdotool", "get_num_desktops"}, env, errors);
      int status = 1;
      if (probe > 0) waitpid(probe, &status, 0);
      if (probe > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        display = name;
        return;
      }
      usleep(100000);
    }
  }
  ~Desk() {
    Stop(manager);
    Stop(server);
  }
};

Desk& TheDesk() {
  static Desk desk;
  return desk;
}

bool gOnX = false;

void StartWindowSystem() {
  if (gOnX) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", TheDesk().display.c_str(), 1);
  } else {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  setenv("MONTAQ_APP_DIR", testsupport::AppDir(), 0);
  // The project's live output talks to the simulated deck, whatever the machine has.
  setenv("MONTAQ_DV_BACKEND", "sim", 1);
  static int argc = 1;
  static char name[] = "montaq";
  static char* argv[] = {name, nullptr};
  ui::StartApplication(argc, argv);
  montaq::StartProgramServices();
  ShellWindowMakers makers;
  makers.projectDocument = [] { return static_cast<CDocument*>(new CMontaqDoc); };
  SetShellWindowMakers(makers);
}

// The project: one sequence of `clips` clips on its first video track.
bool MakeProject(const std::string& path, int clips) {
  montaq::RegisterEffectPlugins(testsupport::AppDir());
  if (!omfsCompatBeginSession()) return false;
  NLOMFDoc doc(nullptr, nullptr);
  ProjectSettingsBlock settings{};
  MakeDefaultPreset()->CopyToProjectSettings(settings);
  doc.NewProject(settings);
  NLSequence* row = doc.GetTopComposition()->GetTrackSequence(1, 0);
  if (!row) return false;
  const EditRate rate = doc.GetTopComposition()->GetEditRate();
  for (int i = 0; i < clips; ++i)
    row->AppendComponent(
        std::make_unique<NLSourceClip>(rate, "Clip", 30 + i % 7, 0, nullptr, 1));
  doc.SaveProject(path);
  return true;
}

// The project of `clips` clips, made once.
std::string Project(int clips) {
  static std::map<int, std::string> made;
  auto found = made.find(clips);
  if (found != made.end()) return found->second;
  const std::string path = gFolder + "/Large" + std::to_string(clips) + ".mtq";
  if (InChild([&] { return MakeProject(path, clips); }) < 0) return {};
  return made[clips] = path;
}

// Lets events through until none has taken any time for kQuiet; false when
// that never comes.
bool PumpUntilSettled() {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto quietSince = start;
  for (;;) {
    const auto before = Clock::now();
    ui::PumpEvents();
    const auto after = Clock::now();
    if (after - before > std::chrono::microseconds(500)) quietSince = after;
    if (after - quietSince >= kQuiet) return true;
    if (after - start > kGiveUp) return false;
    usleep(500);
  }
}

// Runs `work` in a fresh child; answers when the program settled (seconds
// from the child's start, the quiet spell left out), negative on failure.
template <class Work>
double SettledInChild(Work work) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const double wall = InChild([&] {
    close(fds[0]);
    const auto start = std::chrono::steady_clock::now();
    if (!work()) return false;
    const double settled = Seconds(start) - std::chrono::duration<double>(kQuiet).count();
    return ::write(fds[1], &settled, sizeof settled) == sizeof settled;
  });
  close(fds[1]);
  double settled = -1;
  if (::read(fds[0], &settled, sizeof settled) != sizeof settled) settled = -1;
  close(fds[0]);
  return wall < 0 ? -1 : settled;
}

bool OpenToSettled(const std::string& project, int clips) {
  StartWindowSystem();
  CMontaqApp app;
  app.SetCommandLine({project});
  if (!app.InitInstance()) return false;
  if (!PumpUntilSettled()) return false;
  CWnd* main = app.m_pMainWnd;
  if (!main || !main->GetSafeHwnd()) return false;
  auto* doc = dynamic_cast<CMontaqDoc*>(app.OpenProjectDocument());
  NLSequence* row = doc ? doc->GetTopComposition()->GetTrackSequence(1, 0) : nullptr;
  return row && row->CountComponents() >= clips;
}

// The machine's load over the last minute, as the kernel gives it: a busy
// machine widens the spread of the figures.
double LoadAverage() {
  double load[1];
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

void Stats(benchmark::State& state, const std::string& name, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  state.counters[name] = v[v.size() / 2];
  state.counters[name + "_min"] = v.front();
  state.counters[name + "_max"] = v.back();
}

void BM_OpenProjectToSettledWindows(benchmark::State& state) {
  const int clips = int(state.range(0));
  gOnX = state.range(1) != 0;
  if (gOnX && TheDesk().display.empty()) {
    state.SkipWithError("no X server with a window manager (Xvfb, openbox, xdotool)");
    return;
  }
  const std::string project = Project(clips), empty = Project(0);
  if (project.empty() || empty.empty()) {
    state.SkipWithError("the project could not be made");
    return;
  }
  for (auto _ : state) {
    std::vector<double> plain, open, extra, perClip;
    for (int r = 0; r < kRuns; ++r) {
      const double p = SettledInChild([&] { return OpenToSettled(empty, 0); });
      const double o = SettledInChild([&] { return OpenToSettled(project, clips); });
      if (p < 0 || o < 0) {
        state.SkipWithError("a child failed or never settled");
        return;
      }
      plain.push_back(p);
      open.push_back(o);
      extra.push_back(o - p);
      perClip.push_back((o - p) * 1e6 / clips);
    }
    std::vector<double> sorted = open;
    std::sort(sorted.begin(), sorted.end());
    state.SetIterationTime(sorted[sorted.size() / 2]);
    Stats(state, "open_s", open);
    Stats(state, "plain_s", plain);
    Stats(state, "extra_s", extra);
    Stats(state, "extra_us_per_clip", perClip);
    state.counters["load_average"] = LoadAverage();
  }
}
BENCHMARK(BM_OpenProjectToSettledWindows)
    ->ArgNames({"clips", "x_server"})
    ->ArgsProduct({{5000, 10000, 20000, 40000}, {0, 1}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const testsupport::TempFolder folder("montaq-open-bench", std::filesystem::temp_directory_path());
  if (!folder.ok()) return 1;
  gFolder = folder.path();
  // The runs keep their settings to themselves.
  setenv("MONTAQ_CONFIG_HOME", (gFolder + "/settings").c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
