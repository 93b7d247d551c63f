// Importing a one-hour NTSC DV movie into a project's bin by reference (the
// project editor opens it through the media engine and makes its master
// clip, no sample is copied) against ffprobe reading the same file, in the
// same run. The goal is a ratio of at most 2; main prints it, and beside it
// the ratio against libavformat opening and probing the file in this
// process (ffprobe's time includes starting a program).
//
// The hour is made cheaply: ffmpeg encodes one second of DV with sound, and
// our movie layer writes a movie whose samples refer to that second's
// frames and sound over and over, for 107,892 pictures.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editing/NLProjectEditor.h"
#include "foundation/CBureaucrat.h"
#include "media/MediaSeams.h"
#include "model/ModelServices.h"
#include "model/NLComponentBin.h"
#include "model/NLHeader.h"
#include "model/NLLinkRegistry.h"
#include "model/NLProjectPreferences.h"
#include "toolbox/FileSpec.h"
#include "support/FakeDocument.h"
#include "support/MakeMedia.h"
#include "support/TempFolder.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace importbench {
bool MakeReferenceMovie(const std::string& source, const std::string& path, int frames);
void ResetMovies();
}  // namespace importbench

namespace {

constexpr int kFrames = 107892;  // one hour at 29.97 frames a second
constexpr int kShortFrames = 30;

std::string gFolder;
std::string gShort;
std::string gHour;

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

bool MakeMovies(const testsupport::TempFolder& folder) {
  if (!folder.ok()) return false;
  gFolder = folder.path();
  gShort = gFolder + "/second.mov";
  gHour = gFolder + "/hour.mov";
  return testsupport::MakeMedia(gShort,
                                testsupport::DVMovie().Sound(48000, 2).Tone(440).Frames(kShortFrames).Shortest()) &&
         importbench::MakeReferenceMovie(gShort, gHour, kFrames);
}

// A project of its own: a header with an NTSC format and the editor of it.
class Project {
 public:
  Project() : document_(gFolder + "/project.mtq") {
    uint8_t settings[kSettingsBlockSize] = {};
    header_ = std::make_unique<NLHeader>(&document_, settings);
    document_.header = header_.get();
    header_->GetPreferences()->SetSettingsWord(60, 2997);
    header_->GetPreferences()->SetSettingsWord(64, 100);
    header_->GetPreferences()->SetSettingsWord(68, 720);
    header_->GetPreferences()->SetSettingsWord(72, 480);
    SetCurrentDocument(&document_);
    editor_ = std::make_unique<NLProjectEditor>(&app_, &document_, nullptr);
    editor_->SetBinColumnCount(8);
  }
  ~Project() {
    editor_.reset();
    document_.header = nullptr;
    header_.reset();
    SetCurrentDocument(nullptr);
  }
  NLHeader* GetHeader() { return header_.get(); }
  NLProjectEditor& Editor() { return *editor_; }

 private:
  CBureaucrat app_{nullptr};
  testsupport::FakeDocument document_;
  std::unique_ptr<NLHeader> header_;
  std::unique_ptr<NLProjectEditor> editor_;
};

void ImportOurs() {
  Project project;
  FSSpec spec;
  PathToFSSpec(gHour, &spec);
  project.Editor().ImportMediaFile({spec}, 1, nullptr);
  // One master clip, an hour long (107,892 frames of 1001/30000 s).
  NLComponentBin* bin = project.GetHeader()->GetBinList().Get(1);
  if (bin->Count() != 1) std::abort();
  const EditRate rate = bin->Get(1)->GetEditRate();
  const double seconds = double(bin->Get(1)->GetLengthCount()) * rate.denominator / rate.numerator;
  if (std::abs(seconds - kFrames * 1001.0 / 30000) > 0.1) std::abort();
  importbench::ResetMovies();  // every run opens the file afresh
}

void ProbeWithFFprobe() {
  if (!Run("ffprobe -v quiet -enable_drefs 1 -show_format -show_streams " + gHour + " >/dev/null"))
    std::abort();
}

void ProbeWithLibavformat() {
  AVFormatContext* format = nullptr;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "enable_drefs", "1", 0);  // follow the samples to their file
  const int opened = avformat_open_input(&format, gHour.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened != 0) std::abort();
  avformat_find_stream_info(format, nullptr);
  if (format->nb_streams < 2) std::abort();
  avformat_close_input(&format);
}

void BM_ImportHourMovie(benchmark::State& state) {
  for (auto _ : state) ImportOurs();
}
void BM_FFprobeReadsHourMovie(benchmark::State& state) {
  for (auto _ : state) ProbeWithFFprobe();
}
void BM_LibavformatProbesHourMovie(benchmark::State& state) {
  for (auto _ : state) ProbeWithLibavformat();
}
BENCHMARK(BM_ImportHourMovie)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibavformatProbesHourMovie)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFprobeReadsHourMovie)->Unit(benchmark::kMillisecond);

// The median of seven runs of each, alternating, as a ratio.
double Ratio(const std::function<void()>& ours, const std::function<void()>& plain) {
  std::vector<double> a, b;
  for (int i = 0; i < 7; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    ours();
    const auto t1 = std::chrono::steady_clock::now();
    plain();
    const auto t2 = std::chrono::steady_clock::now();
    a.push_back(std::chrono::duration<double>(t1 - t0).count());
    b.push_back(std::chrono::duration<double>(t2 - t1).count());
  }
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a[a.size() / 2] / b[b.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  media::InstallMediaSeams();
  av_log_set_level(AV_LOG_ERROR);
  const testsupport::TempFolder folder("import-bench", std::filesystem::temp_directory_path());
  if (!MakeMovies(folder)) {
    std::fprintf(stderr, "cannot make the movies (is ffmpeg there?)\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const double ratio = Ratio(ImportOurs, ProbeWithFFprobe);
  std::printf("import of a one-hour DV movie / ffprobe reading it: %.2f (goal: at most 2)\n",
              ratio);
  std::printf("import of a one-hour DV movie / libavformat probing it: %.2f\n",
              Ratio(ImportOurs, ProbeWithLibavformat));
  return 0;
}
