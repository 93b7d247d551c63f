// Sound through a movie and out again: a WAVE file of 48 kHz stereo noise
// is imported into a movie file (one chunk of sound) and the movie's sound
// exported as a WAVE file, for one and ten minutes of sound. Printed: the
// time a second of sound takes to export, and to import and export, for
// each length (flat when the time grows with the length, not its square),
// against ffmpeg decoding and writing the same WAVE file, its own count of
// the work, in runs that take turns (goal: a ratio of at most 2; median and
// spread), the machine's load, and the peak memory of each in a
// process of its own (this program started again with --peak), less that
// of a process that does nothing. `--once SECONDS` imports and exports once,
// untimed, for a profiler.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "movie/Movies.h"
#include "movie/SoundExport.h"
#include "movie/SoundImport.h"
#include "support/TempFolder.h"

namespace {

constexpr int kRate = 48000;

std::string gFolder;

std::string WavePath(int seconds) { return gFolder + "/in-" + std::to_string(seconds) + ".wav"; }
std::string MoviePath(int seconds) { return gFolder + "/in-" + std::to_string(seconds) + ".mov"; }

// A 16-bit stereo WAVE file of noise.
bool WriteNoise(const std::string& path, int seconds) {
  const uint32_t frames = uint32_t(seconds) * kRate;
  const uint32_t bytes = frames * 4;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::vector<uint8_t> h;
  auto le32 = [&h](uint32_t v) {
    for (int i = 0; i < 4; ++i) h.push_back(uint8_t(v >> (8 * i)));
  };
  auto le16 = [&h](uint16_t v) {
    h.push_back(uint8_t(v));
    h.push_back(uint8_t(v >> 8));
  };
  h.insert(h.end(), {'R', 'I', 'F', 'F'});
  le32(36 + bytes);
  h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  le32(16);
  le16(1);
  le16(2);
  le32(kRate);
  le32(kRate * 4);
  le16(4);
  le16(16);
  h.insert(h.end(), {'d', 'a', 't', 'a'});
  le32(bytes);
  bool ok = std::fwrite(h.data(), 1, h.size(), f) == h.size();
  std::vector<uint8_t> block(1 << 20);
  uint32_t seed = 1;
  for (uint32_t done = 0; ok && done < bytes; done += uint32_t(block.size())) {
    for (uint8_t& b : block) {
      seed = seed * 1664525u + 1013904223u;
      b = uint8_t(seed >> 24);
    }
    const size_t n = std::min<size_t>(block.size(), bytes - done);
    ok = std::fwrite(block.data(), 1, n, f) == n;
  }
  return std::fclose(f) == 0 && ok;
}

// The WAVE file into a new movie file of its own, saved.
bool Import(int seconds) {
  FSSpec spec;
  PathToFSSpec(MoviePath(seconds), &spec);
  int16_t ref = 0;
  Movie m = nullptr;
  if (CreateMovieFile(&spec, FOUR_CHAR("MNTQ"), 0, createMovieFileDeleteCurFile, &ref, &m) != noErr)
    return false;
  bool ok = movie::ImportSoundFile(WavePath(seconds), m, nullptr, nullptr, 0, nullptr) == noErr &&
            AddMovieResource(m, ref, nullptr, nullptr) == noErr;
  CloseMovieFile(ref);
  DisposeMovie(m);
  MoviesResetForTests();
  return ok;
}

// The saved movie's sound out as a WAVE file.
bool Export(int seconds) {
  FSSpec spec, out;
  PathToFSSpec(MoviePath(seconds), &spec);
  PathToFSSpec(gFolder + "/out.wav", &out);
  int16_t ref = 0;
  Movie m = nullptr;
  if (OpenMovieFile(&spec, &ref, fsRdPerm) != noErr) return false;
  const bool opened = NewMovieFromFile(&m, ref, nullptr, nullptr, 0, nullptr) == noErr;
  CloseMovieFile(ref);
  const bool ok = opened && movie::ExportMovieSoundToFile(
                                m, nullptr, 0, -1, movie::SoundExportFormat{48000u << 16, 16, 2},
                                out, FOUR_CHAR("WAVE")) == noErr;
  DisposeMovie(m);
  MoviesResetForTests();
  return ok;
}

// Seconds ffmpeg takes to decode the WAVE file and write it again, by its
// own count of the work (-benchmark's real time: without the program's
// start and the loading of its libraries, which our side does not pay
// either); negative when it failed.
double FFmpeg(int seconds) {
  const std::string cmd = "ffmpeg -nostdin -y -benchmark -i '" + WavePath(seconds) +
                          "' -c:a pcm_s16le '" + gFolder + "/ffmpeg.wav' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  double work = -1;
  char line[512];
  while (std::fgets(line, sizeof line, p))
    if (const char* r = std::strstr(line, "rtime=")) work = std::atof(r + 6);
  return pclose(p) == 0 ? work : -1;
}

double Seconds(const std::function<bool()>& run) {
  const auto t0 = std::chrono::steady_clock::now();
  if (!run()) {
    std::fprintf(stderr, "a run failed\n");
    std::exit(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Spread {
  double min = 0, median = 0, max = 0;
};
Spread SpreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? Spread{} : Spread{v.front(), v[v.size() / 2], v.back()};
}

constexpr int kRuns = 5;

uint64_t PeakResident() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  unsigned long kb = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::sscanf(line, "VmHWM: %lu kB", &kb) == 1) break;
  }
  std::fclose(f);
  return uint64_t(kb) * 1024;
}

// In a process of its own: "export", "import" or "none", then the
// high-water mark.
int PeakChild(const std::string& what, int seconds) {
  if (what == "export" && !Export(seconds)) return 1;
  if (what == "import" && !Import(seconds)) return 1;
  std::printf("%llu\n", static_cast<unsigned long long>(PeakResident()));
  return 0;
}

double PeakMB(const std::string& what, int seconds) {
  auto peak = [&](const std::string& w) {
    const std::string cmd = "/proc/" + std::to_string(getpid()) + "/exe --peak " + w + " " +
                            std::to_string(seconds) + " '" + gFolder + "'";
    FILE* p = popen(cmd.c_str(), "r");
    unsigned long long bytes = 0;
    if (!p || std::fscanf(p, "%llu", &bytes) != 1) bytes = 0;
    if (p) pclose(p);
    return double(bytes);
  };
  return (peak(what) - peak("none")) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--peak") {
    gFolder = argv[4];
    return PeakChild(argv[2], std::atoi(argv[3]));
  }
  if (argc == 3 && std::string(argv[1]) == "--once") {
    // One import and one export of that many seconds, nothing timed: for a
    // profiler (valgrind --tool=callgrind).
    const testsupport::TempFolder folder("sound-bench", std::filesystem::temp_directory_path());
    if (!folder.ok()) return 1;
    gFolder = folder.path();
    const int seconds = std::atoi(argv[2]);
    return WriteNoise(WavePath(seconds), seconds) && Import(seconds) && Export(seconds) ? 0 : 1;
  }
  const testsupport::TempFolder folder("sound-bench", std::filesystem::temp_directory_path());
  if (!folder.ok()) return 1;
  gFolder = folder.path();
  std::printf("%8s %14s %14s %14s %20s %20s %10s %10s\n", "seconds", "export ms/s",
              "in+out ms/s", "ffmpeg ms/s", "ratio export", "ratio in+out", "export MB",
              "import MB");
  for (int seconds : {60, 600}) {
    if (!WriteNoise(WavePath(seconds), seconds) || !Import(seconds)) return 1;
    // Runs of the three take turns; medians of each, and the spread of the
    // ratios run by run.
    std::vector<double> ex, both, theirs, exRatio, bothRatio;
    for (int i = 0; i < kRuns; ++i) {
      ex.push_back(Seconds([&] { return Export(seconds); }));
      both.push_back(Seconds([&] { return Import(seconds) && Export(seconds); }));
      theirs.push_back(FFmpeg(seconds));
      if (theirs.back() <= 0) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
      }
      exRatio.push_back(ex.back() / theirs.back());
      bothRatio.push_back(both.back() / theirs.back());
    }
    const Spread e = SpreadOf(exRatio), b = SpreadOf(bothRatio);
    char er[32], br[32];
    std::snprintf(er, sizeof er, "%.2f (%.2f-%.2f)", e.median, e.min, e.max);
    std::snprintf(br, sizeof br, "%.2f (%.2f-%.2f)", b.median, b.min, b.max);
    std::printf("%8d %14.2f %14.2f %14.2f %20s %20s %10.1f %10.1f\n", seconds,
                1000 * SpreadOf(ex).median / seconds, 1000 * SpreadOf(both).median / seconds,
                1000 * SpreadOf(theirs).median / seconds, er, br, PeakMB("export", seconds),
                PeakMB("import", seconds));
  }
  std::printf(
      "ratio: median (min-max) of %d interleaved runs, export (and import then export) against "
      "ffmpeg decoding and writing the same WAVE (goal <= 2); memory: peak of a process doing it, "
      "less one doing nothing\n",
      kRuns);
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3) std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  return 0;
}
