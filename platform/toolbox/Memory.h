#pragma once
// Movable memory: handles (a pointer to a master pointer, so the block may
// move when it grows) and pointer blocks. Every call leaves its result in
// MemError(): noErr, memFullErr (-108), paramErr (-50) or nilHandleErr.
#include "toolbox/ToolboxTypes.h"

// Handle state byte as HGetState/HSetState carry it.
constexpr SignedByte kHandleLockedBit = 0x80;
constexpr SignedByte kHandlePurgeableBit = 0x40;

Handle NewHandle(Size byteCount);
Handle NewHandleClear(Size byteCount);
Handle NewEmptyHandle();                       // master pointer is null, size 0
void DisposeHandle(Handle h);                  // null is accepted
Size GetHandleSize(Handle h);                  // 0 for null/empty; MemError set
void SetHandleSize(Handle h, Size newSize);    // keeps the bytes; may move unless locked
void HLock(Handle h);
void HUnlock(Handle h);
SignedByte HGetState(Handle h);
void HSetState(Handle h, SignedByte state);
void HPurge(Handle h);                         // mark purgeable
void HNoPurge(Handle h);
void EmptyHandle(Handle h);                    // purge now: master pointer becomes null
void ReallocateHandle(Handle h, Size byteCount); // give an empty handle a new block
OSErr HandToHand(Handle* theHndl);             // replaces *theHndl with a new copy
OSErr PtrToHand(const void* src, Handle* dst, Size size);
OSErr PtrAndHand(const void* src, Handle h, Size size); // append bytes
OSErr HandAndHand(Handle src, Handle dst);     // append a handle's bytes

Ptr NewPtr(Size byteCount);
Ptr NewPtrClear(Size byteCount);
void DisposePtr(Ptr p);
Size GetPtrSize(Ptr p);

void BlockMove(const void* src, void* dst, Size count);   // overlap-safe
OSErr MemError();

// Test hooks: make the next n allocations fail with memFullErr, and count
// live handles (to find leaks in tests).
void MemoryTestFailAllocationsAfter(long n);   // -1 turns it off
long MemoryLiveHandleCount();
