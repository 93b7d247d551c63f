#pragma once
// One capture from the bench's deck, as the capture document runs it:
// play, begin, prepare, idle until enough frames came, finish.
#include <string>

#include "DVTestBench.h"
#include "capture/CaptureContext.h"
#include "capture/DVFrame.h"
#include "capture/DeckControl.h"

namespace dvtest {

struct CaptureRun {
  DVErr begin = 0, idle = 0, finish = 0;
  int frames = 0;              // frames the capture saw
  uint8_t firstTimecode[4] = {};
  std::string path;
};

inline void CountFrame(DVHandle h, const uint8_t* frame, uint32_t, void* refCon) {
  auto* run = static_cast<CaptureRun*>(refCon);
  if (run->frames++ == 0) GetDVFrameTimecode(h, frame, run->firstTimecode);
}

// Captures `frames` frames (the deck already playing or not: it is told to
// play first) into `name` in the bench's folder.
inline CaptureRun CaptureFrames(Bench& b, const std::string& name, uint8_t options, int frames) {
  CaptureRun run;
  run.path = b.Path(name);
  DVHandle h = b.Handle();
  OpenDeckControl(h);
  OpenCaptureContext(h, false);
  DeckPlay(h);
  b.Run(1000);
  SetCaptureOptions(h, options);
  FSSpec spec = b.Spec(name);
  int16_t ref = 0;
  Movie movie = nullptr;
  CreateMovieFile(&spec, 0, 0, createMovieFileDeleteCurFile, &ref, &movie);
  run.begin = BeginCaptureToFile(h, &spec, movie, ref);
  if (run.begin) return run;
  PrepareCapture(h, false);
  SetCaptureFrameProc(h, CountFrame, &run);
  while (run.frames < frames && run.idle == 0 && !IsCaptureStopped(h)) {
    run.idle = CaptureIdle(h);
    if (run.frames < frames) b.Run(15);
  }
  StopCapture(h);
  run.finish = FinishCaptureMovie(h);
  if (movie) DisposeMovie(movie);
  CloseMovieFile(ref);
  return run;
}

}  // namespace dvtest
