#pragma once
// The placeholder of media that has no movie of its own (offline or
// missing): a movie of the media's size, rate and length whose one picture,
// shown for the whole length, comes from a bitmap of the resource library.
// It hands out no samples and cannot be copied as a movie.
#include <cstdint>
#include <memory>

#include "media/movie/MovieCalls.h"
#include "media/movie/NLQTMovie.h"

// The pictures of a placeholder (kind 2 takes the second).
constexpr int32_t kPlaceholderPicture = 19005;
constexpr int32_t kPlaceholderPictureKind2 = 19006;
// The media state a built placeholder reports.
constexpr int32_t kPlaceholderMediaState = 10;

class NLDummyMovie : public NLQTMovie {
 public:
  // rate: time scale (numerator) and frame duration (denominator); the
  // movie lasts frameCount frames of it. A missing picture throws.
  NLDummyMovie(const EditRate& rate, int32_t frameCount, int32_t pictureKind, int32_t width,
               int32_t height);

  bool IsPlaceholder() const override { return true; }
  // No samples: *out is set to null.
  void GetSample(int16_t selector, int16_t* kind, intptr_t* out, TimeValue* time,
                 TimeValue* duration, NLRequest* record) override;
  // A placeholder of the same picture and size, as long as the range.
  std::unique_ptr<NLDigitalData> NewFromRange(const TimeValue& start,
                                              const TimeValue& length) const override;
  // A placeholder with the same values.
  std::unique_ptr<NLQTMovie> Clone() const override;
  // A placeholder cannot be copied as a movie: both give null.
  Movie CopySegment(MovieTime start, MovieTime duration) const override;
  Movie CopyAll() const override;

  int32_t GetFrameCount() const { return frameCount_; }
  int32_t GetPictureKind() const { return pictureKind_; }
  int32_t GetMediaState() const { return mediaState_; }

 private:
  void Build();

  int32_t timeScale_ = 600;
  int32_t frameDuration_ = 20;
  int32_t frameCount_ = 0;
  int32_t pictureKind_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t mediaState_ = 0;
};
