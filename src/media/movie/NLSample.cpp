/*
 * Keeps one media sample and its description as two owned handles, and turns a video sample into
 * pixels. LoadFrame must have filled both handles before DecompressInto can draw.
 */
#include "media/movie/NLSample.h"

#include "foundation/Failure.h"
#include "media/MediaErrors.h"
#include "media/movie/MovieUtilities.h"
#include "media/NLPixMap.h"

namespace {

// Holds a handle's lock for a scope (HLock / HUnlock), so a failed
// decompression does not leave the sample's bytes locked.
class HandleLock {
 public:
  explicit HandleLock(Handle h) : h_(h) {
    if (h_) HLock(h_);
  }
  ~HandleLock() {
    if (h_) HUnlock(h_);
  }
  HandleLock(const HandleLock&) = delete;
  HandleLock& operator=(const HandleLock&) = delete;

 private:
  Handle h_;
};

// Ends a drawing bracket however the scope is left.
class DrawingBracket {
 public:
  explicit DrawingBracket(NLPixMap* map) : map_(map) { map_->BeginDrawing(); }
  ~DrawingBracket() { map_->EndDrawing(); }
  DrawingBracket(const DrawingBracket&) = delete;
  DrawingBracket& operator=(const DrawingBracket&) = delete;

 private:
  NLPixMap* map_;
};

}  // namespace

// ---------------------------------------------------------------- NLSample

NLSample::~NLSample() {
  DisposeHandle(data_);
  DisposeHandle(description_);
}

void NLSample::SetDescription(Handle description) {
  // The sample owns what it is given. Setting the same handle again must do nothing, or it would
  // be disposed of while still kept.
  if (description == description_) return;
  DisposeHandle(description_);
  description_ = description;
}

void NLSample::SetData(Handle data) {
  if (data == data_) return;
  DisposeHandle(data_);
  data_ = data;
}

long NLSample::GetDataSize() const { return data_ ? GetHandleSize(data_) : 0; }

// The base class loads nothing and answers 0, the value that also means a time within the movie.
int16_t NLSample::LoadFrame(Movie, MovieTime) { return 0; }

// ---------------------------------------------------------------- NLCompressedSample

int16_t NLCompressedSample::LoadFrame(Movie movie, MovieTime movieTime) {
  if (!movie) FailWithError(paramErr);
  int16_t result = 0;
  const MovieTime duration = GetMovieDuration(movie);
  FailMoviesError();
  // A time outside the movie is moved to its nearest end and the answer tells which: with a
  // duration of 1000, -5 loads 0 and answers -1, while 1000 loads 999 and answers 1.
  if (movieTime < 0) {
    movieTime = 0;
    result = -1;
  } else if (movieTime >= duration) {
    movieTime = duration - 1;
    result = 1;
  }
  // An empty movie has no frame to fall back on.
  if (movieTime < 0) FailWithError(invalidTrack);
  Track track = FindTrackOfTypeAtTime(movie, movieTime, VideoMediaType, 1, nullptr);
  Media media = GetTrackMedia(track);
  FailMoviesError();

  Handle data = NewHandle(0);
  Handle description = NewHandle(0);
  // Handed over before the null test, so if only one was allocated the object still frees it. The
  // previous sample is gone from here on, even if a later step fails.
  SetData(data);
  SetDescription(description);
  if (!data || !description) FailWithError(memFullErr);
  const MovieTime mediaTime = TrackTimeToMediaTime(movieTime, track);
  FailMoviesError();
  if (mediaTime < 0) FailWithError(invalidTime);  // empty time of the track: no sample there
  GetMediaSample(media, data, 0, nullptr, mediaTime, nullptr, nullptr,
                 reinterpret_cast<SampleDescriptionHandle>(description), nullptr, 1, nullptr,
                 nullptr);
  FailMoviesError();
  return result;
}

void NLCompressedSample::DecompressInto(NLPixMap* map) {
  if (!map || !GetData() || !GetDescription()) FailWithError(paramErr);
  const Rect bounds = map->GetBounds();
  // Locked before the handle is dereferenced below, as the decompressor works on a bare pointer.
  // The guards end in reverse order, drawing first and then the lock, also when FailIfError
  // throws.
  HandleLock lock(GetData());
  DrawingBracket drawing(map);
  const OSErr err = movie::DecompressImageSized(
      reinterpret_cast<const uint8_t*>(*GetData()), size_t(GetDataSize()),
      reinterpret_cast<ImageDescriptionHandle>(GetDescription()), map->GetPixMapHandle(), nullptr,
      &bounds, map->GetCopyMode(), nullptr);
  FailIfError(err);
}
