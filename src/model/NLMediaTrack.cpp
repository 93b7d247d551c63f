#include "model/NLMediaTrack.h"

#include <algorithm>
#include <cstdint>

#include "foundation/Failure.h"
#include "model/CompositionWalkers.h"
#include "model/ModelErrors.h"
#include "model/ModelServices.h"
#include "model/NLAttributeFilter.h"
#include "model/NLClip.h"
#include "model/NLTransition.h"
#include "storage/compat/OMCompat.h"

namespace {
NLTransition* AsTransition(NLComponent* component) {
  return dynamic_cast<NLTransition*>(component);
}
}  // namespace

NLMediaTrack::NLMediaTrack(NLOMFObject* owner, const EditRate& rate, const char* name)
    : NLSequence(owner, rate, name) {}

NLMediaTrack::NLMediaTrack(const NLMediaTrack& other) : NLSequence(other) { AdoptComponents(); }

void NLMediaTrack::Write(omfObject_t file, omfObject_t* object) {
  if (!*object) *object = omfsCompatObjectNew(file, "METR");
  WriteSequencePart(file, object);
}

bool NLMediaTrack::Query(long code, NLOMFObject* requester, void* result) {
  if (code == kQueryFilterTrackIndex) {
    *static_cast<int32_t*>(result) = 0;
    return true;
  }
  return NLSequence::Query(code, requester, result);
}

void NLMediaTrack::DispatchAtTime(int16_t selector, int16_t* kind, intptr_t* out, TimeValue* time,
                                  TimeValue* duration, NLRequest* record) {
  NLComponent* child = nullptr;
  TimeValue local;
  int32_t position = 0;
  FindComponentAtTime(*time, &child, &local, &position);
  if (child) child->DispatchAtTime(selector, kind, out, &local, duration, record);
}

bool NLMediaTrack::PrepareEditRange(int32_t, int32_t start, int32_t length, int32_t, int32_t,
                                    int32_t* outStart, int32_t* outLength) {
  *outStart = start;
  *outLength = length;
  return true;
}

bool NLMediaTrack::AcceptsComponent(const NLComponent* component) const {
  return AcceptsOnTrackKind(component, 1);
}

std::unique_ptr<NLComponent> NLMediaTrack::MakeGapObject(int32_t length) {
  auto gap = std::make_unique<NLFillerClip>(GetEditRate(), Shell().LoadString(kStrGapName).c_str(),
                                            length);
  gap->SetType(GetType());
  return gap;
}

bool NLMediaTrack::IsGap(const NLComponent* component) const {
  return dynamic_cast<const NLFillerClip*>(component) != nullptr;
}

void NLMediaTrack::LinkNeighbourTransitions(NLComponent* clip, bool removing) {
  if (CountComponents() <= 1) return;
  NLComponent* p = GetPreviousComponent(clip);
  NLComponent* n = GetNextComponent(clip);
  if (NLTransition* before = AsTransition(p))
    before->SetIncomingClip(!removing ? clip : AsTransition(n) ? nullptr : n);
  if (NLTransition* after = AsTransition(n))
    after->SetOutgoingClip(!removing ? clip : AsTransition(p) ? nullptr : p);
}

void NLMediaTrack::LinkTransition(NLTransition* transition) {
  if (CountComponents() <= 1) return;
  NLComponent* p = GetPreviousComponent(transition);
  NLComponent* n = GetNextComponent(transition);
  if (NLTransition* before = AsTransition(p))
    before->SetIncomingClip(nullptr);
  else if (p)
    transition->SetOutgoingClip(p);
  if (NLTransition* after = AsTransition(n))
    after->SetOutgoingClip(nullptr);
  else if (n)
    transition->SetIncomingClip(n);
}

void NLMediaTrack::AdoptComponents() {
  for (auto& child : components_) {
    child->SetEffStartOff(0);
    child->SetEffEndOff(0);
  }
  if (NLTransition* first = AsTransition(GetNthComponent(1))) first->SetOutgoingClip(nullptr);
  if (NLTransition* last = AsTransition(GetLastComponent())) last->SetIncomingClip(nullptr);
  for (auto& child : components_)
    if (!AsTransition(child.get())) LinkNeighbourTransitions(child.get(), false);
  NLSequence::AdoptComponents();
}

NLComponent* NLMediaTrack::Linked(NLComponent* placed, int32_t at) {
  if (at == 0) at = IndexOfComponent(placed);
  bool links = AsTransition(placed) || AsTransition(GetNthComponent(at - 1)) ||
               AsTransition(GetNthComponent(at + 1));
  if (!links) return placed;  // positions are already right
  if (NLTransition* transition = AsTransition(placed))
    LinkTransition(transition);
  else
    LinkNeighbourTransitions(placed, false);
  // The links change effective lengths next to the placed child (a
  // transition's clips on either side of it), so positions follow from two
  // before it on: appending a row's clips one by one stays linear in the
  // row's length.
  UpdatePositionsFrom(at - 2);
  return placed;
}

NLComponent* NLMediaTrack::AppendComponent(std::unique_ptr<NLComponent> component) {
  // The appended child is the last: looking it up by its position would
  // walk every child at that position (children of no length share one).
  NLComponent* placed = NLSequence::AppendComponent(std::move(component));
  return Linked(placed, placed ? CountComponents() : 0);
}

NLComponent* NLMediaTrack::InsertComponentAfter(std::unique_ptr<NLComponent> component,
                                                const NLComponent* after) {
  return Linked(NLSequence::InsertComponentAfter(std::move(component), after));
}

NLComponent* NLMediaTrack::InsertComponentAt(std::unique_ptr<NLComponent> component,
                                             int32_t position) {
  return Linked(NLSequence::InsertComponentAt(std::move(component), position));
}

std::unique_ptr<NLComponent> NLMediaTrack::RemoveComponent(NLComponent* component) {
  if (IndexOfComponent(component) == 0) return nullptr;
  if (NLTransition* transition = AsTransition(component)) {
    transition->SetIncomingClip(nullptr);
    transition->SetOutgoingClip(nullptr);
  } else {
    LinkNeighbourTransitions(component, true);
  }
  return NLSequence::RemoveComponent(component);
}

namespace {
// A neighbour whose frames a transition may take without end: none, a
// gap, a still (it repeats its one picture), a clip of no known media.
bool Unlimited(NLComponent* c) {
  auto* clip = dynamic_cast<NLSourceClip*>(c);
  if (auto* speed = dynamic_cast<NLAttributeFilter*>(c)) clip = speed->GetSourceClipInput();
  return !clip || dynamic_cast<NLPictClip*>(clip) || !clip->GetMediaObject();
}
}  // namespace

// A reversed clip runs on past its out point into the source's frames
// before its in point, and starts after its out point in the source.
static bool Reversed(NLComponent* c) {
  auto* speed = dynamic_cast<NLAttributeFilter*>(c);
  return speed && speed->GetPlayRate() < 0;
}

int32_t NLMediaTrack::MediaAfterOut(NLComponent* c) {
  if (Unlimited(c)) return kUnlimitedMedia;
  int32_t after = 0, length = 0;
  if (Reversed(c))
    GetTrimLimitAtTail(c, &after, &length);
  else
    GetTrimLimitAtHead(c, &length, &after);
  return std::clamp(after, 0, kUnlimitedMedia);
}

int32_t NLMediaTrack::MediaBeforeIn(NLComponent* c) {
  if (Unlimited(c)) return kUnlimitedMedia;
  int32_t before = 0, length = 0;
  if (Reversed(c))
    GetTrimLimitAtHead(c, &length, &before);
  else
    GetTrimLimitAtTail(c, &before, &length);
  return std::clamp(before, 0, kUnlimitedMedia);
}

void NLMediaTrack::PutComponentAtTime(std::unique_ptr<NLComponent> component, int32_t time,
                                      int32_t length) {
  NLTransition* t = AsTransition(component.get());
  if (!t) {
    NLSequence::PutComponentAtTime(std::move(component), time, length);
    return;
  }
  NLComponent* n = GetComponentAtTime(time);
  NLComponent* p = n ? GetPreviousComponent(n) : GetLastComponent();
  int32_t pLen = p ? p->GetEffectiveLengthCount() : 1;
  int32_t nLen = n ? n->GetEffectiveLengthCount() : 1;
  // A transition that cannot go here is not lost: the recorder keeps it.
  auto require = [&](bool condition, long error) {
    if (condition) return;
    KeepUnplaced(std::move(component));
    FailWithError(error);
  };
  require(!AsTransition(p) && !AsTransition(n), kErrTransitionsTouch);
  if (!(t->GetCutPoint() < pLen && t->GetLengthAfterCut() < nLen)) {
    require(t->GetFitToRoom(), kErrTransitionTooShort);
    if (!n) {
      require(pLen > t->GetMinimumLength(), kErrTransitionTooShort);
      if (pLen <= t->GetLengthCount()) t->SetLengthCount(pLen - 1);
      t->SetAlignment(kAlignEnd);
    } else {
      int32_t total = pLen + nLen;
      require(total > 3, kErrTransitionTooShort);
      if (total - 1 <= t->GetLengthCount()) {
        t->SetLengthCount(total - 2);
        t->SetAlignment(kAlignCentre);
      }
      if (pLen <= t->GetCutPoint())
        t->SetCutPoint(pLen - 1);
      else if (nLen <= t->GetLengthAfterCut())
        t->SetCutPoint(t->GetLengthCount() - nLen + 1);
    }
  }
  // The transition shows the outgoing clip's frames after its out point
  // and the incoming clip's before its in point: it takes no more of
  // either than the media hold there, shortened and its cut moved as far
  // as needed, so that it draws, renders and lists at one length. Before
  // its cut it also takes the outgoing clip's own last frames and after it
  // the incoming clip's first ones, leaving each clip a frame: a cut moved
  // for the media stays within the clips too.
  const int32_t before = std::min(MediaBeforeIn(n), pLen - 1);
  const int32_t after = std::min(MediaAfterOut(p), nLen - 1);
  if (t->GetCutPoint() > before || t->GetLengthAfterCut() > after) {
    const int32_t room = int32_t(std::min<int64_t>(int64_t(before) + after, t->GetLengthCount()));
    require(room >= t->GetMinimumLength(), kErrTransitionTooShort);
    if (room < t->GetLengthCount()) t->SetLengthCount(room);
    const int32_t length = t->GetLengthCount();
    t->SetCutPoint(std::clamp(t->GetCutPoint(), length - std::min(after, length),
                              std::min(before, length)));
  }
  t->SetFitToRoom(false);
  if (p)
    InsertComponentAfter(std::move(component), p);
  else
    InsertComponentAt(std::move(component), 1);
  UpdatePositions();
}

void NLMediaTrack::SplitAtTime(int32_t time, NLLinkRemap* remap) {
  if (CountComponents() == 0) return;
  int32_t local = 0, at = 0;
  NLComponent* child = GetComponentAtTimeEx(time, &local, &at);
  if (NLTransition* transition = AsTransition(child)) {
    DiscardComponent(transition);
    UpdatePositions();
    child = GetComponentAtTimeEx(time, &local, &at);
  }
  if (local == 0) {
    NLComponent* before = child ? GetPreviousComponent(child) : GetLastComponent();
    if (NLTransition* transition = AsTransition(before)) {
      DiscardComponent(transition);
      UpdatePositions();
      child = GetComponentAtTimeEx(time, &local, &at);
    }
  }
  auto* attribute = dynamic_cast<NLAttributeFilter*>(child);
  auto* clip = dynamic_cast<NLSourceClip*>(child);
  if (!child || local == 0 || (!clip && !(attribute && attribute->HasSourceClipInput()))) {
    NLSequence::SplitAtTime(time, remap);
    return;
  }
  int32_t tail = child->GetEffectiveLengthCount() - local - child->GetEffEndOff();
  // The second piece plays on from the same media and track (a copy of the
  // clip, or of the wrapper with a copy of its clip): same class, media
  // object, track, levels and play rate; no markers and no link id.
  std::unique_ptr<NLComponent> piece(static_cast<NLComponent*>(child->Clone()));
  piece->SetEffStartOff(0);
  piece->SetEffEndOff(0);
  const int32_t start = child->GetStart();
  AdjustInOut(child, 0, -tail);
  piece->SetType(child->GetType());
  if (remap) remap->Relink(child, piece.get());
  // Backwards, the second piece plays the start of the media the first one
  // gave up.
  piece->SetStart(PlaysBackwards(child) ? start : child->GetStart() + child->GetLengthCount());
  piece->SetLengthCount(tail);
  InsertComponentAfter(std::move(piece), child);
  UpdatePositions();
}

int32_t NLMediaTrack::FindEditPoint(int32_t time, uint32_t options) {
  if ((options & kEditNeedEditable) && !IsEditable()) return -1;
  if ((options & kEditNeedEnabled) && !IsEnabled()) return -1;
  if (options & kEditNominalPoints) return NLSequence::FindEditPoint(time, options);
  bool include = options & kEditIncludeTime;
  int32_t local = 0, at = 0;
  NLComponent* c = GetComponentAtTimeEx(time, &local, &at);
  if (options & kEditForward) {
    if (NLTransition* t = AsTransition(c)) {
      int32_t cut = t->GetCachedPosition() + t->GetCutPoint();
      if (include && (local == 0 || time == cut)) return time;
      if (time < cut) return cut;
    }
    return NLSequence::FindEditPoint(time, options);
  }
  if (include && local == 0) return time;
  if (NLTransition* t = AsTransition(c)) {
    int32_t cut = t->GetCachedPosition() + t->GetCutPoint();
    if (include && time == cut) return time;
    if (time > cut) return cut;
  } else if (c && local == 0) {
    if (NLTransition* t = AsTransition(GetPreviousComponent(c)))
      if (t->GetLengthAfterCut() != 0) return t->GetCachedPosition() + t->GetCutPoint();
  }
  return NLSequence::FindEditPoint(time, options);
}

NLComponent* NLMediaTrack::FindClipAtTime(int32_t time) {
  int32_t local = 0;
  NLComponent* c = GetComponentAtTimeEx(time, &local, nullptr);
  if (NLTransition* t = AsTransition(c))
    return local < t->GetCutPoint() ? t->GetOutgoingClip() : t->GetIncomingClip();
  return c;
}

int32_t NLMediaTrack::GetABRollRow(const NLComponent* component) const {
  if (component && dynamic_cast<const NLTransition*>(component)) return 2;
  int32_t steps = 0;
  for (int32_t k = 1; k <= CountComponents(); ++k) {
    NLComponent* child = GetNthComponent(k);
    if (child == component) break;
    if (!dynamic_cast<NLTransition*>(child) || k == 1) ++steps;
  }
  return steps % 2 == 0 ? 1 : 3;
}

bool NLMediaTrack::CanInsertTransitionAt(int32_t time) {
  if (CountComponents() == 0) return false;
  int32_t local = 0;
  NLComponent* c = GetComponentAtTimeEx(time, &local, nullptr);
  if (local != 0) return false;
  NLComponent* before = c ? GetPreviousComponent(c) : GetLastComponent();
  if (!before) return true;
  return !AsTransition(before) && !AsTransition(c);
}
