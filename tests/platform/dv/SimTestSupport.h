#pragma once
// Virtual time and a simulated bus installed as the driver's backend.
#include <memory>

#include "dv/DVFW.h"
#include "dv/SimBus.h"
#include "system/Clock.h"

namespace dvsim {

struct Bus {
  Bus() {
    sys::SetClock(&clock);
    auto b = std::make_unique<dv::SimBus>();
    bus = b.get();
    DVFWInstallBackend(std::move(b));
  }
  ~Bus() {
    DVFWInstallBackend(nullptr);
    sys::ResetClock();
  }
  // A deck with a PAL tape: one minute recorded from frame 100 at 10:00:00:00.
  dv::SimDeck& Deck(dv::SimDeckProfile profile = {}) {
    dv::SimDeck& d = bus->AddDeck(profile);
    auto tape = std::make_shared<dv::Tape>("T", profile.pal, 10000);
    dv::Recording r;
    r.start = 100;
    r.length = 1500;
    r.startTimecode = {10, 0, 0, 0, !profile.pal};
    tape->AddRecording(r);
    d.InsertTape(tape);
    return d;
  }
  sys::SimClock clock{0};
  dv::SimBus* bus = nullptr;
};

}  // namespace dvsim
