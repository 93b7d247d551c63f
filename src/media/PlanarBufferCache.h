#pragma once
// The process-wide cache of released planar buffers. Effects and the
// renderer make and drop one planar frame after another; the cache keeps
// the last six released buffers so that the next request of the same size
// takes one back instead of allocating.
//
// Six slots, filled from the front. A released buffer takes the first empty
// slot; when all are full the oldest (first) buffer is deleted, the others
// move down one and the released buffer takes the last slot. A request takes
// the first buffer of exactly the requested size (the ones behind it move
// down). Buffers wait unlocked and purgeable; one that was purged meanwhile
// is given memory again when it is taken.
#include <memory>

class NLHandle;

constexpr int kPlanarBufferCacheSlots = 6;

// A buffer of exactly size bytes: a cached one, else a new one. Null when
// memory runs out.
std::unique_ptr<NLHandle> TakePlanarBuffer(long size);
// Gives a buffer back to the cache (null is ignored).
void ReleasePlanarBuffer(std::unique_ptr<NLHandle> buffer);
// Deletes every cached buffer (at exit, and for tests).
void ClearPlanarBufferCache();
// What the slots hold, front first: the buffer, or null for an empty slot.
// For tests.
const NLHandle* PlanarBufferCacheSlot(int index);
