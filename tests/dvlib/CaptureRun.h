#pragma once
// One capture from the bench's deck, as the capture document runs it:
// play, begin, prepare, idle until enough frames came, finish.
#include <functional>
#include <string>

#include "DVTestBench.h"
#include "dvlib/CaptureContext.h"
#include "dvlib/DVFrame.h"
#include "dvlib/DeckControl.h"

namespace dvtest {

struct CaptureRun {
  DVErr begin = 0, idle = 0, finish = 0;
  int frames = 0;  // frames the capture saw
  uint8_t firstTimecode[4] = {};
  std::string path;
  Movie movie = nullptr;
  int16_t ref = 0;
};

inline void CountFrame(DVHandle h, const uint8_t* frame, uint32_t, void* refCon) {
  auto* run = static_cast<CaptureRun*>(refCon);
  if (run->frames++ == 0) GetDVFrameTimecode(h, frame, run->firstTimecode);
}

// Plays the deck and begins a capture into `name`; `prepare` runs before
// the capture is prepared (in and out points, a range).
inline CaptureRun BeginCapture(Bench& b, const std::string& name, uint8_t options,
                               bool range = false) {
  CaptureRun run;
  run.path = b.Path(name);
  DVHandle h = b.Handle();
  OpenDeckControl(h);
  OpenCaptureContext(h, false);
  DeckPlay(h);
  b.Run(1000);
  SetCaptureOptions(h, options);
  FSSpec spec = b.Spec(name);
  CreateCaptureTracks(h);  // nothing before a file is begun: -50
  CreateMovieFile(&spec, 0, 0, createMovieFileDeleteCurFile, &run.ref, &run.movie);
  run.begin = BeginCaptureToFile(h, &spec, run.movie, run.ref);
  if (!run.begin) run.begin = PrepareCapture(h, range);
  return run;
}

// Idles the capture until `frames` frames came, it stopped or failed;
// `each` runs between idle calls.
inline void RunCapture(Bench& b, CaptureRun& run, int frames,
                       const std::function<void()>& each = {}) {
  DVHandle h = b.Handle();
  SetCaptureFrameProc(h, CountFrame, &run);
  while (run.frames < frames && run.idle == 0 && !IsCaptureStopped(h)) {
    run.idle = CaptureIdle(h);
    if (each) each();
    if (run.frames < frames) b.Run(15);
  }
}

inline void FinishCapture(Bench& b, CaptureRun& run) {
  DVHandle h = b.Handle();
  StopCapture(h);
  run.finish = FinishCaptureMovie(h);
  if (run.finish == 0) {
    DisposeMovie(run.movie);
    CloseMovieFile(run.ref);
  }
  run.movie = nullptr;
}

inline CaptureRun CaptureFrames(Bench& b, const std::string& name, uint8_t options, int frames) {
  CaptureRun run = BeginCapture(b, name, options);
  if (run.begin) return run;
  RunCapture(b, run, frames);
  FinishCapture(b, run);
  return run;
}

// The movie a capture made, opened for reading.
struct CapturedMovie {
  explicit CapturedMovie(const std::string& path) {
    FSSpec spec;
    PathToFSSpec(path, &spec);
    if (OpenMovieFile(&spec, &ref, fsRdPerm) == noErr)
      NewMovieFromFile(&movie, ref, nullptr, nullptr, 0, nullptr);
  }
  ~CapturedMovie() {
    if (movie) DisposeMovie(movie);
    if (ref) CloseMovieFile(ref);
  }
  Media Of(OSType type) const {
    Track t = movie ? GetMovieIndTrackType(movie, 1, type, movieTrackMediaType) : nullptr;
    return t ? GetTrackMedia(t) : nullptr;
  }
  long Samples(OSType type) const {
    Media m = Of(type);
    return m ? GetMediaSampleCount(m) : -1;
  }
  Movie movie = nullptr;
  int16_t ref = 0;
};

}  // namespace dvtest
