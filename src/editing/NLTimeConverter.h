#pragma once
// Maps horizontal pixel positions of a time view to time counts of a
// composition and back. The timeline and the sound monitor each have their
// own scale, so the mapping is virtual.
#include <cstdint>

class NLTimeConverter {
 public:
  virtual ~NLTimeConverter() = default;
  virtual int32_t XToTime(int x) const = 0;
  virtual int TimeToX(int32_t time) const = 0;
  virtual int32_t XToMovieTime(int x) const = 0;
  virtual int MovieTimeToX(int32_t movieTime) const = 0;
  virtual int32_t WidthToDuration(int width) const = 0;
};
