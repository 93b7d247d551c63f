#include "model/NLTrackGroup.h"

#include "model/ModelErrors.h"
#include "model/ObjectFactory.h"
#include "storage/compat/OMCompat.h"

NLTrackGroup::NLTrackGroup() : tracks_(std::make_unique<NLTrackList>()) {
  tracks_->SetOwner(this);
}

NLTrackGroup::NLTrackGroup(const EditRate& rate, const char* name)
    : NLComponent(rate, name), tracks_(std::make_unique<NLTrackList>()) {
  tracks_->SetOwner(this);
}

NLTrackGroup::NLTrackGroup(const NLTrackGroup& other)
    : NLComponent(other), tracks_(std::make_unique<NLTrackList>()) {
  tracks_->SetOwner(this);
  tracks_->CopyFrom(*other.tracks_);
}

NLTrackGroup::~NLTrackGroup() = default;

NLTrack* NLTrackGroup::AddTrack(std::unique_ptr<NLTrack> track) {
  track->SetOwner(tracks_.get());
  return tracks_->Append(std::move(track));
}

NLTrack* NLTrackGroup::AddTrackForComponent(NLComponent* component, bool ownsComponent,
                                            uint16_t type) {
  return AddTrack(std::make_unique<NLTrack>(nullptr, component, ownsComponent, type));
}

NLComponent* NLTrackGroup::GetTrackComponent(int32_t n) const {
  NLTrack* track = GetTrack(n);
  return track ? track->GetComponent() : nullptr;
}

uint16_t NLTrackGroup::GetTrackType(int32_t n) const {
  NLTrack* track = GetTrack(n);
  return track ? track->GetType() : 0;
}

void NLTrackGroup::TracksHaveSameType(int32_t n, int32_t* ordinal, uint16_t* type) const {
  *type = GetTrackType(n);
  *ordinal = 0;
  for (int32_t i = 1; i <= n && i <= CountTracks(); ++i)
    if (GetTrackType(i) == *type)
      ++*ordinal;
}

int32_t NLTrackGroup::GetTypeOrdinal(int32_t ordinal, uint16_t type) const {
  int32_t seen = 0;
  for (int32_t i = 1; i <= CountTracks(); ++i)
    if (GetTrackType(i) == type && ++seen == ordinal)
      return i;
  return 1;
}

void NLTrackGroup::Read(NLHeader* context, omfObject_t object) {
  NLComponent::Read(context, object);
  int32_t count = omfsCompatLengthTracks(object);
  for (int32_t k = 1; k <= count; ++k) {
    omfObject_t element = nullptr;
    ModelCheck(omfsCompatGetNthTrack(object, k, &element) && element, kErrModelRead);
    auto track = CreateStoredObject<NLTrack>(context, element, kErrModelRead);
    track->SetOwner(tracks_.get());
    track->Read(context, element);
    tracks_->Append(std::move(track));
  }
}

void NLTrackGroup::Write(omfObject_t file, omfObject_t* object) {
  WriteGroupPart(file, object);
}

void NLTrackGroup::WriteGroupPart(omfObject_t file, omfObject_t* object) {
  ModelCheck(object && *object, kErrModelWrite);
  for (int32_t k = 1; k <= tracks_->Count(); ++k) {
    omfObject_t element = nullptr;
    tracks_->Get(k)->Write(file, &element);
    ModelCheck(element && omfsCompatAppendTrack(*object, element), kErrModelWrite);
  }
  NLComponent::Write(file, object);
}
