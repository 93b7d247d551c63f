#pragma once
// Clips, the leaves of a media track: source clips play a stretch of one
// track of a media object, picture clips show a still, fillers are the gaps.
#include <memory>
#include <string>

#include "model/NLComponent.h"
#include "storage/toolkit/OMTypes.h"

class NLDigitalData;
class NLMediaObject;

constexpr int32_t kUnityLevel = 256;
// The movie layer's track volume is a signed 16-bit value.
constexpr int32_t kMaxTrackVolume = 32767;
constexpr long kStrGapName = 19039;
constexpr long kSoundThumbnail = 157;    // a clip without pictures
constexpr long kOfflineThumbnail = 261;  // media that could not be opened

class NLClip : public NLComponent {
 public:
  NLClip() = default;
  NLClip(const EditRate& rate, const char* name, int32_t length);
  NLClip(const NLClip& other) = default;
  virtual NLDigitalData* GetPlayableData() { return nullptr; }
  virtual NLDigitalData* GetDigitalData() { return nullptr; }
};

// The movie operations a sound request inside a super track uses; the media
// engine fills it in (the segments are its movies).
class NLSoundSegments {
 public:
  virtual ~NLSoundSegments() = default;
  // Sets the volume and balance of the segment's first sound track (none:
  // nothing), stripping it to the clip's media type first when it has more
  // than one track.
  virtual void SetSoundLevels(intptr_t segment, const NLComponent& clip, int32_t volume,
                              int16_t balance) = 0;
  virtual void TagSoundTrack(intptr_t segment, const NLRequest* record) = 0;
  // The segment's sound in the format, as a new handle of the engine; the
  // segment is disposed. setTimeScale: the request was timed in rate 2997,
  // so the segment's time scale becomes the sample rate (unless the
  // renderer says otherwise).
  virtual intptr_t ConvertAndDispose(intptr_t segment, uint32_t sampleRate, bool setTimeScale) = 0;
  virtual intptr_t NewSilence(int32_t samples, uint32_t sampleRate) = 0;
  virtual void Dispose(intptr_t segment) = 0;
  virtual int32_t Duration(intptr_t segment) = 0;
  // Stretches the segment in time by the factor (a clip played at another
  // speed), its sound description following. Without an engine that can,
  // the segment keeps its length.
  virtual void ScaleDuration(intptr_t segment, float factor) {}
  // Drops the segment's first `seconds` (to its nearest unit). Without an
  // engine that can, the segment keeps them.
  virtual void DropStart(intptr_t segment, double seconds) {}
  // The segment's sound played backwards, as a new segment of the same
  // length and time scale; the segment is disposed. Without an engine that
  // can, the segment as it is.
  virtual intptr_t Reverse(intptr_t segment) { return segment; }
  // A new movie segment, in the time scale, holding the sound (a sound
  // resource of the engine), which is disposed; 0 when none is made (the
  // sound is then left as it was).
  virtual intptr_t MovieFromSound(intptr_t sound, int32_t timeScale) { return 0; }
};
void SetSoundSegments(NLSoundSegments* segments);
// The installed segment operations; null before the media engine installs them.
NLSoundSegments* SoundSegments();

// The volume a sound segment plays at: clip level times track level over
// 256, truncated, kept inside the movie layer's volume range.
int32_t CombinedSoundLevel(int32_t clipLevel, int32_t trackLevel);

class NLSourceClip : public NLClip {
 public:
  NLSourceClip() = default;
  NLSourceClip(NLMediaObject* media, int16_t track);
  NLSourceClip(const EditRate& rate, const char* name, int32_t length, int32_t start,
               NLMediaObject* media, int16_t track);
  NLSourceClip(const NLSourceClip& other) = default;
  NLOMFObject* Clone() const override { return new NLSourceClip(*this); }

  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;
  void DispatchAtTime(int16_t selector, int16_t* kind, intptr_t* out, TimeValue* time,
                      TimeValue* duration, NLRequest* record) override;
  int32_t GetPhysStart() override;
  int32_t GetPhysLength() override;
  int32_t GetMasterPhysStart() override;
  int32_t GetMasterPhysLength() override;
  std::string GetName() override;
  void BuildThumbnail() override;
  bool IsDropFrame() override;
  int32_t GetMediaKind() override;
  NLDigitalData* GetPlayableData() override;
  NLDigitalData* GetDigitalData() override;

  const omfUID_t& GetSourceID();
  // Resolves the media object from the source id; kErrMediaObjectMissing when it
  // names none.
  NLMediaObject* GetMediaObject();
  void SetMediaObject(NLMediaObject* media);
  int16_t GetSourceTrack() const { return sourceTrack_; }
  void SetSourceTrack(int16_t track) { sourceTrack_ = track; }
  bool HasVideo() { return GetMediaKind() & 1; }
  bool IsAudioOnly() { return GetMediaKind() == 2; }
  // A count of the media (in its rate) in the clip's own rate.
  int32_t InOwnRate(NLMediaObject& media, int32_t count) const;
  bool IsKind4() { return GetMediaKind() == 4; }
  int32_t GetAudioLevel() const { return audioLevel_; }
  void SetAudioLevel(int32_t level) { audioLevel_ = level; }
  int32_t GetAudioPan() const { return audioPan_; }
  void SetAudioPan(int32_t pan) { audioPan_ = pan; }
  bool HasMediaStatus(int32_t status);
  std::string GetTapeName();

 protected:
  void WriteSourcePart(omfObject_t file, omfObject_t* object);

 private:
  // The media object, looked up now when the clip was read and nothing has
  // asked for it yet; null when the project does not hold it.
  NLMediaObject* ResolvedMedia();

  omfUID_t sourceID_ = {};
  int16_t sourceTrack_ = 0;
  int32_t audioLevel_ = kUnityLevel;
  int32_t audioPan_ = 0;
  NLMediaObject* mediaObject_ = nullptr;
};

class NLPictClip : public NLSourceClip {
 public:
  using NLSourceClip::NLSourceClip;
  NLOMFObject* Clone() const override { return new NLPictClip(*this); }
  void Write(omfObject_t file, omfObject_t* object) override;
  void DispatchAtTime(int16_t selector, int16_t* kind, intptr_t* out, TimeValue* time,
                      TimeValue* duration, NLRequest* record) override;
};

class NLFillerClip : public NLClip {
 public:
  NLFillerClip();
  NLFillerClip(const EditRate& rate, const char* name, int32_t length);
  // The copy owns a placeholder movie of its own.
  NLFillerClip(const NLFillerClip& other);
  ~NLFillerClip() override;
  NLOMFObject* Clone() const override { return new NLFillerClip(*this); }
  void Write(omfObject_t file, omfObject_t* object) override;
  intptr_t QueryAtTime(const TimeValue&) override { return 0; }
  NLDigitalData* GetDigitalData() override { return placeholder_.get(); }

 private:
  std::unique_ptr<NLDigitalData> placeholder_;
};
