#pragma once
// The DV handle: one per client of the DV device. It holds the device in
// use, the session started on first use, and the library's sub-objects in
// numbered slots, each counted: opening a filled slot adds a user, closing
// takes one away and only the last close frees it.
//
// Every call answers a 16-bit code: 0, one of DVResult, paramErr for a bad
// argument, or a driver code passed through unchanged.
#include <cstdint>

#include "dv/DVFW.h"
#include "toolbox/ToolboxTypes.h"

using DVErr = int16_t;

enum DVResult : DVErr {
  kDVNoErr = 0,
  kDVNoPack = -1,      // a pack is missing from a frame, or out of range
  kDVNoSession = -28,  // no device, or it refused a session
  kDVNotOpen = -900,   // the sub-object the call needs is not open
  kDVCueNoTimecode = -12000,
  kDVCueTimeout = -12001,
  kDVDiskFull = -12010,   // capture stopped: the volume is full to its reserve
  kDVFileLimit = -12011,  // capture stopped: the file reached its size limit
  kDVConnectionLost = -12012,  // capture stopped: the deck's connection was not restored after a bus reset
  kDVNotOnDisk = -12013,  // the movie is complete, but the disk failed to take it (a failed sync)
  kDVNotImplemented = -12020,
  kDVRejected = -12021,  // the deck refused, or the tape has no timecode
  kDVBusy = kDVFWBusy,
};

enum DVSlot : int {
  kDVSlotCapture = 0,
  kDVSlotDeck = 2,
  kDVSlotPanel = 3,
  kDVSlotAudioTables = 4,
  kDVSlotLayout = 5,
  kDVSlotIsoBuffers = 6,
  kDVSlotMonitor = 7,
  kDVSlotDriverRef = 11,
  kDVSlotSessionNotStarted = 12,
};
constexpr int kDVObjectSlots = 11;

// Every sub-object starts with its count of users.
struct DVSlotObject {
  int32_t refCount = 0;
  virtual ~DVSlotObject() = default;
};

struct DVHandleRecord {
  bool pal = false;
  struct {
    uint32_t capacity = 1, count = 0;
    DVFWRef first = 0;
  } driverList;
  DVFWRef driverRef = 0;          // slot 11; also the session reference
  bool sessionNotStarted = true;  // slot 12
  bool usesDriver = false;
  bool suspended = false;
  uint32_t sharedWords[2] = {};  // copied into the iso buffer set when it is built
  DVSlotObject* slots[kDVObjectSlots] = {};
};
using DVHandle = DVHandleRecord*;

DVErr NewDVHandle(DVHandle* out, bool usesDriver, bool pal);
DVErr DisposeDVHandle(DVHandle* handle);
intptr_t GetDVSlot(DVHandle h, int slot);
DVErr SetDVSlot(DVHandle h, intptr_t value, int slot);
bool IsPALHandle(DVHandle h);
// The session reference, starting the session when none runs; 0 when there
// is no handle, no device, or the session cannot start.
DVFWRef GetDeckSessionRef(DVHandle h);
DVErr EndDVSession(DVFWRef session);
DVErr GetSharedDMAWords(DVHandle h, uint32_t* first, uint32_t* second);
DVErr SuspendDVDriver(DVHandle h);
DVErr ResumeDVDriver(DVHandle h);
DVFWErr DVNotifyProc(DVFWRef ref, int32_t event, uint32_t word, void* refCon);

// The sub-object in a slot, as its type; null when absent.
template <class T>
T* DVSlotAs(DVHandle h, int slot) {
  return h && slot >= 0 && slot < kDVObjectSlots ? static_cast<T*>(h->slots[slot]) : nullptr;
}

// The counted open and close every sub-object follows. `build` runs once,
// for the first user; when it fails the slot is closed again and its error
// returned. `release` runs when the last user closes.
template <class T, class Build>
DVErr OpenDVSlot(DVHandle h, int slot, Build build) {
  if (!h) return paramErr;
  if (DVSlotObject* o = h->slots[slot]) {
    ++o->refCount;
    return kDVNoErr;
  }
  T* o = new (std::nothrow) T();
  if (!o) return memFullErr;
  o->refCount = 1;
  h->slots[slot] = o;
  const DVErr err = build(*o);
  if (err != kDVNoErr) {
    h->slots[slot] = nullptr;
    delete o;
  }
  return err;
}

template <class T, class Release>
DVErr CloseDVSlot(DVHandle h, int slot, Release release) {
  if (!h) return paramErr;
  T* o = DVSlotAs<T>(h, slot);
  if (!o) return kDVNotOpen;
  if (--o->refCount > 0) return kDVNoErr;
  release(*o);
  h->slots[slot] = nullptr;
  delete o;
  return kDVNoErr;
}
