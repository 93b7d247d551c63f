#pragma once
// The persistent object base. Every object of a project derives from
// NLOMFObject: it has an owner (the object that contains it), reads itself
// from and writes itself to its interchange object, and passes questions up
// the chain of owners (Query) until a container answers for its child.
//
// Write protocol: Write(file, &object) with a null object makes the object
// of the class's own id first and hands it back; each class writes its own
// properties and then calls its base class's Write on the same object, so one
// interchange object carries every level of the class tree. Read reads the
// class's own properties, then the base's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Assert.h"
#include "model/ObjectMemory.h"
#include "storage/toolkit/OMTypes.h"

class NLHeader;
class NLFilter;
class NLSuperTrack;

// Query codes (the answering classes are named beside them).
enum QueryCode : long {
  kQueryTrackIndex = 1,        // NLTrackList: 1-based index of the asking track
  kQueryNothing2 = 2,          // nobody answers
  kQueryFrameRect = 3,         // NLNInputFilter: {0, 0, width, height}
  kQueryValue4 = 4,            // nobody answers
  kQueryEnclosingFilter = 5,   // the nearest NLFilter
  kQueryFilterTrackIndex = 6,  // NLMediaTrack (0), NLFilterTrack (its row)
  kQueryAttached = 7,          // NLSequence: the child is in its list
  kQueryExtent = 8,            // NLSequence: {start, end} of the child
  kQueryEditPoints = 9,        // NLSequence: {in, out} of the child
  kQuerySuperTrack = 10,       // the nearest NLSuperTrack
};

class NLOMFObject {
 public:
  NLOMFObject() = default;
  explicit NLOMFObject(NLOMFObject* owner) { SetOwner(owner); }
  // A copy belongs to nobody until it is placed.
  NLOMFObject(const NLOMFObject&) : owner_(nullptr) {}
  NLOMFObject& operator=(const NLOMFObject&) = delete;
  virtual ~NLOMFObject() = default;

  // A project holds its objects by the hundred thousand: they come from the
  // model's own pool (ObjectMemory.h). The size given back is that of the
  // object's own class, the destructor being virtual.
  static void* operator new(std::size_t size) { return model::NewObjectMemory(size); }
  static void operator delete(void* block, std::size_t size) noexcept {
    model::DeleteObjectMemory(block, size);
  }

  // A copy of the object; null for classes that cannot be copied.
  virtual NLOMFObject* Clone() const { return nullptr; }
  NLOMFObject* GetOwner() const { return owner_; }
  virtual void SetOwner(NLOMFObject* owner) { owner_ = owner; }

  // context: the header of the project being read. object: this object's
  // interchange object.
  virtual void Read(NLHeader* context, omfObject_t object) {}
  // file: the HEAD of the file being written.
  virtual void Write(omfObject_t file, omfObject_t* object) {}

  // Asks the owner; the owner sees this object as the requester. Answers
  // whether some owner answered; without an owner the result stays preset.
  virtual bool Query(long code, NLOMFObject* requester, void* result);

  int32_t QueryCode4();
  int32_t GetTrackIndex();
  int32_t GetEnclosingFilterTrackIndex();
  bool QueryCode2();
  void GetFrameSize(int32_t* width, int32_t* height);
  NLFilter* GetEnclosingFilter();
  virtual bool IsAttached();
  void GetExtentInSequence(int32_t* start, int32_t* end);
  void GetEditPointsInSequence(int32_t* in, int32_t* out);
  NLSuperTrack* GetEnclosingSuperTrack();

 private:
  NLOMFObject* owner_ = nullptr;
};

// Stored objects hold one another by reference, so a damaged file can make
// one contain itself (a sequence listing itself, a track whose component is
// its own parent). Objects read their children through ReadStoredChild: a
// stored object met again while it is still being read, or a nesting deeper
// than kMaxStoredNesting, fails with kErrObjectRead instead of recursing without end.
constexpr int kMaxStoredNesting = 200;
void ReadStoredChild(NLOMFObject& child, NLHeader* context, omfObject_t object);

// A list of persistent objects that is a persistent object itself. It owns
// its items; positions are 1-based. The item's owner is the list unless the
// class holding the list says otherwise.
template <class T>
class NLObjectList : public NLOMFObject {
 public:
  NLObjectList() = default;
  NLObjectList(const NLObjectList&) = delete;
  ~NLObjectList() override { DeleteItems(); }

  int32_t Count() const { return int32_t(items_.size()); }
  // Null out of range.
  T* Get(int32_t position) const {
    return position >= 1 && position <= Count() ? items_[size_t(position - 1)].get() : nullptr;
  }
  int32_t IndexOf(const T* item) const {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].get() == item) return int32_t(i + 1);
    return 0;
  }
  T* Append(std::unique_ptr<T> item) { return InsertAt(Count() + 1, std::move(item)); }
  // position 1..Count()+1.
  T* InsertAt(int32_t position, std::unique_ptr<T> item) {
    MQ_ASSERT(item && position >= 1 && position <= Count() + 1);
    T* raw = item.get();
    items_.insert(items_.begin() + (position - 1), std::move(item));
    return raw;
  }
  std::unique_ptr<T> RemoveAt(int32_t position) {
    MQ_ASSERT(position >= 1 && position <= Count());
    std::unique_ptr<T> item = std::move(items_[size_t(position - 1)]);
    items_.erase(items_.begin() + (position - 1));
    return item;
  }
  std::unique_ptr<T> Remove(const T* item) {
    int32_t at = IndexOf(item);
    return at ? RemoveAt(at) : nullptr;
  }
  void Swap(int32_t a, int32_t b) { std::swap(items_[size_t(a - 1)], items_[size_t(b - 1)]); }
  // Deletes every item, first to last.
  void DeleteItems() {
    for (auto& item : items_) item.reset();
    items_.clear();
  }
  // Copies of the items (each item's Clone) appended to `into`; with adopt,
  // each copy's owner becomes `into`.
  void DuplicateItems(NLObjectList& into, bool adopt) const {
    for (auto& item : items_) {
      std::unique_ptr<T> copy(static_cast<T*>(item->Clone()));
      if (!copy) continue;
      if (adopt) copy->SetOwner(&into);
      into.Append(std::move(copy));
    }
  }

 protected:
  std::vector<std::unique_ptr<T>> items_;
};

// A list of objects it does not own until it is told to delete them.
class NLList : public NLOMFObject {
 public:
  int32_t Count() const { return int32_t(items_.size()); }
  void Append(NLOMFObject* item) { items_.push_back(item); }
  NLOMFObject* Get(int32_t position) const {
    return position >= 1 && position <= Count() ? items_[size_t(position - 1)] : nullptr;
  }
  // Deletes items from the front; a null item stops it and stays.
  void DeleteAll();
  static void DeleteAllAndSelf(std::unique_ptr<NLList> list) {
    if (list) list->DeleteAll();
  }

 private:
  std::vector<NLOMFObject*> items_;
};
