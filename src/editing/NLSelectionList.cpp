#include "editing/NLSelectionList.h"

#include <algorithm>

#include "base/Assert.h"
#include "editing/NLSequencer.h"
#include "model/NLSequence.h"

NLOMFObject* NLSelectionList::GetItem(int32_t index) const {
  if (index < 1 || index > CountItems()) return nullptr;
  return items_[size_t(index - 1)];
}

int32_t NLSelectionList::IndexOf(const NLOMFObject* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? 0 : int32_t(it - items_.begin()) + 1;
}

void NLSelectionList::InsertAt(int32_t index, NLOMFObject* item) {
  MQ_ASSERT(index >= 1 && index <= CountItems() + 1);
  items_.insert(items_.begin() + (index - 1), item);
}

void NLSelectionList::EraseAt(int32_t index) {
  MQ_ASSERT(index >= 1 && index <= CountItems());
  items_.erase(items_.begin() + (index - 1));
}

void NLSelectionList::SelectOnly(NLOMFObject* item) {
  RemoveAll();
  if (item) Add(item);
}

void NLSelectionList::Add(NLOMFObject* item) {
  if (!item || Contains(item)) return;
  InsertAt(CountItems() + 1, item);
  OnSelectionChanged(item, true);
}

void NLSelectionList::Remove(NLOMFObject* item) {
  int32_t index = IndexOf(item);
  if (index == 0) return;
  EraseAt(index);
  OnSelectionChanged(item, false);
}

void NLSelectionList::RemoveAll() {
  while (CountItems() > 0) Remove(GetItem(CountItems()));
}

namespace {
NLSequence* RowOf(NLOMFObject* item) {
  auto* component = dynamic_cast<NLComponent*>(item);
  return component ? dynamic_cast<NLSequence*>(component->GetOwner()) : nullptr;
}
}  // namespace

NLSequence* NLSequencerSelectionList::GetSequence() const { return RowOf(GetItem(1)); }

void NLSequencerSelectionList::Add(NLOMFObject* item) {
  if (!item || Contains(item)) return;
  NLSequence* row = RowOf(item);
  if (CountItems() > 0 && row != GetSequence()) RemoveAll();
  auto* component = dynamic_cast<NLComponent*>(item);
  int32_t at = CountItems() + 1;
  if (row && CountItems() > 0 &&
      row->IndexOfComponent(component) <
          row->IndexOfComponent(static_cast<NLComponent*>(GetItem(1))))
    at = 1;
  InsertAt(at, item);
  OnSelectionChanged(item, true);
}

void NLSequencerSelectionList::OnSelectionChanged(NLOMFObject* item, bool) {
  if (sequencer_) sequencer_->NotifyDependents(kNoticeSelectionItem, item);
}

NLClipSelectionList::~NLClipSelectionList() {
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

NLClipList* NLClipSelectionList::GetOrCreateList(int32_t track, int32_t row) {
  if (NLClipList* found = FindList(track, row)) return found;
  auto at = std::find_if(lists_.begin(), lists_.end(), [&](const NLClipList* l) {
    return l->GetTrack() > track || (l->GetTrack() == track && l->GetFilterTrack() > row);
  });
  return *lists_.insert(at, new NLClipList(GetSequencer(), track, row));
}

void NLClipSelectionList::AddToTrack(int32_t track, int32_t row, NLOMFObject* item) {
  GetOrCreateList(track, row)->Add(item);
}

void NLClipSelectionList::RemoveFromTrack(int32_t track, int32_t row, NLOMFObject* item) {
  NLClipList* list = FindList(track, row);
  if (!list) return;
  list->Remove(item);
  if (list->CountItems() == 0) {
    lists_.erase(std::find(lists_.begin(), lists_.end(), list));
    delete list;
  }
}

int32_t NLClipSelectionList::CountAllItems() const {
  int32_t count = 0;
  for (const NLClipList* list : lists_) count += list->CountItems();
  return count;
}

bool NLClipSelectionList::IsSelected(const NLOMFObject* item) const {
  return std::any_of(lists_.begin(), lists_.end(),
                     [item](const NLClipList* l) { return l->Contains(item); });
}

void NLClipSelectionList::RemoveAll() {
  while (!lists_.empty()) {
    NLClipList* list = lists_.back();
    lists_.pop_back();
    list->RemoveAll();
    delete list;
  }
}
