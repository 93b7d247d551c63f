#include "dv/firewire/FireWireBackend.h"

#include <libraw1394/csr.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "dv/CipStream.h"

namespace dv::firewire {

namespace {

constexpr int kMaxPorts = 16;
constexpr int kPollMs = 50;  // how soon the bus thread looks for resets taken by a call
constexpr nodeid_t kLocalBus = 0xFFC0;
// The channel devices broadcast on when no point-to-point connection is made.
constexpr int kBroadcastChannel = 63;
constexpr unsigned kIsoBufferPackets = 1000;  // an eighth of a second of cycles
constexpr unsigned char kCipTag = 1;          // isochronous packets that carry a CIP header
// How often a transaction is tried again when bus resets keep coming under it.
constexpr int kResetRetries = 3;

}  // namespace

// Wakes a thread waiting on its handles when it is to end.
class FireWireBackend::Waker {
 public:
  Waker() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~Waker() {
    if (fd_ >= 0) close(fd_);
  }
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;
  int Fd() const { return fd_; }
  void Wake() {
    const uint64_t one = 1;
    if (fd_ >= 0 && write(fd_, &one, sizeof one) < 0) return;  // already due: nothing lost
  }
  void Clear() {
    uint64_t count = 0;
    if (fd_ >= 0 && read(fd_, &count, sizeof count) < 0) return;  // nothing was due
  }

 private:
  int fd_;
};

struct FireWireBackend::Stream {
  const FireWireFunctions* f = nullptr;
  raw1394handle_t handle = nullptr;
  std::mutex* lock = nullptr;  // the session's: the ring's
  IsoRing* ring = nullptr;
  uint32_t setId = 0;
  IsoRing::Set* set = nullptr;
  int port = 0;
  nodeid_t output = 0, input = 0;
  int oplug = -1, iplug = -1, bandwidth = 0, channel = -1;
  bool connected = false;
  std::thread thread;
  std::atomic<bool> stop{false};
  Waker wake;
  std::optional<CipAssembler> assembler;
  std::optional<CipPacketizer> packetizer;

  // Whether the set is still there (a set made anew over its regions takes
  // its place); with the lock held.
  bool SetAlive() const { return ring->Find(setId) == set; }
};

namespace {

const FireWireFunctions* gFunctions = nullptr;  // for the library's callbacks

raw1394_iso_disposition OnReceive(raw1394handle_t h, unsigned char* data, unsigned int len,
                                  unsigned char, unsigned char, unsigned char, unsigned int,
                                  unsigned int) {
  auto* s = static_cast<FireWireBackend::Stream*>(gFunctions->raw1394_get_userdata(h));
  std::lock_guard<std::mutex> guard(*s->lock);
  if (s->SetAlive() && s->set->running) s->assembler->Packet(data, len);
  return RAW1394_ISO_OK;
}

raw1394_iso_disposition OnTransmit(raw1394handle_t h, unsigned char* data, unsigned int* len,
                                   unsigned char* tag, unsigned char* sy, int cycle,
                                   unsigned int) {
  auto* s = static_cast<FireWireBackend::Stream*>(gFunctions->raw1394_get_userdata(h));
  std::lock_guard<std::mutex> guard(*s->lock);
  // The library names the cycle the packet goes out in (-1 when it cannot
  // tell): the frame's time stamp counts from it.
  *len = 0;
  if (s->SetAlive()) {
    if (cycle >= 0) s->packetizer->AlignToBusCycle(unsigned(cycle));
    *len = unsigned(s->packetizer->Next(data));
  }
  *tag = kCipTag;
  *sy = 0;
  return RAW1394_ISO_OK;
}

int OnStreamBusReset(raw1394handle_t h, unsigned int generation) {
  gFunctions->raw1394_update_generation(h, generation);
  auto* s = static_cast<FireWireBackend::Stream*>(gFunctions->raw1394_get_userdata(h));
  std::lock_guard<std::mutex> guard(*s->lock);
  if (s->assembler && s->SetAlive()) s->assembler->BusReset();
  return 0;
}

// Waits on a transfer's handle and dispatches its events until `stop`
// (with `wake` woken).
void Pump(const FireWireFunctions* f, raw1394handle_t h, const std::atomic<bool>& stop, int wake) {
  pollfd p[2] = {{f->raw1394_get_fd(h), POLLIN | POLLPRI, 0}, {wake, POLLIN, 0}};
  while (!stop.load()) {
    p[0].revents = p[1].revents = 0;
    if (poll(p, 2, kPollMs) > 0 && (p[0].revents & (POLLIN | POLLPRI))) f->raw1394_loop_iterate(h);
  }
}

}  // namespace

FireWireBackend::FireWireBackend() = default;

FireWireBackend::FireWireBackend(const FireWireFunctions* functions) : given_(functions) {}

FireWireBackend::~FireWireBackend() { Terminate(); }

DVFWErr FireWireBackend::Init() {
  Terminate();
  failure_.clear();
  f_ = given_ ? given_ : LoadFireWireLibraries(&failure_);
  if (!f_) {
    std::fprintf(stderr, "FireWire DV devices cannot be used: %s\n", failure_.c_str());
    return kDVFWNotInstalled;
  }
  gFunctions = f_;
  raw1394handle_t probe = f_->raw1394_new_handle();
  if (!probe) {
    failure_ = "the FireWire stack cannot be opened (no /dev/fw* the program may use)";
    return kDVFWNotInstalled;
  }
  raw1394_portinfo info[kMaxPorts];
  const int count = f_->raw1394_get_port_info(probe, info, kMaxPorts);
  f_->raw1394_destroy_handle(probe);
  bool refused = false;
  // Every card's bus: a machine may have more than one.
  for (int i = 0; i < count; ++i) {
    raw1394handle_t h = f_->raw1394_new_handle_on_port(i);
    if (!h) continue;
    auto port = std::make_unique<Port>();
    port->backend = this;
    port->index = i;
    port->handle = h;
    f_->raw1394_set_userdata(h, port.get());
    f_->raw1394_set_bus_reset_handler(h, &FireWireBackend::OnBusReset);
    f_->raw1394_set_fcp_handler(h, &FireWireBackend::OnFcp);
    f_->raw1394_busreset_notify(h, RAW1394_NOTIFY_ON);
    if (f_->raw1394_start_fcp_listen(h) != 0) {
      refused = true;
      f_->raw1394_destroy_handle(h);
      continue;
    }
    port->seen = port->scanned = f_->raw1394_get_generation(h);
    ports_.push_back(std::move(port));
  }
  if (ports_.empty()) {
    failure_ = refused ? "the FireWire stack refused to pass on AV/C responses"
                       : "this machine has no FireWire port";
    return kDVFWNotInstalled;
  }
  Rescan(false);
  stop_ = false;
  busWake_ = std::make_unique<Waker>();
  busThread_ = std::thread([this] { BusThread(); });
  return kDVFWNoErr;
}

void FireWireBackend::Terminate() {
  stop_ = true;
  if (busWake_) busWake_->Wake();
  if (busThread_.joinable()) busThread_.join();
  busWake_.reset();
  std::vector<std::shared_ptr<Session>> all;
  {
    std::lock_guard<std::mutex> guard(sessionsLock_);
    for (auto& [ref, s] : sessions_) all.push_back(s);
    all.insert(all.end(), retired_.begin(), retired_.end());
    sessions_.clear();
    retired_.clear();
  }
  for (auto& s : all) {
    std::lock_guard<std::mutex> control(s->control);
    std::vector<uint32_t> sets;
    for (auto& [set, stream] : s->streams) sets.push_back(set);
    for (uint32_t set : sets) StopStream(*s, set);
  }
  ClosePorts();
  std::lock_guard<std::mutex> guard(devicesLock_);
  for (Device& d : devices_) d.present = false;
}

void FireWireBackend::ClosePorts() {
  for (auto& port : ports_) {
    f_->raw1394_stop_fcp_listen(port->handle);
    f_->raw1394_destroy_handle(port->handle);
  }
  ports_.clear();
}

int FireWireBackend::OnBusReset(raw1394handle_t h, unsigned int generation) {
  gFunctions->raw1394_update_generation(h, generation);
  auto* port = static_cast<Port*>(gFunctions->raw1394_get_userdata(h));
  {
    std::lock_guard<std::mutex> guard(port->backend->devicesLock_);
    port->seen = generation;
  }
  port->reset = true;
  return 0;
}

int FireWireBackend::OnFcp(raw1394handle_t h, nodeid_t node, int response, size_t length,
                           unsigned char* data) {
  if (response)
    static_cast<Port*>(gFunctions->raw1394_get_userdata(h))->fcp.Offer(node, data, length);
  return 0;
}

void FireWireBackend::BusThread() {
  std::vector<pollfd> fds;
  for (auto& port : ports_) fds.push_back({f_->raw1394_get_fd(port->handle), POLLIN | POLLPRI, 0});
  fds.push_back({busWake_->Fd(), POLLIN, 0});
  while (!stop_.load()) {
    for (pollfd& p : fds) p.revents = 0;
    if (poll(fds.data(), fds.size(), kPollMs) > 0) {
      for (size_t i = 0; i < ports_.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLPRI))) continue;
        // A call may have taken the event while this thread waited for the
        // lock (a write waits on the handle for its own answer): iterating
        // with nothing to read would block, holding the lock.
        Port& port = *ports_[i];
        std::lock_guard<std::mutex> guard(port.lock);
        pollfd again{fds[i].fd, fds[i].events, 0};
        if (poll(&again, 1, 0) > 0) f_->raw1394_loop_iterate(port.handle);
      }
    }
    bool reset = false;
    for (auto& port : ports_) reset = port->reset.exchange(false) || reset;
    if (reset) Rescan(true);
  }
}

std::vector<FireWireBackend::Found> FireWireBackend::FindDevices(std::vector<bool>* complete,
                                                                 std::vector<unsigned>* generations) {
  std::vector<Found> found;
  complete->assign(ports_.size(), false);
  generations->assign(ports_.size(), 0);
  for (size_t p = 0; p < ports_.size(); ++p) {
    const int index = ports_[p]->index;
    // A handle of its own: reading config ROMs and asking for subunits runs
    // transactions that wait on the handle they were sent from.
    raw1394handle_t h = f_->raw1394_new_handle_on_port(index);
    if (!h) continue;
    std::vector<Found> here;
    const int nodes = f_->raw1394_get_nodecount(h);
    const nodeid_t local = f_->raw1394_get_local_id(h);
    for (int i = 0; i < nodes; ++i) {
      const nodeid_t node = nodeid_t(kLocalBus | i);
      if (node == local) continue;
      if (f_->avc1394_check_subunit_type(h, node, AVC1394_SUBUNIT_TYPE_VCR) != 1) continue;
      const uint64_t guid = f_->rom1394_get_guid(h, node);
      if (guid != 0) here.push_back({guid, int(p), node});
    }
    // A reset during the look fails the transactions after it: devices
    // would seem gone, and nodes found before it may have other ids now.
    raw1394handle_t after = f_->raw1394_new_handle_on_port(index);
    (*generations)[p] = f_->raw1394_get_generation(h);
    (*complete)[p] = after && f_->raw1394_get_generation(after) == (*generations)[p];
    if (after) f_->raw1394_destroy_handle(after);
    f_->raw1394_destroy_handle(h);
    if ((*complete)[p]) found.insert(found.end(), here.begin(), here.end());
  }
  return found;
}

std::vector<DVFWRef> FireWireBackend::RestoreConnections() {
  std::vector<std::pair<DVFWRef, std::shared_ptr<Session>>> running;
  {
    std::lock_guard<std::mutex> guard(sessionsLock_);
    for (const auto& [ref, s] : sessions_) {
      if (s) running.emplace_back(ref, s);
    }
  }
  struct Wanted {
    uint64_t guid;
    DVFWRef ref;
    int port;
  };
  std::vector<Wanted> wanted;
  {
    std::lock_guard<std::mutex> guard(devicesLock_);
    for (const Device& d : devices_) {
      for (const auto& r : running) {
        if (d.ref == r.first && d.present) wanted.push_back({d.guid, d.ref, d.port});
      }
    }
  }
  std::vector<DVFWRef> restored;
  for (size_t p = 0; p < ports_.size() && !wanted.empty(); ++p) {
    if (std::none_of(wanted.begin(), wanted.end(), [&](const Wanted& w) { return w.port == int(p); }))
      continue;
    raw1394handle_t h = f_->raw1394_new_handle_on_port(ports_[p]->index);
    if (!h) continue;
    std::vector<std::pair<DVFWRef, nodeid_t>> at;
    const int nodes = f_->raw1394_get_nodecount(h);
    const nodeid_t local = f_->raw1394_get_local_id(h);
    for (int i = 0; i < nodes; ++i) {
      const nodeid_t node = nodeid_t(kLocalBus | i);
      if (node == local) continue;
      const uint64_t guid = f_->rom1394_get_guid(h, node);
      for (const Wanted& w : wanted) {
        if (w.port == int(p) && w.guid == guid && guid != 0) at.emplace_back(w.ref, node);
      }
    }
    // Nodes read across another reset may name other devices now: the look
    // after that reset restores them.
    raw1394handle_t after = f_->raw1394_new_handle_on_port(ports_[p]->index);
    const unsigned generation = f_->raw1394_get_generation(h);
    const bool steady = after && f_->raw1394_get_generation(after) == generation;
    if (after) f_->raw1394_destroy_handle(after);
    f_->raw1394_destroy_handle(h);
    if (!steady) continue;
    for (const auto& [ref, node] : at) {
      for (const auto& r : running) {
        if (r.first != ref) continue;
        std::lock_guard<std::mutex> control(r.second->control);
        if (r.second->ended || r.second->streams.empty()) continue;
        if (Reconnect(*r.second, *ports_[p], node, generation)) restored.push_back(ref);
      }
    }
  }
  return restored;
}

void FireWireBackend::Rescan(bool post) {
  // Running transfers get their connections back first, ahead of the
  // slower look at every node's subunits: the frames go on sooner.
  const std::vector<DVFWRef> restored = post ? RestoreConnections() : std::vector<DVFWRef>{};
  std::vector<unsigned> target;
  {
    std::lock_guard<std::mutex> guard(devicesLock_);
    for (auto& port : ports_) target.push_back(port->seen);
  }
  std::vector<bool> complete;
  std::vector<unsigned> looked;
  const auto found = FindDevices(&complete, &looked);
  std::vector<std::pair<DVFWRef, int32_t>> notices;
  std::vector<DVFWRef> gone;
  struct Here {
    DVFWRef ref;
    Port* port;
    nodeid_t node;
    unsigned generation;  // the bus's when the node was read
  };
  std::vector<Here> here;
  {
    std::lock_guard<std::mutex> guard(devicesLock_);
    for (Device& d : devices_) {
      auto it = std::find_if(found.begin(), found.end(),
                             [&](const Found& g) { return g.guid == d.guid; });
      // A device not seen on a bus that was reset while we looked stands
      // as it was until the next look.
      if (it == found.end() && d.present && !complete[size_t(d.port)]) continue;
      const bool present = it != found.end();
      if (present) d.port = it->port, d.node = it->node;
      if (present != d.present) {
        notices.emplace_back(d.ref, present ? kDVFWDeviceArrived : kDVFWDeviceRemoved);
        if (!present) gone.push_back(d.ref);
      }
      d.present = present;
    }
    for (const Found& g : found) {
      const bool known = std::any_of(devices_.begin(), devices_.end(),
                                     [&](const Device& d) { return d.guid == g.guid; });
      if (known) continue;
      devices_.push_back({g.guid, nextRef_++, g.port, g.node, true});
      notices.emplace_back(devices_.back().ref, kDVFWDeviceArrived);
    }
    for (size_t i = 0; i < ports_.size(); ++i) {
      if (complete[i]) ports_[i]->scanned = target[i];
    }
    for (const Device& d : devices_) {
      if (d.present && complete[size_t(d.port)])
        here.push_back({d.ref, ports_[size_t(d.port)].get(), d.node, looked[size_t(d.port)]});
    }
  }
  scannedChanged_.notify_all();
  // The transfers of a device gone end before its removal is told.
  for (DVFWRef ref : gone) EndSession(ref);
  // A reset breaks every plug connection: those of the running transfers
  // are made again, to the devices' nodes as they are now.
  for (const Here& h : here) {
    if (std::find(restored.begin(), restored.end(), h.ref) != restored.end()) continue;
    std::shared_ptr<Session> s;
    {
      std::lock_guard<std::mutex> guard(sessionsLock_);
      auto it = sessions_.find(h.ref);
      if (it != sessions_.end()) s = it->second;
    }
    if (!s) continue;
    std::lock_guard<std::mutex> control(s->control);
    if (!s->ended) Reconnect(*s, *h.port, h.node, h.generation);
  }
  if (post) {
    for (const auto& [ref, event] : notices) DVFWPostNotification(ref, event);
  }
}

bool FireWireBackend::Locate(DVFWRef ref, Port** port, nodeid_t* node, unsigned* generation) {
  std::unique_lock<std::mutex> guard(devicesLock_);
  auto device = [&]() -> Device* {
    for (Device& d : devices_) {
      if (d.ref == ref && d.present) return &d;
    }
    return nullptr;
  };
  Device* d = device();
  if (!d) return false;
  // After a bus reset the node ids hold once the list has caught up with it.
  Port* p = ports_[size_t(d->port)].get();
  scannedChanged_.wait_for(guard, kFcpFirstResponse, [&] { return p->scanned == p->seen; });
  d = device();
  if (!d) return false;
  *port = ports_[size_t(d->port)].get();
  *node = d->node;
  if (generation) *generation = (*port)->scanned;
  return true;
}

bool FireWireBackend::WaitForRescan(Port& port, unsigned generation) {
  std::unique_lock<std::mutex> guard(devicesLock_);
  return scannedChanged_.wait_for(guard, kFcpFirstResponse, [&] {
    return port.scanned != generation && port.scanned == port.seen;
  });
}

DVFWErr FireWireBackend::FillInRefList(DVFWRefList* list) {
  std::lock_guard<std::mutex> guard(devicesLock_);
  list->count = 0;
  for (const Device& d : devices_) {
    if (!d.present) continue;
    if (list->count < list->capacity) list->refs[list->count] = d.ref;
    ++list->count;  // all of them, even beyond the list's capacity
  }
  return kDVFWNoErr;
}

DVFWErr FireWireBackend::StartSession(DVFWRef ref) {
  {
    std::lock_guard<std::mutex> guard(devicesLock_);
    const bool present = std::any_of(devices_.begin(), devices_.end(),
                                     [&](const Device& d) { return d.ref == ref && d.present; });
    if (!present) return kDVFWBadSession;
  }
  std::lock_guard<std::mutex> guard(sessionsLock_);
  auto& s = sessions_[ref];
  if (!s) s = std::make_shared<Session>();
  ++s->count;
  return kDVFWNoErr;
}

DVFWErr FireWireBackend::TerminateSession(DVFWRef session) {
  std::shared_ptr<Session> s;
  {
    std::lock_guard<std::mutex> guard(sessionsLock_);
    auto it = sessions_.find(session);
    if (it == sessions_.end()) return kDVFWBadSession;
    if (--it->second->count > 0) return kDVFWNoErr;
    s = std::move(it->second);
    sessions_.erase(it);
  }
  std::lock_guard<std::mutex> control(s->control);
  std::vector<uint32_t> sets;
  for (auto& [set, stream] : s->streams) sets.push_back(set);
  for (uint32_t set : sets) StopStream(*s, set);
  return kDVFWNoErr;
}

void FireWireBackend::EndSession(DVFWRef ref) {
  std::shared_ptr<Session> s;
  {
    std::lock_guard<std::mutex> guard(sessionsLock_);
    auto it = sessions_.find(ref);
    if (it == sessions_.end()) return;
    s = it->second;
    retired_.push_back(s);
    sessions_.erase(it);
  }
  std::lock_guard<std::mutex> control(s->control);
  {
    std::lock_guard<std::mutex> guard(s->lock);
    s->ended = true;
    // The frame in progress will not be whole: it counts as damaged.
    for (auto& [set, stream] : s->streams) {
      if (stream->assembler && stream->SetAlive()) stream->assembler->BusReset();
    }
    for (uint32_t direction : {kDVFWReceive, kDVFWTransmit}) {
      while (IsoRing::Set* running = s->ring.Running(direction)) running->running = false;
    }
  }
  std::vector<uint32_t> sets;
  for (auto& [set, stream] : s->streams) sets.push_back(set);
  for (uint32_t set : sets) StopStream(*s, set);
}

std::shared_ptr<FireWireBackend::Session> FireWireBackend::Find(DVFWRef session, DVFWErr* err) {
  std::shared_ptr<Session> s;
  {
    std::lock_guard<std::mutex> guard(sessionsLock_);
    auto it = sessions_.find(session);
    if (it != sessions_.end()) s = it->second;
  }
  bool present = false;
  if (s) {
    std::lock_guard<std::mutex> guard(devicesLock_);
    present = std::any_of(devices_.begin(), devices_.end(),
                          [&](const Device& d) { return d.ref == session && d.present; });
  }
  if (!present) {
    *err = kDVFWBadSession;
    return nullptr;
  }
  return s;
}

DVFWErr FireWireBackend::Fcp(uint8_t* frame, uint32_t length, DVFWRef session) {
  DVFWErr err = kDVFWNoErr;
  if (!Find(session, &err)) return err;
  for (int attempt = 0; attempt < kResetRetries; ++attempt) {
    Port* port = nullptr;
    nodeid_t node = 0;
    unsigned generation = 0;
    if (!Locate(session, &port, &node, &generation)) return kDVFWBadSession;
    const FcpExchange::Ticket ticket = port->fcp.Begin(node, frame, length);
    int written = -1;
    {
      std::lock_guard<std::mutex> guard(port->lock);
      // The bus thread may have taken a bus reset since the node was looked
      // up: that id may be another node's now.
      if (f_->raw1394_get_generation(port->handle) == generation) {
        // The frame goes out as it stands: its bytes are already in bus order.
        written = f_->raw1394_write(port->handle, node, CSR_REGISTER_BASE + CSR_FCP_COMMAND, length,
                                    reinterpret_cast<quadlet_t*>(frame));
      }
    }
    if (written == 0) {
      const DVFWErr answered = port->fcp.Wait(ticket, frame, length);
      // No answer from a device that went away meanwhile: its session is gone.
      if (answered == kDVFWFcpTimeout && !Locate(session, &port, &node)) return kDVFWBadSession;
      return answered;
    }
    port->fcp.Cancel(ticket);
    // The bus was reset under the write, or the node went away: once the
    // device list has caught up, once more.
    if (!WaitForRescan(*port, generation)) break;
  }
  Port* port = nullptr;
  nodeid_t node = 0;
  return Locate(session, &port, &node) ? DVFWErr(kDVFWFcpTimeout) : DVFWErr(kDVFWBadSession);
}

DVFWErr FireWireBackend::FlushGRF(DVFWRef session) {
  DVFWErr err = kDVFWNoErr;
  if (!Find(session, &err)) return err;
  Port* port = nullptr;
  nodeid_t node = 0;
  if (Locate(session, &port, &node)) port->fcp.CancelNode(node);
  return kDVFWNoErr;
}

DVFWRingBackend::RingAccess FireWireBackend::Ring(DVFWRef session, DVFWErr* err) {
  std::shared_ptr<Session> s = Find(session, err);
  if (!s) return {};
  RingAccess access;
  access.lock = std::unique_lock<std::mutex>(s->lock);
  if (s->ended) {
    *err = kDVFWBadSession;
    return {};
  }
  *err = kDVFWNoErr;
  access.ring = &s->ring;
  access.keep = std::move(s);
  return access;
}

void FireWireBackend::TransferEnding(DVFWRef session, uint32_t set, Transfer) {
  DVFWErr err = kDVFWNoErr;
  std::shared_ptr<Session> s = Find(session, &err);
  if (!s) return;
  std::lock_guard<std::mutex> control(s->control);
  StopStream(*s, set);
}

DVFWErr FireWireBackend::TransferChanged(DVFWRef session, uint32_t set, Transfer what,
                                         DVFWErr result) {
  if (what == Transfer::NewSet) {
    // A new set takes the regions of any older one: a transfer on a set
    // that is gone stops.
    DVFWErr err = kDVFWNoErr;
    if (std::shared_ptr<Session> s = Find(session, &err)) {
      std::lock_guard<std::mutex> control(s->control);
      std::vector<uint32_t> gone;
      {
        std::lock_guard<std::mutex> guard(s->lock);
        for (auto& [id, stream] : s->streams) {
          if (!stream->SetAlive()) gone.push_back(id);
        }
      }
      for (uint32_t id : gone) StopStream(*s, id);
    }
    return result;
  }
  if (what != Transfer::Start || result != kDVFWNoErr) return result;
  DVFWErr err = kDVFWNoErr;
  std::shared_ptr<Session> s = Find(session, &err);
  if (!s) return err;
  DVFWErr started = kDVFWBadSession;
  for (int attempt = 0; attempt < kResetRetries; ++attempt) {
    Port* port = nullptr;
    nodeid_t node = 0;
    unsigned generation = 0;
    if (!Locate(session, &port, &node, &generation)) break;
    {
      std::lock_guard<std::mutex> control(s->control);
      if (s->ended) break;
      if (s->streams.count(set)) return kDVFWNoErr;
      started = StartStream(*s, set, *port, node, generation);
    }
    if (started != kDVFWBusy) break;
    WaitForRescan(*port, generation);
  }
  if (started != kDVFWNoErr) {
    std::lock_guard<std::mutex> guard(s->lock);
    s->ring.Stop(set);
  }
  return started;
}

namespace {

// Starts the stream's isochronous context on its channel; 0 when it runs.
int StartIso(FireWireBackend::Stream& st) {
  const FireWireFunctions* f = st.f;
  int started;
  if (st.assembler) {
    started = f->raw1394_iso_recv_init(st.handle, &OnReceive, kIsoBufferPackets,
                                       unsigned(kMaxDvPacketSize), uint8_t(st.channel),
                                       RAW1394_DMA_PACKET_PER_BUFFER, -1);
    if (started == 0) started = f->raw1394_iso_recv_start(st.handle, -1, -1, 0);
  } else {
    started = f->raw1394_iso_xmit_init(st.handle, &OnTransmit, kIsoBufferPackets,
                                       unsigned(kMaxDvPacketSize), uint8_t(st.channel),
                                       RAW1394_ISO_SPEED_100, -1);
    if (started == 0) started = f->raw1394_iso_xmit_start(st.handle, -1, -1);
  }
  if (started == 0) {
    st.stop = false;
    st.wake.Clear();
    st.thread = std::thread([raw = &st] { Pump(raw->f, raw->handle, raw->stop, raw->wake.Fd()); });
  }
  return started;
}

void StopIso(FireWireBackend::Stream& st) {
  st.stop = true;
  st.wake.Wake();
  if (st.thread.joinable()) st.thread.join();
  st.f->raw1394_iso_stop(st.handle);
  st.f->raw1394_iso_shutdown(st.handle);
}

}  // namespace

DVFWErr FireWireBackend::StartStream(Session& s, uint32_t set, Port& port, nodeid_t node,
                                     unsigned generation) {
  IsoRing::Set* ring = nullptr;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    ring = s.ring.Find(set);
  }
  if (!ring || ring->direction < 0) return kDVFWBadSetOrToken;
  const bool receive = ring->direction == kDVFWReceive;
  auto stream = std::make_unique<Stream>();
  stream->f = f_;
  stream->lock = &s.lock;
  stream->ring = &s.ring;
  stream->setId = set;
  stream->set = ring;
  stream->port = port.index;
  stream->handle = f_->raw1394_new_handle_on_port(port.index);
  if (!stream->handle) return kDVFWBadSession;
  if (f_->raw1394_get_generation(stream->handle) != generation) {
    // Reset since the node was looked up: connecting now could reach another node.
    f_->raw1394_destroy_handle(stream->handle);
    return kDVFWBusy;
  }
  f_->raw1394_set_userdata(stream->handle, stream.get());
  f_->raw1394_set_bus_reset_handler(stream->handle, &OnStreamBusReset);
  const nodeid_t local = f_->raw1394_get_local_id(stream->handle);
  stream->output = receive ? node : local;
  stream->input = receive ? local : node;
  stream->channel = f_->iec61883_cmp_connect(stream->handle, stream->output, &stream->oplug,
                                             stream->input, &stream->iplug, &stream->bandwidth);
  stream->connected = stream->channel >= 0;
  // A device that offers no plugs still sends (and listens) on the broadcast channel.
  if (!stream->connected) stream->channel = kBroadcastChannel;
  if (receive) {
    stream->assembler.emplace(*ring);
  } else {
    stream->packetizer.emplace(*ring, uint8_t(local & 0x3F));
  }
  Stream* raw = stream.get();
  s.streams[set] = std::move(stream);
  if (StartIso(*raw) != 0) {
    StopStream(s, set);
    return kDVFWRegionError;
  }
  return kDVFWNoErr;
}

bool FireWireBackend::Reconnect(Session& s, Port& port, nodeid_t node, unsigned generation) {
  if (s.streams.empty()) return true;
  // A handle of its own: the plug registers are reached by transactions
  // that wait on their handle, and the transfer threads pump theirs.
  raw1394handle_t h = f_->raw1394_new_handle_on_port(port.index);
  if (!h) return false;
  // The bus reset again since the node was read: that id may be another
  // node's now. The look after that reset restores the connections.
  if (f_->raw1394_get_generation(h) != generation) {
    f_->raw1394_destroy_handle(h);
    return false;
  }
  bool current = true;
  const nodeid_t local = f_->raw1394_get_local_id(h);
  for (auto& [set, stream] : s.streams) {
    Stream& st = *stream;
    if (st.packetizer) {
      // The packets name their sender, whose node id may have changed.
      std::lock_guard<std::mutex> guard(s.lock);
      st.packetizer->SetSourceId(uint8_t(local & 0x3F));
    }
    if (!st.connected) continue;  // on the broadcast channel: nothing to restore
    const bool receive = st.assembler.has_value();
    st.output = receive ? node : local;
    st.input = receive ? local : node;
    int bandwidth = st.bandwidth;
    const int channel = f_->iec61883_cmp_reconnect(h, st.output, &st.oplug, st.input, &st.iplug,
                                                   &bandwidth, st.channel);
    if (channel < 0) {
      // A reset during the transaction failed it: the look after that
      // reset tries again.
      raw1394handle_t now = f_->raw1394_new_handle_on_port(port.index);
      const bool moved = now && f_->raw1394_get_generation(now) != generation;
      if (now) f_->raw1394_destroy_handle(now);
      if (moved) {
        current = false;
        continue;
      }
      std::fprintf(stderr, "A DV transfer's connection could not be restored after a bus reset\n");
      // The library hears of it through the set: a capture ends, saying why.
      std::lock_guard<std::mutex> guard(s.lock);
      if (st.SetAlive()) st.set->shared.connectionLost = 1;
      continue;
    }
    st.bandwidth = bandwidth;
    if (channel != st.channel) {
      // Another channel this time: the transfer moves over to it.
      StopIso(st);
      st.channel = channel;
      if (StartIso(st) != 0) {
        std::fprintf(stderr, "A DV transfer could not move to channel %d after a bus reset\n",
                     channel);
      }
    }
  }
  f_->raw1394_destroy_handle(h);
  return current;
}

void FireWireBackend::StopStream(Session& s, uint32_t set) {
  auto it = s.streams.find(set);
  if (it == s.streams.end()) return;
  Stream& st = *it->second;
  StopIso(st);
  if (st.connected) {
    // On a handle of its own: the transfer's may not have heard of the last
    // bus reset yet, and a transaction in an old generation fails, leaving
    // the device's plug connected.
    if (raw1394handle_t h = f_->raw1394_new_handle_on_port(st.port)) {
      f_->iec61883_cmp_disconnect(h, st.output, st.oplug, st.input, st.iplug, unsigned(st.channel),
                                  unsigned(st.bandwidth));
      f_->raw1394_destroy_handle(h);
    }
  }
  f_->raw1394_destroy_handle(st.handle);
  s.streams.erase(it);
}

}  // namespace dv::firewire
