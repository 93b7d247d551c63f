// A movie record from a project file (the movie atom alone) bound by the
// movie wrapper: any bytes either give no movie, or a movie that answers
// every question the model and the engine ask of it (rates, ranges,
// timecode, reel, user data, status, the recorded DV timecode, a frame)
// with a value or a thrown failure, never by reading past what it holds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/Failure.h"
#include "media/movie/MovieCalls.h"
#include "media/NLPixMap.h"
#include "media/movie/NLQTMovie.h"

namespace {

template <class F>
void Try(F&& f) {
  try {
    f();
  } catch (const CTCLException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Handle h = nullptr;
  if (PtrToHand(data, &h, Size(size)) != noErr) return 0;
  long error = 0;
  bool changed = false;
  {
    NLQTMovie movie(h, newMovieDontResolveDataRefs, &error, &changed);
    if (movie.GetMovie()) {
      Try([&] { movie.GetEditRate(); });
      int32_t a = 0, b = 0, n = 0, d = 0;
      Try([&] { movie.GetSourceTimes(&a, &b, &n, &d); });
      Try([&] { movie.GetMarkedTimes(&a, &b, &n, &d); });
      Try([&] { movie.SetMarkedRange(TimeValue{1, {25, 1}}, TimeValue{3, {25, 1}}); });
      Try([&] { movie.IsDropFrame(); });
      std::string name;
      Try([&] { movie.GetReelName(&name); });
      Try([&] { movie.GetAsetUserData(&a); });
      NLMediaStatusRecord status;
      Try([&] { movie.GetStatusRecord(&status); });
      Try([&] { movie.HasPicture(); });
      Try([&] { movie.GetAudioChannelCount(); });
      Try([&] { movie.ScanTrackMedia(); });
      long s = 0, e = 0, f = 0;
      Try([&] { movie.GetTimecodeSelection(&s, &e, &f); });
      Try([&] { movie.GetCurrentTimecode(); });
      TimeCodeDef d1, d2;
      TimeCodeRecord t1, t2;
      Try([&] { movie.GetDVTimecodeRange(&d1, &t1, &s, &d2, &t2, &e, &a, &b); });
      movie.SetDVTimecodeKnown(true);
      Try([&] { movie.GetFrameRange(&a, &b); });
      Try([&] {
        NLPixMap map(16, 12, 32);
        movie.DrawFrameToPixMap(map, nullptr, movie.GetDuration() / 2);
      });
      Try([&] { DisposeMovie(movie.CopyAll()); });
    }
  }
  DisposeHandle(h);
  MoviesResetForTests();
  return 0;
}
