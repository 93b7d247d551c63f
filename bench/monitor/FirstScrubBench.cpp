// The first scrub after a movie is opened, in a fresh process each time, as
// a user meets it: the movie opened, then one slider move to a far frame
// until that frame is drawn, then 50 more moves. The first move of a
// process is the one that may wait for the codec libraries and the DV
// decoder's tables. Three ways, taking turns, `runs` processes each
// (`first_scrub_bench [runs]`, 15 unless said):
// - cold: nothing loaded ahead (the baseline: what the first move costs
//   when it has to load everything itself);
// - ahead: the libraries loaded ahead when the movie opens (as the program
//   does when a project opens), the move made at once;
// - ahead, 300 ms: the same, the move made 300 ms after the open (a user's
//   hand reaching the slider).
// For each: min, median and max of the first move and of the worst later
// move, in ms (goal: the worst move, the first included, under 50 ms); then
// the machine's load average.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "movie/CodecLibraries.h"
#include "movie/DVCodecComponents.h"
#include "movie/ImageCompression.h"
#include "movie/MovieController.h"
#include "movie/Movies.h"
#include "support/MakeMedia.h"
#include "support/TempFolder.h"
#include "toolbox/FileSpec.h"

namespace {

constexpr int kFrames = 600, kMoves = 50;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct NullTarget final : movie::PlaybackTarget {
  void DrawFrame(MovieTime, const movie::PlaybackImage* image) override {
    if (image) sum += image->pixels[image->pixels.size() / 2];
  }
  uint64_t sum = 0;
};

// One process's moves: prints "first worst" in ms.
int Child(const std::string& path, bool ahead, int reachMs) {
  movie::RegisterDVCodecComponents();
  movie::RegisterCodecFrameDecoders();
  FSSpec spec;
  PathToFSSpec(path, &spec);
  int16_t ref = 0;
  Movie m = nullptr;
  if (OpenMovieFile(&spec, &ref, fsRdPerm) != noErr ||
      NewMovieFromFile(&m, ref, nullptr, nullptr, 0, nullptr) != noErr || !m)
    return 1;
  CloseMovieFile(ref);
  if (ahead) movie::LoadCodecLibrariesAhead();
  if (reachMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reachMs));
  movie::MoviePlaybackSource source(m, 360, 240, 100);
  NullTarget target;
  movie::MovieController controller(source, &target, nullptr, nullptr,
                                     movie::MovieController::Threading::Inline);
  unsigned seed = 7;
  double first = 0, worst = 0;
  for (int i = 0; i <= kMoves; ++i) {
    seed = seed * 1103515245u + 12345u;
    const double t0 = Now();
    controller.GoToTime(MovieTime((seed >> 8) % kFrames) * 100);
    const double ms = (Now() - t0) * 1000;
    if (i == 0)
      first = ms;
    else
      worst = std::max(worst, ms);
  }
  std::printf("%.3f %.3f\n", first, worst);
  return target.sum == 0 ? 1 : 0;
}

bool RunChild(const char* self, const std::string& path, const char* way, int reachMs, double* first,
              double* worst) {
  const std::string command = std::string(self) + " child " + testsupport::Quote(path) + " " + way + " " +
                              std::to_string(reachMs);
  FILE* p = popen(command.c_str(), "r");
  if (!p) return false;
  const bool read = std::fscanf(p, "%lf %lf", first, worst) == 2;
  return pclose(p) == 0 && read;
}

void Print(const char* what, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::printf("  %-22s min %7.2f  median %7.2f  max %7.2f\n", what, v.front(), v[v.size() / 2], v.back());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "child") == 0)
    return Child(argv[2], std::strcmp(argv[3], "ahead") == 0, std::atoi(argv[4]));
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const testsupport::TempFolder scratch("first-scrub-bench", "/tmp");
  if (!scratch.ok()) return 1;
  const std::string path = scratch.path() + "/A.mov";
  if (!testsupport::MakeMedia(path, testsupport::DVMovie().Picture("testsrc2").Frames(kFrames).Sound(48000, 2).Format("mov"))) {
    std::fprintf(stderr, "ffmpeg could not make the source\n");
    return 1;
  }
  struct Way {
    const char* name;
    const char* arg;
    int reachMs;
    std::vector<double> first, worst;
  } ways[] = {{"cold", "cold", 0, {}, {}}, {"ahead", "ahead", 0, {}, {}}, {"ahead, 300 ms", "ahead", 300, {}, {}}};
  for (int r = 0; r < runs; ++r) {
    for (Way& w : ways) {
      double first = 0, worst = 0;
      if (!RunChild(argv[0], path, w.arg, w.reachMs, &first, &worst)) {
        std::fprintf(stderr, "a run of %s failed\n", w.name);
        return 1;
      }
      w.first.push_back(first);
      w.worst.push_back(worst);
    }
  }
  std::printf("first scrub of a fresh process, %d runs each, ms from the move to its frame drawn "
              "(goal: every move under 50 ms):\n", runs);
  for (const Way& w : ways) {
    std::printf("%s\n", w.name);
    Print("first move", w.first);
    Print("worst of the next 50", w.worst);
  }
  double load[3] = {};
  if (getloadavg(load, 3) == 3) std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  return 0;
}
