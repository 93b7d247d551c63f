/*
 * Reads a movie's size, date, frame and tracks into plain records through the QuickTime calls, and
 * plays a movie out to DV. The reader walks the tracks in order and adds one record for each track
 * that has media. Both entry points report failure as an error code to their callers.
 */
#include "app/project/ClipMovieFacts.h"

#include <cstring>

#include "foundation/Failure.h"
#include "media/movie/MovieUtilities.h"
#include "movie/Movies.h"
#include "movie/SampleDescriptions.h"
#include "toolbox/Memory.h"

namespace {

// The first sample description of the media, copied into `out` (at most
// its size); false when there is none or it is shorter than the record.
template <typename T>
bool FirstDescription(Media media, T* out) {
  // The handle starts empty and the call below sizes it to the description. The size is checked
  // before the copy, since a shorter block would be read past its end, and the handle is disposed
  // of on success and failure alike.
  Handle description = NewHandle(0);
  if (!description) return false;
  GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(description));
  const bool ok = GetMoviesError() == noErr && size_t(GetHandleSize(description)) >= sizeof(T);
  if (ok) std::memcpy(static_cast<void*>(out), *description, sizeof(T));
  DisposeHandle(description);
  return ok;
}

}  // namespace

bool ReadClipMovieFacts(MovieRecord* movie, ClipMovieFacts* facts, long* error) {
  *facts = ClipMovieFacts{};
  *error = 0;
  if (!movie) return false;
  facts->creationTime = GetMovieCreationTime(movie);
  facts->dataBytes = GetMovieDataSize(movie, 0, GetMovieDuration(movie));
  Rect box{};
  GetMovieBox(movie, &box);
  facts->width = box.right - box.left;
  facts->height = box.bottom - box.top;
  const long count = GetMovieTrackCount(movie);
  // Track indexes start at 1. A track without media is passed over, so `tracks` can hold fewer
  // records than the movie has tracks.
  for (long i = 1; i <= count; ++i) {
    Track track = GetMovieIndTrack(movie, i);
    Media media = track ? GetTrackMedia(track) : nullptr;
    if (!media) continue;
    TrackInfo info;
    OSType type = 0;
    GetMediaHandlerDescription(media, &type, nullptr, nullptr);
    info.type = type;
    const TimeScale scale = GetMediaTimeScale(media);
    const long duration = GetMediaDuration(media);
    const long samples = GetMediaSampleCount(media);
    // Units per second: samples over the media's length in seconds.
    if (scale > 0 && duration > 0) info.rate = double(samples) * scale / duration;
    if (type == VideoMediaType) {
      ImageDescription image;
      // When no description can be read, the track is still listed, with these fields at their
      // defaults.
      if (FirstDescription(media, &image)) {
        info.compressor = image.name.str();
        info.depth = image.depth;
      }
    } else if (type == SoundMediaType) {
      SoundDescription sound;
      if (FirstDescription(media, &sound)) {
        info.soundFormat = sound.dataFormat;
        info.sampleSize = sound.sampleSize;
        // The rate is 16.16 fixed point: 44100 Hz is stored as 0xAC440000. The unsigned cast keeps
        // the set top bit from making it negative before the shift.
        info.sampleRate = long(uint32_t(sound.sampleRate) >> 16);
        info.channels = sound.numChannels;
      }
      // For sound the media's time scale replaces the rate worked out above.
      info.rate = scale;
    }
    facts->tracks.push_back(info);
  }
  *error = GetMoviesError();
  return *error == noErr;
}

// Turns the output's exception into its error code, so callers test one result; a null movie
// answers paramErr.
long PlayMovieOutToDV(MovieRecord* movie) {
  if (!movie) return paramErr;
  try {
    DVOutputOptions options;
    options.mode = 1;
    OutputMovieToDV(movie, 0, GetMovieDuration(movie), options);
  } catch (const CTCLException& e) {
    return e.error;
  }
  return 0;
}
