#pragma once
// The bookkeeping of isochronous frame regions that every backend shares.
// The library registers frame-sized regions of its own memory; a set is a
// ring over the regions registered since the last set. Receiving fills free
// regions in strict ring order and never skips ahead: a frame that finds the
// next region still out is dropped and counted. The library takes filled
// regions out oldest first and puts them back. Transmitting hands out free
// regions, queues the ones put back, and sends one a period (the last one
// again when the queue runs dry).
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "dv/DVFW.h"

namespace dv {

class IsoRing {
 public:
  struct Region {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    enum State { Free, Filled, Out, Queued } state = Free;
    uint32_t sequence = 0;
  };
  struct Set {
    bool pal = true;
    std::vector<Region> regions;
    int direction = -1;  // -1 none, else DVFWDirection
    bool running = false;
    DVFWSharedDMA shared{};
    size_t fillNext = 0, readNext = 0, txNext = 0;
    uint32_t sequence = 0;
    std::deque<size_t> queued;
    std::vector<uint8_t> lastSent;
  };

  DVFWErr Register(void* frame, uint32_t size);
  DVFWErr NewSet(bool pal, uint32_t* id);
  Set* Find(uint32_t id);
  // Forgets every set and registration (the session ended).
  void Clear();

  DVFWErr SetupForXfer(uint32_t id, uint32_t direction);
  DVFWErr Shutdown(uint32_t id);
  DVFWErr Start(uint32_t id);
  DVFWErr Stop(uint32_t id);
  DVFWErr BufferOut(uint32_t id, uint32_t* token, void** frame, uint32_t* length,
                    uint32_t* sequence);
  DVFWErr BufferIn(uint32_t id, uint32_t token);

  // The running receive set, or null; the same for transmit.
  Set* Running(uint32_t direction);
  // One received frame into the ring (counted as dropped when no region is free).
  static void Deliver(Set& set, const uint8_t* frame, size_t size);
  // The frame to send this period, or null when nothing was ever queued.
  static const std::vector<uint8_t>* TakeTransmit(Set& set);

 private:
  std::vector<Region> pending_;
  std::map<uint32_t, Set> sets_;
  uint32_t nextId_ = 1;
};

}  // namespace dv
