// A minute of PAL and of NTSC DV captured from the simulated deck in virtual
// time: the processor time the capture takes a frame (the capture loop and
// finishing the movie; the deck's work of making the frames is done before
// each step and not counted), against writing the same bytes in the same
// groups to a file through the direct-file layer alone. Goal: at most 1.5.
// Both report the share of their bytes that went straight to the disk.
// Then extracting a frame's sound against a plain loop copying as many bytes.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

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
#include "dv/SimBus.h"
#include "foundation/DirectFile.h"
#include "system/Clock.h"
#include "system/DirectIO.h"
#include "support/TempFolder.h"

namespace {

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

std::string gFolder;

struct Result {
  int frames = 0;
  int framesPerBuffer = 0;
  double seconds = 0;
  double finish = 0;       // of which finishing the movie
  double directShare = 0;  // of the bytes written
};

Result CaptureMinute(bool pal) {
  sys::SimClock clock(
      0);  // time moves only between steps, so the deck works outside the timed part
  sys::SetClock(&clock);
  auto owned = std::make_unique<dv::SimBus>();
  dv::SimBus* bus = owned.get();
  DVFWInstallBackend(std::move(owned));
  InitDVFWDriver();
  dv::SimDeckProfile profile;
  profile.pal = pal;
  dv::SimDeck& deck = bus->AddDeck(profile);
  const int64_t fps = pal ? 25 : 30;
  auto tape = std::make_shared<dv::Tape>("B", pal, fps * 120);
  dv::Recording r;
  r.length = fps * 100;
  r.startTimecode = {1, 0, 0, 0, !pal};
  tape->AddRecording(r);
  deck.InsertTape(tape);
  deck.SetPosition(10);
  DVHandle h = nullptr;
  NewDVHandle(&h, true, pal);
  Result result;
  OpenDeckControl(h);
  OpenCaptureContext(h, false);
  result.framesPerBuffer = GetIsoFramesPerBuffer(h);
  DeckPlay(h);
  clock.Advance(1000);
  SetCaptureOptions(h, kDVCaptureVideo | kDVCaptureCh12 | kDVCaptureTimecode);
  const std::string path = gFolder + (pal ? "/pal.mov" : "/ntsc.mov");
  FSSpec spec;
  PathToFSSpec(path, &spec);
  int16_t ref = 0;
  Movie movie = nullptr;
  CreateMovieFile(&spec, 0, 0, createMovieFileDeleteCurFile, &ref, &movie);
  BeginCaptureToFile(h, &spec, movie, ref);
  PrepareCapture(h, false);
  SetCaptureFrameProc(
      h, [](DVHandle, const uint8_t*, uint32_t, void* refCon) { ++*static_cast<int*>(refCon); },
      &result.frames);
  const int wanted = int(pal ? 1500 : 1798);
  while (result.frames < wanted) {
    clock.Advance(40);
    bus->CatchUp();  // the deck's share, not timed
    const double t0 = CpuSeconds();
    CaptureIdle(h);
    result.seconds += CpuSeconds() - t0;
  }
  StopCapture(h);
  const double t0 = CpuSeconds();
  FinishCaptureMovie(h);
  result.finish = CpuSeconds() - t0;
  result.seconds += result.finish;
  CaptureGeometry g;
  GetCaptureGeometry(h, &g);
  result.directShare = double(g.directBytes) / double(g.bytesWritten - g.mdatPosition);
  DisposeMovie(movie);
  CloseMovieFile(ref);
  CloseCaptureContext(h);
  CloseDeckControl(h);
  DisposeDVHandle(&h);
  DVFWInstallBackend(nullptr);
  sys::ResetClock();
  return result;
}

struct Copy {
  double seconds = 0;
  double directShare = 0;
};

// The same bytes in groups of a DMA buffer, written one after another from
// six buffers in turn, as the capture's ring holds them.
Copy DirectCopy(bool pal, int frames, int perGroup) {
  const size_t frameSize = dv::FrameSize(pal);
  sys::AlignedBuffer groups[6];
  for (auto& g : groups) {
    g.Allocate(frameSize * size_t(perGroup));
    std::memset(g.data(), 0x5A, g.size());
  }
  const std::string path = gFolder + "/copy.bin";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) std::fclose(f);
  }
  DirectFile* file = DirectFileOpen(path.c_str(), kDirectFileRead | kDirectFileWrite, nullptr);
  const double t0 = CpuSeconds();
  uint64_t at = 0, direct = 0;
  for (int done = 0, n = 0; done < frames; done += perGroup, ++n) {
    const uint32_t bytes = uint32_t(frameSize * size_t(std::min(perGroup, frames - done)));
    DirectFileWrite(file, groups[n % 6].data(), bytes, kDirectSeekBegin, int64_t(at), nullptr,
                    nullptr);
    if (file->lastHandle == DirectFileHandle::Unbuffered) direct += bytes;
    at += bytes;
  }
  DirectFileClose(file);
  return {CpuSeconds() - t0, double(direct) / double(at)};
}

void AudioPerFrame() {
  dv::Tape tape("A", true, 10);
  dv::Recording r;
  r.length = 5;
  tape.AddRecording(r);
  std::vector<uint8_t> frame(dv::kPalFrameSize), out(1920 * 4);
  tape.FrameAt(1, frame.data());
  DVHandle h = nullptr;
  NewDVHandle(&h, false, true);
  AcquireDVFrameLayout(h);
  OpenDVAudioTables(h);
  const int rounds = 20000;
  double t0 = CpuSeconds();
  for (int i = 0; i < rounds; ++i) {
    ExtractDVAudio(h, out.data(), frame.data(), 1920, 48000, kDVCaptureCh12);
    benchmark::DoNotOptimize(out.data());
  }
  const double extract = CpuSeconds() - t0;
  t0 = CpuSeconds();
  for (int i = 0; i < rounds; ++i) {
    // The plain loop: as many samples, two bytes at a time, in order.
    const uint8_t* src = frame.data() + 8;
    uint8_t* dst = out.data();
    for (int n = 0; n < 1920 * 2; ++n) {
      dst[2 * n] = src[2 * n];
      dst[2 * n + 1] = src[2 * n + 1];
    }
    benchmark::DoNotOptimize(out.data());
  }
  const double plain = CpuSeconds() - t0;
  std::printf("audio extraction a PAL frame: %.2f us, plain copy %.2f us, ratio %.2f\n",
              extract / rounds * 1e6, plain / rounds * 1e6, extract / plain);
  CloseDVAudioTables(h);
  ReleaseDVFrameLayout(h);
  DisposeDVHandle(&h);
}

}  // namespace

int main() {
  const testsupport::TempFolder folder("capture-bench", std::filesystem::temp_directory_path());
  if (!folder.ok()) return 1;
  gFolder = folder.path();
  // CAPTURE_BENCH_ONLY=pal or ntsc runs one system alone (for a profiler).
  const char* only = std::getenv("CAPTURE_BENCH_ONLY");
  for (bool pal : {true, false}) {
    if (only && std::string(only) != (pal ? "pal" : "ntsc")) continue;
    const Result r = CaptureMinute(pal);
    const Copy copy = DirectCopy(pal, r.frames, r.framesPerBuffer);
    std::printf(
        "%s: capture %.1f us a frame (%d frames in groups of %d, %.0f%% written direct; finishing "
        "the movie %.1f ms), direct copy %.1f us a frame (%.0f%% direct), ratio %.2f (goal <= "
        "1.5)\n",
        pal ? "PAL" : "NTSC", r.seconds / r.frames * 1e6, r.frames, r.framesPerBuffer,
        r.directShare * 100, r.finish * 1e3, copy.seconds / r.frames * 1e6, copy.directShare * 100,
        r.seconds / copy.seconds);
  }
  AudioPerFrame();
  return 0;
}
