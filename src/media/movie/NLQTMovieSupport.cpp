/*
 * Converts counts between rates and walks a movie's data references. Both walks go track by track
 * with indices from 1, and pass over a track or reference that cannot be read instead of failing.
 */
#include "media/movie/NLQTMovieSupport.h"

#include "foundation/Failure.h"
#include "toolbox/Alias.h"

namespace qtmovie {

int32_t ConvertCount(int32_t count, const EditRate& from, const EditRate& to) {
  // Compares the fields, not the ratio: 25/1 and 600/24 are the same speed but still go through
  // the conversion.
  if (from.numerator == to.numerator && from.denominator == to.denominator) return count;
  TimeValue value{count, from};
  ConvertTimeRate(&value, &to);
  return value.count;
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
      // The reference comes back as a handle the caller must dispose of; held does so on every way
      // out of this pass.
      OwnedHandle held(data);
      if (type != rAliasType || GetHandleSize(data) == 0) continue;
      FSSpec target;
      Boolean changed = false;
      if (ResolveAlias(nullptr, reinterpret_cast<AliasHandle>(data), &target, &changed) == noErr) {
        paths.push_back(FSSpecPath(target));
        continue;
      }
      // If this fails too, nothing is added, so the list can be shorter than the number of
      // references.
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
      // Only the attributes are needed, so the handle goes before the early return can skip it.
      DisposeHandle(data);
      if (attributes & dataRefSelfReference) return true;
    }
  }
  return false;
}

}  // namespace qtmovie
