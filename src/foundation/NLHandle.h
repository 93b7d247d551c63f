#pragma once
// One owned relocatable block with nested locking. Results are the memory
// layer's codes (0, -50, -108); callers turn them into failures themselves.
#include <cstdint>

#include "toolbox/Memory.h"

class NLHandle {
 public:
  NLHandle() = default;
  virtual ~NLHandle();
  NLHandle(const NLHandle&) = delete;  // one owner per block
  NLHandle& operator=(const NLHandle&) = delete;

  // Gives the block size bytes, making one when there is none. Every lock is
  // undone first. A purged block is brought back at the new size.
  OSErr SetSize(long size);
  // Brings a purged block back at the size last allocated.
  OSErr Reallocate();

  // Nested: the first Lock saves the block's state, makes it unpurgeable and
  // locks it; the matching last Unlock restores the saved state.
  void Lock();
  void Unlock();

  Handle GetHandle() const { return handle_; }
  long GetSize() const { return size_; }
  int32_t GetLockDepth() const { return lockDepth_; }

 private:
  Handle handle_ = nullptr;
  long size_ = 0;  // bytes last allocated; 0 after a failure
  SignedByte savedState_ = 0;
  int32_t lockDepth_ = 0;
};
