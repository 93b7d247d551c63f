// Saving and loading a project of 10,000 clips on 8 tracks in 500 sequences
// through the model, timed against the toolkit alone writing and reading the
// same objects and properties in the same run. The counters "save_ratio" and
// "load_ratio" are model time over toolkit time: what the model adds;
// "load_ratio_same_asks" compares with the toolkit also asking for the
// optional properties the model asks for and these clips do not have. The
// save includes what makes it safe (the file written beside the project,
// made durable, the backup kept, the rename). BM_ModelLoadScaling loads
// projects of 1,000, 10,000 and 100,000 clips, each load in a fresh process
// (a forked child of a process that has loaded nothing), so that no load
// pays for what earlier ones left behind: "us_per_clip" (median of kLoads,
// with _min and _max) should stay flat.
#include "model/ModelServices.h"
#include "model/NLClip.h"
#include "model/NLComponentBin.h"
#include "model/NLHeader.h"
#include "model/NLLinkRegistry.h"
#include "model/NLMediaTrack.h"
#include "model/NLNInputFilter.h"
#include "model/NLOMFFile.h"
#include "model/NLSuperTrack.h"
#include "model/NLTransition.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"
#include "support/FakeDocument.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sys/wait.h>
#include <time.h>
#include <vector>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Clips are dealt over the tracks in turn, so the 20 clips of a sequence leave three on each of
// tracks 0 to 3 and two on each of tracks 4 to 7 (12 + 8 = 20).
constexpr int kTracks = 8;
// Both writers divide the clip count by this as integers, so counts should be multiples of 20:
// 10,000 gives 500 sequences, while 1,010 would give 50 and build only 1,000 clips.
constexpr int kClipsPerSequence = 20;

// One document per process, made on first use; the built headers, the loads and the current
// document set in Session all refer to this same object.
testsupport::FakeDocument& Document() {
  static testsupport::FakeDocument document("/tmp/bench.mtq");
  return document;
}

// The scratch folder, removed when the benchmark ends (children leave with _exit).
const std::string& Dir() {
  static const testsupport::TempFolder folder("modelbench", std::filesystem::temp_directory_path());
  return folder.path();
}

// The static's initialiser runs once per process, so any benchmark may call this first without
// repeating the registration. It must come before a Codes is made, since that looks up the
// properties registered here.
void Session() {
  static bool begun = [] {
    omfsCompatBeginSession();
    RegisterPrivateProperties();
    SetCurrentDocument(&Document());
    return true;
  }();
  (void)begun;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Builds in memory the project that the model saves, with the layout ToolkitWrite makes by hand: a
// change to the bins, track types, clip lengths or positions here needs the same change there, or
// the ratios compare different work.
std::unique_ptr<NLHeader> BuildProject(int clips) {
  uint8_t settings[kSettingsBlockSize] = {};
  auto header = std::make_unique<NLHeader>(&Document(), settings);
  int sequences = clips / kClipsPerSequence;
  for (int s = 0; s < sequences; ++s) {
    // Sequence 0 adds no bin and goes to the one at Count() as the list stands; further bins come
    // at 50, 100 and so on, so 500 sequences call AddBin nine times.
    if (s % 50 == 0 && s > 0)
      header->GetBinList().AddBin(("Bin " + std::to_string(s / 50)).c_str(), 0);
    auto composition = std::make_unique<NLNInputFilter>();
    composition->SetName(("Sequence " + std::to_string(s)).c_str());
    NLMediaTrack* rows[kTracks];
    for (int t = 0; t < kTracks; ++t) {
      auto row = std::make_unique<NLMediaTrack>(nullptr, EditRate{30, 1}, "");
      // The raw pointer is kept because the next line hands the row over to its super track; the
      // clips are appended through it afterwards.
      rows[t] = row.get();
      composition->AddTrack(std::make_unique<NLSuperTrack>(nullptr, row.release(), t < 4 ? 1 : 2));
    }
    for (int c = 0; c < kClipsPerSequence; ++c) {
      auto clip = std::make_unique<NLSourceClip>(EditRate{30, 1}, "Clip", 90, c * 30, nullptr, 1);
      clip->SetMediaObject(nullptr);
      // Row 0 takes clips 0, 8 and 16, row 7 takes clips 7 and 15, the same deal as the stride of
      // kTracks in ToolkitWrite.
      rows[c % kTracks]->AppendComponent(std::move(clip));
    }
    header->GetBinList().AddToBin(header->GetBinList().Count(), std::move(composition));
  }
  return header;
}

// ---- the toolkit alone: the same objects and properties, by hand ----

struct Codes {
  // The property codes, looked up by name once for each ToolkitWrite or ToolkitRead rather than
  // once per object. Both make their Codes inside the timed span, so these lookups count as
  // toolkit time.
  omfProperty_t hSize, hLoc, physStart, physLength, comments, markers, link;
  omfProperty_t start, length, poster, type, flags, level, pan, sutrLevel, trakType, trakFlags,
      binName, binSelected, binComps, version, prefs, prefsSize;
  Codes() {
    hSize = GetPrivatePropertyID(nullptr, kCpntHSize);
    hLoc = GetPrivatePropertyID(nullptr, kCpntHLoc);
    physStart = GetPrivatePropertyID(nullptr, kCpntPhysStart);
    physLength = GetPrivatePropertyID(nullptr, kCpntPhysLength);
    comments = GetPrivatePropertyID(nullptr, kCpntComments);
    markers = GetPrivatePropertyID(nullptr, kCpntMarkerList);
    link = GetPrivatePropertyID(nullptr, kCpntLinkID);
    start = GetPrivatePropertyID(nullptr, kCpntStart);
    length = GetPrivatePropertyID(nullptr, kCpntLength);
    poster = GetPrivatePropertyID(nullptr, kCpntPosterTime);
    type = GetPrivatePropertyID(nullptr, kCpntType);
    flags = GetPrivatePropertyID(nullptr, kCpntCompFlags);
    level = GetPrivatePropertyID(nullptr, kSclpAudioLevel);
    pan = GetPrivatePropertyID(nullptr, kSclpAudioPan);
    sutrLevel = GetPrivatePropertyID(nullptr, kSutrAudioLevel);
    trakType = GetPrivatePropertyID(nullptr, kTrakType);
    trakFlags = GetPrivatePropertyID(nullptr, kTrakFlags);
    binName = GetPrivatePropertyID(nullptr, kCmbiName);
    binSelected = GetPrivatePropertyID(nullptr, kCmbiSelected);
    binComps = GetPrivatePropertyID(nullptr, kCmbiComps);
    version = GetPrivatePropertyID(nullptr, kPrjpFileVersion);
    prefs = GetPrivatePropertyID(nullptr, kPrjpPrefsPtr);
    prefsSize = GetPrivatePropertyID(nullptr, kPrjpPrefsPtrSize);
  }
};

// Writes what clips, rows and compositions have in common; the caller adds what belongs to one
// kind alone. The poster time is written as zero for all of them.
void WriteComponent(omfObject_t o, const Codes& k, const char* name, int32_t start, int32_t length,
                    int16_t type, int32_t flags) {
  omfRational_t rate = {30, 1};
  int32_t zero = 0;
  omfsCompatWriteEditRate(o, &rate);
  omfsCompatWriteName(o, name);
  omfsCompatWriteInt32(o, k.start, &start);
  omfsCompatWriteInt32(o, k.length, &length);
  omfsCompatWriteInt32(o, k.poster, &zero);
  // Zero flags and a zero type are left out of the file altogether: clips pass flags 0 and
  // compositions pass both as 0, so ReadComponent asks there for properties that are not present.
  if (flags) omfsCompatWriteInt32(o, k.flags, &flags);
  if (type) omfsCompatWriteInt16(o, k.type, &type);
}

// Writes the tree from the head down: the settings object and the bins on the spine, compositions
// in a bin's array, super tracks in a composition, one row in each super track and the clips in
// the row's sequence.
void ToolkitWrite(const std::string& path, int clips) {
  Codes k;
  omfObject_t head = omfsCompatCreateFile(path.c_str());
  uint8_t version[2] = {5, 0};
  omfsCompatWriteVarLenBytes(head, k.version, version, 0, 2);
  // Both bytes are 0x49, so the value reads the same whichever byte order stores it.
  int16_t order = 0x4949;
  omfsCompatWriteByteOrder(head, &order);
  omfObject_t prefs = omfsCompatObjectNew(head, "PRJP");
  uint8_t block[kSettingsBlockSize] = {};
  int32_t size = kSettingsBlockSize;
  omfsCompatWriteVarLenBytes(prefs, k.prefs, block, 0, size);
  omfsCompatWriteInt32(prefs, k.prefsSize, &size);
  // The settings object shares the spine with the bins, which is why ToolkitRead has to look at
  // the tag of each entry.
  omfsCompatAppendObjectSpine(head, prefs);
  int sequences = clips / kClipsPerSequence;
  omfObject_t bin = nullptr;
  for (int s = 0; s < sequences; ++s) {
    // Unlike BuildProject this also opens a bin at sequence 0, so `bin` is set before the first
    // composition is appended to it; 500 sequences make ten bins.
    if (s % 50 == 0) {
      bin = omfsCompatObjectNew(head, "CMBI");
      int32_t zero = 0;
      omfsCompatWriteString(bin, k.binName, "Bin");
      omfsCompatWriteInt32(bin, k.binSelected, &zero);
      omfsCompatAppendObjectSpine(head, bin);
    }
    omfObject_t composition = omfsCompatObjectNew(head, "NINF");
    for (int t = 0; t < kTracks; ++t) {
      omfObject_t super = omfsCompatObjectNew(head, "SUTR");
      int32_t level = 256, trackFlags = 11;
      int16_t type = t < 4 ? 1 : 2;
      omfsCompatWriteInt32(super, k.sutrLevel, &level);
      omfsCompatWriteInt16(super, k.trakType, &type);
      omfsCompatWriteInt32(super, k.trakFlags, &trackFlags);
      omfObject_t row = omfsCompatObjectNew(head, "METR");
      // Starting at t and stepping by kTracks visits just this row's clips: c = 0, 8, 16 for t = 0
      // and c = 7, 15 for t = 7.
      for (int c = t; c < kClipsPerSequence; c += kTracks) {
        omfObject_t clip = omfsCompatObjectNew(head, "SCLP");
        omfUID_t id = {};
        int16_t track = 1;
        int32_t clipLevel = 256, pan = 0;
        omfsCompatWriteSourceID(clip, &id);
        omfsCompatWriteSourceTrack(clip, &track);
        omfsCompatWriteInt32(clip, k.level, &clipLevel);
        omfsCompatWriteInt32(clip, k.pan, &pan);
        WriteComponent(clip, k, "Clip", c * 30, 90, type, 0);
        omfsCompatAppendSequence(row, clip);
      }
      WriteComponent(row, k, "", 0, 0, type, 12);
      omfsCompatWriteTrackComponent(super, row);
      omfsCompatAppendTrack(composition, super);
    }
    WriteComponent(composition, k, "Sequence", 0, 0, 0, 0);
    omfsCompatAppendObjRefArray(bin, k.binComps, composition);
  }
  omfsCompatCloseFile(head);
}

// With `optional`, also the properties a component may have and these do
// not (the model asks for each).
void ReadComponent(omfObject_t o, const Codes& k, bool optional) {
  // The values land in scratch variables and are dropped, one overwriting the next: only the cost
  // of asking matters here.
  omfRational_t rate;
  char name[256];
  int32_t value;
  int16_t small;
  omfsCompatReadEditRate(o, &rate);
  omfsCompatReadName(o, name, sizeof name);
  for (omfProperty_t code : {k.start, k.length, k.poster, k.flags})
    omfsCompatReadInt32(o, code, &value);
  omfsCompatReadInt16(o, k.type, &small);
  // This return is the whole difference between the reads behind load_ratio and
  // load_ratio_same_asks.
  if (!optional) return;
  for (omfProperty_t code : {k.hSize, k.hLoc, k.physStart, k.physLength})
    omfsCompatReadInt32(o, code, &value);
  omfsCompatReadString(o, k.comments, name, sizeof name);
  omfObject_t none = nullptr;
  omfsCompatReadObjRef(o, k.markers, &none);
  uint8_t link[8];
  omfsCompatReadVarLenBytes(o, k.link, link, 0, 8);
}

// Walks the file in the order ToolkitWrite nests it and answers the number of clips met, which
// gives the caller a result to keep alive. The toolkit's lists are indexed from 1 up to and
// including their length.
int64_t ToolkitRead(const std::string& path, bool optional) {
  Codes k;
  int64_t clips = 0;
  omfObject_t head = omfsCompatOpenFile(path.c_str());
  uint8_t version[2];
  omfsCompatReadVarLenBytes(head, k.version, version, 0, 2);
  for (int32_t b = 1; b <= omfsCompatLengthObjectSpine(head); ++b) {
    omfObject_t bin = nullptr;
    omfsCompatGetNthObjectSpine(head, b, &bin);
    char tag[4];
    omfsCompatReadObjID(bin, tag);
    // ToolkitWrite puts only "PRJP" and "CMBI" objects on the spine, so the first letter is enough
    // to pass over the settings and keep the bins.
    if (tag[0] != 'C') continue;
    char name[256];
    int32_t value;
    omfsCompatReadString(bin, k.binName, name, sizeof name);
    omfsCompatReadInt32(bin, k.binSelected, &value);
    for (int32_t s = 1; s <= omfsCompatLengthObjRefArray(bin, k.binComps); ++s) {
      omfObject_t composition = nullptr;
      omfsCompatGetNthObjRefArray(bin, k.binComps, s, &composition);
      // From here down the tags are read but not tested; the reads count as part of the toolkit's
      // time.
      omfsCompatReadObjID(composition, tag);
      ReadComponent(composition, k, optional);
      for (int32_t t = 1; t <= omfsCompatLengthTracks(composition); ++t) {
        omfObject_t super = nullptr, row = nullptr;
        int16_t type;
        omfsCompatGetNthTrack(composition, t, &super);
        omfsCompatReadObjID(super, tag);
        omfsCompatReadInt32(super, k.sutrLevel, &value);
        omfsCompatReadInt16(super, k.trakType, &type);
        omfsCompatReadInt32(super, k.trakFlags, &value);
        omfsCompatReadTrackComponent(super, &row);
        omfsCompatReadObjID(row, tag);
        ReadComponent(row, k, optional);
        for (int32_t c = 1; c <= omfsCompatLengthSequence(row); ++c) {
          omfObject_t clip = nullptr;
          omfsCompatGetNthSequence(row, c, &clip);
          omfsCompatReadObjID(clip, tag);
          omfUID_t id;
          int16_t track;
          omfsCompatReadSourceID(clip, &id);
          omfsCompatReadSourceTrack(clip, &track);
          omfsCompatReadInt32(clip, k.level, &value);
          omfsCompatReadInt32(clip, k.pan, &value);
          ReadComponent(clip, k, optional);
          ++clips;
        }
      }
    }
  }
  omfsCompatCloseFile(head);
  return clips;
}

// Each iteration times five spans one after another: model save, model load, toolkit write, and
// the toolkit's read without and with the optional properties. Taking them side by side lets a
// slow spell of the machine weigh on both sides of a ratio.
void BM_ModelOverhead(benchmark::State& state) {
  Session();
  const int clips = int(state.range(0));
  // Built once and outside the spans, so the save is charged for writing the project and not for
  // making it.
  std::unique_ptr<NLHeader> project = BuildProject(clips);
  const std::string modelPath = Dir() + "/model.mtq", toolkitPath = Dir() + "/toolkit.mtq";
  double ms = 0, ml = 0, ts = 0, tl = 0, to = 0;
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    NLOMFFile file;
    file.SetFileName(modelPath);
    file.Save(project.get());
    ms += Seconds(t);
    t = std::chrono::steady_clock::now();
    std::unique_ptr<NLHeader> loaded = file.Load(&Document());
    ml += Seconds(t);
    benchmark::DoNotOptimize(loaded.get());
    // The loaded project is freed after ml is taken and before the clock is restarted, so its
    // destruction falls in neither span.
    loaded.reset();
    // The clock starts before the unlink, so the toolkit's write bears the cost of removing the
    // previous iteration's file.
    t = std::chrono::steady_clock::now();
    ::unlink(toolkitPath.c_str());
    ToolkitWrite(toolkitPath, clips);
    ts += Seconds(t);
    t = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ToolkitRead(toolkitPath, false));
    tl += Seconds(t);
    t = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ToolkitRead(toolkitPath, true));
    to += Seconds(t);
  }
  // The ratios need no division, as both sums cover the same iterations; the times do: 0.6 s
  // summed over 3 iterations is reported as 200 ms.
  double n = double(state.iterations());
  state.counters["save_ratio"] = ms / ts;
  state.counters["load_ratio"] = ml / tl;
  state.counters["load_ratio_same_asks"] = ml / to;
  state.counters["model_save_ms"] = ms * 1000 / n;
  state.counters["model_load_ms"] = ml * 1000 / n;
  state.counters["toolkit_write_ms"] = ts * 1000 / n;
  state.counters["toolkit_read_ms"] = tl * 1000 / n;
}
BENCHMARK(BM_ModelOverhead)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Runs `work` in a forked child; answers the seconds it reports (negative
// when the child failed).
template <class Work>
double TimedInChild(Work work) {
  // The child sends its one double back through this pipe, as a forked process shares no ordinary
  // memory with its parent.
  int fds[2];
  if (pipe(fds) != 0) return -1;
  // Output still buffered at the fork would be copied into the child and could then be written
  // twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const double t = work();
    // A short or failed write becomes exit status 1, which the parent treats as a failure.
    _exit(::write(fds[1], &t, sizeof t) == sizeof t ? 0 : 1);
  }
  // The parent must drop its own write end before reading: otherwise a child that died without
  // writing would leave the read waiting for ever. It also covers a failed fork, where the read
  // meets end of file at once and the answer is -1.
  close(fds[1]);
  double t = -1;
  if (::read(fds[0], &t, sizeof t) != sizeof t) t = -1;
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child that crashed or exited with an error gives -1 whatever it wrote; a negative value
  // returned by `work` itself passes through, so callers need test only for t < 0.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

// An odd number, so that the middle element of the sorted times, index 2 of 5, is a true median.
constexpr int kLoads = 5;

// The path is made before any fork, so the scratch folder is created in the parent and the saving
// child and every loading child inherit the same one. The project is built in a child too, which
// keeps its memory out of the parent and so out of the later children.
void BM_ModelLoadScaling(benchmark::State& state) {
  const int clips = int(state.range(0));
  const std::string path = Dir() + "/scale" + std::to_string(clips) + ".mtq";
  if (TimedInChild([&] {
        Session();
        std::unique_ptr<NLHeader> project = BuildProject(clips);
        NLOMFFile file;
        file.SetFileName(path);
        file.Save(project.get());
        return 0.0;
      }) < 0) {
    state.SkipWithError("the project could not be saved");
    return;
  }
  std::vector<double> perClip;
  for (auto _ : state) {
    for (int i = 0; i < kLoads; ++i) {
      const double t = TimedInChild([&] {
        // The session is begun before the clock starts, so registration is not charged to the
        // load.
        Session();
        NLOMFFile file;
        file.SetFileName(path);
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<NLHeader> loaded = file.Load(&Document());
        // Taken before `loaded` goes out of scope, so freeing the project is not counted.
        const double seconds = Seconds(start);
        benchmark::DoNotOptimize(loaded.get());
        return loaded ? seconds : -1.0;
      });
      if (t < 0) {
        state.SkipWithError("a load failed");
        return;
      }
      // Microseconds per clip: a load of 0.5 s for 10,000 clips gives 50.
      perClip.push_back(t * 1e6 / clips);
    }
    std::sort(perClip.begin(), perClip.end());
    // Turns the median back into seconds for the whole project, 50 * 10,000 / 1e6 = 0.5, as manual
    // timing expects.
    state.SetIterationTime(perClip[perClip.size() / 2] * clips / 1e6);
  }
  state.counters["us_per_clip"] = perClip[perClip.size() / 2];
  state.counters["us_per_clip_min"] = perClip.front();
  state.counters["us_per_clip_max"] = perClip.back();
}
// UseManualTime makes the library report the time set above, not the forks and waits around it.
// The single iteration keeps perClip to kLoads values.
BENCHMARK(BM_ModelLoadScaling)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Appending N events to one row, one by one, as a load or a paste does:
// "ns_per_append" (processor time) should stay flat from 10,000 to 100,000 events (amortised
// O(1) per append). Shapes: 0 clips, 1 clips with a transition between each
// two, 2 clips of no length (every one at the same position).
void BM_RowAppend(benchmark::State& state) {
  Session();
  const int events = int(state.range(0));
  const int shape = int(state.range(1));
  auto build = [&] {
    auto row = std::make_unique<NLMediaTrack>(nullptr, EditRate{30, 1}, "");
    for (int i = 0; i < events; ++i) {
      // In shape 1 the odd events are transitions: 10,000 events make 5,000 clips and 5,000
      // transitions, the last event being a transition.
      if (shape == 1 && i % 2 == 1) {
        auto transition = std::make_unique<NLTransition>();
        transition->SetLengthCount(10);
        transition->SetAlignment(kAlignCentre);
        row->AppendComponent(std::move(transition));
      } else {
        row->AppendComponent(std::make_unique<NLSourceClip>(EditRate{30, 1}, "Clip",
                                                            shape == 2 ? 0 : 90, 0, nullptr, 1));
      }
    }
    // The row is freed as build returns, which is what leaves memory for the next build to reuse;
    // that release falls within the timed span as well.
    benchmark::DoNotOptimize(row.get());
  };
  // A first row, not timed, leaves the memory the timed one reuses: the
  // time is then the appends', not the system's making new pages.
  build();
  // Processor time of this thread: a busy machine's waits are left out.
  auto cpu = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
  };
  double seconds = 0;
  for (auto _ : state) {
    const double start = cpu();
    build();
    seconds += cpu() - start;
  }
  // All events count as appends, transitions included: 2 ms for 10,000 events is 200 ns each.
  state.counters["ns_per_append"] = seconds * 1e9 / (double(events) * double(state.iterations()));
}
// The product of the two lists gives six runs, each shape at both sizes, so growth is judged
// within one shape.
BENCHMARK(BM_RowAppend)
    ->ArgsProduct({{10000, 100000}, {0, 1, 2}})
    ->ArgNames({"events", "shape"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

// Initialize comes first because it takes the library's own flags, such as the filter, out of the
// arguments before the benchmarks are run.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
