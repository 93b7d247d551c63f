// Building the composition movie of a sequence of 1,000 and 10,000 clips
// (a gap after every ninth) on a video and a sound super track, timed
// against a baseline measured in the same run: walking the same sequence
// clip by clip in the model, as the build does, without movies. The
// counter "ratio" is the build's time over the baseline's and "clip_us"
// the build's time a clip; both should stay about the same from 1,000 to
// 10,000 clips, where a walk that went back over the track for every clip
// would grow them tenfold.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "media/MediaEngineService.h"
#include "media/movie/MovieCalls.h"
#include "media/MovieLayerService.h"
#include "media/movie/NLCompositionMovie.h"
#include "model/ModelServices.h"
#include "model/NLClip.h"
#include "model/NLLinkRegistry.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLMediaObject.h"
#include "model/NLMediaTrack.h"
#include "model/NLNInputFilter.h"
#include "model/NLSuperTrack.h"
#include "support/FakeDocument.h"

namespace {

constexpr int32_t kSourceFrames = 300;
constexpr int32_t kClipFrames = 5;

// A source movie in a file: 300 small frames at 30 a second and as much
// 48 kHz mono sound.
std::unique_ptr<NLQTMovie> MakeSource(const std::string& path) {
  FSSpec spec;
  PathToFSSpec(path, &spec);
  int16_t ref = 0;
  Movie movie = nullptr;
  CreateMovieFile(&spec, FOUR_CHAR("MNTQ"), 0, createMovieFileDeleteCurFile, &ref, &movie);
  if (!movie) std::abort();
  Track video = NewMovieTrack(movie, 16 << 16, 16 << 16, kNoVolume);
  Media vm = NewTrackMedia(video, VideoMediaType, 600, nullptr, 0);
  auto id = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
  (**id).idSize = sizeof(ImageDescription);
  (**id).cType = FOUR_CHAR("raw ");
  (**id).dataRefIndex = 1;
  (**id).width = 16;
  (**id).height = 16;
  (**id).depth = 24;
  Handle frame = NewHandleClear(64);
  BeginMediaEdits(vm);
  for (int32_t f = 0; f < kSourceFrames; ++f) {
    (*frame)[0] = char(f);
    AddMediaSample(vm, frame, 0, 64, 20, reinterpret_cast<SampleDescriptionHandle>(id), 1, 0,
                   nullptr);
  }
  EndMediaEdits(vm);
  InsertMediaIntoTrack(video, 0, 0, GetMediaDuration(vm), fixed1);
  Track sound = NewMovieTrack(movie, 0, 0, kFullVolume);
  Media sm = NewTrackMedia(sound, SoundMediaType, 48000, nullptr, 0);
  auto sd = reinterpret_cast<SoundDescriptionHandle>(NewHandleClear(sizeof(SoundDescription)));
  (**sd).descSize = sizeof(SoundDescription);
  (**sd).dataFormat = FOUR_CHAR("twos");
  (**sd).dataRefIndex = 1;
  (**sd).numChannels = 1;
  (**sd).sampleSize = 16;
  (**sd).sampleRate = 48000u << 16;
  const long samples = 48000L * kSourceFrames / 30;
  Handle pcm = NewHandleClear(samples * 2);
  BeginMediaEdits(sm);
  AddMediaSample(sm, pcm, 0, samples * 2, 1, reinterpret_cast<SampleDescriptionHandle>(sd),
                 samples, 0, nullptr);
  EndMediaEdits(sm);
  InsertMediaIntoTrack(sound, 0, 0, GetMediaDuration(sm), fixed1);
  int16_t resId = movieInDataForkResID;
  AddMovieResource(movie, ref, &resId, nullptr);
  CloseMovieFile(ref);
  DisposeHandle(frame);
  DisposeHandle(pcm);
  DisposeHandle(reinterpret_cast<Handle>(id));
  DisposeHandle(reinterpret_cast<Handle>(sd));
  return std::make_unique<NLQTMovie>(movie, 0, resId);
}

struct Fixture {
  Fixture() {
    dir = std::filesystem::temp_directory_path() / ("composition-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto source = MakeSource((dir / "source.mov").string());
    media = std::make_unique<NLMediaObject>();
    media->AddTrackForComponent(new NLFillerClip, true, 1);
    media->AddTrackForComponent(new NLFillerClip, true, 2);
    media->SetDescriptor(std::make_unique<NLQuickTimeDescriptor>(std::move(source)));
    SetCurrentDocument(&document);
    SetMovieLayer(&layer);
    SetMediaEngine(&engine);
  }
  ~Fixture() {
    ResetModelServices();
    SetCurrentDocument(nullptr);
    media.reset();
    std::filesystem::remove_all(dir);
  }

  // The composition: a video and a sound super track of `clips` clips.
  std::unique_ptr<NLNInputFilter> Sequence(int clips) {
    auto root = std::make_unique<NLNInputFilter>();
    for (uint16_t type : {uint16_t(1), uint16_t(2)}) {
      auto track = std::make_unique<NLMediaTrack>(nullptr, EditRate{30, 1}, "T");
      track->SetType(type);
      for (int k = 0; k < clips; ++k) {
        if (k % 10 == 9) {
          track->AppendComponent(std::make_unique<NLFillerClip>(EditRate{30, 1}, "Gap", 3));
          continue;
        }
        auto clip = std::make_unique<NLSourceClip>(EditRate{30, 1}, "Clip", kClipFrames,
                                                   (k * 7) % (kSourceFrames - kClipFrames),
                                                   media.get(), 1);
        clip->SetType(type);
        track->AppendComponent(std::move(clip));
      }
      track->UpdatePositions();
      root->AddTrack(std::make_unique<NLSuperTrack>(nullptr, track.release(), type));
    }
    return root;
  }

  std::filesystem::path dir;
  testsupport::FakeDocument document{"/tmp/bench.mtq"};
  media::MovieLayerService layer;
  media::MediaEngineService engine;
  std::unique_ptr<NLMediaObject> media;
};

double Seconds(const std::function<void()>& run) {
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The clips of every super track, found one after the other.
void WalkClips(NLNInputFilter& root) {
  for (int32_t i = 1; i <= root.CountTracks(); ++i) {
    NLMediaTrack* row = root.GetSuperTrack(i)->GetMediaTrack();
    const int32_t end = row->GetLength().count;
    for (int32_t t = 0; t >= 0 && t < end; t = row->FindEditPoint(t, 0x41))
      benchmark::DoNotOptimize(row->FindClipAtTime(t));
  }
}

void BM_BuildCompositionMovie(benchmark::State& state) {
  const int clips = int(state.range(0));
  Fixture fixture;
  std::unique_ptr<NLNInputFilter> root = fixture.Sequence(clips);
  fixture.document.top = root.get();
  double build = 0, baseline = 0;
  for (auto _ : state) {
    baseline += Seconds([&] { WalkClips(*root); });
    build += Seconds([&] {
      NLCompositionMovie movie(root.get(), 16, 16, 600, 48000);
      benchmark::DoNotOptimize(movie.GetMovie());
    });
  }
  fixture.document.top = nullptr;
  const double n = double(state.iterations());
  state.counters["ratio"] = build / baseline;
  state.counters["clip_us"] = build * 1e6 / n / clips;
  state.counters["walk_clip_us"] = baseline * 1e6 / n / clips;
}
BENCHMARK(BM_BuildCompositionMovie)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
