// The container's record arena: slabs of session memory carved into TOC
// records, with a free list per record size. Under the address sanitizer a
// record is poisoned while it is free, so a use after free inside a slab is
// still caught.
#include "storage/container/ContainerRecords.h"

#include <new>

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

#include <mutex>
#include <vector>

#if defined(__linux__) && !defined(MQ_ARENA_ASAN)
#include <sys/mman.h>
#define MQ_ARENA_PREFAULT 1
#endif

namespace cm {

uint8_t* gSlabBases[kSlabNumbers] = {};

namespace {

constexpr size_t kSlabHeader = (sizeof(SlabHeader) + 7) & ~size_t{7};

SlabHeader* HeaderOf(uint8_t* slab) { return reinterpret_cast<SlabHeader*>(slab); }

// Slab numbers are shared by every container of the process; 0 names none.
std::mutex gNumbersLock;
std::vector<uint32_t>* gFreeNumbers = nullptr;
uint32_t gNextNumber = 1;

uint32_t TakeSlabNumber(uint8_t* slab) {
  std::lock_guard<std::mutex> hold(gNumbersLock);
  uint32_t number = 0;
  if (gFreeNumbers && !gFreeNumbers->empty()) {
    number = gFreeNumbers->back();
    gFreeNumbers->pop_back();
  } else if (gNextNumber < kSlabNumbers) {
    number = gNextNumber++;
  } else {
    return 0;  // 32 GiB of records in one process: as if memory ran out
  }
  gSlabBases[number] = slab;
  return number;
}

void GiveBackSlabNumbers(const uint32_t* numbers, uint32_t count) {
  std::lock_guard<std::mutex> hold(gNumbersLock);
  if (!gFreeNumbers) gFreeNumbers = new std::vector<uint32_t>();
  for (uint32_t i = 0; i < count; ++i) {
    gSlabBases[numbers[i]] = nullptr;
    gFreeNumbers->push_back(numbers[i]);
  }
}

// A small chunk's block has room to align its first slab; a large one's to
// align it to a large page, which leaves its slabs whole large pages.
constexpr size_t kSmallChunkBytes = (RecordArena::kSlabsPerChunk + 1) * RecordArena::kSlabBytes;
constexpr size_t kLargeChunkBytes =
    RecordArena::kSlabsPerLargeChunk * RecordArena::kSlabBytes + RecordArena::kLargePage;

}  // namespace

#ifdef MQ_ARENA_ASAN
void PoisonRecord(void* record, size_t size) { ASAN_POISON_MEMORY_REGION(record, size); }

void UnpoisonRecord(void* record, size_t size) { ASAN_UNPOISON_MEMORY_REGION(record, size); }
#endif

void* ArenaAllocateSlow(CMContainerRec* c, size_t size) {
  RecordArena& a = c->arena;
  if (!a.chunks || HeaderOf(a.chunks)->started == HeaderOf(a.chunks)->slabs) {
    const bool large = a.chunkCount >= RecordArena::kSmallChunks;
    void* block = Allocate(c, large ? kLargeChunkBytes : kSmallChunkBytes);
    if (!block) return nullptr;
    ++a.chunkCount;
    const uintptr_t alignment = large ? RecordArena::kLargePage : RecordArena::kSlabBytes;
    auto at = reinterpret_cast<uintptr_t>(block);
    auto* first = reinterpret_cast<uint8_t*>((at + alignment - 1) & ~(alignment - 1));
    const uint32_t slabs = large ? RecordArena::kSlabsPerLargeChunk : RecordArena::kSlabsPerChunk;
#if defined(MQ_ARENA_PREFAULT) && defined(MADV_HUGEPAGE)
    if (large) ::madvise(first, slabs * RecordArena::kSlabBytes, MADV_HUGEPAGE);  // a hint
#endif
#ifdef MQ_ARENA_PREFAULT
    // Every page of a slab is written soon. Memory new to the process has
    // them made at once as each slab starts, which costs less than a fault
    // for each as records first reach it; memory it had before (a block
    // kept from a closed container) is left as it is. Asked of the first
    // slab's last page, before anything is written in the chunk.
    unsigned char resident = 1;
    a.newMemory =
        ::mincore(first + RecordArena::kSlabBytes - 4096, 4096, &resident) == 0 && !(resident & 1);
#endif
    auto* header = new (first) SlabHeader();
    header->slabs = slabs;
    header->container = c;
    header->block = block;
    header->previousChunk = a.chunks;
    a.chunks = first;
  }
  SlabHeader* chunk = HeaderOf(a.chunks);
  uint8_t* slab = a.chunks + chunk->started * RecordArena::kSlabBytes;
  uint32_t number = TakeSlabNumber(slab);
  if (!number) return nullptr;
  // What is left of the old slab is too small for this record; it is given
  // to the free list of its size when a record fits there at all.
  if (a.left >= 8) {
    uint8_t* rest = a.next;
    UnpoisonRecord(rest, a.left);
    std::memcpy(rest, &a.freeLists[a.left / 8], sizeof(void*));
    a.freeLists[a.left / 8] = rest;
    PoisonRecord(rest, a.left);
  }
#if defined(MQ_ARENA_PREFAULT) && defined(MADV_POPULATE_WRITE)
  if (a.newMemory) ::madvise(slab, RecordArena::kSlabBytes, MADV_POPULATE_WRITE);  // a hint
#endif
  if (slab != a.chunks) new (slab) SlabHeader();
  HeaderOf(slab)->number = number;
  HeaderOf(slab)->container = c;
  ++chunk->started;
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
  while (uint8_t* first = a.chunks) {
    SlabHeader* chunk = HeaderOf(first);
    UnpoisonRecord(first, chunk->slabs * RecordArena::kSlabBytes);
    uint32_t numbers[RecordArena::kMostSlabsPerChunk];
    for (uint32_t i = 0; i < chunk->started; ++i)
      numbers[i] = HeaderOf(first + i * RecordArena::kSlabBytes)->number;
    GiveBackSlabNumbers(numbers, chunk->started);
    a.chunks = chunk->previousChunk;
    Free(c, chunk->block);
  }
  a = RecordArena();
}

}  // namespace cm
