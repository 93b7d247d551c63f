#pragma once
// Free functions over movies and tracks that the whole engine uses: finding
// tracks by media type, stripping a movie down to one kind of media, copies
// and ranges, sample timing for a new frame rate, sync-sample and codec
// tests, the user data that ties the tracks of a composition's movie to the
// model's super tracks, temporary movie files, sound import and conversion,
// and playing a range out to a DV deck.
//
// Unless a function says otherwise it throws (CTCLException) the movie
// layer's pending error after each movie call (FailMoviesError). Track
// indices count from 1; a lookup that finds nothing answers a null track
// and index -1.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/ComponentRegistry.h"
#include "toolbox/FileSpec.h"
#include "toolbox/Memory.h"

#include "foundation/TimeValue.h"
#include "media/movie/MovieCalls.h"

// The further movie-layer headers these utilities use.
#include "movie/CodecTable.h"
#include "movie/CompressionComponent.h"
#include "movie/SoundExport.h"
#include "movie/SoundHeaders.h"
#include "movie/SoundImport.h"

class NLComponent;
class NLFSSpecArray;
class NLPixMap;
class NLSuperTrack;

// ------------------------------------------------------------------ errors
// A movie that could not be played out to the DV deck (the component ran
// and failed). Its own number, so the user is told: the "cancelled" code
// shows nothing.
constexpr long kErrDVOutputFailed = 1067;
// No DV output component, or it would not open.
constexpr long kErrDVOutputMissing = 1066;
// The temporary-movie folder could not be made.

// ------------------------------------------------------------------ track lookups

// The media type of a track ('vide', 'soun', 'tmcd', 'text'), from its
// media handler's description; 0 for a track without media.
OSType GetTrackMediaType(Track track);
// The first track at or after `start` whose media type is `type`; *index
// gets its index. Null and -1 when there is none.
Track FindNextTrackOfType(Movie movie, OSType type, long start, long* index);
// The first track of the type at or after `start` whose span [offset,
// end] holds `time` (a track's duration is its end: it counts the empty
// time before its first edit). When no track does, the pending movie
// error is thrown, or invalidTrack (-2009) when none is pending: never a
// null track.
Track FindTrackOfTypeAtTime(Movie movie, MovieTime time, OSType type, long start, long* index);
bool MovieHasTrackOfType(Movie movie, OSType type);
int16_t CountTracksOfType(Movie movie, OSType type);

// Track stripping; every one deletes from the last track to the first.
void DeleteTracksOfType(Movie movie, OSType type);
void DeleteEmptyTracks(Movie movie);  // tracks of duration 0
void KeepOnlyTracksOfType(Movie movie, OSType type);
// Keeps the tracks whose type is one of up to three (0 stands for none).
void DeleteTracksExceptTypes(Movie movie, OSType a, OSType b = 0, OSType c = 0);
void DeleteTracksExceptIndex(Movie movie, long index);
void DeleteDisabledTracks(Movie movie);

void SetVideoTrackDimensions(Movie movie, Fixed width, Fixed height);
void SetSoundTracksVolume(Movie movie, int16_t volume);
// 1 'vide', 2 'soun', anything else 0.
OSType MediaKindToType(long kind);
// Strips the movie of a composition component to the tracks of the
// component's media type, then to the one track the component uses. A
// component of neither picture nor sound leaves the movie as it is.
void IsolateComponentMediaTracks(NLComponent* component, Movie movie);
// The track of the component's media type that the component uses: the
// n-th of that type, where n is the ordinal of the clip's source track
// among the tracks of its type in its media (1 when it has none). Null when
// the movie has no such track.
Track FindComponentMediaTrack(NLComponent* component, Movie movie);

// ------------------------------------------------------------------ copies and timing

// A copy through a flattened handle; the caller disposes it.
Movie DuplicateMovie(Movie movie);
// DuplicateMovie, then everything outside [start, start + length) deleted.
Movie CopyMovieRange(Movie movie, MovieTime start, MovieTime length);
// The whole movie scaled to its duration times factor (rounded).
void ScaleMovieDuration(Movie movie, double factor);
// time (value and scale) in the movie's scale; when the movie is longer,
// everything from there to the end is deleted.
void TrimMovieToTime(Movie movie, MovieTime value, TimeScale scale);
// The same for a count of edit units at its rate.
void TrimMovieToTime(Movie movie, const TimeValue& time);
// The movie's box through its matrix, moved to (0, 0): its bottom-right
// corner (v = height, h = width).
Point GetMovieNaturalSize(Movie movie);
// Rounds to a multiple of n: mode 1 down, mode 2 to the nearest (half up).
// n <= 1 and other modes leave the value.
constexpr int kRoundDown = 1;
constexpr int kRoundNearest = 2;
long RoundToMultiple(long value, long n, int mode);
// Rebuilds every video track so that each sample lasts frameDuration in the
// media's time scale (600 or 2997; others become 600): used when a movie's
// frame rate is changed. durations move between 600 and 2997 by 4.995 and
// 0.2002002002002002, rounded.
void RebuildVideoSampleTiming(Movie movie, TimeScale timeScale, MovieTime frameDuration);
// Gives a one-picture movie a new duration (movie time) by rebuilding its
// single video sample.
void SetStillImageDuration(Movie movie, MovieTime duration);
// The number of video samples whose duration differs from the frame
// duration the rate implies (time scale 600; 2997 counts as 30 drop-frame).
long MeasureVideoFrameDurations(Movie movie, long rateNumerator, long rateDenominator);
// Where, in a movie of `scale` that starts with a run of programme frames
// of `rate`, the middle of the run's frame `frame` falls: the picture a
// programme frame shows is the source's picture there. A source whose
// frames are of another length (the other TV standard) or that counts its
// time in other units starts its frames a fraction away from the
// programme's, and its picture at the frame's start may be the one before.
// Renders, playback and exports all pick their pictures by this.
MovieTime ProgrammeFrameMiddle(int32_t frame, const EditRate& rate, TimeScale scale);
// Equal, or one 25 and the other 600.
bool TimeScalesMatch(TimeScale mediaScale, TimeScale wanted);
// The time scale that carries a rate: 2997 for 2997/100 (30 drop-frame),
// 600 for every other rate.
TimeScale RateTimeScale(long rateNumerator, long rateDenominator);
// The movie's time scale is the rate's, and every video media's scale
// matches it (TimeScalesMatch).
bool MovieMatchesRate(Movie movie, long rateNumerator, long rateDenominator);
// A new video track holding one frame compressed from the pixel map (codec
// type, quality 0..1024, duration in movie time), its bytes in memory
// behind a handle data reference ('hndl'). Answers the track.
Track AddPixMapFrameToMovie(Movie movie, NLPixMap& pixMap, OSType codecType, long quality,
                            MovieTime duration);

// ------------------------------------------------------------------ key frames and codecs

// Whether the movie's next sync sample of visual media, edges accepted, is
// at the time.
bool IsSyncSampleAt(Movie movie, MovieTime time);
// Bit 10 of the format flags of the codec of the video sample at the time:
// every sample of that codec stands alone (see codecInfoSelfContainedSamples).
bool CodecHasFlag10At(Movie movie, MovieTime time);
// Whether the codec type of the movie's first video sample description
// (or of `desc` when given) is the spatial setting of the standard
// compression instance.
bool VideoMatchesCompressionSettings(ComponentInstance standardCompression, Movie movie,
                                     ImageDescriptionHandle desc = nullptr);

// ------------------------------------------------------------------ composition links
// 'SUTR' ties a movie track to the super track it was built from while the
// program runs: a 4-byte id that maps back through a table of live super
// tracks (an id whose super track is gone maps to none). 'nltn' keeps the
// super track's number in its owner, written before the movie is stored so
// that the link survives; readers look only at its first byte.
constexpr OSType kSuperTrackUserDataType = FOUR_CHAR("SUTR");
constexpr OSType kSuperTrackNumberUserDataType = FOUR_CHAR("nltn");

// The id of a super track (made on first use; 0 for null), and the super
// track of an id (null when unknown or gone).
uint32_t SuperTrackId(NLSuperTrack* superTrack);
NLSuperTrack* SuperTrackForId(uint32_t id);

// The super track of the track's 'SUTR' item; null when absent or stale.
NLSuperTrack* GetTrackSuperTrack(Track track);
void SetTrackSuperTrack(Track track, NLSuperTrack* superTrack);
void RemoveTrackSuperTrack(Track track);
void RemoveAllTrackSuperTracks(Movie movie);
// The first track linked to the super track; null when none.
Track FindTrackForSuperTrack(Movie movie, NLSuperTrack* superTrack);
// The linked super track's index in its owner; -1 without a live link or
// an owner.
long GetTrackSuperTrackNumber(Track track);
// The track whose super-track number is `number`; *index its index (-1 and
// null when none).
Track FindTrackBySuperTrackNumber(Movie movie, long number, long* index);
// The first byte of the 'nltn' item; 0 when absent.
uint8_t GetTrackNltnFlag(Track track);
void SetTrackNltnValue(Track track, long value);
// Every track's 'nltn' set to its super-track number.
void StoreSuperTrackNumbers(Movie movie);
void RemoveAllNltn(Movie movie);

// ------------------------------------------------------------------ files, sound and output

// A new movie file "r-tempMovie<n>.tmp" (n from 1) in the folder "Nordix
// Temp Items" of the work folder, made on the first call (-120 when it
// cannot be). The movie keeps its data in the file; *spec and *refNum (may
// be null) get the file and its open reference.
Movie MakeTempMovieFile(FSSpec* spec = nullptr, int16_t* refNum = nullptr);
// The engine's folder of temporary files ("Nordix Temp Items") in the work
// folder the settings name (the system's temporary folder without
// settings), made when missing; dirNFErr when it cannot be.
std::string TempItemsFolder();
// Deletes the temporary movie files made so far, last first, then the
// folder; nothing when none was made.
void DeleteTempMovieFiles();

// The files the movie's media refer to through aliases, each once (in the
// order first met); with `specs` their file specifications are added too.
std::vector<std::string> CollectMovieDataFiles(Movie movie, NLFSSpecArray* specs = nullptr);

// The movie's mixed sound as a sound resource ('snd ') of uncompressed
// samples in `out`: at the rate, size and channels of `format` (null, or a
// rate of 0: the current project's sound rate, 16-bit stereo). A movie of
// duration 0 is left alone.
void ConvertMovieSound(Movie movie, Handle out, const SoundDescription* format = nullptr);
// A sound resource or sound file placed into the movie at a time, in
// parallel with what it holds.
void ImportSoundFileToMovie(Handle sound, Movie movie, MovieTime atTime);
void ImportSoundFileToMovie(const FSSpec& file, Movie movie, MovieTime atTime);

// Parses a sound resource ('snd ') into a 36-byte sound description and
// where its samples are: the offset of the first sample in the resource,
// the count of frames (of packets, for compressed sound) and the bytes of
// one. The count never passes what the resource's bytes hold, so count x
// size bytes from the offset can always be read. paramErr (-50) for a header form other than standard, extended
// and compressed; badFormat (-206) for bytes that end before what the
// header says. Nothing outside [bytes, bytes + size) is read.
OSErr ParseSoundHeader(const uint8_t* bytes, size_t size, SoundDescription* desc,
                       long* dataOffset, long* frameCount, long* frameSize);
OSErr ParseSoundHeader(Handle sound, SoundDescription* desc, long* dataOffset, long* frameCount,
                       long* frameSize);

// How a range is played out to the deck.
struct DVOutputOptions {
  int16_t mode = 0;        // 1: the movie alone, the component's defaults for the rest
  int32_t leadIn = 0;      // black frames before the range
  int32_t leadOut = 0;     // black frames after it
  bool withSound = true;   // false: silence
  // When set, gets how often the deck recorded a frame again because the
  // next one came late.
  uint32_t* heldFrames = nullptr;
};
// Plays [start, start + length) of the movie out through the DV output
// component. paramErr (-50) for a start past the end or a length below 1;
// kErrDVOutputMissing without the component; kErrUserCancelled when the
// user stops it with the abort key; kErrDVOutputFailed when the output
// fails otherwise.
void OutputMovieToDV(Movie movie, MovieTime start, MovieTime length,
                     const DVOutputOptions& options);
