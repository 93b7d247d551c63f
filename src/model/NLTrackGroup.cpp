/*
 * Keeps a group's tracks in order, finds them by position or by type, forwards requests to their
 * components and stores them. Positions count from 1, and the type lookups walk the list afresh on
 * each call, so no index has to be kept up to date when tracks move. The group owns the list and
 * the list owns the tracks; a track gets the list as its owner on the way in and loses it when
 * RemoveTrack hands it out.
 */
#include "model/NLTrackGroup.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/Assert.h"
#include "model/ModelErrors.h"
#include "model/NLClip.h"
#include "model/NLSequence.h"
#include "model/ObjectFactory.h"
#include "storage/compat/OMCompat.h"

NLTrackGroup::NLTrackGroup() : tracks_(std::make_unique<NLTrackList>()) { tracks_->SetOwner(this); }

// The request value starts at 1 here, but at 0 in a default-constructed group.
NLTrackGroup::NLTrackGroup(const EditRate& rate, const char* name)
    : NLComponent(rate, name), tracks_(std::make_unique<NLTrackList>()), requestValue_(1) {
  tracks_->SetOwner(this);
}

NLTrackGroup::NLTrackGroup(const NLTrackGroup& other)
    : NLComponent(other),
      tracks_(std::make_unique<NLTrackList>()),
      requestTime_(other.requestTime_),
      requestValue_(other.requestValue_),
      attributeCode_{other.attributeCode_[0], other.attributeCode_[1]} {
  tracks_->SetOwner(this);
  // Cloning goes through the copy constructor of each track, so tracks that do not own their
  // component arrive empty.
  tracks_->CopyFrom(*other.tracks_);
}

NLTrackGroup::~NLTrackGroup() {
  // Tracks go first to last, while the rest of the group is still whole.
  while (tracks_->Count() > 0) tracks_->RemoveAt(1).reset();
}

// Disabled tracks count too, and a group without tracks has length 0. Lengths are compared only
// after conversion to the group's rate, since tracks may run at different rates.
TimeValue NLTrackGroup::GetLength() const {
  int32_t longest = 0;
  for (int32_t i = 1; i <= CountTracks(); ++i)
    longest = std::max(longest, ConvertToEditRate(GetTrack(i)->GetLength()));
  return TimeValue{longest, GetEditRate()};
}

NLTrack* NLTrackGroup::AddTrack(std::unique_ptr<NLTrack> track) {
  track->SetOwner(tracks_.get());
  return tracks_->Append(std::move(track));
}

NLTrack* NLTrackGroup::AddTrackForComponent(NLComponent* component, bool ownsComponent,
                                            uint16_t type) {
  return AddTrack(std::make_unique<NLTrack>(nullptr, component, ownsComponent, type));
}

// The order matters: the old component is released while the track still has its old ownership
// byte, and the new byte is set before SetComponent, which reads it to decide on the owner. An
// owned old component is deleted as the inner block ends. Passing the component already held skips
// the release, so it is not deleted and only its ownership changes.
NLTrack* NLTrackGroup::AddTrackForComponent(int32_t n, NLComponent* component, bool ownsComponent) {
  if (NLTrack* track = GetTrack(n)) {
    if (track->GetComponent() != component) {
      bool ownedOld = track->OwnsComponent();
      std::unique_ptr<NLComponent> old(track->ReleaseComponent());
      if (!ownedOld) old.release();  // someone else's
    }
    track->SetOwnsComponent(ownsComponent);
    track->SetComponent(component);
    return track;
  }
  return AddTrackForComponent(component, ownsComponent, component ? component->GetType() : 0);
}

std::unique_ptr<NLTrack> NLTrackGroup::CreateTrack(uint16_t type) {
  return std::make_unique<NLTrack>(tracks_.get(), nullptr, true, type);
}

void NLTrackGroup::AddTracks(int32_t count, uint16_t type) {
  for (int32_t i = 0; i < count; ++i) {
    std::unique_ptr<NLTrack> track = CreateTrack(type);
    // With tracks V A A, adding two video tracks inserts at position 2 and then at 3, giving V V V
    // A A. The count is checked first because GetTypeOrdinal also answers 1 when there is no audio
    // track.
    if (type == 1 && CountTracksOfType(2) > 0)
      InsertTrack(std::move(track), GetTypeOrdinal(1, 2));
    else
      AddTrack(std::move(track));
  }
}

void NLTrackGroup::InsertTrack(std::unique_ptr<NLTrack> track, int32_t position) {
  track->SetOwner(tracks_.get());
  // Positions outside the list are pulled to its ends: with 3 tracks, 0 becomes 1 and 9 becomes 4.
  tracks_->InsertAt(std::clamp(position, 1, CountTracks() + 1), std::move(track));
}

std::unique_ptr<NLTrack> NLTrackGroup::RemoveTrack(int32_t n) {
  MQ_ASSERT(n >= 1 && n <= CountTracks());
  std::unique_ptr<NLTrack> track = tracks_->RemoveAt(n);
  track->SetOwner(nullptr);
  return track;
}

void NLTrackGroup::RemoveTracks(int32_t count, uint16_t type) {
  for (int32_t i = 0; i < count; ++i) {
    // Counted again on each pass, since every removal changes the ordinal of the last track;
    // asking for more than there are removes them all and stops.
    int32_t k = CountTracksOfType(type);
    if (k == 0) return;
    NLTrack* last = GetIndexOfNthTrackOfType(k, type);
    tracks_->Remove(last).reset();
  }
}

NLComponent* NLTrackGroup::GetTrackComponent(int32_t n) const {
  NLTrack* track = GetTrack(n);
  return track ? track->GetComponent() : nullptr;
}

bool NLTrackGroup::HasSourceClipInput() const {
  return dynamic_cast<NLSourceClip*>(GetFirstTrackComponent()) != nullptr;
}

void NLTrackGroup::GetTrackEnd(int32_t n, int16_t selector, int16_t* kind, intptr_t* out,
                               TimeValue* time, TimeValue* duration, NLRequest* record) {
  NLTrack* track = GetTrack(n);
  NLComponent* component = track ? track->GetComponent() : nullptr;
  if (!track || !track->IsEnabled() || !component) {
    if (out) *out = 0;
    return;
  }
  // Only a sequence gets the shift; other components receive the time as given. The group's start
  // is converted to the rate of the request before it is added, so with equal rates a group
  // starting at 100 turns time 10 into 110. The caller's time is changed in place and must be set
  // again before it is reused for another track.
  if (dynamic_cast<NLSequence*>(component)) {
    int32_t start = 0, end = 0;
    GetExtentInSequence(&start, &end);
    TimeValue offset{start, GetEditRate()};
    ConvertTimeRate(&offset, &time->rate);
    time->count += offset.count;
  }
  track->DispatchAtTime(selector, kind, out, time, duration, record);
}

void NLTrackGroup::GetTrackEndInRate(int32_t n, int16_t selector, int16_t* kind, intptr_t* out,
                                     int32_t count, TimeValue* duration, NLRequest* record) {
  // The shift made by GetTrackEnd lands in this local time, so the caller's count is unaffected.
  TimeValue time{count, GetEditRate()};
  GetTrackEnd(n, selector, kind, out, &time, duration, record);
}

// For any other kind both outputs keep what the caller put in them.
void NLTrackGroup::GetAttribute(int kind, int16_t* code, intptr_t* value) const {
  if (kind != 1 && kind != 2) return;
  *code = attributeCode_[kind - 1];
  *value = attributeValue_[kind - 1];
}

void NLTrackGroup::SetAttribute(int kind, int16_t code, intptr_t value) {
  if (kind != 1 && kind != 2) return;
  attributeCode_[kind - 1] = code;
  attributeValue_[kind - 1] = value;
}

// The destination must have room for kAttributeRecordSize bytes; it is left untouched for kinds
// other than 1.
void NLTrackGroup::GetAttributeRecord(int kind, void* dest) {
  if (kind == 1) std::memcpy(dest, attributeRecord_, kAttributeRecordSize);
}

void NLTrackGroup::SetAttributeRecord(int kind, const void* src) {
  if (kind == 1) std::memcpy(attributeRecord_, src, kAttributeRecordSize);
}

int32_t NLTrackGroup::CountTracksOfType(uint16_t type) const {
  int32_t count = 0;
  for (int32_t i = 1; i <= CountTracks(); ++i) count += GetTrackType(i) == type;
  return count;
}

uint16_t NLTrackGroup::GetTrackType(int32_t n) const {
  NLTrack* track = GetTrack(n);
  return track ? track->GetType() : 0;
}

// Here k is an ordinal within the type: in V V A A, k = 2 with type 2 answers the track at
// position 4. The result is null when k is below 1 or beyond the last such track.
NLTrack* NLTrackGroup::GetIndexOfNthTrackOfType(int32_t k, uint16_t type) const {
  if (k < 1) return nullptr;
  int32_t seen = 0;
  for (int32_t i = 1; i <= CountTracks(); ++i)
    if (GetTrackType(i) == type && ++seen == k) return GetTrack(i);
  return nullptr;
}

NLComponent* NLTrackGroup::GetNthComponentOfType(int32_t k, uint16_t type) const {
  NLTrack* track = GetIndexOfNthTrackOfType(k, type);
  return track ? track->GetComponent() : nullptr;
}

// Counts the tracks of the same type up to and including n, so in V V A A track 3 gives type 2 and
// ordinal 1.
void NLTrackGroup::TracksHaveSameType(int32_t n, int32_t* ordinal, uint16_t* type) const {
  *type = GetTrackType(n);
  *ordinal = 0;
  for (int32_t i = 1; i <= n && i <= CountTracks(); ++i)
    if (GetTrackType(i) == *type) ++*ordinal;
}

// An answer of 1 may mean a match at the first position or no match at all, so a caller that must
// tell them apart checks CountTracksOfType first.
int32_t NLTrackGroup::GetTypeOrdinal(int32_t ordinal, uint16_t type) const {
  int32_t seen = 0;
  for (int32_t i = 1; i <= CountTracks(); ++i)
    if (GetTrackType(i) == type && ++seen == ordinal) return i;
  return 1;
}

void NLTrackGroup::SetTrackNumber(int32_t n, int32_t number) {
  if (NLTrack* track = GetTrack(n)) track->SetTrackNumber(number);
}

void NLTrackGroup::SetNthTrackOfTypeValue(int32_t k, uint16_t type, int32_t number) {
  if (NLTrack* track = GetIndexOfNthTrackOfType(k, type)) track->SetTrackNumber(number);
}

std::string NLTrackGroup::GetTrackLabel(int32_t n) const {
  NLTrack* track = GetTrack(n);
  uint16_t type = GetTrackType(n);
  const char* prefix = type == 1 ? "V" : type == 2 ? "A" : "X";
  // Auxiliary tracks carry no number but still count in the ordinals of those after them.
  if (track && track->IsAuxiliary()) return std::string(prefix) + "P";
  int32_t ordinal = 0;
  TracksHaveSameType(n, &ordinal, &type);
  char text[32];
  std::snprintf(text, sizeof text, "%s%ld", prefix, long(ordinal));
  return text;
}

void NLTrackGroup::Read(NLHeader* context, omfObject_t object) {
  NLComponent::Read(context, object);
  int32_t count = omfsCompatLengthTracks(object);
  for (int32_t k = 1; k <= count; ++k) {
    omfObject_t element = nullptr;
    ModelCheck(omfsCompatGetNthTrack(object, k, &element) && element, kErrObjectRead);
    auto track = CreateStoredObject<NLTrack>(context, element, kErrObjectRead);
    // The track joins the list only after it has been read in full; until then the local pointer
    // holds it, so a failed read leaves no half-read track in the group.
    track->SetOwner(tracks_.get());
    ReadStoredChild(*track, context, element);
    tracks_->Append(std::move(track));
  }
}

void NLTrackGroup::Write(omfObject_t file, omfObject_t* object) { WriteGroupPart(file, object); }

void NLTrackGroup::WriteGroupPart(omfObject_t file, omfObject_t* object) {
  ModelCheck(object && *object, kErrObjectWrite);
  // The tracks first, then their list in one run (see
  // NLSequence::WriteSequencePart).
  std::vector<omfObject_t> elements;
  elements.reserve(static_cast<size_t>(tracks_->Count()));
  for (int32_t k = 1; k <= tracks_->Count(); ++k) {
    omfObject_t element = nullptr;
    tracks_->Get(k)->Write(file, &element);
    ModelCheck(element != nullptr, kErrObjectWrite);
    elements.push_back(element);
  }
  // Nothing is attached to the group's object until every track has been written, and the appends
  // follow list order, which Read relies on to restore the positions.
  for (omfObject_t element : elements)
    ModelCheck(omfsCompatAppendTrack(*object, element), kErrObjectWrite);
  NLComponent::Write(file, object);
}
