#pragma once
// Small memory services shared by the engine: the zero-filling allocator
// behind the program's own objects, handle and pointer disposal that clears
// the caller's variable first, flag words, min/max and overlap-safe copies.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "toolbox/Memory.h"

// Allocates size bytes and fills them with zeros. Throws std::bad_alloc when
// there is no memory. The file and line are accepted for the callers that
// pass them and are not used.
void* NewClearedBlock(size_t size, const char* file = nullptr, int line = 0);
void DisposeClearedBlock(void* block) noexcept;

// Classes that want their storage zero-filled before construction derive
// from this empty base. Members still carry their own default initialisers:
// the compiler may treat the bytes before a constructor runs as undefined.
struct NLClearedAllocation {
  static void* operator new(size_t size) { return NewClearedBlock(size); }
  static void* operator new[](size_t size) { return NewClearedBlock(size); }
  static void operator delete(void* p) noexcept { DisposeClearedBlock(p); }
  static void operator delete[](void* p) noexcept { DisposeClearedBlock(p); }
};

// A relocatable block of size bytes; null on failure (MemError() tells why).
Handle AllocateHandle(long size);
// Resizes; the caller checks MemError() (FailIfMemoryError).
void SetHandleSizeChecked(Handle h, long size);
// Resizes, or gives a purged (empty) handle a fresh block, which starts
// unlocked and not purgeable. The caller checks MemError().
void ResizeOrReallocateHandle(Handle h, long size);

// Each of these does nothing for a null variable. The variable is cleared
// before the block goes, so nothing can reach a freed block through it.
void DisposeHandleAndClear(Handle* var);
void DisposePtrAndClear(Ptr* var);

template <class T>
void DeletePointee(T** var) {
  if (var && *var) {
    T* object = *var;
    *var = nullptr;
    delete object;
  }
}

// Flag words.
template <class T>
T* SetFlagBits(T* flags, std::type_identity_t<T> mask) {
  *flags |= mask;
  return flags;
}
template <class T>
T* ClearFlagBits(T* flags, std::type_identity_t<T> mask) {
  *flags &= static_cast<T>(~mask);
  return flags;
}
template <class T>
bool TestFlagBits(T flags, std::type_identity_t<T> mask) {
  return (flags & mask) != 0;
}

inline int32_t MaxLong(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t MinLong(int32_t a, int32_t b) { return a < b ? a : b; }
inline uint16_t MinUShort(uint16_t a, uint16_t b) { return a < b ? a : b; }

// Overlap-safe copies of count elements of 1, 4 and 8 bytes from source to
// destination. A count below 1, or source equal to destination, copies nothing.
void MoveBytes(const void* source, void* destination, long count);
void MoveLongs(const void* source, void* destination, long count);
void MoveQuads(const void* source, void* destination, long count);
