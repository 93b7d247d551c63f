/*
 * Serves the ring calls by asking the backend for the session's IsoRing, running the ring's
 * operation and telling the backend when transfers change. An access keeps the ring, and its lock
 * if there is one, until it goes out of scope. Calls that change transfers therefore close it in
 * an inner block before TransferChanged, whose answer becomes theirs.
 */
#include "dv/DVFWRingBackend.h"

namespace dv {

DVFWErr DVFWRingBackend::SetupIsoBuffer(void* frame, uint32_t size, DVFWRef session) {
  DVFWErr err = kDVFWNoErr;
  RingAccess a = Ring(session, &err);
  return a ? a.ring->Register(frame, size) : err;
}

DVFWErr DVFWRingBackend::NewIsoSet(bool pal, uint32_t* set, DVFWRef session) {
  DVFWErr err = kDVFWNoErr;
  {
    RingAccess a = Ring(session, &err);
    if (!a) return err;
    err = a.ring->NewSet(pal, set);
  }
  // Reported even when the ring refused, with set 0 because *set then holds no new set.
  return TransferChanged(session, err == kDVFWNoErr ? *set : 0, Transfer::NewSet, err);
}

DVFWErr DVFWRingBackend::GetSharedDMAData(uint32_t set, DVFWSharedDMA** out, DVFWRef session) {
  DVFWErr err = kDVFWNoErr;
  RingAccess a = Ring(session, &err);
  if (!a) return err;
  // The caller keeps a pointer into this record after the access ends; reading it unlocked works
  // because the counters are atomic.
  IsoRing::Set* s = a.ring->Find(set);
  if (!s) return kDVFWBadSetOrToken;
  *out = &s->shared;
  return kDVFWNoErr;
}

DVFWErr DVFWRingBackend::SetupForXfer(uint32_t set, uint32_t direction, DVFWRef session) {
  DVFWErr err = kDVFWNoErr;
  {
    RingAccess a = Ring(session, &err);
    if (!a) return err;
    err = a.ring->SetupForXfer(set, direction);
  }
  return TransferChanged(session, set, Transfer::Setup, err);
}

DVFWErr DVFWRingBackend::Change(uint32_t set, DVFWRef session, Transfer what,
                                DVFWErr (IsoRing::*call)(uint32_t)) {
  DVFWErr err = kDVFWNoErr;
  if (what == Transfer::Shutdown || what == Transfer::Stop) {
    // This access is a temporary that ends with the condition, so TransferEnding runs with the
    // ring not held. It checks the session only: the hook may be given a set the ring does not
    // know.
    if (!Ring(session, &err)) return err;
    TransferEnding(session, set, what);
  }
  {
    // Looked up afresh, since the session may have gone while the ring was free.
    RingAccess a = Ring(session, &err);
    if (!a) return err;
    err = (a.ring->*call)(set);
  }
  return TransferChanged(session, set, what, err);
}

DVFWErr DVFWRingBackend::ShutdownXfer(uint32_t set, DVFWRef session) {
  return Change(set, session, Transfer::Shutdown, &IsoRing::Shutdown);
}

DVFWErr DVFWRingBackend::StartDMA(uint32_t set, DVFWRef session) {
  return Change(set, session, Transfer::Start, &IsoRing::Start);
}

DVFWErr DVFWRingBackend::StopDMA(uint32_t set, DVFWRef session) {
  return Change(set, session, Transfer::Stop, &IsoRing::Stop);
}

DVFWErr DVFWRingBackend::BufferOut(uint32_t set, uint32_t* token, void** frame, uint32_t* length,
                                   uint32_t* sequence, DVFWRef session) {
  DVFWErr err = kDVFWNoErr;
  RingAccess a = Ring(session, &err);
  return a ? a.ring->BufferOut(set, token, frame, length, sequence) : err;
}

DVFWErr DVFWRingBackend::BufferIn(uint32_t set, uint32_t token, DVFWRef session) {
  DVFWErr err = kDVFWNoErr;
  RingAccess a = Ring(session, &err);
  return a ? a.ring->BufferIn(set, token) : err;
}

DVFWErr DVFWRingBackend::PendingInts(uint32_t set, uint32_t* count, DVFWRef session) {
  DVFWErr err = kDVFWNoErr;
  RingAccess a = Ring(session, &err);
  if (!a) return err;
  // An unknown set is refused first, so that the backend's waiting count is not taken for it.
  if (!a.ring->Find(set)) return kDVFWBadSetOrToken;
  *count = TakePendingInts();
  return kDVFWNoErr;
}

}  // namespace dv
