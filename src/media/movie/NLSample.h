#pragma once
// One compressed media sample as read from a movie track: its bytes and its
// sample description, each in a handle the sample owns. A compressed picture
// sample can load itself from a movie at a time and decompress itself into a
// pixel map.
#include <cstdint>

#include "media/movie/MovieCalls.h"
#include "toolbox/Memory.h"

class NLPixMap;

class NLSample {
 public:
  NLSample() = default;
  virtual ~NLSample();                 // disposes both handles
  NLSample(const NLSample&) = delete;  // one owner per handle
  NLSample& operator=(const NLSample&) = delete;

  // Both setters dispose what was held and take ownership of the new handle
  // (null empties the slot).
  virtual void SetDescription(Handle description);
  virtual Handle GetDescription() const { return description_; }
  virtual void SetData(Handle data);
  virtual Handle GetData() const { return data_; }
  virtual long GetDataSize() const;  // 0 without data

  // Loads the sample shown at a movie time. The base loads nothing and
  // answers 0.
  virtual int16_t LoadFrame(Movie movie, MovieTime movieTime);

 private:
  Handle data_ = nullptr;
  Handle description_ = nullptr;
};

// A picture sample of a movie's video track.
class NLCompressedSample : public NLSample {
 public:
  // Loads the one sample of the first video track whose span holds the
  // time. A negative time loads the sample at 0 and answers -1; a time at or
  // past the movie's end loads the last one (duration - 1) and answers 1;
  // otherwise 0. A movie without a video track there, or any movie-layer
  // failure, throws.
  int16_t LoadFrame(Movie movie, MovieTime movieTime) override;

  // Decompresses the whole picture into the map's bounds, scaled to fit,
  // with the map's copy mode.
  virtual void DecompressInto(NLPixMap* map);
};
