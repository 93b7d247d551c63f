// Decks answer AV/C commands with whatever bytes they like: the deck
// commands, the transport-state query and the timecode read must make sense
// of any answer, or refuse it, without reading or writing past the frame.
// The first byte picks the call, the next the response code, the rest are
// the bytes of the answer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dvlib/DeckControl.h"
#include "dv/SimBus.h"
#include "system/Clock.h"

namespace {

struct World {
  World() {
    sys::SetClock(&clock);
    auto b = std::make_unique<dv::SimBus>();
    bus = b.get();
    DVFWInstallBackend(std::move(b));
    InitDVFWDriver();
    deck = &bus->AddDeck();
    NewDVHandle(&h, true, true);
    OpenDeckControl(h);
  }
  sys::SimClock clock{1};
  dv::SimBus* bus = nullptr;
  dv::SimDeck* deck = nullptr;
  DVHandle h = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static World w;
  w.clock.Advance(1000);  // past the status cache
  std::vector<uint8_t> bytes(data + 2, data + std::min<size_t>(size, 9));
  w.deck->Respond({}, data[1], bytes, 1);
  uint8_t tc[4] = {};
  int16_t mode = 0;
  switch (data[0] % 4) {
    case 0:
      GetTransportMode(w.h, &mode);
      break;
    case 1:
      ReadDeckTimecode(w.h, tc);
      break;
    case 2:
      DeckNextFrame(w.h);
      break;
    default:
      DeckFastForwardPlay(w.h);
      break;
  }
  w.deck->ClearFcpLog();
  return 0;
}
