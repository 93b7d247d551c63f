// Writing and reading back a container of 100,000 objects and 500,000
// values, each timed against plain buffered I/O moving the same bytes in the
// same pieces (the values' data, then the TOC in 24-byte records, one read or
// write each as the container does) through C streams with the container's
// buffer size, in the same run. The counter "ratio" is container time over
// plain time.
//
// The handler package keeps the memory of closed containers for the next
// ones, so the first container of a process also pays for faulting that
// memory in. The write benchmark runs one container untimed before it starts
// timing, with nothing kept from earlier, and reports that first write on
// its own as "cold_ratio"; the read benchmark writes its file first anyway.
#include "storage/toolkit/ContainerHandlers.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kObjects = 100000;
constexpr int kValuesPerObject = 5;
constexpr CMCount kSizes[kValuesPerObject] = {4, 8, 12, 16, 40}; // one immediate, four in the file

struct Scratch {
  std::string dir;
  Scratch() {
    char pattern[] = "/tmp/containerbenchXXXXXX";
    dir = mkdtemp(pattern);
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
};

Scratch& Dir() {
  static Scratch scratch;
  return scratch;
}

struct Session {
  CMSession session = CMStartSession(omfsSessionMetaHandler, nullptr);
  Session() { CMSetMetaHandler(session, "OMFI", omfsContainerMetaHandler); }
  ~Session() { CMEndSession(session, 1); }
};

class ProjectFile : public ContainerFileHost {
public:
  int FormatRevision() const override { return 0; }
  ContainerErrorState& ContainerError() override { return error; }
  ContainerErrorState error;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void MakeContainer(const std::string& path) {
  Session s;
  ProjectFile file;
  omfsStreamRefCon* refCon = omfsCreateRefCon(s.session, path.c_str(), nullptr, &file);
  CMContainer c = CMOpenNewContainer(s.session, refCon, "OMFI", kCMWriting, 1, 0);
  MarkOldFormatContainer(c);
  CMProperty props[kValuesPerObject];
  for (int i = 0; i < kValuesPerObject; ++i)
    props[i] = CMRegisterProperty(c, ("OMFI:BNCH:Prop" + std::to_string(i)).c_str());
  CMType type = CMRegisterType(c, "omfi:Bench");
  char data[64] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int o = 0; o < kObjects; ++o) {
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

uint64_t WriteContainer(const std::string& path) {
  MakeContainer(path);
  return std::filesystem::file_size(path);
}

uint64_t ReadContainer(const std::string& path) {
  Session s;
  ProjectFile file;
  omfsStreamRefCon* refCon = omfsCreateRefCon(s.session, path.c_str(), nullptr, &file);
  CMContainer c = CMOpenContainer(s.session, refCon, "OMFI", 0);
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
    if (CMCountValues(o, props[0], type) == 0)
      continue;
    for (int v = 0; v < kValuesPerObject; ++v) {
      CMValue value = CMUseValue(o, props[v], type);
      total += CMReadValueData(value, buffer, 0, sizeof buffer);
      CMReleaseValue(value);
    }
  }
  CMCloseContainer(c);
  return total;
}

// The same bytes as the container file in the same pieces.
std::vector<size_t> Pieces(uint64_t fileSize) {
  std::vector<size_t> pieces;
  uint64_t data = 0;
  for (int o = 0; o < kObjects; ++o)
    for (CMCount size : kSizes)
      if (size > 4) {
        pieces.push_back(size);
        data += size;
      }
  for (uint64_t rest = fileSize - data; rest; rest -= pieces.back())
    pieces.push_back(rest < 24 ? rest : 24);
  return pieces;
}

void PlainWrite(const std::string& path, const std::vector<size_t>& pieces) {
  static const char data[64] = {};
  FILE* f = std::fopen(path.c_str(), "wb");
  std::setvbuf(f, nullptr, _IOFBF, kStreamBufferSize);
  for (size_t n : pieces)
    std::fwrite(data, 1, n, f);
  std::fclose(f);
}

uint64_t PlainRead(const std::string& path, const std::vector<size_t>& pieces) {
  char buffer[64];
  uint64_t total = 0;
  FILE* f = std::fopen(path.c_str(), "rb");
  std::setvbuf(f, nullptr, _IOFBF, kStreamBufferSize);
  for (size_t n : pieces)
    total += std::fread(buffer, 1, n, f);
  std::fclose(f);
  return total;
}

void BM_WriteContainer(benchmark::State& state) {
  std::string path = Dir().dir + "/write.mtq", plain = Dir().dir + "/write.raw";
  omfsReleasePoolMemory();
  auto start = std::chrono::steady_clock::now();
  MakeContainer(path);
  double coldTime = Seconds(start);
  uint64_t size = std::filesystem::file_size(path);
  std::vector<size_t> pieces = Pieces(size);
  start = std::chrono::steady_clock::now();
  PlainWrite(plain, pieces);
  double coldPlainTime = Seconds(start);

  double containerTime = 0, plainTime = 0;
  for (auto _ : state) {
    start = std::chrono::steady_clock::now();
    MakeContainer(path);
    double t = Seconds(start);
    size = std::filesystem::file_size(path);
    containerTime += t;
    state.SetIterationTime(t);
    pieces = Pieces(size);
    start = std::chrono::steady_clock::now();
    PlainWrite(plain, pieces);
    plainTime += Seconds(start);
  }
  state.counters["bytes"] = static_cast<double>(size);
  state.counters["ratio"] = containerTime / plainTime;
  state.counters["cold_ratio"] = coldTime / coldPlainTime;
}

void BM_ReadContainer(benchmark::State& state) {
  std::string path = Dir().dir + "/read.mtq", plain = Dir().dir + "/read.raw";
  uint64_t size = WriteContainer(path);
  std::vector<size_t> pieces = Pieces(size);
  PlainWrite(plain, pieces);
  double containerTime = 0, plainTime = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ReadContainer(path));
    double t = Seconds(start);
    containerTime += t;
    state.SetIterationTime(t);
    start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(PlainRead(plain, pieces));
    plainTime += Seconds(start);
  }
  state.counters["bytes"] = static_cast<double>(size);
  state.counters["ratio"] = containerTime / plainTime;
}

BENCHMARK(BM_WriteContainer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadContainer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
