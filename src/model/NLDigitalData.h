#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/TimeValue.h"
#include "graphics/PixMap.h"

struct NLRequest;

// What playable data is, as far as the model tells them apart.
enum class NLMovieClass {
  kOther,             // no movie of the media engine
  kMovie,             // a movie of the media engine
  kCompositionMovie,  // the rendered movie of a composition
};

// The status record a movie carries in its 'NEDS' user data: a value the
// application puts there (copied unchanged), then the media status.
struct NLMediaStatusRecord {
  uint32_t applicationValue = 0;
  int32_t status = 0;
};
constexpr uint32_t kMediaStatusUserDataType = 0x4E454453;  // 'NEDS'

// Playable media. The base is an empty movie; the media engine derives its
// movies from it (and answers what its movies hold). A placeholder stands in
// for media that is missing.
class NLDigitalData {
 public:
  virtual ~NLDigitalData() = default;
  // A placeholder for media that could not be opened.
  virtual bool IsPlaceholder() const { return false; }
  virtual NLMovieClass GetMovieClass() const { return NLMovieClass::kOther; }
  // The movie's status record; false when it has none.
  virtual bool GetStatusRecord(NLMediaStatusRecord* record) const { return false; }
  // Replaces the movie's first status record; 0 or an error (-2000 where
  // there is no movie to hold one).
  virtual long PutStatusRecord(const NLMediaStatusRecord& record) { return -2000; }

  // A media request at a time, answered by the movie.
  virtual void GetSample(int16_t selector, int16_t* kind, intptr_t* out, TimeValue* time,
                         TimeValue* duration, NLRequest* record) {}
  // Kept for media classes that answer more than their samples; 0 here.
  virtual int32_t GetSampleExtra() const { return 0; }
  virtual EditRate GetEditRate() const { return EditRate{30, 1}; }
  // The whole range of the media.
  virtual void GetSourceRange(TimeValue* start, TimeValue* length) const {}
  // The range marked in the media.
  virtual void GetMarkedRange(TimeValue* in, TimeValue* out) const {}
  virtual void SetMarkedRange(const TimeValue& in, const TimeValue& out) {}
  // Start and length of the media, in units of the rate given back.
  virtual bool GetSourceTimes(int32_t* start, int32_t* length, int32_t* rateNumerator,
                              int32_t* rateDenominator) const {
    return false;
  }
  // The marked in and out, in units of the rate given back.
  virtual void GetMarkedTimes(int32_t* in, int32_t* out, int32_t* rateNumerator,
                              int32_t* rateDenominator) const {}
  virtual bool IsDropFrame() const { return false; }
  // Whether the media holds media of the kind (1 video, 2 sound).
  virtual bool HasMediaOfKind(int32_t kind) const { return false; }
  virtual int32_t HasPicture() const { return 0; }
  virtual int32_t GetAudioChannelCount() const { return 0; }
  // The channels of its first sound track (2 for a stereo pair); 0 without sound.
  virtual int32_t GetSoundChannelCount() const { return 0; }
  virtual void GetMediaFrameSize(int16_t* width, int16_t* height) const {
    *width = 0;
    *height = 0;
  }
  // Draws the frame at the time into the pixel map; 0 or an error.
  virtual long DrawFrame(const TimeValue& time, PixMapHandle destination) { return 0; }
  // False when the media cannot play at the rate.
  virtual bool SetFrameRate(const EditRate& rate) { return true; }
  // The name of the reel the media was captured from; false when unknown.
  virtual bool GetReelName(std::string* name) const { return false; }
  // New data holding [start, start + length) of this; null when none is made.
  virtual std::unique_ptr<NLDigitalData> NewFromRange(const TimeValue& start,
                                                      const TimeValue& length) const {
    return nullptr;
  }
  // Gives up (and deletes) its media file; 0 when it has none.
  virtual int32_t DeleteFile(bool keep) { return 0; }
  virtual bool UsesMediaFile() const { return false; }
  virtual void SetDuration(const TimeValue& duration) {}
};

// 1 without data, 2 for a placeholder, the status of a movie's status
// record (3 for a movie without one), 1 for other data without a record.
int32_t GetMediaStatus(const NLDigitalData* data);
bool IsMediaStatus7(const NLDigitalData* data);
// Stores the status, behind the application's value, as the movie's status
// record; an error of the movie is raised.
void RefreshMediaFile(NLDigitalData& movie, int32_t status);
// The movie's status record; false when it has none.
bool RefreshMediaFileInfo(const NLDigitalData& movie, NLMediaStatusRecord* record);
// RefreshMediaFile for a movie of the media engine; nothing for other data.
void RefreshDigitalData(NLDigitalData* data, int32_t status);
