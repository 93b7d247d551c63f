#pragma once
// Movable memory: handles (a pointer to a master pointer, so the block may
// move when it grows) and pointer blocks. Every call leaves its result in
// MemError(): noErr, memFullErr (-108), paramErr (-50, negative sizes),
// nilHandleErr (-109, a null handle) or memWZErr (-111, a handle or pointer
// that is not a live block of ours; it is never followed). The pending error
// belongs to the calling thread.
//
// A locked block never moves: growing it past the room it already has fails
// with memFullErr and leaves it as it was. An empty (purged) handle keeps its
// master pointer at null and size 0; SetHandleSize gives it a fresh block.
// Sizes above 2^31 - 1 bytes are refused with memFullErr.
#include "toolbox/ToolboxTypes.h"

// Handle state byte as HGetState/HSetState carry it.
constexpr SignedByte kHandleLockedBit = 0x80;
constexpr SignedByte kHandlePurgeableBit = 0x40;

Handle NewHandle(Size byteCount);
Handle NewHandleClear(Size byteCount);
Handle NewEmptyHandle();                     // master pointer is null, size 0
void DisposeHandle(Handle h);                // null is accepted
Size GetHandleSize(Handle h);                // 0 for null/empty; MemError set
void SetHandleSize(Handle h, Size newSize);  // keeps the bytes; may move unless locked
void HLock(Handle h);
void HUnlock(Handle h);
SignedByte HGetState(Handle h);
void HSetState(Handle h, SignedByte state);
void HPurge(Handle h);  // mark purgeable
void HNoPurge(Handle h);
void EmptyHandle(Handle h);                       // purge now: master pointer becomes null
                                                  // (memPurErr when locked)
void ReallocateHandle(Handle h, Size byteCount);  // a fresh block (old bytes dropped), state 0;
                                                  // memLockedErr when locked
OSErr HandToHand(Handle* theHndl);                // replaces *theHndl with a new copy
                                                  // (unlocked; nilHandleErr when empty)
OSErr PtrToHand(const void* src, Handle* dst, Size size);
OSErr PtrAndHand(const void* src, Handle h, Size size);  // append bytes
OSErr HandAndHand(Handle src, Handle dst);               // append a handle's bytes

Ptr NewPtr(Size byteCount);
Ptr NewPtrClear(Size byteCount);
void DisposePtr(Ptr p);
Size GetPtrSize(Ptr p);

void BlockMove(const void* src, void* dst, Size count);  // overlap-safe
OSErr MemError();

// Test hooks: let n more allocations succeed, then make every following
// one fail with memFullErr (0: the very next one fails); and count live
// handles (to find leaks in tests). An allocation is any call that needs new
// memory: a new handle or pointer block, a block that grows, a copy.
void MemoryTestFailAllocationsAfter(long n);  // -1 turns it off
long MemoryLiveHandleCount();
