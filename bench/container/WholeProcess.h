// Measuring storage as a user meets it: one project, one process. A run is
// a fresh process (a forked child) that saves a project and reads it back,
// then does both again, so the first figures are the whole process's and
// the second ones a warm process's. The storage and its baseline each run
// in processes of their own; figures are medians of several runs.
#pragma once

#include "storage/toolkit/ContainerHandlers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace wholeprocess {

inline double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

inline double PeakBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024;
}

struct Figures {
  double write = 0, read = 0, warmWrite = 0, warmRead = 0;
  double peakGrowth = 0;  // peak memory over the process's start, after the first save and read
};

// In a fresh process: `write` then `read`, twice; `read` answers a sum the
// compiler must not drop.
template <class Write, class Read>
Figures InChild(Write write, Read read) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    Figures f;
    double start = PeakBytes();
    for (int pass = 0; pass < 2; ++pass) {
      auto t = std::chrono::steady_clock::now();
      write();
      (pass ? f.warmWrite : f.write) = Seconds(t);
      t = std::chrono::steady_clock::now();
      uint64_t sum = read();
      benchmark::DoNotOptimize(sum);
      (pass ? f.warmRead : f.read) = Seconds(t);
      if (pass == 0) f.peakGrowth = PeakBytes() - start;
    }
    ssize_t n = ::write(fds[1], &f, sizeof f);
    _exit(n == sizeof f ? 0 : 1);
  }
  close(fds[1]);
  Figures f;
  ssize_t n = ::read(fds[0], &f, sizeof f);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (n != sizeof f || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  return f;
}

// A container session on the toolkit's handler package, started once in the
// process that asks for it.
inline CMSession ContainerSession() {
  static CMSession session = [] {
    CMSession s = CMStartSession(omfsSessionMetaHandler, nullptr);
    CMSetMetaHandler(s, "OMFI", omfsContainerMetaHandler);
    return s;
  }();
  return session;
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Runs `runs` pairs of processes and reports the medians as counters:
// write_ratio and read_ratio (whole process, storage over baseline), the
// warm ratios beside them, time per item of both kinds, and peak memory per
// item; `item` names the unit ("object", "clip").
template <class Storage, class Baseline>
void Report(benchmark::State& state, int runs, double items, const char* item, Storage storage,
            Baseline baseline) {
  std::vector<double> w, r, ww, wr, wn, rn, wwn, wrn, peak, total;
  for (auto _ : state) {
    for (int run = 0; run < runs; ++run) {
      Figures s = storage();
      Figures b = baseline();
      w.push_back(s.write / b.write);
      r.push_back(s.read / b.read);
      ww.push_back(s.warmWrite / b.warmWrite);
      wr.push_back(s.warmRead / b.warmRead);
      wn.push_back(s.write * 1e9 / items);
      rn.push_back(s.read * 1e9 / items);
      wwn.push_back(s.warmWrite * 1e9 / items);
      wrn.push_back(s.warmRead * 1e9 / items);
      peak.push_back(s.peakGrowth / items);
      total.push_back(s.write + s.read);
    }
    state.SetIterationTime(Median(total));
  }
  std::string per = std::string("_per_") + item;
  state.counters["write_ratio"] = Median(w);
  state.counters["read_ratio"] = Median(r);
  state.counters["warm_write_ratio"] = Median(ww);
  state.counters["warm_read_ratio"] = Median(wr);
  state.counters["write_ns" + per] = Median(wn);
  state.counters["read_ns" + per] = Median(rn);
  state.counters["warm_write_ns" + per] = Median(wwn);
  state.counters["warm_read_ns" + per] = Median(wrn);
  state.counters["peak_bytes" + per] = Median(peak);
}

}  // namespace wholeprocess
