/*
 * Collects dragged timeline components into one sub-list per source track and row, then works out
 * where each sub-list lands and places its contents. Components have to be added before a drop is
 * measured, because the earliest start gathered while adding is the origin of every time offset.
 * ComputeOffsets turns a drop point into shifts of track ordinal, row and time, and PlanDrop
 * applies those shifts to each sub-list. The preview and the real drop share that plan and differ
 * only in how strictly they ask for the track flag.
 */
#include "sequencer/CDragSequencerObjectList.h"

#include <algorithm>

#include "editing/NLCompositionEditor.h"
#include "model/NLAttributeFilter.h"
#include "model/NLClip.h"
#include "model/NLComponent.h"
#include "model/NLFilter.h"
#include "model/ModelServices.h"
#include "model/NLLinkRegistry.h"
#include "model/NLNInputFilter.h"
#include "model/NLQTFilter.h"
#include "model/NLSuperTrack.h"
#include "model/NLTrack.h"
#include "model/NLTransition.h"
#include "sequencer/CEditGroupScope.h"

namespace {
constexpr short kObjectDropGroup = 34;
}

// ---- CDragSequencerObject ----

CDragSequencerObject::CDragSequencerObject(NLComponent* component, int32_t length, int16_t kind)
    : component_(component), kind_(int16_t(component->GetType())) {
  // The component's own type wins when it is 1 or 2; with another type it takes the kind passed
  // in, so it counts as whatever its source track holds.
  if (kind_ != 1 && kind_ != 2) kind_ = kind;
  // Length zero matches DropAt, which does not move the position past a transition.
  length_ = IsTransition() ? 0 : length;
}

bool CDragSequencerObject::IsTransition() const {
  return dynamic_cast<NLTransition*>(component_) != nullptr;
}

bool CDragSequencerObject::IsFilterTrackItem() const {
  return dynamic_cast<NLOneInputFilter*>(component_) != nullptr ||
         dynamic_cast<NLQTOneInputFilter*>(component_) != nullptr ||
         dynamic_cast<NLFillerFilter*>(component_) != nullptr;
}

bool CDragSequencerObject::IsTrackItem() const { return !IsFilterTrackItem(); }

// A filler filter counts as a filter track item but yields null here, as a plain clip does.
NLComponent* CDragSequencerObject::GetEffectComponent() const {
  if (IsTransition() || dynamic_cast<NLOneInputFilter*>(component_) != nullptr ||
      dynamic_cast<NLQTOneInputFilter*>(component_) != nullptr)
    return component_;
  return nullptr;
}

void CDragSequencerObject::DropAt(NLCompositionEditor* editor, int32_t track, int32_t row,
                                  int32_t* position, int16_t mode, bool copy, NLLinkRemap* remap,
                                  bool ripple) {
  NLComponent* placed = component_;
  std::unique_ptr<NLComponent> clone;
  if (copy) {
    clone.reset(static_cast<NLComponent*>(component_->Clone()));
    clone->SetEffStartOff(0);
    clone->SetEffEndOff(0);
    // The links are remapped before the copy is placed. Drop passes the same remap for each
    // component, so copies from different sub-lists share one mapping.
    if (remap != nullptr) remap->Relink(component_, clone.get());
    placed = clone.get();
  }
  editor->DropComponent(placed, track, row, *position, mode, false, false, ripple);
  // A placed copy belongs to the composition (or to the drop's undo group).
  if (clone && (clone->GetOwner() != nullptr || editor->IsGroupOpen())) (void)clone.release();
  // Consecutive items land end to end: from position 100, lengths 30 and 20 go to 100 and 130 and
  // leave the position at 150.
  if (!IsTransition()) *position += component_->GetLengthCount();
}

// ---- CDragSequencerObjectList ----

CDragSequencerObjectList::CDragSequencerObjectList(NLNInputFilter* composition)
    : composition_(composition) {}

void CDragSequencerObjectList::AddSequencerObject(int32_t track, int32_t row, int32_t typeOrdinal,
                                                  NLComponent* item,
                                                  std::unique_ptr<NLComponent> /*copy*/) {
  int32_t start = 0, end = 0;
  item->GetExtentInSequence(&start, &end);
  // Without a composition the fallback kind is 0, which is neither video nor sound.
  int16_t kind = composition_ != nullptr ? int16_t(composition_->GetTrackType(track)) : 0;
  AddSequencerObject(track, row, typeOrdinal, start,
                     std::make_unique<CDragSequencerObject>(item, item->GetLengthCount(), kind));
}

void CDragSequencerObjectList::AddSequencerObject(int32_t track, int32_t row, int32_t ordinal,
                                                  int32_t start,
                                                  std::unique_ptr<CDragSequencerObject> object) {
  auto it = std::find_if(lists_.begin(), lists_.end(), [&](const auto& l) {
    return l->GetSourceTrack() == track && l->GetSourceRow() == row;
  });
  CDragClipList* list = nullptr;
  if (it == lists_.end()) {
    // Ordinal and start are fixed by the first object of a track row and are not updated by later
    // ones. Objects of one row must therefore arrive in time order for GetStart to be where the
    // row's span begins.
    lists_.push_back(std::make_unique<CDragClipList>(track, row, ordinal, start));
    list = lists_.back().get();
  } else {
    list = it->get();
  }
  // The field begins at the largest 32-bit value, so the first start added replaces it.
  earliest_ = std::min(earliest_, start);
  // The sub-list owns the object; this list folds its flags in through a
  // second record that owns nothing of its own.
  CDragSequencerObject* raw = object.get();
  list->Add(object.release());
  Add(new CDragSequencerObject(raw->GetComponent(), 0, raw->HasVideo() ? 1 : 2));
  // Read after Add, so that the new object is part of the total.
  largest_ = std::max(largest_, list->GetTotalLength());
}

// Turns copying on and ripple off as a side effect, so a caller that wants other values must call
// SetDropOptions afterwards.
void CDragSequencerObjectList::SetDropMode(int16_t mode, bool ignoreTrackFlag) {
  mode_ = mode;
  ignoreTrackFlag_ = ignoreTrackFlag;
  copy_ = true;
  ripple_ = false;
}

// Counts tracks of one kind from 1. With track kinds 1, 2, 1, 2, ordinal 2 of kind 2 is track 4.
// Zero means there is no such track, which includes ordinals pushed below 1 by an upward drag.
int32_t CDragSequencerObjectList::FindTrackOfKind(uint16_t kind, int32_t ordinal) const {
  if (composition_ == nullptr || ordinal < 1) return 0;
  int32_t seen = 0;
  for (int32_t i = 1; i <= composition_->CountTracks(); ++i)
    if (composition_->GetTrackType(i) == kind && ++seen == ordinal) return i;
  return 0;
}

bool CDragSequencerObjectList::ComputeOffsets(int32_t track, int32_t row, int32_t time,
                                              Offsets* out) const {
  if (composition_ == nullptr || track < 1 || track > composition_->CountTracks()) return false;
  int32_t dropOrdinal = 0;
  uint16_t kind = 0;
  composition_->TracksHaveSameType(track, &dropOrdinal, &kind);
  auto carries = [&](const CDragClipList& l) { return l.HasMediaKind(short(kind)); };
  const CDragClipList* first = nullptr;
  for (const auto& l : lists_)
    if (carries(*l)) {
      first = l.get();
      break;
    }
  // Nothing dragged carries the drop track's kind, for example sound alone over a video track, so
  // there is no sub-list to measure from.
  if (first == nullptr) return false;
  const CDragClipList* reference = first;
  // A drop on an effect row needs a source effect row to measure from. If the first match came
  // from row 0, another row of the same source track is taken; if there is none, the reference
  // stays on row 0 and the row offset is 0.
  if (row != 0 && reference->GetSourceRow() == 0) {
    for (const auto& l : lists_)
      if (l->GetSourceTrack() == first->GetSourceTrack() && l->GetSourceRow() != 0) {
        reference = l.get();
        break;
      }
  }
  out->reference = reference;
  out->kind = kind;
  // Measured in tracks of one kind: from the second video track to the third gives 1, whatever
  // sound tracks lie between.
  out->ordinalOffset = dropOrdinal - first->GetSourceOrdinal();
  out->rowOffset = row != 0 && reference->GetSourceRow() != 0 ? row - reference->GetSourceRow() : 0;
  // One shift for all sub-lists keeps their spacing: with the earliest start at 100 and a drop at
  // 250, each moves by 150.
  out->timeOffset = time - earliest_;
  return true;
}

int32_t CDragSequencerObjectList::GetDropSpan(long track, long row, int32_t time, int32_t* outStart,
                                              int32_t* outLength) const {
  Offsets o;
  if (!ComputeOffsets(int32_t(track), int32_t(row), time, &o)) {
    *outStart = time;
    *outLength = 0;
    return 0;
  }
  *outStart = o.reference->GetStart() - earliest_ + time;
  *outLength = o.reference->GetTotalLength();
  return *outLength;
}

std::vector<SDropTarget> CDragSequencerObjectList::PlanDrop(int32_t track, int32_t row,
                                                            int32_t time, bool preview) const {
  std::vector<SDropTarget> targets;
  Offsets o;
  if (!ComputeOffsets(track, row, time, &o)) return targets;
  for (const auto& l : lists_) {
    // The kind comes from what the sub-list carries, so video and sound dragged together each look
    // for a track of their own kind.
    uint16_t kind = l->HasVideo() ? 1 : 2;
    int32_t ordinal = 0;
    uint16_t sourceKind = 0;
    composition_->TracksHaveSameType(l->GetSourceTrack(), &ordinal, &sourceKind);
    int32_t target = FindTrackOfKind(kind, l->GetSourceOrdinal() + o.ordinalOffset);
    // A sub-list without a target is left out while the others still land, so a drop can be
    // partial.
    if (target == 0) continue;
    NLTrack* t = composition_->GetTrack(target);
    if ((preview || !ignoreTrackFlag_) && (t == nullptr || !t->IsPatched())) continue;
    int32_t targetRow = 0;
    // Row 0 stays row 0. Effect rows shift by the row offset and must exist on the target; a track
    // without a super track has no effect rows, so the sub-list is skipped.
    if (l->GetSourceRow() != 0) {
      targetRow = l->GetSourceRow() + o.rowOffset;
      NLSuperTrack* super = composition_->GetSuperTrack(target);
      int32_t rows = super != nullptr ? super->CountFilterTracks() : 0;
      if (targetRow < 1 || targetRow > rows) continue;
    }
    targets.push_back({l.get(), target, targetRow, l->GetStart() + o.timeOffset});
  }
  return targets;
}

void CDragSequencerObjectList::BuildDropTrackInfos(int32_t track, int32_t row, int32_t time,
                                                   const DropRowGeometry& layout, long /*spare*/,
                                                   DropTrackInfoList* list) const {
  for (const SDropTarget& t : PlanDrop(track, row, time, true))
    AddDropTrackInfo(t.track, t.row, t.start, layout, t.list->GetTotalLength(), list);
}

bool CDragSequencerObjectList::Drop(NLCompositionEditor* editor, int32_t time, int32_t track,
                                    int32_t row) {
  // Planned before the group opens, because opening it empties the undo slot; a drop with no
  // target leaves that slot alone.
  std::vector<SDropTarget> targets = PlanDrop(track, row, time, false);
  if (targets.empty() || editor == nullptr) return false;
  // Closed on every way out, a failure half-way included.
  CEditGroupScope group(editor, kObjectDropGroup);
  std::unique_ptr<NLLinkRemap> remap;
  NLLinkRegistry* registry = nullptr;
  if (auto* doc = editor->GetDocument()) registry = &doc->GetLinkRegistry();
  if (copy_ && registry != nullptr) remap = std::make_unique<NLLinkRemap>(*registry);
  for (const SDropTarget& t : targets) {
    int32_t dropStart = time;
    int32_t position = t.start;
    if (ripple_) {
      // Moving a span later on its own row: removing it closes the gap
      // first, so the drop lands that much earlier.
      for (const auto& source : lists_) {
        if (source->GetSourceTrack() != t.track || source->GetSourceRow() != t.row) continue;
        int32_t s = source->GetStart();
        if (dropStart > s) {
          // The shift is the part of the source span before the drop point. For a span from 100 to
          // 150, a drop at 200 moves back by 50 to 150, and one at 120 moves back by 20 to 100.
          int32_t d =
              dropStart <= s + source->GetTotalLength() ? dropStart - s : source->GetTotalLength();
          dropStart -= d;
          position -= d;
        }
      }
    }
    // The list counts from 1, and the position runs on from item to item, so the order of adding
    // is the order on the track.
    for (long i = 1; i <= t.list->GetCount(); ++i)
      static_cast<CDragSequencerObject*>(t.list->GetAt(i))
          ->DropAt(editor, t.track, t.row, &position, mode_, copy_, remap.get(), ripple_);
    // Each placement is recorded by the editor itself in the open group;
    // recording the range once more would place its length a second time.
  }
  return true;
}
