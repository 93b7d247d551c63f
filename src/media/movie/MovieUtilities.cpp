// Copies of movies and ranges, durations and sample timing, the sync-sample
// and codec tests used when a frame is handed out compressed, and playing a
// range out to the DV deck.
#include "media/movie/MovieUtilities.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "foundation/Failure.h"
#include "media/movie/QTWrappers.h"
#include "model/ModelServices.h"

namespace {

// The progress section while a movie's frame timing is rebuilt.
constexpr long kStrChangingFrameRate = 19013;

// Handles and descriptions released on every path.
struct HeldHandleDeleter {
  void operator()(Handle h) const { DisposeHandle(h); }
};
using HeldHandle = std::unique_ptr<std::remove_pointer_t<Handle>, HeldHandleDeleter>;

HeldHandle NewHeldHandle(Size size) {
  HeldHandle h(NewHandle(size));
  FailIfNull(h.get());
  return h;
}

struct MovieDeleter {
  void operator()(Movie m) const { DisposeMovie(m); }
};
using OwnedMovie = std::unique_ptr<MovieRecord, MovieDeleter>;

// Frame durations between the two time bases of NTSC and everything else.
constexpr double k600To2997 = 4.995;
constexpr double k2997To600 = 0.2002002002002002;

MovieTime ScaleFrameDuration(MovieTime d, TimeScale from, TimeScale to) {
  if (from == to || from <= 0) return d;
  if (from == 600 && to == 2997) return MovieTime(d * k600To2997 + 0.5);
  if (from == 2997 && to == 600) return MovieTime(d * k2997To600 + 0.5);
  return MovieTime(double(d) * to / from + 0.5);
}

// What a track carries beside its samples: its user data (the links to the
// model among them) and its references to other tracks (its timecode).
void CopyTrackExtras(Track from, Track to) {
  UserData src = GetTrackUserData(from), dst = GetTrackUserData(to);
  FailMoviesError();
  auto item = NewHeldHandle(0);
  for (OSType type = GetNextUserDataType(src, 0); type; type = GetNextUserDataType(src, type)) {
    const int16_t count = CountUserDataType(src, type);
    for (int16_t i = 1; i <= count; ++i) {
      FailIfError(GetUserData(src, item.get(), type, i));
      FailIfError(AddUserData(dst, item.get(), type));
    }
  }
  for (OSType type = GetNextTrackReferenceType(from, 0); type;
       type = GetNextTrackReferenceType(from, type)) {
    const long count = GetTrackReferenceCount(from, type);
    for (long i = 1; i <= count; ++i) {
      if (Track target = GetTrackReference(from, type, i)) {
        long added = 0;
        FailIfError(AddTrackReference(to, target, type, &added));
      }
    }
  }
}

// A new video track built from an old one's samples (the same bytes, by
// reference, with the same descriptions and sync flags) in media of the
// given scale, each sample lasting what `duration` says; it plays its
// whole media and takes the old track's settings, and the old track goes.
void RebuildVideoTrack(Movie movie, Track old, TimeScale mediaScale,
                       const std::function<MovieTime(long sample)>& duration) {
  Media oldMedia = GetTrackMedia(old);
  FailMoviesError();
  Fixed width = 0, height = 0;
  GetTrackDimensions(old, &width, &height);
  Track track = NewMovieTrack(movie, width, height, GetTrackVolume(old));
  FailMoviesError();
  try {
    // The same data references, in the same order, so that every
    // description's reference index still holds.
    int16_t refs = 0;
    FailIfError(GetMediaDataRefCount(oldMedia, &refs));
    Media media = nullptr;
    for (int16_t i = 1; i <= std::max<int16_t>(refs, 1); ++i) {
      Handle ref = nullptr;
      OSType refType = 0;
      long attributes = 0;
      if (i <= refs) FailIfError(GetMediaDataRef(oldMedia, i, &ref, &refType, &attributes));
      HeldHandle owned(ref);
      const bool own = i > refs || (attributes & dataRefSelfReference);
      if (i == 1) {
        media = NewTrackMedia(track, VideoMediaType, mediaScale, own ? nullptr : ref,
                              own ? 0 : refType);
        FailMoviesError();
      } else {
        int16_t added = 0;
        FailIfError(AddMediaDataRef(media, &added, ref, refType));
      }
    }
    FailIfError(BeginMediaEdits(media));
    const long count = GetMediaSampleCount(oldMedia);
    auto desc = NewHeldHandle(0);
    for (long n = 1; n <= count; ++n) {
      MovieTime time = 0, oldDuration = 0;
      SampleNumToMediaTime(oldMedia, n, &time, &oldDuration);
      FailMoviesError();
      long offset = 0, size = 0, numberOfSamples = 0;
      int16_t flags = 0;
      FailIfError(GetMediaSampleReference(oldMedia, &offset, &size, time, nullptr, nullptr,
                                          reinterpret_cast<SampleDescriptionHandle>(desc.get()),
                                          nullptr, 1, &numberOfSamples, &flags));
      FailIfError(AddMediaSampleReference(media, offset, (unsigned long)size, duration(n),
                                          reinterpret_cast<SampleDescriptionHandle>(desc.get()),
                                          1, flags, nullptr));
    }
    FailIfError(EndMediaEdits(media));
    FailIfError(InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), fixed1));
    MatrixRecord matrix;
    GetTrackMatrix(old, &matrix);
    SetTrackMatrix(track, &matrix);
    SetTrackLayer(track, GetTrackLayer(old));
    SetTrackEnabled(track, GetTrackEnabled(old));
    FailMoviesError();
    CopyTrackExtras(old, track);
  } catch (...) {
    DisposeMovieTrack(track);
    throw;
  }
  DisposeMovieTrack(old);
  FailMoviesError();
}

std::vector<Track> VideoTracks(Movie movie) {
  std::vector<Track> tracks;
  for (long i = 1;;) {
    long found = -1;
    Track t = FindNextTrackOfType(movie, VideoMediaType, i, &found);
    if (!t) break;
    tracks.push_back(t);
    i = found + 1;
  }
  return tracks;
}

}  // namespace

// ------------------------------------------------------------------ copies

Movie DuplicateMovie(Movie movie) {
  auto h = NewHeldHandle(0);
  FailIfError(media::FlattenMovieToHandle(movie, h.get()));
  Movie copy = nullptr;
  Boolean changed = false;
  const OSErr err = media::NewMovieFromHandle(&copy, h.get(), newMovieActive, &changed);
  // A copy whose media cannot all be found is still a copy.
  if (err != noErr && err != couldNotResolveDataRef) {
    if (copy) DisposeMovie(copy);
    FailWithError(err);
  }
  return copy;
}

Movie CopyMovieRange(Movie movie, MovieTime start, MovieTime length) {
  OwnedMovie copy(DuplicateMovie(movie));
  const MovieTime duration = GetMovieDuration(copy.get());
  FailMoviesError();
  const int64_t end = int64_t(start) + length;
  if (end < duration) FailIfError(DeleteMovieSegment(copy.get(), MovieTime(end), duration - MovieTime(end)));
  if (start > 0) FailIfError(DeleteMovieSegment(copy.get(), 0, start));
  return copy.release();
}

void ScaleMovieDuration(Movie movie, double factor) {
  const MovieTime duration = GetMovieDuration(movie);
  FailMoviesError();
  if (duration <= 0) return;
  const double scaled = std::round(double(duration) * factor);
  if (!(scaled >= 1 && scaled <= double(INT32_MAX))) FailWithError(paramErr);
  // Its edits play at the speed the factor says, not at their lengths'
  // ratio rounded to whole units of the movie.
  const double rate = std::round(65536.0 / factor);
  FailIfError(ScaleMovieSegmentAtRate(movie, 0, duration, MovieTime(scaled),
                                      rate >= 1 && rate <= double(INT32_MAX) ? Fixed(rate) : 0));
}

void TrimMovieToTime(Movie movie, MovieTime value, TimeScale scale) {
  const TimeScale movieScale = GetMovieTimeScale(movie);
  FailMoviesError();
  if (scale <= 0) FailWithError(paramErr);
  const int64_t t = (int64_t(value) * movieScale + scale / 2) / scale;
  const MovieTime duration = GetMovieDuration(movie);
  FailMoviesError();
  if (t >= 0 && duration > t) FailIfError(DeleteMovieSegment(movie, MovieTime(t), MovieTime(duration - t)));
}

void TrimMovieToTime(Movie movie, const TimeValue& time) {
  if (time.rate.numerator <= 0 || time.rate.denominator <= 0) FailWithError(paramErr);
  const TimeScale movieScale = GetMovieTimeScale(movie);
  FailMoviesError();
  // count x denominator / numerator seconds, in the movie's scale, rounded.
  const int64_t num = int64_t(time.count) * movieScale * time.rate.denominator;
  const int64_t t = (num + time.rate.numerator / 2) / time.rate.numerator;
  if (t < 0 || t > INT32_MAX) FailWithError(paramErr);
  TrimMovieToTime(movie, MovieTime(t), movieScale);
}

Point GetMovieNaturalSize(Movie movie) {
  // The box is the natural bounds already carried through the movie's
  // matrix; applying the matrix once more would scale a scaled movie twice.
  Rect box{};
  GetMovieBox(movie, &box);
  FailMoviesError();
  return Point{int16_t(box.bottom - box.top), int16_t(box.right - box.left)};
}

long RoundToMultiple(long value, long n, int mode) {
  if (n <= 1) return value;
  if (mode == kRoundDown) return value - value % n;
  if (mode == kRoundNearest) return (value + n / 2) / n * n;
  return value;
}

// ------------------------------------------------------------------ timing

void RebuildVideoSampleTiming(Movie movie, TimeScale timeScale, MovieTime frameDuration) {
  const std::vector<Track> tracks = VideoTracks(movie);
  if (tracks.empty()) return;
  Shell().SetProgressSection(Shell().LoadString(kStrChangingFrameRate));
  for (Track old : tracks) {
    Media media = GetTrackMedia(old);
    FailMoviesError();
    TimeScale scale = GetMediaTimeScale(media);
    FailMoviesError();
    if (scale != 600 && scale != 2997) scale = 600;
    const MovieTime d = ScaleFrameDuration(frameDuration, timeScale, scale);
    if (d <= 0) FailWithError(paramErr);
    RebuildVideoTrack(movie, old, scale, [d](long) { return d; });
  }
  Shell().ClearProgressStatus();
}

void SetStillImageDuration(Movie movie, MovieTime duration) {
  if (duration <= 0) FailWithError(paramErr);
  Track old = FindNextTrackOfType(movie, VideoMediaType, 1, nullptr);
  if (!old) FailWithError(invalidTrack);
  const TimeScale scale = GetMovieTimeScale(movie);
  FailMoviesError();
  // One picture: it lasts the whole duration (later ones, should there be
  // any, keep one unit each rather than vanish).
  RebuildVideoTrack(movie, old, scale, [duration](long n) { return n == 1 ? duration : 1; });
}

MovieTime ProgrammeFrameMiddle(int32_t frame, const EditRate& rate, TimeScale scale) {
  if (rate.numerator <= 0 || rate.denominator <= 0 || scale <= 0) return 0;
  return MovieTime((frame + 0.5) * rate.denominator / double(rate.numerator) * scale);
}

TimeScale RateTimeScale(long rateNumerator, long rateDenominator) {
  return rateNumerator == 2997 ? 2997 : 600;
}

long MeasureVideoFrameDurations(Movie movie, long rateNumerator, long rateDenominator) {
  if (rateNumerator <= 0 || rateDenominator <= 0) FailWithError(paramErr);
  long differing = 0;
  for (Track track : VideoTracks(movie)) {
    Media media = GetTrackMedia(track);
    FailMoviesError();
    const TimeScale scale = GetMediaTimeScale(media);
    const long count = GetMediaSampleCount(media);
    FailMoviesError();
    // The frame duration the rate implies in the media's scale (2997/100:
    // 100 at scale 2997, 20 at 600).
    const MovieTime expected =
        MovieTime((int64_t(scale) * rateDenominator + rateNumerator / 2) / rateNumerator);
    for (long n = 1; n <= count; ++n) {
      MovieTime time = 0, d = 0;
      SampleNumToMediaTime(media, n, &time, &d);
      FailMoviesError();
      if (d != expected) ++differing;
    }
  }
  return differing;
}

bool TimeScalesMatch(TimeScale mediaScale, TimeScale wanted) {
  return mediaScale == wanted || (mediaScale == 25 && wanted == 600) ||
         (mediaScale == 600 && wanted == 25);
}

bool MovieMatchesRate(Movie movie, long rateNumerator, long rateDenominator) {
  const TimeScale scale = RateTimeScale(rateNumerator, rateDenominator);
  const TimeScale movieScale = GetMovieTimeScale(movie);
  FailMoviesError();
  if (movieScale != scale) return false;
  for (Track track : VideoTracks(movie)) {
    const TimeScale mediaScale = GetMediaTimeScale(GetTrackMedia(track));
    FailMoviesError();
    if (!TimeScalesMatch(mediaScale, scale)) return false;
  }
  return true;
}

// ------------------------------------------------------------------ key frames and codecs

bool IsSyncSampleAt(Movie movie, MovieTime time) {
  const OSType visual = VisualMediaCharacteristic;
  MovieTime next = -1;
  GetMovieNextInterestingTime(movie, nextTimeSyncSample | nextTimeEdgeOK, 1, &visual, time,
                              fixed1, &next, nullptr);
  FailMoviesError();
  return next == time;
}

bool CodecHasFlag10At(Movie movie, MovieTime time) {
  Track track = FindTrackOfTypeAtTime(movie, time, VideoMediaType, 1, nullptr);
  const MovieTime mediaTime = TrackTimeToMediaTime(time, track);
  FailMoviesError();
  if (mediaTime < 0) return false;
  auto desc = NewHeldHandle(0);
  FailIfError(GetMediaSample(GetTrackMedia(track), nullptr, 0, nullptr, mediaTime, nullptr,
                             nullptr, reinterpret_cast<SampleDescriptionHandle>(desc.get()),
                             nullptr, 1, nullptr, nullptr));
  if (size_t(GetHandleSize(desc.get())) < sizeof(ImageDescription)) return false;
  CodecInfo info;
  if (GetCodecInfo(&info, (*reinterpret_cast<ImageDescriptionHandle>(desc.get()))->cType,
                   nullptr) != noErr) {
    return false;
  }
  return info.formatFlags & codecInfoSelfContainedSamples;
}

bool VideoMatchesCompressionSettings(ComponentInstance standardCompression, Movie movie,
                                     ImageDescriptionHandle desc) {
  HeldHandle first;
  if (!desc) {
    Track track = FindNextTrackOfType(movie, VideoMediaType, 1, nullptr);
    if (!track) return false;
    first = NewHeldHandle(0);
    GetMediaSampleDescription(GetTrackMedia(track), 1,
                              reinterpret_cast<SampleDescriptionHandle>(first.get()));
    FailMoviesError();
    desc = reinterpret_cast<ImageDescriptionHandle>(first.get());
  }
  if (size_t(GetHandleSize(reinterpret_cast<Handle>(desc))) < sizeof(ImageDescription))
    return false;
  SCSpatialSettings spatial;
  FailIfError(SCGetInfo(standardCompression, scSpatialSettingsType, &spatial));
  return (*desc)->cType == spatial.codecType;
}
