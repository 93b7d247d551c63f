// A picture of a pixel map added to a movie as a track of its own: one
// compressed frame whose bytes live in memory, behind a handle data
// reference, so that a movie made in memory needs no file.
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/Failure.h"
#include "media/movie/MovieUtilities.h"
#include "media/NLPixMap.h"

namespace {

// The handles that hold such frames. A copy of the movie (through a
// flattened handle, a segment insert) refers to the same handle, so none is
// given back while the program runs.
std::vector<Handle>& FrameStores() {
  static std::vector<Handle> stores;
  return stores;
}
std::mutex gStoresMutex;

struct FrameHandleDeleter {
  void operator()(Handle h) const { DisposeHandle(h); }
};
using FrameHandle = std::unique_ptr<std::remove_pointer_t<Handle>, FrameHandleDeleter>;

FrameHandle NewFrameHandle(Size size) {
  FrameHandle h(NewHandle(size));
  FailIfNull(h.get());
  return h;
}

}  // namespace

Track AddPixMapFrameToMovie(Movie movie, NLPixMap& pixMap, OSType codecType, long quality,
                            MovieTime duration) {
  if (duration <= 0) FailWithError(paramErr);
  PixMapHandle pixels = pixMap.GetPixMapHandle();
  if (!pixels) FailWithError(paramErr);
  const Rect bounds = pixMap.GetBounds();

  // The frame, compressed.
  long maxSize = 0;
  FailIfError(GetMaxCompressionSize(pixels, &bounds, 0, CodecQ(quality), codecType, nullptr,
                                    &maxSize));
  auto data = NewFrameHandle(Size(maxSize));
  auto desc = NewFrameHandle(0);
  pixMap.LockPixels();
  HLock(data.get());
  const OSErr compressed = CompressImage(pixels, &bounds, CodecQ(quality), codecType,
                                         reinterpret_cast<ImageDescriptionHandle>(desc.get()),
                                         *data);
  HUnlock(data.get());
  pixMap.UnlockPixels();
  FailIfError(compressed);
  const long size = (*reinterpret_cast<ImageDescriptionHandle>(desc.get()))->dataSize;

  // Its home: a handle of its own, named by a 'hndl' reference.
  Handle store = NewHandle(0);
  FailIfNull(store);
  {
    std::lock_guard<std::mutex> lock(gStoresMutex);
    FrameStores().push_back(store);
  }
  auto ref = NewFrameHandle(sizeof(Handle));
  std::memcpy(*ref, &store, sizeof store);

  const Fixed width = Fixed(bounds.right - bounds.left) << 16;
  const Fixed height = Fixed(bounds.bottom - bounds.top) << 16;
  Track track = NewMovieTrack(movie, width, height, kNoVolume);
  FailMoviesError();
  try {
    const TimeScale scale = GetMovieTimeScale(movie);
    Media media = NewTrackMedia(track, VideoMediaType, scale, ref.get(), HandleDataHandlerSubType);
    FailMoviesError();
    FailIfError(BeginMediaEdits(media));
    FailIfError(AddMediaSample(media, data.get(), 0, (unsigned long)size, duration,
                               reinterpret_cast<SampleDescriptionHandle>(desc.get()), 1, 0,
                               nullptr));
    FailIfError(EndMediaEdits(media));
    FailIfError(InsertMediaIntoTrack(track, 0, 0, duration, fixed1));
  } catch (...) {
    DisposeMovieTrack(track);
    throw;
  }
  return track;
}
