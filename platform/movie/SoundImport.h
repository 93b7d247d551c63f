#pragma once
// Sound into a movie: a sound file (anything libavformat reads: WAV, AIFF
// ...) or a sound resource in a handle becomes 16-bit big-endian samples
// ('twos') of a sound track, placed at a movie time in parallel with what
// the movie holds. The movie importer component {'eat ', 'snd ', 'soun'}
// reaches it.
#include <cstdint>
#include <string>
#include <vector>

#include "movie/Movies.h"
#include "toolbox/ComponentRegistry.h"
#include "toolbox/FileSpec.h"

constexpr int16_t kMovieImportHandleSelect = 1;
constexpr int16_t kMovieImportFileSelect = 2;

// Import flags in, and what happened out.
constexpr long movieImportCreateTrack = 1 << 0;
constexpr long movieImportInParallel = 1 << 1;
constexpr long movieImportMustUseTrack = 1 << 2;
constexpr long movieImportResultUsedMultipleTracks = 1 << 3;

// With a target track (a sound track) the samples go into its media and
// its edit list at atTime; without one a new sound track is made. Samples
// go where the movie keeps its data; a movie made in memory keeps them in
// a handle. *addedDuration is in movie time.
ComponentResult MovieImportHandle(ComponentInstance ci, Handle dataH, Movie theMovie,
                                  Track targetTrack, Track* usedTrack, MovieTime atTime,
                                  MovieTime* addedDuration, long inFlags, long* outFlags);
ComponentResult MovieImportFile(ComponentInstance ci, const FSSpec* theFile, Movie theMovie,
                                Track targetTrack, Track* usedTrack, MovieTime atTime,
                                MovieTime* addedDuration, long inFlags, long* outFlags);

namespace movie {

// Decoded sound: interleaved 16-bit samples.
struct DecodedSound {
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples = {};
};

// Reads a sound file through libavformat and libavcodec, whole: at its own
// rate, or 48 kHz where a sound description cannot hold that. badFormat
// (-206) for a file without sound or one that cannot be decoded, fnfErr
// when it is missing.
OSErr DecodeSoundFile(const std::string& path, DecodedSound* out);
// A sound file into a movie as ImportDecodedSound puts its decoded sound
// there (errors as DecodeSoundFile's), decoded and written a piece at a
// time: neither the time nor the memory it takes depends on the file's
// length beyond the writing itself.
OSErr ImportSoundFile(const std::string& path, Movie movie, Track targetTrack, Track* usedTrack,
                      MovieTime atTime, MovieTime* addedDuration);
// A sound resource ('snd ') with uncompressed samples.
OSErr DecodeSoundResource(const uint8_t* bytes, size_t size, DecodedSound* out);

// The sound into targetTrack's media at atTime (resampled to the media's
// rate), or into a new track whose media runs at the sound's rate.
OSErr ImportDecodedSound(const DecodedSound& sound, Movie movie, Track targetTrack,
                         Track* usedTrack, MovieTime atTime, MovieTime* addedDuration);

// What `source` plays over [start, start + duration), counted in units of
// `scale` (its samples' rate, say), as a new sound track of `movie` whose
// media runs at `rate`: mixed as an export mixes one track (at unity, the
// track's volume and balance aside; at most its first two channels) and
// kept as an import keeps its samples. *addedDuration is in movie time.
OSErr ImportTrackSound(Track source, TimeScale scale, MovieTime start, MovieTime duration, int rate,
                       Movie movie, Track* usedTrack, MovieTime* addedDuration);

// The handles that hold imported samples of movies made in memory live
// until this call (tests) or the end of the program.
void ReleaseImportedSoundData();

}  // namespace movie
