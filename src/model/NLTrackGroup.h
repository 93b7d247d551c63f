#pragma once
// A component that owns an ordered, 1-based list of tracks, each holding one
// component: the base of media objects, attribute filters and every effect.
// It has no stored class of its own: each subclass makes the object of its
// own class and lets the group write the tracks into it.
//
// Only what the rest of the model needs of groups is here yet (the tracks,
// their reading and writing); the group's request and attribute state come
// with the effects.
#include <memory>

#include "model/NLComponent.h"
#include "model/NLTrack.h"

class NLTrackGroup : public NLComponent {
 public:
  NLTrackGroup();
  NLTrackGroup(const EditRate& rate, const char* name);
  NLTrackGroup(const NLTrackGroup& other);
  ~NLTrackGroup() override;

  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;

  int32_t CountTracks() const { return tracks_->Count(); }
  NLTrack* GetTrack(int32_t n) const { return tracks_->Get(n); }
  NLTrackList& GetTrackList() { return *tracks_; }
  // Appends a track (its owner becomes the list).
  NLTrack* AddTrack(std::unique_ptr<NLTrack> track);
  // A new track holding the component; ownsComponent is the track's byte,
  // the track's flag word keeps its default.
  NLTrack* AddTrackForComponent(NLComponent* component, bool ownsComponent, uint16_t type);
  NLComponent* GetTrackComponent(int32_t n) const;
  NLComponent* GetFirstTrackComponent() const { return GetTrackComponent(1); }
  uint16_t GetTrackType(int32_t n) const;
  // For track n: its ordinal among the tracks of its type and the type.
  void TracksHaveSameType(int32_t n, int32_t* ordinal, uint16_t* type) const;
  // The position of the ordinal-th track of the type; 1 when there is none.
  int32_t GetTypeOrdinal(int32_t ordinal, uint16_t type) const;

 protected:
  // Writes the tracks and the component part into an object the subclass made.
  void WriteGroupPart(omfObject_t file, omfObject_t* object);

 private:
  std::unique_ptr<NLTrackList> tracks_;
};
