#include "foundation/NLHandleCache.h"

#include <new>

#include "foundation/MemoryHelpers.h"
#include "system/Clock.h"

NLHandleCache* gHandleCache = nullptr;

namespace {

// After this many releases every release trims first.
constexpr int32_t kReleasesBeforeTrimming = 10;

OSErr PendingMemoryError() {
  const OSErr err = MemError();
  return err != noErr ? err : memFullErr;
}

}  // namespace

uint32_t NLHandleCache::Now() { return sys::CurrentClock()->Ticks(); }

NLHandleCache::~NLHandleCache() {
  while (entries_) {
    Entry* next = entries_->next;
    DisposeEntry(entries_);
    entries_ = next;
  }
}

void NLHandleCache::DisposeEntry(Entry* entry) {
  if (entry->handle) DisposeHandle(entry->handle);
  entry->~Entry();
  DisposePtr(reinterpret_cast<Ptr>(entry));
}

OSErr NLHandleCache::GetHandle(Handle* out, long size) {
  if (!out) return paramErr;

  for (Entry* e = entries_; e; e = e->next) {
    if (!e->inUse && *e->handle && GetHandleSize(e->handle) == size) {
      e->inUse = 1;
      *out = e->handle;
      return noErr;
    }
  }

  for (Entry* e = entries_; e; e = e->next) {
    if (e->inUse) continue;
    ResizeOrReallocateHandle(e->handle, size);
    const OSErr err = MemError();
    if (err != noErr) {
      *out = nullptr;
      return err;
    }
    e->inUse = 1;
    *out = e->handle;
    return noErr;
  }

  Ptr block = NewPtr(sizeof(Entry));
  if (!block) {
    *out = nullptr;
    return PendingMemoryError();
  }
  Entry* entry = new (block) Entry;

  Handle h = NewHandle(size);
  if (!h) {
    // Give the memory of idle blocks back and try once more. The new entry
    // is not in the list yet, so the trim cannot touch it.
    idleLimit_ /= 2;
    Trim();
    h = NewHandle(size);
    if (!h) {
      const OSErr err = PendingMemoryError();
      DisposeEntry(entry);
      *out = nullptr;
      return err;
    }
  }
  entry->handle = h;
  entry->inUse = 1;

  Entry** tail = &entries_;
  while (*tail) tail = &(*tail)->next;
  *tail = entry;

  *out = h;
  return noErr;
}

OSErr NLHandleCache::ReleaseHandle(Handle h) {
  if (!h) return paramErr;
  if (releaseCount_ > kReleasesBeforeTrimming) {
    Trim();
  } else {
    // The count only matters up to the threshold; stopping there keeps it
    // from overflowing in a program that runs for weeks.
    ++releaseCount_;
  }

  for (Entry* e = entries_; e; e = e->next) {
    if (e->handle == h) {
      e->inUse = 0;
      e->releaseTime = Now();
      HUnlock(h);
      break;
    }
  }
  return noErr;
}

void NLHandleCache::Trim() {
  const uint32_t now = Now();
  const uint32_t limit = idleLimit_ > 0 ? static_cast<uint32_t>(idleLimit_) : 0;
  Entry** link = &entries_;
  while (Entry* e = *link) {
    // Compared as an elapsed time: "release < now - limit" would wrap in the
    // first minute after start, when the tick count is still below the limit.
    if (!e->inUse && now - e->releaseTime > limit) {
      *link = e->next;
      DisposeEntry(e);
    } else {
      link = &e->next;
    }
  }
}

long NLHandleCache::CountEntries() const {
  long n = 0;
  for (const Entry* e = entries_; e; e = e->next) ++n;
  return n;
}

long NLHandleCache::CountFree() const {
  long n = 0;
  for (const Entry* e = entries_; e; e = e->next)
    if (!e->inUse) ++n;
  return n;
}
