#pragma once
// The mixed sound of a movie: every enabled sound track, through its edit
// list, at its volume and balance, resampled (libswresample) to one rate
// and channel count, and written as a sound resource ('snd ') into a
// handle or as a sound file. The movie exporter component
// {'spit', 'snd ', 'soun'} and ConvertMovieToFile reach it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "movie/Movies.h"
#include "toolbox/ComponentRegistry.h"
#include "toolbox/FileSpec.h"

constexpr OSType MovieExportType = FOUR_CHAR("spit");
constexpr OSType MovieImportType = FOUR_CHAR("eat ");
constexpr OSType SoundExportSubType = FOUR_CHAR("snd ");
constexpr OSType SoundComponentManufacturer = FOUR_CHAR("soun");

constexpr int16_t kMovieExportToHandleSelect = 0x80;
constexpr int16_t kMovieExportToFileSelect = 0x81;
constexpr int16_t kMovieExportSetSampleDescriptionSelect = 0x85;

namespace movie {

// What the mix is written as: rate (16.16 Hz), 8- or 16-bit samples, 1 or 2
// channels.
struct SoundExportFormat {
  UnsignedFixed sampleRate = 44100u << 16;
  int16_t sampleSize = 16;
  int16_t numChannels = 2;
};

// The format a sound description asks for (paramErr when it is not 8 or
// 16 bits, 1 or 2 channels, or has no rate).
OSErr SoundExportFormatFrom(const SoundDescription& desc, SoundExportFormat* format);

// A sound track's levels over its time, as the mix hears them: from each
// change's track time on, the track plays at the change's volume (8.8,
// 0x100 unity, in place of the track's own) and balance (-128 left .. 127
// right, in place of its media's) up to the next change; before the first,
// as the track and its media say. They are kept in the track's user data,
// so a movie put into a handle and read back keeps them. Changes are kept
// in time order, one a time.
struct SoundLevelChange {
  int64_t at = 0;
  int16_t volume = 0x100;
  int16_t balance = 0;
  bool operator==(const SoundLevelChange&) const = default;
};
// Replaces the track's changes (none: the track plays as it says).
OSErr SetTrackSoundLevels(Track track, std::vector<SoundLevelChange> changes);
std::vector<SoundLevelChange> GetTrackSoundLevels(Track track);

// Mixes [start, start + duration) of the movie (movie time; duration < 0:
// to the end). onlyTrack, when given, is the one track heard (enabled or
// not). The samples (interleaved, 8-bit offset binary or 16-bit
// big-endian) are handed to sink a block at a time.
class SoundSink {
 public:
  virtual ~SoundSink() = default;
  virtual OSErr Begin(const SoundExportFormat& format, uint64_t frames) = 0;
  virtual OSErr Write(const uint8_t* bytes, size_t size) = 0;
  virtual OSErr End() = 0;
};
OSErr MixMovieSound(Movie movie, Track onlyTrack, MovieTime start, MovieTime duration,
                    const SoundExportFormat& format, SoundSink& sink);

// The same mix handed out as it is asked for: one pass over the movie,
// each track read on from where the last piece ended, so that pieces
// asked for one after another meet at the sample (a mix started afresh
// inside an edit may begin a sample or two away from where one pass is).
// Opened again, a mix starts afresh and keeps the room of its buffers: a
// mix kept and opened for each short piece (playback mixes each frame's
// sound on its own) makes the same samples as MixMovieSound without
// allocating for each piece.
class MovieSoundMix {
 public:
  MovieSoundMix();
  ~MovieSoundMix();
  MovieSoundMix(const MovieSoundMix&) = delete;
  MovieSoundMix& operator=(const MovieSoundMix&) = delete;
  OSErr Open(Movie movie, Track onlyTrack, MovieTime start, MovieTime duration,
             const SoundExportFormat& format);
  // Opens the mix and hands all of it to the sink, as MixMovieSound does.
  OSErr Mix(Movie movie, Track onlyTrack, MovieTime start, MovieTime duration,
            const SoundExportFormat& format, SoundSink& sink);
  // The frames of the whole mix.
  uint64_t Frames() const;
  // The next frames, at most `frames` of them, as MixMovieSound writes
  // them; none at the end.
  OSErr Next(size_t frames, std::vector<uint8_t>* bytes);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The frames a mix of [start, start + duration) of the movie gives at the
// rate (as MovieSoundMix counts them; duration < 0: to the end).
uint64_t MixFrameCount(Movie movie, MovieTime start, MovieTime duration, UnsignedFixed sampleRate);

// The sound files a mix is written as. Their sizes are 32-bit: WAVE's RIFF
// and data sizes, AIFF's FORM and SSND sizes and frame count; a file that
// would pass them is refused (fsDataTooBigErr) before anything is written.
enum class SoundFileKind { Wave, Aiff };
bool SoundFileHolds(SoundFileKind kind, const SoundExportFormat& format, uint64_t frames);

// Into a handle as a sound resource (SetupSndHeader's headers).
OSErr ExportMovieSoundToHandle(Movie movie, Track onlyTrack, MovieTime start, MovieTime duration,
                               const SoundExportFormat& format, Handle out);
// Into a file: WAV for file type 'WAVE' or a name ending in ".wav", AIFF
// otherwise (the sound files of this platform). A sound too long for the
// file is fsDataTooBigErr, and no file is made.
OSErr ExportMovieSoundToFile(Movie movie, Track onlyTrack, MovieTime start, MovieTime duration,
                             const SoundExportFormat& format, const FSSpec& file, OSType fileType);

// Registers the exporter and the importer components (idempotent).
void RegisterSoundComponents();

}  // namespace movie

// The exporter's calls.
ComponentResult MovieExportToHandle(ComponentInstance ci, Handle dataH, Movie theMovie,
                                    Track onlyThisTrack, MovieTime startTime, MovieTime duration);
ComponentResult MovieExportToFile(ComponentInstance ci, const FSSpec* theFile, Movie theMovie,
                                  Track onlyThisTrack, MovieTime startTime, MovieTime duration);
// The sound description whose rate, sample size and channel count the
// export takes (mediaType 'soun').
ComponentResult MovieExportSetSampleDescription(ComponentInstance ci, SampleDescriptionHandle desc,
                                                OSType mediaType);

// Exports the movie (or one track) to a file through an exporter: the one
// given, or the first of type 'spit' whose subtype is the file type.
// Answers the exporter's result; cantFindHandler when there is none.
OSErr ConvertMovieToFile(Movie theMovie, Track onlyTrack, const FSSpec* outputFile, OSType fileType,
                         OSType creator, ScriptCode scriptTag, int16_t* resID, long flags,
                         ComponentInstance userComp);
