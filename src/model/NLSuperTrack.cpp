#include "model/NLSuperTrack.h"

#include "model/CompositionWalkers.h"
#include "model/ModelErrors.h"
#include "model/NLFilter.h"
#include "model/NLMediaTrack.h"
#include "model/ObjectArrays.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"

void NLFilterTrack::Write(omfObject_t file, omfObject_t* object) {
  if (!*object)
    *object = omfsCompatObjectNew(file, "FITR");
  WriteSequencePart(file, object);
}

bool NLFilterTrack::IsGap(const NLComponent* component) const {
  return dynamic_cast<const NLFillerFilter*>(component) != nullptr;
}

bool NLFilterTrack::AcceptsComponent(const NLComponent* component) const {
  return AcceptsOnTrackKind(component, 2);
}

void NLFilterTrackList::Read(NLHeader* context, omfObject_t object) {
  ReadObjectArray(*this, context, object, kFitlFilterTracks);
}

void NLFilterTrackList::Write(omfObject_t file, omfObject_t* object) {
  if (!*object)
    *object = omfsCompatObjectNew(file, "FITL");
  ModelCheck(*object != nullptr, kErrModelWrite);
  WriteObjectArray(*this, file, *object, kFitlFilterTracks);
}

bool NLFilterTrackList::Query(long code, NLOMFObject* requester, void* result) {
  if (code == kQueryFilterTrackIndex) {
    *static_cast<int32_t*>(result) = IndexOf(dynamic_cast<NLFilterTrack*>(requester));
    return true;
  }
  return NLOMFObject::Query(code, requester, result);
}

NLSuperTrack::NLSuperTrack() : filterTracks_(std::make_unique<NLFilterTrackList>()) {
  filterTracks_->SetOwner(this);
}

NLSuperTrack::NLSuperTrack(NLOMFObject* owner, NLComponent* mediaTrack, uint16_t type)
    : NLTrack(owner, mediaTrack, true, type), filterTracks_(std::make_unique<NLFilterTrackList>()) {
  filterTracks_->SetOwner(this);
}

NLSuperTrack::NLSuperTrack(const NLSuperTrack& other)
    : NLTrack(other), filterTracks_(std::make_unique<NLFilterTrackList>()),
      audioLevel_(other.audioLevel_) {
  filterTracks_->SetOwner(this);
  other.filterTracks_->DuplicateItems(*filterTracks_, true);
}

NLSuperTrack::~NLSuperTrack() = default;

NLMediaTrack* NLSuperTrack::GetMediaTrack() const {
  return dynamic_cast<NLMediaTrack*>(GetComponent());
}

bool NLSuperTrack::Query(long code, NLOMFObject* requester, void* result) {
  if (code == kQuerySuperTrack) {
    *static_cast<NLSuperTrack**>(result) = this;
    return true;
  }
  return NLTrack::Query(code, requester, result);
}

void NLSuperTrack::Read(NLHeader* context, omfObject_t object) {
  int32_t level = 256;
  audioLevel_ = ReadPrivateInt32(object, kSutrAudioLevel, &level) ? level : 256;
  omfObject_t rows = nullptr;
  if (ReadPrivateObjRef(object, kSutrFilterTrackList, &rows) && rows)
    filterTracks_->Read(context, rows);
  NLTrack::Read(context, object);
}

void NLSuperTrack::Write(omfObject_t file, omfObject_t* object) {
  if (!*object)
    *object = omfsCompatObjectNew(file, "SUTR");
  ModelCheck(*object && WritePrivateInt32(*object, kSutrAudioLevel, audioLevel_), kErrModelWrite);
  if (filterTracks_->Count() > 0) {
    omfObject_t rows = nullptr;
    filterTracks_->Write(file, &rows);
    ModelCheck(rows && WritePrivateObjRef(*object, kSutrFilterTrackList, rows), kErrModelWrite);
  }
  WriteTrackPart(file, *object);
}
