// The container's record arena: slabs of session memory carved into TOC
// records, with a free list per record size. Under the address sanitizer a
// record is poisoned while it is free, so a use after free inside a slab is
// still caught.
#include "storage/container/ContainerRecords.h"

#if defined(__SANITIZE_ADDRESS__)
#define MQ_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MQ_ARENA_ASAN 1
#endif
#endif

#ifdef MQ_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace cm {

namespace {

// Each slab starts with the link to the one before; records follow.
constexpr size_t kSlabHeader = 16;

} // namespace

void PoisonRecord(void* record, size_t size) {
#ifdef MQ_ARENA_ASAN
  ASAN_POISON_MEMORY_REGION(record, size);
#else
  (void)record;
  (void)size;
#endif
}

void UnpoisonRecord(void* record, size_t size) {
#ifdef MQ_ARENA_ASAN
  ASAN_UNPOISON_MEMORY_REGION(record, size);
#else
  (void)record;
  (void)size;
#endif
}

void* ArenaAllocateSlow(CMContainerRec* c, size_t size) {
  RecordArena& a = c->arena;
  auto* slab = static_cast<uint8_t*>(Allocate(c, RecordArena::kSlabBytes));
  if (!slab)
    return nullptr;
  // What is left of the old slab is too small for this record; it is given
  // to the free list of its size when a record fits there at all.
  if (a.left >= 8) {
    uint8_t* rest = a.next;
    UnpoisonRecord(rest, a.left);
    std::memcpy(rest, &a.freeLists[a.left / 8], sizeof(void*));
    a.freeLists[a.left / 8] = rest;
    PoisonRecord(rest, a.left);
  }
  std::memcpy(slab, &a.slabs, sizeof(void*));
  a.slabs = slab;
  a.next = slab + kSlabHeader;
  a.left = RecordArena::kSlabBytes - kSlabHeader;
  PoisonRecord(a.next, a.left);
  void* p = a.next;
  a.next += size;
  a.left -= size;
  UnpoisonRecord(p, size);
  return p;
}

void ReleaseArena(CMContainerRec* c) {
  RecordArena& a = c->arena;
  while (auto* slab = static_cast<uint8_t*>(a.slabs)) {
    std::memcpy(&a.slabs, slab, sizeof(void*));
    UnpoisonRecord(slab, RecordArena::kSlabBytes);
    Free(c, slab);
  }
  a = RecordArena();
}

} // namespace cm
