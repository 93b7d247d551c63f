#pragma once
// The render benchmark's programme and its parts, shared with the dissolve
// benchmark: two NTSC DV sources of 70 seconds, five clips of twelve
// seconds taking turns with a cross dissolve of one second (30 frames) at
// each of the four edits; the renderer and the ffmpeg program on it (one
// thread for decoding, filtering and encoding, seeking to each clip's
// frames), each making its file durable before it counts as done; runs
// held to a number of processors and taken in turns.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "media/MediaEngineService.h"
#include "media/MovieLayerService.h"
#include "media/movie/NLQTMovie.h"
#include "media/render/NLQTRenderer.h"
#include "model/ModelServices.h"
#include "model/NLClip.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLMediaObject.h"
#include "model/NLMediaTrack.h"
#include "model/NLNInputFilter.h"
#include "model/NLQTFilter.h"
#include "model/NLSuperTrack.h"
#include "movie/DVCodecComponents.h"
#include "movie/ImageCompression.h"
#include "movie/EffectSequence.h"
#include "support/FakeDocument.h"
#include "support/TempFolder.h"

namespace {

constexpr EditRate kNTSC{2997, 100};
constexpr int kClip = 360, kDissolve = 30, kClips = 5;
constexpr int kFrames = kClip * kClips;  // 1800
constexpr double kFps = 30000.0 / 1001.0;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// An input of `frames` source frames from `from` on: ffmpeg seeks to it and
// decodes those frames alone (every DV frame stands alone), as the renderer
// reads only the frames it shows, on one thread (an input's options hold for
// that input alone: without its own -threads 1 its decoder would take slice
// threads on every processor).
std::string Input(const std::string& path, int from, int frames) {
  std::ostringstream f;
  f.precision(6);
  f << std::fixed << "-threads 1 ";
  if (from > 0) f << "-ss " << (from - 0.25) / kFps << " ";
  f << "-t " << (frames + 0.5) / kFps << " -i '" << path << "' ";
  return f.str();
}

// The xfade chain of the whole sequence: each clip an input of its own with
// the frames that run under the dissolves at its ends.
std::string FFmpegCommand(const std::string& a, const std::string& b, const std::string& out) {
  std::ostringstream inputs, f;
  const int half = kDissolve / 2;
  for (int i = 0; i < kClips; ++i) {
    const int from = i == 0 ? 0 : kClip * i - half;
    const int to = i == kClips - 1 ? kClip * (i + 1) : kClip * (i + 1) + half;
    inputs << Input(i % 2 ? b : a, from, to - from);
    f << "[" << i << ":v]trim=end_frame=" << to - from << ",setpts=PTS-STARTPTS[s" << i << "];";
  }
  std::string last = "s0";
  int length = kClip + half;
  for (int i = 1; i < kClips; ++i) {
    const int offset = length - kDissolve;
    f << "[" << last << "][s" << i << "]xfade=transition=fade:duration=" << kDissolve / kFps
      << ":offset=" << offset / kFps << "[x" << i << "]" << (i + 1 < kClips ? ";" : "");
    last = "x" + std::to_string(i);
    length = offset + (i == kClips - 1 ? kClip + half : kClip + kDissolve);
  }
  return "ffmpeg -nostdin -y -threads 1 -filter_threads 1 -filter_complex_threads 1 " +
         inputs.str() + "-filter_complex '" + f.str() + "' -map '[" + last +
         "]' -c:v dvvideo -threads 1 -pix_fmt yuv411p -f mov '" + out + "'";
}

// The first dissolve alone: the frames of each side under it, cross-faded.
std::string FFmpegDissolveCommand(const std::string& a, const std::string& b,
                                  const std::string& out) {
  const int from = kClip - kDissolve / 2;
  const std::string trim = ":v]trim=end_frame=" + std::to_string(kDissolve) + ",setpts=PTS-STARTPTS";
  return "ffmpeg -nostdin -y -threads 1 -filter_threads 1 -filter_complex_threads 1 " +
         Input(a, from, kDissolve) + Input(b, from, kDissolve) + "-filter_complex '[0" + trim +
         "[p];[1" + trim + "[q];[p][q]xfade=transition=fade:duration=" +
         std::to_string(kDissolve / kFps - 0.001) +
         ":offset=0[x]' -map '[x]' -c:v dvvideo -threads 1 -pix_fmt yuv411p -f mov '" + out + "'";
}

struct Sequence {
  testsupport::FakeDocument doc{"/tmp/bench.mtq"};
  NLNInputFilter root;
  media::MovieLayerService layer;
  media::MediaEngineService engine;
  std::unique_ptr<NLMediaObject> media[2];

  Sequence(const std::string& a, const std::string& b) {
    doc.top = &root;
    SetCurrentDocument(&doc);
    SetMovieLayer(&layer);
    SetMediaEngine(&engine);
    const std::string paths[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
      FSSpec spec;
      PathToFSSpec(paths[i], &spec);
      media[i] = std::make_unique<NLMediaObject>();
      media[i]->AddTrackForComponent(new NLFillerClip, true, 1);
      media[i]->SetDescriptor(
          std::make_unique<NLQuickTimeDescriptor>(std::make_unique<NLQTMovie>(spec, false)));
    }
    auto track = std::make_unique<NLMediaTrack>(nullptr, kNTSC, "V");
    track->SetType(1);
    for (int i = 0; i < kClips; ++i) {
      auto clip = std::make_unique<NLSourceClip>(kNTSC, "Clip", kClip, kClip * i,
                                                 media[i % 2].get(), 1);
      clip->SetType(1);
      track->AppendComponent(std::move(clip));
    }
    for (int i = 1; i < kClips; ++i) {
      auto d = std::make_unique<NLQTTransition>(nullptr, "Cross Dissolve", 1, FOUR_CHAR("dslv"),
                                                kDissolve, nullptr, nullptr);
      d->SetEditRate(kNTSC);
      track->InsertComponentAt(std::move(d), 2 * i);
    }
    track->UpdatePositions();
    const int32_t length = track->GetLength().count;
    root.AddTrack(std::make_unique<NLSuperTrack>(nullptr, track.release(), 1));
    root.SetEditRate(kNTSC);
    root.SetLengthCount(length);
  }
  ~Sequence() {
    doc.top = nullptr;
    ResetModelServices();
    SetCurrentDocument(nullptr);
  }
  // Renders [start, start + length); the renderer's counts of frames.
  double Render(const std::string& out, int32_t start, int32_t length, long* passed,
                long* encoded) {
    unlink(out.c_str());
    NLQTRenderer renderer;
    NLCompositionRenderTarget target(root, renderer, 720, 480);
    const double t0 = Now();
    renderer.BeginRender(target, out, start, length,
                         kRenderNoAudio | kRenderSilent | kRenderNoNaming);
    const double t = Now() - t0;
    *passed = renderer.FramesPassedThrough();
    *encoded = renderer.FramesEncoded();
    return t;
  }
};

// Every thread of the program held to the processors of the set.
void HoldTo(const cpu_set_t& set) {
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* e = readdir(tasks))
      if (e->d_name[0] != '.') sched_setaffinity(pid_t(std::atoi(e->d_name)), sizeof set, &set);
    closedir(tasks);
  }
}

// f run with the program held to the first `cores` processors it may use;
// -1 when it may use fewer.
double OnCores(int cores, const std::function<double()>& f) {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return -1;
  cpu_set_t some;
  CPU_ZERO(&some);
  int n = 0;
  for (int c = 0; c < CPU_SETSIZE && n < cores; ++c)
    if (CPU_ISSET(c, &allowed)) {
      CPU_SET(c, &some);
      ++n;
    }
  if (n < cores) return -1;
  HoldTo(some);
  const double t = f();
  HoldTo(allowed);
  return t;
}

// Seconds ffmpeg takes to do the work of a command and make its output
// durable; negative when it failed. Its own count of the work (-benchmark's
// real time: opening the inputs to closing the output) leaves out the
// program's start, the loading of its libraries, which our side does not
// pay in a render either and which would outweigh the frames of a single
// dissolve.
double RunDurably(const std::string& command, const std::string& out) {
  FILE* p = popen((command + " -benchmark 2>&1").c_str(), "r");
  if (!p) return -1;
  double work = -1;
  char line[512];
  while (std::fgets(line, sizeof line, p))
    if (const char* r = std::strstr(line, "rtime=")) work = std::atof(r + 6);
  if (pclose(p) != 0 || work < 0) {
    std::fprintf(stderr, "ffmpeg failed: %s\n", command.c_str());
    return -1;
  }
  const double t0 = Now();
  const int fd = open(out.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const bool synced = fsync(fd) == 0;
  close(fd);
  return synced ? work + (Now() - t0) : -1;
}

struct Spread {
  double min = 0, median = 0, max = 0;
};

Spread SpreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? Spread{} : Spread{v.front(), v[v.size() / 2], v.back()};
}

constexpr int kRuns = 5;

// kRuns pairs of `ours` and `theirs`, taking turns, each held to `cores`
// processors (0: all it may use); the spreads of our time, theirs and the
// ratio.
struct Pairs {
  Spread ours, theirs, ratio;
};
Pairs Interleaved(int cores, const std::function<double()>& ours,
                  const std::function<double()>& theirs) {
  std::vector<double> o, t, r;
  for (int i = 0; i < kRuns; ++i) {
    const double a = cores > 0 ? OnCores(cores, ours) : ours();
    const double b = cores > 0 ? OnCores(cores, theirs) : theirs();
    if (a <= 0 || b <= 0) return {};
    o.push_back(a);
    t.push_back(b);
    r.push_back(a / b);
  }
  return {SpreadOf(o), SpreadOf(t), SpreadOf(r)};
}

void Print(const char* what, const char* unit, double scale, const Pairs& p, const char* goal) {
  std::printf("%s: ours %.2f %s (%.2f-%.2f), ffmpeg %.2f %s (%.2f-%.2f), ratio %.3f (%.3f-%.3f) %s\n",
              what, p.ours.median * scale, unit, p.ours.min * scale, p.ours.max * scale,
              p.theirs.median * scale, unit, p.theirs.min * scale, p.theirs.max * scale,
              p.ratio.median, p.ratio.min, p.ratio.max, goal);
}

}  // namespace

namespace {

// The two sources in `folder`, made by ffmpeg when missing; false when it
// cannot make them.
[[maybe_unused]] bool MakeSources(const std::string& a, const std::string& b) {
  for (const auto& [path, source] : {std::pair{a, "testsrc2"}, std::pair{b, "mandelbrot"}})
    if (access(path.c_str(), R_OK) != 0 &&
        !Run("ffmpeg -nostdin -y -f lavfi -i " + std::string(source) +
             "=size=720x480:rate=30000/1001 -frames:v 2100 -c:v dvvideo -pix_fmt yuv411p "
             "-f mov '" + path + "'"))
      return false;
  return true;
}

}  // namespace
