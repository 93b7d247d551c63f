/*
 * Holds one component for a track, lets through the requests that suit the track's media type, and
 * stores the pair. The ownership byte decides whether the component is deleted, cloned, written
 * and given this track as owner, so it must be right before SetComponent runs. The track's type is
 * pushed down to the component whenever either one is set. The track list at the end tells a track
 * its index.
 */
#include "model/NLTrack.h"

#include "model/ModelErrors.h"
#include "model/NLHeader.h"
#include "model/NLNInputFilter.h"
#include "model/ObjectFactory.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"

NLTrack::NLTrack(NLOMFObject* owner, NLComponent* component, bool ownsComponent, uint16_t type)
    : NLOMFObject(owner), ownsComponent_(ownsComponent), type_(type) {
  SetComponent(component);
}

// A component the track does not own is not shared with the copy, which then starts out empty.
NLTrack::NLTrack(const NLTrack& other)
    : NLOMFObject(other),
      ownsComponent_(other.ownsComponent_),
      type_(other.type_),
      trackNumber_(other.trackNumber_),
      flags_(other.flags_) {
  if (other.ownsComponent_ && other.component_)
    SetComponent(static_cast<NLComponent*>(other.component_->Clone()));
}

NLTrack::~NLTrack() {
  if (ownsComponent_ && component_) {
    component_->SetOwner(nullptr);
    delete component_;
  }
}

// The ownership byte keeps its value, so the next SetComponent treats its component the same way.
NLComponent* NLTrack::ReleaseComponent() {
  NLComponent* component = component_;
  if (component && ownsComponent_) component->SetOwner(nullptr);
  component_ = nullptr;
  return component;
}

// The component held before is dropped without being deleted; to replace an owned one, take it out
// with ReleaseComponent first.
void NLTrack::SetComponent(NLComponent* component) {
  component_ = component;
  if (!component) return;
  component->SetType(type_);
  if (ownsComponent_) component->SetOwner(this);
}

TimeValue NLTrack::GetLength() const {
  if (!component_) return TimeValue{0, EditRate{30, 1}};
  return component_->GetLength();
}

void NLTrack::SetType(uint16_t type) {
  type_ = type;
  if (component_) component_->SetType(type);
}

void NLTrack::DispatchAtTime(int16_t selector, int16_t* kind, intptr_t* out, TimeValue* time,
                             TimeValue* duration, NLRequest* record) {
  bool passes = selector == kSelectPrepare || selector == kSelectRenderKind ||
                selector == kSelectCount || (type_ == 1 && selector == kSelectVideo) ||
                (type_ == 2 && selector == kSelectAudio);
  // A video request to a type 2 track stops here with 0 in out; kind and the times stay untouched.
  if (!passes) {
    if (out) *out = 0;
    return;
  }
  if (component_) component_->DispatchAtTime(selector, kind, out, time, duration, record);
}

void NLTrack::Read(NLHeader* context, omfObject_t object) {
  int16_t type = 0;
  ModelCheck(ReadPrivateInt16(object, kTrakType, &type), kErrTrackRead);
  type_ = uint16_t(type);
  int32_t flags = 0;
  if (!ReadPrivateInt32(object, kTrakFlags, &flags)) {
    flags_ = kTrackDefaultFlags;
  } else {
    // For example, an old audio track stored with flags 1 becomes 9, and one stored with 8 becomes
    // 0.
    flags_ = uint32_t(flags);
    // Before version 2.2 the monitored bit meant nothing on video and
    // followed the enabled bit on audio.
    if (context && context->GetFileVersionMajor() == 2 && context->GetFileVersionMinor() < 2)
      SetMonitored(type_ == 2 ? IsEnabled() : true);
  }
  omfObject_t segment = nullptr;
  if (omfsCompatReadTrackComponent(object, &segment) && segment) {
    auto owned = CreateStoredObject<NLComponent>(context, segment, kErrTrackRead);
    // Held by `owned` until it has read itself: a failure deletes it once.
    ownsComponent_ = true;
    owned->SetOwner(this);
    ReadStoredChild(*owned, context, segment);
    // Setting it after the read gives the stored track type the last word over the component's
    // own.
    SetComponent(owned.release());
  } else {
    ownsComponent_ = false;
    component_ = nullptr;
  }
  NLOMFObject::Read(context, object);
}

void NLTrack::Write(omfObject_t file, omfObject_t* object) {
  if (!*object) *object = omfsCompatObjectNew(file, "TRAK");
  ModelCheck(*object != nullptr, kErrTrackWrite);
  WriteTrackPart(file, *object);
  NLOMFObject::Write(file, object);
}

void NLTrack::WriteTrackPart(omfObject_t file, omfObject_t object) {
  ModelCheck(WritePrivateInt16(object, kTrakType, int16_t(type_)) &&
                 WritePrivateInt32(object, kTrakFlags, int32_t(flags_)),
             kErrTrackWrite);
  // A component owned elsewhere is not written, so such a track reads back empty.
  if (ownsComponent_ && component_) {
    omfObject_t segment = nullptr;
    component_->Write(file, &segment);
    ModelCheck(segment && omfsCompatWriteTrackComponent(object, segment), kErrTrackWrite);
  }
}

bool NLTrackList::Query(long code, NLOMFObject* requester, void* result) {
  if (code == kQueryTrackIndex && requester && dynamic_cast<NLNInputFilter*>(GetOwner())) {
    *static_cast<int32_t*>(result) = IndexOf(dynamic_cast<NLTrack*>(requester));
    return true;
  }
  return NLOMFObject::Query(code, requester, result);
}
