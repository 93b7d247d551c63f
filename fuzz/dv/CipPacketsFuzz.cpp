// Recorded packet streams come from tools outside the program (in our own
// format or the FireWire library's dump format), and live packets from
// whatever is on the bus: whatever the bytes, reading the
// records and rebuilding frames from them must stay inside the packets and
// the ring's regions, and every frame handed on must be whole. A record of
// one byte stands for a bus reset here, so resets fall anywhere.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dv/CipPacketFile.h"
#include "dv/CipStream.h"
#include "dv/DifLayout.h"
#include "dv/IsoRing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Two regions of each system's size, so both fit and a full ring drops.
  static std::vector<uint8_t> regions[3] = {std::vector<uint8_t>(dv::kNtscFrameSize),
                                            std::vector<uint8_t>(dv::kPalFrameSize),
                                            std::vector<uint8_t>(dv::kPalFrameSize)};
  dv::IsoRing ring;
  for (auto& r : regions) ring.Register(r.data(), uint32_t(r.size()));
  uint32_t id = 0;
  ring.NewSet(true, &id);
  ring.SetupForXfer(id, kDVFWReceive);
  ring.Start(id);
  dv::IsoRing::Set& set = *ring.Find(id);

  size_t whole = 0;
  dv::CipAssembler checked([&](const uint8_t* frame, size_t frameSize) {
    if (frameSize != dv::kNtscFrameSize && frameSize != dv::kPalFrameSize) __builtin_trap();
    if ((frame[3] & 0x80) != (frameSize == dv::kPalFrameSize ? 0x80 : 0)) __builtin_trap();
    ++whole;
  });
  dv::CipAssembler intoRing(set);
  dv::CipPacketReader reader(data, size);
  std::vector<uint8_t> packet;
  while (reader.Next(&packet) == dv::CipReadResult::kPacket) {
    if (packet.size() == 1) {
      checked.BusReset();
      intoRing.BusReset();
      continue;
    }
    checked.Packet(packet.data(), packet.size());
    intoRing.Packet(packet.data(), packet.size());
  }
  if (set.shared.delivered + set.shared.dropped > whole) __builtin_trap();  // no frame from nothing
  return 0;
}
