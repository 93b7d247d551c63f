// Track look-ups by media type and the stripping of movies down to the
// tracks a caller wants. Deleting runs from the last track to the first, so
// the indices still to be visited never move.
#include <algorithm>

#include "foundation/Failure.h"
#include "media/movie/MovieUtilities.h"
#include "model/NLClip.h"
#include "model/NLComponent.h"
#include "model/NLMediaObject.h"
#include "model/ObjectFactory.h"

namespace {

// Deletes, last to first, every track for which `drop` answers true.
template <typename Pred>
void DeleteTracksWhere(Movie movie, Pred drop) {
  const long count = GetMovieTrackCount(movie);
  FailMoviesError();
  for (long i = count; i >= 1; --i) {
    Track track = GetMovieIndTrack(movie, i);
    FailMoviesError();
    if (drop(track, i)) {
      DisposeMovieTrack(track);
      FailMoviesError();
    }
  }
}

// The source clip behind a component, when it has one.
NLSourceClip* SourceClipOf(NLComponent* component) {
  return component ? GetSourceClip(component) : nullptr;
}

// The media type of the tracks a component plays: its own type, or that of
// the source clip behind it (1 picture, 2 sound).
OSType ComponentMediaType(NLComponent* component) {
  if (!component) return 0;
  if (NLSourceClip* clip = SourceClipOf(component)) {
    if (OSType t = MediaKindToType(clip->GetType())) return t;
  }
  return MediaKindToType(component->GetType());
}

// Which track of its type the component plays: the ordinal of the clip's
// source track among the tracks of the same type in its media; 1 when that
// cannot be told.
long ComponentTrackOrdinal(NLComponent* component) {
  NLSourceClip* clip = SourceClipOf(component);
  if (!clip) return 1;
  NLMediaObject* media = clip->GetMediaObject();
  const int32_t n = clip->GetSourceTrack();
  if (!media || n < 1 || n > media->CountTracks()) return 1;
  int32_t ordinal = 0;
  uint16_t type = 0;
  media->TracksHaveSameType(n, &ordinal, &type);
  return ordinal >= 1 ? ordinal : 1;
}

}  // namespace

OSType GetTrackMediaType(Track track) {
  Media media = GetTrackMedia(track);
  FailMoviesError();
  if (!media) return 0;
  OSType type = 0;
  GetMediaHandlerDescription(media, &type, nullptr, nullptr);
  FailMoviesError();
  return type;
}

Track FindNextTrackOfType(Movie movie, OSType type, long start, long* index) {
  if (index) *index = -1;
  const long count = GetMovieTrackCount(movie);
  FailMoviesError();
  for (long i = std::max(start, 1L); i <= count; ++i) {
    Track track = GetMovieIndTrack(movie, i);
    FailMoviesError();
    if (GetTrackMediaType(track) == type) {
      if (index) *index = i;
      return track;
    }
  }
  return nullptr;
}

Track FindTrackOfTypeAtTime(Movie movie, MovieTime time, OSType type, long start, long* index) {
  if (index) *index = -1;
  for (long i = std::max(start, 1L);;) {
    long found = -1;
    Track track = FindNextTrackOfType(movie, type, i, &found);
    if (!track) break;
    const MovieTime offset = GetTrackOffset(track);
    FailMoviesError();
    // A track's duration counts from the movie's start, the empty time
    // before its first edit included: it is where the track ends. The end
    // is part of the span: the last frame's end still finds it.
    const MovieTime end = GetTrackDuration(track);
    FailMoviesError();
    if (time >= offset && time <= end) {
      if (index) *index = found;
      return track;
    }
    i = found + 1;
  }
  // The tracks ran out: what the movie layer has to say, else a definite
  // "no such track" rather than a null track handed on.
  FailMoviesError();
  FailWithError(invalidTrack);
}

bool MovieHasTrackOfType(Movie movie, OSType type) {
  return FindNextTrackOfType(movie, type, 1, nullptr) != nullptr;
}

int16_t CountTracksOfType(Movie movie, OSType type) {
  const long count = GetMovieTrackCount(movie);
  FailMoviesError();
  int16_t n = 0;
  for (long i = 1; i <= count; ++i) {
    Track track = GetMovieIndTrack(movie, i);
    FailMoviesError();
    if (GetTrackMediaType(track) == type) ++n;
  }
  return n;
}

void DeleteTracksOfType(Movie movie, OSType type) {
  DeleteTracksWhere(movie, [&](Track t, long) { return GetTrackMediaType(t) == type; });
}

void DeleteEmptyTracks(Movie movie) {
  DeleteTracksWhere(movie, [](Track t, long) {
    const MovieTime d = GetTrackDuration(t);
    FailMoviesError();
    return d == 0;
  });
}

void KeepOnlyTracksOfType(Movie movie, OSType type) { DeleteTracksExceptTypes(movie, type); }

void DeleteTracksExceptTypes(Movie movie, OSType a, OSType b, OSType c) {
  DeleteTracksWhere(movie, [&](Track t, long) {
    const OSType type = GetTrackMediaType(t);
    return !((a && type == a) || (b && type == b) || (c && type == c));
  });
}

void DeleteTracksExceptIndex(Movie movie, long index) {
  DeleteTracksWhere(movie, [&](Track, long i) { return i != index; });
}

void DeleteDisabledTracks(Movie movie) {
  DeleteTracksWhere(movie, [](Track t, long) {
    const bool enabled = GetTrackEnabled(t);
    FailMoviesError();
    return !enabled;
  });
}

void SetVideoTrackDimensions(Movie movie, Fixed width, Fixed height) {
  for (long i = 1;;) {
    long found = -1;
    Track track = FindNextTrackOfType(movie, VideoMediaType, i, &found);
    if (!track) break;
    SetTrackDimensions(track, width, height);
    FailMoviesError();
    i = found + 1;
  }
}

void SetSoundTracksVolume(Movie movie, int16_t volume) {
  for (long i = 1;;) {
    long found = -1;
    Track track = FindNextTrackOfType(movie, SoundMediaType, i, &found);
    if (!track) break;
    SetTrackVolume(track, volume);
    FailMoviesError();
    i = found + 1;
  }
}

OSType MediaKindToType(long kind) {
  switch (kind) {
    case 1:
      return VideoMediaType;
    case 2:
      return SoundMediaType;
    default:
      return 0;
  }
}

void IsolateComponentMediaTracks(NLComponent* component, Movie movie) {
  const OSType type = ComponentMediaType(component);
  // A component of no media type would lose every track.
  if (!type) return;
  KeepOnlyTracksOfType(movie, type);
  // Only tracks of the type are left: the n-th of them is track n.
  const long n = ComponentTrackOrdinal(component);
  if (n <= GetMovieTrackCount(movie)) DeleteTracksExceptIndex(movie, n);
  FailMoviesError();
}

Track FindComponentMediaTrack(NLComponent* component, Movie movie) {
  const OSType type = ComponentMediaType(component);
  if (!type) return nullptr;
  long n = ComponentTrackOrdinal(component);
  for (long i = 1;;) {
    long found = -1;
    Track track = FindNextTrackOfType(movie, type, i, &found);
    if (!track) return nullptr;
    if (--n == 0) return track;
    i = found + 1;
  }
}
