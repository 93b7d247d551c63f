/*
 * Stores items as raw bytes in a movable memory block, with a count and a capacity that grows and
 * shrinks by the block size. An insertion opens a gap, fills it, adjusts the registered iterators
 * and then tells the dependents; a deletion closes the gap, may give memory back and reports in
 * the same order. Iterators hang in a linked list headed by the array, so either side can end the
 * connection. The pointer array builds on this by passing the address of a pointer as the item.
 * The sort at the end is independent of the arrays and reaches its data only through callbacks.
 */
#include "foundation/CTCLArray.h"

#include <cstring>
#include <limits>
#include <utility>

#include "foundation/Failure.h"
#include "foundation/ReasonCodes.h"
#include "toolbox/Memory.h"

// ---------------------------------------------------------------------------
// CTCLArray

CTCLArray::CTCLArray(long itemSize, short blockSize)
    : itsBlockSize(blockSize < 1 ? short(1) : blockSize), itsItemSize(itemSize) {
  if (itemSize < 0) FailWithError(paramErr);
  // With an item size of 0 no block is made, and the array only keeps count; that is why the
  // methods test itsItems before touching storage.
  if (itemSize != 0) {
    itsItems = NewHandle(itemSize);  // the spare slot only
    FailIfNull(itsItems);
  }
}

CTCLArray::CTCLArray(const CTCLArray& other)
    : CCollection(other),
      itsBlockSize(other.itsBlockSize),
      itsCapacity(other.itsCapacity),
      itsItemSize(other.itsItemSize) {
  if (other.itsItems) {
    // HandToHand overwrites its argument with the new handle, so it gets a local variable and the
    // source's handle stays as it was.
    Handle copy = other.itsItems;
    OSErr err = HandToHand(&copy);
    if (err != noErr) FailWithError(err);
    itsItems = copy;
  }
}

CTCLArray::~CTCLArray() {
  // The dependents are told while the items still exist. Each Detach then unlinks the list head,
  // which is what ends the loop.
  NotifyDependents(kReasonArrayDestroyed, nullptr);
  while (itsIterators) itsIterators->Detach();
  DisposeHandle(itsItems);
  itsItems = nullptr;
}

void CTCLArray::SetBlockSize(short blockSize) {
  itsBlockSize = blockSize < 1 ? short(1) : blockSize;
}

void CTCLArray::TellIterators(long reason, long position) {
  for (CTCLArrayIterator* it = itsIterators; it;) {
    CTCLArrayIterator* next = it->itsNext;  // Detach unlinks it
    it->ArrayChanged(reason, position);
    it = next;
  }
}

// The item must not point into this array's own block, because MakeRoom may move the block before
// the bytes are copied. MakeRoom also raises the count, without which CopyIn would refuse an
// appended position.
void CTCLArray::InsertAt(const void* item, long position) {
  if (itsFrozen) return;
  MakeRoom(&position);
  CopyIn(item, position);
  // Iterators first: a dependent that changes the array again while it is
  // told must find them already past this change, or the two adjustments
  // would be applied in the wrong order.
  TellIterators(kReasonItemInserted, position);
  NotifyDependents(kReasonItemInserted, &position);
}

void CTCLArray::Add(const void* item) { InsertAt(item, GetCount() + 1); }

void CTCLArray::DeleteItem(long position) {
  if (itsFrozen || !IsValidPosition(position)) return;
  if (itsItems && position < itsCount)
    std::memmove(Slot(position), Slot(position + 1), size_t(itsItemSize * (itsCount - position)));
  --itsCount;
  ShrinkIfSparse();
  TellIterators(kReasonItemDeleted, position);
  NotifyDependents(kReasonItemDeleted, &position);
}

void CTCLArray::ShrinkIfSparse() {
  // With block size 4 and count 5, a capacity of 10 exceeds 9 and drops to 6. At least one free
  // slot remains, so an insertion right after a deletion need not grow the block.
  if (itsCapacity <= itsBlockSize + itsCount) return;
  long slots = itsCapacity - itsBlockSize;
  // Giving memory back is optional: when the block will not shrink the
  // array keeps its capacity rather than fail a deletion already made.
  if (itsItems) {
    SetHandleSize(itsItems, itsItemSize * (slots + 1));
    if (MemError() != noErr) return;
  }
  itsCapacity = slots;
}

void CTCLArray::MoveItem(long from, long to) {
  if (from == to || !IsValidPosition(from) || !IsValidPosition(to)) return;
  // The moved item waits in the spare slot while the items between shift by one. Moving 2 to 5
  // shifts items 3..5 down to 2..4, then puts the stashed item at 5.
  StashItem(from);
  if (itsItems) {
    if (from < to)
      std::memmove(Slot(from), Slot(from + 1), size_t(itsItemSize * (to - from)));
    else
      std::memmove(Slot(to + 1), Slot(to), size_t(itsItemSize * (from - to)));
  }
  UnstashItem(to);
  long fromTo[2] = {from, to};
  NotifyDependents(kReasonItemMoved, fromTo);
}

void CTCLArray::SetItem(const void* item, long position) {
  if (!IsValidPosition(position)) return;
  CopyIn(item, position);
  NotifyDependents(kReasonItemReplaced, &position);
}

void CTCLArray::GetItemCopy(void* buffer, long position) const { CopyOut(buffer, position); }

void CTCLArray::Swap(long a, long b) {
  if (!IsValidPosition(a) || !IsValidPosition(b)) return;
  StashItem(a);
  // Equal positions skip the copy, since memcpy must not be given overlapping memory; both notices
  // still go out.
  if (itsItems && a != b) std::memcpy(Slot(a), Slot(b), size_t(itsItemSize));
  UnstashItem(b);
  NotifyDependents(kReasonItemReplaced, &a);
  NotifyDependents(kReasonItemReplaced, &b);
}

long CTCLArray::Search(const void* key, CTCLCompareFunc compare) const {
  if (!itsItems || itsCount == 0 || !compare) return -1;
  // The compare function gets a raw pointer into the block, so the block is locked against moving.
  // Restoring the saved state keeps a block locked if it already was.
  SignedByte state = HGetState(itsItems);
  HLock(itsItems);
  long found = -1;
  for (long position = 1; position <= itsCount; ++position) {
    if (compare(key, Slot(position)) == 0) {
      found = position;
      break;
    }
  }
  HSetState(itsItems, state);
  return found;
}

// The old flag lets nested callers put back what they found instead of simply unfreezing.
bool CTCLArray::SetFrozen(bool frozen) { return std::exchange(itsFrozen, frozen); }

void CTCLArray::Resize(long slots) {
  if (slots < 0) slots = 0;
  if (itsItems) {
    // Refuse sizes whose byte count would not fit rather than wrap.
    if (slots >= std::numeric_limits<long>::max() / itsItemSize) FailWithError(memFullErr);
    // The check above leaves room for the extra slot, so this product cannot overflow. It divides
    // by the item size, which is nonzero whenever a block exists.
    SetHandleSize(itsItems, itsItemSize * (slots + 1));
    FailIfMemoryError();
  }
  itsCapacity = slots;
  // Items cut here produce no deletion notices, and iterators keep their positions.
  if (itsCount > slots) itsCount = slots;
}

void CTCLArray::Grow() { Resize(itsCapacity + itsBlockSize); }

void CTCLArray::CopyIn(const void* item, long position) {
  if (!itsItems || !IsValidPosition(position)) return;
  if (item)
    std::memcpy(Slot(position), item, size_t(itsItemSize));
  else
    std::memset(Slot(position), 0, size_t(itsItemSize));  // no item: a zero one
}

void CTCLArray::CopyOut(void* buffer, long position) const {
  if (!buffer || itsItemSize == 0) return;
  if (!itsItems || !IsValidPosition(position))
    std::memset(buffer, 0, size_t(itsItemSize));
  else
    std::memcpy(buffer, Slot(position), size_t(itsItemSize));
}

void CTCLArray::StashItem(long position) {
  if (!IsValidPosition(position)) return;
  // The count never exceeds the capacity, so this slot exists even in a full array. The count must
  // stay the same until UnstashItem, which finds the slot through it.
  if (itsItems) std::memcpy(Slot(itsCount + 1), Slot(position), size_t(itsItemSize));
  itsSpareInUse = true;
}

void CTCLArray::UnstashItem(long position) {
  if (!itsSpareInUse || !IsValidPosition(position)) return;
  if (itsItems) std::memcpy(Slot(position), Slot(itsCount + 1), size_t(itsItemSize));
  itsSpareInUse = false;
}

void CTCLArray::MakeRoom(long* position) {
  if (itsFrozen) return;
  if (*position < 1) *position = 1;
  // Growing comes before any slot address is computed, because it may move the block. With count 5
  // and position 2, four items then move from 2..5 to 3..6.
  if (itsCount >= itsCapacity) Grow();
  if (*position <= itsCount) {
    if (itsItems)
      std::memmove(Slot(*position + 1), Slot(*position),
                   size_t(itsItemSize * (itsCount - *position + 1)));
  } else {
    *position = itsCount + 1;
  }
  ++itsCount;
}

// ---------------------------------------------------------------------------
// CTCLArrayIterator

CTCLArrayIterator::CTCLArrayIterator(CTCLArray* array, long start) : itsArray(array) {
  if (array) {
    // New iterators go in at the head of the array's list.
    itsNext = array->itsIterators;
    array->itsIterators = this;
  }
  Reset(start);
}

CTCLArrayIterator::~CTCLArrayIterator() {
  if (itsArray) Detach();
}

void CTCLArrayIterator::Detach() {
  if (itsArray) {
    // Walking the links rather than the iterators lets the head and later entries be unlinked the
    // same way.
    for (CTCLArrayIterator** link = &itsArray->itsIterators; *link; link = &(*link)->itsNext) {
      if (*link == this) {
        *link = itsNext;
        break;
      }
    }
  }
  itsArray = nullptr;
  itsPosition = 0;
  itsNext = nullptr;
}

void CTCLArrayIterator::ArrayChanged(long reason, long position) {
  if (reason == kReasonItemInserted) {
    // With the position at 3, an insertion at 3 moves it to 4, while one at 4 leaves it alone, so
    // Next returns the new item. Deleting item 3 steps back to 2, so Next returns the item that
    // followed.
    if (position <= itsPosition) ++itsPosition;
  } else if (reason == kReasonItemDeleted) {
    if (position <= itsPosition) --itsPosition;
  } else if (reason == kReasonArrayDestroyed) {
    Detach();
  }
}

void CTCLArrayIterator::Reset(long position) {
  itsPosition = position == -1 ? (itsArray ? itsArray->itsCount : 0) : position;
}

bool CTCLArrayIterator::Next(void* buffer) {
  if (!itsArray || itsPosition >= itsArray->itsCount) return false;
  if (itsPosition < 0) itsPosition = 0;
  ++itsPosition;
  itsArray->GetItemCopy(buffer, itsPosition);
  return true;
}

bool CTCLArrayIterator::Previous(void* buffer) {
  if (!itsArray) return false;
  // The position can lie past the end after Reset, which takes any number, or after Resize cuts
  // the count.
  if (itsPosition > itsArray->itsCount) itsPosition = itsArray->itsCount;
  if (itsPosition < 1) return false;
  itsArray->GetItemCopy(buffer, itsPosition);
  --itsPosition;
  return true;
}

// ---------------------------------------------------------------------------
// CVoidPtrArray

long CVoidPtrArray::IndexOf(const void* p) const {
  void* const* items = ItemsAs<void*>();
  for (long i = 0; i < itsCount; ++i)
    if (items[i] == p) return i;
  return -1;
}

void CVoidPtrArray::InsertAfter(void* p, const void* reference) {
  long index = IndexOf(reference);
  // A reference at index 2 is at position 3, so p goes to 4. An absent one counts as index 0 and
  // gives 2, which MakeRoom lowers to 1 in an empty array.
  if (index < 0) index = 0;
  InsertAt(p, index + 2);
}

long CVoidPtrArray::Remove(const void* p) {
  long index = IndexOf(p);
  if (index >= 0) DeleteItem(index + 1);
  return index;
}

// ---------------------------------------------------------------------------
// Sorting

namespace {

void BubbleSort(long lo, long hi, SortCompareFunc compare, SortSwapFunc swap) {
  // Each pass carries the largest remaining item to end, so the next pass can stop one earlier.
  for (long end = hi; end > lo; --end)
    for (long i = lo; i < end; ++i)
      if (compare(i, i + 1) > 0) swap(i, i + 1);
}

// Hoare's partition around the item at the middle index, whose index is
// followed as the swaps move it. Answers j with lo <= j < hi: every item of
// lo..j compares at most the pivot, every item of j+1..hi at least.
long Partition(long lo, long hi, SortCompareFunc compare, SortSwapFunc swap) {
  // Rounding down keeps the pivot below hi. The first upward scan therefore stops before hi, and
  // hi is never the answer, which would leave QuickSort with the same range again.
  long pivot = lo + (hi - lo) / 2;
  long i = lo - 1;
  long j = hi + 1;
  for (;;) {
    do --j;
    while (compare(j, pivot) > 0);
    do ++i;
    while (compare(i, pivot) < 0);
    if (i >= j) return j;
    swap(i, j);
    // The compare function knows items only by index, so the pivot index must move along with its
    // item.
    if (pivot == i)
      pivot = j;
    else if (pivot == j)
      pivot = i;
  }
}

void QuickSort(long lo, long hi, SortCompareFunc compare, SortSwapFunc swap) {
  // A difference of 11 means 12 items, the shortest range that is partitioned.
  while (hi - lo >= 11) {
    long split = Partition(lo, hi, compare, swap);
    // Recurse into the smaller part and go on with the larger, so the
    // depth stays logarithmic whatever the input.
    if (split - lo < hi - split) {
      QuickSort(lo, split, compare, swap);
      lo = split + 1;
    } else {
      QuickSort(split + 1, hi, compare, swap);
      hi = split;
    }
  }
  BubbleSort(lo, hi, compare, swap);
}

}  // namespace

void SortWithCallbacks(long n, SortCompareFunc compare, SortSwapFunc swap) {
  if (n < 2 || !compare || !swap) return;
  QuickSort(0, n - 1, compare, swap);
}
