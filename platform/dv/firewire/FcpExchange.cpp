#include "dv/firewire/FcpExchange.h"

#include <algorithm>
#include <cstring>

namespace dv::firewire {

void FcpExchange::Begin(uint16_t node, const uint8_t* command, uint32_t length) {
  std::lock_guard<std::mutex> guard(lock_);
  waiting_ = true;
  interim_ = final_ = false;
  node_ = node;
  subunit_ = length > 1 ? command[1] : 0;
  response_.clear();
}

bool FcpExchange::Offer(uint16_t node, const uint8_t* data, size_t length) {
  std::lock_guard<std::mutex> guard(lock_);
  // A response carries at least the response code, the subunit and the opcode.
  if (!waiting_ || final_ || node != node_ || length < 3 || data[1] != subunit_) return false;
  if ((data[0] & 0x0F) == kAvcResponseInterim) {
    interim_ = true;
  } else {
    final_ = true;
    response_.assign(data, data + length);
  }
  changed_.notify_all();
  return true;
}

DVFWErr FcpExchange::Wait(uint8_t* frame, uint32_t length, std::chrono::milliseconds first,
                          std::chrono::milliseconds afterInterim) {
  std::unique_lock<std::mutex> guard(lock_);
  auto deadline = std::chrono::steady_clock::now() + first;
  bool sawInterim = false;
  for (;;) {
    if (final_) break;
    if (interim_ && !sawInterim) {
      // The device has the command: its final answer may take longer.
      sawInterim = true;
      deadline = std::chrono::steady_clock::now() + afterInterim;
    }
    if (changed_.wait_until(guard, deadline) == std::cv_status::timeout && !final_ &&
        !(interim_ && !sawInterim)) {
      waiting_ = false;
      return kDVFWFcpTimeout;
    }
  }
  waiting_ = false;
  std::memcpy(frame, response_.data(), std::min<size_t>(length, response_.size()));
  return kDVFWNoErr;
}

void FcpExchange::Cancel() {
  std::lock_guard<std::mutex> guard(lock_);
  waiting_ = false;
  interim_ = final_ = false;
  response_.clear();
}

}  // namespace dv::firewire
