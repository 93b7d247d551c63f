/*
 * Keeps one relocatable block's size and lock depth in step through resizing, purging and nested
 * locks.
 */
#include "foundation/NLHandle.h"

#include "foundation/MemoryHelpers.h"

NLHandle::~NLHandle() {
  if (handle_) DisposeHandle(handle_);
}

OSErr NLHandle::SetSize(long size) {
  while (lockDepth_ > 0) Unlock();

  if (handle_) {
    const bool purged = *handle_ == nullptr;
    // With size_ at 0, a purged 500-byte block asked for 500 bytes again still counts as changed
    // and is reallocated.
    if (purged) size_ = 0;
    HUnlock(handle_);
    if (size != size_) {
      ResizeOrReallocateHandle(handle_, size);
      const OSErr err = MemError();
      size_ = err == noErr ? size : 0;
      return err;
    }
    HNoPurge(handle_);
    return noErr;
  }

  handle_ = NewHandle(size);
  OSErr err = MemError();
  if (!handle_ && err == noErr) err = memFullErr;
  size_ = err == noErr ? size : 0;
  return err;
}

// Passed by value, so the wanted size survives SetSize zeroing size_.
OSErr NLHandle::Reallocate() { return SetSize(size_); }

void NLHandle::Lock() {
  if (lockDepth_ == 0 && handle_) {
    savedState_ = HGetState(handle_);
    HNoPurge(handle_);
    HLock(handle_);
  }
  ++lockDepth_;
}

void NLHandle::Unlock() {
  if (lockDepth_ <= 0) return;
  // Restoring the state, not just unlocking, keeps a block locked if it was before the first Lock.
  if (--lockDepth_ == 0 && handle_) HSetState(handle_, savedState_);
}
