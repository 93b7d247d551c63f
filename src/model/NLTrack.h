#pragma once
// One row of a track group: a typed holder of one component (usually a media
// track). The track list of a group answers which row a track is.
#include <cstdint>
#include <memory>

#include "foundation/TimeValue.h"
#include "model/NLComponent.h"
#include "model/NLOMFObject.h"

// The bits of a track's stored flag word.
enum : uint32_t {
  // The track plays: it receives requests and the composition-wide edits.
  kTrackEnabled = 1,
  // Patched: edits from the source monitor land on this track.
  kTrackPatched = 2,
  // Set apart from the ordinary tracks of its type: labelled "VP" or "AP",
  // kept after them, and passed over when looking for media.
  kTrackAuxiliary = 4,
  // Seen or heard in the monitor: one video track at a time, any audio.
  kTrackMonitored = 8,
  // Its effect rows are folded away in the timeline.
  kTrackCollapsed = 16,
  kTrackDefaultFlags = kTrackEnabled | kTrackPatched | kTrackMonitored,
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

  bool IsEnabled() const { return flags_ & kTrackEnabled; }
  void SetEnabled(bool on) { SetFlag(kTrackEnabled, on); }
  bool IsPatched() const { return flags_ & kTrackPatched; }
  void SetPatched(bool on) { SetFlag(kTrackPatched, on); }
  bool IsAuxiliary() const { return flags_ & kTrackAuxiliary; }
  void SetAuxiliary(bool on) { SetFlag(kTrackAuxiliary, on); }
  bool IsMonitored() const { return flags_ & kTrackMonitored; }
  void SetMonitored(bool on) { SetFlag(kTrackMonitored, on); }
  bool IsCollapsed() const { return flags_ & kTrackCollapsed; }
  void SetCollapsed(bool on) { SetFlag(kTrackCollapsed, on); }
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
