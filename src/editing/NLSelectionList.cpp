/*
 * Tracks what the user has selected as plain pointers to items it does not own, and turns a
 * selection into undoable deletions or a drag list. The base list edits the array and then calls
 * the virtual OnSelectionChanged, which the timeline selections forward to the sequencer's
 * dependents. The clip selection spreads its items over one owned NLClipList per track row, kept
 * sorted by track and row, and answers most questions by asking those lists. Deletions copy the
 * ranges or times out first, because the selection is emptied before the editor performs the
 * removals, and then post them inside a single undo group. Item and list indices are 1-based, so 0
 * can mean absent.
 */
#include "editing/NLSelectionList.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "base/Assert.h"
#include "editing/EditingServices.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLKeyFrameUndoList.h"
#include "editing/NLSequencer.h"
#include "model/NLClip.h"
#include "model/NLFilter.h"
#include "model/NLLinkRegistry.h"
#include "model/NLNInputFilter.h"
#include "model/NLParameter.h"
#include "model/NLSequence.h"
#include "model/NLTransition.h"
#include "model/ObjectFactory.h"

namespace {

// The undo name of a deleted selection.
constexpr short kUndoDeleteSelection = 12;
// The key-frame group: its tasks become one undo step.
constexpr short kUndoKeyFrames = 22;

// The row is the item's direct owner, and only when that owner is a sequence. A null item, an item
// that is no component, or one nested in something else gives null.
NLSequence* RowOf(const NLOMFObject* item) {
  auto* component = dynamic_cast<const NLComponent*>(item);
  return component ? dynamic_cast<NLSequence*>(component->GetOwner()) : nullptr;
}

// Without a row the answer is 0, which lies before the 1-based positions.
int32_t PositionIn(const NLSequence* row, const NLOMFObject* item) {
  return row ? row->IndexOfComponent(dynamic_cast<const NLComponent*>(item)) : 0;
}

// The sequencer's own editor wins; the current editor stands in when there is no sequencer or it
// has no editor. The result can still be null, hence the asserts in the callers.
NLCompositionEditor* EditorOf(NLSequencer* sequencer) {
  NLCompositionEditor* editor = sequencer ? sequencer->GetEditor() : nullptr;
  return editor ? editor : NLCompositionEditor::GetCurrent();
}

}  // namespace

// ---- NLSelectionList ----

NLOMFObject* NLSelectionList::GetItem(int32_t index) const {
  if (index < 1 || index > int32_t(items_.size())) return nullptr;
  return items_[size_t(index - 1)];
}

int32_t NLSelectionList::IndexOf(const NLOMFObject* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? 0 : int32_t(it - items_.begin()) + 1;
}

// An index one past the end appends: with 3 items, index 4 is valid and 5 is not.
void NLSelectionList::InsertAt(int32_t index, NLOMFObject* item) {
  MQ_ASSERT(index >= 1 && index <= int32_t(items_.size()) + 1);
  items_.insert(items_.begin() + (index - 1), item);
}

void NLSelectionList::EraseAt(int32_t index) {
  MQ_ASSERT(index >= 1 && index <= int32_t(items_.size()));
  items_.erase(items_.begin() + (index - 1));
}

void NLSelectionList::SelectOnly(NLOMFObject* item, bool notify) {
  if (!item) {
    RemoveAll(notify);
    return;
  }
  // An item that is already the whole selection causes no notices, so clicking it again does not
  // make dependents redraw a removal and an addition.
  if (Contains(item) && CountItems() <= 1) return;
  RemoveAll(notify);
  Add(item, notify);
}

void NLSelectionList::Add(NLOMFObject* item, bool notify) {
  if (!item || IndexOf(item) != 0) return;
  InsertAt(int32_t(items_.size()) + 1, item);
  // The hook runs after the array edit, so a dependent that reads the selection from the notice
  // already sees the new item.
  if (notify) OnSelectionChanged(item, true);
}

void NLSelectionList::Remove(NLOMFObject* item, bool notify) {
  int32_t index = IndexOf(item);
  if (index == 0) return;
  EraseAt(index);
  if (notify) OnSelectionChanged(item, false);
}

void NLSelectionList::RemoveAll(bool notify) {
  while (!items_.empty()) Remove(items_.back(), notify);
}

// ---- NLSequencerSelectionList ----

NLSequence* NLSequencerSelectionList::GetSequence() const { return RowOf(GetItem(1)); }

NLCompositionEditor* NLSequencerSelectionList::GetEditor() const { return EditorOf(sequencer_); }

void NLSequencerSelectionList::Add(NLOMFObject* item, bool notify) {
  if (!item || IndexOf(item) != 0) return;
  // The count is asked of the base class by name because NLClipSelectionList overrides CountItems
  // to total its row lists, while GetItem and InsertAt work on this object's own array.
  if (NLSelectionList::CountItems() == 0) {
    NLSelectionList::Add(item, notify);
    return;
  }
  NLSequence* row = GetSequence();
  if (!row) return;  // a run that is not on a row takes nothing more
  // A run never spans two rows, so an item of another row empties it first. The count taken next
  // is then 0 and the item goes in at index 1.
  if (RowOf(item) != row) NLSelectionList::RemoveAll(notify);
  int32_t at = NLSelectionList::CountItems() + 1;
  // Only the first item's position is compared. With a run at positions 4 and 5, an item at 3 goes
  // to the front and one at 6 is appended. Adjacency is not tested here; IsContiguousWith answers
  // that beforehand.
  if (at > 1 && PositionIn(row, item) <= PositionIn(row, GetItem(1))) at = 1;
  InsertAt(at, item);
  if (notify) OnSelectionChanged(item, true);
}

void NLSequencerSelectionList::OnSelectionChanged(NLOMFObject* item, bool) {
  if (sequencer_) sequencer_->NotifyDependents(kNoticeSelectionItem, item);
}

int32_t NLSequencerSelectionList::GetTrack() const {
  NLOMFObject* first = GetItem(1);
  return first ? first->GetTrackIndex() : -1;
}

int32_t NLSequencerSelectionList::GetFilterTrack() const {
  NLOMFObject* first = GetItem(1);
  return first ? first->GetEnclosingFilterTrackIndex() : -1;
}

void NLSequencerSelectionList::GetRange(int32_t* start, int32_t* length) const {
  *start = *length = -1;
  // The range runs from the first item's in point to the last item's out point: items at 100-140
  // and 140-180 give start 100 and length 80. This depends on the array being in sequence order.
  NLOMFObject* first = GetItem(1);
  if (!dynamic_cast<NLComponent*>(first)) return;
  int32_t in = 0, out = 0, lastIn = 0, lastOut = 0;
  first->GetEditPointsInSequence(&in, &out);
  GetItem(NLSelectionList::CountItems())->GetEditPointsInSequence(&lastIn, &lastOut);
  *start = in;
  *length = lastOut - in;
}

bool NLSequencerSelectionList::IsContiguousWith(const NLOMFObject* item) const {
  int32_t count = NLSelectionList::CountItems();
  if (count == 0) return true;
  NLSequence* row = GetSequence();
  if (!row || RowOf(item) != row) return false;
  // With the run at positions 3 to 5, only 2 and 6 qualify. An item already inside the run does
  // not.
  int32_t at = PositionIn(row, item);
  int32_t first = PositionIn(row, GetItem(1));
  int32_t last = PositionIn(row, GetItem(count));
  return at == first - 1 || at == last + 1;
}

bool NLSequencerSelectionList::IsEndItem(const NLOMFObject* item) const {
  int32_t count = NLSelectionList::CountItems();
  return item && count > 0 && (item == GetItem(1) || item == GetItem(count));
}

// The removal is left to the group, which performs its tasks when it closes:
// a removal made at once inside the group would be made a second time then.
void NLSequencerSelectionList::DeleteSelection(bool ripple) {
  if (NLSelectionList::CountItems() == 0) return;
  int32_t start = -1, length = -1;
  GetRange(&start, &length);
  if (start == -1) return;
  // Track, row, sequencer and editor are read into locals now, because the deselection below may
  // destroy this list.
  int32_t track = GetTrack(), row = GetFilterTrack();
  NLSequencer* sequencer = sequencer_;
  NLCompositionEditor* editor = GetEditor();
  MQ_ASSERT(editor);
  // The keyboard is consulted only when the caller did not ask for ripple, so Alt can switch
  // ripple on but not off.
  if (!ripple && sequencer && sequencer->GetKeyboard())
    ripple = sequencer->GetKeyboard()->IsAltKeyDown();
  // A row's list of the sequencer's clip selection goes with the selection:
  // nothing of this object is used from here on.
  if (sequencer) sequencer->DeselectAll(false);
  editor->PostTask(nullptr);
  editor->BeginUndoGroup(kUndoDeleteSelection);
  editor->RemoveRangeOnTrackDeferred(track, row, start, start + length, ripple, true);
  editor->EndUndoGroup();
}

// ---- NLClipSelectionList ----

NLClipSelectionList::~NLClipSelectionList() {
  // The lists are owned through raw pointers, which is why copying the class is disabled. The
  // selected items themselves are left alone.
  for (NLClipList* list : lists_) delete list;
}

NLClipList* NLClipSelectionList::GetList(int32_t index) const {
  if (index < 1 || index > CountLists()) return nullptr;
  return lists_[size_t(index - 1)];
}

NLClipList* NLClipSelectionList::FindList(int32_t track, int32_t row) const {
  for (NLClipList* list : lists_)
    if (list->GetTrack() == track && list->GetFilterTrack() == row) return list;
  return nullptr;
}

// A new list goes before the first one that sorts after it: with lists for (1,0) and (2,0), asking
// for (1,2) inserts between them. The new list is empty, so the caller must fill it or drop it, as
// AddToTrack does.
NLClipList* NLClipSelectionList::GetOrCreateList(int32_t track, int32_t row) {
  if (NLClipList* found = FindList(track, row)) return found;
  auto at = std::find_if(lists_.begin(), lists_.end(), [&](const NLClipList* l) {
    return l->GetTrack() > track || (l->GetTrack() == track && l->GetFilterTrack() > row);
  });
  return *lists_.insert(at, new NLClipList(GetSequencer(), track, row));
}

// The track and row are taken as given and not checked against the item. They must match the
// item's own indices, because IsContiguousWith and IsEndItem find the list through those.
void NLClipSelectionList::AddToTrack(int32_t track, int32_t row, NLOMFObject* item, bool notify) {
  NLClipList* list = GetOrCreateList(track, row);
  list->Add(item, notify);
  // An item the run refused must not leave an empty list behind.
  if (list->CountItems() == 0) {
    lists_.erase(std::find(lists_.begin(), lists_.end(), list));
    delete list;
  }
}

void NLClipSelectionList::RemoveFromTrack(int32_t track, int32_t row, NLOMFObject* item,
                                          bool notify) {
  NLClipList* list = FindList(track, row);
  if (!list) return;
  list->Remove(item, notify);
  // Dropping the emptied list keeps the rule that a stored row has at least one item, on which
  // GetFirstItem relies.
  if (list->CountItems() == 0) {
    lists_.erase(std::find(lists_.begin(), lists_.end(), list));
    delete list;
  }
}

int32_t NLClipSelectionList::CountItems() const {
  int32_t count = 0;
  for (const NLClipList* list : lists_) count += list->CountItems();
  return count;
}

bool NLClipSelectionList::Contains(const NLOMFObject* item) const {
  return std::any_of(lists_.begin(), lists_.end(),
                     [item](const NLClipList* l) { return l->Contains(item); });
}

NLOMFObject* NLClipSelectionList::GetFirstItem() const {
  // Looks only at the front list; an empty list there would hide the items of later rows.
  return lists_.empty() ? nullptr : lists_.front()->GetItem(1);
}

NLOMFObject* NLClipSelectionList::GetFirstItemOnTrack(int32_t track, int32_t row) const {
  NLClipList* list = FindList(track, row);
  return list ? list->GetItem(1) : nullptr;
}

NLOMFObject* NLClipSelectionList::GetLastItemOnTrack(int32_t track, int32_t row) const {
  NLClipList* list = FindList(track, row);
  return list ? list->GetItem(list->CountItems()) : nullptr;
}

bool NLClipSelectionList::GetSelectedPositions(int32_t track, int32_t row, int32_t* first,
                                               int32_t* last) const {
  *first = *last = -1;
  NLClipList* list = FindList(track, row);
  if (!list) return false;
  NLSequencer* sequencer = GetSequencer();
  NLNInputFilter* composition = sequencer ? sequencer->GetComposition() : nullptr;
  // Positions are counted in the composition's sequence for this row. When there is no sequencer,
  // composition or such sequence, the sequence that owns the run's first item is used instead.
  NLSequence* sequence = composition ? composition->GetTrackSequence(track, row) : nullptr;
  if (!sequence) sequence = list->GetSequence();
  *first = PositionIn(sequence, list->GetItem(1));
  *last = PositionIn(sequence, list->GetItem(list->CountItems()));
  return true;
}

void NLClipSelectionList::RemoveAll(bool notify) {
  // By index: the dependents hear of each item while the walk goes on.
  for (size_t i = 0; i < lists_.size(); ++i) lists_[i]->RemoveAll(notify);
  std::vector<NLClipList*> lists;
  // The member is emptied before the lists are destroyed, so lists_ never holds a pointer to a
  // deleted list.
  lists.swap(lists_);
  for (NLClipList* list : lists) delete list;
}

void NLClipSelectionList::GetRange(int32_t* start, int32_t* length) const {
  *start = *length = -1;
  for (const NLClipList* list : lists_) {
    int32_t s = -1, l = -1;
    list->GetRange(&s, &l);
    // A row without a range must not take part, or its -1 would become the earliest start.
    if (s == -1) continue;
    // Start and length are chosen independently and can come from different rows: runs at 100-150
    // and 90-120 give start 90 and length 50.
    if (*start == -1 || s < *start) *start = s;
    if (l > *length) *length = l;
  }
}

bool NLClipSelectionList::IsContiguousWith(const NLOMFObject* item) const {
  auto* object = const_cast<NLOMFObject*>(item);
  NLClipList* list =
      object ? FindList(object->GetTrackIndex(), object->GetEnclosingFilterTrackIndex()) : nullptr;
  // An item whose row has no selection yet may start one there, so it counts as contiguous. A null
  // item also gets true here, but false from IsEndItem.
  return list ? list->IsContiguousWith(item) : true;
}

bool NLClipSelectionList::IsEndItem(const NLOMFObject* item) const {
  auto* object = const_cast<NLOMFObject*>(item);
  NLClipList* list =
      object ? FindList(object->GetTrackIndex(), object->GetEnclosingFilterTrackIndex()) : nullptr;
  return list ? list->IsEndItem(item) : false;
}

// The removals, last row first, go into the group, which clears the
// selection and performs them when it closes.
void NLClipSelectionList::DeleteSelection(bool ripple) {
  if (CountItems() == 0) return;
  struct Removal {
    int32_t track, row, start, end;
  };
  // The removals are kept as plain numbers, so they stay valid once the selection and its lists
  // are gone. Rows (1,0), (1,2), (2,0) are queued as (2,0), (1,2), (1,0).
  std::vector<Removal> removals;
  for (auto it = lists_.rbegin(); it != lists_.rend(); ++it) {
    int32_t start = -1, length = -1;
    (*it)->GetRange(&start, &length);
    if (start != -1)
      removals.push_back({(*it)->GetTrack(), (*it)->GetFilterTrack(), start, start + length});
  }
  NLCompositionEditor* editor = GetEditor();
  MQ_ASSERT(editor);
  editor->PostTask(nullptr);
  editor->BeginUndoGroup(kUndoDeleteSelection);
  for (const Removal& r : removals)
    editor->RemoveRangeOnTrackDeferred(r.track, r.row, r.start, r.end, ripple, true);
  editor->EndUndoGroup();
}

NLComponent* NLClipSelectionList::GetFirstSelectedClip(uint32_t flags) const {
  NLClipSelectionIterator it(*this);
  NLOMFObject* item = nullptr;
  int32_t track = 0;
  while (it.NextClip(&item, &track)) {
    // The flags are bits and combine: 3 passes over both transitions and fillers, and 0 returns
    // the first item on a media row.
    if ((flags & 1) && dynamic_cast<NLTransition*>(item)) continue;
    if ((flags & 2) && dynamic_cast<NLFillerClip*>(item)) continue;
    if ((flags & 4) && dynamic_cast<NLSourceClip*>(item)) continue;
    return dynamic_cast<NLComponent*>(item);
  }
  return nullptr;
}

NLComponent* NLClipSelectionList::GetFirstSelectedFilter(bool includeFiller) const {
  NLClipSelectionIterator it(*this);
  NLOMFObject* item = nullptr;
  int32_t track = 0, row = 0;
  while (it.NextEffect(&item, &track, &row)) {
    if (!includeFiller && dynamic_cast<NLFillerFilter*>(item)) continue;
    return dynamic_cast<NLComponent*>(item);
  }
  return nullptr;
}

// Uses two separate walks: the first rejects the selection if any effect row has an item, the
// second compares the media rows. The returned component is the first item with a source clip,
// while the out parameter gets that source clip, or null on failure.
NLComponent* NLClipSelectionList::GetCommonSourceClip(NLSourceClip** sourceClip) const {
  if (sourceClip) *sourceClip = nullptr;
  NLClipSelectionIterator effects(*this);
  NLOMFObject* item = nullptr;
  int32_t track = 0, row = 0;
  if (effects.NextEffect(&item, &track, &row)) return nullptr;

  NLClipSelectionIterator clips(*this);
  NLComponent* first = nullptr;
  NLSourceClip* firstClip = nullptr;
  std::vector<int32_t> tracks;
  while (clips.NextClip(&item, &track)) {
    auto* component = dynamic_cast<NLComponent*>(item);
    NLSourceClip* clip = component ? GetSourceClip(component) : nullptr;
    // An item without a source clip ends the search unless it is a filler. Fillers are skipped
    // before the track check, so a filler and a clip on the same track still pass.
    if (!clip) {
      if (dynamic_cast<NLFillerClip*>(item)) continue;
      return nullptr;
    }
    if (std::find(tracks.begin(), tracks.end(), track) != tracks.end()) return nullptr;
    tracks.push_back(track);
    if (!first) {
      first = component;
      firstClip = clip;
      continue;
    }
    const omfUID_t& a = firstClip->GetSourceID();
    const omfUID_t& b = clip->GetSourceID();
    // Sources are the same only when all three parts of the ID agree. Each clip is compared with
    // the first one, which is enough because equality carries over.
    if (std::tie(a.prefix, a.major, a.minor) != std::tie(b.prefix, b.major, b.minor))
      return nullptr;
  }
  if (first && sourceClip) *sourceClip = firstClip;
  return first;
}

NLOMFObject* NLClipSelectionList::GetPrimarySelection() const {
  // A clip selected together with its linked audio counts as one primary item, although CountItems
  // is 2 or more. The fallback covers a lone item without a common source, such as an effect.
  if (NLComponent* common = GetCommonSourceClip(nullptr)) return common;
  return CountItems() == 1 ? GetFirstItem() : nullptr;
}

NLFilter* NLClipSelectionList::GetSelectedFilter() const {
  if (CountItems() != 1) return nullptr;
  NLOMFObject* item = GetFirstItem();
  if (dynamic_cast<NLFillerFilter*>(item)) return nullptr;
  return dynamic_cast<NLFilter*>(item);
}

NLTransition* NLClipSelectionList::GetSelectedTransition() const {
  return dynamic_cast<NLTransition*>(GetSelectedFilter());
}

void NLClipSelectionList::MakeDragList(NLSequencerDragList& drag, bool copy) const {
  NLSequencer* sequencer = GetSequencer();
  NLNInputFilter* composition = sequencer ? sequencer->GetComposition() : nullptr;
  NLLinkRegistry* registry = sequencer ? sequencer->GetLinkRegistry() : nullptr;
  std::unique_ptr<NLLinkRemap> remap;
  // One remap serves the whole drag, so copies from different rows can be linked to each other. A
  // drag that does not copy, or has no registry, needs none.
  if (copy && registry) remap = std::make_unique<NLLinkRemap>(*registry);
  for (const NLClipList* list : lists_) {
    int32_t ordinal = 0;
    uint16_t type = 0;
    // The ordinal is asked once per row and stays 0 when there is no composition.
    if (composition) composition->TracksHaveSameType(list->GetTrack(), &ordinal, &type);
    for (int32_t i = 1; i <= list->CountItems(); ++i) {
      auto* item = dynamic_cast<NLComponent*>(list->GetItem(i));
      if (!item) continue;
      std::unique_ptr<NLComponent> clone;
      if (copy) {
        clone.reset(static_cast<NLComponent*>(item->Clone()));
        if (clone && remap) remap->Relink(item, clone.get());
      }
      drag.AddSequencerObject(list->GetTrack(), list->GetFilterTrack(), ordinal, item,
                              std::move(clone));
    }
  }
}

std::unique_ptr<NLClipSelectionList> NLClipSelectionList::Copy() const {
  auto copy = std::make_unique<NLClipSelectionList>(GetSequencer());
  // The lists are copied in their stored order, so the copy is sorted without going through
  // GetOrCreateList. Both selections point at the same items, but each owns its lists.
  for (const NLClipList* list : lists_) copy->lists_.push_back(list->Copy().release());
  return copy;
}

// ---- NLClipSelectionIterator ----

bool NLClipSelectionIterator::NextItem(NLOMFObject** item, int32_t* track, int32_t* row) {
  while (NLClipList* list = selection_.GetList(list_)) {
    // The item index starts at 0 and is raised before use. Rows of 2 and 1 items are visited as
    // (1,1), (1,2), (2,1); after that the list index stays past the end and further calls keep
    // returning false.
    if (++item_ <= list->CountItems()) {
      *item = list->GetItem(item_);
      if (track) *track = list->GetTrack();
      if (row) *row = list->GetFilterTrack();
      return true;
    }
    ++list_;
    item_ = 0;
  }
  return false;
}

// Effect items passed over are still written to the out parameters, so after a false return item
// and track may hold a skipped effect's values. Go by the return value alone.
bool NLClipSelectionIterator::NextClip(NLOMFObject** item, int32_t* track) {
  int32_t row = 0;
  while (NextItem(item, track, &row))
    if (row == 0) return true;
  return false;
}

bool NLClipSelectionIterator::NextEffect(NLOMFObject** item, int32_t* track, int32_t* row) {
  int32_t r = 0;
  while (NextItem(item, track, &r))
    if (r != 0) {
      if (row) *row = r;
      return true;
    }
  return false;
}

// ---- NLKeySelectionList ----

void NLKeySelectionList::RemoveAll(bool notify) {
  // While held, the items and the effect both stay, so the key frames remain paired with the
  // effect they belong to.
  if (sequencer_ && sequencer_->GetHold()) return;
  NLSelectionList::RemoveAll(notify);
  effect_ = nullptr;
}

void NLKeySelectionList::OnSelectionChanged(NLOMFObject* item, bool) {
  if (sequencer_) sequencer_->NotifyDependents(kNoticeSelectionItem, item);
}

// One key-frame group takes the deletions at every time: the user deleted
// one selection, so it is one undo step however many times it held. (The
// editor's DeleteKeyFrames makes a step of its own for each time.)
void NLKeySelectionList::DeleteSelectedKeyFrames() {
  std::vector<int32_t> times;
  while (CountItems() > 0) {
    auto* key = dynamic_cast<NLKeyFrame*>(GetItem(1));
    // Erasing directly avoids the notices and the hold check in RemoveAll, and keeps effect_,
    // which the deletions below still need.
    EraseAt(1);
    // Each time is kept once, since a deletion applies to a time and not to a single key: selected
    // keys at 10, 10 and 25 give two deletions.
    if (key && std::find(times.begin(), times.end(), key->GetTime()) == times.end())
      times.push_back(key->GetTime());
  }
  // The list has already been emptied at this point, even when there is no effect and nothing is
  // deleted.
  if (!effect_ || times.empty()) return;
  NLCompositionEditor* editor = EditorOf(sequencer_);
  MQ_ASSERT(editor);
  editor->PostTask(nullptr);
  editor->BeginUndoGroup(kUndoKeyFrames);
  // The deletions go straight into the group just opened when it is a key-frame list; any other
  // kind of group falls back to the editor's own call for each time.
  auto* group = dynamic_cast<NLKeyFrameUndoList*>(editor->GetOpenGroup());
  for (int32_t time : times) {
    if (group) {
      group->SetSelection(this);
      group->MoveOrDeleteAtTime(kKeyFrameDelete, effect_, time, -1);
    } else {
      editor->DeleteKeyFrames(effect_, time);
    }
  }
  editor->EndUndoGroup();
}
