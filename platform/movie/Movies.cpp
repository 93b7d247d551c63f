// Movies, tracks and media: their life, their properties and the pending
// error every call leaves behind.
#include <atomic>
#include <cmath>
#include <algorithm>
#include <unordered_set>

#include "graphics/Rects.h"
#include "movie/MovieModel.h"
#include "system/Clock.h"

// Holds movies as trees of records, a movie owning its tracks and a track its media, and answers
// calls on them through plain pointers. A call on a movie or track first looks its pointer up in a
// shared set of live objects, then does its work, and leaves a result code in a per-thread error
// slot. Records are built by small helpers that do not enter them in that set; whoever completes a
// record registers it. Changes of lasting properties pass through MarkChanged, and edit lists
// carry a stamp that the cached track durations depend on. The seed counter here is process-wide,
// so two media never receive the same value from it.
long NextMediaChangeSeed() {
  static std::atomic<long> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

namespace movie {

namespace {

// Both are per thread: a call's result can be read only on the thread that made the call.
thread_local OSErr gError = noErr;
thread_local OSErr gStickyError = noErr;

// Movies, tracks and media share one set of addresses. Being a function-local static, it is built
// on first use, whatever order other static objects are set up in. Nothing here locks it, so
// callers must stay on one thread.
std::unordered_set<const void*>& LiveSet() {
  static std::unordered_set<const void*> live;
  return live;
}

}  // namespace

// The sticky error keeps the first failure and ignores later ones until it is cleared. With
// results noErr, invalidTrack, paramErr, noErr in turn, gError ends as noErr while gStickyError
// holds invalidTrack.
void SetError(OSErr err) {
  gError = err;
  if (err != noErr && gStickyError == noErr) gStickyError = err;
}

// The pointer is looked up by value and not followed, so a pointer to an object already disposed
// can be tested here. Null is never live.
bool IsLive(Movie m) { return m && LiveSet().count(m); }
bool IsLive(Track t) { return t && LiveSet().count(t); }
bool IsLive(Media m) { return m && LiveSet().count(m); }
void RegisterLive(Movie m) { LiveSet().insert(m); }
void RegisterLive(Track t) { LiveSet().insert(t); }
void RegisterLive(Media m) { LiveSet().insert(m); }
void UnregisterLive(Movie m) { LiveSet().erase(m); }
void UnregisterLive(Track t) { LiveSet().erase(t); }
void UnregisterLive(Media m) { LiveSet().erase(m); }

// On success the pending error is left as it was, so a caller still has to set noErr itself. On
// failure the error is already set and the caller can simply return.
bool CheckMovie(Movie m) {
  if (IsLive(m)) return true;
  SetError(invalidMovie);
  return false;
}
bool CheckTrack(Track t) {
  if (IsLive(t)) return true;
  SetError(invalidTrack);
  return false;
}
bool CheckMedia(Media m) {
  if (IsLive(m)) return true;
  SetError(invalidMedia);
  return false;
}

// Types not named here, timecode among them, have neither characteristic, and an unknown
// characteristic matches nothing.
bool MediaHasCharacteristic(OSType mediaType, OSType characteristic) {
  if (characteristic == VisualMediaCharacteristic) {
    return mediaType == VideoMediaType || mediaType == TextMediaType;
  }
  if (characteristic == AudioMediaCharacteristic) return mediaType == SoundMediaType;
  return false;
}

uint32_t CurrentMacTime() {
  // Movie headers count seconds from 1904-01-01, 66 years and 17 leap days
  // before the Unix epoch.
  constexpr int64_t k1904To1970 = 2082844800;
  return uint32_t(sys::CurrentClock()->WallSeconds() + k1904To1970);
}

// The movie is not registered yet, so the public calls reject it until the caller uses
// RegisterLive. Creation and modification times come from one clock reading and start out equal.
Movie MakeMovie() {
  Movie m = new MovieRecord;
  m->creationTime = m->modificationTime = CurrentMacTime();
  return m;
}

// The movie owns the track; the returned pointer is borrowed and stays good when the vector grows,
// since the vector holds pointers to the records. The id is taken as given: the caller keeps it
// unique within the movie and registers the track.
TrackRecord* AddTrack(MovieRecord* movie, long id) {
  auto t = std::make_unique<TrackRecord>();
  t->movie = movie;
  t->id = id;
  TrackRecord* raw = t.get();
  movie->tracks.push_back(std::move(t));
  return raw;
}

// Replaces and frees any media the track already had, so a registered one must be unregistered
// first. The new media is not registered here.
MediaRecord* MakeMedia(TrackRecord* track, OSType type, TimeScale scale) {
  auto md = std::make_unique<MediaRecord>();
  md->track = track;
  md->type = type;
  md->timeScale = scale;
  MediaRecord* raw = md.get();
  track->media = std::move(md);
  return raw;
}

// Playback state such as current time, rate, volume and selection is not carried over, nor are the
// tracks.
void CopyMovieSettings(const MovieRecord& src, MovieRecord* dst) {
  dst->timeScale = src.timeScale;
  dst->preferredRate = src.preferredRate;
  dst->preferredVolume = src.preferredVolume;
  dst->matrix = src.matrix;
  // Copied tracks keep their ids, so the copy must go on counting from the same number or a new
  // track could get an id already in use.
  dst->nextTrackID = src.nextTrackID;
  dst->userData = src.userData;
}

// Copies a track's and its media's properties but neither edits nor samples, which the caller must
// add. The source must have a media, as it is read without a test. The new records are not
// registered.
TrackRecord* CopyTrackShell(MovieRecord* dst, const TrackRecord* src) {
  TrackRecord* t = AddTrack(dst, src->id);
  t->enabled = src->enabled;
  t->headerFlags = src->headerFlags;
  t->creationTime = src->creationTime;
  t->modificationTime = CurrentMacTime();
  t->layer = src->layer;
  t->alternateGroup = src->alternateGroup;
  t->volume = src->volume;
  t->matrix = src->matrix;
  t->width = src->width;
  t->height = src->height;
  // References are held as track ids, so they fit the copy as long as the tracks they name are
  // copied with their ids as well.
  t->references = src->references;
  t->userData = src->userData;
  const MediaRecord* sm = src->media.get();
  MediaRecord* md = MakeMedia(t, sm->type, sm->timeScale);
  md->creationTime = sm->creationTime;
  md->modificationTime = t->modificationTime;
  md->language = sm->language;
  md->quality = sm->quality;
  md->handlerManufacturer = sm->handlerManufacturer;
  md->handlerName = sm->handlerName;
  md->userData = sm->userData;
  md->balance = sm->balance;
  md->graphicsMode = sm->graphicsMode;
  md->opColor = sm->opColor;
  md->timeCode = sm->timeCode;
  return t;
}

// Takes a movie that is not null. Erasing an address that was never registered does nothing, so
// this also serves for a movie dropped halfway through being built.
void DestroyMovie(Movie m) {
  for (auto& t : m->tracks) {
    // The addresses must leave the live set before the delete frees the records, because the walk
    // reads them to find the addresses.
    if (t->media) UnregisterLive(t->media.get());
    UnregisterLive(t.get());
  }
  UnregisterLive(m);
  delete m;
}

// Sets the flag HasMovieChanged reports and asks for a redraw. The modification time is not
// touched.
void MarkChanged(MovieRecord* movie) {
  movie->changed = true;
  movie->needsDraw = true;
}

// A media without a track, or a track without a movie, still gets its new seed; only the marking
// of the movie is skipped.
void MarkMediaChanged(MediaRecord* media) {
  media->changeSeed = NextMediaChangeSeed();
  if (media->track && media->track->movie) MarkChanged(media->track->movie);
}

// A track's length is the sum of its edits, empty ones included. The cached sum holds while both
// the stamp and the number of edits match, so code that alters a duration in place must call
// TouchEdits: the count alone would not show it.
int64_t TrackDuration(const TrackRecord* track) {
  // Kept between changes: code that builds a track edit by edit asks after
  // every one, and the sum is over the whole list.
  if (track->durationCache >= 0 && track->durationStamp == track->editsStamp &&
      track->durationEdits == track->edits.size())
    return track->durationCache;
  // Summed in 128 bits so that long edits cannot overflow before ClampTime brings the total back
  // to 64.
  __int128 d = 0;
  for (const Edit& e : track->edits) d += e.duration;
  track->durationCache = ClampTime(d);
  track->durationStamp = track->editsStamp;
  track->durationEdits = track->edits.size();
  return track->durationCache;
}

// The end of the longest track, disabled tracks included; 0 for a movie without tracks.
int64_t MovieDuration(const MovieRecord* movie) {
  int64_t d = 0;
  for (const auto& t : movie->tracks) d = std::max(d, TrackDuration(t.get()));
  return d;
}

// Computes value * to / from rounded down, with the product in 128 bits. A from of zero or less
// answers 0 rather than dividing.
int64_t ScaleFloor(int64_t value, int64_t to, int64_t from) {
  if (from <= 0) return 0;
  const __int128 v = __int128(value) * to;
  __int128 q = v / from;
  // C++ division rounds toward zero, so a negative result with a remainder is one too high. For -5
  // * 1 / 2 the quotient is -2 and this makes it -3.
  if (v % from != 0 && v < 0) --q;
  return ClampTime(q);
}

// Rounds to the nearest unit. With to 1 and from 2, a value of 1 (a half) gives 4 / 4 = 1, and -1
// gives 0 / 4 = 0, so halves go up on both sides of zero.
int64_t ScaleRound(int64_t value, int64_t to, int64_t from) {
  if (from <= 0) return 0;
  // floor((2 * value * to + from) / (2 * from)): halves round up.
  const __int128 num = __int128(value) * to * 2 + from;
  const __int128 den = __int128(from) * 2;
  __int128 q = num / den;
  if (num % den != 0 && num < 0) --q;
  return ClampTime(q);
}

}  // namespace movie

using namespace movie;

namespace {

// Rescales a list of consecutive durations keeping their running sums
// exact, so edits still meet end to end.
void RescaleEdits(std::vector<Edit>& edits, int64_t to, int64_t from) {
  // Three edits of length 1 going from scale 2 to scale 3 end at 1.5, 3 and 4.5, rounded to 2, 3
  // and 5, so the lengths become 2, 1, 2 and total 5. Rounding each length by itself would give 2,
  // 2, 2 and a total of 6.
  int64_t before = 0, after = 0;
  for (Edit& e : edits) {
    before += e.duration;
    const int64_t end = ScaleRound(before, to, from);
    e.duration = end - after;
    after = end;
  }
  // Going to a coarser scale, a short edit can round to nothing. Dropping it does not move its
  // neighbours, as the running end already accounts for its length.
  edits.erase(
      std::remove_if(edits.begin(), edits.end(), [](const Edit& e) { return e.duration <= 0; }),
      edits.end());
}

// Wide coordinates, so that a transformed corner need not fit a Rect until TransformRect clamps
// it.
struct Point64 {
  int64_t x = 0, y = 0;
};

Point64 Transform(const MatrixRecord& m, int64_t x, int64_t y) {
  // Row vector times matrix: x' = x*a + y*c + tx, y' = x*b + y*d + ty, all
  // 16.16 (coordinates are whole pixels).
  const auto& a = m.matrix;
  Point64 p;
  // The scaled part and the translation are cut to whole pixels separately, each toward zero. For
  // x = 3 at a scale of one half, 98304 / 65536 gives 1.
  p.x = (x * a[0][0] + y * a[1][0]) / 65536 + a[2][0] / 65536;
  p.y = (x * a[0][1] + y * a[1][1]) / 65536 + a[2][1] / 65536;
  return p;
}

// Gives the smallest upright rectangle around the four transformed corners. All four are needed
// because a negative scale swaps edges and a rotation can put any corner outermost.
Rect TransformRect(const MatrixRecord& m, int64_t left, int64_t top, int64_t right,
                   int64_t bottom) {
  const Point64 corners[4] = {Transform(m, left, top), Transform(m, right, top),
                              Transform(m, left, bottom), Transform(m, right, bottom)};
  int64_t l = corners[0].x, r = corners[0].x, t = corners[0].y, b = corners[0].y;
  for (const Point64& p : corners) {
    l = std::min(l, p.x);
    r = std::max(r, p.x);
    t = std::min(t, p.y);
    b = std::max(b, p.y);
  }
  // Rect holds 16-bit edges. Clamping pins a far-off edge to the limit, where a plain cast would
  // wrap it round to the other side.
  auto c16 = [](int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); };
  Rect out;
  out.left = c16(l);
  out.top = c16(t);
  out.right = c16(r);
  out.bottom = c16(b);
  return out;
}

// The union of the enabled tracks' boxes, before the movie's own matrix.
Rect NaturalBounds(const MovieRecord* m) {
  Rect u;
  bool any = false;
  for (const auto& t : m->tracks) {
    // A track without a picture area, such as one made with width and height 0, must not pull the
    // bounds toward its own position.
    if (!t->enabled || t->width <= 0 || t->height <= 0) continue;
    const Rect r = TransformRect(t->matrix, 0, 0, t->width >> 16, t->height >> 16);
    if (any) {
      UnionRect(&u, &r, &u);
    } else {
      // The first box is taken as it is, so the starting value of u never becomes part of the
      // union.
      u = r;
      any = true;
    }
  }
  return u;
}

}  // namespace

namespace movie {

// The box a track draws into, in the movie's port (used by drawing).
Rect TrackBoxInMovie(const TrackRecord* t) {
  MatrixRecord combined;
  const auto& a = t->matrix.matrix;
  const auto& b = t->movie->matrix.matrix;
  // Scale and translation only: the callers never rotate.
  combined.matrix[0][0] = Fixed((int64_t(a[0][0]) * b[0][0]) >> 16);
  combined.matrix[1][1] = Fixed((int64_t(a[1][1]) * b[1][1]) >> 16);
  // The track's offset lies in movie space, so the movie's scale applies to it before the movie's
  // own offset is added: a track at 10 in a movie scaled by 2 and moved by 5 lands at 25.
  combined.matrix[2][0] = Fixed((int64_t(a[2][0]) * b[0][0] >> 16) + b[2][0]);
  combined.matrix[2][1] = Fixed((int64_t(a[2][1]) * b[1][1] >> 16) + b[2][1]);
  return TransformRect(combined, 0, 0, t->width >> 16, t->height >> 16);
}

}  // namespace movie

// ---------------------------------------------------------------- errors

OSErr GetMoviesError() { return gError; }
OSErr GetMoviesStickyError() { return gStickyError; }
void ClearMoviesStickyError() { gStickyError = noErr; }
// Clears the pending error but not the sticky one, which needs ClearMoviesStickyError.
OSErr EnterMovies() {
  SetError(noErr);
  return noErr;
}
void ExitMovies() {}

// ---------------------------------------------------------------- movies

Movie NewMovie(long flags) {
  Movie m = MakeMovie();
  m->active = (flags & newMovieActive) != 0;
  RegisterLive(m);
  SetError(noErr);
  return m;
}

// Frees the movie together with its tracks and their media; pointers to any of them are rejected
// by the checks afterwards.
void DisposeMovie(Movie theMovie) {
  if (!CheckMovie(theMovie)) return;
  DestroyMovie(theMovie);
  SetError(noErr);
}

Boolean HasMovieChanged(Movie theMovie) {
  if (!CheckMovie(theMovie)) return false;
  SetError(noErr);
  return theMovie->changed;
}

void ClearMovieChanged(Movie theMovie) {
  if (!CheckMovie(theMovie)) return;
  theMovie->changed = false;
  SetError(noErr);
}

void SetMovieProgressProc(Movie theMovie, MovieProgressUPP p, long refcon) {
  if (!CheckMovie(theMovie)) return;
  theMovie->progress = p;
  theMovie->progressRefcon = refcon;
  SetError(noErr);
}

TimeScale GetMovieTimeScale(Movie theMovie) {
  if (!CheckMovie(theMovie)) return 0;
  SetError(noErr);
  return theMovie->timeScale;
}

// For 2997 the result is about 2997.003, not a whole number, hence the double.
double SoundClockScale(TimeScale scale) { return scale == 2997 ? 3000000.0 / 1001.0 : double(scale); }

// At scale 2997 and rate 48000, time 100 is sample 1601.6 and gives 1602, while time 500 is
// exactly 8008. Working from the movie's start each time keeps the rounding from building up from
// frame to frame. The scale must not be 0.
int64_t SoundSampleAt(int64_t time, TimeScale scale, int32_t rate) {
  return std::llround(double(time) * rate / SoundClockScale(scale));
}

// Edit lengths change but their media times do not, since those count in the media's own scale.
// The new scale is checked before anything is altered, so a bad one leaves the movie as it was.
void SetMovieTimeScale(Movie theMovie, TimeScale timeScale) {
  if (!CheckMovie(theMovie)) return;
  if (timeScale <= 0) return SetError(paramErr);
  const int64_t from = theMovie->timeScale, to = timeScale;
  if (from != to) {
    for (auto& t : theMovie->tracks) {
      RescaleEdits(t->edits, to, from);
      // Rescaling usually leaves the number of edits alone, so the cached duration can be found
      // out of date only by the stamp.
      TouchEdits(t.get());
    }
    for (int64_t* v :
         {&theMovie->previewTime, &theMovie->previewDuration, &theMovie->posterTime,
          &theMovie->selectionTime, &theMovie->selectionDuration, &theMovie->currentTime}) {
      *v = ScaleRound(*v, to, from);
    }
    // A start of -1 stands for the whole movie and must not be scaled: from 1200 to 600 it would
    // round to 0 and become a real segment.
    if (theMovie->activeStart >= 0) {
      theMovie->activeStart = ScaleRound(theMovie->activeStart, to, from);
      theMovie->activeDuration = ScaleRound(theMovie->activeDuration, to, from);
    }
    theMovie->timeScale = timeScale;
    MarkChanged(theMovie);
  }
  SetError(noErr);
}

MovieTime GetMovieDuration(Movie theMovie) {
  if (!CheckMovie(theMovie)) return 0;
  SetError(noErr);
  return ClampToTimeValue(MovieDuration(theMovie));
}

uint32_t GetMovieCreationTime(Movie theMovie) {
  if (!CheckMovie(theMovie)) return 0;
  SetError(noErr);
  return theMovie->creationTime;
}

uint32_t GetMovieModificationTime(Movie theMovie) {
  if (!CheckMovie(theMovie)) return 0;
  SetError(noErr);
  return theMovie->modificationTime;
}

// Gives the size alone, moved to the origin. GetMovieBox is the call that keeps the position and
// applies the movie's matrix.
void GetMovieNaturalBoundsRect(Movie theMovie, Rect* naturalBounds) {
  if (!CheckMovie(theMovie)) return;
  if (!naturalBounds) return SetError(paramErr);
  Rect r = NaturalBounds(theMovie);
  naturalBounds->left = 0;
  naturalBounds->top = 0;
  naturalBounds->right = int16_t(r.right - r.left);
  naturalBounds->bottom = int16_t(r.bottom - r.top);
  SetError(noErr);
}

void GetMovieBox(Movie theMovie, Rect* boxRect) {
  if (!CheckMovie(theMovie)) return;
  if (!boxRect) return SetError(paramErr);
  const Rect n = NaturalBounds(theMovie);
  *boxRect = TransformRect(theMovie->matrix, n.left, n.top, n.right, n.bottom);
  SetError(noErr);
}

// Replaces the whole movie matrix with a scale and an offset that carry the natural bounds onto
// the box; any earlier matrix is lost.
void SetMovieBox(Movie theMovie, const Rect* boxRect) {
  if (!CheckMovie(theMovie)) return;
  if (!boxRect) return SetError(paramErr);
  const Rect n = NaturalBounds(theMovie);
  MatrixRecord m;
  const int64_t nw = n.right - n.left, nh = n.bottom - n.top;
  const int64_t bw = boxRect->right - boxRect->left, bh = boxRect->bottom - boxRect->top;
  // With no picture area there is nothing to divide by, and the scale stays at the matrix's
  // default of 1.0.
  if (nw > 0 && nh > 0) {
    m.matrix[0][0] = Fixed(bw * 65536 / nw);
    m.matrix[1][1] = Fixed(bh * 65536 / nh);
  }
  // The bounds need not start at 0, so their scaled left edge is taken off. Bounds 10 to 330
  // fitted to a box 100 to 740 give scale 2 and offset 100 - 20 = 80, and 10 * 2 + 80 is 100
  // again.
  m.matrix[2][0] = Fixed((int64_t(boxRect->left) << 16) - int64_t(n.left) * m.matrix[0][0]);
  m.matrix[2][1] = Fixed((int64_t(boxRect->top) << 16) - int64_t(n.top) * m.matrix[1][1]);
  theMovie->matrix = m;
  theMovie->needsDraw = true;
  SetError(noErr);
}

void GetMovieMatrix(Movie theMovie, MatrixRecord* matrix) {
  if (!CheckMovie(theMovie)) return;
  if (!matrix) return SetError(paramErr);
  *matrix = theMovie->matrix;
  SetError(noErr);
}

// A null matrix resets the movie to the identity.
void SetMovieMatrix(Movie theMovie, const MatrixRecord* matrix) {
  if (!CheckMovie(theMovie)) return;
  theMovie->matrix = matrix ? *matrix : MatrixRecord();
  MarkChanged(theMovie);
  SetError(noErr);
}

int16_t GetMovieVolume(Movie theMovie) {
  if (!CheckMovie(theMovie)) return 0;
  SetError(noErr);
  return theMovie->volume;
}

// The playing volume does not mark the movie as changed; the preferred volume does. The same split
// holds for the rate and the preferred rate.
void SetMovieVolume(Movie theMovie, int16_t volume) {
  if (!CheckMovie(theMovie)) return;
  theMovie->volume = volume;
  SetError(noErr);
}

int16_t GetMoviePreferredVolume(Movie theMovie) {
  if (!CheckMovie(theMovie)) return 0;
  SetError(noErr);
  return theMovie->preferredVolume;
}

void SetMoviePreferredVolume(Movie theMovie, int16_t volume) {
  if (!CheckMovie(theMovie)) return;
  theMovie->preferredVolume = volume;
  MarkChanged(theMovie);
  SetError(noErr);
}

Fixed GetMovieRate(Movie theMovie) {
  if (!CheckMovie(theMovie)) return 0;
  SetError(noErr);
  return theMovie->rate;
}

void SetMovieRate(Movie theMovie, Fixed rate) {
  if (!CheckMovie(theMovie)) return;
  theMovie->rate = rate;
  SetError(noErr);
}

Fixed GetMoviePreferredRate(Movie theMovie) {
  if (!CheckMovie(theMovie)) return 0;
  SetError(noErr);
  return theMovie->preferredRate;
}

void SetMoviePreferredRate(Movie theMovie, Fixed rate) {
  if (!CheckMovie(theMovie)) return;
  theMovie->preferredRate = rate;
  MarkChanged(theMovie);
  SetError(noErr);
}

// Playback takes up the preferred rate, whatever rate was set before, and an inactive movie is
// made active. StopMovie sets the rate to 0 but leaves the movie active.
void StartMovie(Movie theMovie) {
  if (!CheckMovie(theMovie)) return;
  theMovie->active = true;
  theMovie->rate = theMovie->preferredRate;
  SetError(noErr);
}

void StopMovie(Movie theMovie) {
  if (!CheckMovie(theMovie)) return;
  theMovie->rate = 0;
  SetError(noErr);
}

// The record receives the time unclamped along with its scale, while the returned value passes
// through ClampToTimeValue, so the two can differ for very long times.
MovieTime GetMovieTime(Movie theMovie, TimeRecord* currentTime) {
  if (!CheckMovie(theMovie)) return 0;
  if (currentTime) {
    currentTime->value = theMovie->currentTime;
    currentTime->scale = theMovie->timeScale;
    currentTime->base = nullptr;
  }
  SetError(noErr);
  return ClampToTimeValue(theMovie->currentTime);
}

void SetMovieTimeValue(Movie theMovie, MovieTime newtime) {
  if (!CheckMovie(theMovie)) return;
  // Compared before the new time is stored, so setting the same time again asks for no redraw. The
  // time is not held to the movie's duration.
  if (theMovie->currentTime != newtime) theMovie->needsDraw = true;
  theMovie->currentTime = newtime;
  SetError(noErr);
}

void GetMovieSelection(Movie theMovie, MovieTime* selectionTime, MovieTime* selectionDuration) {
  if (!CheckMovie(theMovie)) return;
  if (selectionTime) *selectionTime = ClampToTimeValue(theMovie->selectionTime);
  if (selectionDuration) *selectionDuration = ClampToTimeValue(theMovie->selectionDuration);
  SetError(noErr);
}

// A negative duration becomes 0. The start is stored as given, without a check against the movie's
// length.
void SetMovieSelection(Movie theMovie, MovieTime selectionTime, MovieTime selectionDuration) {
  if (!CheckMovie(theMovie)) return;
  theMovie->selectionTime = selectionTime;
  theMovie->selectionDuration = std::max<MovieTime>(selectionDuration, 0);
  SetError(noErr);
}

// Any negative start is stored as -1 with duration 0, which keeps a single form for the whole
// movie; SetMovieTimeScale relies on the sign.
void SetMovieActiveSegment(Movie theMovie, MovieTime startTime, MovieTime duration) {
  if (!CheckMovie(theMovie)) return;
  theMovie->activeStart = startTime < 0 ? -1 : startTime;
  theMovie->activeDuration = startTime < 0 ? 0 : std::max<MovieTime>(duration, 0);
  SetError(noErr);
}

void GetMovieActiveSegment(Movie theMovie, MovieTime* startTime, MovieTime* duration) {
  if (!CheckMovie(theMovie)) return;
  if (startTime) *startTime = ClampToTimeValue(theMovie->activeStart);
  if (duration) *duration = ClampToTimeValue(theMovie->activeDuration);
  SetError(noErr);
}

MovieTime GetMoviePosterTime(Movie theMovie) {
  if (!CheckMovie(theMovie)) return 0;
  SetError(noErr);
  return ClampToTimeValue(theMovie->posterTime);
}

void SetMoviePosterTime(Movie theMovie, MovieTime posterTime) {
  if (!CheckMovie(theMovie)) return;
  theMovie->posterTime = posterTime;
  MarkChanged(theMovie);
  SetError(noErr);
}

void SetMovieActive(Movie theMovie, Boolean active) {
  if (!CheckMovie(theMovie)) return;
  theMovie->active = active != 0;
  SetError(noErr);
}

Boolean GetMovieActive(Movie theMovie) {
  if (!CheckMovie(theMovie)) return false;
  SetError(noErr);
  return theMovie->active;
}

void SetMoviePlayHints(Movie theMovie, long flags, long flagsMask) {
  if (!CheckMovie(theMovie)) return;
  // Only bits in the mask change. Hints 0110 with flags 1001 and mask 0011 become 0100 | 0001 =
  // 0101.
  theMovie->playHints = (theMovie->playHints & ~flagsMask) | (flags & flagsMask);
  SetError(noErr);
}

// Samples are read when they are drawn; there is nothing to load ahead.
OSErr PrerollMovie(Movie theMovie, MovieTime, Fixed) {
  if (!CheckMovie(theMovie)) return GetMoviesError();
  SetError(noErr);
  return noErr;
}

// Checks the movie and otherwise does nothing; the range and flags are ignored, as in
// PrerollMovie.
OSErr LoadMovieIntoRam(Movie theMovie, MovieTime, MovieTime, long) {
  if (!CheckMovie(theMovie)) return GetMoviesError();
  SetError(noErr);
  return noErr;
}

long GetMovieTrackCount(Movie theMovie) {
  if (!CheckMovie(theMovie)) return 0;
  SetError(noErr);
  return long(theMovie->tracks.size());
}

// The index is a position from 1 and shifts when an earlier track is disposed. To hold on to a
// track, keep its id and use GetMovieTrack.
Track GetMovieIndTrack(Movie theMovie, long index) {
  if (!CheckMovie(theMovie)) return nullptr;
  if (index < 1 || size_t(index) > theMovie->tracks.size()) {
    SetError(badTrackIndex);
    return nullptr;
  }
  SetError(noErr);
  return theMovie->tracks[size_t(index - 1)].get();
}

// The index counts matching tracks, not positions in the movie. Running past the last match
// answers null with noErr, unlike GetMovieIndTrack, so a caller can count up until it gets null.
Track GetMovieIndTrackType(Movie theMovie, long index, OSType trackType, long flags) {
  if (!CheckMovie(theMovie)) return nullptr;
  long seen = 0;
  for (const auto& t : theMovie->tracks) {
    if ((flags & movieTrackEnabledOnly) && !t->enabled) continue;
    // A track without media counts as type 0 and so has no characteristic.
    const OSType type = t->media ? t->media->type : 0;
    const bool match = (flags & movieTrackCharacteristic) ? MediaHasCharacteristic(type, trackType)
                                                          : type == trackType;
    if (match && ++seen == index) {
      SetError(noErr);
      return t.get();
    }
  }
  SetError(noErr);
  return nullptr;
}

Track GetMovieTrack(Movie theMovie, long trackID) {
  if (!CheckMovie(theMovie)) return nullptr;
  for (const auto& t : theMovie->tracks) {
    if (t->id == trackID) {
      SetError(noErr);
      return t.get();
    }
  }
  SetError(trackIDNotFound);
  return nullptr;
}

// The result points into the movie record: it lasts as long as the movie does and is not the
// caller's to dispose.
UserData GetMovieUserData(Movie theMovie) {
  if (!CheckMovie(theMovie)) return nullptr;
  SetError(noErr);
  return &theMovie->userData;
}

// ---------------------------------------------------------------- tracks

Track NewMovieTrack(Movie theMovie, Fixed width, Fixed height, int16_t trackVolume) {
  if (!CheckMovie(theMovie)) return nullptr;
  // Ids are handed out by a counter that disposing a track does not turn back, so a reference to a
  // track that is gone does not come to mean a later one.
  TrackRecord* t = AddTrack(theMovie, theMovie->nextTrackID++);
  // Negative dimensions are stored as 0, which leaves the track out of the movie's natural bounds.
  // The track has no media or edits yet.
  t->width = std::max<Fixed>(width, 0);
  t->height = std::max<Fixed>(height, 0);
  t->volume = trackVolume;
  t->creationTime = t->modificationTime = CurrentMacTime();
  RegisterLive(t);
  MarkChanged(theMovie);
  SetError(noErr);
  return t;
}

void DisposeMovieTrack(Track theTrack) {
  if (!CheckTrack(theTrack)) return;
  // The movie is fetched first because theTrack is freed by the erase below, and MarkChanged needs
  // the movie after that.
  MovieRecord* m = theTrack->movie;
  // The media goes with its track, so its address has to leave the live set too, while it can
  // still be read.
  if (theTrack->media) UnregisterLive(theTrack->media.get());
  UnregisterLive(theTrack);
  auto& tracks = m->tracks;
  tracks.erase(std::remove_if(tracks.begin(), tracks.end(),
                              [&](const auto& t) { return t.get() == theTrack; }),
               tracks.end());
  MarkChanged(m);
  SetError(noErr);
}

long GetTrackID(Track theTrack) {
  if (!CheckTrack(theTrack)) return 0;
  SetError(noErr);
  return theTrack->id;
}

Movie GetTrackMovie(Track theTrack) {
  if (!CheckTrack(theTrack)) return nullptr;
  SetError(noErr);
  return theTrack->movie;
}

Boolean GetTrackEnabled(Track theTrack) {
  if (!CheckTrack(theTrack)) return false;
  SetError(noErr);
  return theTrack->enabled;
}

void SetTrackEnabled(Track theTrack, Boolean isEnabled) {
  if (!CheckTrack(theTrack)) return;
  // Any nonzero Boolean counts as true. Setting the state the track already has does not mark the
  // movie as changed.
  if (theTrack->enabled != (isEnabled != 0)) {
    theTrack->enabled = isEnabled != 0;
    MarkChanged(theTrack->movie);
  }
  SetError(noErr);
}

void GetTrackDimensions(Track theTrack, Fixed* width, Fixed* height) {
  if (!CheckTrack(theTrack)) return;
  if (width) *width = theTrack->width;
  if (height) *height = theTrack->height;
  SetError(noErr);
}

void SetTrackDimensions(Track theTrack, Fixed width, Fixed height) {
  if (!CheckTrack(theTrack)) return;
  theTrack->width = std::max<Fixed>(width, 0);
  theTrack->height = std::max<Fixed>(height, 0);
  MarkChanged(theTrack->movie);
  SetError(noErr);
}

void GetTrackMatrix(Track theTrack, MatrixRecord* matrix) {
  if (!CheckTrack(theTrack)) return;
  if (!matrix) return SetError(paramErr);
  *matrix = theTrack->matrix;
  SetError(noErr);
}

void SetTrackMatrix(Track theTrack, const MatrixRecord* matrix) {
  if (!CheckTrack(theTrack)) return;
  theTrack->matrix = matrix ? *matrix : MatrixRecord();
  MarkChanged(theTrack->movie);
  SetError(noErr);
}

int16_t GetTrackLayer(Track theTrack) {
  if (!CheckTrack(theTrack)) return 0;
  SetError(noErr);
  return theTrack->layer;
}

void SetTrackLayer(Track theTrack, int16_t layer) {
  if (!CheckTrack(theTrack)) return;
  theTrack->layer = layer;
  MarkChanged(theTrack->movie);
  SetError(noErr);
}

int16_t GetTrackVolume(Track theTrack) {
  if (!CheckTrack(theTrack)) return 0;
  SetError(noErr);
  return theTrack->volume;
}

void SetTrackVolume(Track theTrack, int16_t volume) {
  if (!CheckTrack(theTrack)) return;
  theTrack->volume = volume;
  MarkChanged(theTrack->movie);
  SetError(noErr);
}

MovieTime GetTrackOffset(Track theTrack) {
  if (!CheckTrack(theTrack)) return 0;
  SetError(noErr);
  const auto& edits = theTrack->edits;
  // A negative media time marks an empty edit. Only the first edit is looked at; a gap later in
  // the track is not part of the offset.
  return edits.empty() || edits[0].mediaTime >= 0 ? 0 : ClampToTimeValue(edits[0].duration);
}

// Swaps the leading empty edit for one of the new length, or removes it for 0, so the rest of the
// track moves as a block. Edits of 100 empty and 500 of media, given offset 300, become 300 and
// 500 and the duration goes from 600 to 800.
void SetTrackOffset(Track theTrack, MovieTime movieOffsetTime) {
  if (!CheckTrack(theTrack)) return;
  if (movieOffsetTime < 0) return SetError(paramErr);
  auto& edits = theTrack->edits;
  TouchEdits(theTrack);
  if (!edits.empty() && edits[0].mediaTime < 0) edits.erase(edits.begin());
  // A track with no other edits gets no empty one, so its offset stays 0.
  if (movieOffsetTime > 0 && !edits.empty())
    edits.insert(edits.begin(), Edit{movieOffsetTime, -1, fixed1});
  MarkChanged(theTrack->movie);
  SetError(noErr);
}

MovieTime GetTrackDuration(Track theTrack) {
  if (!CheckTrack(theTrack)) return 0;
  SetError(noErr);
  return ClampToTimeValue(TrackDuration(theTrack));
}

UserData GetTrackUserData(Track theTrack) {
  if (!CheckTrack(theTrack)) return nullptr;
  SetError(noErr);
  return &theTrack->userData;
}

// ---------------------------------------------------------------- track references

namespace {

// The pointer leads into the vector and is good until a reference type is added. Null means the
// track has no list of that type.
TrackReference* FindReference(Track t, OSType type) {
  for (TrackReference& r : t->references) {
    if (r.type == type) return &r;
  }
  return nullptr;
}

}  // namespace

OSErr AddTrackReference(Track theTrack, Track refTrack, OSType refType, long* addedIndex) {
  if (!CheckTrack(theTrack) || !CheckTrack(refTrack)) return GetMoviesError();
  // References are stored as ids, which mean something only within one movie.
  if (refTrack->movie != theTrack->movie) {
    SetError(trackNotInMovie);
    return trackNotInMovie;
  }
  TrackReference* r = FindReference(theTrack, refType);
  // The list for a type is made on its first use. Adding the same track twice gives two entries,
  // as duplicates are not looked for.
  if (!r) {
    theTrack->references.push_back({refType, {}});
    r = &theTrack->references.back();
  }
  r->trackIDs.push_back(refTrack->id);
  // The new entry is the last one, so the list's size is its index counted from 1.
  if (addedIndex) *addedIndex = long(r->trackIDs.size());
  MarkChanged(theTrack->movie);
  SetError(noErr);
  return noErr;
}

OSErr DeleteTrackReference(Track theTrack, OSType refType, long index) {
  if (!CheckTrack(theTrack)) return GetMoviesError();
  TrackReference* r = FindReference(theTrack, refType);
  if (!r || index < 1 || size_t(index) > r->trackIDs.size()) {
    SetError(badTrackIndex);
    return badTrackIndex;
  }
  // The entry stays (as 0) so the indices of later entries do not move.
  r->trackIDs[size_t(index - 1)] = 0;
  MarkChanged(theTrack->movie);
  SetError(noErr);
  return noErr;
}

// Changes an existing entry and never adds one. It can refill an entry that DeleteTrackReference
// set to 0.
OSErr SetTrackReference(Track theTrack, Track refTrack, OSType refType, long index) {
  if (!CheckTrack(theTrack) || !CheckTrack(refTrack)) return GetMoviesError();
  if (refTrack->movie != theTrack->movie) {
    SetError(trackNotInMovie);
    return trackNotInMovie;
  }
  TrackReference* r = FindReference(theTrack, refType);
  if (!r || index < 1 || size_t(index) > r->trackIDs.size()) {
    SetError(badTrackIndex);
    return badTrackIndex;
  }
  r->trackIDs[size_t(index - 1)] = refTrack->id;
  MarkChanged(theTrack->movie);
  SetError(noErr);
  return noErr;
}

// Looks the stored id up among the movie's tracks at the time of the call, so a disposed track
// gives null and not a stale pointer. A bad index also gives null, with noErr.
Track GetTrackReference(Track theTrack, OSType refType, long index) {
  if (!CheckTrack(theTrack)) return nullptr;
  SetError(noErr);
  TrackReference* r = FindReference(theTrack, refType);
  if (!r || index < 1 || size_t(index) > r->trackIDs.size()) return nullptr;
  const long id = r->trackIDs[size_t(index - 1)];
  for (const auto& t : theTrack->movie->tracks) {
    // An id of 0 marks a deleted entry and must not match any track.
    if (id != 0 && t->id == id) return t.get();
  }
  return nullptr;
}

// Passing 0 starts the walk, and passing the last answer continues it.
OSType GetNextTrackReferenceType(Track theTrack, OSType refType) {
  if (!CheckTrack(theTrack)) return 0;
  SetError(noErr);
  const auto& refs = theTrack->references;
  size_t i = 0;
  if (refType != 0) {
    while (i < refs.size() && refs[i].type != refType) ++i;
    // Steps past the type just found. For a type that is not there, i was already at the end and
    // goes one beyond, which still answers 0.
    ++i;
  }
  return i < refs.size() ? refs[i].type : 0;
}

// Deleted entries are counted too, so a loop from 1 to the count must expect null from
// GetTrackReference.
long GetTrackReferenceCount(Track theTrack, OSType refType) {
  if (!CheckTrack(theTrack)) return 0;
  SetError(noErr);
  TrackReference* r = FindReference(theTrack, refType);
  return r ? long(r->trackIDs.size()) : 0;
}

// ---------------------------------------------------------------- edit states

MovieEditState NewMovieEditState(Movie theMovie) {
  if (!CheckMovie(theMovie)) return nullptr;
  auto* state = new MovieStateRecord;
  state->movie = theMovie;
  // Tracks are remembered by id, so the state stays usable after some of them have been disposed.
  for (const auto& t : theMovie->tracks) state->tracks.emplace_back(t->id, t->edits);
  SetError(noErr);
  return state;
}

OSErr UseMovieEditState(Movie theMovie, MovieEditState toState) {
  if (!CheckMovie(theMovie)) return GetMoviesError();
  if (!toState) {
    SetError(invalidEditState);
    return invalidEditState;
  }
  // A state fits only the movie it was taken from; another movie may use the same track ids for
  // different tracks.
  if (toState->movie != theMovie) {
    SetError(nonMatchingEditState);
    return nonMatchingEditState;
  }
  // Tracks made since keep their edits; tracks gone since are skipped.
  for (const auto& [id, edits] : toState->tracks) {
    for (auto& t : theMovie->tracks) {
      if (t->id == id) {
        // The lists are copied out and the state is kept, so it can be used again, as repeated
        // undo and redo need.
        t->edits = edits;
        TouchEdits(t.get());
      }
    }
  }
  MarkChanged(theMovie);
  SetError(noErr);
  return noErr;
}

// A null state is accepted, since deleting null does nothing. The movie is not looked up, so a
// state may be disposed after its movie.
OSErr DisposeMovieEditState(MovieEditState state) {
  delete state;
  SetError(noErr);
  return noErr;
}
