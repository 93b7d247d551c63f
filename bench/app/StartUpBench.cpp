// The program's start as a user meets it: the whole process, from its start
// to the first paint of its main window (which comes while start-up goes on
// behind the splash), on an X server of its own (Xvfb). The floor is a
// minimal Qt Widgets program showing one empty main window, started the same
// way on the same server and ended by the same rule as the program: once its
// first paint has gone to the X server (apps/montaq/EndAtFirstPaint.h).
// Runs of the two take turns.
//
// Counters over kRuns pairs (median, _min, _max): painted_seconds,
// empty_window_seconds and their ratio (goal: at most 1.3); beside them
// services_seconds, the program ending once its services are in place,
// before any window (MONTAQ_MEASURE_START=no-window); load_average, the
// machine's load at the end of the run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempFolder.h"

extern char** environ;

namespace {

constexpr int kRuns = 7;

// Starts a program with the environment plus `extraEnv`; its errors go to
// the file `errors` (made anew). Descriptors without close-on-exec are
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
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// What a program wrote on its error stream.
std::string ReadErrors(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

// An X server of its own for the whole run. It must not reset when its
// last client goes (as an X server does unless told otherwise): each
// program ends before the next starts, and one that connects while the
// server resets finds no display and is aborted by the toolkit, the more
// often the busier the machine.
struct XServer {
  pid_t pid = -1;
  std::string display;
  const testsupport::TempFolder folder{"montaq-start-bench-x", std::filesystem::temp_directory_path()};
  const std::string errors = folder / "xvfb-errors.txt";
  XServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = Spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                 "1280x1024x24", "-nolisten", "tcp", "-noreset"},
                {}, errors);
    close(fds[1]);
    char number[16] = {};
    size_t n = 0;
    while (n < sizeof number - 1 && ::read(fds[0], number + n, 1) == 1 && number[n] != '\n') ++n;
    close(fds[0]);
    number[n] = 0;
    if (n > 0) display = std::string(":") + number;
    if (display.empty()) std::fprintf(stderr, "Xvfb did not start:\n%s", ReadErrors(errors).c_str());
  }
  ~XServer() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

XServer& Server() {
  static XServer server;
  return server;
}

// Seconds from a program's start to its end; negative when it failed.
double RunOnce(const std::string& program, const char* mode, const std::string& settings) {
  std::vector<std::string> env = {"DISPLAY=" + Server().display, "QT_QPA_PLATFORM=xcb",
                                  "MONTAQ_CONFIG_HOME=" + settings, "MONTAQ_DV_BACKEND=sim"};
  if (mode) env.push_back(std::string("MONTAQ_MEASURE_START=") + mode);
  const std::string errors = settings + "/errors.txt";
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = Spawn({program}, env, errors);
  if (pid <= 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    // Which start failed, how, and what it said, beside the benchmark's
    // error.
    std::fprintf(stderr, "%s (%s): %s %d\n%s", program.c_str(), mode ? mode : "-",
                 WIFSIGNALED(status) ? "signal" : "exit status",
                 WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status),
                 ReadErrors(errors).c_str());
    return -1;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The machine's load over the last minute, as the kernel gives it: ratios
// are measured in one run, but a busy machine widens their spread.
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

void BM_StartToFirstPaintedWindow(benchmark::State& state) {
  if (Server().display.empty()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  const testsupport::TempFolder folder("montaq-start-bench", std::filesystem::temp_directory_path());
  const std::string settings = folder.path();
  // The first start writes the settings a later one reads: not counted.
  RunOnce(MQ_MONTAQ, "first-paint", settings);
  for (auto _ : state) {
    std::vector<double> painted, empty, services, ratio;
    for (int i = 0; i < kRuns; ++i) {
      empty.push_back(RunOnce(MQ_EMPTY_WINDOW, nullptr, settings));
      painted.push_back(RunOnce(MQ_MONTAQ, "first-paint", settings));
      services.push_back(RunOnce(MQ_MONTAQ, "no-window", settings));
      ratio.push_back(painted.back() / empty.back());
    }
    if (*std::min_element(painted.begin(), painted.end()) < 0 ||
        *std::min_element(empty.begin(), empty.end()) < 0 ||
        *std::min_element(services.begin(), services.end()) < 0) {
      state.SkipWithError("a program did not end cleanly");
      break;
    }
    std::vector<double> sorted = painted;
    std::sort(sorted.begin(), sorted.end());
    state.SetIterationTime(sorted[sorted.size() / 2]);
    Stats(state, "painted_seconds", painted);
    Stats(state, "empty_window_seconds", empty);
    Stats(state, "services_seconds", services);
    Stats(state, "ratio", ratio);
    state.counters["load_average"] = LoadAverage();
  }
  std::filesystem::remove_all(settings);
}

BENCHMARK(BM_StartToFirstPaintedWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
