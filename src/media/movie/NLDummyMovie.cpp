/*
 * Builds a movie of one picture and hands out replicas of itself on request. The constructor
 * settles rate and length, replacing values that are not positive, then calls Build, which fills
 * the empty movie the base constructor has already bound. Sub-ranges and clones come from running
 * that constructor again with the kept values, so no movie data is copied.
 */
#include "media/movie/NLDummyMovie.h"

#include <QImage>

#include "foundation/Failure.h"
#include "media/movie/MovieUtilities.h"
#include "media/NLPixMap.h"
#include "toolbox/ResourceModule.h"

namespace {

constexpr OSType kPlaceholderCodec = FOUR_CHAR("jpeg");
constexpr long kPlaceholderQuality = 512;

QImage LoadPicture(int32_t id) {
  const toolbox::ResourceModule* source = toolbox::CurrentResourceSource();
  // A missing resource source, a missing entry and data that does not decode all end in the same
  // resNotFound failure.
  std::optional<std::vector<uint8_t>> png =
      source ? source->Data(toolbox::kBitmapType, id) : std::nullopt;
  QImage picture;
  if (!png || !picture.loadFromData(png->data(), int(png->size())) || picture.isNull())
    FailWithError(resNotFound);
  return picture;
}

}  // namespace

NLDummyMovie::NLDummyMovie(const EditRate& rate, int32_t frameCount, int32_t pictureKind,
                           int32_t width, int32_t height)
    : timeScale_(rate.numerator > 0 ? rate.numerator : 600),
      frameDuration_(rate.denominator > 0 ? rate.denominator : 1),
      frameCount_(frameCount > 0 ? frameCount : 0),
      pictureKind_(pictureKind),
      width_(width),
      height_(height) {
  Build();
}

void NLDummyMovie::Build() {
  Movie movie = GetMovie();
  SetMovieTimeScale(movie, timeScale_);
  FailMoviesError();
  // Multiplied in 64 bits so that the range check sees the true length: 100 frames of 1001 units
  // make 100100.
  const int64_t duration = int64_t(frameCount_) * frameDuration_;
  FailIfFalse(duration <= INT32_MAX, paramErr);
  // With no frames the movie stays empty and no picture is loaded.
  if (duration > 0) {
    QImage picture = LoadPicture(pictureKind_ == 2 ? kPlaceholderPictureKind2 : kPlaceholderPicture);
    NLPixMap map(int16_t(picture.width()), int16_t(picture.height()), 16);
    map.DrawBitmap(picture, Point{0, 0});
    Track track = AddPixMapFrameToMovie(movie, map, kPlaceholderCodec, kPlaceholderQuality,
                                        MovieTime(duration));
    // The picture is shown over the media's whole frame.
    SetTrackDimensions(track, Fixed(width_) << 16, Fixed(height_) << 16);
    FailMoviesError();
    Rect box{0, 0, int16_t(height_), int16_t(width_)};
    SetMovieBox(movie, &box);
    FailMoviesError();
  }
  mediaState_ = kPlaceholderMediaState;
}

void NLDummyMovie::GetSample(int16_t, int16_t*, intptr_t* out, TimeValue*, TimeValue*,
                             NLRequest*) {
  if (out) *out = 0;
}

std::unique_ptr<NLDigitalData> NLDummyMovie::NewFromRange(const TimeValue&,
                                                          const TimeValue& length) const {
  // Only the length matters, as the picture is the same throughout. It is recounted in the
  // placeholder's own rate: 60 at 30/1 becomes 50 at 25/1.
  TimeValue frames = length;
  EditRate own{timeScale_, frameDuration_};
  if (frames.rate.numerator > 0 && !EditRatesEqual(&frames.rate, &own))
    ConvertTimeRate(&frames, &own);
  return std::make_unique<NLDummyMovie>(own, frames.count, pictureKind_, width_, height_);
}

Movie NLDummyMovie::CopySegment(MovieTime, MovieTime) const { return nullptr; }

Movie NLDummyMovie::CopyAll() const { return nullptr; }

std::unique_ptr<NLQTMovie> NLDummyMovie::Clone() const {
  return std::make_unique<NLDummyMovie>(EditRate{timeScale_, frameDuration_}, frameCount_,
                                        pictureKind_, width_, height_);
}
