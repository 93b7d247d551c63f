// Memory through the session's handlers.
#pragma once

#include "storage/container/records/SessionRecords.h"

namespace cm {

// ---- memory through the session's handlers ----
// Every record of the TOC comes and goes through these: inline.
inline void* Allocate(CMContainerRec* c, size_t size) {
  CMSessionRec* s = c ? c->session : nullptr;
  return s ? s->alloc(c, size) : nullptr;
}
inline void Free(CMContainerRec* c, void* block) {
  CMSessionRec* s = c ? c->session : nullptr;
  if (s && block) s->free(c, block);
}

void* ArenaAllocateSlow(CMContainerRec* c, size_t size);
void ReleaseArena(CMContainerRec* c);
// Under the address sanitizer a free record is poisoned; otherwise these do
// nothing, and every record made or freed should not pay a call for that.
#if defined(__SANITIZE_ADDRESS__)
#define MQ_RECORDS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MQ_RECORDS_ASAN 1
#endif
#endif
#ifdef MQ_RECORDS_ASAN
void PoisonRecord(void* record, size_t size);
void UnpoisonRecord(void* record, size_t size);
#else
inline void PoisonRecord(void*, size_t) {}
inline void UnpoisonRecord(void*, size_t) {}
#endif

inline void* ArenaAllocate(CMContainerRec* c, size_t size) {
  if (!c) return nullptr;
  RecordArena& a = c->arena;
  size = (size + 7) & ~size_t{7};
  void*& head = a.freeLists[size / 8];
  if (void* p = head) {
    UnpoisonRecord(p, size);
    std::memcpy(&head, p, sizeof(void*));
    return p;
  }
  if (a.left >= size) {
    void* p = a.next;
    a.next += size;
    a.left -= size;
    UnpoisonRecord(p, size);
    return p;
  }
  return ArenaAllocateSlow(c, size);
}

inline void ArenaFree(CMContainerRec* c, void* record, size_t size) {
  RecordArena& a = c->arena;
  size = (size + 7) & ~size_t{7};
  std::memcpy(record, &a.freeLists[size / 8], sizeof(void*));
  a.freeLists[size / 8] = record;
  PoisonRecord(record, size);
}

// Records of these kinds come from the container's arena.
template <class T>
inline constexpr bool kArenaRecord = false;
template <>
inline constexpr bool kArenaRecord<TOCObject> = true;
template <>
inline constexpr bool kArenaRecord<TOCValueHdr> = true;
template <>
inline constexpr bool kArenaRecord<ChainedSegment> = true;
template <>
inline constexpr bool kArenaRecord<ValueExtras> = true;
template <>
inline constexpr bool kArenaRecord<ReferenceTable> = true;
template <>
inline constexpr bool kArenaRecord<DynamicHandlers> = true;

template <class T>
T* New(CMContainerRec* c) {
  void* p = nullptr;
  if constexpr (kArenaRecord<T>) {
    static_assert(sizeof(T) <= RecordArena::kLargestRecord);
    p = ArenaAllocate(c, sizeof(T));
  } else {
    p = Allocate(c, sizeof(T));
  }
  return p ? new (p) T() : nullptr;
}
template <class T>
void Delete(CMContainerRec* c, T* p) {
  if (!p) return;
  p->~T();
  if constexpr (kArenaRecord<T>)
    ArenaFree(c, p, sizeof(T));
  else
    Free(c, p);
}
template <class T>
void Delete(CMContainerRec* c, Ref<T> p) {
  Delete(c, static_cast<T*>(p));
}

}  // namespace cm
