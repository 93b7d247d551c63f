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
#include <map>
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
  // Which exchange a call is about: the node it is with, and which of the
  // exchanges with that node over time.
  struct Ticket {
    uint16_t node = 0;
    uint64_t serial = 0;
  };

  // A new exchange with `node` for `command` (ctype, subunit, opcode, ...);
  // any answer of an earlier one with that node is forgotten. Exchanges
  // with different nodes (two decks on one port) run side by side, each
  // taking only its own node's answers. A device takes one command at a
  // time: while another caller's exchange with the same node is open, this
  // waits for it to end, as long as that one may last.
  Ticket Begin(uint16_t node, const uint8_t* command, uint32_t length);
  // A response written by `node`; true when it was taken.
  bool Offer(uint16_t node, const uint8_t* data, size_t length);
  // Waits for the final response and copies it over `frame` (at most
  // `length` bytes, as the device wrote them); kDVFWFcpTimeout when it did
  // not come in time or the exchange was dropped meanwhile. The exchange
  // ends either way.
  DVFWErr Wait(const Ticket& ticket, uint8_t* frame, uint32_t length,
               std::chrono::milliseconds first = kFcpFirstResponse,
               std::chrono::milliseconds afterInterim = kFcpAfterInterim);
  // Ends the exchange (and drops any response still to come for it).
  void Cancel(const Ticket& ticket);
  // Drops whatever exchange is open with the node.
  void CancelNode(uint16_t node);

 private:
  struct Open {
    uint64_t serial = 0;
    bool interim = false;
    bool final = false;
    std::vector<uint8_t> command;
    std::vector<uint8_t> response;
  };
  // The open exchange of the ticket, or null when it ended.
  Open* Find(const Ticket& ticket);

  std::mutex lock_;
  std::condition_variable changed_;
  uint64_t serial_ = 0;
  std::map<uint16_t, Open> open_;  // by node
};

}  // namespace dv::firewire
