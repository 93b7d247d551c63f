#pragma once
// One AV/C command's wait for its answer over FCP. The device writes its
// responses into our FCP response register; the bus thread offers each one
// here, and the caller waits until the final response has come. An INTERIM
// response means "later": the wait goes on, longer (a NOTIFY command's
// final answer is its CHANGED response). Responses from other nodes, for
// another subunit or opcode, with other operands, with a response code the
// command's type never gets, or with no exchange waiting are ignored: the
// late answer to a command that timed out is not taken for the next one's.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "dv/DVFW.h"

namespace dv::firewire {

// How long a device may take to answer at all, and to give its final
// answer after an interim one.
constexpr std::chrono::milliseconds kFcpFirstResponse{250};
constexpr std::chrono::milliseconds kFcpAfterInterim{5000};

constexpr uint8_t kAvcResponseInterim = 0x0F;

// Whether `response` can be the answer to `command` (both frames as on the
// bus: code, subunit, opcode, operands).
bool AvcAnswers(const uint8_t* command, size_t commandLength, const uint8_t* response,
                size_t responseLength);

class FcpExchange {
 public:
  // A new exchange with `node` for `command` (ctype, subunit, opcode, ...);
  // any answer of an earlier one is forgotten.
  void Begin(uint16_t node, const uint8_t* command, uint32_t length);
  // A response written by `node`; true when it was taken.
  bool Offer(uint16_t node, const uint8_t* data, size_t length);
  // Waits for the final response and copies it over `frame` (at most
  // `length` bytes, as the device wrote them); kDVFWFcpTimeout when it did
  // not come in time.
  DVFWErr Wait(uint8_t* frame, uint32_t length, std::chrono::milliseconds first = kFcpFirstResponse,
               std::chrono::milliseconds afterInterim = kFcpAfterInterim);
  // Drops the exchange (and any response still to come for it).
  void Cancel();

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool waiting_ = false;
  bool interim_ = false;
  bool final_ = false;
  uint16_t node_ = 0;
  std::vector<uint8_t> command_;
  std::vector<uint8_t> response_;
};

}  // namespace dv::firewire
