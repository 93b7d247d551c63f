/*
 * Reads and edits a movie through its tracks, their media and the media's data references, which
 * are all numbered from 1. TrackMediaType is the test behind counting and pruning tracks, while
 * the two reference scans walk from track to media to data reference and skip what cannot be read.
 * The editing functions throw on failure.
 */
#include "media/NLQTMovieSupport.h"

#include "foundation/Failure.h"
#include "toolbox/Alias.h"

namespace qtmovie {

// Equal rates return the count untouched; the test compares both parts, so 30/1 and 60/2 go
// through the conversion.
int32_t ConvertCount(int32_t count, const EditRate& from, const EditRate& to) {
  if (from.numerator == to.numerator && from.denominator == to.denominator) return count;
  TimeValue value{count, from};
  ConvertTimeRate(&value, &to);
  return value.count;
}

OSType TrackMediaType(Track track) {
  Media media = track ? GetTrackMedia(track) : nullptr;
  if (!media) return 0;
  OSType type = 0;
  GetMediaHandlerDescription(media, &type, nullptr, nullptr);
  return type;
}

long CountTracksOfMediaType(Movie movie, OSType type) {
  long n = 0;
  const long tracks = GetMovieTrackCount(movie);
  for (long i = 1; i <= tracks; ++i)
    if (TrackMediaType(GetMovieIndTrack(movie, i)) == type) ++n;
  return n;
}

void KeepOnlyTracks(Movie movie, OSType type) {
  // Runs from the last track down because disposing a track renumbers those behind it: once track
  // 2 of 3 is gone, the old track 3 is track 2 and a rising index would skip it.
  for (long i = GetMovieTrackCount(movie); i >= 1; --i) {
    Track t = GetMovieIndTrack(movie, i);
    if (TrackMediaType(t) != type) DisposeMovieTrack(t);
    FailMoviesError();
  }
}

void SetStillDuration(Movie movie, MovieTime duration) {
  Track track = GetMovieIndTrackType(movie, 1, VideoMediaType, movieTrackMediaType);
  Media media = track ? GetTrackMedia(track) : nullptr;
  if (!media || duration <= 0) return;
  OwnedHandle data(NewHandle(0));
  OwnedHandle desc(NewHandle(0));
  long size = 0;
  FailIfError(GetMediaSample(media, data.get(), 0, &size, 0, nullptr, nullptr,
                             reinterpret_cast<SampleDescriptionHandle>(desc.get()), nullptr, 1,
                             nullptr, nullptr));
  // Movie time becomes media time in 64 bits: 300 units at movie scale 600 and media scale 30 give
  // 300 * 30 / 600 = 15. A result cut down to 0 is raised to 1 below.
  const MovieTime mediaDuration = MovieTime(
      int64_t(duration) * GetMediaTimeScale(media) / std::max<TimeScale>(1, GetMovieTimeScale(movie)));
  DeleteTrackSegment(track, 0, GetTrackDuration(track));
  FailMoviesError();
  // The old sample stays in the media, so the track has to be given the start of the new one,
  // which AddMediaSample stores here.
  MovieTime at = 0;
  FailIfError(BeginMediaEdits(media));
  FailIfError(AddMediaSample(media, data.get(), 0, size, std::max<MovieTime>(1, mediaDuration),
                             reinterpret_cast<SampleDescriptionHandle>(desc.get()), 1, 0, &at));
  FailIfError(EndMediaEdits(media));
  FailIfError(InsertMediaIntoTrack(track, 0, at, std::max<MovieTime>(1, mediaDuration), fixed1));
}

std::vector<std::string> AliasPathsOf(Movie movie) {
  std::vector<std::string> paths;
  const long tracks = GetMovieTrackCount(movie);
  for (long i = 1; i <= tracks; ++i) {
    Media media = GetTrackMedia(GetMovieIndTrack(movie, i));
    if (!media) continue;
    int16_t refs = 0;
    if (GetMediaDataRefCount(media, &refs) != noErr) continue;
    for (int16_t r = 1; r <= refs; ++r) {
      Handle data = nullptr;
      OSType type = 0;
      long attributes = 0;
      if (GetMediaDataRef(media, r, &data, &type, &attributes) != noErr) continue;
      // The handle from GetMediaDataRef belongs to the caller; held disposes it however this pass
      // of the loop ends.
      OwnedHandle held(data);
      if (type != rAliasType || GetHandleSize(data) == 0) continue;
      FSSpec target;
      Boolean changed = false;
      if (ResolveAlias(nullptr, reinterpret_cast<AliasHandle>(data), &target, &changed) == noErr) {
        paths.push_back(FSSpecPath(target));
        continue;
      }
      // When the target cannot be found, the path stored in the alias serves instead.
      AliasRecordInfo info;
      if (ReadAliasHandle(reinterpret_cast<AliasHandle>(data), &info) == noErr)
        paths.push_back(info.absolutePath);
    }
  }
  return paths;
}

bool HasSelfReference(Movie movie) {
  const long tracks = GetMovieTrackCount(movie);
  for (long i = 1; i <= tracks; ++i) {
    Media media = GetTrackMedia(GetMovieIndTrack(movie, i));
    int16_t refs = 0;
    if (!media || GetMediaDataRefCount(media, &refs) != noErr) continue;
    for (int16_t r = 1; r <= refs; ++r) {
      Handle data = nullptr;
      long attributes = 0;
      if (GetMediaDataRef(media, r, &data, nullptr, &attributes) != noErr) continue;
      // The answer is in attributes, so the handle can go before the early return.
      DisposeHandle(data);
      if (attributes & dataRefSelfReference) return true;
    }
  }
  return false;
}

}  // namespace qtmovie
