// 1,000 PAL frames captured from the simulated deck to a file, in wall-clock
// time (the capture loop and finishing the movie; the deck's work of making
// the frames is done between steps and not counted), against copying the
// same bytes in the same groups to a file through the page cache and ending
// with one fsync. Five rounds each, taken in turn; printed: min, median and
// max of each and of the ratio of each round's pair (goal: the median at
// most 1.5), and the machine's load.
#include <stdlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dvlib/CaptureContext.h"
#include "dvlib/DVFrame.h"
#include "dvlib/DeckControl.h"
#include "dvlib/IsoBuffers.h"
#include "dv/DifLayout.h"
#include "dv/SimBus.h"
#include "system/Clock.h"
#include "support/TempFolder.h"

namespace {

constexpr int kFrames = 1000;
constexpr int kRounds = 5;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Capture {
  double seconds = 0;
  uint64_t bytes = 0;
  int framesPerBuffer = 0;
};

Capture CaptureFrames(const std::string& folder) {
  sys::SimClock clock(0);  // time moves only between steps
  sys::SetClock(&clock);
  auto owned = std::make_unique<dv::SimBus>();
  dv::SimBus* bus = owned.get();
  DVFWInstallBackend(std::move(owned));
  InitDVFWDriver();
  dv::SimDeckProfile profile;
  profile.pal = true;
  dv::SimDeck& deck = bus->AddDeck(profile);
  auto tape = std::make_shared<dv::Tape>("B", true, 25 * 120);
  dv::Recording r;
  r.length = 25 * 100;
  r.startTimecode = {1, 0, 0, 0, false};
  tape->AddRecording(r);
  deck.InsertTape(tape);
  deck.SetPosition(10);
  DVHandle h = nullptr;
  NewDVHandle(&h, true, true);
  OpenDeckControl(h);
  OpenCaptureContext(h, false);
  Capture result;
  result.framesPerBuffer = GetIsoFramesPerBuffer(h);
  DeckPlay(h);
  clock.Advance(1000);
  SetCaptureOptions(h, kDVCaptureVideo | kDVCaptureCh12 | kDVCaptureTimecode);
  const std::string path = folder + "/capture.mov";
  FSSpec spec;
  PathToFSSpec(path, &spec);
  int16_t ref = 0;
  Movie movie = nullptr;
  CreateMovieFile(&spec, 0, 0, createMovieFileDeleteCurFile, &ref, &movie);
  BeginCaptureToFile(h, &spec, movie, ref);
  PrepareCapture(h, false);
  int frames = 0;
  SetCaptureFrameProc(
      h, [](DVHandle, const uint8_t*, uint32_t, void* refCon) { ++*static_cast<int*>(refCon); },
      &frames);
  while (frames < kFrames) {
    clock.Advance(40);
    bus->CatchUp();  // the deck's share, not timed
    const double t0 = Now();
    CaptureIdle(h);
    result.seconds += Now() - t0;
  }
  StopCapture(h);
  const double t0 = Now();
  FinishCaptureMovie(h);
  result.seconds += Now() - t0;
  result.bytes = std::filesystem::file_size(path);
  DisposeMovie(movie);
  CloseMovieFile(ref);
  CloseCaptureContext(h);
  CloseDeckControl(h);
  DisposeDVHandle(&h);
  DVFWInstallBackend(nullptr);
  sys::ResetClock();
  std::filesystem::remove(path);
  return result;
}

// The same bytes in groups of a DMA buffer from six buffers in turn, written
// through the page cache, then one fsync.
double BufferedCopy(const std::string& folder, uint64_t bytes, int perGroup) {
  const size_t group = dv::FrameSize(true) * size_t(perGroup);
  std::vector<std::vector<uint8_t>> buffers(6, std::vector<uint8_t>(group, 0x5A));
  const std::string path = folder + "/copy.bin";
  const double t0 = Now();
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  for (uint64_t at = 0, n = 0; at < bytes; at += group, ++n) {
    const size_t count = size_t(std::min<uint64_t>(group, bytes - at));
    if (pwrite(fd, buffers[n % 6].data(), count, off_t(at)) != ssize_t(count)) break;
  }
  fsync(fd);
  close(fd);
  const double seconds = Now() - t0;
  std::filesystem::remove(path);
  return seconds;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  // CAPTURE_BENCH_DIR names the disk to write to (the system's temporary folder otherwise).
  const char* disk = std::getenv("CAPTURE_BENCH_DIR");
  const testsupport::TempFolder folder(
      "capture-write", disk ? std::string(disk) : std::filesystem::temp_directory_path().string());
  if (!folder.ok()) return 1;
  const std::string& pattern = folder.path();
  std::vector<double> capture, copy, ratio;
  for (int round = 0; round < kRounds; ++round) {
    const Capture c = CaptureFrames(pattern);
    capture.push_back(c.seconds);
    copy.push_back(BufferedCopy(pattern, c.bytes, c.framesPerBuffer));
    ratio.push_back(capture.back() / copy.back());
  }
  auto show = [](const char* what, const std::vector<double>& v) {
    std::printf("%s: min %.3f s, median %.3f s, max %.3f s\n", what,
                *std::min_element(v.begin(), v.end()), Median(v),
                *std::max_element(v.begin(), v.end()));
  };
  std::printf("%d PAL frames, %d rounds, in %s\n", kFrames, kRounds, pattern.c_str());
  show("capture", capture);
  show("buffered copy + fsync", copy);
  std::printf("ratio of each round's pair: min %.2f, median %.2f, max %.2f (goal <= 1.5)\n",
              *std::min_element(ratio.begin(), ratio.end()), Median(ratio),
              *std::max_element(ratio.begin(), ratio.end()));
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3) std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  return 0;
}
