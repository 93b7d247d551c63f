/*
 * Answers the model's movie and track calls by passing them to QuickTime and to the movie
 * utilities, with the opaque references cast back to Movie and Track. Short toolbox calls are
 * followed by Note, which holds an error until TakeMoviesError collects it, while the utilities
 * and the longer operations throw. Two kinds of movie are kept between calls, the black filler and
 * the converted sound stretches. Tracks of the current document's composition movie can also be
 * rebuilt from their super tracks.
 */
#include "media/MovieLayerService.h"

#include <cstring>

#include "foundation/Failure.h"
#include "media/movie/MovieUtilities.h"
#include "media/movie/NLCompositionMovie.h"
#include "media/NLPixMap.h"
#include "media/movie/NLQTMovie.h"
#include "model/NLNInputFilter.h"
#include "model/NLSuperTrack.h"
#include "movie/SoundImport.h"

namespace media {

namespace {

Movie M(NLMovieRef ref) { return static_cast<Movie>(ref); }
Track T(NLTrackRef ref) { return static_cast<Track>(ref); }

constexpr int16_t kBlankWidth = 320;
constexpr int16_t kBlankHeight = 240;
// Byte 32 of a sound description: its sample rate.
constexpr size_t kDescriptionWord32At = 32;

}  // namespace

// Frees the movies the service keeps for itself; the copies returned by ConvertSoundRate are
// separate movies and stay with their callers.
MovieLayerService::~MovieLayerService() {
  if (blank_) DisposeMovie(blank_);
  for (const Converted& c : converted_) DisposeMovie(c.movie);
}

void MovieLayerService::Note() {
  // GetMoviesError tells of the latest movie call, so Note has to follow that call directly. An
  // error that finds another one pending is dropped: after -50 and then -108, TakeMoviesError
  // gives -50 and clears it.
  if (OSErr err = GetMoviesError(); err && !pending_) pending_ = err;
}

long MovieLayerService::TakeMoviesError() {
  long err = pending_;
  pending_ = 0;
  return err;
}

NLMovieRef MovieLayerService::MovieOf(NLDigitalData& data) {
  auto* movie = dynamic_cast<NLQTMovie*>(&data);
  return movie ? movie->GetMovie() : nullptr;
}

// The service owns the returned movie and hands out the same one each time, so callers must not
// dispose it.
NLMovieRef MovieLayerService::BlankMovie() {
  if (!blank_) {
    Movie movie = NewMovie(0);
    FailMoviesError();
    try {
      // The single frame lasts a thirtieth of a second: at a time scale of 600 that is 600 / 30 =
      // 20 units.
      NLPixMap black(kBlankWidth, kBlankHeight, 32);  // a new world starts black
      AddPixMapFrameToMovie(movie, black, FOUR_CHAR("jpeg"), 512,
                            MovieTime(GetMovieTimeScale(movie) / 30));
    } catch (...) {
      DisposeMovie(movie);
      throw;
    }
    // Stored once the frame is in, so a failure above leaves blank_ null and the next call starts
    // afresh.
    blank_ = movie;
  }
  return blank_;
}

int32_t MovieLayerService::MovieTimeScale(NLMovieRef movie) {
  int32_t scale = GetMovieTimeScale(M(movie));
  Note();
  return scale;
}

int32_t MovieLayerService::MovieDuration(NLMovieRef movie) {
  int32_t duration = GetMovieDuration(M(movie));
  Note();
  return duration;
}

bool MovieLayerService::MovieHasTrackOfType(NLMovieRef movie, uint32_t mediaType) {
  return ::MovieHasTrackOfType(M(movie), mediaType);
}

NLTrackRef MovieLayerService::FindComponentMediaTrack(NLComponent& component, NLMovieRef movie) {
  return ::FindComponentMediaTrack(&component, M(movie));
}

NLTrackRef MovieLayerService::FindTrackForSuperTrack(NLMovieRef movie, NLSuperTrack* superTrack) {
  return movie ? ::FindTrackForSuperTrack(M(movie), superTrack) : nullptr;
}

NLTrackRef MovieLayerService::FindNextTrackOfType(NLMovieRef movie, uint32_t mediaType,
                                                  int32_t start, int32_t* index) {
  // Starts at -1, which index receives when the utility writes no position.
  long found = -1;
  Track track = ::FindNextTrackOfType(M(movie), mediaType, start, &found);
  if (index) *index = int32_t(found);
  return track;
}

void MovieLayerService::KeepOnlyTracksOfType(NLMovieRef movie, uint32_t mediaType) {
  ::KeepOnlyTracksOfType(M(movie), mediaType);
}

void MovieLayerService::IsolateComponentMediaTracks(NLComponent& component, NLMovieRef movie) {
  ::IsolateComponentMediaTracks(&component, M(movie));
}

NLMovieRef MovieLayerService::CopySegment(NLDigitalData& data, int32_t start, int32_t length) {
  Movie movie = M(MovieOf(data));
  // Data without a movie throws paramErr at once instead of leaving an error pending.
  FailIfFalse(movie != nullptr, paramErr);
  return ::CopyMovieRange(movie, start, length);
}

NLMovieRef MovieLayerService::DuplicateMovie(NLMovieRef movie) { return ::DuplicateMovie(M(movie)); }

void MovieLayerService::SetStillImageDuration(NLMovieRef movie, int32_t duration) {
  ::SetStillImageDuration(M(movie), duration);
}

void MovieLayerService::SetMovieBox(NLMovieRef movie, int16_t left, int16_t top, int16_t right,
                                    int16_t bottom) {
  // Rect is ordered top, left, bottom, right, unlike the parameters.
  Rect box{top, left, bottom, right};
  ::SetMovieBox(M(movie), &box);
  Note();
}

NLTrackRef MovieLayerService::MovieIndTrack(NLMovieRef movie, int32_t index) {
  // Indexes run from 1 to the track count. With three tracks, 0 and 4 give null before the track
  // is asked for, so they leave no error pending.
  if (!movie || index < 1 || index > GetMovieTrackCount(M(movie))) return nullptr;
  Track track = GetMovieIndTrack(M(movie), index);
  Note();
  return track;
}

uint32_t MovieLayerService::TrackMediaType(NLTrackRef track) { return GetTrackMediaType(T(track)); }

int32_t MovieLayerService::TrackDuration(NLTrackRef track) {
  int32_t duration = GetTrackDuration(T(track));
  Note();
  return duration;
}

int32_t MovieLayerService::MediaTimeScale(NLTrackRef track) {
  int32_t scale = GetMediaTimeScale(GetTrackMedia(T(track)));
  Note();
  return scale;
}

void MovieLayerService::SetMediaTimeScale(NLTrackRef track, int32_t scale) {
  ::SetMediaTimeScale(GetTrackMedia(T(track)), scale);
  Note();
}

long MovieLayerService::GetFirstDescriptionWord32(NLTrackRef track, uint32_t* value) {
  Handle description = NewHandle(0);
  if (!description) return memFullErr;
  GetMediaSampleDescription(GetTrackMedia(T(track)), 1,
                            reinterpret_cast<SampleDescriptionHandle>(description));
  long err = GetMoviesError();
  // Bytes 32 to 35 are read, so the description must hold at least 36 bytes. A shorter one gives
  // memFullErr and leaves value untouched.
  if (!err && size_t(GetHandleSize(description)) < kDescriptionWord32At + 4) err = memFullErr;
  if (!err) std::memcpy(value, *description + kDescriptionWord32At, 4);
  DisposeHandle(description);
  return err;
}

long MovieLayerService::SetFirstDescriptionWord32(NLTrackRef track, uint32_t value) {
  Media media = GetTrackMedia(T(track));
  Handle description = NewHandle(0);
  if (!description) return memFullErr;
  // The whole description is fetched, four bytes are replaced and all of it is written back, so
  // its other fields survive. Errors are returned directly and do not go into pending_.
  GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(description));
  long err = GetMoviesError();
  if (!err && size_t(GetHandleSize(description)) < kDescriptionWord32At + 4) err = memFullErr;
  if (!err) {
    std::memcpy(*description + kDescriptionWord32At, &value, 4);
    err = SetMediaSampleDescription(media, 1,
                                    reinterpret_cast<SampleDescriptionHandle>(description));
  }
  DisposeHandle(description);
  return err;
}

bool MovieLayerService::TrackEnabled(NLTrackRef track) {
  bool enabled = GetTrackEnabled(T(track));
  Note();
  return enabled;
}

void MovieLayerService::SetTrackEnabled(NLTrackRef track, bool enabled) {
  ::SetTrackEnabled(T(track), enabled);
  Note();
}

void MovieLayerService::CopyTrackSettings(NLTrackRef from, NLTrackRef to) {
  SetTrackVolume(T(to), GetTrackVolume(T(from)));
  Note();
  Media source = GetTrackMedia(T(from));
  Media target = GetTrackMedia(T(to));
  // Balance belongs to the sound media handler, so both tracks must be sound; with any other pair
  // the volume alone is copied.
  if (source && target && GetTrackMediaType(T(from)) == SoundMediaType &&
      GetTrackMediaType(T(to)) == SoundMediaType) {
    int16_t balance = 0;
    MediaGetSoundBalance(GetMediaHandler(source), &balance);
    MediaSetSoundBalance(GetMediaHandler(target), balance);
    Note();
  }
}

void MovieLayerService::SetTrackSuperTrack(NLTrackRef track, NLSuperTrack* superTrack) {
  ::SetTrackSuperTrack(T(track), superTrack);
}

void MovieLayerService::InsertEmptyTrackSegment(NLTrackRef track, int32_t time, int32_t length) {
  ::InsertEmptyTrackSegment(T(track), time, length);
  Note();
}

void MovieLayerService::ScaleTrackSegment(NLTrackRef track, int32_t start, int32_t oldDuration,
                                          int32_t newDuration) {
  ::ScaleTrackSegment(T(track), start, oldDuration, newDuration);
  Note();
}

void MovieLayerService::InsertTrackSegment(NLTrackRef from, NLTrackRef into, int32_t start,
                                           int32_t length, int32_t at) {
  ::InsertTrackSegment(T(from), T(into), start, length, at);
  Note();
}

NLMovieRef MovieLayerService::ConvertSoundRate(NLTrackRef ref, int32_t start, int32_t length,
                                               int32_t scale, int32_t rate) {
  Track track = T(ref);
  Media media = GetTrackMedia(track);
  FailMoviesError();
  FailIfFalse(media != nullptr, invalidMedia);
  // The change seed moves on when the media is edited, so a conversion made from older content no
  // longer matches.
  const long seed = GetMediaChangeSeed(media);
  const int32_t trackDuration = GetTrackDuration(track);
  FailMoviesError();
  Movie master = nullptr;
  // A match must agree in all seven values: a stretch converted to 48000 is not reused for 44100.
  // Entries for older content stay until the service is destroyed, since movies copied from them
  // share their samples.
  for (const Converted& c : converted_)
    if (c.media == media && c.seed == seed && c.trackDuration == trackDuration &&
        c.start == start && c.length == length && c.scale == scale && c.rate == rate)
      master = c.movie;
  if (!master) {
    converted_.reserve(converted_.size() + 1);  // kept below without a throw
    Movie made = NewMovie(0);
    FailMoviesError();
    FailIfFalse(made != nullptr, memFullErr);
    // With the time scale equal to the sample rate, one movie unit is one sample: half a second at
    // 48000 is 24000 units.
    SetMovieTimeScale(made, rate);
    OSErr err = GetMoviesError();
    if (!err) err = movie::ImportTrackSound(track, scale, start, length, rate, made, nullptr, nullptr);
    if (err) {
      DisposeMovie(made);
      FailWithError(err);
    }
    converted_.push_back({media, seed, trackDuration, start, length, scale, rate, made});
    master = made;
  }
  // A copy of its own for the caller, sharing the samples.
  const MovieTime duration = GetMovieDuration(master);
  SetMovieSelection(master, 0, duration);
  Movie copy = CopyMovieSelection(master);
  // The error is read before the selection is cleared, because that call would replace it. Later
  // requests share the master, so its selection is emptied again after success and failure alike.
  const OSErr err = GetMoviesError();
  SetMovieSelection(master, 0, 0);
  if (err != noErr || !copy) {
    if (copy) DisposeMovie(copy);
    FailWithError(err != noErr ? err : memFullErr);
  }
  return copy;
}

int32_t MovieLayerService::TrackNltnValue(NLTrackRef track) { return GetTrackNltnFlag(T(track)); }

int32_t MovieLayerService::TrackMovieTimeScale(NLTrackRef track) {
  int32_t scale = GetMovieTimeScale(GetTrackMovie(T(track)));
  Note();
  return scale;
}

void MovieLayerService::PrepareCompositionForSaving(NLMovieRef movie) {
  StoreSuperTrackNumbers(M(movie));
}

void MovieLayerService::RefreshCompositionState(NLMovieRef movie) { RemoveAllNltn(M(movie)); }

NLCompositionMovie* MovieLayerService::CompositionMovieOf(Track track) {
  NLModelDocument* document = GetCurrentDocument();
  NLNInputFilter* top = document ? document->GetTopComposition() : nullptr;
  auto* movie = top ? dynamic_cast<NLCompositionMovie*>(top->GetCompositionMovie()) : nullptr;
  // A track of any other movie ends here with null, and RefreshTrack then leaves it alone.
  if (!movie || movie->GetMovie() != GetTrackMovie(track)) return nullptr;
  movie->AttachComposition(top);  // a movie read with the project has none yet
  return movie;
}

void MovieLayerService::RefreshTrack(NLTrackRef ref) {
  Track track = T(ref);
  NLCompositionMovie* movie = CompositionMovieOf(track);
  NLSuperTrack* superTrack = GetTrackSuperTrack(track);
  NLNInputFilter* composition = movie ? movie->GetComposition() : nullptr;
  if (!superTrack || !composition) return;
  int32_t index = superTrack->GetTrackIndex();
  // BuildTrackEdits is given this index, so a value below 1 ends the work while the track's old
  // content is still there.
  if (index < 1) return;
  // Everything goes and is built again: the track may have been longer.
  int32_t duration = GetTrackDuration(track);
  if (duration > 0) DeleteTrackSegment(track, 0, duration);
  FailMoviesError();
  int32_t length = composition->GetLengthCount();
  if (length > 0) {
    movie->BuildTrackEdits(index, kTrackEditInsert, 0, length);
  } else {
    // An empty composition leaves nothing to put in the track, so the track itself goes, and the
    // caller's reference to it is no longer valid.
    DisposeMovieTrack(track);
    FailMoviesError();
  }
}

void MovieLayerService::DisposeTrack(NLTrackRef track) {
  DisposeMovieTrack(T(track));
  Note();
}

}  // namespace media
