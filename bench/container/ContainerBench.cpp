// The container library as a user meets it: one project, one process. Each
// run is a fresh process (a forked child) that creates a container of n
// objects with five values each (4, 8, 12, 16 and 40 bytes: one immediate,
// four in the file), writes and closes it, then opens it, reads every value
// and closes it. The baseline, also in a fresh process, writes and reads
// only the values' bytes with one fwrite or fread per value through a
// buffered FILE*. Both make their file last before they count as written
// (the container's save commits through a file beside the named one, which
// is synced and renamed; the baseline syncs its file).
//
// Counters, each the median of kRuns runs (see WholeProcess.h): the
// whole-process write_ratio and read_ratio (goal: at most 4 at every size),
// the warm-process ratios beside them, nanoseconds per object (goal: flat
// from 10k to 1M objects), and peak bytes of memory per object.
#include "storage/toolkit/ContainerHandlers.h"
#include "support/TempFolder.h"
#include "WholeProcess.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr int kRuns = 5;
constexpr int kValuesPerObject = 5;
constexpr CMCount kSizes[kValuesPerObject] = {4, 8, 12, 16, 40};

// The scratch folder, removed when the benchmark ends (children leave with _exit).
const std::string& Dir() {
  static const testsupport::TempFolder folder("containerbench", "/tmp");
  return folder.path();
}

class ProjectFile : public ContainerFileHost {
 public:
  int FormatRevision() const override { return 0; }
  ContainerErrorState& ContainerError() override { return error; }
  ContainerErrorState error;
};

omfsStreamRefCon* RefCon(CMSession s, const std::string& path, ProjectFile* file) {
  omfsStreamRefCon* refCon = omfsCreateRefCon(s, path.c_str(), nullptr, file);
  refCon->replaceOnCommit = 1;  // as the toolkit saves
  return refCon;
}

void WriteContainer(CMSession s, const std::string& path, int objects) {
  ProjectFile file;
  CMContainer c = CMOpenNewContainer(s, RefCon(s, path, &file), "OMFI", kCMWriting, 1, 0);
  MarkOldFormatContainer(c);
  CMProperty props[kValuesPerObject];
  for (int i = 0; i < kValuesPerObject; ++i)
    props[i] = CMRegisterProperty(c, ("OMFI:BNCH:Prop" + std::to_string(i)).c_str());
  CMType type = CMRegisterType(c, "omfi:Bench");
  char data[64] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int o = 0; o < objects; ++o) {
    CMObject object = CMNewObject(c);
    for (int v = 0; v < kValuesPerObject; ++v) {
      CMValue value = CMNewValue(object, props[v], type);
      CMWriteValueData(value, data, 0, kSizes[v]);
      CMReleaseValue(value);
    }
    CMReleaseObject(object);
  }
  CMCloseContainer(c);
}

uint64_t ReadContainer(CMSession s, const std::string& path) {
  ProjectFile file;
  omfsStreamRefCon* refCon = RefCon(s, path, &file);
  CMContainer c = CMOpenContainer(s, refCon, "OMFI", 0);
  if (!c) {
    omfsCloseRefCon(refCon);
    return 0;
  }
  CMProperty props[kValuesPerObject];
  for (int i = 0; i < kValuesPerObject; ++i)
    props[i] = CMRegisterProperty(c, ("OMFI:BNCH:Prop" + std::to_string(i)).c_str());
  CMType type = CMRegisterType(c, "omfi:Bench");
  char buffer[64];
  uint64_t total = 0;
  for (CMObject o = CMGetNextObject(c, nullptr); o; o = CMGetNextObject(c, o)) {
    if (CMCountValues(o, props[0], type) == 0) continue;
    for (int v = 0; v < kValuesPerObject; ++v) {
      CMValue value = CMUseValue(o, props[v], type);
      total += CMReadValueData(value, buffer, 0, sizeof buffer);
      CMReleaseValue(value);
    }
  }
  CMCloseContainer(c);
  return total;
}

void WritePlain(const std::string& path, int objects) {
  static const char data[64] = {};
  FILE* f = std::fopen(path.c_str(), "wb");
  std::setvbuf(f, nullptr, _IOFBF, kStreamBufferSize);
  for (int o = 0; o < objects; ++o)
    for (CMCount size : kSizes) std::fwrite(data, 1, size, f);
  std::fflush(f);
  fsync(fileno(f));
  std::fclose(f);
}

uint64_t ReadPlain(const std::string& path, int objects) {
  char buffer[64];
  uint64_t total = 0;
  FILE* f = std::fopen(path.c_str(), "rb");
  std::setvbuf(f, nullptr, _IOFBF, kStreamBufferSize);
  for (int o = 0; o < objects; ++o)
    for (CMCount size : kSizes) total += std::fread(buffer, 1, size, f);
  std::fclose(f);
  return total;
}

void BM_ContainerWholeProcess(benchmark::State& state) {
  int objects = static_cast<int>(state.range(0));
  std::string path = Dir() + "/project.mtq", plain = Dir() + "/plain.raw";
  wholeprocess::Report(
      state, kRuns, objects, "object",
      [&] {
        return wholeprocess::InChild(
            [&] { WriteContainer(wholeprocess::ContainerSession(), path, objects); },
            [&] { return ReadContainer(wholeprocess::ContainerSession(), path); });
      },
      [&] {
        return wholeprocess::InChild([&] { WritePlain(plain, objects); },
                                     [&] { return ReadPlain(plain, objects); });
      });
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
}

BENCHMARK(BM_ContainerWholeProcess)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
