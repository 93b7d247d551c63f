#include "model/NLMediaObject.h"

#include "model/ModelErrors.h"
#include "model/NLMediaDescriptor.h"
#include "model/ObjectFactory.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"

bool MobIDsEqual(const omfUID_t& a, const omfUID_t& b) {
  return a.prefix == b.prefix && a.major == b.major && a.minor == b.minor;
}

bool MobIDIsZero(const omfUID_t& id) { return id.prefix == 0 && id.major == 0 && id.minor == 0; }

NLMediaObject::NLMediaObject() = default;

NLMediaObject::NLMediaObject(const NLMediaObject& other)
    : NLTrackGroup(other), mobID_(other.mobID_), refMobID_(other.refMobID_),
      master_(other.master_) {}

NLMediaObject::~NLMediaObject() = default;

void NLMediaObject::SetDescriptor(std::unique_ptr<NLMediaDescriptor> descriptor) {
  descriptor_ = std::move(descriptor);
  if (descriptor_)
    descriptor_->SetOwner(this);
}

NLDigitalData* NLMediaObject::GetDigitalData() const {
  return descriptor_ ? descriptor_->GetDigitalData() : nullptr;
}

bool NLMediaObject::IsDummy() const {
  NLDigitalData* data = GetDigitalData();
  return !data || data->IsPlaceholder();
}

int32_t NLMediaObject::GetMediaStatus() const {
  NLDigitalData* data = GetDigitalData();
  return data ? data->GetMediaStatus() : 2;
}

int32_t NLMediaObject::GetMediaKind() {
  int32_t kind = 0;
  for (int32_t i = 1; i <= CountTracks(); ++i)
    kind |= GetTrackType(i) == 1 ? 1 : GetTrackType(i) == 2 ? 2 : 0;
  return kind;
}

std::string NLMediaObject::GetTapeName() const {
  if (auto* tape = dynamic_cast<NLTapeDescriptor*>(descriptor_.get()))
    return tape->GetName();
  return {};
}

void NLMediaObject::Read(NLHeader* context, omfObject_t object) {
  ModelCheck(omfsCompatReadMobID(object, &mobID_), kErrModelRead);
  if (!ReadPrivateUID(object, kMobjRefMobID, &refMobID_))
    refMobID_ = omfUID_t{};
  omfObject_t media = nullptr;
  if (omfsCompatReadPhysicalMedia(object, &media) && media) {
    auto descriptor = CreateStoredObject<NLMediaDescriptor>(context, media, kErrModelRead);
    descriptor->SetOwner(this);
    descriptor->Read(context, media);
    descriptor_ = std::move(descriptor);
  }
  NLTrackGroup::Read(context, object);
}

void NLMediaObject::Write(omfObject_t file, omfObject_t* object) {
  if (!*object)
    *object = omfsCompatObjectNew(file, "MOBJ");
  ModelCheck(*object != nullptr, kErrModelWrite);
  bool ok = omfsCompatWriteMobID(*object, &mobID_);
  if (ok && !MobIDIsZero(refMobID_))
    ok = WritePrivateUID(*object, kMobjRefMobID, &refMobID_);
  ModelCheck(ok, kErrModelWrite);
  if (descriptor_) {
    omfObject_t media = nullptr;
    descriptor_->Write(file, &media);
    ModelCheck(media && omfsCompatWritePhysicalMedia(*object, media), kErrModelWrite);
  }
  WriteGroupPart(file, object);
}
