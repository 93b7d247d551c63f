// The renderer against the ffmpeg program on the same sequence: two NTSC DV
// sources of 70 seconds, clips of ten seconds taking turns, and a cross
// dissolve of two seconds (60 frames) at each of the five edits, 1800
// frames in all, rendered into a DV movie. ffmpeg (one thread for decoding,
// filtering and encoding) decodes both sources, cross-fades with xfade and
// encodes dvvideo for every frame; the renderer passes the cut frames
// through and draws and encodes the dissolve frames alone. Measured: the
// whole render (goal: at most 0.5 of ffmpeg's time) and one dissolve alone,
// per frame (goal: at most 1.2). Wall time, the better of three runs each;
// the render speed is given as a multiple of real time, also with the whole
// program held to one and to two processors.
#include <dirent.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "media/MediaEngineService.h"
#include "media/MovieLayerService.h"
#include "media/NLQTMovie.h"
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

namespace {

constexpr EditRate kNTSC{2997, 100};
constexpr int kClip = 300, kDissolve = 60, kClips = 6;
constexpr int kFrames = kClip * kClips;  // 1800
constexpr double kFps = 30000.0 / 1001.0;

class Document : public NLModelDocument {
 public:
  std::string GetPathName() const override { return "/tmp/bench.mtq"; }
  NLLinkRegistry& GetLinkRegistry() override { return registry; }
  NLHeader* GetHeader() override { return nullptr; }
  NLNInputFilter* GetTopComposition() override { return top; }
  void CreateBlankMovie(const NLProjectPreferences&) override {}
  uint32_t GetSoundSampleRate() const override { return 48000u << 16; }
  NLLinkRegistry registry;
  NLNInputFilter* top = nullptr;
};

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The xfade chain of the whole sequence, or of one dissolve alone.
std::string FFmpegCommand(const std::string& a, const std::string& b, const std::string& out,
                          int clips, int firstClipFrames) {
  std::ostringstream f;
  const int half = kDissolve / 2;
  for (int i = 0; i < clips; ++i) {
    // Each clip with the frames that run under the dissolves at its ends.
    const int from = i == 0 ? 0 : kClip * i - half;
    const int to = i == clips - 1 ? kClip * (i + 1) : kClip * (i + 1) + half;
    f << "[" << (i % 2) << ":v]trim=start_frame=" << from << ":end_frame=" << to
      << ",setpts=PTS-STARTPTS[s" << i << "];";
  }
  std::string last = "s0";
  int length = firstClipFrames;
  for (int i = 1; i < clips; ++i) {
    const int offset = length - kDissolve;
    f << "[" << last << "][s" << i << "]xfade=transition=fade:duration=" << kDissolve / kFps
      << ":offset=" << offset / kFps << "[x" << i << "]" << (i + 1 < clips ? ";" : "");
    last = "x" + std::to_string(i);
    length = offset + (i == clips - 1 ? kClip + half : kClip + kDissolve);
  }
  return "ffmpeg -nostdin -y -threads 1 -filter_threads 1 -filter_complex_threads 1 -i '" + a +
         "' -i '" + b + "' -filter_complex '" + f.str() + "' -map '[" + last +
         "]' -c:v dvvideo -threads 1 -pix_fmt yuv411p -f mov '" + out + "'";
}

struct Sequence {
  Document doc;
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

double Best(int runs, const std::function<double()>& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) best = std::min(best, f());
  return best;
}

}  // namespace

int main() {
  char folderName[] = "/tmp/render-bench-XXXXXX";
  if (!mkdtemp(folderName)) return 1;
  const std::string folder = folderName;
  const std::string a = folder + "/A.mov", b = folder + "/B.mov";
  for (const auto& [path, source] : {std::pair{a, "testsrc2"}, std::pair{b, "mandelbrot"}})
    if (!Run("ffmpeg -nostdin -y -f lavfi -i " + std::string(source) +
             "=size=720x480:rate=30000/1001 -frames:v 2100 -c:v dvvideo -pix_fmt yuv411p "
             "-f mov '" + path + "'")) {
      std::fprintf(stderr, "ffmpeg could not make the sources\n");
      return 1;
    }
  movie::RegisterDVCodecComponents();
  movie::RegisterCodecFrameDecoders();
  if (movie::RegisterHostEffects(MQ_APP_DIR) != 12) {
    std::fprintf(stderr, "the effect modules are not in %s\n", MQ_APP_DIR);
    return 1;
  }
  long passed = 0, encoded = 0;
  double whole = 0, dissolve = 0;
  int32_t length = 0;
  {
    Sequence sequence(a, b);
    length = sequence.root.GetLengthCount();
    whole = Best(3, [&] { return sequence.Render(folder + "/ours.mov", 0, length, &passed, &encoded); });
    std::printf("ours: %d frames, %ld passed through, %ld encoded\n", length, passed, encoded);
    for (int cores : {1, 2}) {
      const double t = OnCores(cores, [&] {
        return sequence.Render(folder + "/ours-c.mov", 0, length, &passed, &encoded);
      });
      if (t > 0)
        std::printf("on %d processor%s: %.2f s, %.1f x real time\n", cores, cores > 1 ? "s" : "",
                    t, length / kFps / t);
    }
    // One dissolve alone: the 60 frames around the first edit.
    dissolve = Best(3, [&] {
      return sequence.Render(folder + "/ours-d.mov", kClip - kDissolve / 2, kDissolve, &passed,
                             &encoded);
    });
  }
  const std::string wholeCommand =
      FFmpegCommand(a, b, folder + "/theirs.mov", kClips, kClip + kDissolve / 2);
  const double theirsWhole = Best(3, [&] {
    const double t0 = Now();
    if (!Run(wholeCommand)) std::fprintf(stderr, "ffmpeg failed: %s\n", wholeCommand.c_str());
    return Now() - t0;
  });
  // One dissolve: 30 frames of each side under it, cross-faded.
  const std::string one = "ffmpeg -nostdin -y -threads 1 -filter_threads 1 "
                          "-filter_complex_threads 1 -i '" + a + "' -i '" + b +
                          "' -filter_complex '[0:v]trim=start_frame=270:end_frame=330,setpts=PTS-STARTPTS[p];"
                          "[1:v]trim=start_frame=270:end_frame=330,setpts=PTS-STARTPTS[q];"
                          "[p][q]xfade=transition=fade:duration=" + std::to_string(kDissolve / kFps - 0.001) +
                          ":offset=0[x]' -map '[x]' -c:v dvvideo -threads 1 -pix_fmt yuv411p -f mov '" +
                          folder + "/theirs-d.mov'";
  const double theirsDissolve = Best(3, [&] {
    const double t0 = Now();
    if (!Run(one)) std::fprintf(stderr, "ffmpeg failed: %s\n", one.c_str());
    return Now() - t0;
  });
  const double seconds = length / kFps;
  std::printf("whole render: ours %.2f s, ffmpeg %.2f s, ratio %.3f (goal <= 0.5); %.1f x real time\n",
              whole, theirsWhole, whole / theirsWhole, seconds / whole);
  std::printf("dissolve frames: ours %.2f ms, ffmpeg %.2f ms a frame, ratio %.3f (goal <= 1.2)\n",
              1000 * dissolve / kDissolve, 1000 * theirsDissolve / kDissolve,
              dissolve / theirsDissolve);
  Run("rm -rf '" + folder + "'");
  return 0;
}
