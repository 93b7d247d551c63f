// Movie atoms come from every movie file and from project files (movies
// kept as handles): any bytes must be refused with a result code or read
// without reading past them; a movie that reads must answer every look-up,
// copy, and write back into bytes that read again. The atom listing a
// developer runs on such files must not read past them either.
#include <cstddef>
#include <cstdint>

#include "movie/MovieAtomDump.h"
#include "movie/Movies.h"
#include "movie/TimeCodeMedia.h"

namespace {

void Exercise(Movie m) {
  const MovieTime duration = GetMovieDuration(m);
  const MovieTime times[] = {-1, 0, 1, duration / 3, duration / 2, duration - 1, duration};
  for (long i = 1; i <= GetMovieTrackCount(m); ++i) {
    Track t = GetMovieIndTrack(m, i);
    Media md = GetTrackMedia(t);
    for (MovieTime time : times) {
      const MovieTime mt = TrackTimeToMediaTime(time, t);
      long offset = 0, size = 0, count = 0;
      GetMediaSampleReference(md, &offset, &size, mt, nullptr, nullptr, nullptr, nullptr, 0, &count,
                              nullptr);
      long number = 0;
      MediaTimeToSampleNum(md, mt, &number, nullptr, nullptr);
      MovieTime next = 0;
      GetTrackNextInterestingTime(t, nextTimeMediaSample | nextTimeTrackEdit, time, fixed1, &next,
                                  nullptr);
      GetTrackNextInterestingTime(t, nextTimeSyncSample | nextTimeEdgeOK, time, -fixed1, &next,
                                  nullptr);
      TCGetTimeCodeAtTime(GetMediaHandler(md), mt, &number, nullptr, nullptr, nullptr);
    }
    Handle desc = NewHandle(0);
    for (long d = 1; d <= GetMediaSampleDescriptionCount(md); ++d) {
      GetMediaSampleDescription(md, d, reinterpret_cast<SampleDescriptionHandle>(desc));
    }
    DisposeHandle(desc);
    int16_t refs = 0;
    GetMediaDataRefCount(md, &refs);
    for (int16_t r = 1; r <= refs; ++r) {
      Handle ref = nullptr;
      GetMediaDataRef(md, r, &ref, nullptr, nullptr);
      DisposeHandle(ref);
    }
    GetTrackReference(t, GetNextTrackReferenceType(t, 0), 1);
    CountUserDataType(GetTrackUserData(t), GetNextUserDataType(GetTrackUserData(t), 0));
  }
  SetMovieSelection(m, duration / 4, duration / 2);
  Movie copy = CopyMovieSelection(m);
  if (copy) DisposeMovie(copy);
  GetMovieDataSize(m, 0, duration);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  movie::DumpMovieAtoms(data, size);
  Handle h = nullptr;
  if (PtrToHand(data, &h, Size(size)) != noErr) return 0;
  Movie m = nullptr;
  NewMovieFromHandle(&m, h, newMovieDontResolveDataRefs, nullptr);
  DisposeHandle(h);
  if (!m) return 0;
  Exercise(m);
  Handle again = NewHandle(0);
  if (PutMovieIntoHandle(m, again) == noErr) {
    Movie back = nullptr;
    if (NewMovieFromHandle(&back, again, newMovieDontResolveDataRefs, nullptr) != noErr || !back)
      __builtin_trap();
    DisposeMovie(back);
  }
  DisposeHandle(again);
  DisposeMovie(m);
  return 0;
}
