// The program's start as a user meets it: the whole process, from its start
// to the first paint of its main window (which comes while start-up goes on
// behind the splash), on an X server of its own (Xvfb) with a window manager
// (openbox, when installed), as at a desk. The floor is a minimal Qt Widgets
// program showing one empty main window of the size the program's main
// window had at its first paint, started the same way on the same server and
// ended by the same rule as the program: once its first paint has gone to
// the X server (apps/montaq/EndAtFirstPaint.h). Their runs take turns.
// Two rows: session_bus:0, a session without a message bus (the address
// taken out of the environment, and a runtime folder of the run's own, as
// on a bare X server), and session_bus:1, with a bus of its own
// (dbus-daemon, when installed), as at a desktop.
//
// Counters over kRuns turns (median, _min, _max): painted_seconds,
// empty_window_seconds and their ratio (goal: at most 1.3); the same for the
// processor time each process used, user and system (painted_cpu,
// empty_window_cpu, cpu_ratio; goal: at most 1.3). Beside them, not goals:
// text_window_seconds and text_window_cpu, the empty window with one line of
// text in its status bar, started in the same turns, and the program's
// ratios to it (text_ratio, text_cpu_ratio), which tell the program's own
// start from the toolkit's fonts that any window with text loads and the
// empty window does not; services_seconds, the program ending once its
// services are in place, before any window (MONTAQ_MEASURE_START=no-window);
// window_width and window_height, the size all the windows had; retries, the
// starts that failed and were made again (a busy X server refuses a client
// now and then: each failure's status and error output are printed);
// load_average, the machine's load at the end of the run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "support/TestPaths.h"

extern char** environ;

namespace {

// Turns a row. Even the medians of fifteen swing from run to run (by a tenth
// and more on a shared virtual machine): compare several runs, not one.
constexpr int kRuns = 15;

// Starts a program with the environment plus `extraEnv`; its errors go to
// the file `errors` and its output to `output` (each made anew; the output
// is dropped when none is named). Descriptors without close-on-exec are
// inherited.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
            const std::string& errors, const std::string& output = {},
            const std::string& dropEnv = {}) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envStrings(extraEnv);
  for (char** e = environ; *e != nullptr; ++e) {
    if (dropEnv.empty() || std::strncmp(*e, (dropEnv + "=").c_str(), dropEnv.size() + 1) != 0)
      envStrings.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.empty() ? "/dev/null" : output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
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

// Starts a server that tells one line on a descriptor it is given once it
// is ready (Xvfb its display number, dbus-daemon its address): `args` makes
// its arguments from that descriptor's number. `line` is what it told,
// empty when it told nothing.
pid_t SpawnTellingALine(const std::function<std::vector<std::string>(const std::string&)>& args,
                        const std::string& errors, std::string* line) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = Spawn(args(std::to_string(fds[1])), {}, errors);
  close(fds[1]);
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') *line += c;
  close(fds[0]);
  return pid;
}

// Ends a server started for the run.
void Stop(pid_t pid) {
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}

// An X server of its own for the whole run. It must not reset when its
// last client goes (as an X server does unless told otherwise): each
// program ends before the next starts, and one that connects while the
// server resets finds no display and is aborted by the toolkit, the more
// often the busier the machine.
struct XServer {
  pid_t pid = -1;
  std::string display;
  const testsupport::TempFolder folder{"montaq-start-bench-x",
                                       std::filesystem::temp_directory_path()};
  const std::string errors = folder / "xvfb-errors.txt";
  // The programs' runtime folder, the same for both and private to the run,
  // so that no bus socket of the user's is found there.
  const std::string runtime = folder / "runtime";
  XServer() {
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    std::string number;
    pid = SpawnTellingALine(
        [](const std::string& fd) -> std::vector<std::string> {
          return {"/usr/bin/Xvfb", "-displayfd", fd,    "-screen", "0",
                  "1280x1024x24",  "-nolisten",  "tcp", "-noreset"};
        },
        errors, &number);
    if (!number.empty()) display = ":" + number;
    if (display.empty()) {
      std::fprintf(stderr, "Xvfb did not start:\n%s", ReadErrors(errors).c_str());
      return;
    }
    StartWindowManager();
  }
  ~XServer() {
    Stop(wm);
    Stop(pid);
  }

  // openbox, when installed, managing the screen before the first start.
  void StartWindowManager() {
    const char* const openbox = "/usr/bin/openbox";
    const char* const xdotool = "/usr/bin/xdotool";
    if (access(openbox, X_OK) != 0) {
      std::fprintf(stderr, "no window manager (%s): measured on a bare X server\n", openbox);
      return;
    }
    const std::vector<std::string> env = {"DISPLAY=" + display, "HOME=" + folder.path()};
    wm = Spawn({openbox, "--sm-disable"}, env, folder / "wm-errors.txt");
    // Managing once it answers how many desktops it keeps.
    for (int i = 0; i < 200 && access(xdotool, X_OK) == 0; ++i) {
      const pid_t probe = Spawn({xdotool, "get_num_desktops"}, env, folder / "probe.txt");
      int status = 1;
      if (probe > 0) waitpid(probe, &status, 0);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        managed = true;
        return;
      }
      usleep(50000);
    }
    std::fprintf(stderr, "the window manager did not start:\n%s",
                 ReadErrors(folder / "wm-errors.txt").c_str());
  }

  pid_t wm = -1;
  bool managed = false;
};

XServer& Server() {
  static XServer server;
  return server;
}

// A session bus of its own for the row that has one: dbus-daemon, when
// installed, its address read from it at its start.
struct SessionBus {
  pid_t pid = -1;
  std::string address;
  const testsupport::TempFolder folder{"montaq-start-bench-bus",
                                       std::filesystem::temp_directory_path()};
  SessionBus() {
    const char* const daemon = "/usr/bin/dbus-daemon";
    if (access(daemon, X_OK) != 0) return;
    pid = SpawnTellingALine(
        [&](const std::string& fd) -> std::vector<std::string> {
          return {daemon, "--session", "--nofork", "--print-address=" + fd};
        },
        folder / "bus-errors.txt", &address);
    if (address.empty())
      std::fprintf(stderr, "dbus-daemon did not start:\n%s",
                   ReadErrors(folder / "bus-errors.txt").c_str());
  }
  ~SessionBus() { Stop(pid); }
};

SessionBus& Bus() {
  static SessionBus bus;
  return bus;
}

struct Start {
  double seconds = -1;  // from its start to its end; negative when it failed
  double cpu = -1;      // processor time, user and system
  std::string output;   // what it wrote on its standard output
};

// Starts a program and waits for its end; a start that fails is printed
// with its status and what it wrote on its error stream.
Start RunOnce(const std::vector<std::string>& command, const char* mode,
              const std::string& settings, bool bus) {
  std::vector<std::string> env = {"DISPLAY=" + Server().display, "QT_QPA_PLATFORM=xcb",
                                  "MONTAQ_CONFIG_HOME=" + settings, "MONTAQ_DV_BACKEND=sim",
                                  "XDG_RUNTIME_DIR=" + Server().runtime};
  if (bus) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + Bus().address);
  if (mode) env.push_back(std::string("MONTAQ_MEASURE_START=") + mode);
  const std::string errors = settings + "/errors.txt", output = settings + "/output.txt";
  Start result;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid =
      Spawn(command, env, errors, output, bus ? std::string() : "DBUS_SESSION_BUS_ADDRESS");
  if (pid <= 0) return result;
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s (%s): %s %d\n%s", command[0].c_str(), mode ? mode : "-",
                 WIFSIGNALED(status) ? "signal" : "exit status",
                 WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status),
                 ReadErrors(errors).c_str());
    return result;
  }
  result.seconds = seconds;
  result.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  result.output = ReadErrors(output);
  return result;
}

// A start made again (at most kTries times in all) while it fails; each
// failure counted in `retries`.
constexpr int kTries = 3;
Start RunTrying(const std::vector<std::string>& command, const char* mode,
                const std::string& settings, bool bus, int* retries) {
  Start s = RunOnce(command, mode, settings, bus);
  for (int i = 1; i < kTries && s.seconds < 0; ++i) {
    ++*retries;
    usleep(200000);
    s = RunOnce(command, mode, settings, bus);
  }
  return s;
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
  const bool bus = state.range(0) != 0;
  if (bus && Bus().address.empty()) {
    state.SkipWithError("no session bus (dbus-daemon)");
    return;
  }
  const testsupport::TempFolder folder("montaq-start-bench",
                                       std::filesystem::temp_directory_path());
  const std::string settings = folder.path();
  // The first start writes the settings a later one reads, and tells the
  // size of the main window at its first paint: not counted.
  int retries = 0;
  const Start first =
      RunTrying({testsupport::InBuild(MQ_MONTAQ)}, "first-paint", settings, bus, &retries);
  int width = 0, height = 0;
  if (first.seconds < 0 ||
      std::sscanf(first.output.c_str(), "painted %dx%d", &width, &height) != 2) {
    state.SkipWithError("the program did not paint its main window");
    return;
  }
  const std::vector<std::string> empty = {testsupport::InBuild(MQ_EMPTY_WINDOW),
                                          std::to_string(width), std::to_string(height)};
  std::vector<std::string> text = empty;
  text.push_back("text");
  for (auto _ : state) {
    // Each window's times, and the program's ratios to each window, a turn
    // at a time.
    struct Series {
      std::vector<double> seconds, cpu;
      void Add(const Start& s) {
        seconds.push_back(s.seconds);
        cpu.push_back(s.cpu);
      }
      void AddRatio(const Start& a, const Start& b) {
        seconds.push_back(a.seconds / b.seconds);
        cpu.push_back(b.cpu > 0 ? a.cpu / b.cpu : 0);
      }
    } painted, floor, texted, services, ratio, textRatio;
    bool failed = false;
    for (int i = 0; i < kRuns && !failed; ++i) {
      const Start e = RunTrying(empty, nullptr, settings, bus, &retries);
      const Start t = RunTrying(text, nullptr, settings, bus, &retries);
      const Start p =
          RunTrying({testsupport::InBuild(MQ_MONTAQ)}, "first-paint", settings, bus, &retries);
      const Start s =
          RunTrying({testsupport::InBuild(MQ_MONTAQ)}, "no-window", settings, bus, &retries);
      failed = e.seconds < 0 || t.seconds < 0 || p.seconds < 0 || s.seconds < 0;
      floor.Add(e);
      texted.Add(t);
      painted.Add(p);
      services.Add(s);
      ratio.AddRatio(p, e);
      textRatio.AddRatio(p, t);
    }
    if (failed) {
      state.SkipWithError("a program did not end cleanly after retries");
      break;
    }
    Stats(state, "painted_seconds", painted.seconds);
    state.SetIterationTime(state.counters["painted_seconds"]);
    Stats(state, "empty_window_seconds", floor.seconds);
    Stats(state, "services_seconds", services.seconds);
    Stats(state, "ratio", ratio.seconds);
    Stats(state, "painted_cpu", painted.cpu);
    Stats(state, "empty_window_cpu", floor.cpu);
    Stats(state, "cpu_ratio", ratio.cpu);
    Stats(state, "text_window_seconds", texted.seconds);
    Stats(state, "text_window_cpu", texted.cpu);
    Stats(state, "text_ratio", textRatio.seconds);
    Stats(state, "text_cpu_ratio", textRatio.cpu);
    state.counters["window_width"] = width;
    state.counters["window_height"] = height;
    state.counters["window_manager"] = Server().managed ? 1 : 0;
    state.counters["retries"] = retries;
    state.counters["load_average"] = LoadAverage();
  }
  std::filesystem::remove_all(settings);
}

BENCHMARK(BM_StartToFirstPaintedWindow)
    ->ArgName("session_bus")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
