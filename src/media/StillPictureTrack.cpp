/*
 * Compresses a picture and makes it the single sample of a new video track whose data lives in
 * memory. The compressed bytes pass from a temporary handle into store, which the media reaches
 * through its data reference. Owned disposes the handles when a step fails; on success store is
 * handed to the caller.
 */
#include "media/StillPictureTrack.h"

#include <cstring>

#include "foundation/Failure.h"
#include "media/NLPixMap.h"

namespace {

struct Owned {
  Handle h = nullptr;
  ~Owned() {
    if (h) DisposeHandle(h);
  }
  Handle Release() {
    Handle r = h;
    h = nullptr;
    return r;
  }
};

}  // namespace

NLStillPicture AddStillPictureTrack(Movie movie, NLPixMap& picture, OSType codec, long quality,
                                    MovieTime duration) {
  FailIfFalse(movie != nullptr && duration > 0, paramErr);
  PixMapHandle pixels = picture.GetPixMapHandle();
  FailIfNull(pixels);
  const Rect bounds = picture.GetBounds();
  long maxSize = 0;
  FailIfError(GetMaxCompressionSize(pixels, &bounds, picture.GetDepth(), CodecQ(quality), codec,
                                    nullptr, &maxSize));
  Owned data{NewHandle(maxSize)};
  FailIfNull(data.h);
  Owned description{NewHandle(0)};
  FailIfNull(description.h);
  auto desc = reinterpret_cast<ImageDescriptionHandle>(description.h);
  picture.LockPixels();
  OSErr err = CompressImage(pixels, &bounds, CodecQ(quality), codec, desc, *data.h);
  // Unlocked before err is tested, so that a failed compression leaves no pixels locked.
  picture.UnlockPixels();
  FailIfError(err);
  (**desc).dataRefIndex = 1;  // the handle below
  const long size = (**desc).dataSize;

  Owned store{NewHandle(0)};
  FailIfNull(store.h);
  Owned reference{NewHandle(sizeof(Handle))};
  FailIfNull(reference.h);
  // The data reference holds the handle itself, not the bytes behind it.
  std::memcpy(*reference.h, &store.h, sizeof(Handle));
  // Track sizes are 16.16 fixed point: a width of 720 is passed as 720 << 16.
  Track track = NewMovieTrack(movie, Fixed(bounds.right - bounds.left) << 16,
                              Fixed(bounds.bottom - bounds.top) << 16, kNoVolume);
  FailMoviesError();
  try {
    // The media takes the movie's time scale, so duration serves unconverted as sample, media and
    // track time.
    Media media = NewTrackMedia(track, VideoMediaType, GetMovieTimeScale(movie), reference.h,
                                HandleDataHandlerSubType);
    FailMoviesError();
    FailIfError(BeginMediaEdits(media));
    FailIfError(AddMediaSample(media, data.h, 0, (unsigned long)size, duration,
                               reinterpret_cast<SampleDescriptionHandle>(desc), 1, 0, nullptr));
    FailIfError(EndMediaEdits(media));
    FailIfError(InsertMediaIntoTrack(track, 0, 0, duration, fixed1));
  } catch (...) {
    // The track goes first, while the handle its media refers to still exists; store is disposed
    // afterwards as the stack unwinds.
    DisposeMovieTrack(track);
    throw;
  }
  return NLStillPicture{track, store.Release()};
}
