#pragma once
// A backend whose sessions keep their frame regions in an IsoRing (dv/IsoRing.h):
// the ten ring calls are served here, around the backend's own session look-up
// and what it does when transfers start and stop.
#include <cstdint>
#include <memory>
#include <mutex>

#include "dv/DVFW.h"
#include "dv/IsoRing.h"

namespace dv {

class DVFWRingBackend : public DVFWBackend {
 public:
  DVFWErr SetupIsoBuffer(void* frame, uint32_t size, DVFWRef session) final;
  DVFWErr NewIsoSet(bool pal, uint32_t* set, DVFWRef session) final;
  DVFWErr GetSharedDMAData(uint32_t set, DVFWSharedDMA** out, DVFWRef session) final;
  DVFWErr SetupForXfer(uint32_t set, uint32_t direction, DVFWRef session) final;
  DVFWErr ShutdownXfer(uint32_t set, DVFWRef session) final;
  DVFWErr StartDMA(uint32_t set, DVFWRef session) final;
  DVFWErr StopDMA(uint32_t set, DVFWRef session) final;
  DVFWErr BufferOut(uint32_t set, uint32_t* token, void** frame, uint32_t* length,
                    uint32_t* sequence, DVFWRef session) final;
  DVFWErr BufferIn(uint32_t set, uint32_t token, DVFWRef session) final;
  DVFWErr PendingInts(uint32_t set, uint32_t* count, DVFWRef session) final;

 protected:
  // A session's ring as one call may use it: held locked (when the backend
  // guards it with a lock) and kept alive until the access ends.
  struct RingAccess {
    IsoRing* ring = nullptr;
    std::unique_lock<std::mutex> lock;
    std::shared_ptr<void> keep;
    explicit operator bool() const { return ring != nullptr; }
  };
  // The ring calls that change which transfers run.
  enum class Transfer { NewSet, Setup, Shutdown, Start, Stop };

  // The session's ring, or an empty access with *err set (kDVFWNoErr otherwise).
  virtual RingAccess Ring(DVFWRef session, DVFWErr* err) = 0;
  // Before a running transfer is shut down or stopped, with the ring not held.
  virtual void TransferEnding(DVFWRef /*session*/, uint32_t /*set*/, Transfer /*what*/) {}
  // After one of the calls above changed the ring (`result` is the ring's
  // answer), with the ring not held; answers what the call answers.
  virtual DVFWErr TransferChanged(DVFWRef /*session*/, uint32_t /*set*/, Transfer /*what*/,
                                  DVFWErr result) {
    return result;
  }
  // Interrupts waiting to be counted for a set (none: regions are handed
  // over as they fill).
  virtual uint32_t TakePendingInts() { return 0; }

 private:
  DVFWErr Change(uint32_t set, DVFWRef session, Transfer what, DVFWErr (IsoRing::*call)(uint32_t));
};

}  // namespace dv
