#pragma once
// One row of a track group: a typed holder of one component (usually a media
// track). The track list of a group answers which row a track is.
#include <cstdint>
#include <memory>

#include "foundation/TimeValue.h"
#include "model/NLComponent.h"
#include "model/NLOMFObject.h"

enum : uint32_t {
  kTrackFlag1 = 1,
  kTrackFlag2 = 2,
  kTrackFlag4 = 4,
  kTrackFlag8 = 8,
  kTrackFlag16 = 16,
  kTrackDefaultFlags = kTrackFlag1 | kTrackFlag2 | kTrackFlag8,
};

class NLTrack : public NLOMFObject {
 public:
  NLTrack() = default;
  // ownsComponent: the track deletes (and, when copied, clones) its component.
  NLTrack(NLOMFObject* owner, NLComponent* component, bool ownsComponent, uint16_t type);
  NLTrack(const NLTrack& other);
  ~NLTrack() override;
  NLOMFObject* Clone() const override { return new NLTrack(*this); }

  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;

  virtual void SetComponent(NLComponent* component);
  virtual NLComponent* GetComponent() const { return component_; }
  // Takes the component away (the caller owns it when the track did).
  NLComponent* ReleaseComponent();
  virtual TimeValue GetLength() const;
  virtual void DispatchAtTime(int16_t selector, int16_t* kind, intptr_t* out, TimeValue* time,
                              TimeValue* duration, NLRequest* record);
  virtual uint16_t GetType() const { return type_; }
  virtual void SetType(uint16_t type);
  bool OwnsComponent() const { return ownsComponent_; }
  // The byte alone: the component held now is not re-owned.
  void SetOwnsComponent(bool owns) { ownsComponent_ = owns; }

  bool GetFlag1() const { return flags_ & kTrackFlag1; }
  void SetFlag1(bool on) { SetFlag(kTrackFlag1, on); }
  bool GetFlag2() const { return flags_ & kTrackFlag2; }
  void SetFlag2(bool on) { SetFlag(kTrackFlag2, on); }
  bool GetFlag4() const { return flags_ & kTrackFlag4; }
  void SetFlag4(bool on) { SetFlag(kTrackFlag4, on); }
  bool GetFlag8() const { return flags_ & kTrackFlag8; }
  void SetFlag8(bool on) { SetFlag(kTrackFlag8, on); }
  bool GetFlag16() const { return flags_ & kTrackFlag16; }
  void SetFlag16(bool on) { SetFlag(kTrackFlag16, on); }
  uint32_t GetFlags() const { return flags_; }
  void SetTrackNumber(int32_t number) { trackNumber_ = number; }
  int32_t GetTrackNumber() const { return trackNumber_; }

 protected:
  // The track part of Write, into an object the subclass made.
  void WriteTrackPart(omfObject_t file, omfObject_t object);

 private:
  void SetFlag(uint32_t mask, bool on) { flags_ = on ? flags_ | mask : flags_ & ~mask; }

  bool ownsComponent_ = true;
  uint16_t type_ = 1;
  int32_t trackNumber_ = 0;
  NLComponent* component_ = nullptr;
  uint32_t flags_ = kTrackDefaultFlags;
};

class NLTrackList : public NLObjectList<NLTrack> {
 public:
  NLTrackList() = default;
  // Clones every track, the list being each clone's owner.
  void CopyFrom(const NLTrackList& other) { other.DuplicateItems(*this, true); }
  bool Query(long code, NLOMFObject* requester, void* result) override;
};
