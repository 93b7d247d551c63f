/*
 * Keeps an unbroken run of owned components in order and edits it by time. Each child caches its
 * start, the sum of the effective lengths before it, and searches by time rely on those starts, so
 * an edit that changes lengths or membership must bring them up to date with UpdatePositions.
 * FindComponentAtTime turns a time into a component and its 1-based position. Edits are built in
 * layers: SplitAtTime cuts gaps, RemoveComponentsBetween and InsertGapAtTime clear or open room,
 * and PutComponentAtTime fills it. Children changed or removed are reported to the edit recorder
 * when one is set.
 */
#include "model/NLSequence.h"

#include "base/Assert.h"
#include "model/ModelErrors.h"
#include "model/ModelServices.h"
#include "model/NLAttributeFilter.h"
#include "model/NLClip.h"
#include "model/NLFilter.h"
#include "model/NLMediaObject.h"
#include "model/NLTransition.h"
#include "model/ObjectFactory.h"
#include "storage/compat/OMCompat.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

bool IsTransition(const NLComponent* component) {
  return dynamic_cast<const NLTransition*>(component) != nullptr;
}

// Negative effective lengths count as 0 in the running sum, so cached positions never go down
// along the list.
int32_t Positive(int32_t length) { return length > 0 ? length : 0; }

}  // namespace

NLSequence::NLSequence() = default;

NLSequence::NLSequence(NLOMFObject* owner, const EditRate& rate, const char* name)
    : NLComponent(owner, rate, name) {
  // A new sequence starts editable and enabled, with the spare bit cleared whatever the base set.
  SetCompFlags((GetCompFlags() | kSequenceEditable | kSequenceEnabled) & ~kSequenceSpare);
}

NLSequence::NLSequence(const NLSequence& other) : NLComponent(other) {
  for (auto& child : other.components_) {
    // Every child is cloned and owned by the copy, so the two sequences share none; a child that
    // gives no clone is left out.
    std::unique_ptr<NLComponent> copy(static_cast<NLComponent*>(child->Clone()));
    if (!copy) continue;
    copy->SetOwner(this);
    components_.push_back(std::move(copy));
  }
}

NLSequence::~NLSequence() {
  for (auto& child : components_) child.reset();
}

// ---- persistence ----

void NLSequence::Read(NLHeader* context, omfObject_t object) {
  NLComponent::Read(context, object);
  int32_t count = omfsCompatLengthSequence(object);
  // Room for the file's count at once (bounded: the count is the file's word).
  if (count > 0) components_.reserve(components_.size() + size_t(std::min(count, 1 << 16)));
  for (int32_t k = 1; k <= count; ++k) {
    omfObject_t element = nullptr;
    ModelCheck(omfsCompatGetNthSequence(object, k, &element) && element, kErrObjectRead);
    auto child = CreateStoredObject<NLComponent>(context, element, kErrObjectRead);
    // The child is read before it is appended, because the next append takes its position from
    // this one's length.
    ReadStoredChild(*child, context, element);
    AppendComponent(std::move(child));
  }
  // One pass from the front once all children are in; until now each had only the end of the list
  // at the time it was appended.
  UpdatePositions();
}

void NLSequence::Write(omfObject_t file, omfObject_t* object) {
  if (!*object) *object = omfsCompatObjectNew(file, "SEQU");
  WriteSequencePart(file, object);
}

void NLSequence::WriteSequencePart(omfObject_t file, omfObject_t* object) {
  ModelCheck(*object != nullptr, kErrObjectWrite);
  // The components first, then their list in one run: appended between
  // them, each reference would make a piece of the list of its own.
  std::vector<omfObject_t> elements;
  elements.reserve(components_.size());
  for (auto& child : components_) {
    omfObject_t element = nullptr;
    child->Write(file, &element);
    // A child that leaves no object stops the write before the list of references is begun.
    ModelCheck(element != nullptr, kErrObjectWrite);
    elements.push_back(element);
  }
  for (omfObject_t element : elements)
    ModelCheck(omfsCompatAppendSequence(*object, element), kErrObjectWrite);
  NLComponent::Write(file, object);
}

bool NLSequence::Query(long code, NLOMFObject* requester, void* result) {
  auto* child = dynamic_cast<NLComponent*>(requester);
  // Both tests are needed: the owner must be this sequence and the child must really be in its
  // list. Extent and edit point queries answer false otherwise and leave the result untouched.
  bool held = child && child->GetOwner() == this && IndexOfComponent(child) > 0;
  switch (code) {
    case kQueryAttached:
      *static_cast<bool*>(result) = held;
      return true;
    case kQueryExtent:
      if (!held) return false;
      // The result must point to two int32_t values, start then end; the edit point query below
      // fills in and out the same way.
      GetExtent(child, &static_cast<int32_t*>(result)[0], &static_cast<int32_t*>(result)[1]);
      return true;
    case kQueryEditPoints:
      if (!held) return false;
      GetEditPoints(child, &static_cast<int32_t*>(result)[0], &static_cast<int32_t*>(result)[1]);
      return true;
    default:
      return NLComponent::Query(code, requester, result);
  }
}

TimeValue NLSequence::GetLength() const {
  if (components_.empty()) return TimeValue{0, GetEditRate()};
  const NLComponent* last = components_.back().get();
  // Worked out from the last child alone, so it is right only when the cached positions are up to
  // date.
  return TimeValue{last->GetCachedPosition() + Positive(last->GetEffectiveLengthCount()),
                   GetEditRate()};
}

// ---- finding ----

void NLSequence::FindComponentAtTime(const TimeValue& time, NLComponent** component,
                                     TimeValue* localOffset, int32_t* position) {
  int32_t n = CountComponents();
  *position = n;
  *component = nullptr;
  TimeValue t = time;
  // Times before the sequence count as 0 and so find the first component with length.
  if (t.count < 0) t.count = 0;
  if (!EditRatesEqual(&t.rate, &GetEditRate())) ConvertTimeRate(&t, &GetEditRate());
  localOffset->rate = GetEditRate();
  localOffset->count = 0;
  int32_t length = GetLength().count;
  // Past the end there is no component: the position is the count and the offset is the distance
  // from the end. With lengths 10 and 20, time 35 gives null, offset 5, position 2, and time 30
  // gives offset 0. Callers tell the exact end by that 0.
  if (n == 0 || t.count >= length) {
    localOffset->count = t.count - length;
    return;
  }
  // A binary search over the cached starts. With lengths 10 and 20, time 12 lies past the first (0
  // to 10) and is found in the second with offset 2. The end is exclusive, so a component of no
  // length is never found and the search moves on to its right.
  int32_t lo = 1, hi = n;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    int32_t start = 0, end = 0;
    GetExtent(components_[size_t(mid - 1)].get(), &start, &end);
    if (t.count < start) {
      hi = mid - 1;
    } else if (t.count < end) {
      *component = components_[size_t(mid - 1)].get();
      localOffset->count = t.count - start;
      *position = mid;
      return;
    } else {
      lo = mid + 1;
    }
  }
}

NLComponent* NLSequence::GetComponentAtTimeEx(int32_t time, int32_t* localOffset,
                                              int32_t* position) {
  NLComponent* component = nullptr;
  TimeValue local;
  int32_t at = 0;
  FindComponentAtTime(TimeValue{time, GetEditRate()}, &component, &local, &at);
  if (localOffset) *localOffset = local.count;
  if (position) *position = at;
  return component;
}

NLComponent* NLSequence::GetComponentAtTime(int32_t time) {
  return GetComponentAtTimeEx(time, nullptr, nullptr);
}

TimeValue NLSequence::GetComponentPosition(const NLComponent* component) const {
  return TimeValue{GetComponentPositionInRate(component), GetEditRate()};
}

int32_t NLSequence::GetComponentPositionInRate(const NLComponent* component) const {
  // A null component sits at 0. The position is the cached one, not worked out afresh.
  return component ? component->GetCachedPosition() : 0;
}

void NLSequence::GetExtent(const NLComponent* component, int32_t* start, int32_t* end) const {
  *start = GetComponentPositionInRate(component);
  *end = *start + component->GetEffectiveLengthCount();
}

// A transition has a single edit point, its cut, returned as both in and out; FindEditPoint knows
// it by that. Other components take their effective offsets back out of the extent: start 105 with
// a start offset of 5 gives an in point of 100.
void NLSequence::GetEditPoints(const NLComponent* component, int32_t* in, int32_t* out) const {
  int32_t start = 0, end = 0;
  GetExtent(component, &start, &end);
  if (auto* transition = dynamic_cast<const NLTransition*>(component)) {
    *in = *out = start + transition->GetCutPoint();
    return;
  }
  *in = start - component->GetEffStartOff();
  *out = end - component->GetEffEndOff();
}

bool NLSequence::PrepareEditRange(int32_t time, int32_t start, int32_t length, int32_t, int32_t,
                                  int32_t* outStart, int32_t* outLength) {
  *outStart = *outLength = -1;
  int32_t local = 0;
  NLComponent* child = GetComponentAtTimeEx(time, &local, nullptr);
  // Past the end the range keeps its length, and a start that falls inside a sequence with
  // components moves to its end.
  if (!child) {
    int32_t sequenceLength = GetLength().count;
    *outStart = CountComponents() > 0 && start < sequenceLength ? sequenceLength : start;
    *outLength = length;
    return true;
  }
  // A component that is not a gap offers only its own start, as an empty range. Inside one the
  // answer is false and both results stay -1.
  if (!IsGap(child)) {
    if (local != 0) return false;
    *outStart = time;
    *outLength = 0;
    return true;
  }
  int32_t gapStart = time - local;
  int32_t g = child->GetEffectiveLengthCount();
  // A range that fits is slid to lie wholly inside the gap: for a gap from 100 to 150, length 20
  // and start 140 give 130. A longer one takes the whole gap.
  if (length >= g) {
    *outStart = gapStart;
    *outLength = g;
  } else {
    *outLength = length;
    *outStart = std::clamp(start, gapStart, gapStart + g - length);
  }
  return true;
}

int32_t NLSequence::VisitPrevious(const NLComponent* component) const {
  NLComponent* previous = GetPreviousComponent(component);
  return previous && IsGap(previous) ? previous->GetLengthCount() : 0;
}

// Three answers: -1 for no next component, 0 for one that is not a gap, else the gap's length.
// VisitPrevious gives 0 for the first two alike.
int32_t NLSequence::VisitNext(const NLComponent* component) const {
  NLComponent* next = GetNextComponent(component);
  if (!next) return -1;
  return IsGap(next) ? next->GetLengthCount() : 0;
}

// ---- the list ----

NLComponent* NLSequence::GetNthComponent(int32_t n) const {
  // Positions are 1-based; anything outside 1 to the count gives null, so callers may step past
  // either end.
  return n >= 1 && n <= CountComponents() ? components_[size_t(n - 1)].get() : nullptr;
}

int32_t NLSequence::IndexOfComponent(const NLComponent* component) const {
  if (!component) return 0;
  // Children lie in the order of their cached positions, so a child of this
  // sequence is first looked for where its position says (every query a
  // child makes of its sequence asks this); a position not brought up to
  // date yet falls back to the walk.
  if (component->GetOwner() == this) {
    const int32_t at = component->GetCachedPosition();
    auto it = std::lower_bound(
        components_.begin(), components_.end(), at,
        [](const std::unique_ptr<NLComponent>& c, int32_t p) { return c->GetCachedPosition() < p; });
    // Components of no length share a start with their neighbour, so every child at this position
    // is compared.
    for (; it != components_.end() && (*it)->GetCachedPosition() == at; ++it)
      if (it->get() == component) return int32_t(it - components_.begin() + 1);
  }
  // The walk needs no positions, so it also works in the middle of an edit. The result is 1-based,
  // and 0 means not in this sequence.
  for (size_t i = 0; i < components_.size(); ++i)
    if (components_[i].get() == component) return int32_t(i + 1);
  return 0;
}

NLComponent* NLSequence::GetPreviousComponent(const NLComponent* component) const {
  int32_t at = IndexOfComponent(component);
  return at > 1 ? GetNthComponent(at - 1) : nullptr;
}

NLComponent* NLSequence::GetNextComponent(const NLComponent* component) const {
  int32_t at = IndexOfComponent(component);
  return at > 0 ? GetNthComponent(at + 1) : nullptr;
}

NLComponent* NLSequence::GetPreviousClip(const NLComponent* component) const {
  // Only transitions are skipped, so a gap counts as a clip here. A component not in the list
  // starts the loop at -1 and gives null.
  for (int32_t at = IndexOfComponent(component) - 1; at >= 1; --at)
    if (!IsTransition(GetNthComponent(at))) return GetNthComponent(at);
  return nullptr;
}

NLComponent* NLSequence::GetNextClip(const NLComponent* component) const {
  int32_t at = IndexOfComponent(component);
  // Without this test an unknown component would go on to position 1 and give the first clip.
  if (at == 0) return nullptr;
  for (++at; at <= CountComponents(); ++at)
    if (!IsTransition(GetNthComponent(at))) return GetNthComponent(at);
  return nullptr;
}

void NLSequence::AdoptComponents() {
  for (auto& child : components_) child->SetOwner(this);
  UpdatePositions();
}

// Everything before the 1-based n must already be right, as the first new position is built on its
// predecessor. Lengths 10, -2 and 5 give positions 0, 10 and 10.
void NLSequence::UpdatePositionsFrom(int32_t n) {
  size_t at = size_t(std::clamp(n, 1, CountComponents() + 1) - 1);
  int32_t position = 0;
  if (at > 0) {
    const NLComponent* before = components_[at - 1].get();
    position = before->GetCachedPosition() + Positive(before->GetEffectiveLengthCount());
  }
  for (; at < components_.size(); ++at) {
    components_[at]->SetCachedPosition(position);
    position += Positive(components_[at]->GetEffectiveLengthCount());
  }
}

NLComponent* NLSequence::InsertAtIndex(std::unique_ptr<NLComponent> component, size_t index) {
  MQ_ASSERT(component && index <= components_.size());
  // Converted to the sequence's rate first, since its length is added to the others as a plain
  // count.
  component->ChangeEditRate(GetEditRate());
  component->SetOwner(this);
  NLComponent* raw = component.get();
  bool atEnd = index == components_.size();
  // Taken before the insert; afterwards GetLength would measure from the new component, whose
  // position is not set yet.
  int32_t end = GetLength().count;
  components_.insert(components_.begin() + ptrdiff_t(index), std::move(component));
  // An append moves no other child, so only the new one gets a position; any other insert
  // renumbers the whole list.
  if (atEnd)
    raw->SetCachedPosition(end);
  else
    UpdatePositions();
  return raw;
}

NLComponent* NLSequence::AppendComponent(std::unique_ptr<NLComponent> component) {
  return InsertAtIndex(std::move(component), components_.size());
}

NLComponent* NLSequence::InsertComponentAfter(std::unique_ptr<NLComponent> component,
                                              const NLComponent* after) {
  int32_t at = IndexOfComponent(after);
  // The 1-based position of a component is also the 0-based slot behind it: after the third means
  // index 3. An unknown component means the end of the list.
  return InsertAtIndex(std::move(component), at > 0 ? size_t(at) : components_.size());
}

NLComponent* NLSequence::InsertComponentAt(std::unique_ptr<NLComponent> component,
                                           int32_t position) {
  position = std::clamp(position, 1, CountComponents() + 1);
  return InsertAtIndex(std::move(component), size_t(position - 1));
}

NLComponent* NLSequence::InsertComponentBefore(std::unique_ptr<NLComponent> component,
                                               const NLComponent* before) {
  int32_t at = IndexOfComponent(before);
  return InsertComponentAt(std::move(component), at > 0 ? at : CountComponents() + 1);
}

// Ownership passes to the caller and the owner link is cut. The positions of the later children
// are not renewed here; the caller does that once its edit is complete.
std::unique_ptr<NLComponent> NLSequence::RemoveComponent(NLComponent* component) {
  int32_t at = IndexOfComponent(component);
  if (at == 0) return nullptr;
  std::unique_ptr<NLComponent> removed = std::move(components_[size_t(at - 1)]);
  components_.erase(components_.begin() + (at - 1));
  removed->SetOwner(nullptr);
  NoteAffected(removed.get());
  return removed;
}

// The recorder takes over the removed component. Without one it is destroyed here, so a caller
// must not use the pointer afterwards.
void NLSequence::DiscardComponent(NLComponent* component) {
  std::unique_ptr<NLComponent> removed = RemoveComponent(component);
  if (removed && editRecorder_) editRecorder_->NoteRemovedComponent(std::move(removed));
}

// For components that never got into the list: the recorder takes them as it takes discarded ones,
// and without a recorder they are destroyed.
void NLSequence::KeepUnplaced(std::unique_ptr<NLComponent> component) {
  if (component && editRecorder_) editRecorder_->NoteRemovedComponent(std::move(component));
}

void NLSequence::NoteAffected(NLComponent* component) {
  if (editRecorder_ && component) editRecorder_->NoteAffectedComponent(component);
}

bool PlaysBackwards(const NLComponent* component) {
  const auto* filter = dynamic_cast<const NLAttributeFilter*>(component);
  // A frozen clip does not count, whatever the sign of its rate.
  return filter != nullptr && filter->GetPlayRate() < 0 && !filter->IsFrozen();
}

void NLSequence::SetSourceRange(NLComponent* component, int32_t in, int32_t out) {
  const int32_t start = component->GetStart();
  // Turns the wanted range into the movement of each edge. From start 10 and length 20, the range
  // 12 to 25 gives an in change of 2 and an out change of -5.
  AdjustInOut(component, in - start, out - (start + component->GetLengthCount()));
}

void NLSequence::AdjustInOut(NLComponent* component, int32_t dIn, int32_t dOut) {
  NoteAffected(component);
  // The edges are the row's: a clip played backwards shows its media's
  // last frame first, so its out edge moves where its media start.
  component->SetStart(component->GetStart() + (PlaysBackwards(component) ? -dOut : dIn));
  // The callers renew the positions; a length change alone leaves the later children's starts as
  // they were.
  component->SetLengthCount(component->GetLengthCount() + dOut - dIn);
}

// ---- edits ----

void NLSequence::SplitAtTime(int32_t time, NLLinkRemap* remap) {
  int32_t local = 0;
  NLComponent* gap = GetComponentAtTimeEx(time, &local, nullptr);
  // Only gaps are split. At a component's start there is already a boundary, and other components
  // are left whole.
  if (!gap || local == 0 || !IsGap(gap)) return;
  // A gap of 30 split at 12, with no end offset, leaves a piece of 18 for the new gap and shortens
  // the old one to 12.
  int32_t tail = gap->GetEffectiveLengthCount() - local - gap->GetEffEndOff();
  std::unique_ptr<NLComponent> piece = MakeGapObject(tail);
  if (!piece) return;
  // Done while the old gap still has its full length, before either piece is changed.
  if (remap) remap->Relink(gap, piece.get());
  AdjustInOut(gap, 0, -tail);
  InsertComponentAfter(std::move(piece), gap);
  UpdatePositions();
}

void NLSequence::RemoveComponentsBetween(int32_t time1, int32_t time2) {
  int32_t first = 0, last = 0;
  if (components_.empty() || !GetComponentAtTimeEx(time1, nullptr, &first)) return;
  int32_t local = 0, at = 0;
  if (!GetComponentAtTimeEx(time2, &local, &at))
    last = CountComponents();
  else
    last = local == 0 ? at - 1 : at;
  // From back to front, so that the positions still to be visited do not shift.
  for (int32_t k = last; k >= first; --k) DiscardComponent(GetNthComponent(k));
  UpdatePositions();
}

void NLSequence::RemoveRange(int32_t from, int32_t to, bool ripple, NLLinkRemap* remap) {
  SplitAtTime(from, remap);
  SplitAtTime(to, remap);
  RemoveComponentsBetween(from, to);
  // The gap holds later components at their old times. When the range reached the end nothing is
  // left at from, InsertGapAtTime adds nothing, and the sequence becomes shorter.
  if (!ripple) InsertGapAtTime(from, to - from, remap);
}

void NLSequence::InsertGapAtTime(int32_t time, int32_t length, NLLinkRemap* remap) {
  if (length <= 0) return;
  SplitAtTime(time, remap);
  UpdatePositions();
  int32_t at = 0;
  NLComponent* found = GetComponentAtTimeEx(time, nullptr, &at);
  // Past the end there is nothing to push to the right, so no gap is made.
  if (!found) return;
  NLComponent* previous = GetPreviousComponent(found);
  // A gap on either side of the time is lengthened in preference to making another beside it.
  if (IsGap(found)) {
    AdjustInOut(found, 0, length);
  } else if (previous && IsGap(previous)) {
    AdjustInOut(previous, 0, length);
  } else if (std::unique_ptr<NLComponent> gap = MakeGapObject(length)) {
    InsertComponentAt(std::move(gap), at);
  }
  UpdatePositions();
}

void NLSequence::PutComponentAtTime(std::unique_ptr<NLComponent> component, int32_t time,
                                    int32_t length) {
  int32_t local = 0, at = 0;
  NLComponent* found = GetComponentAtTimeEx(time, &local, &at);
  int32_t n = CountComponents();
  if (!found) {
    // In an empty sequence the whole time is the lead; otherwise it is the distance past the end.
    // A sequence of 30 asked for time 35 gets a gap of 5 first.
    int32_t lead = n == 0 ? time : local;
    if (lead > 0) {
      if (std::unique_ptr<NLComponent> gap = MakeGapObject(lead))
        InsertComponentAt(std::move(gap), n + 1);
    }
    InsertComponentAt(std::move(component), CountComponents() + 1);
  } else if (IsGap(found)) {
    int32_t g = found->GetEffectiveLengthCount();
    // The component is at least as long as the gap and takes its place. Inserted first, it gets
    // the gap's position in the list; then the gap goes.
    if (length >= g) {
      InsertComponentAt(std::move(component), at);
      DiscardComponent(found);
    } else if (local == 0) {
      InsertComponentAt(std::move(component), at);
      // The gap gives up what the component takes, so everything behind it keeps its time.
      AdjustInOut(found, 0, -length);
    } else if (local + length >= g) {
      // The editor opens a gap of the exact length first, so this is not
      // reached by its edits; kept as the sequence has always done it.
      InsertComponentAfter(std::move(component), found);
      // For a gap of 15 entered at 10 with a length of 5, the gap shrinks to 10 and the component
      // follows it at 10.
      AdjustInOut(found, 0, -length);
    } else {
      // The gap is cut in two around the component: 50 long, entered at 20 with a length of 10, it
      // becomes a gap of 20, the component and a new gap of 20.
      AdjustInOut(found, 0, local - g);
      NLComponent* placed = InsertComponentAfter(std::move(component), found);
      if (std::unique_ptr<NLComponent> rest = MakeGapObject(g - local - length))
        InsertComponentAfter(std::move(rest), placed);
    }
  } else {
    // Goes in front of the component found, even for a time inside it, and pushes it to the right.
    InsertComponentAt(std::move(component), at);
  }
  UpdatePositions();
}

int16_t NLSequence::InsertOrOverwrite(int16_t mode, std::unique_ptr<NLComponent> component,
                                      int32_t* start, int32_t* end, NLLinkRemap* remap) {
  SplitAtTime(*start, remap);
  // Mode 2 clears the range first. Overwriting 10 to 20 pulls later components back by 10, and the
  // gap opened next pushes them out by 10 again; in other modes only the push remains.
  if (mode == 2 && *end >= *start) {
    SplitAtTime(*end, remap);
    RemoveComponentsBetween(*start, *end);
  }
  InsertGapAtTime(*start, *end - *start, remap);
  PutComponentAtTime(std::move(component), *start, *end - *start);
  UpdatePositions();
  return 0;
}

void NLSequence::PlaceComponents(int16_t mode, std::vector<std::unique_ptr<NLComponent>> list,
                                 int32_t start, int32_t end, NLLinkRemap* remap) {
  SplitAtTime(start, remap);
  if (mode == 2 && end >= start) {
    SplitAtTime(end, remap);
    RemoveComponentsBetween(start, end);
  }
  InsertGapAtTime(start, end - start, remap);
  // Lengths of every item in list order, taken before the items move.
  std::vector<int32_t> lengths;
  // An item moved into the sequence leaves a null in the list, so its length could not be asked
  // for later. Every item must be non-null on entry.
  for (auto& item : list) lengths.push_back(item->GetLengthCount());
  int32_t time = start;
  try {
    for (size_t i = 0; i < list.size(); ++i) {
      // Transitions wait for the second pass, when the clips they lie between are in place.
      if (IsTransition(list[i].get())) continue;
      PutComponentAtTime(std::move(list[i]), time, lengths[i]);
      time += lengths[i];
      UpdatePositions();
    }
    time = start;
    // Items still non-null are the transitions. A clip of 30, a transition and a clip of 40 from
    // 100 put the clips at 100 and 130, and the transition at 130, in front of the second clip.
    // Only clips advance the time.
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i])
        PutComponentAtTime(std::move(list[i]), time, 0);
      else
        time += lengths[i];
    }
  } catch (...) {
    // The ones not placed yet go where the one that failed went.
    for (auto& item : list) KeepUnplaced(std::move(item));
    throw;
  }
  UpdatePositions();
}

bool NLSequence::HasUnlimitedMedia(NLComponent* component) {
  if (dynamic_cast<NLFillerClip*>(component) || dynamic_cast<NLFillerFilter*>(component))
    return true;
  auto* media = dynamic_cast<NLMediaObject*>(component);
  return media && media->HasMediaStatus(7);
}

// Limits for moving a component's end: a is how far it can shorten, b how much media is left
// behind it. Media 0 to 100 used from 20 for 50 gives 50 and 30.
void NLSequence::GetTrimLimitAtHead(NLComponent* component, int32_t* a, int32_t* b) {
  *a = component->GetLengthCount();
  if (HasUnlimitedMedia(component))
    *b = kUnlimitedMedia;
  else
    *b = component->GetPhysStart() + component->GetPhysLength() -
         (component->GetStart() + component->GetLengthCount());
}

// The counterpart for a component's start: a is the media lying before it, b how far it can
// shorten. Media from 0 used from 20 for 50 gives 20 and 50.
void NLSequence::GetTrimLimitAtTail(NLComponent* component, int32_t* a, int32_t* b) {
  *b = component->GetLengthCount();
  if (HasUnlimitedMedia(component))
    *a = kUnlimitedMedia;
  else
    *a = component->GetStart() - component->GetPhysStart();
}

void NLSequence::GetEditAtTime(int32_t* time, NLComponent** outgoing, int32_t* outA, int32_t* outB,
                               NLComponent** incoming, int32_t* inA, int32_t* inB) {
  *outgoing = *incoming = nullptr;
  *outA = *outB = *inA = *inB = 0;
  int32_t local = 0;
  NLComponent* c = GetComponentAtTimeEx(*time, &local, nullptr);
  if (!c) {
    NLComponent* last = GetLastComponent();
    // Only the exact end of the sequence is an edit, and it has no incoming side. A closing
    // transition counts only when nothing of it follows the cut; its outgoing clip is then the one
    // to trim.
    if (local == 0 && last) {
      auto* transition = dynamic_cast<NLTransition*>(last);
      *outgoing = transition && transition->GetLengthAfterCut() == 0 ? transition->GetOutgoingClip()
                  : transition                                       ? nullptr
                                                                     : last;
    }
  } else if (auto* transition = dynamic_cast<NLTransition*>(c)) {
    // Within a transition only the cut is an edit: for one from 100 to 110 with cut point 5 that
    // is 105.
    if (local == transition->GetCutPoint()) {
      *outgoing = transition->GetOutgoingClip();
      *incoming = transition->GetIncomingClip();
    }
  } else if (local == 0) {
    NLComponent* p = GetPreviousComponent(c);
    auto* pt = dynamic_cast<NLTransition*>(p);
    if (!p) {
      *incoming = c;
    } else if (!pt) {
      *outgoing = p;
      *incoming = c;
    } else if (pt->GetLengthAfterCut() == 0) {
      *outgoing = pt->GetOutgoingClip();
      *incoming = c;
    }
  }
  if (*outgoing) GetTrimLimitAtHead(*outgoing, outA, outB);
  // With no incoming side its limits are -1, while those of a missing outgoing side stay 0.
  if (*incoming)
    GetTrimLimitAtTail(*incoming, inA, inB);
  else
    *inA = *inB = -1;
}

void NLSequence::GetEditNeighbours(int32_t* time, NLComponent** outgoing, NLComponent** incoming) {
  int32_t a, b, c, d;
  GetEditAtTime(time, outgoing, &a, &b, incoming, &c, &d);
}

void NLSequence::GetEditNeighboursEx(int32_t* time, int32_t* outA, int32_t* outB, int32_t* inA,
                                     int32_t* inB) {
  NLComponent *o, *i;
  GetEditAtTime(time, &o, outA, outB, &i, inA, inB);
}

void NLSequence::TrimAtEdit(int32_t* time, int32_t* d1p, int32_t* d2p) {
  NLComponent *o = nullptr, *in = nullptr;
  GetEditNeighbours(time, &o, &in);
  // A side with no component cannot move, and the caller sees that through its zeroed amount.
  if (!o) *d1p = 0;
  if (!in) *d2p = 0;
  int32_t d1 = *d1p, d2 = *d2p;
  if (d1 == 0 && d2 == 0) return;
  bool oSurvives = o != nullptr, inSurvives = in != nullptr;
  int32_t oIn = 0, oOut = 0, iIn = 0, iOut = 0;
  if (d1 != 0 && o) {
    int32_t e = o->GetEffectiveLengthCount();
    // The trim reaches past the effective length, so the following transition is given up and its
    // part before the cut counts as usable length; the preceding one follows if that is not
    // enough. With 20 effective and a cut point of 5, a trim of -22 costs the transition but
    // leaves the clip.
    if (d1 < 0 && std::abs(d1) >= e) {
      if (auto* after = dynamic_cast<NLTransition*>(GetNextComponent(o))) {
        e += after->GetCutPoint();
        DiscardComponent(after);
      }
      if (std::abs(d1) >= e) {
        if (auto* before = dynamic_cast<NLTransition*>(GetPreviousComponent(o))) {
          e += before->GetLengthAfterCut();
          DiscardComponent(before);
        }
      }
    }
    if (d1 >= 0 || std::abs(d1) < e) {
      oIn = o->GetStart();
      oOut = o->GetStart() + o->GetLengthCount() + d1;
    } else {
      // Nothing of the clip would be left. The caller gets back the amount really removed, which
      // may be less than asked for.
      DiscardComponent(o);
      oSurvives = false;
      *d1p = -e;
    }
  }
  if (d2 != 0 && in) {
    int32_t e = in->GetEffectiveLengthCount();
    // The same for the incoming clip in mirror order: the transition before it goes first, then
    // the one behind it.
    if (d2 > 0 && d2 >= e) {
      if (auto* before = dynamic_cast<NLTransition*>(GetPreviousComponent(in))) {
        e += before->GetLengthAfterCut();
        DiscardComponent(before);
      }
      if (d2 >= e) {
        if (auto* after = dynamic_cast<NLTransition*>(GetNextComponent(in))) {
          e += after->GetCutPoint();
          DiscardComponent(after);
        }
      }
    }
    if (d2 < 0 || d2 < e) {
      // Media without limits has no earlier frames to uncover, so the start stays and the end
      // grows: 0 to 50 with a change of -10 becomes 0 to 60.
      if (HasUnlimitedMedia(in) && d2 < 0) {
        iIn = in->GetStart();
        iOut = in->GetStart() + in->GetLengthCount() - d2;
      } else {
        iIn = in->GetStart() + d2;
        iOut = in->GetStart() + in->GetLengthCount();
      }
    } else {
      DiscardComponent(in);
      inSurvives = false;
      *d2p = e;
    }
  }
  // Applied last and only to survivors, as a discarded component may already be destroyed.
  if (oSurvives && d1 != 0) SetSourceRange(o, oIn, oOut);
  if (inSurvives && d2 != 0) SetSourceRange(in, iIn, iOut);
  UpdatePositions();
}

void NLSequence::TrimAtEditNoRipple(int32_t time, int32_t d1, int32_t d2) {
  NLComponent *o = nullptr, *in = nullptr;
  int32_t at = time;
  GetEditNeighbours(&at, &o, &in);
  // One side is trimmed per call: with an outgoing change and clip, the incoming change is not
  // looked at.
  if (d1 != 0 && o) {
    SetSourceRange(o, o->GetStart(), o->GetStart() + o->GetLengthCount() + d1);
    if (d1 < 0) {
      // The gap is placed by time, so the shortened clip's new end must be known first. At 100
      // with a change of -8, the gap runs from 92 to 100 and the rest stays put.
      UpdatePositions();
      InsertGapAtTime(time + d1, -d1, nullptr);
      // For a filler the gap may have been made by lengthening a neighbouring gap; the split makes
      // sure an edit remains at the new place.
      if (dynamic_cast<NLFillerClip*>(o)) SplitAtTime(time + d1, nullptr);
    } else if (NLComponent* next = GetNextClip(o)) {
      int32_t s = 0, e = 0;
      GetExtent(next, &s, &e);
      NLComponent* between = GetNextComponent(o);
      // The next clip pays for the growth from its start. When all its visible extent is used, the
      // transition between them goes too, and when its whole length is used, the clip itself goes.
      if (d1 == e - s && between != next) DiscardComponent(between);
      if (d1 == next->GetLengthCount())
        DiscardComponent(next);
      else
        SetSourceRange(next, next->GetStart() + d1, next->GetStart() + next->GetLengthCount());
    }
  } else if (d2 != 0 && in) {
    SetSourceRange(in, in->GetStart() + d2, in->GetStart() + in->GetLengthCount());
    NLComponent* previous = GetPreviousClip(in);
    if (d2 > 0) {
      UpdatePositions();
      bool inIsFiller = dynamic_cast<NLFillerClip*>(in) != nullptr;
      // A filler is not given its gap by time: InsertGapAtTime could find the filler itself and
      // lengthen it again, undoing the trim. The filler before it grows instead, or a new gap goes
      // in front.
      if (!inIsFiller) {
        InsertGapAtTime(time, d2, nullptr);
      } else if (dynamic_cast<NLFillerClip*>(previous)) {
        SetSourceRange(previous, previous->GetStart(),
                       previous->GetStart() + previous->GetLengthCount() + d2);
      } else if (std::unique_ptr<NLComponent> gap = MakeGapObject(d2)) {
        InsertComponentAt(std::move(gap), IndexOfComponent(in));
      }
    } else if (previous) {
      int32_t s = 0, e = 0;
      GetExtent(previous, &s, &e);
      NLComponent* between = GetPreviousComponent(in);
      if (-d2 == e - s && between != previous) DiscardComponent(between);
      if (previous->GetLengthCount() + d2 == 0)
        DiscardComponent(previous);
      else
        SetSourceRange(previous, previous->GetStart(),
                       previous->GetStart() + previous->GetLengthCount() + d2);
    }
  }
  UpdatePositions();
}

// Looks for the nearest edit to the right or left and answers -1 when there is none. The nominal
// option uses the points of GetEditPoints, so an edit under a transition is its cut; otherwise the
// starts and ends of the components count.
int32_t NLSequence::FindEditPoint(int32_t time, uint32_t options) {
  if ((options & kEditNeedEditable) && !IsEditable()) return -1;
  if ((options & kEditNeedEnabled) && !IsEnabled()) return -1;
  bool include = options & kEditIncludeTime;
  bool nominal = options & kEditNominalPoints;
  int32_t local = 0, n = 0;
  NLComponent* c = GetComponentAtTimeEx(time, &local, &n);
  auto end = [&](NLComponent* x) {
    int32_t s = 0, e = 0;
    GetExtent(x, &s, &e);
    return s + Positive(x->GetEffectiveLengthCount());
  };
  if (options & kEditForward) {
    if (!c) return -1;
    if (!nominal) {
      if (include && local == 0) return time;
      NLComponent* next = GetNthComponent(n + 1);
      return next ? next->GetCachedPosition() : end(c);
    }
    int32_t in = 0, out = 0;
    GetEditPoints(c, &in, &out);
    if (include && time == in) return in;
    if (time < out) return out;
    // Without the include option, a time already on the out point moves on to the next
    // component's.
    if (time == out && include) return out;
    NLComponent* next = GetNthComponent(n + 1);
    if (!next) return -1;
    GetEditPoints(next, &in, &out);
    return out;
  }
  // Backwards from past the end: the nominal search starts from the last component. The plain one
  // gives the sequence's end, or the last component's start when the time is already at the end.
  if (!c) {
    if (nominal && CountComponents() > 0) {
      c = GetLastComponent();
      n = CountComponents();
    } else {
      if (include && local == 0) return time;
      if (CountComponents() == 0) return time > GetStart() ? GetStart() : -1;
      if (local == 0) return GetLastComponent()->GetCachedPosition();
      return end(GetLastComponent());
    }
  }
  if (!nominal) {
    if (include && local == 0) return time;
    if (local != 0) return c->GetCachedPosition();
    NLComponent* previous = GetNthComponent(n - 1);
    return previous ? previous->GetCachedPosition() : -1;
  }
  int32_t in = 0, out = 0;
  GetEditPoints(c, &in, &out);
  if (time > out) return out;
  if (time > in) return in;
  if (time == in && include) return in;
  NLComponent* previous = GetNthComponent(n - 1);
  if (!previous) return -1;
  GetEditPoints(previous, &in, &out);
  // Equal points mean a transition. Its cut is an edit the search is leaving, so the component
  // before it is asked.
  if (in == out) {
    previous = GetNthComponent(n - 2);
    if (!previous) return -1;
    GetEditPoints(previous, &in, &out);
  }
  return in;
}

int32_t NLSequence::ClassifyAtTime(int32_t time) {
  NLComponent* c = GetComponentAtTime(time);
  if (!c) return 0;
  // A gap may be a filter object as well, so it is kept from answering with a filter type.
  if (auto* filter = dynamic_cast<NLFilter*>(c); filter && !IsGap(c))
    return filter->GetFilterType();
  if (dynamic_cast<NLPictClip*>(c)) return 2;
  NLSourceClip* clip = dynamic_cast<NLSourceClip*>(c);
  if (auto* attribute = dynamic_cast<NLAttributeFilter*>(c)) {
    // A frozen clip is classed with still pictures; otherwise the attribute filter is judged by
    // the source clip it plays.
    if (attribute->IsFrozen()) return 2;
    clip = attribute->GetSourceClipInput();
  } else if (!clip) {
    return 0;
  }
  if (!clip || clip->IsAudioOnly() || clip->IsKind4()) return 0;
  return 1;
}
