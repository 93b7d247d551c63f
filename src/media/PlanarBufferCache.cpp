#include "media/PlanarBufferCache.h"

#include <array>
#include <mutex>
#include <new>

#include "foundation/NLHandle.h"

namespace {

// The slots are filled from the front with no gaps: slots_[0] is the oldest.
struct Cache {
  std::mutex mutex;
  std::array<std::unique_ptr<NLHandle>, kPlanarBufferCacheSlots> slots;
  // Deleted with the process: no cached buffer outlives it.
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

// Moves the slots behind `index` down one, leaving the last one empty.
void CloseGap(Cache& c, size_t index) {
  for (size_t i = index; i + 1 < c.slots.size(); ++i) c.slots[i] = std::move(c.slots[i + 1]);
  c.slots.back().reset();
}

}  // namespace

std::unique_ptr<NLHandle> TakePlanarBuffer(long size) {
  Cache& c = TheCache();
  std::unique_ptr<NLHandle> buffer;
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    for (size_t i = 0; i < c.slots.size(); ++i) {
      if (c.slots[i] && c.slots[i]->GetSize() == size) {
        buffer = std::move(c.slots[i]);
        CloseGap(c, i);
        break;
      }
    }
  }
  if (!buffer) buffer.reset(new (std::nothrow) NLHandle());
  if (!buffer) return nullptr;
  // Undoes every lock, makes the block unpurgeable again and gives a purged
  // one fresh memory of the same size.
  if (buffer->SetSize(size) != noErr || !buffer->GetHandle() || !*buffer->GetHandle())
    return nullptr;
  return buffer;
}

void ReleasePlanarBuffer(std::unique_ptr<NLHandle> buffer) {
  if (!buffer) return;
  if (buffer->GetLockDepth() == 0 && buffer->GetHandle()) {
    HUnlock(buffer->GetHandle());
    HPurge(buffer->GetHandle());
  }
  std::unique_ptr<NLHandle> evicted;  // deleted outside the lock
  Cache& c = TheCache();
  std::lock_guard<std::mutex> lock(c.mutex);
  for (auto& slot : c.slots) {
    if (!slot) {
      slot = std::move(buffer);
      return;
    }
  }
  evicted = std::move(c.slots.front());
  CloseGap(c, 0);
  c.slots.back() = std::move(buffer);
}

void ClearPlanarBufferCache() {
  Cache& c = TheCache();
  std::lock_guard<std::mutex> lock(c.mutex);
  for (auto& slot : c.slots) slot.reset();
}

const NLHandle* PlanarBufferCacheSlot(int index) {
  if (index < 0 || index >= kPlanarBufferCacheSlots) return nullptr;
  Cache& c = TheCache();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.slots[size_t(index)].get();
}
