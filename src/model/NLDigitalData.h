#pragma once
#include <cstdint>

// Playable media. The base is an empty movie; the media engine derives its
// movies from it. A placeholder stands in for media that is missing.
class NLDigitalData {
 public:
  virtual ~NLDigitalData() = default;
  // A placeholder for media that could not be opened.
  virtual bool IsPlaceholder() const { return false; }
  virtual int32_t GetMediaStatus() const { return IsPlaceholder() ? 2 : 0; }
};

