// The movie wrapper's timecode: the movie's 'tmcd' track (made, linked,
// shown, its definition and source name), rates, and the timecode a DV
// recording carries in its frames.
#include <algorithm>
#include <cstring>

#include "dvlib/DVFrame.h"
#include "dvlib/DVHandle.h"
#include "foundation/Failure.h"
#include "media/movie/MovieCalls.h"
#include "media/movie/NLQTMovie.h"
#include "media/movie/NLQTMovieSupport.h"
#include "toolbox/ByteOrder.h"

using namespace qtmovie;

namespace {

// Bytes in one 25 Mbit/s DV frame: 10 sequences of 12000 bytes for NTSC, 12 for PAL. The sizes
// tell the two standards apart, and the PAL one also limits how much of a sample is read.
constexpr int32_t kNTSCFrameBytes = 120000;
constexpr int32_t kPALFrameBytes = 144000;

// The definition in a timecode media's first description.
bool ReadDefinition(Media media, TimeCodeDef* definition) {
  // GetMediaSampleDescription returns no error itself, so GetMoviesError is asked. The size check
  // keeps the structure copy from reading past the end of a short description.
  OwnedHandle desc(NewHandle(0));
  GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(desc.get()));
  if (GetMoviesError() != noErr || size_t(GetHandleSize(desc.get())) < kTimeCodeDescriptionSize)
    return false;
  *definition = reinterpret_cast<TimeCodeDescription*>(*desc.get())->timeCodeDef;
  return true;
}

// A source reference holding the name as its 'name' text.
UserData NewNameReference(const std::string& name) {
  // The caller owns the answer and disposes of it once TCSetSourceRef has been called.
  UserData ud = nullptr;
  FailIfError(NewUserData(&ud));
  OwnedHandle text;
  OSErr err = PtrToHand(name.data(), text.out(), Size(name.size()));
  if (err == noErr) err = AddUserDataText(ud, text.get(), kNameUserDataType, 1, 0);
  // A UserData has no owner class here, so it must be disposed of by hand before the throw; the
  // text handle frees itself.
  if (err != noErr) {
    DisposeUserData(ud);
    FailWithError(err);
  }
  return ud;
}

// A handle data reference for media of a movie that has no file of its own.
void GiveMediaAHome(Media media, int16_t* index) {
  // Media that already has a data reference uses its first one, and nothing is added.
  int16_t refs = 0;
  FailIfError(GetMediaDataRefCount(media, &refs));
  if (refs > 0) {
    *index = 1;
    return;
  }
  Handle store = NewHandle(0);
  if (!store) FailWithError(memFullErr);
  OwnedHandle ref;
  // A handle data reference is a handle whose content is another handle. So the value of store is
  // copied, not its bytes; ref can go at the end of the scope, while store stays because the
  // media's samples are kept in it.
  FailIfError(PtrToHand(&store, ref.out(), sizeof store));
  FailIfError(AddMediaDataRef(media, index, ref.get(), HandleDataHandlerSubType));
}

}  // namespace

// ---------------------------------------------------------------- the track

Track NLQTMovie::GetTimecodeTrack() const {
  // Only the first 'tmcd' track counts as the movie's timecode here, while ShowTimecode and
  // IsTimecodeShown look at all of them.
  return movie_ ? GetMovieIndTrackType(movie_, 1, TimeCodeMediaType, movieTrackMediaType)
                : nullptr;
}

bool NLQTMovie::HasTimecodeTrack() const { return GetTimecodeTrack() != nullptr; }

Media NLQTMovie::GetTimecodeMediaHandler() const {
  Track t = GetTimecodeTrack();
  return t ? GetMediaHandler(GetTrackMedia(t)) : nullptr;
}

EditRate NLQTMovie::GetTimecodeRate() const {
  Media mh = GetTimecodeMediaHandler();
  TimeCodeDef def;
  // A missing or unreadable definition, or one with a scale or duration of zero or less, gives no
  // usable rate; the movie's own rate answers instead.
  if (!mh || !ReadDefinition(mh, &def) || def.fTimeScale <= 0 || def.frameDuration <= 0)
    return GetTimeRate();
  // 25/1 is answered as 600/24, the same 25 frames a second in the form SetFrameRate gives it.
  if (def.fTimeScale == 25 && def.frameDuration == 1) return EditRate{600, 24};
  return EditRate{def.fTimeScale, def.frameDuration};
}

bool NLQTMovie::IsDropFrame() const {
  Media mh = GetTimecodeMediaHandler();
  TimeCodeDef def;
  return mh && ReadDefinition(mh, &def) && (def.flags & tcDropFrame) != 0;
}

// Finds the first timecode sample, maps its time into the media and asks the handler for the
// number there. The outputs are written only on success, and either may be null.
bool NLQTMovie::GetTimecodeStart(long* frame, TimeCodeDef* definition) const {
  Track t = GetTimecodeTrack();
  if (!t) return false;
  MovieTime first = -1;
  // nextTimeEdgeOK lets a sample that starts exactly at 0 be found. first stays negative when the
  // track has no sample.
  GetTrackNextInterestingTime(t, int16_t(nextTimeMediaSample | nextTimeEdgeOK), 0, fixed1, &first,
                              nullptr);
  if (first < 0) return false;
  const MovieTime mediaTime = TrackTimeToMediaTime(first, t);
  TimeCodeDef def;
  long number = 0;
  // A negative media time means that the track is empty at that point, so there is no number to
  // ask for.
  if (mediaTime < 0 ||
      TCGetTimeCodeAtTime(GetMediaHandler(GetTrackMedia(t)), mediaTime, &number, &def, nullptr,
                          nullptr) != noErr)
    return false;
  if (frame) *frame = number;
  if (definition) *definition = def;
  return true;
}

bool NLQTMovie::GetTimecodeSelection(long* start, long* end, long* frames) const {
  Track t = GetTimecodeTrack();
  if (!t) return false;
  MovieTime s = 0, d = 0;
  GetSelection(&s, &d);
  MediaHandler mh = GetMediaHandler(GetTrackMedia(t));
  long a = 0, b = 0;
  // The end is held to the last time inside the movie, as there is no timecode at the duration
  // itself: start 0, length 100 in a movie of 100 gives 99. The sum is made in 64 bits so that it
  // cannot overflow, and the max keeps an empty movie from giving -1.
  const MovieTime last =
      std::max<MovieTime>(s, Clamp32(std::min<int64_t>(int64_t(s) + d, int64_t(GetDuration()) - 1)));
  if (TCGetTimeCodeAtTime(mh, TrackTimeToMediaTime(s, t), &a, nullptr, nullptr, nullptr) !=
          noErr ||
      TCGetTimeCodeAtTime(mh, TrackTimeToMediaTime(last, t), &b, nullptr, nullptr, nullptr) !=
          noErr)
    return false;
  *start = a;
  *end = b;
  *frames = Clamp32(int64_t(b) - a);
  return true;
}

long NLQTMovie::GetCurrentTimecode() const {
  if (!movie_) return 0;
  MediaHandler mh = GetTimecodeMediaHandler();
  long frame = 0;
  if (mh && TCGetCurrentTimeCode(mh, &frame, nullptr, nullptr, nullptr) == noErr) return frame;
  // Without a readable timecode the answer is the movie's time, which counts time scale units and
  // not frames.
  return GetMovieTime(movie_, nullptr);
}

bool NLQTMovie::GetTimecodeName(std::string* name) const {
  Media media = GetTimecodeMediaHandler();
  if (!media) return false;
  OwnedHandle desc(NewHandle(0));
  GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(desc.get()));
  if (GetMoviesError() != noErr) return false;
  UserData ud = nullptr;
  if (TCGetSourceRef(media, reinterpret_cast<TimeCodeDescriptionHandle>(desc.get()), &ud) !=
          noErr ||
      !ud)
    return false;
  OwnedHandle text(NewHandle(0));
  const OSErr err = GetUserDataText(ud, text.get(), kNameUserDataType, 1, 0);
  // Disposed of before the error is looked at, so both ways out free it; name is changed only on
  // success.
  DisposeUserData(ud);
  if (err != noErr) return false;
  name->assign(*text.get(), size_t(GetHandleSize(text.get())));
  return true;
}

bool NLQTMovie::GetReelName(std::string* name) const {
  if (GetTimecodeName(name)) return true;
  // Movies of other programs may name the reel in the track's user data.
  Track t = GetTimecodeTrack();
  if (!t) return false;
  OwnedHandle text(NewHandle(0));
  if (GetUserDataText(GetTrackUserData(t), text.get(), kNameUserDataType, 1, 0) != noErr)
    return false;
  name->assign(*text.get(), size_t(GetHandleSize(text.get())));
  return true;
}

// Adds one sample that holds startFrame and lasts the whole movie; the timecode handler counts on
// from it by the definition. Then the other tracks are linked to the new one, and a movie stored
// as a resource is updated in its file.
void NLQTMovie::AddTimecodeTrack(long startFrame, const TimeCodeDef& definition,
                                 const std::string& sourceName) {
  if (!movie_) FailWithError(invalidMovie);
  Rect box;
  GetMovieBox(movie_, &box);
  // Moves the box to the origin and keeps its size, so the band below can be placed by height
  // alone: top 10 and bottom 490 become 0 and 480.
  box = Rect{0, 0, int16_t(box.bottom - box.top), int16_t(box.right - box.left)};
  SetMovieBox(movie_, &box);
  if (GetMovieTimeScale(movie_) == 25) {
    SetMovieTimeScale(movie_, 600);
    FailMoviesError();
  }
  // Read after the time scale may have changed, because the duration is counted in its units. The
  // media gets the same scale, so this one duration serves both the media sample and the track
  // insert.
  const TimeScale scale = GetMovieTimeScale(movie_);
  const MovieTime duration = GetMovieDuration(movie_);

  Track tc = NewMovieTrack(movie_, 20 << 16, 20 << 16, kNoVolume);
  FailMoviesError();
  Media media = NewTrackMedia(tc, TimeCodeMediaType, scale, nullptr, 0);
  FailMoviesError();
  MediaHandler mh = GetMediaHandler(media);
  TCTextOptions options;
  options.txSize = 12;
  options.foreColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  options.backColor = RGBColor{0, 0, 0};
  FailIfError(TCSetDisplayOptions(mh, &options));
  // The display runs along the bottom of the picture.
  const int16_t width = int16_t(box.right - box.left), height = int16_t(box.bottom - box.top);
  const int16_t band = int16_t(std::min<int>(20, std::max<int>(height, 1)));
  SetTrackDimensions(tc, Fixed(width) << 16, Fixed(band) << 16);
  MatrixRecord matrix;
  // This matrix entry is the vertical offset, in 16.16 fixed point like the track's dimensions.
  matrix.matrix[2][1] = Fixed(height - band) << 16;
  SetTrackMatrix(tc, &matrix);
  SetTrackEnabled(tc, true);
  FailMoviesError();
  // The last argument is the mask, so the handler's other flags keep their values.
  FailIfError(TCSetTimeCodeFlags(mh, tcdfShowTimeCode, tcdfShowTimeCode));

  FailIfError(BeginMediaEdits(media));
  int16_t refIndex = 1;
  GiveMediaAHome(media, &refIndex);
  OwnedHandle desc(NewHandleClear(kTimeCodeDescriptionSize));
  if (!desc.get()) FailWithError(memFullErr);
  // Points straight into the handle and is not used after the fields are filled: TCSetSourceRef
  // adds the name to the description and may resize it.
  auto* d = reinterpret_cast<TimeCodeDescription*>(*desc.get());
  d->descSize = int32_t(kTimeCodeDescriptionSize);
  d->dataFormat = TimeCodeMediaType;
  d->dataRefIndex = refIndex;
  d->timeCodeDef = definition;
  UserData name = NewNameReference(sourceName);
  const OSErr nameErr =
      TCSetSourceRef(mh, reinterpret_cast<TimeCodeDescriptionHandle>(desc.get()), name);
  // Disposed of before the error is thrown, or a failure would leak it.
  DisposeUserData(name);
  FailIfError(nameErr);
  uint8_t frame[4];
  // A timecode sample is the frame number as four big-endian bytes, whatever the byte order of the
  // machine.
  toolbox::WriteU32BE(frame, uint32_t(startFrame));
  OwnedHandle sample;
  FailIfError(PtrToHand(frame, sample.out(), 4));
  MovieTime at = 0;
  FailIfError(AddMediaSample(media, sample.get(), 0, 4, duration,
                             reinterpret_cast<SampleDescriptionHandle>(desc.get()), 1, 0, &at));
  FailIfError(EndMediaEdits(media));
  FailIfError(InsertMediaIntoTrack(tc, 0, at, duration, fixed1));

  const long tracks = GetMovieTrackCount(movie_);
  for (long i = 1; i <= tracks; ++i) {
    Track t = GetMovieIndTrack(movie_, i);
    // The new track must not refer to itself. No test for an existing link is needed, since
    // nothing can refer to a track just made.
    if (t != tc) FailIfError(AddTrackReference(t, tc, TimeCodeMediaType, nullptr));
  }
  // An id of 0 means that there is no stored movie resource to update.
  if (resourceId_ != 0) {
    int16_t ref = fileRefNum_;
    if (!ref) {
      ::OpenMovieFile(&fileSpec_, &ref, fsWrPerm);
      FailMoviesError();
    }
    UpdateMovieResource(movie_, ref, resourceId_, nullptr);
    const OSErr err = GetMoviesError();
    // Closes only a file opened just above; one that was already open stays open. The error is
    // thrown after the close so that the reference is not lost.
    if (ref != fileRefNum_) ::CloseMovieFile(ref);
    FailIfError(err);
  }
}

// Makes the timecode cover the movie and adds only the links that are lacking, so it can be called
// repeatedly without doubling references.
void NLQTMovie::LinkTimecodeTrack() {
  Track tc = GetTimecodeTrack();
  if (!tc) return;
  const MovieTime duration = GetDuration();
  const MovieTime covered = GetTrackDuration(tc);
  Media media = GetTrackMedia(tc);
  // Happens when the movie has become longer than its timecode, which would leave the end without
  // numbers.
  if (covered < duration && media) {
    // Counting goes on from the first frame number over the whole movie.
    long first = 0;
    if (GetTimecodeStart(&first, nullptr)) SpanTimecode(first);
  }
  const long tracks = GetMovieTrackCount(movie_);
  for (long i = 1; i <= tracks; ++i) {
    Track t = GetMovieIndTrack(movie_, i);
    if (t == tc) continue;
    bool linked = false;
    const long refs = GetTrackReferenceCount(t, TimeCodeMediaType);
    for (long r = 1; r <= refs && !linked; ++r)
      linked = GetTrackReference(t, TimeCodeMediaType, r) == tc;
    if (!linked) FailIfError(AddTrackReference(t, tc, TimeCodeMediaType, nullptr));
  }
}

void NLQTMovie::SpanTimecode(long first) {
  Track tc = GetTimecodeTrack();
  Media media = tc ? GetTrackMedia(tc) : nullptr;
  if (!media) return;
  // A new sample with the number spans the movie and replaces the edits.
  const MovieTime duration = GetDuration();
  // Taken before the new edit goes in: this is the length of the old edits that are to be deleted.
  const MovieTime covered = GetTrackDuration(tc);
  OwnedHandle desc(NewHandle(0));
  GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(desc.get()));
  FailMoviesError();
  // GetDuration counts movie units but the sample needs media units: 6000 at a movie scale of 600
  // is 29970 at a media scale of 2997. The product is made in 64 bits, and the max avoids a
  // division by zero.
  const MovieTime mediaDuration =
      MovieTime(int64_t(duration) * GetMediaTimeScale(media) / std::max<TimeScale>(1, GetTimeScale()));
  uint8_t frame[4];
  toolbox::WriteU32BE(frame, uint32_t(first));
  OwnedHandle sample;
  FailIfError(PtrToHand(frame, sample.out(), 4));
  MovieTime at = 0;
  FailIfError(BeginMediaEdits(media));
  // At least one unit long, so that an empty movie does not ask for a sample without duration.
  FailIfError(AddMediaSample(media, sample.get(), 0, 4, std::max<MovieTime>(1, mediaDuration),
                             reinterpret_cast<SampleDescriptionHandle>(desc.get()), 1, 0, &at));
  FailIfError(EndMediaEdits(media));
  // The old edits go only after the new sample is in the media, so a failure while adding it
  // leaves the track as it was. This takes out edits, not the media's old samples.
  if (covered > 0) FailIfError(DeleteTrackSegment(tc, 0, covered));
  FailIfError(InsertMediaIntoTrack(tc, 0, at, std::max<MovieTime>(1, mediaDuration), fixed1));
}

void NLQTMovie::ShowTimecode(bool show) {
  if (!movie_) return;
  const long tracks = GetMovieTrackCount(movie_);
  for (long i = 1; i <= tracks; ++i) {
    Track t = GetMovieIndTrack(movie_, i);
    if (GetTrackMediaType(t) != TimeCodeMediaType) continue;
    SetTrackEnabled(t, show);
    FailMoviesError();
    // Enabling the track is not enough, as the handler has its own display flag. A value of 0
    // under this mask clears that flag alone.
    FailIfError(TCSetTimeCodeFlags(GetMediaHandler(GetTrackMedia(t)), show ? tcdfShowTimeCode : 0,
                                   tcdfShowTimeCode));
  }
}

bool NLQTMovie::IsTimecodeShown() const {
  if (!movie_) return false;
  const long tracks = GetMovieTrackCount(movie_);
  for (long i = 1; i <= tracks; ++i) {
    Track t = GetMovieIndTrack(movie_, i);
    if (GetTrackMediaType(t) == TimeCodeMediaType && GetTrackEnabled(t)) return true;
  }
  return false;
}

// Works on a copy of the first description: definition and source name are changed there, and the
// media sees nothing until SetMediaSampleDescription. A throw before that leaves the movie
// unchanged.
void NLQTMovie::SetTimecodeFormat(const TimeCodeDef& definition, const std::string& sourceName) {
  Media media = GetTimecodeMediaHandler();
  if (!media) return;
  OwnedHandle desc(NewHandle(0));
  GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(desc.get()));
  FailMoviesError();
  if (size_t(GetHandleSize(desc.get())) < kTimeCodeDescriptionSize)
    FailWithError(invalidSampleDescription);
  reinterpret_cast<TimeCodeDescription*>(*desc.get())->timeCodeDef = definition;
  UserData name = NewNameReference(sourceName);
  const OSErr err =
      TCSetSourceRef(media, reinterpret_cast<TimeCodeDescriptionHandle>(desc.get()), name);
  DisposeUserData(name);
  FailIfError(err);
  FailIfError(
      SetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(desc.get())));
}

// Like SetTimecodeFormat, but the rest of the description, with the source name, goes back as it
// was read.
void NLQTMovie::SetTimecodeDefinition(const TimeCodeDef& definition) {
  Media media = GetTimecodeMediaHandler();
  if (!media) return;
  OwnedHandle desc(NewHandle(0));
  GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(desc.get()));
  FailMoviesError();
  if (size_t(GetHandleSize(desc.get())) < kTimeCodeDescriptionSize)
    FailWithError(invalidSampleDescription);
  reinterpret_cast<TimeCodeDescription*>(*desc.get())->timeCodeDef = definition;
  FailIfError(
      SetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(desc.get())));
}

// ---------------------------------------------------------------- rates

bool NLQTMovie::SetFrameRate(const EditRate& rate) {
  // The other form rewrites the rate it is given, so it gets a copy.
  EditRate r = rate;
  return SetFrameRate(&r, true);
}

// The rate goes both ways: it comes back as the pair in use, 2997/100 or a frame duration at time
// scale 600, even when there is no movie.
bool NLQTMovie::SetFrameRate(EditRate* rate, bool rebuild) {
  if (!rate || rate->numerator <= 0 || rate->denominator <= 0) FailWithError(paramErr);
  TimeCodeDef def;
  def.flags = tc24HourMax;
  // The numerator alone selects NTSC: any denominator is replaced by 100, and frames are numbered
  // 30 to the second with drop frame.
  if (rate->numerator == 2997) {
    def.flags = tcDropFrame | tc24HourMax;
    *rate = EditRate{2997, 100};
    def.numFrames = 30;
  } else {
    // A pair (time scale, frame duration) at time scale 600: the frame lasts
    // 600 x duration / scale units, rounded to the nearest.
    const int64_t duration =
        (int64_t(600) * rate->denominator + rate->numerator / 2) / rate->numerator;
    // For 25/1, (600 + 12) / 25 gives 24 and numFrames 25. A result of 0 means a rate too fast for
    // this scale; one above 600 is slower than a frame a second and would make numFrames 0.
    if (duration <= 0 || duration > 600) FailWithError(paramErr);
    *rate = EditRate{600, int32_t(duration)};
    def.numFrames = uint8_t(600 / duration);
  }
  def.fTimeScale = rate->numerator;
  def.frameDuration = rate->denominator;
  if (!movie_) return true;
  if (rebuild) {
    RebuildVideoSampleTiming(movie_, rate->numerator, rate->denominator);
    if (isDV_ && videoTrack_ && videoMedia_) {
      const long kind = movieTrackMediaType | movieTrackEnabledOnly;
      // The kept track and media are looked up again after the rebuild; if no enabled video track
      // is found, both become null.
      videoTrack_ = GetMovieIndTrackType(movie_, 1, VideoMediaType, kind);
      videoMedia_ = videoTrack_ ? GetTrackMedia(videoTrack_) : nullptr;
    }
  }
  // The timecode's first frame number counts its own standard's frames:
  // conformed to the other standard, it is the frame of the new rate at
  // the same time (a PAL 00:00:10:00, frame 250, becomes NTSC frame 300).
  long first = 0;
  TimeCodeDef was;
  // The old definition has to be read before SetTimecodeDefinition replaces it. Only a change of
  // the nominal count, such as 25 to 30, calls for a new number; switching drop frame alone does
  // not.
  const bool renumber = GetTimecodeStart(&first, &was) && was.numFrames != def.numFrames &&
                        was.fTimeScale > 0 && was.frameDuration > 0;
  // Set before SpanTimecode and LinkTimecodeTrack, which measure the movie in its current time
  // scale.
  SetMovieTimeScale(movie_, rate->numerator);
  FailMoviesError();
  frameRate_ = *rate;
  SetTimecodeDefinition(def);
  // Frame 250 at 600/24 lies at 10 seconds; at 2997/100 that is 299.7, rounded to 300.
  if (renumber)
    SpanTimecode(ConvertCount(Clamp32(first), EditRate{was.fTimeScale, int32_t(was.frameDuration)}, *rate));
  LinkTimecodeTrack();
  return true;
}

// ---------------------------------------------------------------- DV timecode

void NLQTMovie::ReadDVFrameTimecode(const uint8_t* frame, size_t size, int32_t timeScale,
                                    MovieTime frameDuration, TimeCodeDef* definition,
                                    TimeCodeRecord* time, long* frameNumber) const {
  // The frame is read as the standard its size says; a shorter one is not
  // a DV frame.
  if (size < size_t(kNTSCFrameBytes)) FailWithError(paramErr);
  // Sizes from 120000 to 143999 bytes are read as NTSC, larger ones as PAL.
  const bool ntsc = size < size_t(kPALFrameBytes);
  DVHandle h = nullptr;
  FailIfError(NewDVHandle(&h, false, !ntsc));
  uint8_t hmsf[4] = {};
  // The error is carried past the release and the disposal and thrown only then, so the DV handle
  // is freed on failure too. The layout is released only if it was acquired.
  DVErr err = AcquireDVFrameLayout(h);
  if (err == kDVNoErr) {
    err = GetDVFrameTimecode(h, frame, hmsf);
    ReleaseDVFrameLayout(h);
  }
  DisposeDVHandle(&h);
  FailIfError(err);
  *definition = TimeCodeDef{};
  // The flags follow from the standard alone: NTSC is numbered as drop frame, where 00:01:00:02 is
  // frame 1800 because two numbers are left out at the minute.
  definition->flags = ntsc ? tcDropFrame | tc24HourMax : tc24HourMax;
  definition->numFrames = ntsc ? 30 : 25;
  definition->fTimeScale = timeScale;
  definition->frameDuration = frameDuration;
  *time = TimeCodeRecord{};
  time->t.hours = hmsf[0];
  time->t.minutes = hmsf[1];
  time->t.seconds = hmsf[2];
  time->t.frames = hmsf[3];
  FailIfError(TCTimeCodeToFrameNumber(nullptr, definition, time, frameNumber));
}

// Reads the first and last frame of the first video track that holds DV samples, then stops. If
// there is none, timeScale and frameCount are 0 and the other outputs are untouched.
void NLQTMovie::GetDVTimecodeRange(TimeCodeDef* firstDefinition, TimeCodeRecord* firstTime,
                                   long* firstFrame, TimeCodeDef* lastDefinition,
                                   TimeCodeRecord* lastTime, long* lastFrame, int32_t* timeScale,
                                   int32_t* frameCount) const {
  if (!firstDefinition || !firstTime || !firstFrame || !lastDefinition || !lastTime ||
      !lastFrame || !timeScale || !frameCount)
    FailWithError(paramErr);
  OwnedHandle first(NewHandle(0)), last(NewHandle(0)), desc(NewHandle(kImageDescriptionSize));
  if (!first.get() || !last.get() || !desc.get()) FailWithError(memFullErr);
  *timeScale = 0;
  *frameCount = 0;
  const long tracks = movie_ ? GetMovieTrackCount(movie_) : 0;
  for (long i = 1; i <= tracks; ++i) {
    Track t = GetMovieIndTrack(movie_, i);
    Media media = GetTrackMedia(t);
    if (!media || GetTrackMediaType(t) != VideoMediaType) continue;
    const long count = GetMediaSampleCount(media);
    if (count < 1) continue;
    MovieTime at = 0, duration = 0;
    SampleNumToMediaTime(media, 1, &at, &duration);
    // The description first: only DV frames are read, and none is longer
    // than a PAL frame.
    FailIfError(GetMediaSample(media, nullptr, 0, nullptr, at, nullptr, nullptr,
                               reinterpret_cast<SampleDescriptionHandle>(desc.get()), nullptr, 1,
                               nullptr, nullptr));
    // The size is tested first, since the codec type is read through a cast to the full structure.
    if (size_t(GetHandleSize(desc.get())) < kImageDescriptionSize ||
        !movie::IsDVCodecType(reinterpret_cast<ImageDescription*>(*desc.get())->cType))
      continue;
    long firstSize = 0;
    FailIfError(GetMediaSample(media, first.get(), kPALFrameBytes, &firstSize, at, nullptr,
                               nullptr, nullptr, nullptr, 1, nullptr, nullptr));
    MovieTime lastAt = 0, lastDuration = 0;
    // Sample numbers start at 1, so count is the last one; with a single sample both ends are the
    // same frame.
    SampleNumToMediaTime(media, count, &lastAt, &lastDuration);
    long lastSize = 0;
    FailIfError(GetMediaSample(media, last.get(), kPALFrameBytes, &lastSize, lastAt, nullptr,
                               nullptr, nullptr, nullptr, 1, nullptr, nullptr));
    const TimeScale scale = GetMediaTimeScale(media);
    // The sample's own duration becomes the definition's frame duration, in units of the media's
    // time scale.
    ReadDVFrameTimecode(reinterpret_cast<const uint8_t*>(*first.get()),
                        size_t(GetHandleSize(first.get())), scale, duration, firstDefinition,
                        firstTime, firstFrame);
    ReadDVFrameTimecode(reinterpret_cast<const uint8_t*>(*last.get()),
                        size_t(GetHandleSize(last.get())), scale, lastDuration, lastDefinition,
                        lastTime, lastFrame);
    *timeScale = scale;
    *frameCount = int32_t(count);
    return;
  }
}
