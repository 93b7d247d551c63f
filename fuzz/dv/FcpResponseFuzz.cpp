// A device on the bus may write anything into our FCP response register:
// the wait for an AV/C answer must take only the final answer of the device
// it asked, and copy no more of it than the caller's frame holds.
// The first byte picks the frame's length (4 or 8) and whether the answers
// come from the device asked; then each answer is a length byte and its bytes.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dv/firewire/FcpExchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  constexpr uint16_t kAsked = 0xFFC2;
  const uint32_t length = (data[0] & 1) ? 8 : 4;
  const uint16_t from = (data[0] & 2) ? uint16_t(0xFFC3) : kAsked;
  uint8_t frame[8 + 4];  // the frame, and a guard after it
  const uint8_t command[8] = {0x01, 0x20, 0x51, 0x71, 0xFF, 0xFF, 0xFF, 0xFF};
  std::memcpy(frame, command, length);
  std::memset(frame + length, 0xA5, sizeof frame - length);
  dv::firewire::FcpExchange x;
  const dv::firewire::FcpExchange::Ticket ticket = x.Begin(kAsked, frame, length);
  for (size_t at = 1; at < size;) {
    const size_t n = std::min<size_t>(data[at], size - at - 1);
    x.Offer(from, data + at + 1, n);
    at += 1 + n;
  }
  using std::chrono::milliseconds;
  x.Wait(ticket, frame, length, milliseconds(0), milliseconds(0));
  for (size_t i = length; i < sizeof frame; ++i) {
    if (frame[i] != 0xA5) std::abort();  // written past the caller's frame
  }
  return 0;
}
