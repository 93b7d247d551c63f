#include "toolbox/Memory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace {

// One record per handle. The master pointer is the first member, so the
// handle (its address) and the record's address are the same pointer.
struct HandleRecord {
  char* master = nullptr;  // the block, or null when empty or purged
  Size size = 0;           // bytes the caller asked for
  Size capacity = 0;       // bytes the block really holds (room to grow in place)
  SignedByte state = 0;    // kHandleLockedBit | kHandlePurgeableBit
};
static_assert(offsetof(HandleRecord, master) == 0);

// Every live handle and pointer block, so that a pointer that is not ours
// (or was disposed of) is answered with memWZErr instead of being followed.
struct Registry {
  std::mutex lock;
  std::unordered_set<HandleRecord*> handles;
  std::unordered_map<void*, Size> pointers;
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: handles may outlive static teardown
  return *r;
}

thread_local OSErr gMemError = noErr;

// Allocations still allowed before the test hook makes them fail; -1 = off.
std::atomic<long> gAllocationsLeft{-1};

// The old host's sizes were signed 32-bit. A larger request is treated as
// out of memory rather than handed to the allocator: such a size nearly
// always comes from damaged input.
constexpr Size kMaxBlockSize = 0x7FFFFFFF;

OSErr Fail(OSErr err) {
  gMemError = err;
  return err;
}

// The hook counts every request that needs new memory: a new block, a new
// handle, a block that grows.
bool AllocationAllowed() {
  long left = gAllocationsLeft.load(std::memory_order_relaxed);
  while (left >= 0) {
    if (left == 0) return false;
    if (gAllocationsLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
      return true;
  }
  return true;
}

// The checks every new block passes: paramErr for a negative size,
// memFullErr for one too large or when the test hook refuses it.
OSErr CheckNewBlock(Size size) {
  if (size < 0) return paramErr;
  if (size > kMaxBlockSize || !AllocationAllowed()) return memFullErr;
  return noErr;
}

char* AllocateBlock(Size size, bool clear, Size* capacity) {
  const size_t bytes = size > 0 ? size_t(size) : 1;  // a 0-byte block still has an address
  void* p = clear ? std::calloc(1, bytes) : std::malloc(bytes);
  if (p && capacity) *capacity = Size(malloc_usable_size(p));
  return static_cast<char*>(p);
}

// Checks a handle against the registry. Sets MemError and answers null for
// a null or foreign handle.
HandleRecord* Lookup(Handle h) {
  if (!h) {
    Fail(nilHandleErr);
    return nullptr;
  }
  auto* rec = reinterpret_cast<HandleRecord*>(h);
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  if (!r.handles.count(rec)) {
    Fail(memWZErr);
    return nullptr;
  }
  return rec;
}

HandleRecord* NewRecord() {
  auto* rec = new (std::nothrow) HandleRecord;
  if (!rec) return nullptr;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  try {
    r.handles.insert(rec);
  } catch (...) {
    delete rec;
    return nullptr;
  }
  return rec;
}

void DeleteRecord(HandleRecord* rec) {
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.handles.erase(rec);
  }
  std::free(rec->master);
  delete rec;
}

Handle MakeHandle(Size size, bool clear) {
  if (OSErr err = CheckNewBlock(size)) {
    Fail(err);
    return nullptr;
  }
  Size capacity = 0;
  char* block = AllocateBlock(size, clear, &capacity);
  if (!block) {
    Fail(memFullErr);
    return nullptr;
  }
  HandleRecord* rec = NewRecord();
  if (!rec) {
    std::free(block);
    Fail(memFullErr);
    return nullptr;
  }
  rec->master = block;
  rec->size = size;
  rec->capacity = capacity;
  gMemError = noErr;
  return &rec->master;
}

// Resizes the record's block. A locked block never moves: it grows only
// within the room it already has, otherwise the request fails with
// memFullErr and the block stays as it was (whoever locked it may hold
// pointers into it). New bytes are zero so that results never depend on
// what the allocator left behind.
OSErr ResizeRecord(HandleRecord* rec, Size newSize) {
  if (newSize < 0) return Fail(paramErr);
  if (newSize > kMaxBlockSize) return Fail(memFullErr);
  const Size oldSize = rec->master ? rec->size : 0;
  if (newSize > oldSize && !AllocationAllowed()) return Fail(memFullErr);

  if (!rec->master) {
    Size capacity = 0;
    char* block = AllocateBlock(newSize, true, &capacity);
    if (!block) return Fail(memFullErr);
    rec->master = block;
    rec->size = newSize;
    rec->capacity = capacity;
    return Fail(noErr);
  }

  const bool locked = (rec->state & kHandleLockedBit) != 0;
  if (newSize <= rec->capacity) {
    // Unlocked blocks that shrink a lot give the memory back.
    if (!locked && newSize < rec->capacity / 2 && rec->capacity > 64) {
      void* p = std::realloc(rec->master, newSize > 0 ? size_t(newSize) : 1);
      if (p) {
        rec->master = static_cast<char*>(p);
        rec->capacity = Size(malloc_usable_size(p));
      }
    }
  } else {
    if (locked) return Fail(memFullErr);
    void* p = std::realloc(rec->master, size_t(newSize));
    if (!p) return Fail(memFullErr);
    rec->master = static_cast<char*>(p);
    rec->capacity = Size(malloc_usable_size(p));
  }
  if (newSize > oldSize) std::memset(rec->master + oldSize, 0, size_t(newSize - oldSize));
  rec->size = newSize;
  return Fail(noErr);
}

}  // namespace

Handle NewHandle(Size byteCount) { return MakeHandle(byteCount, false); }

Handle NewHandleClear(Size byteCount) { return MakeHandle(byteCount, true); }

Handle NewEmptyHandle() {
  if (!AllocationAllowed()) {
    Fail(memFullErr);
    return nullptr;
  }
  HandleRecord* rec = NewRecord();
  if (!rec) {
    Fail(memFullErr);
    return nullptr;
  }
  gMemError = noErr;
  return &rec->master;
}

void DisposeHandle(Handle h) {
  if (!h) {
    gMemError = noErr;
    return;
  }
  HandleRecord* rec = Lookup(h);
  if (!rec) return;
  DeleteRecord(rec);
  gMemError = noErr;
}

Size GetHandleSize(Handle h) {
  HandleRecord* rec = Lookup(h);
  if (!rec) return 0;
  gMemError = noErr;
  return rec->master ? rec->size : 0;
}

void SetHandleSize(Handle h, Size newSize) {
  if (HandleRecord* rec = Lookup(h)) ResizeRecord(rec, newSize);
}

namespace {

// Sets or clears bits of a handle's state byte.
void ChangeState(Handle h, SignedByte bits, bool on) {
  if (HandleRecord* rec = Lookup(h)) {
    rec->state = SignedByte(on ? rec->state | bits : rec->state & ~bits);
    gMemError = noErr;
  }
}

}  // namespace

void HLock(Handle h) { ChangeState(h, kHandleLockedBit, true); }

void HUnlock(Handle h) { ChangeState(h, kHandleLockedBit, false); }

SignedByte HGetState(Handle h) {
  HandleRecord* rec = Lookup(h);
  if (!rec) return 0;
  gMemError = noErr;
  return rec->state;
}

void HSetState(Handle h, SignedByte state) {
  if (HandleRecord* rec = Lookup(h)) {
    rec->state = SignedByte(state & (kHandleLockedBit | kHandlePurgeableBit));
    gMemError = noErr;
  }
}

void HPurge(Handle h) { ChangeState(h, kHandlePurgeableBit, true); }

void HNoPurge(Handle h) { ChangeState(h, kHandlePurgeableBit, false); }

void EmptyHandle(Handle h) {
  HandleRecord* rec = Lookup(h);
  if (!rec) return;
  if (rec->master && (rec->state & kHandleLockedBit)) {
    Fail(memPurErr);
    return;
  }
  std::free(rec->master);
  rec->master = nullptr;
  rec->size = 0;
  rec->capacity = 0;
  gMemError = noErr;
}

void ReallocateHandle(Handle h, Size byteCount) {
  HandleRecord* rec = Lookup(h);
  if (!rec) return;
  if (byteCount < 0) {
    Fail(paramErr);
    return;
  }
  if (rec->master && (rec->state & kHandleLockedBit)) {
    Fail(memLockedErr);
    return;
  }
  if (OSErr err = CheckNewBlock(byteCount)) {
    Fail(err);
    return;
  }
  Size capacity = 0;
  char* block = AllocateBlock(byteCount, false, &capacity);
  if (!block) {
    Fail(memFullErr);
    return;
  }
  std::free(rec->master);
  rec->master = block;
  rec->size = byteCount;
  rec->capacity = capacity;
  rec->state = 0;  // a fresh block: unlocked and not purgeable
  gMemError = noErr;
}

OSErr HandToHand(Handle* theHndl) {
  if (!theHndl) return Fail(paramErr);
  HandleRecord* rec = Lookup(*theHndl);
  if (!rec) return gMemError;
  if (!rec->master) return Fail(nilHandleErr);
  Handle copy = MakeHandle(rec->size, false);
  if (!copy) return gMemError;
  std::memcpy(*copy, rec->master, size_t(rec->size));
  *theHndl = copy;
  return Fail(noErr);
}

OSErr PtrToHand(const void* src, Handle* dst, Size size) {
  if (!dst || size < 0 || (!src && size > 0)) return Fail(paramErr);
  Handle h = MakeHandle(size, false);
  if (!h) {
    *dst = nullptr;
    return gMemError;
  }
  if (size > 0) std::memcpy(*h, src, size_t(size));
  *dst = h;
  return Fail(noErr);
}

OSErr PtrAndHand(const void* src, Handle h, Size size) {
  HandleRecord* rec = Lookup(h);
  if (!rec) return gMemError;
  if (size < 0 || (!src && size > 0)) return Fail(paramErr);
  const Size oldSize = rec->master ? rec->size : 0;
  if (size > kMaxBlockSize - oldSize) return Fail(memFullErr);
  if (size == 0) return Fail(noErr);
  // The source may lie inside the handle's own block, which can move.
  const auto at = reinterpret_cast<uintptr_t>(src);
  const auto base = reinterpret_cast<uintptr_t>(rec->master);
  const bool inside = rec->master && at >= base && at < base + uintptr_t(oldSize);
  const Size offset = inside ? Size(at - base) : 0;
  if (inside && size > oldSize - offset) return Fail(paramErr);
  if (ResizeRecord(rec, oldSize + size) != noErr) return gMemError;
  const char* from = inside ? rec->master + offset : static_cast<const char*>(src);
  std::memmove(rec->master + oldSize, from, size_t(size));
  return Fail(noErr);
}

OSErr HandAndHand(Handle src, Handle dst) {
  HandleRecord* from = Lookup(src);
  if (!from) return gMemError;
  if (!from->master) return Fail(nilHandleErr);
  HandleRecord* to = Lookup(dst);
  if (!to) return gMemError;
  const Size count = from->size;
  const Size oldSize = to->master ? to->size : 0;
  if (count > kMaxBlockSize - oldSize) return Fail(memFullErr);
  if (count == 0) return Fail(noErr);
  if (ResizeRecord(to, oldSize + count) != noErr) return gMemError;
  // Read the source's master pointer only now: when src is dst it may have moved.
  std::memmove(to->master + oldSize, from->master, size_t(count));
  return Fail(noErr);
}

namespace {

Ptr MakePtr(Size size, bool clear) {
  if (OSErr err = CheckNewBlock(size)) {
    Fail(err);
    return nullptr;
  }
  char* block = AllocateBlock(size, clear, nullptr);
  if (!block) {
    Fail(memFullErr);
    return nullptr;
  }
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  try {
    r.pointers.emplace(block, size);
  } catch (...) {
    std::free(block);
    Fail(memFullErr);
    return nullptr;
  }
  gMemError = noErr;
  return block;
}

}  // namespace

Ptr NewPtr(Size byteCount) { return MakePtr(byteCount, false); }

Ptr NewPtrClear(Size byteCount) { return MakePtr(byteCount, true); }

void DisposePtr(Ptr p) {
  if (!p) {
    gMemError = noErr;
    return;
  }
  Registry& r = registry();
  {
    std::lock_guard<std::mutex> guard(r.lock);
    if (!r.pointers.erase(p)) {
      Fail(memWZErr);
      return;
    }
  }
  std::free(p);
  gMemError = noErr;
}

Size GetPtrSize(Ptr p) {
  if (!p) {
    Fail(nilHandleErr);
    return 0;
  }
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.pointers.find(p);
  if (it == r.pointers.end()) {
    Fail(memWZErr);
    return 0;
  }
  gMemError = noErr;
  return it->second;
}

void BlockMove(const void* src, void* dst, Size count) {
  if (count > 0 && src && dst && src != dst) std::memmove(dst, src, size_t(count));
}

OSErr MemError() { return gMemError; }

void MemoryTestFailAllocationsAfter(long n) {
  gAllocationsLeft.store(n < 0 ? -1 : n, std::memory_order_relaxed);
}

long MemoryLiveHandleCount() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return long(r.handles.size());
}
