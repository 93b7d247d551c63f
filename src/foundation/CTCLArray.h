#pragma once
// Growable arrays of fixed-size items with 1-based positions. The items lie
// packed, in position order, in one movable memory block that always has one
// slot more than the capacity (the spare slot, used while items are moved).
// Every insertion, deletion, move and replacement is told to the array's
// dependents (reasons in ReasonCodes.h), and iterators registered with the
// array stay valid while it changes.
//
// Items are moved as raw bytes, so only trivially copyable types belong in
// an array. Positions outside 1..count are refused without touching the
// storage (see each operation); insertion accepts any position and appends
// beyond the end.
#include <type_traits>

#include "base/Assert.h"
#include "foundation/CCollaborator.h"
#include "toolbox/ToolboxTypes.h"

class CTCLArrayIterator;

class CCollection : public CCollaborator {
 public:
  CCollection() = default;
  CCollection(const CCollection& other) : CCollaborator(other), itsCount(other.itsCount) {}
  CCollection& operator=(const CCollection&) = delete;

  CCollaborator* Clone() const override { return new CCollection(*this); }
  virtual long GetCount() const { return itsCount; }
  virtual bool IsEmpty() const { return GetCount() == 0; }

 protected:
  long itsCount = 0;
};

// Answers 0 when the item matches the key.
using CTCLCompareFunc = int (*)(const void* key, const void* item);

class CTCLArray : public CCollection {
 public:
  // A block size below 1 counts as 1.
  CTCLArray(long itemSize, short blockSize);
  // Copies the items and the sizes; no flags, iterators or dependents.
  CTCLArray(const CTCLArray& other);
  CTCLArray& operator=(const CTCLArray&) = delete;
  // Tells the dependents (reason ARR3; they must not call into the derived
  // classes any more, which are gone by then) and detaches every iterator.
  ~CTCLArray() override;

  CCollaborator* Clone() const override { return new CTCLArray(*this); }

  virtual void SetBlockSize(short blockSize);
  // Inserts a copy of *item. A position above count + 1 appends and one
  // below 1 inserts at the front; the notice carries the position used.
  // A frozen array changes nothing and tells no one.
  virtual void InsertAt(const void* item, long position);
  virtual void Add(const void* item);
  // Nothing happens when frozen or when the position is outside 1..count.
  virtual void DeleteItem(long position);
  // Moves one item; iterators are not adjusted. Both positions in 1..count.
  virtual void MoveItem(long from, long to);
  virtual void SetItem(const void* item, long position);
  // Outside 1..count the buffer is zero-filled.
  virtual void GetItemCopy(void* buffer, long position) const;
  virtual void AssignItem(const void* item, long position) { SetItem(item, position); }
  virtual void RetrieveItem(void* buffer, long position) const { GetItemCopy(buffer, position); }
  virtual void Swap(long a, long b);
  // 1-based position of the first item for which compare answers 0; -1 when none.
  virtual long Search(const void* key, CTCLCompareFunc compare) const;
  // Answers the previous flag.
  virtual bool SetFrozen(bool frozen);
  // Storage for slots items (plus the spare slot); fails with the memory
  // error and changes nothing when refused. Cuts the count to slots.
  virtual void Resize(long slots);
  virtual void Grow();

  short GetBlockSize() const { return itsBlockSize; }
  long GetCapacity() const { return itsCapacity; }
  long GetItemSize() const { return itsItemSize; }
  bool IsFrozen() const { return itsFrozen; }

 protected:
  virtual void CopyIn(const void* item, long position);
  virtual void CopyOut(void* buffer, long position) const;
  // The spare slot is the slot after the last item.
  virtual void StashItem(long position);
  virtual void UnstashItem(long position);
  virtual long ItemOffset(long position) const { return itsItemSize * (position - 1); }
  virtual void MakeRoom(long* position);

  bool IsValidPosition(long position) const { return position >= 1 && position <= itsCount; }

  // The storage seen as an array of T. Valid only until the array next
  // changes size (the block may move).
  template <class T>
  T* ItemsAs() const {
    static_assert(std::is_trivially_copyable_v<T>, "array items are moved as bytes");
    MQ_ASSERT(long(sizeof(T)) == itsItemSize);
    return itsItems ? reinterpret_cast<T*>(*itsItems) : nullptr;
  }

 private:
  friend class CTCLArrayIterator;
  char* Slot(long position) const { return *itsItems + ItemOffset(position); }
  void TellIterators(long reason, long position);
  void ShrinkIfSparse();

  short itsBlockSize = 1;
  long itsCapacity = 0;
  Handle itsItems = nullptr;
  long itsItemSize = 0;
  bool itsFrozen = false;
  bool itsSpareInUse = false;
  CTCLArrayIterator* itsIterators = nullptr;
};

// Walks an array forwards or backwards. Registered with the array, it
// follows insertions and deletions: after returning the item at position k
// it goes on with the item that followed it, whatever was inserted or
// deleted before it. Over a destroyed array it answers false.
class CTCLArrayIterator : public CCollaborator {
 public:
  // start: the position of the item taken as already returned (0: before
  // the first item; -1: after the last).
  explicit CTCLArrayIterator(CTCLArray* array, long start = 0);
  CTCLArrayIterator(const CTCLArrayIterator&) = delete;
  CTCLArrayIterator& operator=(const CTCLArrayIterator&) = delete;
  ~CTCLArrayIterator() override;

  virtual void Reset(long position);
  // Copies the next item into buffer; false at the end.
  virtual bool Next(void* buffer);
  // Copies the item at the position, then steps back; false at the start.
  virtual bool Previous(void* buffer);

  CTCLArray* GetArray() const { return itsArray; }
  long GetPosition() const { return itsPosition; }

 private:
  friend class CTCLArray;
  void ArrayChanged(long reason, long position);
  void Detach();

  CTCLArray* itsArray = nullptr;
  long itsPosition = 0;
  CTCLArrayIterator* itsNext = nullptr;
};

// The pointer arrays take pointers by value where CTCLArray takes a pointer
// to the item. The byte-wise forms stay hidden on purpose: with them in
// view, a const pointer would be stored as the bytes it points to.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"

// An array of untyped pointers. It owns none of the objects pointed to.
class CVoidPtrArray : public CTCLArray {
 public:
  explicit CVoidPtrArray(short blockSize) : CTCLArray(long(sizeof(void*)), blockSize) {}
  CVoidPtrArray(const CVoidPtrArray& other) = default;

  CCollaborator* Clone() const override { return new CVoidPtrArray(*this); }

  // Null outside 1..count.
  void* GetItem(long position) const {
    return IsValidPosition(position) ? ItemsAs<void*>()[position - 1] : nullptr;
  }
  void* FirstItem() const { return GetItem(1); }
  void* LastItem() const { return GetItem(itsCount); }
  // 0-based index of the first equal pointer; -1 when absent.
  long IndexOf(const void* p) const;
  long FindIndex(const void* p) const { return IndexOf(p) + 1; }
  bool Contains(const void* p) const { return IndexOf(p) != -1; }
  void Add(void* p) { InsertAt(p, itsCount + 1); }
  void InsertAt(void* p, long position) { CTCLArray::InsertAt(&p, position); }
  // Inserts p after reference; when the reference is absent, after the
  // first item (or as the only item of an empty array).
  void InsertAfter(void* p, const void* reference);
  // Deletes the first occurrence of p and answers its former 0-based index;
  // -1 and nothing deleted when p is absent.
  long Remove(const void* p);
  void SetItem(void* p, long position) { CTCLArray::SetItem(&p, position); }
};

class CVoidPtrArrayIterator : public CTCLArrayIterator {
 public:
  using CTCLArrayIterator::CTCLArrayIterator;
};

// A pointer array with a type. It owns none of the objects pointed to;
// lists that own their items delete them themselves.
template <class T>
class CTCLPtrArray : public CVoidPtrArray {
 public:
  explicit CTCLPtrArray(short blockSize) : CVoidPtrArray(blockSize) {}
  CTCLPtrArray(const CTCLPtrArray& other) = default;

  CCollaborator* Clone() const override { return new CTCLPtrArray(*this); }

  T* GetItem(long position) const { return static_cast<T*>(CVoidPtrArray::GetItem(position)); }
  T* FirstItem() const { return GetItem(1); }
  T* LastItem() const { return GetItem(itsCount); }
  long IndexOf(const T* p) const { return CVoidPtrArray::IndexOf(p); }
  long FindIndex(const T* p) const { return CVoidPtrArray::FindIndex(p); }
  bool Contains(const T* p) const { return CVoidPtrArray::Contains(p); }
  void Add(T* p) { CVoidPtrArray::Add(p); }
  void InsertAt(T* p, long position) { CVoidPtrArray::InsertAt(p, position); }
  void InsertAfter(T* p, const T* reference) { CVoidPtrArray::InsertAfter(p, reference); }
  long Remove(const T* p) { return CVoidPtrArray::Remove(p); }
  void SetItem(T* p, long position) { CVoidPtrArray::SetItem(p, position); }
};

#pragma GCC diagnostic pop

// The lists of providers and dependents a collaborator keeps.
class CCollaboratorList : public CTCLPtrArray<CCollaborator> {
 public:
  CCollaboratorList() : CTCLPtrArray<CCollaborator>(3) {}
};

// Sorts n items addressed by 0-based index through the caller's functions:
// compare answers negative, 0 or positive; swap exchanges two items. Ranges
// of at most 11 items are sorted by bubble passes, longer ones partitioned
// first. Not stable.
using SortCompareFunc = long (*)(long i, long j);
using SortSwapFunc = void (*)(long i, long j);
void SortWithCallbacks(long n, SortCompareFunc compare, SortSwapFunc swap);
