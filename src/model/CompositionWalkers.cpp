#include "model/CompositionWalkers.h"

#include "model/NLAttributeFilter.h"
#include "model/NLClip.h"
#include "model/NLFilter.h"
#include "model/NLMediaObject.h"
#include "model/NLNInputFilter.h"
#include "model/NLQTFilter.h"
#include "model/NLSequence.h"
#include "model/NLSuperTrack.h"
#include "model/NLTrack.h"
#include "model/NLTrackGroup.h"
#include "model/NLTransition.h"
#include "model/ObjectFactory.h"

bool AcceptsOnTrackKind(const NLComponent* c, int kind) {
  if (kind == 1)
    return dynamic_cast<const NLSourceClip*>(c) || dynamic_cast<const NLFillerClip*>(c) ||
           dynamic_cast<const NLTransition*>(c) || dynamic_cast<const NLNInputFilter*>(c) ||
           dynamic_cast<const NLAttributeFilter*>(c);
  if (kind == 2)
    return dynamic_cast<const NLOneInputFilter*>(c) || dynamic_cast<const NLFillerFilter*>(c) ||
           dynamic_cast<const NLQTFilter*>(c);
  return false;
}

namespace {

// The media track of each selected track, in order.
template <class Visit>
bool AnyTrack(NLTrackGroup* group, bool skipVideo, bool skipAudio, bool includeAll, Visit visit) {
  for (int32_t i = 1; i <= group->CountTracks(); ++i) {
    NLTrack* track = group->GetTrack(i);
    if (!(includeAll || track->IsEnabled()) || track->IsAuxiliary()) continue;
    auto* sequence = dynamic_cast<NLSequence*>(track->GetComponent());
    if (!sequence) continue;
    if ((skipVideo && sequence->GetType() == 1) || (skipAudio && sequence->GetType() == 2))
      continue;
    if (visit(*sequence)) return true;
  }
  return false;
}

// Walks from the first component to the last, following the list.
template <class Test>
bool AnyComponent(NLSequence& sequence, NLComponent* first, NLComponent* last, Test test) {
  for (NLComponent* c = first; c; c = sequence.GetNextComponent(c)) {
    if (test(c)) return true;
    if (c == last) break;
  }
  return false;
}

NLComponent* StartAt(NLSequence& sequence, int32_t from) {
  return from == -1 ? sequence.GetNthComponent(1) : sequence.GetComponentAtTime(from);
}

}  // namespace

bool HasOfflineMedia(NLTrackGroup* group, int32_t from, int32_t to, bool skipVideo, bool skipAudio,
                     bool includeAllTracks) {
  return AnyTrack(group, skipVideo, skipAudio, includeAllTracks, [&](NLSequence& sequence) {
    NLComponent* last =
        to == -1 ? sequence.GetLastComponent() : sequence.GetComponentAtTime(to - 1);
    return AnyComponent(sequence, StartAt(sequence, from), last, [](NLComponent* c) {
      NLSourceClip* clip = GetSourceClip(c);
      NLMediaObject* media = clip ? clip->GetMediaObject() : nullptr;
      return media && media->GetMaster()->IsDummy();
    });
  });
}

bool HasSourceClipsFrom(NLTrackGroup* group, int32_t from, int32_t to, bool skipVideo,
                        bool skipAudio, bool includeAllTracks) {
  if (from == to) return false;
  return AnyTrack(group, skipVideo, skipAudio, includeAllTracks, [&](NLSequence& sequence) {
    return AnyComponent(sequence, StartAt(sequence, from), sequence.GetLastComponent(),
                        [](NLComponent* c) { return GetSourceClip(c) != nullptr; });
  });
}

bool EnsureOneMonitoredVideoTrack(NLTrackGroup* group, bool repair) {
  int32_t marked = 0;
  NLTrack* first = nullptr;
  for (int32_t i = 1; i <= group->CountTracks(); ++i) {
    NLTrack* track = group->GetTrack(i);
    if (track->GetType() != 1) continue;
    if (!first) first = track;
    if (track->IsMonitored()) ++marked;
  }
  if (marked == 1) return true;
  if (!repair) return false;
  for (int32_t i = 1; i <= group->CountTracks(); ++i) {
    NLTrack* track = group->GetTrack(i);
    if (track->GetType() == 1) track->SetMonitored(track == first);
  }
  return true;
}

namespace {

// 25 for a PAL rate, 30 for an NTSC one (29.97 or 30), 0 for any other.
long TVStandardOf(const EditRate& rate) {
  if (rate.numerator <= 0 || rate.denominator <= 0) return 0;
  const double fps = double(rate.numerator) / double(rate.denominator);
  if (fps > 24.5 && fps < 25.5) return 25;
  if (fps > 29.5 && fps < 30.5) return 30;
  return 0;
}

// The component and what it holds, counted in `rate`: a sequence's
// components, a group's tracks (a nested sequence keeps its own rate
// inside), a transition's cut, key frames and markers.
void BringToRate(NLComponent* component, const EditRate& rate) {
  if (!component || EditRatesEqual(&component->GetEditRate(), &rate)) return;
  BringTimesToRate(component, rate);
  if (auto* sequence = dynamic_cast<NLSequence*>(component)) {
    for (int32_t k = 1; k <= sequence->CountComponents(); ++k) BringToRate(sequence->GetNthComponent(k), rate);
    // Each count was rounded on its own, and a negative count rounds
    // toward zero: the clips beside a transition take from it again what
    // its cut now says.
    for (int32_t k = 1; k <= sequence->CountComponents(); ++k)
      if (auto* transition = dynamic_cast<NLTransition*>(sequence->GetNthComponent(k)))
        transition->AdjustNeighbours();
    sequence->ChangeEditRate(rate);
    sequence->UpdatePositions();
    return;
  }
  if (auto* transition = dynamic_cast<NLTransition*>(component)) {
    TimeValue cut{transition->GetCutPoint(), transition->GetEditRate()};
    ConvertTimeRate(&cut, &rate);
    transition->ChangeEditRate(rate);
    transition->SetCutPoint(cut.count);
    return;
  }
  auto* group = dynamic_cast<NLTrackGroup*>(component);
  if (group && !dynamic_cast<NLNInputFilter*>(component) && !dynamic_cast<NLAttributeFilter*>(component))
    for (int32_t i = 1; i <= group->CountTracks(); ++i) BringToRate(group->GetTrack(i)->GetComponent(), rate);
  component->ChangeEditRate(rate);
}

}  // namespace

void BringTimesToRate(NLComponent* component, const EditRate& rate) {
  if (auto* effect = dynamic_cast<NLFilter*>(component))
    if (NLComplexParamList* lists = effect->GetParameters())
      lists->ChangeKeyFrameRate(effect->GetEditRate(), rate);
  component->BringMarkersToRate(rate);
}

bool RepairTrackRates(NLNInputFilter& composition) {
  const EditRate rate = composition.GetEditRate();
  const long standard = TVStandardOf(rate);
  if (!standard) return false;
  bool changed = false;
  for (int32_t i = 1; i <= composition.CountTracks(); ++i) {
    NLSuperTrack* track = composition.GetSuperTrack(i);
    if (!track) continue;
    for (int32_t row = 0; row <= track->CountFilterTracks(); ++row) {
      NLSequence* layer = track->GetLayer(row);
      if (!layer) continue;
      // A row of its sequence's own standard at the other rate of it (30/1
      // in a 29.97 sequence) is timed by seconds like any other: brought
      // over the same way, each item plays where it played.
      if (!TVStandardOf(layer->GetEditRate()) || EditRatesEqual(&layer->GetEditRate(), &rate))
        continue;
      BringToRate(layer, rate);
      changed = true;
    }
  }
  return changed;
}
