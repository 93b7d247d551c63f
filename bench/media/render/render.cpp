// The renderer against the ffmpeg program on the same sequence: two NTSC DV
// sources of 70 seconds, five clips of twelve seconds taking turns, and a
// cross dissolve of one second (30 frames) at each of the four edits, 1800
// frames in all, rendered into a DV movie. ffmpeg (one thread for decoding,
// filtering and encoding) seeks to each clip's frames and decodes those
// alone, cross-fades with xfade and encodes dvvideo for every frame; the
// renderer passes the cut frames through and draws and encodes the dissolve
// frames alone. Both make their file durable before they count as done (the
// renderer writes its frames with direct transfers and syncs the file;
// ffmpeg's file is synced when it ends; its time is its own count of the
// work, without the program's start), and both are held to the same
// processors: the whole program to one processor against ffmpeg on that
// processor, and to every processor it may use against ffmpeg on those.
// Runs of the two take turns.
//
// Reported, min/median/max of kRuns pairs: the whole render (goal: at most
// 0.3 of ffmpeg's time) and one dissolve alone, per frame, against ffmpeg
// decoding only the frames of that dissolve (goal: at most 1.0), on one
// processor and on all; the frames the renderer passed through and
// encoded; and the machine's load average.
#include "RenderBenchParts.h"
#include "support/TestPaths.h"

int main(int argc, char** argv) {
  // --ours whole|dissolve [runs]: our side alone, for a profiler.
  const std::string oursOnly = argc >= 3 && std::string(argv[1]) == "--ours" ? argv[2] : "";
  const int oursRuns = argc >= 4 ? std::max(1, std::atoi(argv[3])) : 1;
  const testsupport::TempFolder scratch("render-bench", "/tmp");
  if (!scratch.ok()) return 1;
  const std::string& folder = scratch.path();
  // MQ_RENDER_BENCH_SOURCES names a folder whose sources are kept between
  // runs (made there when missing).
  const char* kept = std::getenv("MQ_RENDER_BENCH_SOURCES");
  const std::string sources = kept && *kept ? kept : folder;
  const std::string a = sources + "/A.mov", b = sources + "/B.mov";
  if (!MakeSources(a, b)) {
    std::fprintf(stderr, "ffmpeg could not make the sources\n");
    return 1;
  }
  movie::RegisterDVCodecComponents();
  movie::RegisterCodecFrameDecoders();
  if (movie::RegisterHostEffects(testsupport::AppDir()) != 12) {
    std::fprintf(stderr, "the effect modules are not in %s\n", testsupport::AppDir());
    return 1;
  }
  const std::string wholeCommand = FFmpegCommand(a, b, folder + "/theirs.mov");
  const std::string one = FFmpegDissolveCommand(a, b, folder + "/theirs-d.mov");
  long passed = 0, encoded = 0;
  Sequence sequence(a, b);
  const int32_t length = sequence.root.GetLengthCount();
  const auto whole = [&] { return sequence.Render(folder + "/ours.mov", 0, length, &passed, &encoded); };
  const auto dissolve = [&] {
    return sequence.Render(folder + "/ours-d.mov", kClip - kDissolve / 2, kDissolve, &passed,
                           &encoded);
  };
  if (!oursOnly.empty()) {
    for (int i = 0; i < oursRuns; ++i) {
      const double t = oursOnly == "dissolve" ? dissolve() : whole();
      std::printf("ours (%s): %.3f s, %ld passed through, %ld encoded\n", oursOnly.c_str(), t,
                  passed, encoded);
    }
    return 0;
  }
  const auto theirsWhole = [&] { return RunDurably(wholeCommand, folder + "/theirs.mov"); };
  const auto theirsDissolve = [&] { return RunDurably(one, folder + "/theirs-d.mov"); };
  for (int cores : {1, 0}) {
    const char* on = cores ? "one processor" : "every processor";
    const Pairs w = Interleaved(cores, whole, theirsWhole);
    std::printf("on %s, %d frames (%ld passed through, %ld encoded):\n", on, length, passed,
                encoded);
    if (w.ratio.median <= 0) {
      std::fprintf(stderr, "a render failed\n");
      return 1;
    }
    Print("  whole render", "s", 1, w, "(goal <= 0.3)");
    std::printf("  %.1f x real time\n", length / kFps / w.ours.median);
    const Pairs d = Interleaved(cores, dissolve, theirsDissolve);
    Print("  dissolve frames", "ms a frame", 1000.0 / kDissolve, d, "(goal <= 1.0)");
  }
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3) std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  return 0;
}
