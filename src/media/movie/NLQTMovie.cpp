// The movie wrapper: making and binding movies, what the model asks of its
// media, copies, selection, edit states, volume and user data. Timecode and
// drawing live in NLQTMovieTimecode.cpp and NLQTMovieDraw.cpp.
#include "media/movie/NLQTMovie.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/Failure.h"
#include "media/movie/MovieCalls.h"
#include "media/movie/NLQTMovieSupport.h"
#include "toolbox/Alias.h"
#include "toolbox/ByteOrder.h"

using namespace qtmovie;

namespace {

// One setting for the whole program, not one for each movie.
bool gKeepSoundTimeScale = false;

// The one off-screen world every movie draws into while nobody asked it to
// draw anywhere: 80 x 60, made on first use and kept.
GWorldPtr SharedOffscreenWorld() {
  // If making the world fails, the static stays unset and the next call tries again. The
  // rectangle's fields run top, left, bottom, right.
  static GWorldPtr world = [] {
    GWorldPtr w = nullptr;
    Rect r{0, 0, 60, 80};
    FailIfError(NewGWorld(&w, 32, &r, nullptr, nullptr, 0));
    return w;
  }();
  return world;
}

}  // namespace

void NLQTMovie::SetKeepSoundTimeScale(bool keep) { gKeepSoundTimeScale = keep; }
bool NLQTMovie::KeepsSoundTimeScale() { return gKeepSoundTimeScale; }

// ---------------------------------------------------------------- making

NLQTMovie::NLQTMovie() { SetMovie(nullptr, 0, 0); }

// Asks for write access first and settles for read-only, so a file that cannot be written still
// opens. The reference number is held in a local until loading has succeeded.
NLQTMovie::NLQTMovie(const FSSpec& spec, bool keepOpen) : fileSpec_(spec) {
  int16_t ref = 0;
  if (::OpenMovieFile(&fileSpec_, &ref, fsRdWrPerm) != noErr)
    ::OpenMovieFile(&fileSpec_, &ref, fsRdPerm);
  FailMoviesError();
  // The destructor does not run for an object whose constructor throws, so the file has to be
  // closed here.
  try {
    LoadFromFile(ref, 0, 0);
  } catch (...) {
    ::CloseMovieFile(ref);
    fileRefNum_ = 0;
    throw;
  }
  fileRefNum_ = ref;  // also when the file held no movie
  ownsFile_ = true;
  // Closing sets the reference to 0, and SaveToFile then opens the file again from fileSpec_.
  if (!keepOpen) CloseMovieFile();
}

NLQTMovie::NLQTMovie(Movie movie, int16_t fileRefNum, int16_t resourceId) {
  SetMovie(movie, fileRefNum, resourceId);
}

NLQTMovie::NLQTMovie(int16_t fileRefNum, int16_t resourceId, int16_t flags) {
  LoadFromFile(fileRefNum, resourceId, flags);
}

// Reports movie errors through *error instead of throwing, including one raised while the movie is
// being bound. With couldNotResolveDataRef there is still a movie, only some of its media was not
// found, so it is bound and the code is passed on to the caller.
NLQTMovie::NLQTMovie(Handle flattened, int16_t flags, long* error, bool* dataChanged) {
  Movie movie = nullptr;
  Boolean changed = false;
  OSErr err = NewMovieFromHandle(&movie, flattened, flags, &changed);
  if (dataChanged) *dataChanged = changed;
  if (error) *error = err;
  if (err != noErr && err != couldNotResolveDataRef) {
    if (movie) DisposeMovie(movie);
    return;  // no movie bound
  }
  try {
    SetMovie(movie, 0, 0);
  } catch (const CTCLException& e) {
    if (error) *error = e.error;
  }
}

NLQTMovie::~NLQTMovie() {
  DisposeHandle(sampleDescription_);
  // A movie's edit state has to be disposed before the movie it was taken from.
  if (savedEditState_) DisposeMovieEditState(savedEditState_);
  if (movie_ && ownsMovie_) DisposeMovie(movie_);
  // A file it opened itself and was asked to keep open; a file opened by
  // someone else is theirs to close.
  if (ownsFile_ && fileRefNum_) ::CloseMovieFile(fileRefNum_);
}

// Reads a movie from an open file and binds it through SetMovie. Unresolved media is tolerated; a
// file without a movie is no error either, but leaves movie_ as it was. Other errors throw, after
// whatever movie the toolbox did return has been disposed.
void NLQTMovie::LoadFromFile(int16_t fileRefNum, int16_t resourceId, int16_t flags) {
  Movie movie = nullptr;
  int16_t id = resourceId;
  Boolean changed = false;
  OSErr err = NewMovieFromFile(&movie, fileRefNum, &id, nullptr, flags, &changed);
  // A canceled load is tried once more with an extra flag. The id goes back to the requested one
  // first, because the failed call may have written to it.
  if (err == userCanceledErr) {
    if (movie) DisposeMovie(movie);
    movie = nullptr;
    id = resourceId;
    err = NewMovieFromFile(&movie, fileRefNum, &id, nullptr, int16_t(flags | 2), &changed);
  }
  // Kept before the error checks, so the file and resource are known even when no movie is found.
  fileRefNum_ = fileRefNum;
  resourceId_ = id;
  if (err == resNotFound) {
    if (movie) DisposeMovie(movie);
    return;  // the file holds no movie: none is bound
  }
  if (err != noErr && err != couldNotResolveDataRef) {
    if (movie) DisposeMovie(movie);
    FailWithError(err);
  }
  SetMovie(movie, fileRefNum, id);
}

// Binds a movie, takes ownership of it and resets what was derived from the one before. Null makes
// a new empty movie. Constructors and ReplaceWithCopy all come through here, so anything cached
// about a movie's contents has to be reset in this method.
void NLQTMovie::SetMovie(Movie movie, int16_t fileRefNum, int16_t resourceId) {
  videoTrack_ = nullptr;
  videoMedia_ = nullptr;
  isDV_ = false;
  DisposeHandle(sampleDescription_);
  sampleDescription_ = nullptr;
  // Binding the same movie again must not dispose it.
  if (movie_ && ownsMovie_ && movie_ != movie) DisposeMovie(movie_);
  movie_ = nullptr;

  if (!movie) {
    movie = NewMovie(0);
    FailMoviesError();
  }
  movie_ = movie;
  ownsMovie_ = true;
  fileRefNum_ = fileRefNum;
  resourceId_ = resourceId;
  if (savedEditState_) DisposeMovieEditState(savedEditState_);
  savedEditState_ = nullptr;
  // A new movie draws into the port that was current when it was made, so it is moved to the
  // shared off-screen world at once.
  DetachFromScreen();
  // -1 means not scanned yet, and makes the next ScanTrackMedia look at the tracks again.
  trackScanResult_ = -1;

  // Only a movie with exactly one enabled video track has "the" video track.
  const long kind = movieTrackMediaType | movieTrackEnabledOnly;
  // Asking for the second track first settles whether there is more than one. If there is, the
  // video fields stay null and isDV_ stays false.
  if (GetMovieIndTrackType(movie_, 2, VideoMediaType, kind)) return;
  videoTrack_ = GetMovieIndTrackType(movie_, 1, VideoMediaType, kind);
  videoMedia_ = videoTrack_ ? GetTrackMedia(videoTrack_) : nullptr;
  if (!videoTrack_ || !videoMedia_) {
    videoTrack_ = nullptr;
    videoMedia_ = nullptr;
    return;
  }
  // The starting size is of no importance, as the toolbox resizes the handle for each description.
  // After the loop it holds the last description read.
  sampleDescription_ = NewHandle(4);
  if (!sampleDescription_) FailWithError(memFullErr);
  const long count = GetMediaSampleDescriptionCount(videoMedia_);
  OSType first = 0;
  bool differ = false;
  for (long i = 1; i <= count; ++i) {
    GetMediaSampleDescription(videoMedia_, i,
                              reinterpret_cast<SampleDescriptionHandle>(sampleDescription_));
    FailMoviesError();
    // A description too short to read counts as a difference, which rules out DV.
    if (size_t(GetHandleSize(sampleDescription_)) < sizeof(SampleDescription)) {
      differ = true;
      continue;
    }
    const OSType type = reinterpret_cast<SampleDescription*>(*sampleDescription_)->dataFormat;
    if (i == 1)
      first = type;
    else if (type != first)
      differ = true;
  }
  // DV needs at least one description, and all of them of the same DV type. Two alike pass; a DV
  // one followed by a JPEG one sets differ and fails.
  isDV_ = count > 0 && movie::IsDVCodecType(first) && !differ;
}

void NLQTMovie::DetachFromScreen() {
  if (!movie_) return;
  SetMovieGWorld(movie_, reinterpret_cast<CGrafPtr>(SharedOffscreenWorld()), nullptr);
}

// The zero keeps the destructor from closing the same file a second time. The call with :: is the
// toolbox function, not this method.
void NLQTMovie::CloseMovieFile() {
  if (fileRefNum_) ::CloseMovieFile(fileRefNum_);
  fileRefNum_ = 0;
}

// Writes the movie back to the resource it came from. Without a movie or a resource id there is
// nowhere to write, and the result is false; toolbox errors throw.
bool NLQTMovie::SaveToFile() {
  if (!movie_ || resourceId_ == 0) return false;
  int16_t ref = fileRefNum_;
  if (!ref) {
    ::OpenMovieFile(&fileSpec_, &ref, fsRdWrPerm);
    FailMoviesError();
  }
  UpdateMovieResource(movie_, ref, resourceId_, nullptr);
  // Fetched before the file is closed, since closing is a toolbox call too and would replace the
  // error.
  const OSErr err = GetMoviesError();
  // Only a file opened in this call is closed; one that was already open stays open.
  if (ref != fileRefNum_) ::CloseMovieFile(ref);
  FailIfError(err);
  return true;
}

// ---------------------------------------------------------------- status record

bool NLQTMovie::GetStatusRecord(NLMediaStatusRecord* record) const {
  if (!movie_ || !record) return false;
  OwnedHandle h(NewHandle(0));
  if (GetUserData(GetMovieUserData(movie_), h.get(), kMediaStatusUserDataType, 1) != noErr)
    return false;
  if (GetHandleSize(h.get()) < 8) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(*h.get());
  record->applicationValue = toolbox::ReadU32BE(p);
  record->status = toolbox::ReadI32BE(p + 4);
  return true;
}

long NLQTMovie::PutStatusRecord(const NLMediaStatusRecord& record) {
  if (!movie_) return couldNotResolveDataRef;
  UserData ud = GetMovieUserData(movie_);
  // Adding user data appends an entry and GetStatusRecord reads the first one, so the old entry
  // has to go or it would hide the new one.
  if (CountUserDataType(ud, kMediaStatusUserDataType) > 0) {
    if (OSErr err = RemoveUserData(ud, kMediaStatusUserDataType, 1)) return err;
  }
  uint8_t bytes[8];
  toolbox::WriteU32BE(bytes, record.applicationValue);
  toolbox::WriteU32BE(bytes + 4, uint32_t(record.status));
  OwnedHandle h;
  if (OSErr err = PtrToHand(bytes, h.out(), 8)) return err;
  return AddUserData(ud, h.get(), kMediaStatusUserDataType);
}

// ---------------------------------------------------------------- times and rates

int32_t NLQTMovie::GetTimeScale() const {
  if (!movie_) return 600;
  const TimeScale scale = GetMovieTimeScale(movie_);
  FailMoviesError();
  return scale;
}

MovieTime NLQTMovie::GetDuration() const {
  if (!movie_) return 0;
  const MovieTime d = GetMovieDuration(movie_);
  FailMoviesError();
  return d;
}

double NLQTMovie::TimeToSeconds(MovieTime time) const {
  const int32_t scale = GetTimeScale();
  return scale > 0 ? double(time) / scale : 0.0;
}

// Movie time seen as a rate: at a scale of 600 one count is 1/600 s. ConvertCount can then go
// between movie time and frames like between two frame rates.
EditRate NLQTMovie::GetTimeRate() const { return EditRate{GetTimeScale(), 1}; }

MovieTime NLQTMovie::ToMovieTime(const TimeValue& time) const {
  return ConvertCount(time.count, time.rate, GetTimeRate());
}

// The first movie time that lies within the frame, so the result is rounded up. Frame 1 at
// 2997/100 starts at 60000 / 2997 = 20.02 units of a 600 scale and gives 21, where 20 would still
// show frame 0.
MovieTime NLQTMovie::FrameStartTime(const TimeValue& time) const {
  const EditRate to = GetTimeRate();
  // Equal rates need no rounding, and a rate that is not positive would divide by zero below.
  if (time.rate.numerator <= 0 || time.rate.denominator <= 0 || to.denominator <= 0 ||
      (time.rate.numerator == to.numerator && time.rate.denominator == to.denominator))
    return ToMovieTime(time);
  const int64_t num = int64_t(time.count) * to.numerator * time.rate.denominator;
  const int64_t den = int64_t(time.rate.numerator) * to.denominator;
  const int64_t q = num / den;
  // Integer division drops the fraction towards zero, which already rounds a negative time up, so
  // only positive ones get the extra unit.
  return Clamp32(q + ((num % den != 0 && num > 0) ? 1 : 0));
}

// Works from the first video track's media, not from how the movie is edited: samples against
// duration gives the average rate. 0/0 means that no rate could be told.
EditRate NLQTMovie::GetVideoFrameRate() const {
  Track track = movie_ ? GetMovieIndTrackType(movie_, 1, VideoMediaType, movieTrackMediaType) : nullptr;
  Media media = track ? GetTrackMedia(track) : nullptr;
  if (!media) return EditRate{0, 0};
  const int64_t scale = GetMediaTimeScale(media);
  const int64_t frames = GetMediaSampleCount(media);
  const int64_t duration = GetMediaDuration(media);
  // One picture (a still) has no frame rate of its own.
  if (scale <= 0 || frames < 2 || duration <= 0) return EditRate{0, 0};
  // 29.97 however it is counted: 100 at 2997, 1001 at 30000, 20 and 21 at 600.
  const double fps = double(scale) * double(frames) / double(duration);
  if (std::fabs(fps - 29.97) < 0.005) return EditRate{2997, 100};
  // The frame's length in 1/600 s, rounded to the nearest: 250 frames over 6000 units at a scale
  // of 600 give 24, that is 600/24 or 25 a second. Frames that round to nothing or last longer
  // than a second give no rate.
  const int64_t units = (600 * duration + scale * frames / 2) / (scale * frames);
  if (units < 1 || units > 600) return EditRate{0, 0};
  // A clock too coarse for 1001/30000 s mixes two frame durations (20 and 21
  // at 600, 33 and 34 at 1000), and a short movie's whole length then lies up
  // to a unit off the ideal: 60 frames at 600 last 1201 units, 29.975 a
  // second. Such a movie is 29.97 when that is the nearer rate by less than
  // one unit of its clock.
  const double ntscMiss = std::fabs(double(duration) - double(frames) * double(scale) * 1001 / 30000);
  const double wholeMiss = std::fabs(double(duration) - double(frames) * double(scale) * double(units) / 600);
  if (ntscMiss <= 1.0 && ntscMiss < wholeMiss) return EditRate{2997, 100};
  return EditRate{600, int32_t(units)};
}

// The rate in which GetSourceRange and GetMarkedRange give their counts, so a change here moves
// the frame numbers they hand out. A timecode track comes first, then the conformed rate, then the
// pictures' own.
EditRate NLQTMovie::GetEditRate() const {
  if (HasTimecodeTrack()) {
    // A timecode that counts 29.97 pictures at a nominal 30 a second (30/1,
    // non-drop) numbers frames, not thirtieths of a second: the movie counts
    // in the rate its pictures run at, or its frame k would be looked for
    // at k/30 s, a frame early after the first ten, and its length would
    // grow by two frames a minute.
    const EditRate timecode = GetTimecodeRate();
    // Multiplied crosswise, so that 30/1 and 600/20 both count as a nominal 30.
    if (int64_t(timecode.numerator) == 30 * int64_t(timecode.denominator)) {
      const EditRate video = GetVideoFrameRate();
      if (video.numerator == 2997 && video.denominator == 100) return video;
    }
    return timecode;
  }
  // Without a timecode track the movie counts in frames all the same: the
  // rate it was conformed to, else the rate its pictures were recorded at.
  // Only a movie without frames (sound, a still) counts in its time scale.
  if (frameRate_.numerator > 0 && frameRate_.denominator > 0) return frameRate_;
  const EditRate video = GetVideoFrameRate();
  return video.numerator > 0 ? video : GetTimeRate();
}

void NLQTMovie::GetBounds(Rect* bounds) const {
  *bounds = Rect{};
  if (movie_) GetMovieNaturalBoundsRect(movie_, bounds);
}

void NLQTMovie::GetSelection(MovieTime* start, MovieTime* duration) const {
  MovieTime s = 0, d = 0;
  if (movie_) GetMovieSelection(movie_, &s, &d);
  // A selection without length is read as none, and the range from GetFrameRange takes its place.
  if (d == 0) {
    int32_t first = 0, count = 0;
    GetFrameRange(&first, &count);
    s = first;
    d = count;
  }
  *start = s;
  *duration = d;
}

void NLQTMovie::SetSelection(MovieTime start, MovieTime duration) {
  if (!movie_) return;
  if (duration == 0) {
    int32_t first = 0, count = 0;
    GetFrameRange(&first, &count);
    start = first;
    duration = count;
  }
  SetMovieSelection(movie_, start, duration);
  FailMoviesError();
}

// Takes the selection as the movie has it, without the widening of GetSelection: when nothing is
// selected, start and end are equal.
void NLQTMovie::GetSelectionSeconds(double* start, double* end) const {
  MovieTime s = 0, d = 0;
  if (movie_) GetMovieSelection(movie_, &s, &d);
  *start = TimeToSeconds(s);
  *end = TimeToSeconds(Clamp32(int64_t(s) + d));
}

double NLQTMovie::GetCurrentTimeSeconds() const {
  return movie_ ? TimeToSeconds(GetMovieTime(movie_, nullptr)) : 0.0;
}

double NLQTMovie::GetDurationSeconds() const { return TimeToSeconds(GetDuration()); }

// What the numbers count depends on dvTimecodeKnown_: movie time from 0 without it, frame numbers
// with it. GetSourceRange tests the same flag to know whether they still need converting.
void NLQTMovie::GetFrameRange(int32_t* first, int32_t* count) const {
  *first = 0;
  *count = GetDuration();
  if (!dvTimecodeKnown_) return;
  TimeCodeDef def[2];
  TimeCodeRecord time[2];
  long frame[2] = {0, 0};
  int32_t scale = 0, frames = 0;
  GetDVTimecodeRange(&def[0], &time[0], &frame[0], &def[1], &time[1], &frame[1], &scale, &frames);
  *first = int32_t(frame[0]);
  // The movie's length in its own frames, whatever clock it keeps.
  *count = ConvertCount(GetDuration(), GetTimeRate(), GetEditRate());
}

// Where the media starts and how long it is, in frames of the edit rate. With a timecode track the
// start is its first frame number: a timecode start of 90000 at 25/1 and 1200 units at a scale of
// 600 give start 90000, length 50.
void NLQTMovie::GetSourceRange(TimeValue* start, TimeValue* length) const {
  const EditRate rate = GetEditRate();
  if (HasTimecodeTrack()) {
    long first = 0;
    GetTimecodeStart(&first, nullptr);
    *start = TimeValue{int32_t(first), rate};
    *length = TimeValue{ConvertCount(GetDuration(), GetTimeRate(), rate), rate};
    return;
  }
  int32_t first = 0, count = 0;
  GetFrameRange(&first, &count);
  if (dvTimecodeKnown_) {
    *start = TimeValue{first, rate};
    *length = TimeValue{count, rate};
    return;
  }
  // The range in movie time, counted in frames of the edit rate.
  *start = TimeValue{ConvertCount(first, GetTimeRate(), rate), rate};
  *length = TimeValue{ConvertCount(count, GetTimeRate(), rate), rate};
}

// The marks as two positions, so *out is the end and not a length. With a timecode start of 90000
// at 25/1, a selection of 600 units from 600 at a scale of 600 gives 90025 and 90050.
void NLQTMovie::GetMarkedRange(TimeValue* in, TimeValue* out) const {
  const EditRate rate = GetEditRate();
  MovieTime s = 0, d = 0;
  GetSelection(&s, &d);
  if (HasTimecodeTrack()) {
    long first = 0;
    GetTimecodeStart(&first, nullptr);
    const int32_t a = Clamp32(int64_t(first) + ConvertCount(s, GetTimeRate(), rate));
    *in = TimeValue{a, rate};
    *out = TimeValue{Clamp32(int64_t(a) + ConvertCount(d, GetTimeRate(), rate)), rate};
    return;
  }
  // The end is converted from its own movie time, not added to the converted start, so that two
  // roundings do not add up.
  const EditRate time = GetTimeRate();
  *in = TimeValue{ConvertCount(s, time, rate), rate};
  *out = TimeValue{ConvertCount(Clamp32(int64_t(s) + d), time, rate), rate};
}

// The reverse of GetMarkedRange: the timecode start is taken off, then both marks go to movie
// time, so 90025 and 90050 select 600 units from 600 again. Equal marks give a length of 0, which
// SetSelection widens to the whole range.
void NLQTMovie::SetMarkedRange(const TimeValue& in, const TimeValue& out) {
  if (HasTimecodeTrack()) {
    long first = 0;
    GetTimecodeStart(&first, nullptr);
    // Timecode frame numbers, counted in the rate the movie counts in.
    const EditRate tc = GetEditRate();
    const int32_t a = Clamp32(int64_t(ConvertCount(in.count, in.rate, tc)) - first);
    const int32_t b = Clamp32(int64_t(ConvertCount(out.count, out.rate, tc)) - first);
    const MovieTime s = ConvertCount(a, tc, GetTimeRate());
    SetSelection(s, Clamp32(int64_t(ConvertCount(b, tc, GetTimeRate())) - s));
    return;
  }
  const MovieTime s = ToMovieTime(in);
  SetSelection(s, Clamp32(int64_t(ToMovieTime(out)) - s));
}

// GetSourceRange in plain numbers. Start and length come in the same rate, so one numerator and
// denominator serve for both.
bool NLQTMovie::GetSourceTimes(int32_t* start, int32_t* length, int32_t* rateNumerator,
                               int32_t* rateDenominator) const {
  TimeValue s, l;
  GetSourceRange(&s, &l);
  *start = s.count;
  *length = l.count;
  *rateNumerator = s.rate.numerator;
  *rateDenominator = s.rate.denominator;
  return true;
}

// As with GetSourceTimes, one rate serves for both marks; *out is again an end position.
void NLQTMovie::GetMarkedTimes(int32_t* in, int32_t* out, int32_t* rateNumerator,
                               int32_t* rateDenominator) const {
  TimeValue a, b;
  GetMarkedRange(&a, &b);
  *in = a.count;
  *out = b.count;
  *rateNumerator = a.rate.numerator;
  *rateDenominator = a.rate.denominator;
}

// ---------------------------------------------------------------- what it holds

bool NLQTMovie::HasMediaOfKind(int32_t kind) const {
  if (!movie_) return false;
  // Disabled tracks count here too, unlike in SetMovie, which looks only at enabled ones.
  if (kind == 1) return GetMovieIndTrackType(movie_, 1, VideoMediaType, movieTrackMediaType);
  if (kind == 2) return GetMovieIndTrackType(movie_, 1, SoundMediaType, movieTrackMediaType);
  return NLDigitalData::HasMediaOfKind(kind);
}

// Needs both a video track and bounds with an area, so a movie of text alone has no picture.
int32_t NLQTMovie::HasPicture() const {
  Rect r;
  GetBounds(&r);
  return r.right > r.left && r.bottom > r.top && HasMediaOfKind(1) ? 1 : 0;
}

// Counts sound tracks, at most two, and not the channels inside them: a single stereo track gives
// 1 here and 2 from GetSoundChannelCount.
int32_t NLQTMovie::GetAudioChannelCount() const {
  if (!movie_) return 0;
  return std::min<int32_t>(2, CountTracksOfType(movie_, SoundMediaType));
}

// Goes by the first sound track's first sample description alone. No track, no description or one
// too short to hold the channel count gives 0.
int32_t NLQTMovie::GetSoundChannelCount() const {
  Track track = movie_ ? GetMovieIndTrackType(movie_, 1, SoundMediaType, movieTrackMediaType)
                       : nullptr;
  Media media = track ? GetTrackMedia(track) : nullptr;
  if (!media || GetMediaSampleDescriptionCount(media) < 1) return 0;
  OwnedHandle desc(NewHandle(0));
  GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(desc.get()));
  if (size_t(GetHandleSize(desc.get())) < sizeof(SoundDescription)) return 0;
  SoundDescription sound;
  std::memcpy(&sound, *desc.get(), sizeof sound);
  return std::max<int32_t>(sound.numChannels, 0);
}

void NLQTMovie::GetMediaFrameSize(int16_t* width, int16_t* height) const {
  *width = *height = 0;
  Track t = movie_ ? GetMovieIndTrackType(movie_, 1, VideoMediaType, movieTrackMediaType) : nullptr;
  if (!t) return;
  // Track dimensions are 16.16 fixed point, so shifting by 16 leaves the whole pixels and drops
  // the fraction.
  Fixed w = 0, h = 0;
  GetTrackDimensions(t, &w, &h);
  *width = int16_t(w >> 16);
  *height = int16_t(h >> 16);
}

// The depth the movie's pictures call for: 32 as soon as one video description has it, otherwise
// 8, also for a movie without video. The answer is kept until SetMovie resets it.
int16_t NLQTMovie::ScanTrackMedia() {
  if (trackScanResult_ >= 0) return trackScanResult_;
  int16_t result = 8;
  const long tracks = movie_ ? GetMovieTrackCount(movie_) : 0;
  OwnedHandle desc(NewHandle(0));
  for (long i = 1; i <= tracks && result != 32; ++i) {
    Media media = GetTrackMedia(GetMovieIndTrack(movie_, i));
    if (!media) continue;
    OSType type = 0;
    GetMediaHandlerDescription(media, &type, nullptr, nullptr);
    if (type != VideoMediaType && type != TextMediaType) continue;
    const long count = GetMediaSampleDescriptionCount(media);
    for (long d = 1; d <= count; ++d) {
      GetMediaSampleDescription(media, d, reinterpret_cast<SampleDescriptionHandle>(desc.get()));
      if (type != VideoMediaType || size_t(GetHandleSize(desc.get())) < sizeof(ImageDescription))
        continue;
      // Pictures of depth 32 carry alpha in their pixels.
      if (reinterpret_cast<ImageDescription*>(*desc.get())->depth == 32) result = 32;
    }
  }
  trackScanResult_ = result;
  return result;
}

// The name begins with its length byte, so 0 means that no file was ever given.
bool NLQTMovie::UsesMediaFile() const { return movie_ && fileSpec_.name[0] != 0; }

bool NLQTMovie::UsesMediaFile(const FSSpec& file) const {
  if (!movie_) return false;
  // Files named by the movie's data references are compared by full path first; the movie's own
  // file is looked at only when none of them matches.
  const std::string wanted = FSSpecPath(file);
  for (const std::string& path : AliasPathsOf(movie_))
    if (path == wanted) return true;
  // The movie's own file holds the media of self references.
  return fileSpec_.name[0] != 0 && FSSpecEqual(fileSpec_, file) && HasSelfReference(movie_);
}

// Lets go of the movie and, unless keep is set, deletes its file. The file is closed and the movie
// disposed first, as both still refer to it. Nothing happens for a movie that is not owned or has
// no file; with keep the movie is unbound all the same.
int32_t NLQTMovie::DeleteFile(bool keep) {
  if (!ownsMovie_ || !UsesMediaFile()) return 0;
  CloseMovieFile();
  if (movie_) DisposeMovie(movie_);
  movie_ = nullptr;
  videoTrack_ = nullptr;
  videoMedia_ = nullptr;
  isDV_ = false;
  if (keep) return 0;
  return DeleteMovieFile(&fileSpec_);
}

void NLQTMovie::SetDuration(const TimeValue& duration) {
  if (!movie_) return;
  const MovieTime target = ToMovieTime(duration);
  Track video = GetMovieIndTrackType(movie_, 1, VideoMediaType, movieTrackMediaType);
  // A lone still is shown for longer or shorter by its one sample's duration.
  if (GetMovieTrackCount(movie_) == 1 && video && GetMediaSampleCount(GetTrackMedia(video)) == 1) {
    SetStillImageDuration(movie_, target);
    return;
  }
  const MovieTime current = GetDuration();
  if (current > 0 && target > 0) {
    // Anything else is stretched to fit, which changes its speed: 600 units scaled to 1200 play at
    // half speed. An empty movie or a target of 0 is left alone.
    ScaleMovieSegment(movie_, 0, current, target);
    FailMoviesError();
  }
}

// ---------------------------------------------------------------- copies

Movie NLQTMovie::CopySegment(MovieTime start, MovieTime duration) const {
  if (!movie_) FailWithError(invalidMovie);
  MovieTime oldStart = 0, oldDuration = 0;
  GetMovieSelection(movie_, &oldStart, &oldDuration);
  SetMovieSelection(movie_, start, duration);
  Movie copy = CopyMovieSelection(movie_);
  // Read before the selection is put back, because that call would replace the error.
  const OSErr err = GetMoviesError();
  SetMovieSelection(movie_, oldStart, oldDuration);
  // A missing copy without an error code is reported as lack of memory.
  if (err != noErr || !copy) {
    if (copy) DisposeMovie(copy);
    FailWithError(err != noErr ? err : memFullErr);
  }
  return copy;
}

Movie NLQTMovie::CopyAll() const { return CopySegment(0, GetDuration()); }

std::unique_ptr<NLQTMovie> NLQTMovie::Clone() const {
  Movie copy = CopyAll();
  // The clone has no file and a resource id of 0, so SaveToFile on it writes nothing.
  auto clone = std::make_unique<NLQTMovie>(copy, int16_t(0), int16_t(0));
  // The conformed rate is a field of the wrapper and not part of the copied movie. Without it
  // GetEditRate could fall back to the pictures' rate, and the clone would count differently.
  clone->frameRate_ = frameRate_;
  return clone;
}

// The copy is made first, so if that fails the old movie is still bound. File reference and
// resource id are carried over, and a later save goes to the same place.
void NLQTMovie::ReplaceWithCopy() {
  Movie copy = CopyAll();
  const int16_t ref = fileRefNum_, id = resourceId_;
  SetMovie(copy, ref, id);
}

// Start and length are converted separately, so each may come in its own rate. The part is a movie
// of its own, without a file.
std::unique_ptr<NLDigitalData> NLQTMovie::NewFromRange(const TimeValue& start,
                                                       const TimeValue& length) const {
  if (!movie_) return nullptr;
  Movie copy = CopySegment(ToMovieTime(start), ToMovieTime(length));
  auto part = std::make_unique<NLQTMovie>(copy, int16_t(0), int16_t(0));
  part->frameRate_ = frameRate_;
  return part;
}

// ---------------------------------------------------------------- user data 'aset'

void NLQTMovie::SetAsetUserData(int32_t value) {
  if (!movie_) return;
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%d", value);
  UserData ud = GetMovieUserData(movie_);
  if (CountUserDataType(ud, kAsetUserDataType) > 0) {
    RemoveUserData(ud, kAsetUserDataType, 1);
    FailMoviesError();
  }
  OwnedHandle h;
  FailIfError(PtrToHand(text, h.out(), n));
  AddUserData(ud, h.get(), kAsetUserDataType);
  FailMoviesError();
}

bool NLQTMovie::GetAsetUserData(int32_t* value) const {
  // The value is given only for a movie with a timecode track, even when the entry exists.
  if (!movie_ || !HasTimecodeTrack()) return false;
  OwnedHandle h(NewHandle(0));
  if (GetUserData(GetMovieUserData(movie_), h.get(), kAsetUserDataType, 1) != noErr) return false;
  // The length comes from the handle, as the stored text has no closing zero.
  std::string text(*h.get(), size_t(GetHandleSize(h.get())));
  int parsed = 0;
  if (std::sscanf(text.c_str(), "%d", &parsed) != 1) return false;
  *value = parsed;
  return true;
}

// ---------------------------------------------------------------- edit states, volume, tracks

void NLQTMovie::SaveEditState() {
  if (!movie_) return;
  DisposeEditState();
  savedEditState_ = NewMovieEditState(movie_);
  FailMoviesError();
}

void NLQTMovie::SetEditState(MovieEditState state) {
  // Takes over the state that is passed in. Setting the one already held must not dispose it.
  if (savedEditState_ && savedEditState_ != state) DisposeMovieEditState(savedEditState_);
  savedEditState_ = state;
}

// The state is kept after use, so the movie can be taken back to it more than once.
void NLQTMovie::RestoreEditState() {
  if (!movie_ || !savedEditState_) return;
  FailIfError(UseMovieEditState(movie_, savedEditState_));
}

void NLQTMovie::DisposeEditState() {
  if (savedEditState_) DisposeMovieEditState(savedEditState_);
  savedEditState_ = nullptr;
}

void NLQTMovie::SetVolume(int16_t volume) {
  if (!movie_) return;
  SetMovieVolume(movie_, volume);
  // The preferred volume is stored with the movie, so the level is still there when the movie is
  // next opened.
  SetMoviePreferredVolume(movie_, volume);
  const long tracks = GetMovieTrackCount(movie_);
  for (long i = 1; i <= tracks; ++i) {
    Track t = GetMovieIndTrack(movie_, i);
    if (GetTrackMediaType(t) == SoundMediaType) SetTrackVolume(t, volume);
  }
  FailMoviesError();
}

int16_t NLQTMovie::GetVolume() const { return movie_ ? GetMovieVolume(movie_) : 0; }

// The index is 1-based and counts tracks of every type in the movie's order.
void NLQTMovie::EnableTrack(long index) {
  if (!movie_) return;
  SetTrackEnabled(GetMovieIndTrack(movie_, index), true);
  FailMoviesError();
}

void NLQTMovie::DisableTrack(long index) {
  if (!movie_) return;
  SetTrackEnabled(GetMovieIndTrack(movie_, index), false);
  FailMoviesError();
}
