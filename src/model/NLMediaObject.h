#pragma once
// Media objects: a clip of media on file or tape (a track group whose tracks
// describe its channels), and the playable media behind it. The digital data
// is the media engine's object; the model only owns and asks it.
//
// Only identity, descriptor and the questions the clips ask are here yet;
// play copies, status records and sound mapping come later.
#include <cstdint>
#include <memory>
#include <string>

#include "model/NLDigitalData.h"
#include "model/NLTrackGroup.h"
#include "storage/toolkit/OMTypes.h"

class NLMediaDescriptor;

bool MobIDsEqual(const omfUID_t& a, const omfUID_t& b);
bool MobIDIsZero(const omfUID_t& id);

class NLMediaObject : public NLTrackGroup {
 public:
  NLMediaObject();
  NLMediaObject(const NLMediaObject& other);
  ~NLMediaObject() override;
  NLOMFObject* Clone() const override { return new NLMediaObject(*this); }
  // The stored length, not the inputs'.
  TimeValue GetLength() const override { return NLComponent::GetLength(); }

  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;

  const omfUID_t& GetMobID() const { return mobID_; }
  void SetMobID(const omfUID_t& id) { mobID_ = id; }
  const omfUID_t& GetRefMobID() const { return refMobID_; }
  void SetRefMobID(const omfUID_t& id) { refMobID_ = id; }
  NLMediaDescriptor* GetDescriptor() const { return descriptor_.get(); }
  void SetDescriptor(std::unique_ptr<NLMediaDescriptor> descriptor);
  // The media object this one is a subclip of; itself when none.
  NLMediaObject* GetMaster() { return master_ ? master_ : this; }
  void SetMaster(NLMediaObject* master) { master_ = master; }
  NLDigitalData* GetDigitalData() const;
  NLDigitalData* GetPlayableData() const { return GetDigitalData(); }
  bool IsDummy() const;
  int32_t GetMediaStatus() const;
  bool HasMediaStatus(int32_t status) const { return GetMediaStatus() == status; }
  int32_t GetMediaKind() override;
  std::string GetTapeName() const;
  // A request of a clip for its media, in the clip's rate, taken to the
  // master's media. The requests come with the media engine's movies; the
  // base answers nothing.
  virtual void ConvertTimesToMaster(int16_t track, int16_t selector, int16_t* kind, intptr_t* out,
                                    TimeValue* time, TimeValue* duration, NLRequest* record) {}

 private:
  omfUID_t mobID_ = {};
  omfUID_t refMobID_ = {};
  std::unique_ptr<NLMediaDescriptor> descriptor_;
  NLMediaObject* master_ = nullptr;
};
