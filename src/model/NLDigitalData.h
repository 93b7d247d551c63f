#pragma once
#include <cstdint>

struct NLRequest;
struct TimeValue;

// Playable media. The base is an empty movie; the media engine derives its
// movies from it (and answers what its movies hold). A placeholder stands in
// for media that is missing.
class NLDigitalData {
 public:
  virtual ~NLDigitalData() = default;
  // A placeholder for media that could not be opened.
  virtual bool IsPlaceholder() const { return false; }
  // 2 for a placeholder; a movie's stored status (3 when it has none).
  virtual int32_t GetMediaStatus() const { return IsPlaceholder() ? 2 : 0; }
  // Stores the status in the movie's status record ('NEDS' user data).
  virtual void SetMediaStatus(int32_t status) {}
  // A media request at a time, answered by the movie.
  virtual void GetSample(int16_t selector, int16_t* kind, intptr_t* out, TimeValue* time,
                         TimeValue* duration, NLRequest* record) {}
  // Start and length of the media, in units of the rate given back.
  virtual bool GetSourceTimes(int32_t* start, int32_t* length, int32_t* rateNumerator,
                              int32_t* rateDenominator) const {
    return false;
  }
  virtual int32_t HasPicture() const { return 0; }
  virtual int32_t GetAudioChannelCount() const { return 0; }
  // Gives up (and deletes) its media file; 0 when it has none.
  virtual int32_t DeleteFile(bool keep) { return 0; }
  virtual bool UsesMediaFile() const { return false; }
};

// 1 without data, 2 for a placeholder, else the movie's status.
int32_t GetMediaStatus(const NLDigitalData* data);
