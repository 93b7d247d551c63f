/*
 * Edits sound held in movies on behalf of callers that know a segment only as an intptr_t, which
 * carries either a Movie or a sound Handle. Levels, tags, scaling and trimming change the movie in
 * place, and the levels and tags go to its first sound track alone. ConvertAndDispose turns a
 * movie into a sound handle and MovieFromSound turns a handle into a movie; each uses up its input
 * when it succeeds. Reverse chains the same two conversions, so callers must go on with the value
 * it returns and drop the old one.
 */
#include "media/movie/MovieSoundSegments.h"

#include <algorithm>
#include <cmath>

#include "foundation/Failure.h"
#include "media/movie/MovieUtilities.h"
#include "media/movie/SoundTrackUtilities.h"
#include "movie/SoundHeaders.h"

namespace {

Movie M(intptr_t segment) { return reinterpret_cast<Movie>(segment); }

Track FirstSoundTrack(Movie movie) {
  long index = 0;
  return FindNextTrackOfType(movie, SoundMediaType, 1, &index);
}

// The document's sound: 16-bit stereo at the rate (16.16).
SoundDescription SoundFormat(uint32_t sampleRate) {
  SoundDescription format{};
  format.numChannels = 2;
  format.sampleSize = 16;
  format.sampleRate = sampleRate;
  return format;
}

}  // namespace

void MovieSoundSegments::SetSoundLevels(intptr_t segment, const NLComponent& clip,
                                        int32_t volume, int16_t balance) {
  Movie movie = M(segment);
  if (GetMovieTrackCount(movie) > 1)
    IsolateComponentMediaTracks(const_cast<NLComponent*>(&clip), movie);
  Track sound = FirstSoundTrack(movie);
  if (!sound) return;
  SetTrackVolume(sound, int16_t(volume));
  MediaSetSoundBalance(GetMediaHandler(GetTrackMedia(sound)), balance);
}

void MovieSoundSegments::TagSoundTrack(intptr_t segment, const NLRequest* record) {
  if (Track sound = FirstSoundTrack(M(segment)))
    SetTrackNltnValue(sound, long(reinterpret_cast<intptr_t>(record)));
}

// The movie is disposed of whether the conversion succeeds or throws, so the caller must not touch
// the segment afterwards. The returned handle is the caller's to dispose of.
intptr_t MovieSoundSegments::ConvertAndDispose(intptr_t segment, uint32_t sampleRate,
                                               bool setTimeScale) {
  Movie movie = M(segment);
  Handle sound = NewHandle(0);
  try {
    FailIfNull(sound);
    // The rate is 16.16, so the shift leaves whole hertz: 0xBB800000 gives a time scale of 48000.
    // A rate below 1 Hz would give scale 0 and leaves the movie's own scale alone.
    if (setTimeScale && (sampleRate >> 16) > 0) {
      SetMovieTimeScale(movie, TimeScale(sampleRate >> 16));
      FailMoviesError();
    }
    const SoundDescription format = SoundFormat(sampleRate);
    ConvertMovieSound(movie, sound, &format);
  } catch (...) {
    if (sound) DisposeHandle(sound);
    DisposeMovie(movie);
    throw;
  }
  DisposeMovie(movie);
  return reinterpret_cast<intptr_t>(sound);
}

intptr_t MovieSoundSegments::NewSilence(int32_t samples, uint32_t sampleRate) {
  NLSoundFormat format;
  // A rate of 0 keeps the default rate of NLSoundFormat.
  if (sampleRate) format.sampleRate = sampleRate;
  return reinterpret_cast<intptr_t>(NewSilentSoundHandle(samples, format));
}

void MovieSoundSegments::Dispose(intptr_t segment) {
  if (segment) DisposeMovie(M(segment));
}

int32_t MovieSoundSegments::Duration(intptr_t segment) {
  return int32_t(GetMovieDuration(M(segment)));
}

void MovieSoundSegments::ScaleDuration(intptr_t segment, float factor) {
  ScaleMovieDuration(M(segment), double(factor));
}

void MovieSoundSegments::DropStart(intptr_t segment, double seconds) {
  Movie movie = M(segment);
  const TimeScale scale = GetMovieTimeScale(movie);
  const MovieTime duration = GetMovieDuration(movie);
  FailMoviesError();
  const double units = std::round(seconds * scale);
  // Written as a negated test so that a NaN is turned away too, along with negative times and
  // those that round to less than one unit. At scale 600, 0.5 seconds is 300 units.
  if (!(units >= 1) || duration <= 0) return;
  // The clamp is done in double, before the narrowing cast, so a time past the end deletes the
  // whole duration instead of overflowing MovieTime.
  FailIfError(DeleteMovieSegment(movie, 0, MovieTime(std::min<double>(units, double(duration)))));
}

intptr_t MovieSoundSegments::Reverse(intptr_t segment) {
  Movie movie = M(segment);
  const TimeScale scale = GetMovieTimeScale(movie);
  const MovieTime duration = GetMovieDuration(movie);
  Track first = FirstSoundTrack(movie);
  // With nothing to reverse the same segment comes back, still alive and unchanged.
  if (!first || duration <= 0 || scale <= 0) return segment;
  // The levels stay the track's, not the samples': the sound is mixed at
  // unity and the new track plays at the old one's levels.
  const int16_t volume = GetTrackVolume(first);
  int16_t balance = 0;
  MediaGetSoundBalance(GetMediaHandler(GetTrackMedia(first)), &balance);
  MediaSetSoundBalance(GetMediaHandler(GetTrackMedia(first)), 0);
  Handle sound = NewHandle(0);
  try {
    FailIfNull(sound);
    SetTrackVolume(first, kFullVolume);
    // At the sound's own rate: its samples as they are, only their order
    // changed (made at another rate, the new samples would count from the
    // first one, and the last, which now plays first, be lost between them).
    SoundDescription format{};
    format.numChannels = 2;
    format.sampleSize = 16;
    // The shift needs the unsigned type: 48000 << 16 is 3145728000, beyond a signed 32-bit value.
    format.sampleRate = UnsignedFixed(GetMediaTimeScale(GetTrackMedia(first))) << 16;
    ConvertMovieSound(movie, sound, &format);
    movie::SoundHeaderInfo info;
    // Locked because raw pointers into the block are held through the parsing and the swaps.
    HLock(sound);
    FailIfError(movie::ParseSoundResource(reinterpret_cast<const uint8_t*>(*sound),
                                          size_t(GetHandleSize(sound)), &info));
    FailIfFalse(info.bytesPerFrame > 0, badFormat);
    uint8_t* samples = reinterpret_cast<uint8_t*>(*sound) + info.dataOffset;
    const size_t frames = info.dataBytes / info.bytesPerFrame;
    // Whole frames are swapped, so the channels keep their order within each. With 5 frames, 0 and
    // 4 then 1 and 3 change places and the middle one stays; with 0 or 1 nothing moves.
    for (size_t a = 0, b = frames; a + 1 < b; ++a, --b)
      std::swap_ranges(samples + a * info.bytesPerFrame, samples + (a + 1) * info.bytesPerFrame,
                       samples + (b - 1) * info.bytesPerFrame);
    HUnlock(sound);
  } catch (...) {
    if (sound) DisposeHandle(sound);
    DisposeMovie(movie);
    throw;
  }
  DisposeMovie(movie);
  // The old movie's time scale is passed on, so durations are still counted in the same units.
  const intptr_t reversed = MovieFromSound(reinterpret_cast<intptr_t>(sound), scale);
  if (Track track = FirstSoundTrack(M(reversed))) {
    SetTrackVolume(track, volume);
    MediaSetSoundBalance(GetMediaHandler(GetTrackMedia(track)), balance);
  }
  return reversed;
}

intptr_t MovieSoundSegments::MovieFromSound(intptr_t sound, int32_t timeScale) {
  Movie movie = MakeTempMovieFile();
  FailIfNull(movie);
  try {
    SetMovieTimeScale(movie, timeScale);
    FailMoviesError();
    ImportSoundFileToMovie(reinterpret_cast<Handle>(sound), movie, 0);
  } catch (...) {
    DisposeMovie(movie);
    throw;
  }
  // Reached only after the import succeeded; when it throws, the handle is left undisposed and
  // only the new movie is gone.
  DisposeHandle(reinterpret_cast<Handle>(sound));
  return reinterpret_cast<intptr_t>(movie);
}
