#pragma once
// Reusable relocatable blocks, so that per-frame buffers of a steady size are
// recycled instead of reallocated on every frame. A block is in use from
// GetHandle to ReleaseHandle; free blocks idle for longer than the limit are
// disposed of by Trim. Results are the memory layer's codes (0, -50, -108).
#include <cstdint>

#include "toolbox/Memory.h"

class NLHandleCache {
 public:
  NLHandleCache() = default;
  ~NLHandleCache();
  NLHandleCache(const NLHandleCache&) = delete;
  NLHandleCache& operator=(const NLHandleCache&) = delete;

  // A free block of exactly size bytes, else the first free block resized,
  // else a new one. -50 for a null out.
  OSErr GetHandle(Handle* out, long size);
  // Marks a block of the cache free again and unlocks it; a block the cache
  // never gave out is ignored. -50 for null.
  OSErr ReleaseHandle(Handle h);
  // Disposes of every free block released more than the idle limit ago.
  void Trim();

  // For tests and diagnostics.
  int32_t GetIdleLimit() const { return idleLimit_; }
  long CountEntries() const;
  long CountFree() const;

 private:
  struct Entry {
    Handle handle = nullptr;
    uint32_t releaseTime = 0;  // ticks when last released
    uint8_t inUse = 0;
    Entry* next = nullptr;
  };

  static void DisposeEntry(Entry* entry);
  static uint32_t Now();

  Entry* entries_ = nullptr;
  int32_t releaseCount_ = 0;
  int32_t idleLimit_ = 3600;  // ticks of 1/60 s; only ever shrinks
};

// The program-wide cache, made by the application at start-up and deleted
// at exit; null before that.
extern NLHandleCache* gHandleCache;
