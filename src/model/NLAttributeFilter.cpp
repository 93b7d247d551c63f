#include "model/NLAttributeFilter.h"

#include <cmath>

#include "model/ModelErrors.h"
#include "model/ModelServices.h"
#include "model/NLClip.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"

namespace {

int32_t RoundAway(double x) { return int32_t(x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5)); }

bool UsableRate(float rate) { return rate != 0.0f && std::isfinite(rate); }

}  // namespace

NLAttributeFilter::NLAttributeFilter() { SetPlayRate(1.0f); }

NLAttributeFilter::NLAttributeFilter(const EditRate& rate, const char* name)
    : NLTrackGroup(rate, name) {
  SetPlayRate(1.0f);
}

NLSourceClip* NLAttributeFilter::GetSourceClipInput() const {
  return dynamic_cast<NLSourceClip*>(GetFirstTrackComponent());
}

int32_t NLAttributeFilter::ToSourceTime(int32_t count) const {
  return RoundAway(double(count) * std::fabs(playRate_));
}

int32_t NLAttributeFilter::FromSourceTime(int32_t count) const {
  return RoundAway(double(count) / std::fabs(playRate_));
}

void NLAttributeFilter::SetPlayRate(float rate) {
  ModelCheck(UsableRate(rate), paramErr);
  int32_t start = NLComponent::GetStart();
  NLComponent::SetStart(int32_t(std::fabs(playRate_) * start / std::fabs(rate) + 0.5));
  playRate_ = rate;
}

void NLAttributeFilter::SetInput(NLComponent* input) {
  input->ChangeEditRate(GetEditRate());
  input->SetName(GetName().c_str());
  AddTrackForComponent(1, input, true);
  UpdateLengthFromInput();
  RecomputeLength();
}

void NLAttributeFilter::ChangeEditRate(const EditRate& rate) {
  NLTrackGroup::ChangeEditRate(rate);
  if (NLComponent* input = GetFirstTrackComponent()) input->ChangeEditRate(rate);
}

void NLAttributeFilter::UpdateLengthFromInput() {
  if (NLComponent* input = GetFirstTrackComponent())
    NLComponent::SetStart(FromSourceTime(input->GetStart()));
}

void NLAttributeFilter::RecomputeLength() {
  NLComponent::SetLength(TimeValue{FromSourceTime(NLTrackGroup::GetLength().count), GetEditRate()});
}

int32_t NLAttributeFilter::GetStart() const {
  int32_t start = NLComponent::GetStart();
  if (start != 0) return start;
  NLComponent* input = GetFirstTrackComponent();
  return input ? FromSourceTime(input->GetStart()) : 0;
}

void NLAttributeFilter::SetStart(int32_t count) {
  if (NLComponent* input = GetFirstTrackComponent()) input->SetStart(ToSourceTime(count));
  NLComponent::SetStart(count);
}

TimeValue NLAttributeFilter::GetLength() const {
  TimeValue stored = NLComponent::GetLength();
  if (stored.count != 0) return stored;
  return TimeValue{FromSourceTime(NLTrackGroup::GetLength().count), GetEditRate()};
}

void NLAttributeFilter::SetLength(const TimeValue& length) {
  NLComponent::SetLength(length);
  if (NLComponent* input = GetFirstTrackComponent())
    input->SetLengthCount(ToSourceTime(ConvertToEditRate(length)));
}

int32_t NLAttributeFilter::GetPhysStart() {
  NLSourceClip* clip = GetSourceClipInput();
  return clip ? FromSourceTime(clip->GetPhysStart()) : NLComponent::GetPhysStart();
}

int32_t NLAttributeFilter::GetMasterPhysStart() {
  NLSourceClip* clip = GetSourceClipInput();
  return clip ? FromSourceTime(clip->GetMasterPhysStart()) : NLComponent::GetMasterPhysStart();
}

int32_t NLAttributeFilter::GetPhysLength() {
  NLSourceClip* clip = GetSourceClipInput();
  return clip ? FromSourceTime(clip->GetPhysLength()) : NLComponent::GetPhysLength();
}

int32_t NLAttributeFilter::GetMasterPhysLength() {
  NLSourceClip* clip = GetSourceClipInput();
  return clip ? FromSourceTime(clip->GetMasterPhysLength()) : NLComponent::GetMasterPhysLength();
}

std::string NLAttributeFilter::GetName() {
  NLComponent* input = GetFirstTrackComponent();
  return input ? input->GetName() : NLComponent::GetName();
}

void NLAttributeFilter::AddMarker(int32_t time) {
  if (NLComponent* input = GetFirstTrackComponent()) input->AddMarker(ToSourceTime(time));
}

void NLAttributeFilter::RemoveMarker(int32_t time) {
  if (NLComponent* input = GetFirstTrackComponent()) input->RemoveMarker(ToSourceTime(time));
}

int32_t NLAttributeFilter::CountMarkers() const {
  NLComponent* input = GetFirstTrackComponent();
  return input ? input->CountMarkers() : 0;
}

int32_t NLAttributeFilter::GetNthMarker(int32_t n) const {
  NLComponent* input = GetFirstTrackComponent();
  return input ? FromSourceTime(input->GetNthMarker(n)) : -1;
}

void NLAttributeFilter::MapTime(int requestField, int32_t frame, int field, int32_t* sourceFrame,
                                int* sourceField) const {
  if (IsFrozen()) {
    *sourceFrame = 0;
    *sourceField = requestField;
    return;
  }
  double rate = std::fabs(playRate_);
  double x = double(frame) * rate;
  if (rate > 1.0 && field != requestField) x = (double(frame) + 0.5) * rate;
  bool early = x - std::floor(x) < 0.5;
  // A field-1 request keeps field 1 in the first half of a source frame, a
  // field-2 request keeps field 2.
  *sourceField = requestField == 1 ? (early ? 1 : 2) : (early ? 2 : 1);
  *sourceFrame = int32_t(std::floor(x));
}

void NLAttributeFilter::GetSourceFrame(int16_t* kind, intptr_t* out, int32_t frame,
                                       int requestField, TimeValue* duration, NLRequest* record) {
  int32_t frames[2];
  int fields[2];
  MapTime(requestField, frame, 1, &frames[0], &fields[0]);
  MapTime(requestField, frame, 2, &frames[1], &fields[1]);
  NLComponent* input = GetFirstTrackComponent();
  if (playRate_ < 0 && !IsFrozen() && input)
    for (int32_t& f : frames) f = input->GetEffectiveLengthCount() - f - 1;
  const int count = frames[0] == frames[1] ? 1 : 2;
  // The input's frames are the asker's maps until the answer is made: the
  // ones it does not get are disposed of, also on a failure.
  intptr_t got[2] = {0, 0};
  intptr_t kept = 0;
  struct Release {
    intptr_t* got;
    const intptr_t* kept;
    NLRequest* record;
    ~Release() {
      for (int i = 0; i < 2; ++i)
        if (got[i] && got[i] != *kept) MediaEngine().DisposeFrame(got[i], record);
    }
  } release{got, &kept, record};
  for (int i = 0; i < count; ++i) {
    int16_t k = 2;
    GetTrackEndInRate(1, kSelectVideo, &k, &got[i], frames[i], duration, record);
  }
  if (*out) {
    // A destination given: the frame (or its two fields) is copied into it.
    const long error = count == 1 ? MediaEngine().CopyFrame(*out, got[0])
                                  : MediaEngine().CopyFields(*out, got[0], got[1]);
    ModelCheck(error == 0, error);
  } else {
    // None given: the map the input drew last (the one a frame request
    // names) is the answer, the first field copied into it from the other.
    kept = got[count - 1];
    const long error = count == 1 ? (kept ? 0 : paramErr)
                                  : MediaEngine().CopyFields(kept, got[0], got[1]);
    if (error != 0) kept = 0;
    ModelCheck(error == 0, error);
    *out = kept;
  }
  *kind = 2;
}

void NLAttributeFilter::DispatchAtTime(int16_t selector, int16_t* kind, intptr_t* out,
                                       TimeValue* time, TimeValue* duration, NLRequest* record) {
  if (CountTracks() != 1) return;
  NLComponent* input = GetFirstTrackComponent();
  int32_t inputStart = input ? input->GetStart() : 0;
  // The request's frame in the filter's own time, then in the input's.
  const int32_t local =
      ConvertToEditRate(*time) + NLComponent::GetStart() - FromSourceTime(inputStart) +
      GetEffStartOff();
  int32_t t = ToSourceTime(local);
  if (duration) duration->count = ToSourceTime(duration->count);
  if (playRate_ < 0 && input) t = input->GetEffectiveLengthCount() - t - 1;
  bool changed = playRate_ != 1.0f;
  bool frozen = IsFrozen();

  if (selector == kSelectRenderKind || selector == kSelectCount) {
    if (selector == kSelectRenderKind && record && (frozen || changed)) {
      record->kind = 2;
      if (frozen) record->flags |= 4;
    }
    GetTrackEndInRate(1, selector, kind, out, t, duration, record);
    return;
  }
  if (selector == kSelectVideo) {
    if (out && kind && *kind != 0 && (changed || frozen)) {
      // The frame is mapped field by field from the filter's time.
      GetSourceFrame(kind, out, frozen ? 0 : local, *kind == 2 ? 2 : 1, duration, record);
      return;
    }
    if (frozen) t = 0;
    if (kind && (frozen || changed)) *kind = 2;
  }
  // Sound at another speed: the input is asked for a movie segment, which is
  // stretched by the inverse of the speed; when the caller wanted sound data
  // from a clip, the stretched segment is turned into sound in the
  // document's format here, as the clip would have done.
  bool asSound = false;
  if (selector == kSelectAudio && changed && kind) {
    if (*kind == 5 && dynamic_cast<NLSourceClip*>(input)) {
      *kind = 3;
      asSound = true;
    } else if (*kind == 3 && duration && duration->count > 1) {
      duration->count += 1;
    }
  }
  // Backwards, the request's frames are the input's last ones: the input is
  // asked for the frames they cover, counted from where they end, and their
  // sound is then played backwards (the request's first sample is the last
  // one before the request's time). A request whose time lies inside a
  // source frame (a render's chunk at -50 %, say) is asked up to the end of
  // that frame, and what its sound plays before the request's time is
  // dropped once reversed and stretched, as forwards.
  const bool backwards = selector == kSelectAudio && playRate_ < 0 && input && kind && *kind == 3 &&
                         duration && duration->count > 0 && SoundSegments();
  double lead = 0;  // the request's frames before its time, once stretched
  if (backwards) {
    const double rate = std::fabs(double(playRate_));
    const double exact = double(input->GetEffectiveLengthCount()) - double(local) * rate;
    const int32_t end = int32_t(std::ceil(exact - 1e-9));
    lead = (end - exact) / rate;
    if (lead <= 1e-9) lead = 0;
    // Still past the request's end: a frame more when it starts inside one.
    // A clip that lasts longer than its range at its speed (30 frames at
    // 33 % placed as 91) plays on into the source before its in point, as
    // forwards it plays on past its out point; not before the media's own
    // first frame.
    const int32_t earliest = std::min(0, input->GetMasterPhysStart() - input->GetEffectiveStart());
    t = std::max(earliest, end - duration->count - (lead > 0 ? 1 : 0));
    duration->count = std::max(0, end - t);
  }
  // Forwards, a request that starts inside a source frame (a render's chunk
  // at 25 %, say) is asked from the start of that frame, and what its sound
  // plays before the request's time is dropped once stretched: rounded to a
  // whole source frame, it would start up to half of one off.
  if (selector == kSelectAudio && changed && !frozen && !backwards && playRate_ > 0 && kind &&
      *kind == 3 && duration && duration->count > 0 && SoundSegments()) {
    const double rate = std::fabs(double(playRate_));
    const double exact = double(local) * rate;
    const int32_t first = int32_t(std::floor(exact + 1e-9));
    lead = (exact - first) / rate;
    if (lead > 1e-9) {
      // The run still ends where it did: past the request's end.
      duration->count += t - first;
      t = first;
    } else {
      lead = 0;
    }
  }
  GetTrackEndInRate(1, selector, kind, out, t, duration, record);
  if (selector != kSelectAudio || !changed || !kind || !out) return;
  NLSoundSegments* segments = SoundSegments();
  if (*kind == 3 && *out && segments) {
    // Backwards the sound is put in the other order before it is stretched,
    // so that its stretched samples count from the last one before the
    // request's end, as forwards they count from its first.
    if (backwards) *out = segments->Reverse(*out);
    segments->ScaleDuration(*out, float(1.0 / std::fabs(playRate_)));
    if (lead > 0) {
      const EditRate& own = GetEditRate();
      segments->DropStart(*out, lead * own.denominator / own.numerator);
    }
    if (asSound) {
      NLModelDocument* document = GetCurrentDocument();
      uint32_t sampleRate = document ? document->GetSoundSampleRate() : 0;
      *out = segments->ConvertAndDispose(*out, sampleRate, time->rate.numerator == 2997);
    }
  }
  if (asSound) *kind = 5;
}

void NLAttributeFilter::Read(NLHeader* context, omfObject_t object) {
  NLTrackGroup::Read(context, object);
  float rate = 1.0f;
  if (ReadPrivateFloat(object, kAttfPlayRate, &rate)) {
    // Times are divided by the rate: a rate of 0 (or no number) is damage.
    ModelCheck(UsableRate(rate), kErrObjectRead);
    playRate_ = rate;
  }
  // A file may hold an input in another rate than its filter (one placed in
  // a sequence of another rate before the two changed rate together): it is
  // brought to the filter's rate, as placing it there would have done.
  if (NLComponent* input = GetFirstTrackComponent()) input->ChangeEditRate(GetEditRate());
}

void NLAttributeFilter::Write(omfObject_t file, omfObject_t* object) {
  if (!*object) *object = omfsCompatObjectNew(file, "ATTF");
  ModelCheck(*object && WritePrivateFloat(*object, kAttfPlayRate, playRate_), kErrObjectWrite);
  WriteGroupPart(file, object);
}
