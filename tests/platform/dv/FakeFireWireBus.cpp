/*
 * Fills the FireWire function table with lambdas that act on buses kept in memory. They reach the
 * one live fake through gFake and treat the caller's opaque handle as a Handle. Calls such as
 * Attach, Write and Send work on ports and connections under one lock and queue events on the
 * handles concerned. LoopIterate later runs those events on the thread pumping the handle, with
 * the lock released so that callbacks can use the table again. Send and Pull wait for their events
 * to run, so another thread has to pump the handle meanwhile.
 */
#include "FakeFireWireBus.h"

#include <libraw1394/csr.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>

namespace fakefw {

// A port of -1 means the handle is on no bus yet. At most one of recv and xmit is set, since both
// init functions refuse a handle that has either.
struct FakeFireWireBus::Handle {
  int port = -1;
  unsigned generation = 0;
  void* userdata = nullptr;
  bus_reset_handler_t reset = nullptr;
  fcp_handler_t fcp = nullptr;
  bool fcpListen = false;
  int fd = -1;
  std::deque<std::function<void(Handle*)>> events;
  // An event's number is the value of queued just after it was added. It is done once dispatched
  // reaches that number: the third event is done when dispatched is 3 or more.
  uint64_t queued = 0, dispatched = 0;
  raw1394_iso_recv_handler_t recv = nullptr;
  raw1394_iso_xmit_handler_t xmit = nullptr;
  int channel = -1;
  unsigned maxPacket = 0;
  bool isoRunning = false;
};

namespace {

FakeFireWireBus* gFake = nullptr;

// The upper ten bits of a node id name the bus and the lower six the node, so node 2 is 0xFFC0 | 2
// = 0xFFC2.
constexpr nodeid_t kLocalBus = 0xFFC0;
constexpr uint8_t kCtypeControl = 0x00, kCtypeStatus = 0x01;
constexpr uint8_t kAccepted = 0x09, kStable = 0x0C;

FakeFireWireBus::Handle* H(raw1394handle_t h) {
  return reinterpret_cast<FakeFireWireBus::Handle*>(h);
}
raw1394handle_t R(FakeFireWireBus::Handle* h) { return reinterpret_cast<raw1394handle_t>(h); }

template <class T>
T Locked(T FakeFireWireBus::Handle::*field, raw1394handle_t h) {
  std::lock_guard<std::mutex> guard(gFake->Lock());
  return H(h)->*field;
}

// The swap leaves the old value in the parameter, which is how the handler setters return the
// previous handler. Callers with nothing to return drop it.
template <class T>
T Swap(T FakeFireWireBus::Handle::*field, raw1394handle_t h, T value) {
  std::lock_guard<std::mutex> guard(gFake->Lock());
  std::swap(H(h)->*field, value);
  return value;
}

}  // namespace

// Only the first byte changes: 00 20 C3 75 becomes 09 20 C3 75, and 01 20 D0 7F becomes 0C 20 D0
// 7F. The command must not be empty, which Write ensures by refusing lengths under 4.
Bytes DeckAnswer(const Bytes& command) {
  Bytes answer = command;
  if (command[0] == kCtypeControl) answer[0] = kAccepted;
  if (command[0] == kCtypeStatus) answer[0] = kStable;
  return answer;
}

FakeFireWireBus::FakeFireWireBus() {
  gFake = this;
  auto& f = functions_;
  f.raw1394_new_handle = []() { return R(gFake->NewHandle(-1)); };
  f.raw1394_new_handle_on_port = [](int port) { return R(gFake->NewHandle(port)); };
  f.raw1394_destroy_handle = [](raw1394handle_t h) { gFake->Destroy(H(h)); };
  f.raw1394_get_port_info = [](raw1394handle_t, raw1394_portinfo* info, int max) {
    return gFake->PortInfo(info, max);
  };
  f.raw1394_set_port = [](raw1394handle_t h, int port) { return gFake->SetPort(H(h), port); };
  f.raw1394_get_fd = [](raw1394handle_t h) { return Locked(&Handle::fd, h); };
  f.raw1394_set_userdata = [](raw1394handle_t h, void* data) { Swap(&Handle::userdata, h, data); };
  f.raw1394_get_userdata = [](raw1394handle_t h) { return Locked(&Handle::userdata, h); };
  f.raw1394_loop_iterate = [](raw1394handle_t h) { return gFake->LoopIterate(H(h)); };
  f.raw1394_set_bus_reset_handler = [](raw1394handle_t h, bus_reset_handler_t handler) {
    return Swap(&Handle::reset, h, handler);
  };
  f.raw1394_update_generation = [](raw1394handle_t h, unsigned int generation) {
    Swap(&Handle::generation, h, generation);
  };
  f.raw1394_get_generation = [](raw1394handle_t h) { return Locked(&Handle::generation, h); };
  f.raw1394_busreset_notify = [](raw1394handle_t, int) { return 0; };
  f.raw1394_get_nodecount = [](raw1394handle_t h) { return gFake->NodeCount(H(h)); };
  f.raw1394_get_local_id = [](raw1394handle_t h) { return gFake->LocalId(H(h)); };
  f.raw1394_set_fcp_handler = [](raw1394handle_t h, fcp_handler_t handler) {
    return Swap(&Handle::fcp, h, handler);
  };
  f.raw1394_start_fcp_listen = [](raw1394handle_t h) {
    Swap(&Handle::fcpListen, h, true);
    return 0;
  };
  f.raw1394_stop_fcp_listen = [](raw1394handle_t h) {
    Swap(&Handle::fcpListen, h, false);
    return 0;
  };
  f.raw1394_write = [](raw1394handle_t h, nodeid_t node, nodeaddr_t address, size_t length,
                       quadlet_t* data) { return gFake->Write(H(h), node, address, length, data); };
  f.raw1394_iso_recv_init = [](raw1394handle_t h, raw1394_iso_recv_handler_t handler, unsigned,
                               unsigned, unsigned char channel, raw1394_iso_dma_recv_mode, int) {
    std::lock_guard<std::mutex> guard(gFake->Lock());
    // A handle holds one context: a second init of either kind fails until raw1394_iso_shutdown
    // has cleared both callbacks.
    if (H(h)->recv || H(h)->xmit) return -1;
    H(h)->recv = handler;
    H(h)->channel = channel;
    return 0;
  };
  f.raw1394_iso_recv_start = [](raw1394handle_t h, int, int, int) {
    std::lock_guard<std::mutex> guard(gFake->Lock());
    if (!H(h)->recv) return -1;
    H(h)->isoRunning = true;
    return 0;
  };
  f.raw1394_iso_xmit_init = [](raw1394handle_t h, raw1394_iso_xmit_handler_t handler, unsigned,
                               unsigned maxPacket, unsigned char channel, raw1394_iso_speed, int) {
    std::lock_guard<std::mutex> guard(gFake->Lock());
    if (H(h)->recv || H(h)->xmit) return -1;
    H(h)->xmit = handler;
    H(h)->channel = channel;
    H(h)->maxPacket = maxPacket;
    return 0;
  };
  f.raw1394_iso_xmit_start = [](raw1394handle_t h, int, int) {
    std::lock_guard<std::mutex> guard(gFake->Lock());
    if (!H(h)->xmit) return -1;
    H(h)->isoRunning = true;
    return 0;
  };
  // Stopping keeps the callback and the channel, so the context can be started again without a new
  // init.
  f.raw1394_iso_stop = [](raw1394handle_t h) { Swap(&Handle::isoRunning, h, false); };
  f.raw1394_iso_shutdown = [](raw1394handle_t h) {
    std::lock_guard<std::mutex> guard(gFake->Lock());
    H(h)->isoRunning = false;
    H(h)->recv = nullptr;
    H(h)->xmit = nullptr;
    H(h)->channel = -1;
  };
  f.iec61883_cmp_connect = [](raw1394handle_t h, nodeid_t output, int* oplug, nodeid_t input,
                              int* iplug, int* bandwidth) {
    return gFake->Connect(H(h), output, oplug, input, iplug, bandwidth);
  };
  f.iec61883_cmp_reconnect = [](raw1394handle_t h, nodeid_t output, int* oplug, nodeid_t input,
                                int* iplug, int* bandwidth, int channel) {
    return gFake->Reconnect(H(h), output, oplug, input, iplug, bandwidth, channel);
  };
  f.iec61883_cmp_disconnect = [](raw1394handle_t h, nodeid_t output, int, nodeid_t input, int,
                                 unsigned channel, unsigned) {
    return gFake->Disconnect(H(h), output, input, int(channel));
  };
  f.avc1394_check_subunit_type = [](raw1394handle_t h, nodeid_t node, int type) {
    return gFake->SubunitType(H(h), node, type);
  };
  f.rom1394_get_guid = [](raw1394handle_t h, nodeid_t node) {
    return octlet_t(gFake->Guid(H(h), node));
  };
}

FakeFireWireBus::~FakeFireWireBus() {
  for (auto& h : handles_) close(h->fd);
  gFake = nullptr;
}

int FakeFireWireBus::AddPort() {
  std::lock_guard<std::mutex> guard(lock_);
  ports_.push_back({});
  ports_.back().nodes.push_back({kComputerGuid, false});
  return int(ports_.size()) - 1;
}

// The new node goes in last and the reset's rotation makes it first. From the computer alone,
// attaching A gives [A, computer], and attaching B then gives [B, A, computer], so A moves from id
// 0 to id 1.
void FakeFireWireBus::Attach(int port, uint64_t guid, bool tape) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    ports_[size_t(port)].nodes.push_back({guid, tape});
  }
  // Reset takes the lock itself and the mutex is not recursive, so the block above has to end
  // first.
  Reset(port);
}

// A GUID found on no port causes no reset. The device's connections are erased, not just marked as
// lapsed, so Reconnect can't bring them back.
void FakeFireWireBus::Detach(uint64_t guid) {
  int port = -1;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (size_t p = 0; p < ports_.size(); ++p) {
      auto& nodes = ports_[p].nodes;
      auto it =
          std::find_if(nodes.begin(), nodes.end(), [&](const Node& n) { return n.guid == guid; });
      if (it == nodes.end()) continue;
      nodes.erase(it);
      port = int(p);
    }
    std::erase_if(connections_,
                  [&](const Connection& c) { return c.output == guid || c.input == guid; });
  }
  if (port >= 0) Reset(port);
}

// Only the answer stops: a later Write to the device still succeeds and is logged.
void FakeFireWireBus::Silence(uint64_t guid) {
  std::lock_guard<std::mutex> guard(lock_);
  for (Port& p : ports_) {
    for (Node& n : p.nodes) {
      if (n.guid == guid) n.answers = false;
    }
  }
}

void FakeFireWireBus::Reset(int port) {
  std::lock_guard<std::mutex> guard(lock_);
  ResetLocked(port);
}

void FakeFireWireBus::ResetDuringNextLook(int port) {
  std::lock_guard<std::mutex> guard(lock_);
  resetDuringLook_ = port;
}

// The count goes down with each handle made on this port. With nth 2, the first handle takes it to
// 1 and the second to 0, which sets off the reset.
void FakeFireWireBus::ResetAtHandle(int port, int nth) {
  std::lock_guard<std::mutex> guard(lock_);
  resetAtHandlePort_ = port;
  resetAtHandleCount_ = nth;
}

// The caller must hold lock_. Raising the generation makes the port's handles stale at once, but
// the news waits in their queues, so their transactions fail until they are pumped and brought up
// to date.
void FakeFireWireBus::ResetLocked(int port) {
  looks_ = 0;
  Port& p = ports_[size_t(port)];
  // [A, computer, B] becomes [B, A, computer]. The port must hold at least one node for end() - 1
  // to be valid.
  std::rotate(p.nodes.begin(), p.nodes.end() - 1, p.nodes.end());
  ++p.generation;
  for (Connection& c : connections_) {
    // Lapsed connections stay in the list, where Reconnect finds them and sets them live again.
    if (c.port == port) c.live = false;
  }
  // Each event carries the generation of its own reset. After two resets without a pump, a handle
  // at 1 has events for 2 and 3 waiting and is current only after the second.
  const unsigned generation = p.generation;
  for (auto& h : handles_) {
    if (h->port != port) continue;
    Queue(h.get(), [generation](Handle* handle) {
      bus_reset_handler_t handler;
      {
        std::lock_guard<std::mutex> g(gFake->Lock());
        // Read when the event runs, so a handler set after the reset still hears of it. The lock
        // is released before the call because the handler may use functions that take it.
        handler = handle->reset;
        if (!handler) handle->generation = generation;  // what the default handler does
      }
      if (handler) handler(R(handle), generation);
    });
  }
  changed_.notify_all();
}

nodeid_t FakeFireWireBus::NodeOf(uint64_t guid) const {
  std::lock_guard<std::mutex> guard(lock_);
  for (const Port& p : ports_) {
    for (size_t i = 0; i < p.nodes.size(); ++i) {
      if (p.nodes[i].guid == guid) return nodeid_t(kLocalBus | i);
    }
  }
  return 0;
}

bool FakeFireWireBus::Send(uint64_t guid, const std::vector<Bytes>& packets) {
  std::vector<std::pair<Handle*, uint64_t>> targets;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto c = std::find_if(connections_.begin(), connections_.end(),
                          [&](const Connection& k) { return k.output == guid && k.live; });
    if (c == connections_.end()) return false;
    const int channel = c->channel;
    for (auto& h : handles_) {
      // A live connection is not enough: the handle must also be started and listening on the
      // connection's channel.
      if (h->port != c->port || !h->isoRunning || !h->recv || h->channel != channel) continue;
      Queue(h.get(), [packets, channel](Handle* handle) {
        raw1394_iso_recv_handler_t handler;
        {
          std::lock_guard<std::mutex> g(gFake->Lock());
          // Checked again at dispatch. If reception was stopped meanwhile, the packets are
          // dropped, yet the event counts as dispatched and Send can still return true.
          handler = handle->isoRunning ? handle->recv : nullptr;
        }
        if (!handler) return;
        for (const Bytes& p : packets) {
          Bytes copy = p;
          handler(R(handle), copy.data(), unsigned(copy.size()), uint8_t(channel), 1, 0, 0, 0);
        }
      });
      targets.emplace_back(h.get(), h->queued);
    }
  }
  if (targets.empty()) return false;
  return WaitFor([&] {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& target : targets) {
      Handle* h = target.first;
      // The handle may be destroyed during the wait, so its address is looked up before it is
      // read. One that is gone counts as done.
      const bool open = std::any_of(handles_.begin(), handles_.end(),
                                    [&](const auto& k) { return k.get() == h; });
      if (open && h->dispatched < target.second) return false;
    }
    return true;
  });
}

std::vector<Bytes> FakeFireWireBus::Pull(uint64_t guid, size_t cycles) {
  // Shared with the event, which may still be queued if the wait runs out and this function
  // returns.
  auto taken = std::make_shared<std::vector<Bytes>>();
  Handle* target = nullptr;
  uint64_t id = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto c = std::find_if(connections_.begin(), connections_.end(),
                          [&](const Connection& k) { return k.input == guid && k.live; });
    if (c == connections_.end()) return {};
    for (auto& h : handles_) {
      if (h->port == c->port && h->isoRunning && h->xmit && h->channel == c->channel) {
        target = h.get();
        break;
      }
    }
    if (!target) return {};
    const unsigned first = busCycle_;
    // Moved on before the event runs, so the next Pull continues from here. From 7990, pulling 20
    // packets uses cycles 7990 to 7999 and 0 to 9, and leaves 10.
    busCycle_ = unsigned((busCycle_ + cycles) % 8000);
    Queue(target, [taken, cycles, first](Handle* handle) {
      raw1394_iso_xmit_handler_t handler;
      unsigned size;
      {
        std::lock_guard<std::mutex> g(gFake->Lock());
        handler = handle->isoRunning ? handle->xmit : nullptr;
        size = handle->maxPacket;
      }
      // A transmission stopped before the event runs gives no packets at all.
      for (size_t i = 0; handler && i < cycles; ++i) {
        Bytes packet(size);
        unsigned length = 0;
        unsigned char tag = 0, sy = 0;
        handler(R(handle), packet.data(), &length, &tag, &sy, int((first + i) % 8000), 0);
        // Cuts the buffer to the length the callback reported. The minimum keeps a larger figure
        // from growing the packet, and a length of 0 gives an empty packet that still uses up a
        // cycle.
        packet.resize(std::min(length, size));
        taken->push_back(std::move(packet));
      }
    });
    id = target->queued;
  }
  WaitFor([&] {
    std::lock_guard<std::mutex> guard(lock_);
    const bool open = std::any_of(handles_.begin(), handles_.end(),
                                  [&](const auto& k) { return k.get() == target; });
    return !open || target->dispatched >= id;
  });
  std::lock_guard<std::mutex> guard(lock_);
  return *taken;
}

std::vector<FcpCommand> FakeFireWireBus::FcpLog() const {
  std::lock_guard<std::mutex> guard(lock_);
  return fcp_;
}

int FakeFireWireBus::Connects() const {
  std::lock_guard<std::mutex> guard(lock_);
  return connects_;
}

int FakeFireWireBus::LooksBeforeLastReconnect() const {
  std::lock_guard<std::mutex> guard(lock_);
  return looksBeforeReconnect_;
}

int FakeFireWireBus::Reconnects() const {
  std::lock_guard<std::mutex> guard(lock_);
  return reconnects_;
}

int FakeFireWireBus::Disconnects() const {
  std::lock_guard<std::mutex> guard(lock_);
  return disconnects_;
}

// Lapsed connections count too, since they leave the list only through Disconnect or Detach.
int FakeFireWireBus::Connections() const {
  std::lock_guard<std::mutex> guard(lock_);
  return int(connections_.size());
}

bool FakeFireWireBus::ConnectionLive(uint64_t guid) const {
  std::lock_guard<std::mutex> guard(lock_);
  return std::any_of(connections_.begin(), connections_.end(), [&](const Connection& c) {
    return (c.output == guid || c.input == guid) && c.live;
  });
}

int FakeFireWireBus::OpenHandles() const {
  std::lock_guard<std::mutex> guard(lock_);
  return int(handles_.size());
}

int FakeFireWireBus::RunningIso() const {
  std::lock_guard<std::mutex> guard(lock_);
  return int(
      std::count_if(handles_.begin(), handles_.end(), [](const auto& h) { return h->isoRunning; }));
}

// The condition is asked at least once, even with a limit of zero. The lock is held only for the
// short wait, so a condition that takes it does not deadlock.
bool FakeFireWireBus::WaitFor(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Some changes (a notice posted, a list brought up to date) happen
    // after the bus was last used: the wait is short and looks again.
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait_for(guard, std::chrono::milliseconds(5));
  }
  return true;
}

// ---------------------------------------------------------------- functions

FakeFireWireBus::Handle* FakeFireWireBus::NewHandle(int port) {
  std::lock_guard<std::mutex> guard(lock_);
  // A port of -1 passes and makes an unbound handle, while one past the end gives null.
  if (port >= int(ports_.size())) return nullptr;
  // The reset comes before the new handle joins the list. It therefore starts with the new
  // generation and gets no notice, while older handles on the port go stale and have one queued.
  if (port >= 0 && port == resetAtHandlePort_ && --resetAtHandleCount_ == 0) {
    resetAtHandlePort_ = -1;
    ResetLocked(port);
  }
  auto h = std::make_unique<Handle>();
  h->port = port;
  h->generation = port >= 0 ? ports_[size_t(port)].generation : 0;
  h->fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  handles_.push_back(std::move(h));
  return handles_.back().get();
}

void FakeFireWireBus::Destroy(Handle* h) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it =
      std::find_if(handles_.begin(), handles_.end(), [&](const auto& k) { return k.get() == h; });
  if (it == handles_.end()) return;
  close(h->fd);
  handles_.erase(it);
  changed_.notify_all();
}

int FakeFireWireBus::SetPort(Handle* h, int port) {
  std::lock_guard<std::mutex> guard(lock_);
  if (port < 0 || port >= int(ports_.size()) || h->port >= 0) return -1;
  h->port = port;
  h->generation = ports_[size_t(port)].generation;
  return 0;
}

int FakeFireWireBus::PortInfo(raw1394_portinfo* info, int max) const {
  std::lock_guard<std::mutex> guard(lock_);
  // Fills at most max entries but returns the number of ports: with 3 ports and max 1, info[0] is
  // written and 3 returned.
  for (int i = 0; i < std::min(max, int(ports_.size())); ++i) {
    info[i].nodes = int(ports_[size_t(i)].nodes.size());
    std::snprintf(info[i].name, sizeof info[i].name, "fake%d", i);
  }
  return int(ports_.size());
}

int FakeFireWireBus::NodeCount(Handle* h) const {
  std::lock_guard<std::mutex> guard(lock_);
  return h->port < 0 ? 0 : int(ports_[size_t(h->port)].nodes.size());
}

nodeid_t FakeFireWireBus::LocalId(Handle* h) const {
  std::lock_guard<std::mutex> guard(lock_);
  if (h->port < 0) return 0;
  const auto& nodes = ports_[size_t(h->port)].nodes;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].guid == kComputerGuid) return nodeid_t(kLocalBus | i);
  }
  return 0;
}

// The caller must hold lock_ and use the pointer only while it does, as a reset moves the nodes.
// 0xFFC2 gives index 0xFFC2 & 0x3F = 2; an id of another bus or past the last node gives null.
const FakeFireWireBus::Node* FakeFireWireBus::NodeAt(int port, nodeid_t node) const {
  if (port < 0 || (node & 0xFFC0) != kLocalBus) return nullptr;
  const auto& nodes = ports_[size_t(port)].nodes;
  const size_t i = node & 0x3F;
  return i < nodes.size() ? &nodes[i] : nullptr;
}

bool FakeFireWireBus::Current(const Handle* h) const {
  return h->port >= 0 && h->generation == ports_[size_t(h->port)].generation;
}

// The caller must hold lock_. The write adds to the eventfd's counter, which makes the descriptor
// readable and tells an owner polling it to iterate.
void FakeFireWireBus::Queue(Handle* h, std::function<void(Handle*)> event) {
  h->events.push_back(std::move(event));
  ++h->queued;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(h->fd, &one, sizeof one);
}

int FakeFireWireBus::Write(Handle* h, nodeid_t node, nodeaddr_t address, size_t length,
                           const quadlet_t* data) {
  std::lock_guard<std::mutex> guard(lock_);
  // Waiters need the lock to look at the bus, so they see this call's full effect although the
  // notice goes out first.
  changed_.notify_all();
  if (!Current(h)) {
    errno = EAGAIN;  // the bus was reset since the handle last heard of it
    return -1;
  }
  const Node* target = NodeAt(h->port, node);
  if (!target || address != CSR_REGISTER_BASE + CSR_FCP_COMMAND || length < 4) {
    errno = EINVAL;
    return -1;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  const Bytes command(bytes, bytes + length);
  fcp_.push_back({h->port, target->guid, command});
  if (!target->answers) return 0;
  const Bytes answer = DeckAnswer(command);
  // The answer goes to each listening handle on the port, not just the one that wrote, and arrives
  // when that handle is pumped.
  for (auto& listener : handles_) {
    if (listener->port != h->port || !listener->fcpListen) continue;
    Queue(listener.get(), [answer, node](Handle* handle) {
      fcp_handler_t handler;
      {
        std::lock_guard<std::mutex> g(gFake->Lock());
        handler = handle->fcp;
      }
      Bytes copy = answer;
      if (handler) handler(R(handle), node, 1, copy.size(), copy.data());
    });
  }
  return 0;
}

int FakeFireWireBus::SubunitType(Handle* h, nodeid_t node, int type) {
  std::lock_guard<std::mutex> guard(lock_);
  // The reset comes before the generation check, so the asking handle has just gone stale and gets
  // -1.
  if (resetDuringLook_ == h->port) {
    resetDuringLook_ = -1;
    ResetLocked(h->port);
  }
  ++looks_;
  const Node* n = Current(h) ? NodeAt(h->port, node) : nullptr;
  if (!n) return -1;
  return n->tape && type == AVC1394_SUBUNIT_TYPE_VCR ? 1 : 0;
}

uint64_t FakeFireWireBus::Guid(Handle* h, nodeid_t node) const {
  std::lock_guard<std::mutex> guard(lock_);
  const Node* n = Current(h) ? NodeAt(h->port, node) : nullptr;
  return n ? n->guid : 0;
}

int FakeFireWireBus::Connect(Handle* h, nodeid_t output, int* oplug, nodeid_t input, int* iplug,
                             int*) {
  std::lock_guard<std::mutex> guard(lock_);
  changed_.notify_all();
  const Node* out = Current(h) ? NodeAt(h->port, output) : nullptr;
  const Node* in = Current(h) ? NodeAt(h->port, input) : nullptr;
  if (!out || !in || out == in) return -1;
  // Channels run 0, 1, 2 and so on for each port; Disconnect does not give them back.
  const int channel = ports_[size_t(h->port)].nextChannel++;
  connections_.push_back({h->port, out->guid, in->guid, channel, true});
  *oplug = *iplug = 0;
  ++connects_;
  return channel;
}

int FakeFireWireBus::Reconnect(Handle* h, nodeid_t output, int* oplug, nodeid_t input, int* iplug,
                               int*, int channel) {
  std::lock_guard<std::mutex> guard(lock_);
  changed_.notify_all();
  const Node* out = Current(h) ? NodeAt(h->port, output) : nullptr;
  const Node* in = Current(h) ? NodeAt(h->port, input) : nullptr;
  if (!out || !in || refuseReconnects_) return -1;
  for (Connection& c : connections_) {
    // Connections are kept by GUID because node ids change at a reset. Ids from before it can name
    // other devices, and then nothing matches.
    if (c.port == h->port && c.output == out->guid && c.input == in->guid && c.channel == channel) {
      c.live = true;
      *oplug = *iplug = 0;
      ++reconnects_;
      looksBeforeReconnect_ = looks_;
      return channel;
    }
  }
  return -1;  // the plugs named hold no such connection: wrong nodes
}

int FakeFireWireBus::Disconnect(Handle* h, nodeid_t output, nodeid_t input, int channel) {
  std::lock_guard<std::mutex> guard(lock_);
  changed_.notify_all();
  // Counted on entry, so calls that then fail are included.
  ++disconnects_;
  const Node* out = Current(h) ? NodeAt(h->port, output) : nullptr;
  const Node* in = Current(h) ? NodeAt(h->port, input) : nullptr;
  if (!out || !in) return -1;
  // The live flag is not looked at, so a lapsed connection can be broken without restoring it
  // first.
  const auto gone = std::erase_if(connections_, [&](const Connection& c) {
    return c.port == h->port && c.output == out->guid && c.input == in->guid &&
           c.channel == channel;
  });
  return gone > 0 ? 0 : -1;
}

int FakeFireWireBus::LoopIterate(Handle* h) {
  std::deque<std::function<void(Handle*)>> events;
  {
    std::lock_guard<std::mutex> guard(lock_);
    uint64_t count = 0;
    // One read sets the counter back to zero however many events were queued. Doing it under the
    // same lock as the swap means an event added later makes the descriptor readable again.
    [[maybe_unused]] const ssize_t n = read(h->fd, &count, sizeof count);
    events.swap(h->events);
  }
  for (auto& event : events) event(h);
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Raised after the whole batch, so Send and Pull see an event as done only when its callbacks
    // have returned.
    h->dispatched += events.size();
  }
  changed_.notify_all();
  return 0;
}

}  // namespace fakefw
