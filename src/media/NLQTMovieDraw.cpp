// The movie wrapper's frames and samples: requests of the model, and the
// frames drawn into pixel maps.
#include <algorithm>

#include "foundation/Failure.h"
#include "media/MovieCalls.h"
#include "media/NLQTMovie.h"
#include "media/NLQTMovieSupport.h"

using namespace qtmovie;

void NLQTMovie::RetimeVideoSamples(const EditRate& rate) {
  // Every sample of a video medium lasts one frame of the rate: the medium's
  // time scale is set so that its sample duration is the frame's, and the
  // track plays the whole medium again.
  const long tracks = movie_ ? GetMovieTrackCount(movie_) : 0;
  for (long i = 1; i <= tracks; ++i) {
    Track t = GetMovieIndTrack(movie_, i);
    Media media = GetTrackMedia(t);
    if (!media || TrackMediaType(t) != VideoMediaType || GetMediaSampleCount(media) < 1) continue;
    MovieTime at = 0, duration = 0;
    SampleNumToMediaTime(media, 1, &at, &duration);
    if (duration <= 0) continue;
    const int64_t scale = (int64_t(duration) * rate.numerator + rate.denominator / 2) /
                          std::max<int32_t>(1, rate.denominator);
    if (scale <= 0 || scale > INT32_MAX) FailWithError(paramErr);
    if (scale == GetMediaTimeScale(media)) continue;
    const MovieTime covered = GetTrackDuration(t);
    SetMediaTimeScale(media, TimeScale(scale));
    FailMoviesError();
    if (covered > 0) FailIfError(DeleteTrackSegment(t, 0, covered));
    FailIfError(InsertMediaIntoTrack(t, 0, 0, GetMediaDuration(media), fixed1));
  }
}

// PENDING-PIXMAP: replaced once pixel maps and the DV decoder are in.
void NLQTMovie::GetSample(int16_t selector, int16_t* form, intptr_t* out, TimeValue* time,
                          TimeValue* duration, NLRequest* record) {}
long NLQTMovie::DrawFrame(const TimeValue& time, PixMapHandle destination) { return codecUnimpErr; }
int16_t NLQTMovie::DrawFrameToPixMap(NLPixMap& target, const Rect* destination, MovieTime time) {
  FailWithError(codecUnimpErr);
}
bool NLQTMovie::CanGoCompressed(MovieTime time) const { return false; }
