/*
 * Implements clips that play a range of a media object, still-picture clips built on them, and
 * fillers that hold an empty movie. A source clip keeps both a media pointer and a mob id; the id
 * is what gets saved, and the pointer is looked up from it on first need. A request is moved from
 * the clip's time to the media's and passed on, and sound that comes back inside a super track
 * gets its level and pan here. That last step uses one sound segment service shared by the whole
 * program, which must be installed first through SetSoundSegments.
 */
#include "model/NLClip.h"

#include "foundation/Failure.h"
#include "model/ModelErrors.h"
#include "model/ModelServices.h"
#include "model/NLHeader.h"
#include "model/NLMediaObject.h"
#include "model/NLSuperTrack.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"

#include <cmath>

namespace {
// Not owned: nothing here deletes it. While it is null, sound passes through without level or pan.
NLSoundSegments* gSegments = nullptr;
}

void SetSoundSegments(NLSoundSegments* segments) { gSegments = segments; }
NLSoundSegments* SoundSegments() { return gSegments; }

// A level of 256 leaves the other one unchanged. The product is taken in doubles so that two large
// levels cannot overflow, then cut toward zero: 100 and 100 give 39.06, so 39.
int32_t CombinedSoundLevel(int32_t clipLevel, int32_t trackLevel) {
  double level = std::trunc(double(clipLevel) * double(trackLevel) / 256.0);
  if (level > kMaxTrackVolume) return kMaxTrackVolume;
  if (level < 0) return 0;
  return int32_t(level);
}

NLClip::NLClip(const EditRate& rate, const char* name, int32_t length) : NLComponent(rate, name) {
  SetLengthCount(length);
}

// ---- source clips ----

NLSourceClip::NLSourceClip(NLMediaObject* media, int16_t track) {
  // The clip takes the media's rate first, so the media's start and length can be copied as plain
  // counts. The media must not be null here.
  SetEditRate(media->GetEditRate());
  SetName(media->GetName().c_str());
  SetStart(media->GetStart());
  SetLengthCount(media->GetLengthCount());
  SetType(media->GetTrackType(track));
  SetMediaObject(media);
  sourceTrack_ = track;
}

NLSourceClip::NLSourceClip(const EditRate& rate, const char* name, int32_t length, int32_t start,
                           NLMediaObject* media, int16_t track)
    : NLClip(rate, name, length), sourceTrack_(track) {
  // The start counts in the clip's own rate, not the media's. Unlike the constructor above, this
  // one accepts null media.
  SetStart(start);
  SetMediaObject(media);
}

const omfUID_t& NLSourceClip::GetSourceID() {
  // Fills in a missing id from the media; the result stays zero when the clip has neither.
  if (MobIDIsZero(sourceID_) && mediaObject_) sourceID_ = mediaObject_->GetMobID();
  return sourceID_;
}

void NLSourceClip::SetMediaObject(NLMediaObject* media) {
  mediaObject_ = media;
  // Null media keeps the old id, so the next GetMediaObject looks that id up again.
  if (media) sourceID_ = media->GetMobID();
}

NLMediaObject* NLSourceClip::GetMediaObject() {
  // A clip with neither media nor id answers null; only an id that cannot be found is a failure.
  if (mediaObject_ || MobIDIsZero(sourceID_)) return mediaObject_;
  NLModelDocument* document = GetCurrentDocument();
  NLHeader* header = document ? document->GetHeader() : nullptr;
  NLMediaObject* found = nullptr;
  if (header) {
    // A clip placed in a sequence by the editor plays its master clip, which
    // the bins hold; a clip may also play a subclip of the bins, or media of
    // the file list directly. Mob ids are unique across the lists.
    found = header->FindInBinsByMobID(sourceID_);
    if (!found) found = header->FindFileByMobID(sourceID_);
  }
  // Having no current document or header fails the same way. The pointer is still unset at this
  // point, so a later call searches again.
  FailIfFalse(found != nullptr, kErrMediaObjectMissing);
  mediaObject_ = found;
  return found;
}

// The media's range counts in the media's rate; the clip's counts (its start
// and length, and so its physical range) in its own. A clip placed in a
// sequence of another rate than its media (a drop-frame 29.97 capture in a
// 30 fps sequence) has its start converted, and its room in the media must
// be measured in the same rate.
int32_t NLSourceClip::InOwnRate(NLMediaObject& media, int32_t count) const {
  // For example, 100 frames of 25 fps media become 120 in a 30 fps clip.
  TimeValue value{count, media.GetEditRate()};
  const EditRate own = GetEditRate();
  ConvertTimeRate(&value, &own);
  return value.count;
}

int32_t NLSourceClip::GetPhysStart() {
  // The four range getters use the pointer as it stands and look nothing up: until the media is
  // resolved, a clip that was read gives the base class's range.
  return mediaObject_ ? InOwnRate(*mediaObject_, mediaObject_->GetPhysStart())
                      : NLClip::GetPhysStart();
}
int32_t NLSourceClip::GetPhysLength() {
  return mediaObject_ ? InOwnRate(*mediaObject_, mediaObject_->GetPhysLength())
                      : NLClip::GetPhysLength();
}
int32_t NLSourceClip::GetMasterPhysStart() {
  if (!mediaObject_) return NLClip::GetMasterPhysStart();
  NLMediaObject* master = mediaObject_->GetMaster();
  // The count is converted from the master's rate, which need not be that of the media object in
  // between.
  return InOwnRate(*master, master->GetPhysStart());
}
int32_t NLSourceClip::GetMasterPhysLength() {
  if (!mediaObject_) return NLClip::GetMasterPhysLength();
  NLMediaObject* master = mediaObject_->GetMaster();
  return InOwnRate(*master, master->GetPhysLength());
}

std::string NLSourceClip::GetName() {
  if (mediaObject_ && IsAttached()) return mediaObject_->GetName();
  return NLClip::GetName();
}

void NLSourceClip::BuildThumbnail() {
  // The old picture is dropped first, so none is left behind if making the new one fails.
  SetThumbnail(nullptr);
  TimeValue at{GetStart(), GetEditRate()};
  if (!HasVideo())
    SetThumbnail(MediaEngine().NewThumbnail(kSoundThumbnail, nullptr, at));
  else if (!HasMediaStatus(1) && HasMediaStatus(2))
    SetThumbnail(MediaEngine().NewThumbnail(kOfflineThumbnail, nullptr, at));
  else
    SetThumbnail(MediaEngine().NewThumbnail(0, GetDigitalData(), at));
}

// A clip read from a project has only its media object's id until asked:
// its media is looked up when it is, so a clip that was read answers as
// the one that was saved.
bool NLSourceClip::IsDropFrame() {
  NLMediaObject* media = ResolvedMedia();
  return media ? media->IsDropFrame() : NLClip::IsDropFrame();
}
int32_t NLSourceClip::GetMediaKind() {
  NLMediaObject* media = ResolvedMedia();
  return media ? media->GetChannelKinds() : 4;
}
// The lookup that does not throw. A failure is not remembered, so each later call searches again
// and finds media added since.
NLMediaObject* NLSourceClip::ResolvedMedia() {
  if (!mediaObject_ && !MobIDIsZero(sourceID_)) {
    try {
      GetMediaObject();
    } catch (const CTCLException&) {
      // Missing media: the clip plays nothing, as one without media does.
    }
  }
  return mediaObject_;
}
NLDigitalData* NLSourceClip::GetPlayableData() {
  NLMediaObject* media = ResolvedMedia();
  return media ? media->GetPlayableData() : nullptr;
}
NLDigitalData* NLSourceClip::GetDigitalData() {
  NLMediaObject* media = ResolvedMedia();
  return media ? media->GetDigitalData() : nullptr;
}
bool NLSourceClip::HasMediaStatus(int32_t status) {
  NLMediaObject* media = ResolvedMedia();
  return media && media->HasMediaStatus(status);
}
std::string NLSourceClip::GetTapeName() {
  NLMediaObject* media = ResolvedMedia();
  return media ? media->GetTapeName() : "";
}

void NLSourceClip::DispatchAtTime(int16_t selector, int16_t* kind, intptr_t* out, TimeValue* time,
                                  TimeValue* duration, NLRequest* record) {
  // This is the throwing lookup: an id that matches nothing fails the request, while a clip
  // without any id returns with the caller's outputs untouched.
  NLMediaObject* media = GetMediaObject();
  if (!media) return;
  TimeValue t{ConvertToEditRate(*time), GetEditRate()};
  // With an effective start of 100, a request for frame 10 asks the media for 110. Only the copies
  // change, not the caller's time and duration.
  t.count += GetEffectiveStart();
  // Video requests may come without a duration.
  TimeValue d{duration ? ConvertToEditRate(*duration) : 0, GetEditRate()};
  NLSuperTrack* superTrack = GetEnclosingSuperTrack();
  intptr_t ownSlot = 0;
  // A caller wanting kind 5 must not receive the raw segment, so it goes into a local slot until
  // it has been levelled and converted. Sound requests need a non-null kind.
  if (selector == kSelectAudio && *kind == 5 && superTrack) {
    media->ConvertTimesToMaster(sourceTrack_, kSelectAudio, kind, &ownSlot, &t, &d, record);
  } else {
    // The first clip reached stays the requester; clips further down do not replace it.
    if (record && !record->requester) record->requester = this;
    media->ConvertTimesToMaster(sourceTrack_, selector, kind, out, &t, &d, record);
    if (selector != kSelectAudio) return;
  }
  if (!superTrack || (*kind != 3 && *kind != 5)) return;
  intptr_t segment = *kind == 3 ? *out : ownSlot;
  if (!segment) {
    if (*kind == 5) *out = 0;
    return;
  }
  if (!gSegments) return;
  // The clip's level is combined with its track's. Pan keeps its low 16 bits, sign included: -100
  // stays -100.
  gSegments->SetSoundLevels(segment, *this,
                            CombinedSoundLevel(audioLevel_, superTrack->GetAudioLevel()),
                            int16_t(audioPan_ & 0xFFFF));
  if (*kind == 3) {
    if (record) gSegments->TagSoundTrack(segment, record);
    return;
  }
  NLModelDocument* document = GetCurrentDocument();
  uint32_t rate = document ? document->GetSoundSampleRate() : 0;
  // An empty segment is replaced by silence as long as the request. The length is taken from the
  // caller's duration where there is one, sparing it the rounding to the clip's rate.
  if (gSegments->Duration(segment) == 0) {
    TimeValue silence = duration ? *duration : d;
    // The whole samples per second sit in the upper 16 bits. At 44100, 30 frames of 30 fps give
    // 44100 samples; without a document the rate is 0 and so is the count.
    const int32_t samples = int32_t(rate >> 16);
    silence.count = samples > 0 ? CountInSoundScale(silence.count, silence.rate, samples) : 0;
    *out = gSegments->NewSilence(silence.count, rate);
    // ConvertAndDispose frees the segment in the other branch; here it has to be done by hand.
    gSegments->Dispose(segment);
  } else {
    *out = gSegments->ConvertAndDispose(segment, rate, time->rate.numerator == 2997);
  }
}

void NLSourceClip::Read(NLHeader* context, omfObject_t object) {
  NLClip::Read(context, object);
  ModelCheck(omfsCompatReadSourceID(object, &sourceID_), kErrSourceClipRead);
  ModelCheck(omfsCompatReadSourceTrack(object, &sourceTrack_), kErrSourceClipRead);
  // Level and pan are optional in a file and fall back to defaults, whereas a missing source id or
  // track fails the read.
  if (!ReadPrivateInt32(object, kSclpAudioLevel, &audioLevel_)) audioLevel_ = kUnityLevel;
  if (!ReadPrivateInt32(object, kSclpAudioPan, &audioPan_)) audioPan_ = 0;
}

void NLSourceClip::Write(omfObject_t file, omfObject_t* object) {
  // An object is made only when the caller brought none, so a derived class can choose its own
  // type first.
  if (!*object) *object = omfsCompatObjectNew(file, "SCLP");
  ModelCheck(*object != nullptr, kErrSourceClipWrite);
  WriteSourcePart(file, object);
}

void NLSourceClip::WriteSourcePart(omfObject_t file, omfObject_t* object) {
  // Going through GetSourceID fills in an id not yet taken from the media.
  omfUID_t id = GetSourceID();
  ModelCheck(omfsCompatWriteSourceID(*object, &id) &&
                 omfsCompatWriteSourceTrack(*object, &sourceTrack_) &&
                 WritePrivateInt32(*object, kSclpAudioLevel, audioLevel_) &&
                 WritePrivateInt32(*object, kSclpAudioPan, audioPan_),
             kErrSourceClipWrite);
  NLClip::Write(file, object);
}

void NLPictClip::Write(omfObject_t file, omfObject_t* object) {
  if (!*object) *object = omfsCompatObjectNew(file, "PICL");
  ModelCheck(*object != nullptr, kErrObjectWrite);
  WriteSourcePart(file, object);
}

void NLPictClip::DispatchAtTime(int16_t selector, int16_t* kind, intptr_t* out, TimeValue* time,
                                TimeValue* duration, NLRequest* record) {
  // Marks the request as a frozen NLAttributeFilter does, before the media sees the record.
  if (selector == kSelectRenderKind && record) {
    record->flags |= 4;
    record->kind = 2;
  }
  NLSourceClip::DispatchAtTime(selector, kind, out, time, duration, record);
}

// ---- fillers ----

NLFillerClip::NLFillerClip() : placeholder_(MediaEngine().NewEmptyMovie()) {}

NLFillerClip::NLFillerClip(const EditRate& rate, const char* name, int32_t length)
    : NLClip(rate, name, length), placeholder_(MediaEngine().NewEmptyMovie()) {}

// A copy gets an empty movie of its own instead of sharing the other filler's.
NLFillerClip::NLFillerClip(const NLFillerClip& other)
    : NLClip(other), placeholder_(MediaEngine().NewEmptyMovie()) {}

NLFillerClip::~NLFillerClip() = default;

// The placeholder is not saved; constructing the filler makes a new one.
void NLFillerClip::Write(omfObject_t file, omfObject_t* object) {
  if (!*object) *object = omfsCompatObjectNew(file, "FILL");
  ModelCheck(*object != nullptr, kErrObjectWrite);
  NLClip::Write(file, object);
}
