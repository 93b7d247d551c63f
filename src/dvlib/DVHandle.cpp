#include "dvlib/DVHandle.h"

#include <new>

#include "dvlib/AudioMonitor.h"
#include "dvlib/CaptureContext.h"
#include "dvlib/DVFrame.h"
#include "dvlib/DeckControl.h"
#include "dvlib/IsoBuffers.h"

namespace {

// Takes the first device found, or none; a driver error leaves the handle alone.
DVErr Enumerate(DVHandle h) {
  h->driverList.capacity = 1;
  const DVFWErr err = FillInDVFWDrvrRefNumList(reinterpret_cast<DVFWRefList*>(&h->driverList));
  if (err != kDVFWNoErr) return err;
  h->driverRef = h->driverList.count > 0 ? h->driverList.first : 0;
  h->sessionNotStarted = true;
  return kDVNoErr;
}

DVErr Register(DVHandle h) {
  if (!DVFWImportPresent("RegisterDVFWNotifyProc")) return kDVNoErr;
  return RegisterDVFWNotifyProc(DVNotifyProc, h);
}

void Unregister(DVHandle h) {
  if (DVFWImportPresent("UnregisterDVFWNotifyProc")) UnregisterDVFWNotifyProc(DVNotifyProc, h);
}

// The device went away or is let go: nothing of the driver's may be used again.
void ForgetDriverFields(DVHandle h) {
  h->sharedWords[0] = h->sharedWords[1] = 0;
  ClearIsoDriverFields(h);
}

// Closes a slot as often as it has users.
template <class Close>
void CloseFully(DVHandle h, int slot, Close close) {
  while (h->slots[slot] && close(h) == kDVNoErr) {
  }
}

void CloseAllDVSlots(DVHandle h) {
  CloseFully(h, kDVSlotCapture, CloseCaptureContext);
  CloseFully(h, kDVSlotDeck, CloseDeckControl);
  CloseFully(h, kDVSlotMonitor, CloseAudioMonitor);
  CloseFully(h, kDVSlotIsoBuffers, FreeIsoBuffers);
  CloseFully(h, kDVSlotLayout, ReleaseDVFrameLayout);
  CloseFully(h, kDVSlotAudioTables, CloseDVAudioTables);
}

}  // namespace

static_assert(sizeof(decltype(DVHandleRecord::driverList)) == sizeof(DVFWRefList));

DVErr NewDVHandle(DVHandle* out, bool usesDriver, bool pal) {
  if (!out) return paramErr;
  *out = nullptr;
  DVHandle h = new (std::nothrow) DVHandleRecord();
  if (!h) return memFullErr;
  h->pal = pal;
  h->usesDriver = usesDriver;
  if (usesDriver) {
    // Capture may come first, in a project opened with DV output off: the
    // driver is loaded here when nobody loaded it yet.
    DVErr err = DVFWIsLoaded() ? DVErr(kDVNoErr) : InitDVFWDriver();
    if (err == kDVNoErr) err = Enumerate(h);
    if (err == kDVNoErr) err = Register(h);
    if (err != kDVNoErr) {
      DisposeDVHandle(&h);
      return err;
    }
  }
  *out = h;
  return kDVNoErr;
}

DVErr DisposeDVHandle(DVHandle* handle) {
  if (!handle || !*handle) return paramErr;
  DVHandle h = *handle;
  // Their owners should have closed the sub-objects; any still open would
  // be lost with the handle, so they are closed here, users and all.
  CloseAllDVSlots(h);
  if (h->usesDriver) {
    Unregister(h);
    if (h->driverRef != 0 && !h->sessionNotStarted) EndDVSession(h->driverRef);
  }
  delete h;
  *handle = nullptr;
  return kDVNoErr;
}

intptr_t GetDVSlot(DVHandle h, int slot) {
  if (!h || slot < 0 || slot > kDVSlotSessionNotStarted) return 0;
  if (slot == kDVSlotDriverRef) return h->driverRef;
  if (slot == kDVSlotSessionNotStarted) return h->sessionNotStarted ? 1 : 0;
  return reinterpret_cast<intptr_t>(h->slots[slot]);
}

DVErr SetDVSlot(DVHandle h, intptr_t value, int slot) {
  if (!h || slot < 0 || slot > kDVSlotSessionNotStarted) return paramErr;
  if (slot == kDVSlotDriverRef) {
    h->driverRef = DVFWRef(value);
  } else if (slot == kDVSlotSessionNotStarted) {
    h->sessionNotStarted = value != 0;
  } else {
    h->slots[slot] = reinterpret_cast<DVSlotObject*>(value);
  }
  return kDVNoErr;
}

bool IsPALHandle(DVHandle h) { return h && h->pal; }

DVFWRef GetDeckSessionRef(DVHandle h) {
  if (!h) return 0;
  if (!h->sessionNotStarted) return h->driverRef;
  if (h->driverRef == 0 || !h->usesDriver) return 0;
  h->sessionNotStarted = false;
  if (StartDVFWSession(h->driverRef) != kDVFWNoErr) {
    h->sessionNotStarted = true;
    return 0;
  }
  h->sharedWords[0] = h->sharedWords[1] = 0;
  const DVErr err = RestoreIsoTransfer(h);
  if (err != kDVNoErr && err != kDVNotOpen) {
    TerminateDVFWSession(h->driverRef);
    h->sessionNotStarted = true;
    return 0;
  }
  return h->driverRef;
}

DVErr EndDVSession(DVFWRef session) {
  if (session == 0) return paramErr;
  return TerminateDVFWSession(session);
}

DVErr GetSharedDMAWords(DVHandle h, uint32_t* first, uint32_t* second) {
  if (!h || !first || !second) return paramErr;
  *first = h->sharedWords[0];
  *second = h->sharedWords[1];
  return kDVNoErr;
}

DVErr SuspendDVDriver(DVHandle h) {
  if (!h || !h->usesDriver) return kDVNoErr;
  Unregister(h);
  ForgetDriverFields(h);
  if (h->driverRef != 0) {
    if (!h->sessionNotStarted) EndDVSession(h->driverRef);
    h->driverRef = 0;
  }
  h->sessionNotStarted = true;
  h->suspended = true;
  return kDVNoErr;
}

DVErr ResumeDVDriver(DVHandle h) {
  if (!h || !h->suspended) return kDVNoErr;
  if (DVErr err = Enumerate(h)) return err;
  if (DVErr err = Register(h)) return err;
  h->suspended = false;
  return kDVNoErr;
}

DVFWErr DVNotifyProc(DVFWRef ref, int32_t event, uint32_t, void* refCon) {
  DVHandle h = static_cast<DVHandle>(refCon);
  if (!h) return kDVNoErr;
  if (event == kDVFWDeviceArrived) {
    return h->driverRef == 0 ? Enumerate(h) : DVErr(kDVNoErr);
  }
  if (event == kDVFWDeviceRemoved && ref == h->driverRef) {
    ForgetDriverFields(h);
    h->driverRef = 0;
    // The session died with the device; another device is adopted at once.
    return Enumerate(h);
  }
  return kDVNoErr;
}
