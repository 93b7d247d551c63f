#pragma once
// Movies, tracks and media: our own reader and writer of movie files (the
// movie atom with its tracks, edit lists, media, data references and sample
// tables) and the operations the engine performs on them.
//
// Every call leaves its result in GetMoviesError(): noErr or one of the
// codes below (or a file, memory or graphics code). A call that fails keeps
// its objects as they were. Movies belong to the interface thread.
//
// Times: a movie counts in its time scale (600 for a new movie), a media in
// its own; a track's edit list maps movie time onto media time. Tracks,
// media and samples are numbered from 1.
#include <cstdint>

#include "graphics/GWorld.h"
#include "movie/MovieErrors.h"
#include "movie/SampleDescriptions.h"
#include "toolbox/FileSpec.h"
#include "toolbox/Memory.h"
#include "toolbox/PString.h"
#include "toolbox/ToolboxTypes.h"

struct MovieRecord;
struct TrackRecord;
struct MediaRecord;
struct UserDataRecord;
struct MovieStateRecord;
using Movie = MovieRecord*;
using Track = TrackRecord*;
using Media = MediaRecord*;
using UserData = UserDataRecord*;
using MediaHandler = MediaRecord*;  // a media's handler calls take the media itself
using MovieEditState = MovieStateRecord*;
using ScriptCode = int16_t;

// The 3 x 3 display matrix: [0..1][0..1] scale and rotation (16.16),
// [2][0..1] translation (16.16), [0..2][2] 2.30 values ([2][2] is 1.0).
struct MatrixRecord {
  Fixed matrix[3][3] = {{0x10000, 0, 0}, {0, 0x10000, 0}, {0, 0, 0x40000000}};
};

struct TimeRecord {
  MovieTime64 value = 0;
  TimeScale scale = 0;
  void* base = nullptr;
};

// Result codes: MovieErrors.h.

// Media types and characteristics.
constexpr OSType VideoMediaType = FOUR_CHAR("vide");
constexpr OSType SoundMediaType = FOUR_CHAR("soun");
constexpr OSType TimeCodeMediaType = FOUR_CHAR("tmcd");
constexpr OSType TextMediaType = FOUR_CHAR("text");
constexpr OSType VisualMediaCharacteristic = FOUR_CHAR("eyes");
constexpr OSType AudioMediaCharacteristic = FOUR_CHAR("ears");

// Data reference types and attributes.
constexpr OSType rAliasType = FOUR_CHAR("alis");  // an alias record; empty for the movie's own file
constexpr OSType HandleDataHandlerSubType = FOUR_CHAR("hndl");  // holds a Handle to the data
// What a raw DV stream file carries besides its pictures, decoded from its
// frames as it is read (DVStreams.h); it leads to the file as an alias does.
constexpr OSType DVStreamDataHandlerSubType = FOUR_CHAR("dvst");
constexpr long dataRefSelfReference = 1 << 0;  // the data is in the file that holds the movie
constexpr long dataRefWasNotResolved = 1 << 1;

constexpr Fixed fixed1 = 0x10000;
constexpr int16_t kFullVolume = 0x100;
constexpr int16_t kNoVolume = 0;

// NewMovie / NewMovieFromFile / NewMovieFromHandle flags.
constexpr long newMovieActive = 1 << 0;
constexpr long newMovieDontResolveDataRefs = 1 << 1;
constexpr long newMovieDontAskUnresolvedDataRefs = 1 << 2;
// CreateMovieFile flags.
constexpr long createMovieFileDeleteCurFile = 1L << 31;
constexpr long createMovieFileDontCreateMovie = 1L << 30;
constexpr long createMovieFileDontOpenFile = 1L << 29;
// OpenMovieFile permissions.
constexpr int8_t fsRdPerm = 1;
constexpr int8_t fsWrPerm = 2;
constexpr int8_t fsRdWrPerm = 3;
// The one movie of a file lives in its data: this id names it.
constexpr int16_t movieInDataForkResID = -1;
// FlattenMovieData flags.
constexpr long flattenAddMovieToDataFork = 1 << 0;
constexpr long flattenActiveTracksOnly = 1 << 2;
constexpr long flattenDontInterleaveFlatten = 1 << 3;
// GetMovieIndTrackType flags.
constexpr long movieTrackMediaType = 1 << 0;
constexpr long movieTrackCharacteristic = 1 << 1;
constexpr long movieTrackEnabledOnly = 1 << 2;
// Next interesting time flags.
constexpr int16_t nextTimeMediaSample = 1 << 0;
constexpr int16_t nextTimeMediaEdit = 1 << 1;
constexpr int16_t nextTimeTrackEdit = 1 << 2;
constexpr int16_t nextTimeSyncSample = 1 << 3;
constexpr int16_t nextTimeEdgeOK = 1 << 14;
// Sample flags.
constexpr int16_t mediaSampleNotSync = 1 << 0;

// Progress of long operations: the procedure is called with Open, then
// UpdatePercent (a 16.16 fraction), then Close; an answer other than noErr
// cancels (userCanceledErr is the usual one) and the operation fails with it.
constexpr int16_t movieProgressOpen = 0;
constexpr int16_t movieProgressUpdatePercent = 1;
constexpr int16_t movieProgressClose = 2;
constexpr int16_t progressOpFlatten = 1;
constexpr int16_t progressOpCopy = 6;
using MovieProgressUPP = OSErr (*)(Movie theMovie, int16_t message, int16_t whatOperation,
                                   Fixed percentDone, long refcon);

// ---------------------------------------------------------------- errors
OSErr GetMoviesError();
OSErr GetMoviesStickyError();  // the first error since the last clear
void ClearMoviesStickyError();
OSErr EnterMovies();
void ExitMovies();

// ---------------------------------------------------------------- files
// Creates the file (dupFNErr when it exists, unless the delete flag is
// given) and, unless told otherwise, opens it read-write and makes a new
// movie whose media keep their data in this file.
OSErr CreateMovieFile(const FSSpec* fileSpec, OSType creator, ScriptCode scriptTag,
                      long createMovieFileFlags, int16_t* resRefNum, Movie* newmovie);
OSErr OpenMovieFile(const FSSpec* fileSpec, int16_t* resRefNum, int8_t permission);
OSErr CloseMovieFile(int16_t resRefNum);
OSErr DeleteMovieFile(const FSSpec* fileSpec);
// Reads the file's movie. resId in: 0 or movieInDataForkResID; out:
// movieInDataForkResID. resNotFound (-192) when the file holds no movie;
// couldNotResolveDataRef (-2000) when a data reference cannot be found (the
// movie is still made); *dataRefWasChanged when an alias was brought up to
// date. With newMovieDontResolveDataRefs nothing is looked for.
// featureUnsupported (-2053) for a fragmented movie: its samples lie in
// movie fragments, which are not read.
OSErr NewMovieFromFile(Movie* theMovie, int16_t resRefNum, int16_t* resId, StringPtr resName,
                       int16_t newMovieFlags, Boolean* dataRefWasChanged);
// Writes the movie atom at the end of the file (the file's previous movie
// atom, when it is still intact, becomes free space).
OSErr AddMovieResource(Movie theMovie, int16_t resRefNum, int16_t* resId, ConstStringPtr resName);
OSErr UpdateMovieResource(Movie theMovie, int16_t resRefNum, int16_t resId, ConstStringPtr resName);
// Writes a self-contained file: a copy of every sample the tracks play
// (only the enabled tracks with flattenActiveTracksOnly), then the movie
// atom. The file is created as CreateMovieFile would (dupFNErr when it
// exists, unless createMovieFileDeleteCurFile); the result is the new
// movie over it (null with createMovieFileDontCreateMovie, or on failure,
// when the file is removed again). The progress procedure hears of it and
// may cancel.
Movie FlattenMovieData(Movie theMovie, long movieFlattenFlags, const FSSpec* theFile,
                       OSType creator, ScriptCode scriptTag, long createMovieFileFlags);
// The movie atom alone, into a handle (resized to fit), and back.
OSErr PutMovieIntoHandle(Movie theMovie, Handle publicMovie);
OSErr NewMovieFromHandle(Movie* theMovie, Handle h, int16_t newMovieFlags,
                         Boolean* dataRefWasChanged);

// ---------------------------------------------------------------- movies
Movie NewMovie(long flags);
void DisposeMovie(Movie theMovie);
Boolean HasMovieChanged(Movie theMovie);
void ClearMovieChanged(Movie theMovie);
void SetMovieProgressProc(Movie theMovie, MovieProgressUPP p, long refcon);

TimeScale GetMovieTimeScale(Movie theMovie);
// The units a second a movie's time counts when it is laid against sound
// samples: a scale of 2997 counts NTSC frames of 100 units, and an NTSC
// frame lasts 1001/30000 s, so 3000000/1001 a second (frame n's sound at
// rate r starts at sample n x 1001 x r / 30000); any other scale, itself.
double SoundClockScale(TimeScale scale);
// The sample at `rate` that movie time `time` starts, counted from the
// movie's start and rounded to the nearest: a mix, an export and playback
// all cut sound at these samples, so that a frame's sound starts at the
// same one whichever takes it out.
int64_t SoundSampleAt(int64_t time, TimeScale scale, int32_t rate);
// Rescales everything counted in movie time (edits, selection, current time).
void SetMovieTimeScale(Movie theMovie, TimeScale timeScale);
MovieTime GetMovieDuration(Movie theMovie);
uint32_t GetMovieCreationTime(Movie theMovie);  // seconds since 1904
uint32_t GetMovieModificationTime(Movie theMovie);

void GetMovieBox(Movie theMovie, Rect* boxRect);
void SetMovieBox(Movie theMovie, const Rect* boxRect);
void GetMovieNaturalBoundsRect(Movie theMovie, Rect* naturalBounds);
void GetMovieMatrix(Movie theMovie, MatrixRecord* matrix);
void SetMovieMatrix(Movie theMovie, const MatrixRecord* matrix);

int16_t GetMovieVolume(Movie theMovie);  // 8.8: 0x100 is unity
void SetMovieVolume(Movie theMovie, int16_t volume);
int16_t GetMoviePreferredVolume(Movie theMovie);
void SetMoviePreferredVolume(Movie theMovie, int16_t volume);
Fixed GetMovieRate(Movie theMovie);
void SetMovieRate(Movie theMovie, Fixed rate);
Fixed GetMoviePreferredRate(Movie theMovie);
void SetMoviePreferredRate(Movie theMovie, Fixed rate);
void StartMovie(Movie theMovie);
void StopMovie(Movie theMovie);

MovieTime GetMovieTime(Movie theMovie, TimeRecord* currentTime);  // the record may be null
void SetMovieTimeValue(Movie theMovie, MovieTime newtime);
void GetMovieSelection(Movie theMovie, MovieTime* selectionTime, MovieTime* selectionDuration);
void SetMovieSelection(Movie theMovie, MovieTime selectionTime, MovieTime selectionDuration);
// -1 as the start: the whole movie.
void SetMovieActiveSegment(Movie theMovie, MovieTime startTime, MovieTime duration);
void GetMovieActiveSegment(Movie theMovie, MovieTime* startTime, MovieTime* duration);
MovieTime GetMoviePosterTime(Movie theMovie);
void SetMoviePosterTime(Movie theMovie, MovieTime posterTime);
void SetMovieActive(Movie theMovie, Boolean active);
Boolean GetMovieActive(Movie theMovie);
void SetMoviePlayHints(Movie theMovie, long flags, long flagsMask);
OSErr PrerollMovie(Movie theMovie, MovieTime time, Fixed rate);
OSErr LoadMovieIntoRam(Movie theMovie, MovieTime time, MovieTime duration, long flags);
// The bytes of the samples that the range plays.
long GetMovieDataSize(Movie theMovie, MovieTime startTime, MovieTime duration);

long GetMovieTrackCount(Movie theMovie);
Track GetMovieIndTrack(Movie theMovie, long index);
// The index-th track of a media type or characteristic ('eyes', 'ears').
Track GetMovieIndTrackType(Movie theMovie, long index, OSType trackType, long flags);
Track GetMovieTrack(Movie theMovie, long trackID);
UserData GetMovieUserData(Movie theMovie);

// The next (rate > 0) or previous (rate < 0) time after `time` where a
// sample, an edit or a sync sample of the enabled tracks of the given media
// types (all when numMediaTypes is 0) begins; -1 when there is none. With
// nextTimeEdgeOK a time that is itself such a point answers itself.
void GetMovieNextInterestingTime(Movie theMovie, int16_t interestingTimeFlags,
                                 int16_t numMediaTypes, const OSType* whichMediaTypes,
                                 MovieTime time, Fixed rate, MovieTime* interestingTime,
                                 MovieTime* interestingDuration);

// Snapshots of every track's edit list, for undo.
MovieEditState NewMovieEditState(Movie theMovie);
OSErr UseMovieEditState(Movie theMovie, MovieEditState toState);
OSErr DisposeMovieEditState(MovieEditState state);

// Movie-level edits: every track.
Movie CopyMovieSelection(Movie theMovie);
OSErr DeleteMovieSegment(Movie theMovie, MovieTime startTime, MovieTime duration);
OSErr ScaleMovieSegment(Movie theMovie, MovieTime startTime, MovieTime oldDuration,
                        MovieTime newDuration);
// The same with its edits' rates changed by rateFactor (16.16) outright:
// a speed, not its lengths' ratio in whole units of the movie (which at
// 200 % in 600ths of a second plays 44.1 kHz sound at 88,197 Hz). 0 tells
// the rates from the lengths, as ScaleMovieSegment does.
OSErr ScaleMovieSegmentAtRate(Movie theMovie, MovieTime startTime, MovieTime oldDuration,
                              MovieTime newDuration, Fixed rateFactor);

// Drawing: the movie draws into its graphics world (the current port when
// none was set) inside its box; UpdateMovie marks it for drawing and
// MoviesTask draws the frame at the current time: the box is painted black
// and every enabled video track is drawn over it, back layers first.
void SetMovieGWorld(Movie theMovie, CGrafPtr port, GDHandle gdh);
void GetMovieGWorld(Movie theMovie, CGrafPtr* port, GDHandle* gdh);
OSErr UpdateMovie(Movie theMovie);
void MoviesTask(Movie theMovie, long maxMilliSecToUse);

// ---------------------------------------------------------------- tracks
Track NewMovieTrack(Movie theMovie, Fixed width, Fixed height, int16_t trackVolume);
void DisposeMovieTrack(Track theTrack);
long GetTrackID(Track theTrack);
Movie GetTrackMovie(Track theTrack);
Boolean GetTrackEnabled(Track theTrack);
void SetTrackEnabled(Track theTrack, Boolean isEnabled);
void GetTrackDimensions(Track theTrack, Fixed* width, Fixed* height);
void SetTrackDimensions(Track theTrack, Fixed width, Fixed height);
void GetTrackMatrix(Track theTrack, MatrixRecord* matrix);
void SetTrackMatrix(Track theTrack, const MatrixRecord* matrix);
int16_t GetTrackLayer(Track theTrack);
void SetTrackLayer(Track theTrack, int16_t layer);
int16_t GetTrackVolume(Track theTrack);
void SetTrackVolume(Track theTrack, int16_t volume);
MovieTime GetTrackOffset(Track theTrack);  // the empty time before its first edit
void SetTrackOffset(Track theTrack, MovieTime movieOffsetTime);
MovieTime GetTrackDuration(Track theTrack);
UserData GetTrackUserData(Track theTrack);

// Media time at a track time; -1 in empty time or outside the track.
MovieTime TrackTimeToMediaTime(MovieTime value, Track theTrack);
Fixed GetTrackEditRate(Track theTrack, MovieTime atTime);
void GetTrackNextInterestingTime(Track theTrack, int16_t interestingTimeFlags, MovieTime time,
                                 Fixed rate, MovieTime* interestingTime,
                                 MovieTime* interestingDuration);

// Edit lists. trackStart -1 appends at the track's end; a start past the
// end leaves empty time before the new edit.
OSErr InsertMediaIntoTrack(Track theTrack, MovieTime trackStart, MovieTime mediaTime,
                           MovieTime mediaDuration, Fixed mediaRate);
// Copies a segment of one track (of any movie) into another. Between
// different media the destination media gains references to the same
// sample data (and the data references it needs).
OSErr InsertTrackSegment(Track srcTrack, Track dstTrack, MovieTime srcIn, MovieTime srcDuration,
                         MovieTime dstIn);
// The same with srcIn and srcDuration counted in units of srcScale (a
// sound track's sample rate, say) rather than the source movie's: the
// segment starts and ends where it is asked to, not at the nearest unit of
// a coarser movie.
OSErr InsertTrackSegmentInScale(Track srcTrack, Track dstTrack, MovieTime srcIn,
                                MovieTime srcDuration, TimeScale srcScale, MovieTime dstIn);
// Where, in units of srcScale, within `reach` units at or before srcIn,
// a segment of the track is best cut to start on a whole unit of its
// media: a piece cut inside an edit at another rate starts at the media
// unit at or before the cut (the fraction is lost, and with it a
// resampler's place), so a cut there loses the least. srcIn when it
// already falls on a whole unit, outside an edit that plays media, or on
// a failure. Only cuts a whole number of `step` units before srcIn are
// weighed (a piece laid in a movie of a finer scale starts on one of its
// units only so).
MovieTime FindWholeMediaCut(Track srcTrack, MovieTime srcIn, TimeScale srcScale, MovieTime reach,
                            MovieTime step = 1);
OSErr InsertEmptyTrackSegment(Track dstTrack, MovieTime dstIn, MovieTime dstDuration);
OSErr DeleteTrackSegment(Track theTrack, MovieTime startTime, MovieTime duration);
OSErr ScaleTrackSegment(Track theTrack, MovieTime startTime, MovieTime oldDuration,
                        MovieTime newDuration);

// Track references (from 1; an index whose track is gone answers null).
OSErr AddTrackReference(Track theTrack, Track refTrack, OSType refType, long* addedIndex);
OSErr DeleteTrackReference(Track theTrack, OSType refType, long index);
OSErr SetTrackReference(Track theTrack, Track refTrack, OSType refType, long index);
Track GetTrackReference(Track theTrack, OSType refType, long index);
OSType GetNextTrackReferenceType(Track theTrack, OSType refType);  // 0 after the last
long GetTrackReferenceCount(Track theTrack, OSType refType);

// ---------------------------------------------------------------- media
// dataRef null: the data goes where the movie keeps its own (its file, for
// a movie made by CreateMovieFile).
Media NewTrackMedia(Track theTrack, OSType mediaType, TimeScale timeScale, Handle dataRef,
                    OSType dataRefType);
void DisposeTrackMedia(Media theMedia);
Media GetTrackMedia(Track theTrack);
Track GetMediaTrack(Media theMedia);
TimeScale GetMediaTimeScale(Media theMedia);
void SetMediaTimeScale(Media theMedia, TimeScale timeScale);
MovieTime GetMediaDuration(Media theMedia);
void GetMediaHandlerDescription(Media theMedia, OSType* mediaType, Str255* creatorName,
                                OSType* creatorManufacturer);
MediaHandler GetMediaHandler(Media theMedia);
UserData GetMediaUserData(Media theMedia);
// A value that changes whenever the media's samples or descriptions change.
long GetMediaChangeSeed(Media theMedia);

OSErr BeginMediaEdits(Media theMedia);
OSErr EndMediaEdits(Media theMedia);
// Adds numberOfSamples samples of size / numberOfSamples bytes each: by
// data (appended to the data file or handle of the description's data
// reference) or by reference (bytes already at dataOffset there).
// *sampleTime: the media time of the first one. A null description repeats
// the last one.
OSErr AddMediaSample(Media theMedia, Handle dataIn, long inOffset, unsigned long size,
                     MovieTime durationPerSample, SampleDescriptionHandle sampleDescriptionH,
                     long numberOfSamples, int16_t sampleFlags, MovieTime* sampleTime);
OSErr AddMediaSampleReference(Media theMedia, long dataOffset, unsigned long size,
                              MovieTime durationPerSample,
                              SampleDescriptionHandle sampleDescriptionH, long numberOfSamples,
                              int16_t sampleFlags, MovieTime* sampleTime);
// The sample at a media time (with maxNumberOfSamples > 1, or 0 for sound,
// the samples that follow it in the same chunk as well). Null out
// arguments are skipped; maxSizeToGrow 0 means no limit.
OSErr GetMediaSample(Media theMedia, Handle dataOut, long maxSizeToGrow, long* size, MovieTime time,
                     MovieTime* sampleTime, MovieTime* durationPerSample,
                     SampleDescriptionHandle sampleDescriptionH, long* sampleDescriptionIndex,
                     long maxNumberOfSamples, long* numberOfSamples, int16_t* sampleFlags);
OSErr GetMediaSampleReference(Media theMedia, long* dataOffset, long* size, MovieTime time,
                              MovieTime* sampleTime, MovieTime* durationPerSample,
                              SampleDescriptionHandle sampleDescriptionH,
                              long* sampleDescriptionIndex, long maxNumberOfSamples,
                              long* numberOfSamples, int16_t* sampleFlags);
long GetMediaSampleCount(Media theMedia);
void MediaTimeToSampleNum(Media theMedia, MovieTime time, long* sampleNum, MovieTime* sampleTime,
                          MovieTime* sampleDuration);
void SampleNumToMediaTime(Media theMedia, long logicalSampleNum, MovieTime* sampleTime,
                          MovieTime* sampleDuration);
void GetMediaNextInterestingTime(Media theMedia, int16_t interestingTimeFlags, MovieTime time,
                                 Fixed rate, MovieTime* interestingTime,
                                 MovieTime* interestingDuration);

long GetMediaSampleDescriptionCount(Media theMedia);
void GetMediaSampleDescription(Media theMedia, long index, SampleDescriptionHandle descH);
OSErr SetMediaSampleDescription(Media theMedia, long index, SampleDescriptionHandle descH);

// Data references. GetMediaDataRef gives a new handle (the caller
// disposes it); attributes: dataRefSelfReference, dataRefWasNotResolved.
OSErr GetMediaDataRefCount(Media theMedia, int16_t* count);
OSErr GetMediaDataRef(Media theMedia, int16_t index, Handle* dataRef, OSType* dataRefType,
                      long* dataRefAttributes);
OSErr SetMediaDataRef(Media theMedia, int16_t index, Handle dataRef, OSType dataRefType);
OSErr AddMediaDataRef(Media theMedia, int16_t* index, Handle dataRef, OSType dataRefType);

// Sound media: balance -128 (left) .. 127 (right), kept in the file.
OSErr MediaSetSoundBalance(MediaHandler mh, int16_t balance);
OSErr MediaGetSoundBalance(MediaHandler mh, int16_t* balance);

// ---------------------------------------------------------------- user data
// Items by type, numbered from 1 within their type. Movies, tracks and
// media have theirs; NewUserData makes a free-standing one (a timecode
// source reference), which DisposeUserData frees.
OSErr NewUserData(UserData* theUserData);
OSErr DisposeUserData(UserData theUserData);
OSErr GetUserData(UserData theUserData, Handle data, OSType udType, long index);
OSErr AddUserData(UserData theUserData, Handle data, OSType udType);
OSErr RemoveUserData(UserData theUserData, OSType udType, long index);
int16_t CountUserDataType(UserData theUserData, OSType udType);
OSType GetNextUserDataType(UserData theUserData, OSType udType);  // 0 after the last
// Text items hold texts by language (itlRegionTag): a 16-bit length, the
// language code and the text, for each.
OSErr AddUserDataText(UserData theUserData, Handle data, OSType udType, long index,
                      int16_t itlRegionTag);
OSErr GetUserDataText(UserData theUserData, Handle data, OSType udType, long index,
                      int16_t itlRegionTag);
OSErr RemoveUserDataText(UserData theUserData, OSType udType, long index, int16_t itlRegionTag);

// ---------------------------------------------------------------- tests
// Disposes nothing but forgets the pending errors, closes every movie file
// and data file this layer keeps open.
void MoviesResetForTests();
