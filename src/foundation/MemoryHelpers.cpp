#include "foundation/MemoryHelpers.h"

#include <cstring>
#include <new>

void* NewClearedBlock(size_t size, const char* /*file*/, int /*line*/) {
  void* block = ::operator new(size);  // throws std::bad_alloc
  std::memset(block, 0, size);
  return block;
}

void DisposeClearedBlock(void* block) noexcept { ::operator delete(block); }

Handle AllocateHandle(long size) { return NewHandle(size); }

void SetHandleSizeChecked(Handle h, long size) { SetHandleSize(h, size); }

void ResizeOrReallocateHandle(Handle h, long size) {
  // A purged block has no bytes to keep: it gets a fresh one.
  if (h && !*h)
    ReallocateHandle(h, size);
  else
    SetHandleSize(h, size);
}

void DisposeHandleAndClear(Handle* var) {
  if (!var || !*var) return;
  Handle h = *var;
  HSetState(h, 0);  // no lock or purge bit outlives the block
  *var = nullptr;
  DisposeHandle(h);
}

void DisposePtrAndClear(Ptr* var) {
  if (!var || !*var) return;
  Ptr p = *var;
  *var = nullptr;
  DisposePtr(p);
}

namespace {

// memmove already copies backward when the destination lies inside the
// source range, which is the one case a forward copy would smear.
void MoveElements(const void* source, void* destination, long count, size_t elementSize) {
  if (count < 1 || source == destination || !source || !destination) return;
  std::memmove(destination, source, static_cast<size_t>(count) * elementSize);
}

}  // namespace

void MoveBytes(const void* source, void* destination, long count) {
  MoveElements(source, destination, count, 1);
}

void MoveLongs(const void* source, void* destination, long count) {
  MoveElements(source, destination, count, 4);
}

void MoveQuads(const void* source, void* destination, long count) {
  MoveElements(source, destination, count, 8);
}
