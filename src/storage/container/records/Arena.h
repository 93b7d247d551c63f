// Failures, the generic list, the record arena and links to its records.
#pragma once

#include "storage/container/Container.h"
#include "storage/container/FileFormat.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

namespace cm {

// Thrown after a failure has been reported to the session's error handler;
// each public operation catches it and answers none, 0 or false.
struct Failure {};

// ---- generic list: header {first, last, count}, elements with next/prev ----
template <class T>
struct List {
  T* first = nullptr;
  T* last = nullptr;
  uint32_t count = 0;
};

template <class T>
void ListAppend(List<T>& list, T* e) {
  e->next = nullptr;
  e->prev = list.last;
  if (list.last)
    list.last->next = e;
  else
    list.first = e;
  list.last = e;
  ++list.count;
}

template <class T>
void ListRemove(List<T>& list, T* e) {
  if (e->prev)
    e->prev->next = e->next;
  else
    list.first = e->next;
  if (e->next)
    e->next->prev = e->prev;
  else
    list.last = e->prev;
  e->next = e->prev = nullptr;
  if (list.count) --list.count;
}

// The container's TOC records (objects, values, segments and what hangs off
// them) are carved from large blocks of the session's memory instead of being
// asked for one by one: a project holds hundreds of thousands of them, and
// the blocks go back whole when the container closes. Slabs are aligned to
// their size and numbered in a table of the process, so a record is named by
// 32 bits (its slab's number and its place there) where a pointer takes 64:
// the links between records are most of their size.
struct RecordArena {
  static constexpr size_t kSlabBytes = 65536;
  // Asked for at once with room to align them: a block just under 1 MiB,
  // which the handler package keeps for the next container.
  static constexpr uint32_t kSlabsPerChunk = 14;
  // A container that outgrows its first small chunks is a big one (a
  // project of thousands of clips): its later chunks are 8 MiB, aligned to
  // and backed by 2 MiB pages, which the system maps with one fault where
  // 4 KiB pages take 512. Mapping pages costs more than filling them.
  static constexpr uint32_t kSmallChunks = 2;
  static constexpr size_t kLargePage = size_t{2} << 20;
  static constexpr uint32_t kSlabsPerLargeChunk = 128;
  static constexpr uint32_t kMostSlabsPerChunk = kSlabsPerLargeChunk;
  static constexpr size_t kLargestRecord = 256;
  uint8_t* chunks = nullptr;  // the newest chunk's first slab; each names the one before
  uint8_t* next = nullptr;    // the unused space of the newest slab
  size_t left = 0;
  uint32_t chunkCount = 0;    // chunks taken since the container opened
  void* freeLists[kLargestRecord / 8 + 1] = {};  // by size in 8-byte steps
  // The newest chunk is memory new to the process (not a block kept from a
  // closed container): its slabs' pages are made at once as each starts.
  uint8_t newMemory = 0;
};

// Each slab starts with its header; records follow. The fields after the
// container are used in a chunk's first slab only.
struct SlabHeader {
  uint32_t number = 0;                  // in gSlabBases
  uint32_t started = 0;                 // slabs of the chunk in use
  uint32_t slabs = 0;                   // slabs the chunk holds
  CMContainerRec* container = nullptr;  // whose arena the slab is of
  void* block = nullptr;                // what the chunk was carved from
  uint8_t* previousChunk = nullptr;
};

inline const SlabHeader* SlabOf(const void* record) {
  auto base = reinterpret_cast<uintptr_t>(record) & ~uintptr_t{RecordArena::kSlabBytes - 1};
  return reinterpret_cast<const SlabHeader*>(base);
}

// A record's container, found from the slab it lies in rather than kept in
// every record. Takes no room of its own in the record it is a member of.
struct OwnerLink {
  operator CMContainerRec*() const { return SlabOf(this)->container; }
  CMContainerRec* operator->() const { return SlabOf(this)->container; }
};

// The 32-bit name of a record in an arena (0 for none), and back.
inline constexpr uint32_t kRecordPlaceBits = 13;  // 8-byte steps within a 64 KiB slab
// 16 GiB of records in a process; the top bit of a name is left for the
// links that use it to say what kind of record they name.
inline constexpr uint32_t kSlabNumbers = 1u << (31 - kRecordPlaceBits);
extern uint8_t* gSlabBases[kSlabNumbers];
inline uint32_t RecordRef(const void* record) {
  if (!record) return 0;
  auto at = reinterpret_cast<uintptr_t>(record);
  uintptr_t base = at & ~uintptr_t{RecordArena::kSlabBytes - 1};
  uint32_t number = 0;
  std::memcpy(&number, reinterpret_cast<const void*>(base), sizeof number);  // the slab's header
  return number << kRecordPlaceBits | static_cast<uint32_t>((at - base) >> 3);
}
inline void* RecordAt(uint32_t ref) {
  return ref ? gSlabBases[ref >> kRecordPlaceBits] +
                   (uintptr_t{ref & ((1u << kRecordPlaceBits) - 1)} << 3)
             : nullptr;
}

// A link to an arena record, used like a pointer.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* record) : ref_(RecordRef(record)) {}
  Ref& operator=(T* record) {
    ref_ = RecordRef(record);
    return *this;
  }
  operator T*() const { return static_cast<T*>(RecordAt(ref_)); }
  T* operator->() const { return *this; }

 private:
  uint32_t ref_ = 0;
};

// A value's link to the next value of its object; the last value's names the
// object itself instead, which so takes no link in every value. As a pointer
// it is none there.
class ValueLink {
 public:
  operator TOCValueHdr*() const {
    return (ref_ & kOwner) ? nullptr : static_cast<TOCValueHdr*>(RecordAt(ref_));
  }
  TOCValueHdr* operator->() const { return *this; }
  ValueLink& operator=(TOCValueHdr* value) {
    ref_ = RecordRef(value);
    return *this;
  }
  void SetOwner(TOCObject* object) { ref_ = object ? RecordRef(object) | kOwner : 0; }
  bool NamesOwner() const { return ref_ & kOwner; }
  TOCObject* Owner() const {
    return (ref_ & kOwner) ? static_cast<TOCObject*>(RecordAt(ref_ & ~kOwner)) : nullptr;
  }

 private:
  static constexpr uint32_t kOwner = 0x80000000u;
  uint32_t ref_ = 0;
};

}  // namespace cm
