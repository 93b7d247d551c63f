#include "dv/firewire/FcpExchange.h"

#include <algorithm>
#include <cstring>

namespace dv::firewire {

namespace {

constexpr uint8_t kCtypeControl = 0x0, kCtypeStatus = 0x1, kCtypeSpecificInquiry = 0x2,
                  kCtypeNotify = 0x3, kCtypeGeneralInquiry = 0x4;
constexpr uint8_t kNotImplemented = 0x8, kAccepted = 0x9, kRejected = 0xA, kInTransition = 0xB,
                  kStable = 0xC, kChanged = 0xD;
constexpr uint8_t kTransportState = 0xD0;
// The operand a status command leaves for the device to fill in.
constexpr uint8_t kAskedFor = 0x7F, kAskedForBytes = 0xFF;

bool CodeFitsType(uint8_t ctype, uint8_t code) {
  switch (code) {
    case kNotImplemented:
    case kRejected:
    case kInTransition:
    case kAvcResponseInterim:
      return true;
    case kAccepted:
      return ctype == kCtypeControl;
    case kStable:
      return ctype == kCtypeStatus || ctype == kCtypeSpecificInquiry ||
             ctype == kCtypeGeneralInquiry;
    case kChanged:
      return ctype == kCtypeNotify;
    default:
      return false;
  }
}

}  // namespace

bool AvcAnswers(const uint8_t* command, size_t commandLength, const uint8_t* response,
                size_t responseLength) {
  if (commandLength < 3 || responseLength < 3) return false;
  const uint8_t code = response[0] & 0x0F;
  if (!CodeFitsType(command[0] & 0x0F, code) || response[1] != command[1]) return false;
  if (response[2] != command[2]) {
    // The transport state is told as the transport command in force
    // (load medium, record, play or wind) and its operand.
    const bool state = command[2] == kTransportState &&
                       (code == kStable || code == kInTransition || code == kChanged ||
                        code == kAvcResponseInterim) &&
                       response[2] >= 0xC1 && response[2] <= 0xC4;
    return state;
  }
  // The first operand comes back as sent unless the device was to fill it in.
  if (commandLength > 3 && command[3] != kAskedFor && command[3] != kAskedForBytes)
    return responseLength > 3 && response[3] == command[3];
  return true;
}

FcpExchange::Ticket FcpExchange::Begin(uint16_t node, const uint8_t* command, uint32_t length) {
  std::unique_lock<std::mutex> guard(lock_);
  // The exchange before may last through an interim answer; past that it
  // is given up.
  changed_.wait_for(guard, kFcpFirstResponse + kFcpAfterInterim,
                    [&] { return open_.count(node) == 0; });
  Open& open = open_[node];
  open = Open{};
  open.serial = ++serial_;
  open.command.assign(command, command + length);
  changed_.notify_all();
  return Ticket{node, open.serial};
}

FcpExchange::Open* FcpExchange::Find(const Ticket& ticket) {
  auto it = open_.find(ticket.node);
  return it != open_.end() && it->second.serial == ticket.serial ? &it->second : nullptr;
}

bool FcpExchange::Offer(uint16_t node, const uint8_t* data, size_t length) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = open_.find(node);
  if (it == open_.end()) return false;
  Open& open = it->second;
  // A response carries at least the response code, the subunit and the opcode.
  if (open.final || !AvcAnswers(open.command.data(), open.command.size(), data, length))
    return false;
  if ((data[0] & 0x0F) == kAvcResponseInterim) {
    open.interim = true;
  } else {
    open.final = true;
    open.response.assign(data, data + length);
  }
  changed_.notify_all();
  return true;
}

DVFWErr FcpExchange::Wait(const Ticket& ticket, uint8_t* frame, uint32_t length,
                          std::chrono::milliseconds first, std::chrono::milliseconds afterInterim) {
  std::unique_lock<std::mutex> guard(lock_);
  auto deadline = std::chrono::steady_clock::now() + first;
  bool sawInterim = false;
  for (;;) {
    Open* open = Find(ticket);
    if (!open) return kDVFWFcpTimeout;  // dropped meanwhile
    if (open->final) break;
    if (open->interim && !sawInterim) {
      // The device has the command: its final answer may take longer.
      sawInterim = true;
      deadline = std::chrono::steady_clock::now() + afterInterim;
    }
    if (changed_.wait_until(guard, deadline) == std::cv_status::timeout) {
      open = Find(ticket);
      if (open && !open->final && !(open->interim && !sawInterim)) {
        open_.erase(ticket.node);
        changed_.notify_all();
        return kDVFWFcpTimeout;
      }
    }
  }
  Open* open = Find(ticket);
  std::memcpy(frame, open->response.data(), std::min<size_t>(length, open->response.size()));
  open_.erase(ticket.node);
  changed_.notify_all();
  return kDVFWNoErr;
}

void FcpExchange::Cancel(const Ticket& ticket) {
  std::lock_guard<std::mutex> guard(lock_);
  if (Find(ticket)) {
    open_.erase(ticket.node);
    changed_.notify_all();
  }
}

void FcpExchange::CancelNode(uint16_t node) {
  std::lock_guard<std::mutex> guard(lock_);
  if (open_.erase(node)) changed_.notify_all();
}

}  // namespace dv::firewire
