// The program monitor's path against real time and against ffmpeg, on
// NTSC DV sources with 48 kHz stereo sound (made by ffmpeg here). Measured
// in wall time (ffmpeg on one thread; the frames we draw are decoded whole
// on the drawing thread too):
// - playback: a programme of 600 frames with its sound tracks: on V1 a clip
//   of A, a cut to B and a dissolve back to A; on A1 the sound of the same
//   clips, cut where the pictures change; on A2 the sound of B under all of
//   it. Every frame decoded, composited and drawn at half size (or whole:
//   `monitor_bench playback 720`) into an off-screen target of 32-bit pixels
//   through the movie controller, with the sound of each frame mixed as it
//   plays, as a multiple of real time (goal: at least 4), against ffmpeg
//   decoding the frames shown (both clips' through the dissolve), scaling
//   them to the same size, blending the dissolve and converting to bgra,
//   and decoding and mixing the same sound to 48 kHz 16-bit stereo, its own
//   count of the work (without its start); five runs of each taking turns,
//   min, median and max of the ratio (goal: at most 1.0); and the ratio of
//   processor time (every thread's);
// the better of three runs, on a sequence of pictures alone (on V1 clips of
// ten seconds from A and B taking turns with a dissolve at each edit, on V2
// a clip of B over the first half):
// - export: one minute as a DV stream against ffmpeg decoding and encoding
//   dvvideo for the same frames (goal: ratio at most 1.0), and against
//   ffmpeg copying the same number of stored frames (both copy);
// - scrubbing: a slider move to a far frame until that frame is drawn,
//   each of 1,000 moves timed: min, median, p99 and max (goal: the worst
//   under 50 ms); then the machine's load average.
// `monitor_bench playback` measures the playback alone (to profile it);
// `monitor_bench export` the DV stream export alone, five runs taking turns
// with ffmpeg's stream copy (plain, and with its file synced, as ours is
// before it takes its name): min, median and max of each ratio, wall and
// processor time; `monitor_bench export --ours <runs>` our export alone.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "media/MediaEngineService.h"
#include "media/MovieLayerService.h"
#include "media/movie/NLCompositionMovie.h"
#include "media/movie/NLQTMovie.h"
#include "model/ModelServices.h"
#include "model/NLClip.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLMediaObject.h"
#include "model/NLMediaTrack.h"
#include "model/NLNInputFilter.h"
#include "model/NLSuperTrack.h"
#include "model/NLTransition.h"
#include "monitor/MovieExport.h"
#include "monitor/MoviePlayback.h"
#include "movie/DVCodecComponents.h"
#include "movie/ImageCompression.h"
#include "support/FakeDocument.h"
#include "support/MakeMedia.h"
#include "support/TempFolder.h"

namespace {

constexpr EditRate kNTSC{2997, 100};
constexpr int kClip = 300, kClips = 6, kDissolve = 30, kOver = 900;
constexpr double kFps = 30000.0 / 1001.0;
// The programme played: V1 A[0, 200) | cut | B[0, 200) | dissolve |
// A[300, 500), the dissolve of 30 frames centred on its cut (B's frames
// [185, 215) into A's [285, 315)); A1 the sound of the same clips, cut where
// they meet; A2 the sound of B[400, 1000).
constexpr int kFirst = 200, kSecond = 200, kThirdIn = 300, kThird = 200, kUnderIn = 400;
constexpr int kPlayFrames = kFirst + kSecond + kThird;

// Processor time of this process so far, every thread's (the decoder's
// slice threads too), user and system.
double ProcessSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
template <class F>
double Best(F f) {
  double best = 1e30;
  for (int i = 0; i < 3; ++i) best = std::min(best, f());
  return best;
}

struct NullTarget final : movie::PlaybackTarget {
  void DrawFrame(MovieTime, const movie::PlaybackImage* image) override {
    if (image) sum += image->pixels[image->pixels.size() / 2];
  }
  uint64_t sum = 0;
};

// Counts the sound handed out, and the sample frames of it not silent.
struct CountingSound final : movie::PlaybackSoundOut {
  void Queue(const int16_t* samples, size_t count, int32_t) override {
    frames += count;
    for (size_t i = 0; i < count; ++i) heard += (samples[2 * i] | samples[2 * i + 1]) != 0;
  }
  void Flush() override {}
  uint64_t frames = 0;
  uint64_t heard = 0;
};

// This thread's time on a processor and waiting in the run queue for one,
// in seconds (the kernel's scheduler statistics); what is left of the wall
// time it spent blocked or asleep.
struct ThreadSched {
  double onCpu = 0, runQueue = 0;
};
ThreadSched ThisThreadSched() {
  ThreadSched t;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", static_cast<int>(gettid()));
  if (FILE* f = std::fopen(path, "r")) {
    unsigned long long run = 0, wait = 0;
    if (std::fscanf(f, "%llu %llu", &run, &wait) == 2) t = {double(run) * 1e-9, double(wait) * 1e-9};
    std::fclose(f);
  }
  return t;
}

double ChildSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

void PrintRatios(const char* what, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::printf("%s: %.3f (%.3f-%.3f)\n", what, v[v.size() / 2], v.front(), v.back());
}

// The DV stream export of `frames` frames against ffmpeg copying as many
// stored frames of the source into a DV stream, five runs of each taking
// turns; ours syncs its file before it takes its name, so ffmpeg's copy is
// timed plain and with a sync of its file.
bool ExportAgainstCopy(Movie m, int frames, const std::string& source, const std::string& folder) {
  ExportSettings dv;
  dv.kind = ExportKind::DVStream;
  const std::string copy = "ffmpeg -nostdin -y -threads 1 -stream_loop 1 -i '" + source + "' -frames:v " +
                           std::to_string(frames) + " -map 0:v -c:v copy -f dv '" + folder + "/copied.dv'";
  std::vector<double> wall, cpu, wallSynced, cpuSynced;
  for (int run = 0; run < 5; ++run) {
    const double t0 = Now(), c0 = ProcessSeconds();
    ExportResult r = ExportMovie(m, 0, frames * 100, 100, folder + "/ours.dv", dv);
    const double ours = Now() - t0, oursCpu = ProcessSeconds() - c0;
    if (!r.ok()) {
      std::fprintf(stderr, "export failed: %s\n", ExportStepName(r.failedStep));
      return false;
    }
    const double t1 = Now(), k1 = ChildSeconds();
    if (!Run(copy)) return false;
    const double copied = Now() - t1, copiedCpu = ChildSeconds() - k1;
    const double t2 = Now(), k2 = ChildSeconds();
    if (!Run(copy + " && sync '" + folder + "/copied.dv'")) return false;
    const double synced = Now() - t2, syncedCpu = ChildSeconds() - k2;
    wall.push_back(ours / copied);
    cpu.push_back(oursCpu / copiedCpu);
    wallSynced.push_back(ours / synced);
    cpuSynced.push_back(oursCpu / syncedCpu);
    std::printf("run %d: ours %.3f s (cpu %.3f), copy %.3f s (cpu %.3f), copy synced %.3f s\n", run, ours, oursCpu,
                copied, copiedCpu, synced);
  }
  std::printf("DV stream export of %d frames over ffmpeg's stream copy, median (min-max), goal <= 1.0:\n", frames);
  PrintRatios("  wall", wall);
  PrintRatios("  cpu", cpu);
  PrintRatios("  wall, copy synced", wallSynced);
  PrintRatios("  cpu, copy synced", cpuSynced);
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3) std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool playbackOnly = argc > 1 && std::strcmp(argv[1], "playback") == 0;
  const bool exportOnly = argc > 1 && std::strcmp(argv[1], "export") == 0;
  const testsupport::TempFolder scratch("monitor-bench", "/tmp");
  if (!scratch.ok()) return 1;
  const std::string& folder = scratch.path();
  const std::string a = folder + "/A.mov", b = folder + "/B.mov";
  for (const auto& [path, source] : {std::pair{a, "testsrc2"}, std::pair{b, "mandelbrot"}})
    if (!testsupport::MakeMedia(path, testsupport::DVMovie().Picture(source).Frames(1100).Sound(48000, 2).Format("mov"))) {
      std::fprintf(stderr, "ffmpeg could not make the sources\n");
      return 1;
    }
  movie::RegisterDVCodecComponents();
  movie::RegisterCodecFrameDecoders();
  const bool wholeSize = playbackOnly && argc > 2 && std::strcmp(argv[2], "720") == 0;
  const int playWidth = wholeSize ? 720 : 360, playHeight = wholeSize ? 480 : 240;

  testsupport::FakeDocument doc{"/tmp/monitor-bench.mtq"};
  NLNInputFilter root;
  doc.top = &root;
  SetCurrentDocument(&doc);
  media::MovieLayerService layer;
  media::MediaEngineService engine;
  SetMovieLayer(&layer);
  SetMediaEngine(&engine);
  std::unique_ptr<NLMediaObject> media[2];
  const std::string paths[2] = {a, b};
  for (int i = 0; i < 2; ++i) {
    FSSpec spec;
    PathToFSSpec(paths[i], &spec);
    media[i] = std::make_unique<NLMediaObject>();
    media[i]->AddTrackForComponent(new NLFillerClip, true, 1);
    media[i]->AddTrackForComponent(new NLFillerClip, true, 2);
    media[i]->SetDescriptor(std::make_unique<NLQuickTimeDescriptor>(std::make_unique<NLQTMovie>(spec, false)));
  }
  auto v1 = std::make_unique<NLMediaTrack>(nullptr, kNTSC, "V1");
  v1->SetType(1);
  for (int i = 0; i < kClips; ++i) {
    if (i > 0) {
      auto t = std::make_unique<NLTransition>();
      t->SetEditRate(kNTSC);
      t->SetLengthCount(kDissolve);
      t->SetCutPoint(kDissolve / 2);
      v1->AppendComponent(std::move(t));
    }
    auto clip = std::make_unique<NLSourceClip>(kNTSC, "Clip", kClip, (i / 2) * kClip % 700, media[i % 2].get(), 1);
    clip->SetType(1);
    v1->AppendComponent(std::move(clip));
  }
  v1->UpdatePositions();
  auto v2 = std::make_unique<NLMediaTrack>(nullptr, kNTSC, "V2");
  v2->SetType(1);
  auto over = std::make_unique<NLSourceClip>(kNTSC, "Over", kOver, 0, media[1].get(), 1);
  over->SetType(1);
  v2->AppendComponent(std::move(over));
  v2->UpdatePositions();
  root.AddTrack(std::make_unique<NLSuperTrack>(nullptr, v1.release(), 1));
  root.AddTrack(std::make_unique<NLSuperTrack>(nullptr, v2.release(), 1));
  root.SetEditRate(kNTSC);
  const int32_t frames = root.GetLengthCount();
  std::printf("sequence: %d frames\n", frames);

  // The programme played, with its sound tracks.
  NLNInputFilter played;
  {
    const auto clip = [&](int source, int32_t in, int32_t length, uint16_t type) {
      auto c = std::make_unique<NLSourceClip>(kNTSC, "Clip", length, in, media[source].get(), 1);
      c->SetType(type);
      return c;
    };
    const auto row = [&](uint16_t type, const char* name) {
      auto track = std::make_unique<NLMediaTrack>(nullptr, kNTSC, name);
      track->SetType(type);
      return track;
    };
    auto pictures = row(1, "V1");
    pictures->AppendComponent(clip(0, 0, kFirst, 1));
    pictures->AppendComponent(clip(1, 0, kSecond, 1));
    auto dissolve = std::make_unique<NLTransition>();
    dissolve->SetEditRate(kNTSC);
    dissolve->SetLengthCount(kDissolve);
    dissolve->SetCutPoint(kDissolve / 2);
    pictures->AppendComponent(std::move(dissolve));
    pictures->AppendComponent(clip(0, kThirdIn, kThird, 1));
    pictures->UpdatePositions();
    auto clipsSound = row(2, "A1");
    clipsSound->AppendComponent(clip(0, 0, kFirst, 2));
    clipsSound->AppendComponent(clip(1, 0, kSecond, 2));
    clipsSound->AppendComponent(clip(0, kThirdIn, kThird, 2));
    clipsSound->UpdatePositions();
    auto under = row(2, "A2");
    under->AppendComponent(clip(1, kUnderIn, kPlayFrames, 2));
    under->UpdatePositions();
    played.AddTrack(std::make_unique<NLSuperTrack>(nullptr, pictures.release(), 1));
    played.AddTrack(std::make_unique<NLSuperTrack>(nullptr, clipsSound.release(), 2));
    played.AddTrack(std::make_unique<NLSuperTrack>(nullptr, under.release(), 2));
    played.SetEditRate(kNTSC);
    played.SetLengthCount(kPlayFrames);
  }
  if (played.GetLengthCount() != kPlayFrames) {
    std::fprintf(stderr, "the programme played is %d frames, not %d\n", played.GetLengthCount(), kPlayFrames);
    return 1;
  }

  NLCompositionMovie program(&root, 360, 240, 2997, 48000);
  Movie m = program.GetMovie();

  // Playback of the programme with its sound.
  NLCompositionMovie programme(&played, playWidth, playHeight, 2997, 48000);
  // ffmpeg's own count of its work (-benchmark's rtime: opening the inputs
  // to closing the output), as our side's leaves out the program's start.
  // Each clip is an input of its own, read from its in point for its
  // length, so ffmpeg decodes the frames shown and the sound heard and no
  // more: the clips' pictures scaled to the size shown, joined at the cut,
  // blended through the dissolve and converted to bgra; A1's pieces joined
  // and mixed with A2's into 48 kHz 16-bit stereo.
  const auto seconds = [](int frames) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", frames / kFps);
    return std::string(text);
  };
  const std::string size = std::to_string(playWidth) + ":" + std::to_string(playHeight);
  // An input's options hold for that input alone: each is given its one
  // decoding thread (the other command leaves the decoders their slice
  // threads on every processor, for the record).
  const auto ffmpegPlaying = [&](const std::string& eachInput) {
    const std::string o = eachInput.empty() ? std::string() : " " + eachInput;
    return "ffmpeg -nostdin -threads 1 -filter_threads 1 -filter_complex_threads 1" + o +
      " -t " + seconds(kFirst) + " -i '" + a + "'" + o + " -t " + seconds(kSecond + kDissolve / 2) + " -i '" + b +
      "'" + o + " -ss " + seconds(kThirdIn - kDissolve / 2) + " -t " + seconds(kThird + kDissolve / 2) + " -i '" + a +
      "'" + o + " -ss " + seconds(kUnderIn) + " -t " + seconds(kPlayFrames) + " -i '" + b + "' -filter_complex \"" +
      "[0:v]scale=" + size + "[v0];[1:v]scale=" + size + "[v1];[2:v]scale=" + size + "[v2];" +
      "[v0][v1]concat=n=2:v=1:a=0,settb=1/30000[v01];[v01][v2]xfade=transition=fade:duration=" + seconds(kDissolve) +
      ":offset=" + seconds(kFirst + kSecond - kDissolve / 2) + ",format=bgra[v];" +
      "[1:a]atrim=end=" + seconds(kSecond) + "[a1];[2:a]atrim=start=" + seconds(kDissolve / 2) +
      ",asetpts=PTS-STARTPTS[a2];[0:a][a1][a2]concat=n=3:v=0:a=1[clips];" +
      "[clips][3:a]amix=inputs=2:normalize=0,aformat=sample_fmts=s16:sample_rates=48000:channel_layouts=stereo[a]"
      "\" -map '[v]' -map '[a]' -f null - -benchmark 2>&1";
  };
  const std::string theirsCommand = ffmpegPlaying("-threads 1");
  const std::string threadedCommand = ffmpegPlaying("");
  double theirsCpu = -1;  // ffmpeg's utime + stime of the last run
  int theirsFrames = -1;  // the pictures it made in the last run
  const auto theirsPlayOnce = [&](const std::string& command) -> double {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    double work = -1;
    char line[1024];
    while (std::fgets(line, sizeof line, p)) {
      if (const char* r = std::strstr(line, "rtime=")) work = std::atof(r + 6);
      const char* u = std::strstr(line, "utime=");
      const char* st = std::strstr(line, "stime=");
      if (u && st) theirsCpu = std::atof(u + 6) + std::atof(st + 6);
      // The progress line ends in a carriage return; the last one counts.
      for (const char* f = std::strstr(line, "frame="); f; f = std::strstr(f + 6, "frame="))
        theirsFrames = std::atoi(f + 6);
    }
    return pclose(p) == 0 ? work : -1;
  };
  std::vector<double> oursPlay, theirsPlay, playRatio, cpuRatio, threadedRatio, threadedCpuRatio;
  if (!exportOnly) {
    movie::MoviePlaybackSource source(programme.GetMovie(), playWidth, playHeight, 100);
    NullTarget target;
    CountingSound sound;
    sys::SimClock clock(0);
    movie::MovieController controller(source, &target, &sound, &clock, movie::MovieController::Threading::Inline);
    for (int run = 0; run < 5; ++run) {
      controller.GoToTime(0);
      controller.Play(1);
      const uint64_t start = clock.Now();
      const uint64_t drawn = controller.DrawnFrames();
      const ThreadSched s0 = ThisThreadSched();
      const double t0 = Now(), c0 = ProcessSeconds();
      for (int f = 0; f < kPlayFrames; ++f) {
        // The idle call at the first millisecond of frame f: each frame is
        // due once, none passed over.
        clock.Advance(start + (uint64_t(f) * 100000 + 2996) / 2997 - clock.Now());
        controller.Idle();
      }
      const double t = Now() - t0, cpu = ProcessSeconds() - c0;
      const ThreadSched s1 = ThisThreadSched();
      controller.Stop();
      if (controller.DrawnFrames() - drawn != uint64_t(kPlayFrames)) {
        std::fprintf(stderr, "playback drew %llu frames, not %d\n",
                     static_cast<unsigned long long>(controller.DrawnFrames() - drawn), kPlayFrames);
        return 1;
      }
      const double threaded = theirsPlayOnce(threadedCommand);
      const double threadedCpu = theirsCpu;
      const double theirs = theirsPlayOnce(theirsCommand);
      if (theirs <= 0 || threaded <= 0) {
        std::fprintf(stderr, "ffmpeg failed to play the programme:\n%s\n", theirsCommand.c_str());
        return 1;
      }
      const double onCpu = s1.onCpu - s0.onCpu, queued = s1.runQueue - s0.runQueue;
      std::printf("run %d: ours %.3f s (cpu %.3f; the playing thread on a processor %.3f, waiting for one %.3f, "
                  "blocked %.3f), ffmpeg %.3f s (cpu %.3f), ffmpeg with its decoders' slice threads %.3f s (cpu %.3f)\n",
                  run, t, cpu, onCpu, queued, std::max(0.0, t - onCpu - queued), theirs, theirsCpu, threaded,
                  threadedCpu);
      threadedRatio.push_back(t / threaded);
      if (threadedCpu > 0) threadedCpuRatio.push_back(cpu / threadedCpu);
      oursPlay.push_back(t);
      theirsPlay.push_back(theirs);
      playRatio.push_back(t / theirs);
      if (theirsCpu > 0) cpuRatio.push_back(cpu / theirsCpu);
    }
    std::printf("playback at %dx%d: %d frames drawn (and one to start each run), %llu dropped, %llu sample frames of sound (%llu not silent); "
                "ffmpeg made %d frames\n",
                playWidth, playHeight, static_cast<int>(controller.DrawnFrames()),
                static_cast<unsigned long long>(controller.DroppedFrames()),
                static_cast<unsigned long long>(sound.frames), static_cast<unsigned long long>(sound.heard),
                theirsFrames);
  }
  if (exportOnly && argc > 3 && std::strcmp(argv[2], "--ours") == 0) {
    // Our side alone, for a profiler: `monitor_bench export --ours <runs>`.
    ExportSettings dv;
    dv.kind = ExportKind::DVStream;
    bool ok = true;
    for (int run = 0; ok && run < std::max(1, std::atoi(argv[3])); ++run) {
      const double t0 = Now(), c0 = ProcessSeconds();
      ok = ExportMovie(m, 0, std::min(frames, 1800) * 100, 100, folder + "/ours.dv", dv).ok();
      std::printf("ours %.3f s (cpu %.3f)\n", Now() - t0, ProcessSeconds() - c0);
    }
    doc.top = nullptr;
    ResetModelServices();
    SetCurrentDocument(nullptr);
    return ok ? 0 : 1;
  }
  if (exportOnly) {
    const bool ok = ExportAgainstCopy(m, std::min(frames, 1800), a, folder);
    doc.top = nullptr;
    ResetModelServices();
    SetCurrentDocument(nullptr);
    return ok ? 0 : 1;
  }
  std::sort(oursPlay.begin(), oursPlay.end());
  std::sort(theirsPlay.begin(), theirsPlay.end());
  std::sort(playRatio.begin(), playRatio.end());
  const double realTime = kPlayFrames / kFps;
  std::printf("playback of %d frames with sound: ours %.3f s (%.3f-%.3f), %.2fx real time (goal >= 4); ffmpeg "
              "decode+scale+dissolve to bgra and sound decode+mix %.3f s (%.3f-%.3f); ratio %.2f (%.2f-%.2f) "
              "(goal <= 1.0)\n",
              kPlayFrames, oursPlay[2], oursPlay[0], oursPlay[4], realTime / oursPlay[2], theirsPlay[2],
              theirsPlay[0], theirsPlay[4], playRatio[2], playRatio[0], playRatio[4]);
  if (cpuRatio.size() == 5) {
    std::sort(cpuRatio.begin(), cpuRatio.end());
    std::printf("playback processor time (every thread) over ffmpeg's: %.2f (%.2f-%.2f)\n", cpuRatio[2], cpuRatio[0],
                cpuRatio[4]);
  }
  if (threadedRatio.size() == 5 && threadedCpuRatio.size() == 5) {
    std::sort(threadedRatio.begin(), threadedRatio.end());
    std::sort(threadedCpuRatio.begin(), threadedCpuRatio.end());
    std::printf("for the record, over ffmpeg decoding in slices on every processor: wall %.2f (%.2f-%.2f), "
                "processor time %.2f (%.2f-%.2f)\n",
                threadedRatio[2], threadedRatio[0], threadedRatio[4], threadedCpuRatio[2], threadedCpuRatio[0],
                threadedCpuRatio[4]);
  }

  const auto finish = [&] {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3) std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    doc.top = nullptr;
    ResetModelServices();
    SetCurrentDocument(nullptr);
    return 0;
  };
  if (playbackOnly) return finish();

  // Export of one minute as a DV stream.
  const int kExportFrames = std::min(frames, 1800);
  ExportSettings dv;
  dv.kind = ExportKind::DVStream;
  const double ours = Best([&] {
    const double t0 = Now();
    ExportResult r = ExportMovie(m, 0, kExportFrames * 100, 100, folder + "/ours.dv", dv);
    if (!r.ok()) std::fprintf(stderr, "export failed: %s\n", ExportStepName(r.failedStep));
    return Now() - t0;
  });
  const double theirs = Best([&] {
    const double t0 = Now();
    Run("ffmpeg -nostdin -y -threads 1 -filter_threads 1 -stream_loop 1 -i '" + a + "' -frames:v " +
        std::to_string(kExportFrames) + " -map 0:v -c:v dvvideo -threads 1 -pix_fmt yuv411p -f dv '" + folder + "/theirs.dv'");
    return Now() - t0;
  });
  std::printf("DV stream export of %d frames: ours %.3f s, ffmpeg %.3f s, ratio %.2f (goal <= 1.0)\n",
              kExportFrames, ours, theirs, ours / theirs);
  // The fair baseline for frames that pass through: ffmpeg copying the same
  // number of stored frames into a DV stream, no decode, no encode.
  const double copied = Best([&] {
    const double t0 = Now();
    Run("ffmpeg -nostdin -y -threads 1 -stream_loop 1 -i '" + a + "' -frames:v " + std::to_string(kExportFrames) +
        " -map 0:v -c:v copy -f dv '" + folder + "/copied.dv'");
    return Now() - t0;
  });
  std::printf("DV stream export against ffmpeg's stream copy: ffmpeg %.3f s, ratio %.2f\n", copied, ours / copied);

  // Scrubbing: a move to a far frame until it is drawn, each move timed;
  // the goal is on the worst of 1,000 moves.
  {
    movie::MoviePlaybackSource source(m, 360, 240, 100);
    NullTarget target;
    movie::MovieController controller(source, &target, nullptr, nullptr, movie::MovieController::Threading::Inline);
    std::mt19937 random(7);
    const int kMoves = 1000;
    std::vector<double> moves;
    moves.reserve(kMoves);
    for (int i = 0; i < kMoves; ++i) {
      const double t0 = Now();
      controller.GoToTime(static_cast<MovieTime>(random() % frames) * 100);
      moves.push_back((Now() - t0) * 1000);
    }
    std::sort(moves.begin(), moves.end());
    const long over = std::count_if(moves.begin(), moves.end(), [](double ms) { return ms >= 50; });
    std::printf("scrubbing, %d moves, ms from a move to its frame drawn: min %.2f median %.2f p99 %.2f "
                "max %.2f (goal: max < 50); %ld moves at 50 ms or more\n",
                kMoves, moves.front(), moves[moves.size() / 2], moves[moves.size() * 99 / 100], moves.back(), over);
  }
  return finish();
}
