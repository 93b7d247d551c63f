/*
 * Stores a timed object's counts in its own edit rate and moves them between memory and a project
 * file. Read takes the rate first, because the other counts have meaning only in it, then hands on
 * to the base class; Write mirrors that and leaves out fields still at their unset values.
 * Requests timed in another rate are converted on a copy before they reach the virtual
 * DispatchAtTime. Setting the physical range or the poster time ends in ClampPosterTime, which
 * keeps the poster frame inside the master range. Link ids go through the registry of the current
 * document, which may be absent.
 */
#include "model/NLComponent.h"

#include "foundation/Failure.h"
#include "model/ModelErrors.h"
#include "model/ModelServices.h"
#include "model/NLParameter.h"
#include "model/NLSequence.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"

#include <cstring>

// Size must be at least 1, since one byte is kept for the terminator. With size 4, "abcdef" gives
// n = 3, so the field holds "abc" and a zero. The tail is cleared to the end, so no old bytes
// remain in a field that is later stored or compared whole. A null text gives an empty field.
void CopyFixedText(char* field, size_t size, const char* text) {
  if (!text) text = "";
  size_t n = strnlen(text, size - 1);
  std::memcpy(field, text, n);
  std::memset(field + n, 0, size - n);
}

NLComponent::NLComponent() = default;

namespace {
// `text` cut to the longest a component keeps.
std::string ComponentText(const char* text) {
  // The strnlen bound also means that text without a terminator in its first 255 bytes is not read
  // beyond them. Null becomes an empty string.
  return text ? std::string(text, strnlen(text, kMaxComponentText)) : std::string();
}
}  // namespace

NLComponent::NLComponent(NLOMFObject* owner, const EditRate& rate, const char* name)
    : NLOMFObject(owner), name_(ComponentText(name)), rate_(rate) {}
static_assert(sizeof(NLComponent) <= 128, "a project holds components by the hundred thousand");

NLComponent::NLComponent(const EditRate& rate, const char* name)
    : name_(ComponentText(name)), rate_(rate) {}

// Comments are held by a unique_ptr, so the copy gets a string of its own. A field added to the
// class must be added here too: whatever this list omits starts at its default value in the copy.
NLComponent::NLComponent(const NLComponent& other)
    : NLOMFObject(other),
      name_(other.name_),
      comments_(other.comments_ ? std::make_unique<std::string>(*other.comments_) : nullptr),
      type_(other.type_),
      hSize_(other.hSize_),
      vSize_(other.vSize_),
      hLoc_(other.hLoc_),
      vLoc_(other.vLoc_),
      position_(other.position_),
      rate_(other.rate_),
      effStartOff_(other.effStartOff_),
      effEndOff_(other.effEndOff_),
      physStart_(other.physStart_),
      physLength_(other.physLength_),
      compFlags_(other.compFlags_),
      posterTime_(other.posterTime_),
      start_(other.start_),
      length_(other.length_) {}

// Read may have registered this address, so the registry has to drop it before the memory goes.
// Unregister is called for unlinked components as well.
NLComponent::~NLComponent() {
  thumbnail_.reset();
  markers_.reset();
  if (NLModelDocument* document = GetDocument()) document->GetLinkRegistry().Unregister(this);
}

// The answer is the current document, whatever the owner is. It can be null, which callers here
// test before they use the registry.
NLModelDocument* NLComponent::GetDocument() const { return GetCurrentDocument(); }

// Rate, start and length are required; the other properties are optional. A missing physical
// range, flag word or type becomes 0, while a missing name, size or location leaves the field as
// it was.
void NLComponent::Read(NLHeader* context, omfObject_t object) {
  omfRational_t rate = {};
  // A rate that is not positive would divide by zero in every conversion,
  // and one of less than a unit a second is refused by every conversion: a
  // project holding either is refused as it opens, not window by window.
  ModelCheck(omfsCompatReadEditRate(object, &rate) && rate.numerator > 0 && rate.denominator > 0 &&
                 rate.numerator >= rate.denominator,
             kErrComponentRead);
  SetEditRate(EditRate{rate.numerator, rate.denominator});
  char name[256] = {};
  if (omfsCompatReadName(object, name, sizeof name)) SetName(name);
  int32_t a = 0, b = 0;
  // Size and location are taken only as pairs, so a lone half in the file changes nothing.
  if (ReadPrivateInt32(object, kCpntHSize, &a) && ReadPrivateInt32(object, kCpntVSize, &b))
    SetSize(a, b);
  if (ReadPrivateInt32(object, kCpntHLoc, &a) && ReadPrivateInt32(object, kCpntVLoc, &b))
    SetLocation(a, b);
  ModelCheck(ReadPrivateInt32(object, kCpntStart, &start_), kErrComponentRead);
  ModelCheck(ReadPrivateInt32(object, kCpntLength, &length_), kErrComponentRead);
  // Zero is the mark for "not given": GetPhysStart and GetPhysLength then fall back to the
  // component's own start and length.
  if (!ReadPrivateInt32(object, kCpntPhysStart, &physStart_)) physStart_ = 0;
  if (!ReadPrivateInt32(object, kCpntPhysLength, &physLength_)) physLength_ = 0;
  if (!ReadPrivateInt32(object, kCpntPosterTime, &posterTime_)) posterTime_ = 0;
  char comments[256] = {};
  if (ReadPrivateString(object, kCpntComments, comments, sizeof comments)) SetComments(comments);
  omfObject_t markerObject = nullptr;
  if (ReadPrivateObjRef(object, kCpntMarkerList, &markerObject) && markerObject) {
    // The list gets its owner before it reads its frames, and it replaces markers_ only once that
    // read has returned.
    auto markers = std::make_unique<NLKeyFrameList>();
    markers->SetOwner(this);
    markers->Read(context, markerObject);
    markers_ = std::move(markers);
  }
  int32_t flags = 0;
  compFlags_ = ReadPrivateInt32(object, kCpntCompFlags, &flags) ? uint32_t(flags) : 0;
  int16_t type = 0;
  type_ = ReadPrivateInt16(object, kCpntType, &type) ? uint16_t(type) : 0;
  uint8_t link[8] = {};
  if (ReadPrivateBytes(object, kCpntLinkID, link, sizeof link)) {
    // The id is stored as two 32-bit words, high byte first, whatever the machine's byte order.
    // Bytes 0, 0, 1, 2 give 258. The uint32_t casts come before the shifts so that a top byte of
    // 128 or more does not overflow a signed int.
    LinkID id{uint32_t(link[0]) << 24 | uint32_t(link[1]) << 16 | uint32_t(link[2]) << 8 | link[3],
              uint32_t(link[4]) << 24 | uint32_t(link[5]) << 16 | uint32_t(link[6]) << 8 | link[7]};
    // A zero id means unlinked and is not registered. Without a document there is no registry, so
    // the id is only remembered in the component.
    if (!id.IsZero()) {
      if (NLModelDocument* document = GetDocument())
        document->GetLinkRegistry().Register(id, this);
      else
        linkID_ = id;
    }
  }
  NLOMFObject::Read(context, object);
}

void NLComponent::Write(omfObject_t file, omfObject_t* object) {
  // The file object must already exist; unlike a bin's Write, this one does not create it.
  ModelCheck(object && *object, kErrComponentWrite);
  WriteComponentPart(object);
  NLOMFObject::Write(file, object);
}

void NLComponent::WriteComponentPart(omfObject_t* handle) {
  omfObject_t object = *handle;
  omfRational_t rate = {rate_.numerator, rate_.denominator};
  // The name comes from the virtual GetName, so a subclass that derives its name stores the
  // derived one.
  bool ok =
      omfsCompatWriteEditRate(object, &rate) && omfsCompatWriteName(object, GetName().c_str());
  // A pair is written only when both halves are set: 0 marks an unset size, -1 an unset location.
  // A location of 0, 0 is therefore stored.
  if (ok && hSize_ != 0 && vSize_ != 0)
    ok = WritePrivateInt32(object, kCpntHSize, hSize_) &&
         WritePrivateInt32(object, kCpntVSize, vSize_);
  if (ok && hLoc_ != -1 && vLoc_ != -1)
    ok = WritePrivateInt32(object, kCpntHLoc, hLoc_) && WritePrivateInt32(object, kCpntVLoc, vLoc_);
  ok = ok && WritePrivateInt32(object, kCpntStart, start_) &&
       WritePrivateInt32(object, kCpntLength, length_);
  if (ok && physStart_ != 0) ok = WritePrivateInt32(object, kCpntPhysStart, physStart_);
  if (ok && physLength_ != 0) ok = WritePrivateInt32(object, kCpntPhysLength, physLength_);
  ok = ok && WritePrivateInt32(object, kCpntPosterTime, posterTime_);
  if (ok && comments_) ok = WritePrivateString(object, kCpntComments, comments_->c_str());
  // Failures so far are reported here, before the marker list writes an object of its own into the
  // file.
  ModelCheck(ok, kErrComponentWrite);
  if (markers_ && markers_->Count() > 0) {
    omfObject_t markerObject = nullptr;
    markers_->Write(object, &markerObject);
    ModelCheck(markerObject && WritePrivateObjRef(object, kCpntMarkerList, markerObject),
               kErrComponentWrite);
  }
  // The casts keep the bit pattern, and Read casts back to unsigned, so a flag in the top bit
  // survives the round trip.
  if (ok && compFlags_ != 0) ok = WritePrivateInt32(object, kCpntCompFlags, int32_t(compFlags_));
  if (ok && type_ != 0) ok = WritePrivateInt16(object, kCpntType, int16_t(type_));
  ModelCheck(ok, kErrComponentWrite);
  // An unlinked component simply has no link id to store: that is success.
  NLModelDocument* document = GetDocument();
  // The id is stored only while the registry still reports a partner. The byte order must match
  // the one Read assembles.
  if (document && document->GetLinkRegistry().HasLinkedPartner(this, false)) {
    uint8_t link[8] = {uint8_t(linkID_.first >> 24),  uint8_t(linkID_.first >> 16),
                       uint8_t(linkID_.first >> 8),   uint8_t(linkID_.first),
                       uint8_t(linkID_.second >> 24), uint8_t(linkID_.second >> 16),
                       uint8_t(linkID_.second >> 8),  uint8_t(linkID_.second)};
    ModelCheck(WritePrivateBytes(object, kCpntLinkID, link, sizeof link), kErrComponentWrite);
  }
}

void NLComponent::DispatchAtTimeInRate(int16_t selector, int16_t* kind, intptr_t* out,
                                       TimeValue* time, TimeValue* duration, NLRequest* record) {
  // The caller's time stays as it was, even if the handler changes the one it gets. The duration
  // is passed on in the rate it came in.
  TimeValue local = *time;
  ConvertTimeRate(&local, &rate_);
  DispatchAtTime(selector, kind, out, &local, duration, record);
}

// Asks for video lasting one unit of the given time's rate. The record is null, so a
// DispatchAtTime override must cope with that; one that leaves the result alone yields 0.
intptr_t NLComponent::QueryAtTime(const TimeValue& time) {
  int16_t kind = 2;
  intptr_t result = 0;
  TimeValue at = time;
  TimeValue one{1, time.rate};
  DispatchAtTime(kSelectVideo, &kind, &result, &at, &one, nullptr);
  return result;
}

intptr_t NLComponent::QueryAtTimeInRate(const TimeValue& time) {
  TimeValue local = time;
  ConvertTimeRate(&local, &rate_);
  return QueryAtTime(local);
}

int32_t NLComponent::GetLengthCount() const { return GetLength().count; }
void NLComponent::SetLengthCount(int32_t count) { SetLength(TimeValue{count, rate_}); }
TimeValue NLComponent::GetLength() const { return TimeValue{length_, rate_}; }

TimeValue NLComponent::GetEffectiveLength() const {
  return TimeValue{GetEffectiveLengthCount(), rate_};
}

// The offsets move the two ends: length 100 with start offset -10 and end offset 5 gives 100 + 5 +
// 10 = 115.
int32_t NLComponent::GetEffectiveLengthCount() const {
  return GetLengthCount() + effEndOff_ - effStartOff_;
}

void NLComponent::GetEffectiveExtent(int32_t* start, int32_t* end) {
  GetExtentInSequence(start, end);
  *start -= effStartOff_;
  *end -= effEndOff_;
}

// A plain component has no media of its own: until a physical range is
// given to it (a physical length), its range is its own Start and Length. A
// range once given is kept, so the poster time is clamped into what was set.
int32_t NLComponent::GetPhysStart() { return physLength_ != 0 ? physStart_ : GetStart(); }
int32_t NLComponent::GetPhysLength() { return physLength_ != 0 ? physLength_ : GetLengthCount(); }

void NLComponent::SetPhysStart(int32_t start) {
  physStart_ = start;
  ClampPosterTime();
}

void NLComponent::SetPhysLength(int32_t length) {
  physLength_ = length;
  ClampPosterTime();
}

// Converts stored counts so that they cover the same time: 60 at 30/1 becomes 48 at 24/1. Markers
// are not included; BringMarkersToRate does those.
void NLComponent::ChangeEditRate(const EditRate& rate) {
  if (EditRatesEqual(&rate, &rate_)) return;
  auto convert = [&](int32_t& count) {
    if (count == 0) return;
    TimeValue value{count, rate_};
    ConvertTimeRate(&value, &rate);
    count = value.count;
  };
  convert(start_);
  convert(length_);
  convert(effStartOff_);
  convert(effEndOff_);
  convert(physStart_);
  convert(physLength_);
  // Must stay last, because the conversions above read rate_ as the rate they convert from.
  rate_ = rate;
}

long NLComponent::GetFramesPerSecond() const {
  long fps = 0;
  ::GetFramesPerSecond(&rate_, &fps);
  return fps;
}

int32_t NLComponent::ConvertToEditRate(const TimeValue& value) const {
  TimeValue local = value;
  ConvertTimeRate(&local, &rate_);
  return local.count;
}

std::string NLComponent::GetName() { return name_.String(); }
void NLComponent::SetName(const char* name) { name_ = ComponentText(name); }
// Empty or null text drops the string altogether, and Write then stores no comments property.
void NLComponent::SetComments(const char* comments) {
  std::string text = ComponentText(comments);
  if (text.empty())
    comments_.reset();
  else
    comments_ = std::make_unique<std::string>(std::move(text));
}

// Only a direct owner that is a sequence can give a position; otherwise the result is 0 in the
// component's own rate.
TimeValue NLComponent::GetPositionInSequence() {
  if (auto* sequence = dynamic_cast<NLSequence*>(GetOwner()))
    return sequence->GetComponentPosition(this);
  return TimeValue{0, rate_};
}

// Built on first request and kept. An override of BuildThumbnail that sets nothing makes this
// return null, and the next call tries again.
NLThumbnail* NLComponent::GetThumbnail() {
  if (!thumbnail_) BuildThumbnail();
  return thumbnail_.get();
}

void NLComponent::BuildThumbnail() {
  if (!thumbnail_)
    thumbnail_ = MediaEngine().NewThumbnail(kDefaultThumbnail, nullptr, TimeValue{0, rate_});
}

void NLComponent::AddMarker(int32_t time) {
  if (!markers_) {
    markers_ = std::make_unique<NLKeyFrameList>();
    markers_->SetOwner(this);
    // A new list starts with an entry at -1, ahead of real markers. CountMarkers counts it too.
    markers_->AddKeyFrameAt(-1);
  }
  markers_->AddKeyFrameAt(time);
}

void NLComponent::RemoveMarker(int32_t time) {
  if (!markers_ || !markers_->FindKeyFrameAt(time)) return;
  markers_->RemoveKeyFrameAt(time);
  // The list that AddMarker made for the first marker goes with the last
  // one, so that adding a marker and removing it again leaves the
  // component (and what it stores) as it was.
  if (markers_->Count() == 1 && markers_->Get(1)->GetTime() == -1) markers_.reset();
}

// Call this before ChangeEditRate, since rate_ is taken as the rate the markers are in now.
void NLComponent::BringMarkersToRate(const EditRate& rate) {
  if (markers_) markers_->ChangeRate(rate_, rate);
}

int32_t NLComponent::CountMarkers() const { return markers_ ? markers_->Count() : 0; }

// A result of -1 can mean no list, no such entry, or the opening entry made by AddMarker.
int32_t NLComponent::GetNthMarker(int32_t n) const {
  if (!markers_) return -1;
  NLKeyFrame* frame = markers_->Get(n);
  return frame ? frame->GetTime() : -1;
}

void NLComponent::SetPosterTime(int32_t time) {
  posterTime_ = time;
  ClampPosterTime();
}

// Both ends are allowed: a range starting at 100 with length 50 turns 30 into 100 and 400 into
// 150. The range comes from virtual getters, so a subclass's media decides it. Returns the upper
// end, not the poster time.
int32_t NLComponent::ClampPosterTime() {
  int32_t lo = GetMasterPhysStart();
  int32_t hi = lo + GetMasterPhysLength();
  if (posterTime_ < lo)
    posterTime_ = lo;
  else if (posterTime_ > hi)
    posterTime_ = hi;
  return hi;
}
