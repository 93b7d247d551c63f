// Saving and loading a project as a user meets it: each save and each load
// is a process of its own (this program started again with --child), which
// builds the project in memory and saves it, or loads the saved file. The
// floor is a plain program doing the same with buffered stdio: it builds the
// same values in memory, writes each with one fwrite (the file made durable
// and renamed into place, as a project save is), and reads each back with
// one fread into memory of its own.
//
// Runs of the two kinds are interleaved; each counter is over kRuns pairs:
//   save_ratio, load_ratio      whole process, project over plain (goal <= 4)
//   save_cpu_ratio, load_cpu_ratio  the same in CPU time (user and system, as
//                               the kernel accounts the finished child; goal
//                               <= 4)
//   save_op_ratio, load_op_ratio  the save or load call alone
//   peak_ratio                  the larger peak resident memory of the save
//                               and the load process, project over plain
//                               (goal <= 4)
//   save_us_per_clip, load_us_per_clip  whole process (goal: flat from 10k to
//                               100k clips)
//   load_average                the machine's load at the end of the run
// with _min and _max beside each median.
#include "model/ModelServices.h"
#include "model/NLClip.h"
#include "model/NLComponentBin.h"
#include "model/NLHeader.h"
#include "model/NLLinkRegistry.h"
#include "model/NLMediaTrack.h"
#include "model/NLNInputFilter.h"
#include "model/NLOMFFile.h"
#include "model/NLSuperTrack.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"
#include "support/FakeDocument.h"
#include "support/SelfAsChild.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>


namespace {

// Odd, so that the median Stats takes is a measured value: with five, the sorted element at index
// 2.
constexpr int kRuns = 5;
// Clips are dealt to tracks by index modulo 8, so of a sequence's 20 clips tracks 0 to 3 get three
// each and tracks 4 to 7 get two each.
constexpr int kTracks = 8;
// The clip count asked for must be a multiple of this: both builders divide by it as integers, and
// plain-load fails unless it reads back exactly the number asked for. 10,000 clips make 500
// sequences in 10 bins.
constexpr int kClipsPerSequence = 20;
constexpr int kSequencesPerBin = 50;


double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The process's peak resident memory in KiB.
long PeakKiB() {
  // VmHWM is the high-water mark of resident memory, so it still counts memory that was freed
  // before this is called. atol skips the blanks before the number and stops at the unit; with no
  // such line the answer is 0.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// ---- the project through the model ----

std::unique_ptr<NLHeader> BuildProject(NLModelDocument* document, int clips) {
  uint8_t settings[kSettingsBlockSize] = {};
  auto header = std::make_unique<NLHeader>(document, settings);
  const int sequences = clips / kClipsPerSequence;
  for (int s = 0; s < sequences; ++s) {
    // Sequence 0 adds no bin, so the first 50 sequences go in at the Count() of a new header; "Bin
    // 1" comes with sequence 50.
    if (s % kSequencesPerBin == 0 && s > 0)
      header->GetBinList().AddBin(("Bin " + std::to_string(s / kSequencesPerBin)).c_str(), 0);
    auto composition = std::make_unique<NLNInputFilter>();
    composition->SetName(("Sequence " + std::to_string(s)).c_str());
    NLMediaTrack* rows[kTracks];
    for (int t = 0; t < kTracks; ++t) {
      auto row = std::make_unique<NLMediaTrack>(nullptr, EditRate{30, 1}, "");
      rows[t] = row.get();
      // The super track is given the row as a raw pointer released from its unique_ptr; rows keeps
      // the same pointer so that the clips below can be appended once the track is in the
      // composition.
      composition->AddTrack(std::make_unique<NLSuperTrack>(nullptr, row.release(), t < 4 ? 1 : 2));
    }
    for (int c = 0; c < kClipsPerSequence; ++c) {
      // Each clip is 90 long and starts 30 after the one before, the same numbers BuildPlain
      // stores, so that both sides carry equal values.
      auto clip = std::make_unique<NLSourceClip>(EditRate{30, 1}, "Clip", 90, c * 30, nullptr, 1);
      clip->SetMediaObject(nullptr);
      rows[c % kTracks]->AppendComponent(std::move(clip));
    }
    header->GetBinList().AddToBin(header->GetBinList().Count(), std::move(composition));
  }
  return header;
}

// Must run before a header is built or loaded in the process; Child calls it first for both model
// operations.
void BeginModelSession(testsupport::FakeDocument* document) {
  omfsCompatBeginSession();
  RegisterPrivateProperties();
  SetCurrentDocument(document);
}

// ---- the plain program: the same values in structures of its own ----

struct PlainComponent {
  int32_t rateNum = 30, rateDen = 1;
  std::string name;
  int32_t start = 0, length = 0, poster = 0, flags = 0;
  int16_t type = 0;
};

// With the name "Clip" one of these takes 56 bytes in the file: 22 for its own fields and 34 for
// the component, whose name is a 4-byte length and 4 characters.
struct PlainClip {
  PlainComponent part;
  uint8_t sourceID[12] = {};
  int16_t sourceTrack = 1;
  int32_t level = 256, pan = 0;
};

struct PlainTrack {
  PlainComponent row;
  int32_t level = 256, mapping = 0, trackFlags = 11;
  int16_t trackType = 1;
  std::vector<PlainClip> clips;
};

struct PlainSequence {
  PlainComponent part;
  std::vector<PlainTrack> tracks;
};

struct PlainBin {
  std::string name;
  int32_t selected = 0;
  std::vector<PlainSequence> sequences;
};

// Mirrors BuildProject in counts, names and clip positions. A change to the shape of one must be
// made in the other, or the ratios compare different work.
std::vector<PlainBin> BuildPlain(int clips) {
  std::vector<PlainBin> bins;
  const int sequences = clips / kClipsPerSequence;
  for (int s = 0; s < sequences; ++s) {
    // Unlike in BuildProject, sequence 0 makes a bin here too, which is what makes bins.back()
    // below valid from the first pass.
    if (s % kSequencesPerBin == 0) bins.push_back({"Bin " + std::to_string(s / kSequencesPerBin)});
    PlainSequence sequence;
    sequence.part.name = "Sequence " + std::to_string(s);
    sequence.tracks.resize(kTracks);
    for (int t = 0; t < kTracks; ++t) {
      sequence.tracks[t].trackType = t < 4 ? 1 : 2;
      sequence.tracks[t].row.flags = 12;
    }
    for (int c = 0; c < kClipsPerSequence; ++c) {
      PlainClip clip;
      clip.part.name = "Clip";
      clip.part.start = c * 30;
      clip.part.length = 90;
      // A clip takes the type of the track it lands on: clip 5 goes to track 5 and gets type 2.
      clip.part.type = sequence.tracks[c % kTracks].trackType;
      sequence.tracks[c % kTracks].clips.push_back(clip);
    }
    bins.back().sequences.push_back(std::move(sequence));
  }
  return bins;
}

// Copies the value's bytes as they lie in memory, so T must be a plain scalar, and the file suits
// a reader with the same byte order and type sizes.
template <class T>
void Put(FILE* f, const T& v) {
  std::fwrite(&v, sizeof v, 1, f);
}
// A 32-bit length, then the characters with no terminator: "Clip" takes 8 bytes, an empty name 4.
void PutText(FILE* f, const std::string& s) {
  Put(f, uint32_t(s.size()));
  std::fwrite(s.data(), 1, s.size(), f);
}
// The order of these calls is the file format; GetComponent must read the same fields in the same
// order and widths.
void PutComponent(FILE* f, const PlainComponent& c) {
  Put(f, c.rateNum);
  Put(f, c.rateDen);
  PutText(f, c.name);
  Put(f, c.start);
  Put(f, c.length);
  Put(f, c.poster);
  Put(f, c.flags);
  Put(f, c.type);
}

// Writes depth first, with a 32-bit count before the items of each list, which is how ReadPlain
// knows how many to expect. A track's or clip's own fields come before its component, though the
// structs declare the component first.
bool WritePlain(const std::vector<PlainBin>& bins, const std::string& path) {
  // Beside the target, so that the rename stays within one file system and replaces an earlier
  // file in one step.
  const std::string temporary = path + ".new";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) return false;
  Put(f, uint32_t(bins.size()));
  for (const PlainBin& bin : bins) {
    PutText(f, bin.name);
    Put(f, bin.selected);
    Put(f, uint32_t(bin.sequences.size()));
    for (const PlainSequence& s : bin.sequences) {
      PutComponent(f, s.part);
      Put(f, uint32_t(s.tracks.size()));
      for (const PlainTrack& t : s.tracks) {
        Put(f, t.level);
        Put(f, t.mapping);
        Put(f, t.trackFlags);
        Put(f, t.trackType);
        PutComponent(f, t.row);
        Put(f, uint32_t(t.clips.size()));
        for (const PlainClip& c : t.clips) {
          std::fwrite(c.sourceID, 1, sizeof c.sourceID, f);
          Put(f, c.sourceTrack);
          Put(f, c.level);
          Put(f, c.pan);
          PutComponent(f, c.part);
        }
      }
    }
  }
  // fflush must come first: it hands stdio's buffer to the kernel, and fsync can make durable only
  // what the kernel already has.
  const bool ok = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
  // fclose stands first in the chain so that the file is closed even when the flush failed. The
  // rename is reached only if all before it succeeded; otherwise a file already at path stays as
  // it was.
  return std::fclose(f) == 0 && ok && std::rename(temporary.c_str(), path.c_str()) == 0;
}

// True only when the whole value was read, so a file that ends inside a value counts as a failure.
template <class T>
bool Get(FILE* f, T* v) {
  return std::fread(v, sizeof *v, 1, f) == 1;
}
bool GetText(FILE* f, std::string* s) {
  uint32_t n = 0;
  // The length is bounded before resize, so a damaged count cannot ask for gigabytes. An empty
  // name passes, since reading 0 characters returns 0, which equals n.
  if (!Get(f, &n) || n > 4096) return false;
  s->resize(n);
  return std::fread(s->data(), 1, n, f) == n;
}
bool GetComponent(FILE* f, PlainComponent* c) {
  // && runs left to right and stops at the first failure, which keeps the reads in file order.
  return Get(f, &c->rateNum) && Get(f, &c->rateDen) && GetText(f, &c->name) && Get(f, &c->start) &&
         Get(f, &c->length) && Get(f, &c->poster) && Get(f, &c->flags) && Get(f, &c->type);
}

// A failed read clears ok, which ends every loop and leads to the single fclose. The bins may then
// be partly filled, so the caller must go by the result. The clip count is added to, not set, so
// it must start at 0.
bool ReadPlain(const std::string& path, std::vector<PlainBin>* bins, int64_t* clips) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint32_t nBins = 0;
  bool ok = Get(f, &nBins);
  for (uint32_t b = 0; ok && b < nBins; ++b) {
    // The reference stays good through the body because bins does not grow again until the next
    // pass; the same holds for the nested lists.
    PlainBin& bin = bins->emplace_back();
    uint32_t nSequences = 0;
    ok = GetText(f, &bin.name) && Get(f, &bin.selected) && Get(f, &nSequences);
    for (uint32_t s = 0; ok && s < nSequences; ++s) {
      PlainSequence& sequence = bin.sequences.emplace_back();
      uint32_t nTracks = 0;
      ok = GetComponent(f, &sequence.part) && Get(f, &nTracks);
      for (uint32_t t = 0; ok && t < nTracks; ++t) {
        PlainTrack& track = sequence.tracks.emplace_back();
        uint32_t nClips = 0;
        ok = Get(f, &track.level) && Get(f, &track.mapping) && Get(f, &track.trackFlags) &&
             Get(f, &track.trackType) && GetComponent(f, &track.row) && Get(f, &nClips);
        for (uint32_t c = 0; ok && c < nClips; ++c) {
          PlainClip& clip = track.clips.emplace_back();
          ok = std::fread(clip.sourceID, 1, sizeof clip.sourceID, f) == sizeof clip.sourceID &&
               Get(f, &clip.sourceTrack) && Get(f, &clip.level) && Get(f, &clip.pan) &&
               GetComponent(f, &clip.part);
          ++*clips;
        }
      }
    }
  }
  std::fclose(f);
  return ok;
}

// ---- the children ----

// Prints "<operation seconds> <peak KiB>"; answers the exit status.
int Child(const std::string& what, int clips, const std::string& path) {
  // The exit status is 0 when the operation was done, 1 when it failed and 2 for an unknown name.
  double op = -1;
  if (what == "model-save" || what == "model-load") {
    // Declared before the project, and so destroyed after it.
    testsupport::FakeDocument document(path);
    BeginModelSession(&document);
    if (what == "model-save") {
      // Built before the clock starts: the operation time covers the save alone, while the
      // parent's wall time includes the building.
      std::unique_ptr<NLHeader> project = BuildProject(&document, clips);
      const auto t = std::chrono::steady_clock::now();
      NLOMFFile file;
      file.SetFileName(path);
      file.Save(project.get());
      op = Seconds(t);
    } else {
      const auto t = std::chrono::steady_clock::now();
      NLOMFFile file;
      file.SetFileName(path);
      std::unique_ptr<NLHeader> loaded = file.Load(&document);
      // Taken while the loaded project is still alive, so tearing it down is not in the operation
      // time.
      op = Seconds(t);
      if (!loaded) return 1;
    }
  } else if (what == "plain-save") {
    std::vector<PlainBin> bins = BuildPlain(clips);
    const auto t = std::chrono::steady_clock::now();
    if (!WritePlain(bins, path)) return 1;
    op = Seconds(t);
  } else if (what == "plain-load") {
    std::vector<PlainBin> bins;
    int64_t read = 0;
    const auto t = std::chrono::steady_clock::now();
    // Comparing the count catches a file that is well formed but was saved for another size.
    if (!ReadPlain(path, &bins, &read) || read != clips) return 1;
    op = Seconds(t);
  } else {
    return 2;
  }
  // The peak is read last, to cover building as well as saving or loading. Spawn parses this line,
  // so the two formats must change together.
  std::printf("%.9f %ld\n", op, PeakKiB());
  return 0;
}

// A negative wall time marks a failed run; the benchmark tests for it before dividing.
struct Run {
  double wall = -1, op = -1, cpu = -1;
  double peak = 0;
};

Run Spawn(const std::string& what, int clips, const std::string& path) {
  const testsupport::ChildRun child =
      testsupport::RunSelfAsChild({"--child", what, std::to_string(clips), path});
  Run r;
  r.wall = child.wall;
  r.cpu = child.cpu;
  long peak = 0;
  // Returns a fresh Run rather than r, whose wall time is already set and would make the failure
  // look like a result.
  if (!child.ok || std::sscanf(child.out.c_str(), "%lf %ld", &r.op, &peak) != 2) return {};
  r.peak = double(peak);
  return r;
}

// The machine's load over the last minute, as the kernel gives it: ratios
// are measured in one run, but a busy machine widens their spread.
double LoadAverage() {
  double load[1];
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// Takes a copy, as it sorts. The list must not be empty, since front and back are read.
void Stats(benchmark::State& state, const char* name, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  state.counters[name] = v[v.size() / 2];
  state.counters[std::string(name) + "_min"] = v.front();
  state.counters[std::string(name) + "_max"] = v.back();
}

void BM_ProjectSaveLoadAgainstStdio(benchmark::State& state) {
  const int clips = int(state.range(0));
  const testsupport::TempFolder dir("projectscale", std::filesystem::temp_directory_path());
  const std::string project = dir / "project.mtq", plain = dir / "plain.raw";
  std::vector<double> save, load, saveCpu, loadCpu, saveOp, loadOp, peak, saveUs, loadUs;
  for (auto _ : state) {
    for (int r = 0; r < kRuns; ++r) {
      // Both saves come before the loads, which read the files just written. Project and plain
      // alternate, so that a slow spell of the machine tends to fall on both sides of a ratio.
      const Run ms = Spawn("model-save", clips, project);
      const Run ps = Spawn("plain-save", clips, plain);
      const Run ml = Spawn("model-load", clips, project);
      const Run pl = Spawn("plain-load", clips, plain);
      // Leaves before the counters are set, so no statistics are taken from empty lists and no
      // missing file is measured.
      if (ms.wall < 0 || ps.wall < 0 || ml.wall < 0 || pl.wall < 0) {
        state.SkipWithError("a child failed");
        return;
      }
      save.push_back(ms.wall / ps.wall);
      load.push_back(ml.wall / pl.wall);
      saveCpu.push_back(ms.cpu / ps.cpu);
      loadCpu.push_back(ml.cpu / pl.cpu);
      saveOp.push_back(ms.op / ps.op);
      loadOp.push_back(ml.op / pl.op);
      // The larger peak is picked on each side separately: 300 and 200 MiB against 100 and 150
      // give 300 / 150 = 2, though the two peaks come from different operations.
      peak.push_back(std::max(ms.peak, ml.peak) / std::max(ps.peak, pl.peak));
      saveUs.push_back(ms.wall * 1e6 / clips);
      loadUs.push_back(ml.wall * 1e6 / clips);
    }
    std::vector<double> total = saveUs;
    std::sort(total.begin(), total.end());
    // Turns the median save back from microseconds per clip into seconds: 200 us over 10,000 clips
    // is 2 s. The time reported for the benchmark is thus one save process; loads appear in the
    // counters alone.
    state.SetIterationTime(total[total.size() / 2] * clips / 1e6);
  }
  Stats(state, "save_ratio", save);
  Stats(state, "load_ratio", load);
  Stats(state, "save_cpu_ratio", saveCpu);
  Stats(state, "load_cpu_ratio", loadCpu);
  Stats(state, "save_op_ratio", saveOp);
  Stats(state, "load_op_ratio", loadOp);
  Stats(state, "peak_ratio", peak);
  Stats(state, "save_us_per_clip", saveUs);
  Stats(state, "load_us_per_clip", loadUs);
  state.counters["load_average"] = LoadAverage();
  // Sizes of the last run's files, read while dir still exists.
  state.counters["project_bytes"] = double(std::filesystem::file_size(project));
  state.counters["plain_bytes"] = double(std::filesystem::file_size(plain));
}
// Manual time, because the work is done in child processes. One iteration suffices, as its body
// already starts 20 processes: four in each of five runs.
BENCHMARK(BM_ProjectSaveLoadAgainstStdio)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Checked before the benchmark library is initialized, so a child spends no time on it. The five
  // arguments are the program, --child, the operation, the clip count and the path, in the order
  // Spawn passes them.
  if (argc == 5 && std::strcmp(argv[1], "--child") == 0)
    return Child(argv[2], std::atoi(argv[3]), argv[4]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
